#include "engine/fill/BandPrinting.h"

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

// A text of a split band whose lines have all been printed, while its frame
// goes on below: what is left of it prints no line again.
void FinishText(TkdCustomMemoView& memo) { memo.ResumeLine = memo.WorkText.Count(); }

// Every other object that starts below o and whose left edge lies within o's
// span moves down by d.
void ShiftObjectsBelow(TkdBand& band, const TkdView& o, int32_t d) {
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* q = ObjectAt(band, i);
    if (q == &o) continue;
    if (o.Top + o.Height < q->Top && o.Left <= q->Left && q->Left <= o.Left + o.Width) q->Top += d;
  }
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

void NotePrintedOnPage(const TkdBand& band) {
  if (PrintedByBreaks(band.Kind) || band.Kind == bkBackground || band.Kind == bkPageFooter) return;
  FillState().LastBreak.printedOn = true;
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

void DrawBandObject(TkdBand& band, TkdView* object, uint8_t pass) {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  TkdPage& page = *band.Page;
  engine.CurrentPage = &page;
  engine.CurrentBand = &band;
  if (object->ParentBand != &band) return;
  NotePrintedOnPage(band);
  if (engine.SuppressOutput) return;
  NoteRecordPrinted(band);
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
    RaiseDrawedObject(object);
    object->Left = savedLeft;
    object->Top = savedTop;
  } catch (const Exception& e) {
    // The build stops; FreeBands gives the object its template geometry back.
    ReportBuildException(e);
  }
}

void HandOverToSubReports(TkdBand& band, int first) {
  if (!Engine().SuppressOutput) NoteRecordPrinted(band);
  band.FirstSubReport = first;
  PageFlow().PrintSubReports(band);
}

bool DrawBandObjects(TkdBand& band, uint8_t pass) {
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* object = ObjectAt(band, i);
    if (object->ObjectKind == okSubReport) {
      // The sub-reports print the rest of the band. Its table row prints
      // first, on the band's own page: the sub-reports may move on.
      PageFlow().PrintTableRow(band);
      HandOverToSubReports(band, i);
      return true;
    }
    DrawBandObject(band, object, pass);
    // A recorded error ends the build here. Cancel lets a band that has
    // begun print whole: the footers printed after it show all they hold,
    // not just their first object.
    if (Engine().BuildErrorFlag) return false;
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

bool CheckPageBreak(TkdBand& band, int32_t y, int32_t height, bool testOnly) {
  TkdPage& page = *band.Page;
  if (y + ColumnFooterHeight(page) + height <= page.BottomLimit) return false;
  if (testOnly) return true;
  if (page.ColumnIndex < page.ColumnCount - 1) {
    {
      // The footer shows the totals of the records printed before the break.
      TkdPrintedTotalsScope totals(page);
      TkdPageBreakScope scope(page);
      ShowColumnFooter(page);
      NextColumn(page);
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

void DrawSplit(TkdBand& band, uint8_t pass) {
  TkdPage& page = *band.Page;
  const int count = band.Objects.Count();
  // The objects the band shares with table bands print as its table row,
  // whole, and its sub-report objects hand the band over to their pages once
  // the rest of it has printed: neither is cut across a break.
  const int firstSub = FirstSubReportIndex(band);
  auto isTableObject = [&band, firstSub](int i) { return i < firstSub && ObjectAt(band, i)->ParentBand != &band; };
  bool tableRow = false;
  for (int i = 0; i < count; ++i) {
    TkdView* o = ObjectAt(band, i);
    o->Selected = 1;
    o->SplitSaveRect[0] = o->Left;
    o->SplitSaveRect[1] = o->Top;
    o->SplitSaveRect[2] = o->Width;
    o->SplitSaveRect[3] = o->Height;
    tableRow = tableRow || isTableObject(i);
  }
  bool handedOver = false;
  if (!CheckPageBreak(band, band.Top, band.ActualHeight, true)) {
    handedOver = DrawBandObjects(band, pass);
    if (!handedOver) PageFlow().PrintTableRow(band);
  } else {
    std::vector<std::pair<int32_t, int32_t>> turnStart(static_cast<size_t>(count));
    bool anyMarked = true;
    while (anyMarked) {
      const int32_t room = page.BottomLimit - ColumnFooterHeight(page) - band.Top - 2;
      if (room <= 0 && !BreakGainsRoom(page, 1)) {
        // No column or page after this one leaves the band any room either
        // (headers and footers take it all): what is left of it can never
        // print, and breaking on would open column after column.
        for (int i = 0; i < count; ++i) ObjectAt(band, i)->Selected = 0;
        band.ActualHeight = 0;
        NoRoomForBand(band);
        break;
      }
      int32_t lowest = 0;
      for (int i = 0; i < count; ++i) turnStart[size_t(i)] = {ObjectAt(band, i)->Top, ObjectAt(band, i)->Height};
      // Something was printed or finished in this turn; otherwise needed is
      // the room the objects that moved on would need at the least.
      bool placed = false;
      int32_t needed = 0;
      for (int i = 0; i < firstSub; ++i) {
        TkdView* o = ObjectAt(band, i);
        if (!o->Selected || isTableObject(i)) continue;
        const int32_t t = o->Top;
        if (t >= 0 && t < room) {
          if (t + o->Height < room) {
            DrawBandObject(band, o, pass);
            lowest = std::max(lowest, o->Top + o->Height);
            o->Selected = 0;
            placed = true;
          } else if (auto* memo = dynamic_cast<TkdCustomMemoView*>(o)) {
            const int32_t lineHeight = memo->GetLineHeight();
            const int32_t h0 = o->Height;
            int32_t cut = 0;
            if (lineHeight > 0) {
              o->Height = room - t + 1;
              cut = CutToWholeLines(*o, lineHeight);
            }
            if (lineHeight <= 0 || o->Height < lineHeight) {
              o->Height = h0;
              ShiftObjectsBelow(band, *o, room - t);
              o->Top = room;
              cut = 0;
              needed = std::max(needed, lineHeight + 2 * o->InsetY + 1);
            } else {
              memo->ResumeLine = 0;
              DrawBandObject(band, o, rpResume);
              // A first line always fits here: when the text noted none that
              // did not, all of them did.
              if (memo->ResumeLine == 0) FinishText(*memo);
              lowest = std::max(lowest, o->Top + o->Height);
              ShiftObjectsBelow(band, *o, cut);
              placed = true;
            }
            o->Height = h0 + cut;
          } else {
            o->Top = room;
            needed = std::max(needed, o->Height);
          }
        } else if (t < 0 && t + o->Height >= 0) {
          auto* memo = dynamic_cast<TkdCustomMemoView*>(o);
          const int32_t lineHeight = memo ? memo->GetLineHeight() : 0;
          const int32_t h0 = o->Height;
          if (t + h0 < room) {
            o->Height = t + h0;
            o->Top = 0;
            if (memo && o->Height > lineHeight / 2) {
              o->Height = int32_t(
                  std::min<int64_t>(memo->HeightForLines(o->WorkText.Count() - memo->ResumeLine, lineHeight) + 1,
                                    INT32_MAX));
              DrawBandObject(band, o, rpResume);
              lowest = std::max(lowest, o->Top + o->Height);
            }
            o->Top = t;
            o->Height = h0;
            o->Selected = 0;
            placed = true;
          } else {
            o->Height = room;
            o->Top = 0;
            const int32_t cut = lineHeight > 0 ? CutToWholeLines(*o, lineHeight) : 0;
            const int32_t resumed = memo ? memo->ResumeLine : 0;
            DrawBandObject(band, o, rpResume);
            lowest = std::max(lowest, o->Height);
            o->Top = t;
            o->Height = h0 + cut;
            // A page with less room than the one before may take no line.
            const int32_t line = lineHeight + 2 * o->InsetY + 1;
            if (lineHeight > 0 && line <= room) {
              placed = true;
              if (memo && memo->ResumeLine == resumed) FinishText(*memo);
            } else {
              needed = std::max(needed, line);
            }
          }
        }
        // t >= room: waits for a later page.
      }
      // The table row: whole on the page or column that holds all its cells.
      int32_t tableTop = INT32_MAX, tableBottom = INT32_MIN;
      for (int i = 0; tableRow && i < firstSub; ++i) {
        const TkdView* o = ObjectAt(band, i);
        if (!o->Selected || !isTableObject(i)) continue;
        tableTop = std::min(tableTop, o->Top);
        tableBottom = std::max(tableBottom, o->Top + o->Height);
      }
      if (tableTop < room) {
        if (tableBottom < room) {
          PageFlow().PrintTableRow(band);
          for (int i = 0; i < firstSub; ++i)
            if (isTableObject(i)) ObjectAt(band, i)->Selected = 0;
          lowest = std::max(lowest, tableBottom);
          placed = true;
        } else {
          const int32_t down = room - std::max(tableTop, 0);
          for (int i = 0; i < firstSub; ++i)
            if (isTableObject(i)) ObjectAt(band, i)->Top += down;
          needed = std::max(needed, tableBottom - std::max(tableTop, 0));
        }
      }
      if (!placed && needed > 0 && !BreakGainsRoom(page, needed)) {
        // Nothing fits on this page or column, and no break could give more
        // room: what stands at the top is printed here, cut off at the
        // bottom of the room, instead of opening page after page.
        for (int i = 0; i < count; ++i) {
          TkdView* o = ObjectAt(band, i);
          o->Top = turnStart[size_t(i)].first;
          o->Height = turnStart[size_t(i)].second;
        }
        CutScope cutScope(band, band.Top + room);
        for (int i = 0; i < firstSub; ++i) {
          TkdView* o = ObjectAt(band, i);
          if (!o->Selected || o->Top >= room) continue;
          if (isTableObject(i)) {
            // A table row is never printed cut off, nor left out in silence.
            NoRoomForBand(band);
            break;
          }
          const int32_t t = o->Top;
          const int32_t h0 = o->Height;
          if (t < 0) {
            // The rest of a text whose first lines printed earlier.
            o->Top = 0;
            o->Height = std::min(t + h0, room);
            DrawBandObject(band, o, rpResume);
            o->Top = t;
            o->Height = h0;
          } else {
            DrawBandObject(band, o, pass);
          }
          o->Selected = 0;
        }
        lowest = room;
      }
      // The sub-reports take over once the rest of the band has printed, at
      // their objects' places (an object whose place was on an earlier page
      // starts at the top of this one).
      bool othersLeft = false;
      int32_t subTop = INT32_MAX;
      for (int i = 0; i < count; ++i) {
        const TkdView* o = ObjectAt(band, i);
        if (i < firstSub)
          othersLeft = othersLeft || o->Selected;
        else
          subTop = std::min(subTop, o->Top);
      }
      if (firstSub < count && !othersLeft && subTop < room && !BuildTerminated()) {
        for (int i = firstSub; i < count; ++i) {
          TkdView* o = ObjectAt(band, i);
          o->Top = std::max(o->Top, 0);
          o->Selected = 0;
        }
        page.CurY = std::max(page.CurY, band.Top + lowest);
        band.ActualHeight = lowest;
        HandOverToSubReports(band, firstSub);
        handedOver = true;
        break;
      }
      anyMarked = false;
      for (int i = 0; i < count; ++i) {
        TkdView* o = ObjectAt(band, i);
        if (o->Selected) anyMarked = true;
      }
      band.ActualHeight = lowest;
      if (anyMarked) {
        for (int i = 0; i < count; ++i) {
          TkdView* o = ObjectAt(band, i);
          o->Top = ClampLayoutCoord(int64_t(o->Top) - room);
        }
        // The column footer of the page or column left goes below what the
        // band printed there.
        page.CurY = std::max(page.CurY, band.Top + lowest);
        CheckPageBreak(band, band.Top, 10000, false);
        band.Top = page.CurY;
      }
      if (BuildTerminated()) break;
    }
  }
  for (int i = 0; i < count; ++i) {
    TkdView* o = ObjectAt(band, i);
    o->Top = o->SplitSaveRect[1];
    o->Height = o->SplitSaveRect[3];
    o->Selected = 0;
  }
  // Sub-reports leave the page below their lowest row themselves.
  if (!handedOver) page.CurY += band.ActualHeight;
}

namespace {

// Prints the band's table row once when one of its objects belongs to a
// table band.
void TableRowCheck(TkdBand& band) { PageFlow().PrintTableRow(band); }

// DrawBandBody; placed: the band is printed where the page stands, without a
// fit check of its own, cut off at the bottom limit.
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
    int32_t height = MeasureBand(band);
    for (int i = 0; i < band.Objects.Count(); ++i) ObjectAt(band, i)->PushedFromTop = -1;
    PushDownObjects(band, height);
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
      if (!handedOver) {
        TableRowCheck(band);
        page.CurY += height;
      }
    }
    for (int i = 0; i < band.Objects.Count(); ++i) {
      TkdView* o = ObjectAt(band, i);
      if (o->PushedFromTop != -1) {
        o->Top = o->PushedFromTop;
        o->PushedFromTop = -1;
      }
    }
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
      if (!handedOver) {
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

int32_t CalcBandHeight(TkdBand& band) {
  if (PrintsWithChain(band)) {
    int32_t sum = 0;
    for (TkdBand* b = &band; b; b = b->NextBand) sum += MeasureBand(*b);
    return sum;
  }
  return band.Stretch ? MeasureBand(band) : band.Height;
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
    if (!here && IsFlowing(band.Kind) && !TkdPageBreakScope::Covers(page) && !band.Split) {
      const int32_t limit = repeated ? CutLimitOf(band) : page.BottomLimit;
      int32_t height = CalcBandHeight(band);
      // A header fits with the rows its sub-reports print.
      if (repeated && band.Kind != bkColumnFooter && !page.UsedAsSubReport)
        height = HeaderHeight(band, height, page.CurY, limit);
      if (page.CurY + height > limit) {
        result = true;
        if (page.UsedAsSubReport) {
          draw = false;
        } else if (repeated) {
          // A page or column header that a new page holds whole (it follows
          // a title, or continues an earlier template page) goes there, and
          // the new page prints it; one taller than that prints here, cut
          // off. The column footer has its room kept: it never breaks.
          if (band.Kind != bkColumnFooter && HeadersFitNewPage(page)) {
            PageFlow().NewPage(page);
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
