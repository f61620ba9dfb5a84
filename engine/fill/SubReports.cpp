#include "engine/fill/SubReports.h"

#include <QScopeGuard>
#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/fill/BandPrinting.h"
#include "engine/fill/ProgressForm.h"
#include "engine/fill/FillState.h"
#include "engine/fill/PageFlow.h"
#include "engine/model/Aggregates.h"
#include "engine/model/Band.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataSources.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/model/SubReportView.h"
#include "engine/model/View.h"
#include "engine/pages/PreparedPages.h"
#include "platform/system/Exceptions.h"

namespace {

// The report whose template pages the sub-report objects name.
TkdReportHost& TemplateReport() {
  const EngineState& engine = Engine();
  TkdReportHost* report = engine.CurrentReport ? engine.CurrentReport : engine.MasterReport;
  if (!report) throw Exception("Nessun report in preparazione");
  return *report;
}

TkdView* ObjectAt(const TkdBand& band, int i) { return band.Objects.Get(i); }

TkdSubReportView* SubReportAt(const TkdBand& band, int i) {
  auto* view = dynamic_cast<TkdSubReportView*>(ObjectAt(band, i));
  if (!view) throw EInvalidCast(SysMessages::InvalidCast);
  return view;
}

TkdPage& SubPageOf(const TkdSubReportView& view) { return *TemplateReport().TemplatePages()->Pages(view.SubPage); }

bool IsTableKind(uint8_t kind) { return kind == bkTableHeader || kind == bkTableData || kind == bkTableFooter; }

// The lowest y the band's sub-reports may reach. A page footer stands below
// the bottom limit, in a room of its own down to the bottom margin. The
// column footer has the room kept for it above the bottom limit. Every other
// band leaves the column footer that room.
int32_t SubReportLimit(const TkdBand& band) {
  const TkdPage& page = *band.Page;
  switch (band.Kind) {
    case bkPageFooter:
      return ClampLayoutCoord(int64_t(band.Top) + band.Height);
    case bkColumnFooter:
      return page.BottomLimit;
    default:
      return page.BottomLimit - ColumnFooterRoom(page);
  }
}

// What becomes of the sub-report rows of a band that no column of the page
// has room left for.
enum class TkdOverflow {
  NextPage,  // they go on on the next prepared page
  Drop,      // the page footer: what does not fit is not printed
  NoRoom,    // the band is printed again on every page or column, and its
             // rows with it: going on would repeat them without end
};

TkdOverflow OverflowOf(const TkdBand& band) {
  switch (band.Kind) {
    case bkPageFooter:
      return TkdOverflow::Drop;
    case bkPageHeader:
    case bkBackground:
    case bkColumnHeader:
    case bkColumnFooter:
      return TkdOverflow::NoRoom;
    default:
      // A band printed by a break of its own page cannot break it again.
      return TkdPageBreakScope::Covers(*band.Page) ? TkdOverflow::NoRoom : TkdOverflow::NextPage;
  }
}

// The room the filler rows printed before the step at index leave: the
// footers drawn next, before anything else is (a group break's level and
// group footers, a level's footers at its end), as the page builder leaves
// them when it prints the page itself.
int32_t FooterRoomFrom(const TkdPage& page, size_t index) {
  int32_t room = 0;
  for (size_t i = index; i < page.StepList.size(); ++i) {
    const TkdBandStep& step = page.StepList[i];
    if (step.Action != saDrawBand) continue;
    TkdBand* band = step.Band;
    const uint8_t kind = band->Kind;
    if (kind != bkMasterFooter && kind != bkDetailFooter && kind != bkSubDetailFooter && kind != bkGroupFooter) break;
    if (HasObjects(band)) room = ClampLayoutCoord(int64_t(room) + MeasureBand(*band));
  }
  return room;
}

// Replays the page's steps; with force, the first band that does not fit is
// drawn all the same (it stands at the top of a fresh prepared page, where
// no further break could give it more room). Measuring, the rows are laid
// out only, and filler rows (which fill whatever room is left) are left out.
bool Replay(TkdPage& page, bool force, bool measuring = false) {
  TkdBand* fillBand = nullptr;
  bool drewSome = false;
  while (page.StepIndex >= 0 && size_t(page.StepIndex) < page.StepList.size()) {
    // A copy: the list may be recorded afresh while the band prints.
    const TkdBandStep step = page.StepList[size_t(page.StepIndex)];
    TkdBand* band = step.Band;
    switch (step.Action) {
      case saDrawBand: {
        if (page.PendingSubReportBand) {
          RunSubReports(*page.PendingSubReportBand);
          if (page.PendingSubReportBand) return true;
          // The pending band's own objects were drawn before its
          // sub-reports broke off, and its sub-reports are now complete:
          // drawing it again would repeat both, so its step is done.
          drewSome = true;
          break;
        }
        if (fillBand && !band->FillList) {
          if (!measuring) PageFlow().FillEmptyRows(page, *fillBand, FooterRoomFrom(page, size_t(page.StepIndex)));
          fillBand = nullptr;
        }
        if (band->FillList && !fillBand) fillBand = band;
        if (DrawBand(*band)) {
          if (!force || drewSome || page.PendingSubReportBand) return true;
          // Nothing could ever make room for it: it is drawn cut off at the
          // bottom limit rather than asked for again on every new page.
          if (DrawBandHere(*band)) return true;
        }
        drewSome = true;
        break;
      }
      case saFirstRecord:
        band->DataSource->First();
        DoDataSetWork(band, dwoFirst);
        UpdateAggregates(*band, dwoFirst);
        band->LineNo = 1;
        ClearGroupLineNumbers(page);
        break;
      case saNextRecord:
      case saMoveRecord:
        band->DataSource->Next();
        DoDataSetWork(band, dwoNext);
        if (step.Action == saNextRecord) {
          UpdateAggregates(*band, dwoNext);
          CountRecord(page, *band);
        }
        break;
      case saTakeRecord:
        UpdateAggregates(*band, dwoNext);
        CountRecord(page, *band);
        break;
      case saGroupRecord:
        // The group break took the record into the totals it restarted, and
        // the record is the first of its group.
        band->LineNo = 0;
        CountRecord(page, *band);
        break;
      case saStartGroups:
        CountNewGroups(*band);
        break;
      case saRestartTotals:
        RestartGroupTotals(page, *band);
        break;
      default:
        break;
    }
    ++page.StepIndex;
  }
  if (fillBand && !measuring) PageFlow().FillEmptyRows(page, *fillBand, 0);
  return false;
}

// The lowest y the replay of a sub-report page reached: its own, or that of
// the sub-reports of its band that wait for the break with it, nested as
// deep as they go.
int32_t LowestReached(const TkdPage& sub, int depth = 0) {
  int32_t lowest = sub.CurY;
  const TkdBand* pending = sub.PendingSubReportBand;
  // A page that prints itself would wait on itself without end; the depth
  // stops any such circle.
  if (!pending || depth > 64) return lowest;
  lowest = std::max(lowest, pending->SubReportBottom);
  for (int i = std::max(pending->FirstSubReport, 0); i < pending->Objects.Count(); ++i)
    if (const auto* view = dynamic_cast<const TkdSubReportView*>(ObjectAt(*pending, i)))
      lowest = std::max(lowest, LowestReached(SubPageOf(*view), depth + 1));
  return lowest;
}

// Runs the sub-reports of the band; force as for Replay.
void RunBandSubReports(TkdBand& band) {
  EngineState& engine = Engine();
  TkdPage& parent = *band.Page;
  const int first = band.FirstSubReport;
  const int count = band.Objects.Count() - first;
  bool nextColumn = false;
  bool freshPage = false;
  bool firstPage = true;
  int32_t maxY = -1;
  do {
    if (!band.SubReportsDone) {
      // Resumed after a break: the next column starts level with the
      // object, a new prepared page below its page header.
      for (int i = 0; i < count; ++i) {
        const TkdSubReportView* view = SubReportAt(band, first + i);
        TkdPage& sub = SubPageOf(*view);
        sub.CurY = nextColumn ? view->Top + band.Top : parent.CurY;
        sub.BottomLimit = SubReportLimit(band);
      }
    }
    band.SubReportsDone = 1;
    band.SubReportBottom = parent.CurY;
    for (int i = 0; i < count; ++i) {
      if (band.SubReportDone[i]) continue;
      TkdPage& sub = SubPageOf(*SubReportAt(band, first + i));
      if (Replay(sub, freshPage)) {
        band.SubReportsDone = 0;
      } else {
        band.SubReportDone[i] = 1;
        if (sub.ColumnIndex > 0)
          band.SubReportBottom = maxY;
        else
          maxY = -1;
        band.SubReportBottom = std::max(band.SubReportBottom, sub.CurY);
      }
      // The replay drew on the sub-report page; the band's own page is the
      // one being built again.
      engine.CurrentPage = &parent;
      engine.CurrentBand = &band;
    }
    if (band.SubReportsDone) break;

    if (parent.UsedAsSubReport) {
      // The replay of this page stops too; its own parent breaks the column
      // or page and resumes these sub-reports through the page's replay.
      parent.PendingSubReportBand = &band;
      return;
    }
    TkdPage& lead = SubPageOf(*SubReportAt(band, first));
    if (lead.ColumnIndex < lead.ColumnCount - 1) {
      maxY = std::max(maxY, lead.CurY);
      NextColumn(lead);
      nextColumn = true;
      freshPage = false;
    } else if (const TkdOverflow overflow = OverflowOf(band); overflow != TkdOverflow::NextPage) {
      band.SubReportsDone = 1;
      if (overflow == TkdOverflow::NoRoom) NoRoomForBand(band);
    } else {
      // The page left gets its column footer below what the band printed
      // on it: its own objects, and the rows of every one of its
      // sub-reports, in every column they used.
      int32_t lowest = std::max({parent.CurY, band.SubReportBottom, maxY});
      if (firstPage && band.Kind != bkNone) {
        const int32_t own = band.Stretch || band.Split ? band.ActualHeight : band.Height;
        lowest = std::max(lowest, ClampLayoutCoord(int64_t(band.Top) + own));
      }
      for (int i = 0; i < count; ++i) lowest = std::max(lowest, LowestReached(SubPageOf(*SubReportAt(band, first + i))));
      parent.CurY = lowest;
      PageFlow().NewPage(parent);
      firstPage = false;
      engine.CurrentPage = &parent;
      engine.CurrentBand = &band;
      lead.ColumnIndex = 0;
      if (lead.ColumnCount > 1) lead.ColumnLeft = lead.LeftEdge();
      // A sub-report page of one column goes on in the parent's column of
      // the new page (its first), at its object's x there.
      for (int i = 0; i < count; ++i) {
        const TkdSubReportView* view = SubReportAt(band, first + i);
        if (TkdPage& sub = SubPageOf(*view); sub.ColumnCount <= 1)
          sub.ColumnLeft = ClampLayoutCoord(int64_t(parent.ColumnLeft) + view->Left);
      }
      nextColumn = false;
      freshPage = true;
    }
  } while (!band.SubReportsDone && !BuildTerminated());

  for (int i = 0; i < count; ++i) ClearSteps(SubPageOf(*SubReportAt(band, first + i)));
  parent.CurY = band.SubReportBottom;
  parent.PendingSubReportBand = nullptr;
}

// The table cells of a row band, from the band's top: the top of the
// highest and the bottom of the lowest.
struct TkdCellSpan {
  int32_t top = 0;
  int32_t bottom = 0;
};

TkdCellSpan CellSpanOf(const TkdBand& row) {
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (int i = 0; i < row.Objects.Count(); ++i) {
    const TkdView* o = ObjectAt(row, i);
    const TkdBand* owner = o->ParentBand;
    if (!owner || owner == &row || !IsTableKind(owner->Kind)) continue;
    top = std::min(top, o->Top);
    bottom = std::max(bottom, ClampLayoutCoord(int64_t(o->Top) + o->Height));
  }
  return top <= bottom ? TkdCellSpan{top, bottom} : TkdCellSpan{};
}

// Continues the table row on the next prepared page when the column about
// to be drawn does not fit; x moves to where the column goes, y to the
// row's y there. A row goes on at the y it had, or lower when the page holds
// something there already: the page header a page opened for rows prints at
// its top, the rows that went on over that page before it. A page without
// room left for the row below them passes it on to the next, where it
// starts below what that page holds, as a band on a new page does.
void CheckTableBreak(TkdPage& page, TkdBand& row, TkdBand& column, int32_t& x, int32_t& y) {
  if (page.RightEdge() >= x + column.Width) return;
  EngineState& engine = Engine();
  x = page.LeftEdge();
  const TkdCellSpan cells = CellSpanOf(row);
  int32_t wanted = y;
  TkdReportHost* report = RunningReport();
  TkdEMFPages& prepared = *report->PreparedPages();
  std::map<int32_t, TkdFillState::RowsCarried>& carried = FillState().RowsCarriedOver;
  for (;;) {
    ++engine.PageNo;
    if (engine.PageNo >= prepared.Count()) {
      prepared.Add(&page);
      const int32_t savedY = page.CurY;
      const int32_t savedLeft = page.ColumnLeft;
      {
        // Placed where they belong, without asking for a break of their own:
        // at the top of the page, in its first column, whichever column the
        // row stands in.
        TkdPageBreakScope scope(page);
        page.ColumnLeft = page.LeftEdge();
        PageFlow().ShowBand(page, page.Bands[bkBackground]);
        page.CurY = page.TopEdge();
        PageFlow().ShowBand(page, page.Bands[bkPageHeader]);
      }
      carried[engine.PageNo] = {page.CurY, page.CurY};
      page.CurY = savedY;
      page.ColumnLeft = savedLeft;
      engine.CurrentPage = &page;
      engine.CurrentBand = &row;
      ShowBuildProgress(*report, engine.PageNo);
    } else {
      engine.CurrentCanvas = prepared.Pages(engine.PageNo)->RecordingCanvas.get();
    }
    const auto held = carried.find(engine.PageNo);
    if (held == carried.end()) {
      y = wanted == INT32_MIN ? row.Top : wanted;
      break;
    }
    TkdFillState::RowsCarried& rows = held->second;
    y = std::max(wanted, ClampLayoutCoord(int64_t(rows.bottom) - cells.top));
    // On a page that holds nothing but its header the row goes where it
    // can: no later page would give it more room.
    if (rows.bottom == rows.top || int64_t(y) + cells.bottom <= page.BottomLimit) {
      rows.bottom = std::max(rows.bottom, ClampLayoutCoord(int64_t(y) + cells.bottom));
      break;
    }
    wanted = INT32_MIN;
  }
  TkdBand* header = page.Bands[bkTableHeader];
  if (page.RepeatTableHeader && HasObjects(header)) {
    DrawTableCell(*header, row, page.LeftEdge(), y);
    x = page.LeftEdge() + header->Width;
  }
}

// The template pages a band's sub-reports print, and those that theirs print
// in turn, each once, in that order.
std::vector<TkdPage*> PagesReachedBy(const TkdBand& band) {
  const TkdPages& all = *TemplateReport().TemplatePages();
  std::vector<TkdPage*> pages;
  auto add = [&all, &pages](const TkdView* object) {
    const auto* view = object && object->ObjectKind == okSubReport ? dynamic_cast<const TkdSubReportView*>(object)
                                                                   : nullptr;
    if (!view || view->SubPage < 0 || view->SubPage >= all.Count()) return;
    TkdPage* page = all.Pages(view->SubPage);
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  };
  for (int i = std::max(band.FirstSubReport, 0); i < band.Objects.Count(); ++i) add(ObjectAt(band, i));
  for (size_t k = 0; k < pages.size(); ++k)
    for (int i = 0; i < pages[k]->ObjectCount(); ++i) add(pages[k]->Object(i));
  return pages;
}

// The replay of a sub-report page that waits for a page break to end while
// the break prints another band whose sub-reports print the same page (a
// column footer, a page header ...): that band records and replays the page
// afresh, so the waiting replay is kept aside meanwhile and then goes on as
// it stood: its steps and place, its bands' line numbers, groups and
// totals, and its data sources back on the records it stood on. The counts
// that run through the whole pass (CURRENT#, a data band's LINETHROUGH#)
// go on from the rows the other band printed.
class TkdParkedReplay {
 public:
  explicit TkdParkedReplay(TkdPage& page) : page_(&page) {
    steps_.swap(page.StepList);
    stepIndex_ = page.StepIndex;
    curY_ = page.CurY;
    bottomLimit_ = page.BottomLimit;
    columnIndex_ = page.ColumnIndex;
    columnTop_ = page.ColumnTop;
    columnLeft_ = page.ColumnLeft;
    columnNo_ = page.ColumnNo;
    pending_ = page.PendingSubReportBand;
    page.StepIndex = 0;
    page.PendingSubReportBand = nullptr;
    for (TkdBand* head : page.Bands)
      for (TkdBand* b = head; b; b = b->NextBand) bands_.push_back(Park(*b));
  }

  void Restore() {
    TkdPage& page = *page_;
    page.StepList.swap(steps_);
    page.StepIndex = stepIndex_;
    page.CurY = curY_;
    page.BottomLimit = bottomLimit_;
    page.ColumnIndex = columnIndex_;
    page.ColumnTop = columnTop_;
    page.ColumnLeft = columnLeft_;
    page.ColumnNo = columnNo_;
    page.PendingSubReportBand = pending_;
    // The sources go back through the record moves the replay made.
    if (!BuildTerminated()) {
      for (size_t i = 0; i < size_t(std::max(stepIndex_, 0)) && i < page.StepList.size(); ++i) {
        const TkdBandStep step = page.StepList[i];
        if (!step.Band || !step.Band->DataSource) continue;
        if (step.Action == saFirstRecord) {
          step.Band->DataSource->First();
          DoDataSetWork(step.Band, dwoFirst);
        } else if (step.Action == saNextRecord || step.Action == saMoveRecord) {
          step.Band->DataSource->Next();
          DoDataSetWork(step.Band, dwoNext);
        }
      }
    }
    for (const ParkedBand& parked : bands_) Unpark(parked);
  }

 private:
  struct ParkedAccumulator {
    AnsiString key;
    Variant value, before;
    int32_t count = 0, beforeCount = 0;
  };
  struct ParkedColumns {
    AnsiString key;
    std::vector<Variant> columns;
    std::vector<int32_t> counts;
  };
  struct ParkedBand {
    TkdBand* band = nullptr;
    int32_t firstSubReport = 0, subReportBottom = 0;
    uint8_t subReportsDone = 0;
    std::vector<uint8_t> subReportDone;
    int32_t lineNo = 0, lineThroughNo = 0;
    Variant groupValue;
    TStringList aggregateLines;
    int32_t aggregateCount = 0, aggregateRuns = 0, aggregateMaxCount = 0, runCount = 0;
    std::vector<int32_t> groupStarts;
    uint8_t recordPending = 0, totalsRolledBack = 0;
    std::vector<ParkedAccumulator> aggregates;
    std::vector<ParkedColumns> rows;
  };

  static ParkedBand Park(TkdBand& b) {
    ParkedBand p;
    p.band = &b;
    p.firstSubReport = b.FirstSubReport;
    p.subReportBottom = b.SubReportBottom;
    p.subReportsDone = b.SubReportsDone;
    p.subReportDone = b.SubReportDone;
    p.lineNo = b.LineNo;
    p.lineThroughNo = b.LineThroughNo;
    p.groupValue = b.GroupValue;
    p.aggregateLines = b.AggregateLines;
    p.aggregateCount = b.AggregateCount;
    p.aggregateRuns = b.AggregateRuns;
    p.aggregateMaxCount = b.AggregateMaxCount;
    p.runCount = b.RunCount;
    p.groupStarts = b.GroupStarts;
    p.recordPending = b.RecordPending;
    p.totalsRolledBack = b.TotalsRolledBack;
    for (int i = 0; i < b.Aggregates.Count(); ++i) {
      ParkedAccumulator a;
      a.key = b.Aggregates[i];
      if (const TkdAccumulator* accumulator = b.Aggregates.Objects(i)) {
        a.value = accumulator->Value;
        if (const auto* counted = dynamic_cast<const TkdCountedAccumulator*>(accumulator)) {
          a.count = counted->Count;
          a.before = counted->Before;
          a.beforeCount = counted->BeforeCount;
        }
      }
      p.aggregates.push_back(std::move(a));
    }
    for (int i = 0; i < b.RowAggregates.Count(); ++i) {
      ParkedColumns c;
      c.key = b.RowAggregates[i];
      if (const TkdColumnAccumulators* columns = b.RowAggregates.Objects(i)) {
        c.columns = columns->Columns;
        if (const auto* counted = dynamic_cast<const TkdCountedColumns*>(columns)) c.counts = counted->Counts;
      }
      p.rows.push_back(std::move(c));
    }
    return p;
  }

  // The list's entry of the key: at i as it was, else wherever it is now.
  template <typename List>
  static int EntryOf(const List& list, int i, const AnsiString& key) {
    if (i < list.Count() && list[i] == key) return i;
    for (int k = 0; k < list.Count(); ++k)
      if (list[k] == key) return k;
    return -1;
  }

  static void Unpark(const ParkedBand& p) {
    TkdBand& b = *p.band;
    b.FirstSubReport = p.firstSubReport;
    b.SubReportBottom = p.subReportBottom;
    b.SubReportsDone = p.subReportsDone;
    b.SubReportDone = p.subReportDone;
    b.LineNo = p.lineNo;
    // A group header counts the groups of its page's run.
    if (b.Kind == bkGroupHeader) b.LineThroughNo = p.lineThroughNo;
    b.GroupValue = p.groupValue;
    b.AggregateLines = p.aggregateLines;
    b.AggregateCount = p.aggregateCount;
    b.AggregateRuns = p.aggregateRuns;
    b.AggregateMaxCount = p.aggregateMaxCount;
    b.RunCount = p.runCount;
    b.GroupStarts = p.groupStarts;
    b.RecordPending = p.recordPending;
    b.TotalsRolledBack = p.totalsRolledBack;
    for (size_t i = 0; i < p.aggregates.size(); ++i) {
      const ParkedAccumulator& a = p.aggregates[i];
      const int at = EntryOf(b.Aggregates, int(i), a.key);
      TkdAccumulator* accumulator = at >= 0 ? b.Aggregates.Objects(at) : nullptr;
      if (!accumulator) continue;
      accumulator->Value = a.value;
      if (auto* counted = dynamic_cast<TkdCountedAccumulator*>(accumulator)) {
        counted->Count = a.count;
        counted->Before = a.before;
        counted->BeforeCount = a.beforeCount;
      }
    }
    for (size_t i = 0; i < p.rows.size(); ++i) {
      const ParkedColumns& c = p.rows[i];
      const int at = EntryOf(b.RowAggregates, int(i), c.key);
      TkdColumnAccumulators* columns = at >= 0 ? b.RowAggregates.Objects(at) : nullptr;
      if (!columns) continue;
      columns->Columns = c.columns;
      if (auto* counted = dynamic_cast<TkdCountedColumns*>(columns)) counted->Counts = c.counts;
    }
  }

  TkdPage* page_;
  std::vector<TkdBandStep> steps_;
  int32_t stepIndex_ = 0, curY_ = 0, bottomLimit_ = 0, columnIndex_ = 0, columnTop_ = 0, columnLeft_ = 0,
          columnNo_ = 0;
  TkdBand* pending_ = nullptr;
  std::vector<ParkedBand> bands_;
};

}  // namespace

void PrintSubReports(TkdBand& band) {
  // A band of a page printed for itself always ends its sub-reports' run
  // before it returns; the replays waiting meanwhile are those of another
  // band that a break interrupted.
  std::vector<TkdParkedReplay> parked;
  if (!band.Page->UsedAsSubReport)
    for (TkdPage* page : PagesReachedBy(band))
      if (!page->StepList.empty()) parked.emplace_back(*page);
  StartSubReports(band);
  RunSubReports(band);
  if (parked.empty()) return;
  EngineState& engine = Engine();
  TkdPage* const currentPage = engine.CurrentPage;
  TkdBand* const currentBand = engine.CurrentBand;
  TkdView* const currentView = engine.CurrentView;
  for (TkdParkedReplay& replay : parked) replay.Restore();
  engine.CurrentPage = currentPage;
  engine.CurrentBand = currentBand;
  engine.CurrentView = currentView;
}

void StartSubReports(TkdBand& band) {
  TkdPage& parent = *band.Page;
  const int first = band.FirstSubReport;
  const int count = std::max(0, band.Objects.Count() - first);
  band.SubReportDone.assign(count, 0);
  for (int i = 0; i < count; ++i) {
    const TkdSubReportView* view = SubReportAt(band, first + i);
    TkdPage& sub = SubPageOf(*view);
    ClearSteps(sub);
    sub.RecordSteps = 1;
    PageFlow().FormPage(sub);
    sub.CurY = view->Top + band.Top;
    sub.BottomLimit = SubReportLimit(band);
    sub.ColumnLeft = ClampLayoutCoord(int64_t(parent.ColumnLeft) + view->Left);
    sub.ColumnIndex = parent.ColumnIndex;
    sub.StepIndex = 0;
  }
  parent.PendingSubReportBand = nullptr;
  Engine().CurrentPage = &parent;
  Engine().CurrentBand = &band;
}

void RunSubReports(TkdBand& band) { RunBandSubReports(band); }

int32_t SubReportsBottom(TkdBand& band, int32_t top, int32_t limit) {
  const int first = FirstSubReportIndex(band);
  const int count = band.Objects.Count() - first;
  if (count <= 0) return top;
  // A sub-report page whose steps are being replayed cannot be run again
  // meanwhile; its rows are not counted.
  for (int i = 0; i < count; ++i)
    if (!SubPageOf(*SubReportAt(band, first + i)).StepList.empty()) return top;

  EngineState& engine = Engine();
  TkdPage& parent = *band.Page;
  // Laid out as a counting pass lays bands out: nothing is drawn, nothing is
  // added to the totals, and the band's print state is as it was after.
  const auto restore = qScopeGuard([&engine, &band, &parent, savedTop = band.Top, firstSub = band.FirstSubReport,
                                    done = band.SubReportDone, allDone = band.SubReportsDone,
                                    bottom = band.SubReportBottom, pending = parent.PendingSubReportBand,
                                    suppress = engine.SuppressOutput, page = engine.CurrentPage,
                                    current = engine.CurrentBand, view = engine.CurrentView] {
    band.Top = savedTop;
    band.FirstSubReport = firstSub;
    band.SubReportDone = done;
    band.SubReportsDone = allDone;
    band.SubReportBottom = bottom;
    parent.PendingSubReportBand = pending;
    engine.SuppressOutput = suppress;
    engine.CurrentPage = page;
    engine.CurrentBand = current;
    engine.CurrentView = view;
  });
  const auto clear = qScopeGuard([&band, first, count] {
    for (int i = 0; i < count; ++i) ClearSteps(SubPageOf(*SubReportAt(band, first + i)));
  });
  engine.SuppressOutput = 1;
  band.Top = top;
  band.FirstSubReport = first;
  StartSubReports(band);
  TkdPage& lead = SubPageOf(*SubReportAt(band, first));
  int32_t lowest = top;
  for (;;) {
    bool finished = true;
    for (int i = 0; i < count; ++i) {
      if (band.SubReportDone[size_t(i)]) continue;
      TkdPage& sub = SubPageOf(*SubReportAt(band, first + i));
      sub.BottomLimit = limit;
      if (Replay(sub, false, true))
        finished = false;
      else
        band.SubReportDone[size_t(i)] = 1;
      lowest = std::max(lowest, sub.CurY);
    }
    if (finished) return lowest;
    // Further columns of the sub-report pages start level with their
    // objects; no page break is made: what needs one does not fit.
    if (BuildTerminated() || lead.ColumnIndex >= lead.ColumnCount - 1) return INT32_MAX;
    ++lead.ColumnIndex;
    lead.ColumnLeft = ClampLayoutCoord(int64_t(lead.ColumnLeft) + lead.ColumnWidth + lead.ColumnGap);
    for (int i = 0; i < count; ++i) {
      const TkdSubReportView* view = SubReportAt(band, first + i);
      SubPageOf(*view).CurY = ClampLayoutCoord(int64_t(view->Top) + top);
    }
  }
}

bool PlaySteps(TkdPage& page) { return Replay(page, false); }

bool HasTableObjects(const TkdBand& band) {
  for (int i = 0; i < band.Objects.Count(); ++i) {
    const TkdBand* owner = ObjectAt(band, i)->ParentBand;
    if (owner && owner != &band && IsTableKind(owner->Kind)) return true;
  }
  return false;
}

void DrawTableCell(TkdBand& table, TkdBand& row, int32_t x, int32_t y) {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  NotePrintedOnPage(row);
  if (engine.SuppressOutput) return;
  TkdReportHost* report = engine.CurrentReport;
  for (int i = 0; i < table.Objects.Count(); ++i) {
    TkdView* o = ObjectAt(table, i);
    if (row.Objects.IndexOf(o) < 0) continue;
    const int32_t savedLeft = o->Left;
    const int32_t savedTop = o->Top;
    o->Left += x;
    o->Top += y;
    o->ParentBand = &row;
    engine.CurrentView = o;
    engine.CurrentBand = &row;
    try {
      if (auto* memo = dynamic_cast<TkdCustomMemoView*>(o)) memo->RenderPass = rpDraw;
      if (report) report->DoDrawObject(o);
      o->Draw(engine.CurrentCanvas);
      if (report) report->DoDrawedObject(o);
    } catch (const Exception& e) {
      o->ParentBand = &table;
      o->Left = savedLeft;
      o->Top = savedTop;
      ReportBuildException(e);
      return;
    }
    o->ParentBand = &table;
    o->Left = savedLeft;
    o->Top = savedTop;
  }
}

void DrawTableRow(TkdBand& row) {
  EngineState& engine = Engine();
  TkdFillState& fill = FillState();
  if (fill.InTableRow) return;
  fill.InTableRow = 1;
  TkdPage& page = *row.Page;
  page.ColumnNo = 1;
  int32_t x = 0;
  // The row's y on the page its cells go to: its band's on its own page.
  int32_t y = row.Top;
  const int32_t pageNo = engine.PageNo;
  // The pages up to the row's own are closed or filled by the flow: no row
  // goes on over them any more.
  std::map<int32_t, TkdFillState::RowsCarried>& carried = fill.RowsCarriedOver;
  carried.erase(carried.begin(), carried.upper_bound(pageNo));
  // A row printed in a later column stands in that column, as the band's
  // own objects do: the rows of the columns would otherwise cover each other.
  const int32_t shift = page.ColumnLeft - page.LeftEdge();
  auto at = [shift](const TkdBand& band) { return ClampLayoutCoord(int64_t(band.Left) + shift); };

  if (TkdBand* header = page.Bands[bkTableHeader]; HasObjects(header)) {
    DrawTableCell(*header, row, at(*header), y);
    x = ClampLayoutCoord(int64_t(at(*header)) + header->Width);
  }

  if (TkdBand* data = page.Bands[bkTableData]; HasObjects(data)) {
    if (x == 0) x = at(*data);
    if (TkdDataset* source = data->DataSource) {
      source->First();
      DoDataSetWork(data, dwoFirst);
      UpdateAggregates(*data, dwoFirst);
      engine.TableColumn = 1;
      TkdBand* master = engine.CurrentPage ? engine.CurrentPage->Bands[bkMasterData] : nullptr;
      if (TkdDataset* masterSource = master ? master->DataSource : nullptr) {
        for (;;) {
          const bool masterEnded = masterSource->Eof();
          const bool more = masterEnded ? data->AggregateMaxCount >= engine.TableColumn : !source->Eof();
          if (!more) break;
          CheckTableBreak(page, row, *data, x, y);
          DrawTableCell(*data, row, x, y);
          x += data->Width;
          ++page.ColumnNo;
          source->Next();
          DoDataSetWork(data, dwoNext);
          UpdateAggregates(*data, dwoNext);
          if (BuildTerminated()) break;
          ++engine.TableColumn;
        }
      }
    }
  }

  if (TkdBand* footer = page.Bands[bkTableFooter]; HasObjects(footer)) {
    if (x == 0) x = at(*footer);
    CheckTableBreak(page, row, *footer, x, y);
    DrawTableCell(*footer, row, x, y);
  }

  engine.PageNo = pageNo;
  TkdEMFPages& prepared = *RunningReport()->PreparedPages();
  if (pageNo < prepared.Count()) engine.CurrentCanvas = prepared.Pages(pageNo)->RecordingCanvas.get();
  engine.CurrentBand = &row;
  fill.InTableRow = 0;
}
