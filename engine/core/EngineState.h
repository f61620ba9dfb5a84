// The engine-wide state: one object holding what the stages share while a
// build, print or export job runs (the report, template page, band and object
// being built, the prepared page number, the output switches, the recorded
// build error, the job mark) and what start-up gives them all (the
// registries, the preview class and the open preview windows, the progress
// dialog, the captions and number words). Only one job runs at a time, so
// every part of the engine reads and writes the same instance. What only one
// stage uses lives in that stage (ModelState, FillState, DeliveryState).
// A program starts and stops the engine once (StartEngine and StopEngine,
// engine/component/EngineGlobals.h), which makes the objects of the stages
// above this one that the state holds (the progress dialog, the preview
// windows) and frees them again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Diagnostics.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Currency.h"
#include "platform/system/Lists.h"
#include "platform/system/Streams.h"
#include "platform/system/Variant.h"

class TkdReportHost;
class TkdPage;
class TkdView;
class TkdBand;
class TkdPreview;
class TkdFunctionLibrary;
class TMetafileCanvas;
class TBitmap;
class TProgressForm;
class TComponent;

// An add-in object class: its class name in templates and a factory that
// constructs an object for a report.
struct TkdAddInObjectInfo {
  AnsiString ClassName;
  std::function<std::unique_ptr<TkdView>(TkdReportHost* report)> Create;
};

class TkdExportFilter;
class TProgressFilterForm;

// An export filter class: constructs a filter writing through the stream.
using TkdExportFilterClass = std::unique_ptr<TkdExportFilter> (*)(TStream& stream);

// A registered export filter (none is registered by these programs).
struct TkdExportFilterInfo {
  TkdExportFilterClass FilterClass = nullptr;
  // The file type's text in the preview's save dialog and the export
  // dialog's label.
  AnsiString Description;
  // A star, a point and the extension: "*.txt".
  AnsiString FileMask;
};

// Creates a window of the registered preview class with the given owner
// (none for a shown preview, the report for the hidden window of a print job).
using TkdPreviewClass = std::function<TkdPreview*(TComponent* owner)>;

// Each registry holds at most this many entries.
inline constexpr int MaxRegistryEntries = 32;

// What one build may make: a build that would need more prepared pages, more
// columns on one prepared page, or more columns in all, stops with a build
// error. The limits lie far beyond any report that can be previewed or
// printed; they keep a template that asks for endless pages or columns (a
// band kilometres tall split over pages or columns a few pixels high) from
// taking the machine's memory and hours of work. Pages times columns a page
// would still allow ten thousand million columns: the columns of the whole
// build (each pass counts its own, sub-reports' columns included) are
// bounded too. They are settings, so that a test can reach them with a small
// report and put them back (and fuzzing build with a few pages). A
// prepared-report file of more pages than MaxBuiltPages is no report a build
// made.
inline constexpr int32_t MaxBuiltPages = 100000;
struct TkdBuildLimits {
  int32_t Pages = MaxBuiltPages;
  int32_t ColumnsPerPage = 100000;
  int32_t Columns = 1000000;
};

struct EngineState {
  TkdReportHost* CurrentReport = nullptr;
  TkdReportHost* MasterReport = nullptr;
  TkdPage* CurrentPage = nullptr;
  TkdBand* CurrentBand = nullptr;
  TkdView* CurrentView = nullptr;
  TMetafileCanvas* CurrentCanvas = nullptr;
  int32_t PageNo = 0;
  int32_t TemplatePageNo = 0;
  int32_t TotalPageCount = 0;
  TkdBuildLimits BuildLimits;
  TDateTime BuildDate = 0;
  TDateTime BuildTime = 0;
  Variant CurrentValue;
  AnsiString ValueAlias;
  uint8_t RenderMode = 0;
  uint8_t SuppressOutput = 0;
  uint8_t PrintingToPrinter = 0;
  uint8_t BuildErrorFlag = 0;
  AnsiString BuildErrorText;
  // Prepared-page order for interleaved pages; grows as needed.
  std::vector<uint16_t> InterleaveMap;
  std::unique_ptr<TMemoryStream> DesignBackup;
  uint8_t LoadedVersion = 0;
  std::unique_ptr<TStringList> ScratchLines;
  int32_t ScreenPixelsPerInch = 96;
  std::array<AnsiString, 22> BandNames;
  std::array<AnsiString, 20> UnitWords;
  std::array<AnsiString, 10> TensWords;
  std::array<AnsiString, 10> ThousandWords;
  // From start-up to shut-down.
  std::unique_ptr<TBitmap> CheckerBitmap;
  TkdPreviewClass PreviewClass;
  // Preview windows shown and not yet hidden; a window leaves the list when
  // it is destroyed.
  std::vector<TkdPreview*> PreviewList;
  // Owned from start-up to shut-down.
  TProgressForm* ProgressForm = nullptr;
  TComponent* DesignerForm = nullptr;
  std::vector<TkdAddInObjectInfo> AddInRegistry;
  std::vector<TkdExportFilterInfo> ExportFilterRegistry;
  // Freed at shut-down.
  std::vector<std::unique_ptr<TkdFunctionLibrary>> FunctionLibraries;
  // Where the engine's messages outside a build go; none: a message box.
  TkdDiagnosticsHandler Diagnostics;
  int32_t MeasuredBottom = 0;
  int32_t TableColumn = 0;
  // A build, print or export job is running (TEngineJobGuard).
  bool JobRunning = false;

  // Out of line: the types it holds are only declared here.
  EngineState();
  ~EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
};

// The one instance. Inline: the build asks for it many times per record.
inline EngineState& Engine() {
  static EngineState state;
  return state;
}


// Only one build, print or export job runs at a time, whichever starts
// first: the engine-wide state serves one job, and a job asked for from a
// handler of the running one (an event of a build or print, an export
// filter's call) would free or rebuild the pages that job is working on. Such
// a request is refused.
bool EngineJobRunning();

// Marks a job as running for its lifetime. Active() is false when another
// job was already running (and this guard then marks nothing).
class TEngineJobGuard {
 public:
  TEngineJobGuard();
  ~TEngineJobGuard();
  TEngineJobGuard(const TEngineJobGuard&) = delete;
  TEngineJobGuard& operator=(const TEngineJobGuard&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};
