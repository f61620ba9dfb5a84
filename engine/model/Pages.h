// Template pages: a page's paper and margins, its print options, its columns
// and the owned list of its objects, plus the page-building state a build
// pass works on. TkdPages is the report's ordered list of template pages; a
// page's index in it is its page number.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/PrinterSettings.h"
#include "platform/system/Lists.h"

class TkdReportHost;
class TkdBand;
class TkdView;
class TStream;

// One entry of a page's StepList: a page printed as a sub-report records its
// band prints and record moves instead of drawing them, and the steps are
// replayed into the parent page.
enum TkdStepAction : uint8_t {
  saDrawBand = 0,     // draw the band
  saFirstRecord = 1,  // move the band's data source to its first record
  saNextRecord = 2,   // move it to the next record
  // Where groups are tested, the next record is taken in three parts, so that
  // the footers and headers of a group break are drawn between them as the
  // page builder drew them:
  saMoveRecord = 3,     // move the band's data source to the next record
  saTakeRecord = 4,     // take that record into the band's totals and count it
  saGroupRecord = 5,    // count it as the first record of a new group
  saStartGroups = 6,    // the group header and those inside it start new groups
  saRestartTotals = 7,  // the master's totals of the header's group level start
                        // again and take in the record
};

struct TkdBandStep {
  TkdBand* Band = nullptr;
  uint8_t Action = saDrawBand;
};

class TkdPage : public TObject {
 public:
  // Sets the paper through the printer settings (see ChangePaper), then the
  // page defaults: header on the first page and footer on the last page,
  // margins 38, 38, 38, 57, scale 100 %.
  TkdPage(int32_t paperSize, int32_t paperWidth, int32_t paperHeight, uint8_t orientation);
  // Frees the page's objects, and the bands of a pass still under way.
  ~TkdPage() override;
  TkdPage(const TkdPage&) = delete;
  TkdPage& operator=(const TkdPage&) = delete;

  // The page takes what the printer settings make of the request: a table
  // paper gets the table's size for its orientation. When the settings refuse
  // the paper, it is tried once more as custom paper of the same size; only a
  // failure of that second try reaches the caller.
  void ChangePaper(int32_t paperSize, int32_t paperWidth, int32_t paperHeight, uint8_t orientation);
  // Frees every object, last first (see DeleteObject). When a sub-report
  // object among them has this very page deleted (it prints it, or a circle
  // of references leads back to it), the page is gone with its remaining
  // objects and the clearing ends there.
  void ClearObjects();
  // Takes object i off the page and frees it; failures are swallowed. For a
  // sub-report object its report's page list then deletes the page it
  // prints (TkdPages::Delete), which may be this page: nothing of the page
  // may be touched after the call then.
  void DeleteObject(int i);
  int ObjectCount() const { return Objects.Count(); }
  TkdView* Object(int i) const { return Objects.Get(i); }
  // The page record of a template.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // The area bands are laid out in, in layout pixels: a margin that is not 0,
  // else the printable area. The bottom edge also leaves room for the page
  // footer while the page's bands exist and that band holds objects.
  int32_t LeftEdge() const;
  int32_t TopEdge() const;
  int32_t RightEdge() const;
  int32_t BottomEdge() const;

  // Start of a build pass for this page: the band objects become chains of
  // bands, every other object is placed in the band that prints it (with
  // band-relative coordinates), group headers are paired with footers, the
  // column width is worked out, the bands' data sources are bound and
  // started, and each text object is expanded once so that its aggregates
  // are registered. A failure is recorded as a build error (an exception as
  // "Errore. " and its text); BandsReady is then left 0 and FreeBands still
  // has to run.
  void CreateBands();
  // End of a build pass: frees the bands (which finishes their data sources)
  // and gives every object its template geometry back. Harmless on a page
  // whose bands were never built.
  void FreeBands();
  // A new band of the page for the running pass; the page holds it until
  // FreeBands.
  TkdBand* NewBand(uint8_t kind);

  // Build state. The page holds every band of the pass; Bands[k] is the
  // head of the chain of kind k, and the bands of a chain link each other.
  std::array<TkdBand*, 22> Bands{};
  uint8_t UsedAsSubReport = 0;
  uint8_t BandsReady = 0;
  int32_t CurY = 0;
  int32_t BottomLimit = 0;
  int32_t ColumnIndex = 0;
  int32_t ColumnTop = 0;
  int32_t ColumnLeft = 0;
  // Recorded while the page is built as a sub-report; replayed from
  // StepIndex.
  std::vector<TkdBandStep> StepList;
  uint8_t RecordSteps = 0;
  int32_t StepIndex = 0;
  TkdBand* PendingSubReportBand = nullptr;
  int32_t ColumnNo = 0;
  int32_t CurrentNo = 0;

  // Template part.
  int32_t PaperSize = 0;
  int32_t PaperWidth = 0;
  int32_t PaperHeight = 0;
  int32_t ScaleX = 100;
  int32_t ScaleY = 100;
  // Layout pixels; 0 means that side follows the printable area.
  struct {
    int32_t Left = 38, Top = 38, Right = 38, Bottom = 57;
  } Margins;
  uint8_t Orientation = 0;
  // 16-bit truth values: nonzero is true; true is written as -1.
  int16_t PageHeaderOnFirst = -1;
  int16_t PageFooterOnLast = -1;
  int16_t RepeatTableHeader = 0;
  int16_t ContinuePrevPage = 0;
  TkdPrintArea PrintArea;
  int32_t ColumnCount = 0;
  int32_t ColumnWidth = 0;
  int32_t ColumnGap = 0;
  // The page's objects in template order; the page holds them.
  TObjectList<TkdView> Objects;

 private:
  void BuildBands();
  void PrepareObjects();
  // DeleteObject; true when the pages deleted for a sub-report object took
  // this page along.
  bool FreeObject(int i);
  // Finishes the bands' data sources, kind by kind and each chain from its
  // last band back to its head, then frees every band.
  void ReleaseBands() noexcept;
  std::vector<std::unique_ptr<TkdBand>> bands_;
  // The objects' template geometry is saved and must be put back.
  bool geometrySaved_ = false;
};

class TkdPages : public TObject {
 public:
  explicit TkdPages(TkdReportHost* report) : Report(report) {}
  TkdPages(const TkdPages&) = delete;
  TkdPages& operator=(const TkdPages&) = delete;

  int Count() const { return list_.Count(); }
  // A bad index raises the list index error.
  TkdPage* Pages(int i) const { return list_.Get(i); }
  TkdPage* operator[](int i) const { return Pages(i); }
  // Frees every page, first to last, and empties the list.
  void Clear();
  // Appends a new empty A4 portrait page and returns it.
  TkdPage* Add();
  // Frees page i (a bad index raises the list index error), with every page
  // that its sub-report objects print, theirs in turn, each page once even
  // when references run in a circle. Sub-report objects left on the other
  // pages that named a freed page are freed too; the others are renumbered
  // so that they still name the same pages.
  void Delete(int i) { DeletePages(i, nullptr); }

  // Every page printed by some sub-report object of the report is marked
  // UsedAsSubReport, every other page is cleared; a reference to no page
  // marks nothing.
  void MarkSubReportPages();
  // Start of a build pass: marks the sub-report pages first, so that their
  // bands get a sub-report's options whatever the page order, then builds
  // the bands of each page in order (TemplatePageNo follows it) until a
  // build error is recorded.
  void CreateBands();
  // End of a build pass: FreeBands of every page whose bands were started,
  // last first.
  void FreeBands();
  // The template body: header, page and object records, values record.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  TkdReportHost* const Report;

 private:
  friend class TkdPage;
  // Delete; true when page (the page asking, or none) was among the pages
  // freed. Raises only before anything is freed.
  bool DeletePages(int i, const TkdPage* page);

  TObjectList<TkdPage> list_;
  // Pages, from the first, whose bands the running pass started.
  int bandsStarted_ = 0;
};
