// Export of prepared pages: the engine reads the text runs back out of each
// page's metafile, orders them top to bottom and left to right, and hands
// them page by page to a filter that an application registers. The engine
// knows nothing of the file format the filter writes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/EngineState.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"
#include "platform/system/Streams.h"

class TkdReportHost;
class TMetafile;

// The base of export filters. A filter writes its file through the stream it
// is constructed with and must not free it. The base does nothing and lets
// every export go on.
class TkdExportFilter : public TObject {
 public:
  explicit TkdExportFilter(TStream& stream) : Stream(stream) {}
  ~TkdExportFilter() override = default;
  TkdExportFilter(const TkdExportFilter&) = delete;
  TkdExportFilter& operator=(const TkdExportFilter&) = delete;

  // Once, after Report and FileName are set; false ends the export at once.
  virtual bool BeginExport() { return true; }
  // Once, after the last page, also after Cancel.
  virtual void EndExport() {}
  // Before each page's text, with the page metafile's size in pixels.
  virtual void BeginPage(int32_t width, int32_t height) { (void)width; (void)height; }
  virtual void EndPage() {}
  // Once per text run of the page, in order. The same font object comes
  // with every run: read it during the call.
  virtual void AddText(int32_t x, int32_t y, const AnsiString& text, const TFont& font) {
    (void)x; (void)y; (void)text; (void)font;
  }

  TkdReportHost* Report = nullptr;
  AnsiString FileName;

 protected:
  TStream& Stream;
};

// The class reference of a filter type: ExportFilterClass<TMyFilter>.
template <class T>
std::unique_ptr<TkdExportFilter> NewExportFilter(TStream& stream) {
  return std::make_unique<T>(stream);
}
template <class T>
constexpr TkdExportFilterClass ExportFilterClass = &NewExportFilter<T>;

// Appends a filter to the engine's registry. False (and nothing added) for a
// missing class or when the registry already holds MaxRegistryEntries.
bool RegisterExportFilter(TkdExportFilterClass filterClass, const AnsiString& description,
                          const AnsiString& fileMask);

// text with "0" put in front up to width characters; longer texts unchanged.
AnsiString ZeroPad(const AnsiString& text, int width);

// One text run of a page.
struct TkdExportRun {
  int32_t X = 0;
  int32_t Y = 0;
  AnsiString Text;
  AnsiString FontName;
  // The logical font's height, as recorded.
  int32_t Height = 0;
  TColor Color = 0;
  // fsBold for a weight of exactly 700, fsItalic, fsUnderline.
  TFontStyles Style = 0;
};

// The runs of one page by key: Y then X, each zero-padded to 10 characters,
// so the order is top to bottom, then left to right.
using TkdExportRuns = std::map<AnsiString, TkdExportRun>;
AnsiString ExportRunKey(int32_t x, int32_t y);

// Adds the text records of a page metafile to runs, each with the font and
// text colour selected when it is met. A run at a position already listed is
// dropped. Only text reaches the list.
void CollectPageText(const TMetafile& metafile, TkdExportRuns& runs);

// Hands the text of the prepared pages (built first when there are none) to
// a new filter of filterClass writing the file fileName, under the export
// dialog. Errors before the dialog is up (a failed build among them) reach
// the caller; the file is closed on every way out. Refused while another
// build, print or export job runs. The report component's ExportTo.
void ExportPreparedPages(TkdReportHost& report, TkdExportFilterClass filterClass, const AnsiString& fileName);

// The export dialog's work: the page loop (the report component's
// ExportPages).
void RunExportPages(TkdReportHost& report);
