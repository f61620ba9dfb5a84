#include "engine/fill/BandPrinting.h"

#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/fill/FillState.h"
#include "engine/fill/PageFlow.h"
#include "engine/model/Aggregates.h"
#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataSources.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/model/View.h"
#include "engine/pages/PreparedPages.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/system/Exceptions.h"

namespace {

// While one lives, the band's objects are cut off at the limit.
class CutScope {
 public:
  CutScope(const TkdBand& band, int32_t limit) : saved_(FillState().Cut) { FillState().Cut = {&band, limit}; }
  ~CutScope() { FillState().Cut = saved_; }
  CutScope(const CutScope&) = delete;
  CutScope& operator=(const CutScope&) = delete;

 private:
  TkdFillState::CutBand saved_;
};

// What a band has drawn on its prepared page since the mark, and whether
// the page counted as printed on then. A stop (a handler's exception, a
// build error) that interrupts the band takes it back: a page holds a band
// whole or not at all. Only the page the band is drawing on is taken back;
// the pages it went on from are finished and stay as they are.
class TBandMark {
 public:
  TBandMark() : lastBreak_(FillState().LastBreak) {
    const EngineState& engine = Engine();
    if (engine.SuppressOutput) return;
    canvas_ = dynamic_cast<TMetafileCanvas*>(engine.CurrentCanvas);
    if (!canvas_ || !canvas_->Recorder()) {
      canvas_ = nullptr;
      return;
    }
    pageNo_ = engine.PageNo;
    here_ = canvas_->Recorder()->Here();
  }

  void TakeBack() const {
    TkdFillState& fill = FillState();
    if (fill.LastBreak.pageNo == lastBreak_.pageNo) fill.LastBreak.printedOn = lastBreak_.printedOn;
    const EngineState& engine = Engine();
    if (!canvas_ || engine.CurrentCanvas != canvas_ || engine.PageNo != pageNo_) return;
    if (TEmfRecorder* recorder = canvas_->Recorder()) recorder->TakeBackDrawingSince(here_);
  }

 private:
  TkdFillState::BreakPage lastBreak_;
  TMetafileCanvas* canvas_ = nullptr;
  int32_t pageNo_ = -1;
  TEmfWriter::Mark here_;
};

// The report whose events a print raises.
TkdReportHost* EventReport() { return Engine().CurrentReport; }

void RaiseDrawObject(TkdView* view) {
  if (TkdReportHost* report = EventReport()) report->DoDrawObject(view);
}

void RaiseDrawedObject(TkdView* view) {
  if (TkdReportHost* report = EventReport()) report->DoDrawedObject(view);
}

TkdView* ObjectAt(const TkdBand& band, int i) { return band.Objects.Get(i); }

// Bands placed at the current y that move it down.
bool IsFlowing(uint8_t kind) { return kind != bkPageFooter && kind != bkBackground && kind != bkNone; }

bool IsLevelDataKind(uint8_t kind) { return kind == bkMasterData || kind == bkDetailData || kind == bkSubDetailData; }

// A data band printed together with the source-less bands after it.
bool PrintsWithChain(const TkdBand& band) {
  return IsLevelDataKind(band.Kind) && band.NextBand && !band.NextBand->DataSource;
}

// The data band a footer closes, on the footer's own template page (the
// engine's current page can still name a sub-report page that has just been
// replayed into this one).
TkdBand* ClosedDataBand(const TkdBand& footer) {
  const TkdPage* page = footer.Page;
  if (!page) return nullptr;
  switch (footer.Kind) {
    case bkMasterFooter:
    case bkGroupFooter:
      return page->Bands[bkMasterData];
    case bkDetailFooter:
      return page->Bands[bkDetailData];
    case bkSubDetailFooter:
      return page->Bands[bkSubDetailData];
    default:
      return nullptr;
  }
}

// The room the page keeps above its bottom limit for its column footer:
// the footer's height, or what FormPage measured for one that holds
// sub-reports.
int32_t ColumnFooterHeight(const TkdPage& page) {
  const TkdFillState::ColumnFooterRoomMark& measured = FillState().FooterRoom;
  if (measured.page == &page) return measured.room;
  const TkdBand* footer = page.Bands[bkColumnFooter];
  return footer ? footer->Height : 0;
}

// The height a page or column header prints when it stands at top: its own
// height, or down to the lowest row its sub-reports print with room down to
// limit; more than any page holds when they do not fit there.
int32_t HeaderHeight(TkdBand& header, int32_t height, int32_t top, int32_t limit) {
  if (!HoldsSubReports(header)) return height;
  const int32_t bottom = PageFlow().SubReportsBottom(header, top, limit);
  if (bottom == INT32_MAX) return INT32_MAX / 2;
  return std::max(height, bottom - top);
}

// The lowest y a band of the page may reach when it is placed without room:
// above the column footer (a sub-report page prints none).
int32_t CutLimit(const TkdPage& page) {
  return page.BottomLimit - (page.UsedAsSubReport ? 0 : ColumnFooterHeight(page));
}

// The flowing bands that page and column breaks print on every prepared
// page or column. A break they asked for would print them itself: they get
// no fit check of their own, and print once where they stand (a header may
// go whole to a new page instead, which prints it; see PrintBand).
bool PrintedByBreaks(uint8_t kind) {
  return kind == bkPageHeader || kind == bkColumnHeader || kind == bkColumnFooter;
}

// Where a band placed without room for all of it is cut off: the column
// footer in the room kept for it above the bottom limit, every other band
// above the column footer.
int32_t CutLimitOf(const TkdBand& band) {
  return band.Kind == bkColumnFooter ? band.Page->BottomLimit : CutLimit(*band.Page);
}

// Nothing has flowed onto the page's current prepared page or column yet.
bool AtFlowStart(const TkdPage& page) {
  const TkdFillState::FlowStart& flowStart = FillState().Flow;
  return flowStart.page == &page && flowStart.pageNo == Engine().PageNo && flowStart.column == page.ColumnIndex &&
         flowStart.y == page.CurY;
}

// Where flowing bands start on a new prepared page of the page, by the
// template heights of its page and column headers and the rows their
// sub-reports print.
int32_t NewPageFlowTop(const TkdPage& page) {
  int64_t y = page.TopEdge();
  const int32_t limit = page.BottomEdge() - ColumnFooterHeight(page);
  for (uint8_t kind : {uint8_t(bkPageHeader), uint8_t(bkColumnHeader)})
    if (TkdBand* header = page.Bands[kind]; HasObjects(header))
      y += HeaderHeight(*header, header->Height, ClampLayoutCoord(y), limit);
  return ClampLayoutCoord(y);
}

// The page header and column header fit whole on a new prepared page of
// the page.
bool HeadersFitNewPage(const TkdPage& page) {
  return NewPageFlowTop(page) <= page.BottomEdge() - ColumnFooterHeight(page);
}

// A break would give a band that needs this much height more room than it
// has: the page or column holds something already, or a new prepared page
// starts higher and the band would fit there.
bool BreakGainsRoom(const TkdPage& page, int32_t needed) {
  if (!AtFlowStart(page)) return true;
  // The next columns start where this one did: only a new page, past them,
  // can start higher, and not when a break started this page already.
  if (FillState().Flow.afterBreak) return false;
  return NewPageFlowTop(page) + needed <= page.BottomEdge() - ColumnFooterHeight(page);
}

// CutToWholeLines: the object's height becomes whole lines plus its insets;
// the result is what was cut off (plus one).
int32_t CutToWholeLines(TkdView& o, int32_t lineHeight) {
  const int32_t h = o.Height;
  int32_t c = (h / lineHeight) * lineHeight + 2 * o.InsetY + 1;
  if (h < c) c -= lineHeight;
  o.Height = c;
  return h - c + 1;
}

// Turned text: its lines run across the page, so no line ends where a page
// does.
bool IsTurned(const TkdView& o) {
  const auto* memo = dynamic_cast<const TkdMemoView*>(&o);
  return memo && (memo->Alignment & maRotated) != 0;
}

// A part of a cut text printed the lines from resumed on that its frame
// holds: ResumeLine moves past them. Counted, not read back from the
// painting, so that a counting pass, which paints nothing, cuts the text at
// the same lines.
void NoteLinesPrinted(TkdCustomMemoView& memo, int32_t resumed, int64_t fits) {
  memo.ResumeLine = int32_t(std::min<int64_t>(int64_t(resumed) + fits, memo.WorkText.Count()));
}

// What the frame of a cut text must grow by, beyond what was cut, for the
// lines still to print: rest is the extent of its frame from the top of the
// next page or column, where they go on.
int32_t GrowthForLinesLeft(TkdCustomMemoView& memo, int32_t rest, int32_t lineHeight) {
  const int64_t left = int64_t(memo.WorkText.Count()) - memo.ResumeLine;
  if (left <= 0) return 0;
  return ClampLayoutCoord(std::max<int64_t>(0, memo.HeightForLines(left, lineHeight) + 1 - rest));
}

// Every other object that starts below o and whose left edge lies within o's
// span moves down by d.
void ShiftObjectsBelow(TkdBand& band, const TkdView& o, int32_t d) {
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* q = ObjectAt(band, i);
    if (q == &o) continue;
    if (o.Top + o.Height < q->Top && o.Left <= q->Left && q->Left <= o.Left + o.Width) q->Top += d;
  }
}

// The lowest y on the prepared page that the band's objects before first
// reach, as they were placed (stretched and pushed down); a band cut off at
// its limit reaches no lower than the limit.
int32_t OwnObjectsBottom(const TkdBand& band, int first) {
  int64_t lowest = band.Top;
  for (int i = 0; i < first; ++i) {
    const TkdView* o = ObjectAt(band, i);
    lowest = std::max(lowest, int64_t(band.Top) + o->Top + o->Height);
  }
  const TkdFillState::CutBand& cut = FillState().Cut;
  if (cut.band == &band) lowest = std::min<int64_t>(lowest, std::max(cut.limit, band.Top));
  return ClampLayoutCoord(lowest);
}

// How many columns after the page's current one the rows of a sub-report
// that went on in further columns of its own page have taken on this
// prepared page: a column break goes past them.
int32_t ColumnsTakenBySubReports(const TkdPage& page) {
  const TkdFillState::TakenColumns& taken = FillState().SubReportColumns;
  if (taken.page != &page || taken.pageNo != Engine().PageNo) return 0;
  int32_t columns = 0;
  int64_t left = int64_t(page.ColumnLeft) + page.ColumnWidth + page.ColumnGap;
  while (page.ColumnIndex + columns + 1 < page.ColumnCount && left < taken.right) {
    ++columns;
    left += int64_t(page.ColumnWidth) + page.ColumnGap;
  }
  return columns;
}


}  // namespace

TkdPageBreakScope::TkdPageBreakScope(const TkdPage& page) : previous_(FillState().BreakScopes), page_(&page) {
  FillState().BreakScopes = this;
}
TkdPageBreakScope::~TkdPageBreakScope() { FillState().BreakScopes = previous_; }
bool TkdPageBreakScope::Covers(const TkdPage& page) {
  for (const TkdPageBreakScope* s = FillState().BreakScopes; s; s = s->previous_)
    if (s->page_ == &page) return true;
  return false;
}

void NoRoomForBand(TkdBand& band) {
  EngineState& engine = Engine();
  engine.CurrentPage = band.Page;
  engine.CurrentBand = &band;
  engine.CurrentView = nullptr;
  AnsiString text = NoRoomForBandText;
  if (band.View) text += ": " + band.View->Name;
  ReportBuildError(text);
}

namespace {
bool RepeatedOnEveryPage(const TkdBand& band) {
  return PrintedByBreaks(band.Kind) || band.Kind == bkBackground || band.Kind == bkPageFooter;
}
}  // namespace

void NotePrintedOnPage(const TkdBand& band) {
  if (RepeatedOnEveryPage(band)) return;
  TkdFillState& fill = FillState();
  // Rows laid out to measure a band's room print nowhere. A break prints
  // only what every page repeats, also the rows of the sub-reports those
  // bands hold, as those bands do where no break prints them.
  if (fill.Measuring || fill.BreakScopes || fill.RepeatedBandRows > 0) return;
  fill.LastBreak.printedOn = true;
}

void MarkFlowStart(const TkdPage& page, bool afterBreak) {
  FillState().Flow = {&page, Engine().PageNo, page.ColumnIndex, page.CurY, afterBreak};
}

int32_t MeasureBand(TkdBand& band) {
  EngineState& engine = Engine();
  // The band's texts read their names on its own page, whichever page drew
  // last: another template page, or a sub-report page.
  engine.CurrentPage = band.Page;
  engine.CurrentBand = &band;
  engine.MeasuredBottom = band.Height;
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* object = ObjectAt(band, i);
    auto* memo = dynamic_cast<TkdCustomMemoView*>(object);
    if (!memo || object->ParentBand != &band) continue;
    memo->RenderPass = rpMeasure;
    RaiseDrawObject(object);
    object->Draw(engine.CurrentCanvas);
    RaiseDrawedObject(object);
    engine.MeasuredBottom = std::max(engine.MeasuredBottom, object->Top + object->Height);
  }
  return engine.MeasuredBottom;
}

void PushDownObjects(TkdBand& band, int32_t& height) {
  const int count = band.Objects.Count();
  for (int i = 0; i < count; ++i) {
    TkdView* q = ObjectAt(band, i);
    const auto* memo = dynamic_cast<const TkdCustomMemoView*>(q);
    if (!memo || !memo->IsStretched()) continue;
    const int32_t growth = q->Height - q->SavedHeight;
    for (int j = 0; j < count; ++j) {
      TkdView* r = ObjectAt(band, j);
      if (r == q) continue;
      if (r->Top <= q->Top + q->SavedHeight) continue;
      const int32_t right = r->Left + r->SavedWidth;
      const bool overlaps = (right >= q->Left && right <= q->Left + q->Width) ||
                            (r->Left >= q->Left && r->Left <= q->Left + q->Width);
      if (!overlaps) continue;
      if (r->PushedFromTop == -1) r->PushedFromTop = r->Top;
      r->Top += growth;
      height = std::max(height, r->Top + r->Height);
    }
  }
}

bool DrawBandObject(TkdBand& band, TkdView* object, uint8_t pass) {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return false;
  TkdPage& page = *band.Page;
  engine.CurrentPage = &page;
  engine.CurrentBand = &band;
  if (object->ParentBand != &band) return true;
  if (engine.SuppressOutput) {
    NotePrintedOnPage(band);
    return true;
  }
  NoteRecordPrinted(band);
  bool drawn = false;
  try {
    const int32_t savedLeft = object->Left;
    const int32_t savedTop = object->Top;
    if (band.Kind != bkNone) {
      object->Left += page.ColumnLeft - page.LeftEdge();
      object->Top += band.Top;
    }
    // A band placed without room for all of it is cut off at its limit:
    // what lies below is drawn through a clip that keeps it off the page.
    const TkdFillState::CutBand& cutBand = FillState().Cut;
    const bool cut = cutBand.band == &band && object->Top + object->Height > cutBand.limit;
    if (TkdCustomMemoView* memo = object->AsCustomMemo()) memo->RenderPass = pass;
    // A failure in the application's handler names this object, not the
    // one drawn before it.
    engine.CurrentView = object;
    RaiseDrawObject(object);
    TCanvas* canvas = engine.CurrentCanvas;
    const int clipLevel = cut && canvas ? canvas->SaveDC() : 0;
    if (clipLevel) canvas->IntersectClipRect(-100000, -100000, 100000, cutBand.limit);
    object->Draw(canvas);
    if (clipLevel) canvas->RestoreDC(clipLevel);
    drawn = true;
    // Only once it is drawn: a handler that fails before leaves nothing of
    // the band on the page.
    NotePrintedOnPage(band);
    RaiseDrawedObject(object);
    object->Left = savedLeft;
    object->Top = savedTop;
  } catch (const Exception& e) {
    // The build stops; FreeBands gives the object its template geometry back.
    ReportBuildException(e);
  }
  return drawn;
}

void HandOverToSubReports(TkdBand& band, int first) {
  if (!Engine().SuppressOutput) NoteRecordPrinted(band);
  band.FirstSubReport = first;
  TkdFillState& fill = FillState();
  const bool repeated = RepeatedOnEveryPage(band);
  if (repeated) ++fill.RepeatedBandRows;
  const auto restore = qScopeGuard([&fill, repeated] {
    if (repeated) --fill.RepeatedBandRows;
  });
  PageFlow().PrintSubReports(band);
}

bool DrawBandObjects(TkdBand& band, uint8_t pass) {
  const TBandMark mark;
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* object = ObjectAt(band, i);
    if (object->ObjectKind == okSubReport) {
      // The sub-reports print the rest of the band. Its table row prints
      // first, on the band's own page: the sub-reports may move on.
      PageFlow().PrintTableRow(band);
      // What follows the band starts below its own objects too, where its
      // sub-reports print less than they reach.
      if (IsFlowing(band.Kind)) {
        TkdPage& page = *band.Page;
        page.CurY = std::max(page.CurY, OwnObjectsBottom(band, i));
      }
      HandOverToSubReports(band, i);
      return true;
    }
    const bool drawn = DrawBandObject(band, object, pass);
    // A recorded error ends the build here; a band it left part drawn is
    // taken back, one drawn whole stays. Cancel lets a band that has begun
    // print whole: the footers printed after it show all they hold, not just
    // their first object.
    if (Engine().BuildErrorFlag) {
      if (!drawn || i + 1 < band.Objects.Count()) mark.TakeBack();
      return false;
    }
  }
  return false;
}

void ForgetColumnsBuilt() { FillState().ColumnsBuilt = 0; }

void NextColumn(TkdPage& page) {
  // Counted on the page itself, which starts again from column 0 on every
  // prepared page: a long report of a few columns a page meets the page
  // limit first, whatever its length.
  const TkdBuildLimits& limits = Engine().BuildLimits;
  if (const int32_t limit = limits.ColumnsPerPage; int64_t(page.ColumnIndex) + 1 >= limit)
    throw Exception(FormatMessage(PreparedPageMessages::TooManyColumns, IntToStr(limit)));
  if (const int32_t limit = limits.Columns; ++FillState().ColumnsBuilt >= limit)
    throw Exception(FormatMessage(PreparedPageMessages::TooManyColumnsInAll, IntToStr(limit)));
  ++page.ColumnIndex;
  page.ColumnLeft = ClampLayoutCoord(int64_t(page.ColumnLeft) + page.ColumnWidth + page.ColumnGap);
}

void ForgetColumnFooter() { FillState().ColumnFooter = {}; }

int32_t ColumnFooterRoom(const TkdPage& page) { return page.UsedAsSubReport ? 0 : ColumnFooterHeight(page); }

int FirstSubReportIndex(const TkdBand& band) {
  int i = 0;
  while (i < band.Objects.Count() && ObjectAt(band, i)->ObjectKind != okSubReport) ++i;
  return i;
}

bool HoldsSubReports(const TkdBand& band) { return FirstSubReportIndex(band) < band.Objects.Count(); }

void KeepColumnFooterRoom(TkdPage& page) {
  TkdFillState& fill = FillState();
  fill.FooterRoom = {};
  TkdBand* footer = page.Bands[bkColumnFooter];
  if (!footer || !HoldsSubReports(*footer)) return;
  // Measured at the top of an empty page: rows that do not fit there fit on
  // no page.
  const int32_t top = page.TopEdge();
  const int32_t bottom = PageFlow().SubReportsBottom(*footer, top, page.BottomEdge());
  if (bottom == INT32_MAX) {
    NoRoomForBand(*footer);
    return;
  }
  fill.FooterRoom = {&page, std::max(footer->Height, bottom - top)};
}

void ShowColumnFooter(TkdPage& page) {
  TkdFillState::ColumnFooterMark& mark = FillState().ColumnFooter;
  const TkdFillState::ColumnFooterMark here{&page, Engine().PageNo, page.ColumnIndex};
  if (mark.page == here.page && mark.pageNo == here.pageNo && mark.column == here.column) return;
  if (!page.RecordSteps) mark = here;
  PageFlow().ShowBand(page, page.Bands[bkColumnFooter]);
}

// The column header, with the rows its sub-reports print, fits in a next
// column of the page, which starts where this one did.
bool ColumnHeaderFitsNextColumn(const TkdPage& page) {
  TkdBand* header = page.Bands[bkColumnHeader];
  if (!HasObjects(header) || !HoldsSubReports(*header)) return true;
  const int32_t limit = CutLimit(page);
  return int64_t(page.ColumnTop) + HeaderHeight(*header, header->Height, page.ColumnTop, limit) <= limit;
}

bool CheckPageBreak(TkdBand& band, int32_t y, int32_t height, bool testOnly) {
  TkdPage& page = *band.Page;
  if (y + ColumnFooterHeight(page) + height <= page.BottomLimit) return false;
  if (testOnly) return true;
  const int32_t taken = ColumnsTakenBySubReports(page);
  // A next column too low for the column header's rows goes to a new page
  // instead.
  if (page.ColumnIndex + taken < page.ColumnCount - 1 && ColumnHeaderFitsNextColumn(page)) {
    {
      // The footer shows the totals of the records printed before the break.
      TkdPrintedTotalsScope totals(page);
      TkdPageBreakScope scope(page);
      ShowColumnFooter(page);
      for (int32_t k = 0; k <= taken; ++k) NextColumn(page);
      page.CurY = page.ColumnTop;
      PageFlow().ShowBand(page, page.Bands[bkColumnHeader]);
    }
    // The column is as large as the page's first: it was started by a break
    // when the page was.
    const TkdFillState::FlowStart& flow = FillState().Flow;
    MarkFlowStart(page, flow.page == &page && flow.pageNo == Engine().PageNo && flow.afterBreak);
  } else {
    PageFlow().NewPage(page);
  }
  return true;
}

namespace {

// One print of a band with Split across page and column breaks, one turn per
// page or column. An object's Selected marks that a part of it is still to
// print; its Top is relative to the band's top on the page or column of the
// turn: negative for a text whose first lines printed on an earlier one, at
// or below the room for an object that waits for a later one.
class TSplitPrint {
 public:
  TSplitPrint(TkdBand& band, uint8_t pass)
      : band_(band), page_(*band.Page), pass_(pass), count_(band.Objects.Count()), firstSub_(FirstSubReportIndex(band)) {}

  // Prints the band and moves the page's y below it.
  void Run() {
    // The objects the band shares with table bands print as its table row,
    // whole, and its sub-report objects hand the band over to their pages
    // once the rest of it has printed: neither is cut across a break.
    for (int i = 0; i < count_; ++i) {
      TkdView* o = ObjectAt(band_, i);
      o->Selected = 1;
      o->SplitSaveRect[0] = o->Left;
      o->SplitSaveRect[1] = o->Top;
      o->SplitSaveRect[2] = o->Width;
      o->SplitSaveRect[3] = o->Height;
      tableRow_ = tableRow_ || IsTableObject(i);
    }
    bool handedOver = false;
    if (!CheckPageBreak(band_, band_.Top, band_.ActualHeight, true)) {
      handedOver = DrawBandObjects(band_, pass_);
      if (!handedOver) PageFlow().PrintTableRow(band_);
    } else {
      handedOver = Turns();
    }
    for (int i = 0; i < count_; ++i) {
      TkdView* o = ObjectAt(band_, i);
      o->Top = o->SplitSaveRect[1];
      o->Height = o->SplitSaveRect[3];
      o->Selected = 0;
    }
    // Sub-reports leave the page below their lowest row themselves. After a
    // build error the page takes nothing more: a band taken back leaves no
    // room behind.
    if (!handedOver && !Engine().BuildErrorFlag) page_.CurY += band_.ActualHeight;
  }

 private:
  bool IsTableObject(int i) const { return i < firstSub_ && ObjectAt(band_, i)->ParentBand != &band_; }

  // Draws an object or part of one; a build error that leaves it undrawn
  // leaves the band part drawn.
  void Draw(TkdView& o, uint8_t pass) {
    if (!DrawBandObject(band_, &o, pass)) missed_ = true;
  }

  // A page or column per turn, until no part is left; true when the
  // sub-reports took over the rest of the band.
  bool Turns() {
    turnStart_.resize(static_cast<size_t>(count_));
    bool anyMarked = true;
    while (anyMarked) {
      room_ = page_.BottomLimit - ColumnFooterHeight(page_) - band_.Top - 2;
      if (room_ <= 0 && !BreakGainsRoom(page_, 1)) {
        NoRoomLeft();
        break;
      }
      lowest_ = 0;
      placed_ = false;
      needed_ = 0;
      const TBandMark mark;
      for (int i = 0; i < count_; ++i) turnStart_[size_t(i)] = {ObjectAt(band_, i)->Top, ObjectAt(band_, i)->Height};
      for (int i = 0; i < firstSub_; ++i) {
        TkdView* o = ObjectAt(band_, i);
        if (!o->Selected || IsTableObject(i)) continue;
        const int32_t t = o->Top;
        if (t >= 0 && t < room_) {
          if (t + o->Height < room_) {
            Whole(*o);
          } else if (auto* memo = dynamic_cast<TkdCustomMemoView*>(o); memo && !IsTurned(*o)) {
            FirstPart(*memo);
          } else {
            Wait(*o);
          }
        } else if (t < 0 && t + o->Height >= 0) {
          LaterPart(*o);
        }
        // t >= room: waits for a later page.
      }
      if (tableRow_) TableRow();
      if (!placed_ && needed_ > 0 && !BreakGainsRoom(page_, needed_)) CutWithoutBreak();
      if (Engine().BuildErrorFlag) {
        // A recorded error that left the band part drawn takes back the part
        // drawn in this turn; the parts on the pages or columns before stay.
        if (missed_ || OthersLeft() || firstSub_ < count_) {
          mark.TakeBack();
          band_.ActualHeight = 0;
        }
        break;
      }
      if (HandOver()) return true;
      if (BuildTerminated() && !OthersLeft()) {
        // After Cancel the sub-reports take over no more (HandOver): the band
        // ends with the rest of it, on this page.
        band_.ActualHeight = lowest_;
        break;
      }
      anyMarked = NextTurn();
      // A recorded error ends the band here. Cancel lets a band that has
      // begun print whole, as DrawBandObjects does: its parts go on over the
      // pages they need, and what prints after it goes below its last part.
      if (Engine().BuildErrorFlag) break;
    }
    return false;
  }

  // No column or page after this one leaves the band any room either
  // (headers and footers take it all): what is left of it can never print,
  // and breaking on would open column after column.
  void NoRoomLeft() {
    for (int i = 0; i < count_; ++i) ObjectAt(band_, i)->Selected = 0;
    band_.ActualHeight = 0;
    NoRoomForBand(band_);
  }

  // An object wholly within the room: it prints whole, once, and is done.
  void Whole(TkdView& o) {
    Draw(o, pass_);
    lowest_ = std::max(lowest_, o.Top + o.Height);
    o.Selected = 0;
    placed_ = true;
  }

  // The first part of a text: its whole lines above the room's end print,
  // and the objects below it stay below it. A text with no whole line there
  // (its frame may take more than a line's height) moves on, and the objects
  // below with it.
  void FirstPart(TkdCustomMemoView& memo) {
    TkdView& o = memo;
    const int32_t t = o.Top;
    const int32_t lineHeight = memo.GetLineHeight();
    const int32_t h0 = o.Height;
    int32_t grow = 0;
    int64_t fits = 0;
    if (lineHeight > 0) {
      o.Height = room_ - t + 1;
      grow = CutToWholeLines(o, lineHeight);
      fits = memo.LinesForHeight(lineHeight);
    }
    if (fits < 1) {
      o.Height = h0;
      ShiftObjectsBelow(band_, o, room_ - t);
      o.Top = room_;
      grow = 0;
      needed_ = std::max<int32_t>(needed_, lineHeight + 2 * o.InsetY + 1);
      if (lineHeight > 0) needed_ = std::max(needed_, ClampLayoutCoord(memo.HeightForLines(1, lineHeight) + 1));
    } else {
      memo.ResumeLine = 0;
      Draw(o, rpResume);
      NoteLinesPrinted(memo, 0, fits);
      lowest_ = std::max(lowest_, o.Top + o.Height);
      grow += GrowthForLinesLeft(memo, t + h0 + grow - room_, lineHeight);
      ShiftObjectsBelow(band_, o, grow);
      placed_ = true;
      EndsHere(memo);
    }
    o.Height = h0 + grow;
  }

  // A cut text whose lines have all printed ends on this page or column:
  // the rest of its frame below the room shows none of it, and must not
  // open another page or column that shows nothing.
  static void EndsHere(TkdCustomMemoView& memo) {
    if (memo.ResumeLine >= memo.WorkText.Count()) memo.Selected = 0;
  }

  // A middle or last part of a text: it goes on from the line it stopped at.
  // The last part ends the text, a middle part prints the whole lines the
  // room holds.
  void LaterPart(TkdView& o) {
    auto* memo = dynamic_cast<TkdCustomMemoView*>(&o);
    const int32_t t = o.Top;
    const int32_t lineHeight = memo ? memo->GetLineHeight() : 0;
    const int32_t h0 = o.Height;
    if (t + h0 < room_) {
      o.Height = t + h0;
      o.Top = 0;
      if (memo && o.Height > lineHeight / 2) {
        o.Height = int32_t(
            std::min<int64_t>(memo->HeightForLines(o.WorkText.Count() - memo->ResumeLine, lineHeight) + 1, INT32_MAX));
        Draw(o, rpResume);
        lowest_ = std::max(lowest_, o.Top + o.Height);
      }
      o.Top = t;
      o.Height = h0;
      o.Selected = 0;
      placed_ = true;
    } else {
      o.Height = room_;
      o.Top = 0;
      int32_t grow = lineHeight > 0 ? CutToWholeLines(o, lineHeight) : 0;
      const int64_t fits = memo && lineHeight > 0 ? memo->LinesForHeight(lineHeight) : 0;
      if (fits >= 1) {
        const int32_t resumed = memo->ResumeLine;
        Draw(o, rpResume);
        NoteLinesPrinted(*memo, resumed, fits);
        lowest_ = std::max(lowest_, o.Height);
        grow += GrowthForLinesLeft(*memo, t + h0 + grow - room_, lineHeight);
        placed_ = true;
        EndsHere(*memo);
      } else {
        // A page with less room than the one before may take no line: the
        // text goes on whole on the next.
        grow = room_;
        needed_ = std::max<int32_t>(needed_, lineHeight + 2 * o.InsetY + 1);
        if (memo && lineHeight > 0)
          needed_ = std::max(needed_, ClampLayoutCoord(memo->HeightForLines(1, lineHeight) + 1));
      }
      o.Top = t;
      o.Height = h0;
      ShiftObjectsBelow(band_, o, grow);
      o.Height = h0 + grow;
    }
  }

  // An object that waits: one that is not text, or is turned text, is never
  // cut; it moves whole to the next page or column, and the objects below it
  // with it.
  void Wait(TkdView& o) {
    ShiftObjectsBelow(band_, o, room_ - o.Top);
    o.Top = room_;
    needed_ = std::max(needed_, o.Height);
  }

  // The table row: it prints whole, on the page or column that holds all its
  // cells; until then its cells wait at the top of the next.
  void TableRow() {
    int32_t tableTop = INT32_MAX, tableBottom = INT32_MIN;
    for (int i = 0; i < firstSub_; ++i) {
      const TkdView* o = ObjectAt(band_, i);
      if (!o->Selected || !IsTableObject(i)) continue;
      tableTop = std::min(tableTop, o->Top);
      tableBottom = std::max(tableBottom, o->Top + o->Height);
    }
    if (tableTop >= room_) return;
    if (tableBottom < room_) {
      PageFlow().PrintTableRow(band_);
      for (int i = 0; i < firstSub_; ++i)
        if (IsTableObject(i)) ObjectAt(band_, i)->Selected = 0;
      lowest_ = std::max(lowest_, tableBottom);
      placed_ = true;
    } else {
      const int32_t down = room_ - std::max(tableTop, 0);
      for (int i = 0; i < firstSub_; ++i)
        if (IsTableObject(i)) ObjectAt(band_, i)->Top += down;
      needed_ = std::max(needed_, tableBottom - std::max(tableTop, 0));
    }
  }

  // The cut when no break gains room: what stood at the top when the turn
  // began prints here, cut off at the bottom of the room, instead of opening
  // page after page (nothing fits here, and no break could give more room).
  void CutWithoutBreak() {
    for (int i = 0; i < count_; ++i) {
      TkdView* o = ObjectAt(band_, i);
      o->Top = turnStart_[size_t(i)].first;
      o->Height = turnStart_[size_t(i)].second;
    }
    CutScope cutScope(band_, band_.Top + room_);
    for (int i = 0; i < firstSub_; ++i) {
      TkdView* o = ObjectAt(band_, i);
      if (!o->Selected || o->Top >= room_) continue;
      if (IsTableObject(i) || IsTurned(*o)) {
        // A table row or turned text is never printed cut off, nor left out
        // in silence.
        NoRoomForBand(band_);
        break;
      }
      const int32_t t = o->Top;
      const int32_t h0 = o->Height;
      if (t < 0) {
        // The rest of a text whose first lines printed earlier.
        o->Top = 0;
        o->Height = std::min(t + h0, room_);
        Draw(*o, rpResume);
        o->Top = t;
        o->Height = h0;
      } else {
        Draw(*o, pass_);
      }
      o->Selected = 0;
    }
    lowest_ = room_;
  }

  // The hand-over to sub-reports: they take over only once the rest of the
  // band has printed, at their objects' places (an object whose place was on
  // an earlier page starts at the top of this one); true when they did.
  bool HandOver() {
    int32_t subTop = INT32_MAX;
    for (int i = firstSub_; i < count_; ++i) subTop = std::min(subTop, ObjectAt(band_, i)->Top);
    if (firstSub_ >= count_ || OthersLeft() || subTop >= room_ || BuildTerminated()) return false;
    for (int i = firstSub_; i < count_; ++i) {
      TkdView* o = ObjectAt(band_, i);
      o->Top = std::max(o->Top, 0);
      o->Selected = 0;
    }
    page_.CurY = std::max(page_.CurY, band_.Top + lowest_);
    band_.ActualHeight = lowest_;
    HandOverToSubReports(band_, firstSub_);
    return true;
  }

  // Some object before the sub-reports has a part still to print.
  bool OthersLeft() const {
    for (int i = 0; i < firstSub_; ++i)
      if (ObjectAt(band_, i)->Selected) return true;
    return false;
  }

  // The turn ends: the band takes the lowest bottom it reached here, and
  // what is left of it moves to the next page or column, whose top it starts
  // at; true while something is left.
  bool NextTurn() {
    bool anyMarked = false;
    for (int i = 0; i < count_; ++i)
      if (ObjectAt(band_, i)->Selected) anyMarked = true;
    band_.ActualHeight = lowest_;
    if (anyMarked) {
      for (int i = 0; i < count_; ++i) {
        TkdView* o = ObjectAt(band_, i);
        o->Top = ClampLayoutCoord(int64_t(o->Top) - room_);
      }
      // The column footer of the page or column left goes below what the
      // band printed there.
      page_.CurY = std::max(page_.CurY, band_.Top + lowest_);
      CheckPageBreak(band_, band_.Top, 10000, false);
      band_.Top = page_.CurY;
    }
    return anyMarked;
  }

  TkdBand& band_;
  TkdPage& page_;
  const uint8_t pass_;
  const int count_;
  const int firstSub_;
  bool tableRow_ = false;
  // Each object's Top and Height as the turn began.
  std::vector<std::pair<int32_t, int32_t>> turnStart_;
  // The turn's room, relative to the band's top, and the lowest bottom drawn
  // in it.
  int32_t room_ = 0;
  int32_t lowest_ = 0;
  // Something was printed or finished in this turn; otherwise needed_ is the
  // room the objects that moved on would need at the least.
  bool placed_ = false;
  int32_t needed_ = 0;
  // A build error left an object or part undrawn.
  bool missed_ = false;
};

}  // namespace

void DrawSplit(TkdBand& band, uint8_t pass) { TSplitPrint(band, pass).Run(); }

namespace {

// Prints the band's table row once when one of its objects belongs to a
// table band.
void TableRowCheck(TkdBand& band) { PageFlow().PrintTableRow(band); }

// DrawBandBody; placed: the band is printed where the page stands, without a
// fit check of its own, cut off at the bottom limit.
// A stretched band measured, with the objects below its grown texts moved
// down as it prints them; PutPushedObjectsBack undoes the move.
int32_t MeasurePushedDown(TkdBand& band) {
  int32_t height = MeasureBand(band);
  for (int i = 0; i < band.Objects.Count(); ++i) ObjectAt(band, i)->PushedFromTop = -1;
  PushDownObjects(band, height);
  return height;
}

void PutPushedObjectsBack(TkdBand& band) {
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* o = ObjectAt(band, i);
    if (o->PushedFromTop == -1) continue;
    o->Top = o->PushedFromTop;
    o->PushedFromTop = -1;
  }
}

void DrawBody(TkdBand& band, bool placed) {
  if (band.Objects.Count() == 0) return;
  TkdPage& page = *band.Page;
  const bool flowing = IsFlowing(band.Kind);
  // The page header and the column header and footer are placed where they
  // stand, cut off at the limit.
  const bool repeated = PrintedByBreaks(band.Kind);
  if (repeated) placed = true;
  // A band printed by a break is placed where the break puts it; the bands
  // of a sub-report page never break a page themselves (the replay moves
  // on when DrawBand finds that a band does not fit).
  const bool fitCheck = flowing && !placed && !TkdPageBreakScope::Covers(page) && !page.UsedAsSubReport;
  const int32_t savedTop = band.Top;
  if (flowing) band.Top = page.CurY;
  // A band that does not fit where no break could give it more room is
  // printed there all the same, cut off at the bottom limit.
  bool cut = placed;
  const int32_t limit = CutLimitOf(band);
  auto fit = [&](int32_t height) {
    if (!fitCheck) return;
    // Through the columns left on the page to a new page, as long as one
    // ahead has more room.
    while (CheckPageBreak(band, band.Top, height, true)) {
      if (!BreakGainsRoom(page, height)) {
        cut = true;
        return;
      }
      CheckPageBreak(band, band.Top, height, false);
      band.Top = page.CurY;
    }
  };
  // Cut off where no room is left at all, nothing of the band would show.
  // A band that breaks print is never the one named: the band that finds no
  // room after it is.
  auto noRoom = [&] {
    if (!cut || !flowing || repeated || band.Top < limit) return false;
    NoRoomForBand(band);
    return true;
  };
  std::optional<CutScope> cutScope;
  bool handedOver = false;
  if (band.Stretch) {
    const int32_t height = MeasurePushedDown(band);
    band.ActualHeight = height;
    if (!band.Split) {
      fit(height);
      if (flowing) band.Top = page.CurY;
    }
    if (band.Split) {
      DrawSplit(band, rpDrawMeasured);
    } else if (!noRoom()) {
      if (cut) cutScope.emplace(band, limit);
      handedOver = DrawBandObjects(band, rpDrawMeasured);
      // After a build error the page takes nothing more: a band taken back
      // leaves no room behind.
      if (!handedOver && !Engine().BuildErrorFlag) {
        TableRowCheck(band);
        page.CurY += height;
      }
    }
    PutPushedObjectsBack(band);
  } else {
    if (flowing) {
      if (!band.Split) fit(band.Height);
      band.Top = page.CurY;
    }
    if (band.Split) {
      band.ActualHeight = MeasureBand(band);
      DrawSplit(band, rpDrawMeasured);
    } else if (!noRoom()) {
      if (cut) cutScope.emplace(band, limit);
      handedOver = DrawBandObjects(band, rpDraw);
      if (!handedOver && !Engine().BuildErrorFlag) {
        TableRowCheck(band);
        if (flowing) page.CurY += band.Height;
      }
    }
  }
  // What was cut off takes no room below the limit (nor does a band that
  // every page repeats, placed where no room was left, take any). Sub-reports
  // leave the page below their lowest row themselves.
  if (cut && flowing && !handedOver) page.CurY = std::min(page.CurY, std::max(limit, band.Top));
  band.Top = savedTop;
}

}  // namespace

void DrawBandBody(TkdBand& band) { DrawBody(band, false); }

int32_t StretchedHeight(TkdBand& band) {
  // The objects below a grown text move down with it when the band prints:
  // they count, and are put back where they stood.
  const int32_t height = MeasurePushedDown(band);
  PutPushedObjectsBack(band);
  return height;
}

int32_t CalcBandHeight(TkdBand& band) {
  if (PrintsWithChain(band)) {
    int32_t sum = 0;
    for (TkdBand* b = &band; b; b = b->NextBand) sum += b->Stretch ? StretchedHeight(*b) : MeasureBand(*b);
    return sum;
  }
  return band.Stretch ? StretchedHeight(band) : band.Height;
}

namespace {

// DrawBand; here: DrawBandHere.
bool PrintBand(TkdBand& band, bool here) {
  TkdPage& page = *band.Page;
  const bool hasObjects = band.Objects.Count() > 0;
  TkdView* view = band.View;
  const bool raise = view && hasObjects;
  if (raise) RaiseDrawObject(view);

  bool result = false;
  if (view && !view->Visible) {
    // Hidden by the application: skipped whole.
  } else if (band.FillingEmpty) {
    NotePrintedOnPage(band);
    TCanvas* canvas = Engine().CurrentCanvas;
    const int32_t shift = ClampLayoutCoord((int64_t(page.ColumnWidth) + page.ColumnGap) * page.ColumnIndex);
    for (int i = 0; i < band.Objects.Count(); ++i) {
      TkdView* o = ObjectAt(band, i);
      const int32_t savedLeft = o->Left;
      const int32_t savedTop = o->Top;
      o->Top += page.CurY;
      o->Left += shift;
      o->Height = o->SavedHeight;
      o->Canvas = canvas;
      o->PaintBackground();
      o->PaintBorder();
      o->Top = savedTop;
      o->Left = savedLeft;
    }
    page.CurY += band.Height;
    result = true;
  } else {
    if (band.Kind == bkColumnHeader) page.ColumnTop = page.CurY;
    if (band.Kind == bkPageFooter) band.Top = page.BottomLimit;
    if (!hasObjects) return false;

    // A footer shows the last record of what it closes while the source
    // already stands on the next one.
    TkdBand* stepped = nullptr;
    if (TkdBand* data = ClosedDataBand(band); data && data->DataSource && !data->DataSource->Eof()) {
      data->DataSource->Prior();
      DoDataSetWork(data, dwoPrior);
      stepped = data;
    }

    bool draw = true;
    const bool repeated = PrintedByBreaks(band.Kind);
    if (TkdFillState& fill = FillState(); fill.HeadersWait.page == &page && !here && !fill.Measuring &&
                                          !TkdPageBreakScope::Covers(page)) {
      if (fill.HeadersWait.pageNo != Engine().PageNo) {
        fill.HeadersWait = {};
      } else if (band.Kind == bkPageHeader || band.Kind == bkColumnHeader) {
        // Left to the break that opens the new page.
        draw = false;
        result = true;
      } else if (IsFlowing(band.Kind) && band.Kind != bkColumnFooter) {
        fill.HeadersWait = {};
        PageFlow().NewPage(page);
      }
    }
    if (draw && !here && IsFlowing(band.Kind) && !TkdPageBreakScope::Covers(page) && !band.Split) {
      const int32_t limit = repeated ? CutLimitOf(band) : page.BottomLimit;
      int32_t height = CalcBandHeight(band);
      // A header fits with the rows its sub-reports print.
      if (repeated && band.Kind != bkColumnFooter && !page.UsedAsSubReport)
        height = HeaderHeight(band, height, page.CurY, limit);
      if (page.CurY + height <= limit) {
        if (TkdFillState& fill = FillState(); fill.Measuring)
          fill.MeasuredReach = std::max(fill.MeasuredReach, page.CurY + height);
      } else {
        result = true;
        if (page.UsedAsSubReport) {
          draw = false;
        } else if (repeated) {
          // A page or column header that a new page holds whole (it follows
          // a title, or continues an earlier template page) goes there, and
          // the new page prints it; one taller than that prints here, cut
          // off. The column footer has its room kept: it never breaks.
          if (band.Kind != bkColumnFooter && HeadersFitNewPage(page)) {
            // The break waits for a band that flows after the headers: a
            // title that takes the page with nothing after it leaves no
            // page of headers alone.
            FillState().HeadersWait = {&page, Engine().PageNo};
            draw = false;
          }
        } else if (BreakGainsRoom(page, height)) {
          CheckPageBreak(band, 0, 10000, false);
        }
        // Otherwise no break could make room: printed here, cut off.
      }
    }
    if (draw) {
      band.SubReportsDone = 1;
      if (PrintsWithChain(band)) {
        for (TkdBand* b = &band; b; b = b->NextBand) DrawBody(*b, here);
      } else {
        DrawBody(band, here);
        if (band.NewPageAfter && !IsLevelDataKind(band.Kind) && band.Kind != bkGroupHeader) PageFlow().NewPage(page);
      }
      if (!band.SubReportsDone) result = true;
    }
    if (stepped) {
      stepped->DataSource->Next();
      DoDataSetWork(stepped, dwoNext);
    }
  }
  if (raise) RaiseDrawedObject(view);
  return result;
}

}  // namespace

bool DrawBand(TkdBand& band) { return PrintBand(band, false); }

bool DrawBandHere(TkdBand& band) { return PrintBand(band, true); }
