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
#include "platform/data/DataSet.h"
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

// The data level a band prints in: 1 for the master's bands and the groups,
// 2 for the details', 3 for the sub-details'; 0 for the others.
int DataLevelOf(uint8_t kind) {
  if (kind >= bkMasterHeader && kind <= bkSubDetailFooter) return 1 + (kind - bkMasterHeader) / 3;
  if (kind == bkGroupHeader || kind == bkGroupFooter) return 1;
  return 0;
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

// The data sources the pages run through, each once.
std::vector<TkdDataset*> SourcesOf(const std::vector<TkdPage*>& pages) {
  std::vector<TkdDataset*> sources;
  for (const TkdPage* page : pages)
    for (TkdBand* head : page->Bands)
      for (TkdBand* b = head; b; b = b->NextBand)
        if (b->DataSource && std::find(sources.begin(), sources.end(), b->DataSource) == sources.end())
          sources.push_back(b->DataSource);
  return sources;
}

std::vector<TkdSourcePosition> PositionsOf(const std::vector<TkdDataset*>& sources) {
  std::vector<TkdSourcePosition> positions;
  positions.reserve(sources.size());
  for (TkdDataset* source : sources) {
    TkdSourcePosition& at = positions.emplace_back();
    at.source = source;
    at.recordIndex = source->RecordIndex;
    at.moveCount = source->MoveCount;
    if (TkdDBDataSet* db = source->AsDBDataSet()) {
      at.forcedEnd = db->ForcedEnd;
      at.filterBand = db->FilterBand;
      if (TDataSet* data = db->DataSet(); data && data->Active()) {
        at.dataSet = data;
        at.recNo = data->RecNo();
        at.bof = data->Bof();
        at.eof = data->Eof();
      }
    }
  }
  return positions;
}

// Puts the data set's cursor back on the record, with its begin and end
// marks as they were: a run at its end stays at its end.
void PutCursorBack(TDataSet& data, int32_t recNo, bool bof, bool eof) {
  const int count = data.RecordCount();
  if (recNo < 1 || recNo > count) return;
  if (data.RecNo() == recNo && data.Bof() == bof && data.Eof() == eof) return;
  // Moving onto a record clears both marks; onto the current one, nothing.
  if (data.RecNo() == recNo && count > 1) data.SetRecNo(recNo == 1 ? 2 : 1);
  data.SetRecNo(recNo);
  if (eof) {
    data.Next();
  } else if (bof) {
    data.Prior();
  } else if (data.Bof() || data.Eof()) {
    // The only record, with a mark that no move clears.
    data.Refresh();
  }
}

void MoveTo(const std::vector<TkdSourcePosition>& positions) {
  for (const TkdSourcePosition& at : positions) {
    TkdDataset& source = *at.source;
    source.RecordIndex = at.recordIndex;
    source.MoveCount = at.moveCount;
    if (TkdDBDataSet* db = source.AsDBDataSet()) {
      db->ForcedEnd = at.forcedEnd;
      db->FilterBand = at.filterBand;
      if (at.dataSet && at.dataSet == db->DataSet() && at.dataSet->Active())
        PutCursorBack(*at.dataSet, at.recNo, at.bof, at.eof);
    }
  }
}

std::vector<TkdFillState::ReplayPlace>::iterator ReplayPlaceOf(const TkdPage& page) {
  std::vector<TkdFillState::ReplayPlace>& places = FillState().ReplayPlaces;
  return std::find_if(places.begin(), places.end(),
                      [&page](const TkdFillState::ReplayPlace& place) { return place.page == &page; });
}

bool Replay(TkdPage& page, bool force, bool measuring);
void RunBandSubReports(TkdBand& band, bool force = false);

// Replay of a sub-report page over the sources that the band printing it
// runs through: the page goes on from the records its replay stopped on
// (the first time from where they stand), and they are all put back where
// they stood before. A list running over the same data, or another
// sub-report over it, goes on from its own record.
bool ReplayOwnRecords(TkdPage& sub, const std::vector<TkdDataset*>& sources, bool force, bool measuring = false) {
  TkdFillState& fill = FillState();
  const std::vector<TkdSourcePosition> before = PositionsOf(sources);
  if (const auto place = ReplayPlaceOf(sub); place != fill.ReplayPlaces.end()) MoveTo(place->sources);
  fill.Replaying.push_back(&sub);
  const auto done = qScopeGuard([&fill] { fill.Replaying.pop_back(); });
  const bool stopped = Replay(sub, force, measuring);
  // Looked up again: replays nested in this one may have added places.
  if (const auto place = ReplayPlaceOf(sub); place != fill.ReplayPlaces.end())
    place->sources = PositionsOf(sources);
  else
    fill.ReplayPlaces.push_back({&sub, PositionsOf(sources)});
  MoveTo(before);
  return stopped;
}

// Replays the page's steps; with force, the first band that does not fit is
// drawn all the same (it stands at the top of a fresh prepared page, where
// no further break could give it more room). Measuring, the rows are laid
// out only, and filler rows (which fill whatever room is left) are left out.
bool Replay(TkdPage& page, bool force, bool measuring) {
  TkdBand* fillBand = nullptr;
  bool drewSome = false;
  while (page.StepIndex >= 0 && size_t(page.StepIndex) < page.StepList.size()) {
    // A copy: the list may be recorded afresh while the band prints.
    const TkdBandStep step = page.StepList[size_t(page.StepIndex)];
    TkdBand* band = step.Band;
    switch (step.Action) {
      case saDrawBand: {
        if (page.PendingSubReportBand) {
          // Resumed at the top of a fresh page, the waiting rows have all
          // the room any page gives them: what still does not fit is drawn
          // cut off, as this page's own bands are, rather than sent on to
          // the next page again and again.
          RunBandSubReports(*page.PendingSubReportBand, force && !drewSome);
          if (page.PendingSubReportBand) return true;
          // The pending band's own objects were drawn before its
          // sub-reports broke off, and its sub-reports are now complete:
          // drawing it again would repeat both, so its step is done.
          drewSome = true;
          break;
        }
        // Cancel stops the rows at the next one, as it stops the records of
        // the report: the replay ends where it stands.
        if (BuildTerminated()) return false;
        // The bands of deeper levels print within the filler band's records
        // (a master's details): its filler rows follow the first band after
        // its last record, as the page builder prints them at the end of its
        // run.
        if (fillBand && !band->FillList && DataLevelOf(band->Kind) <= DataLevelOf(fillBand->Kind)) {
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

std::vector<TkdPage*> PagesReachedBy(const TkdBand& band);

// The rows of the band's first sub-report page went on into its column at
// the lead's ColumnLeft: the columns of the band's page below it are taken
// on this prepared page.
void NoteColumnTaken(const TkdPage& parent, const TkdPage& lead) {
  TkdFillState::TakenColumns& taken = FillState().SubReportColumns;
  const int32_t right = ClampLayoutCoord(int64_t(lead.ColumnLeft) + lead.ColumnWidth);
  const int32_t pageNo = Engine().PageNo;
  if (taken.page == &parent && taken.pageNo == pageNo)
    taken.right = std::max(taken.right, right);
  else
    taken = {&parent, pageNo, right};
}

// Runs the sub-reports of the band; force as for Replay.
void RunBandSubReports(TkdBand& band, bool force) {
  EngineState& engine = Engine();
  TkdPage& parent = *band.Page;
  const int first = band.FirstSubReport;
  const int count = band.Objects.Count() - first;
  const std::vector<TkdDataset*> sources = SourcesOf(PagesReachedBy(band));
  // A band starting its sub-reports (not one resumed after a break) has its
  // own objects on this prepared page, down to where the page stands.
  const bool resumed = !band.SubReportsDone;
  const int32_t ownBottom = parent.CurY;
  bool nextColumn = false;
  bool freshPage = force;
  bool firstPage = true;
  // Where the rows start on the prepared page the break went on to, below
  // what the break printed there (page and column headers).
  int32_t pageTop = 0;
  int32_t maxY = -1;
  do {
    if (!band.SubReportsDone) {
      // Resumed after a break: the next column starts level with the
      // object on the band's own page, level with the first column's rows
      // on a page the break went on to, and a new prepared page below its
      // headers.
      for (int i = 0; i < count; ++i) {
        const TkdSubReportView* view = SubReportAt(band, first + i);
        TkdPage& sub = SubPageOf(*view);
        if (!nextColumn)
          sub.CurY = parent.CurY;
        else
          sub.CurY = firstPage ? ClampLayoutCoord(int64_t(view->Top) + band.Top) : pageTop;
        sub.BottomLimit = SubReportLimit(band);
        // On a page printed as a sub-report, the break moved that page to
        // its next column or to a new page: a sub-report of one column goes
        // on in its parent's column there, at its object's x.
        if (parent.UsedAsSubReport && sub.ColumnCount <= 1)
          sub.ColumnLeft = ClampLayoutCoord(int64_t(parent.ColumnLeft) + view->Left);
      }
    }
    band.SubReportsDone = 1;
    // In the next column of the same page the rows of the sub-reports that
    // finished before still stand below the band: only a new page starts
    // the bottom afresh.
    if (!nextColumn) band.SubReportBottom = parent.CurY;
    for (int i = 0; i < count; ++i) {
      if (band.SubReportDone[i]) continue;
      TkdPage& sub = SubPageOf(*SubReportAt(band, first + i));
      if (ReplayOwnRecords(sub, sources, freshPage)) {
        band.SubReportsDone = 0;
      } else {
        band.SubReportDone[i] = 1;
        // A sub-report that went on into later columns reached the lowest
        // of them; the rows of the sub-reports beside it finished before
        // still stand, so nothing raises the bottom above them.
        if (sub.ColumnIndex > 0)
          band.SubReportBottom = std::max(band.SubReportBottom, maxY);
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
    // The first sub-report's columns decide for all, as long as every other
    // one that goes on has a next column too: one that has none would start
    // again level with its object, over its own rows.
    bool columnsLeft = lead.ColumnIndex < lead.ColumnCount - 1;
    for (int i = 1; i < count && columnsLeft; ++i)
      if (!band.SubReportDone[i]) {
        const TkdPage& sub = SubPageOf(*SubReportAt(band, first + i));
        columnsLeft = sub.ColumnIndex < sub.ColumnCount - 1;
      }
    if (columnsLeft) {
      maxY = std::max(maxY, lead.CurY);
      NextColumn(lead);
      NoteColumnTaken(parent, lead);
      for (int i = 1; i < count; ++i)
        if (TkdPage& sub = SubPageOf(*SubReportAt(band, first + i)); !band.SubReportDone[i] && &sub != &lead) {
          maxY = std::max(maxY, sub.CurY);
          NextColumn(sub);
          NoteColumnTaken(parent, sub);
        }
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
      pageTop = parent.CurY;
      engine.CurrentPage = &parent;
      engine.CurrentBand = &band;
      lead.ColumnIndex = 0;
      if (lead.ColumnCount > 1) lead.ColumnLeft = lead.LeftEdge();
      // A sub-report page of one column goes on in the parent's column of
      // the new page (its first), at its object's x there. So does one of
      // several columns beside the first: it starts again from its first
      // column, as the rows of a record do, not in the column it reached on
      // the page before, where the list's own next column stands.
      for (int i = 0; i < count; ++i) {
        const TkdSubReportView* view = SubReportAt(band, first + i);
        TkdPage& sub = SubPageOf(*view);
        if (sub.ColumnCount > 1 && &sub == &lead) continue;
        if (sub.ColumnCount > 1) sub.ColumnIndex = 0;
        sub.ColumnLeft = ClampLayoutCoord(int64_t(parent.ColumnLeft) + view->Left);
      }
      nextColumn = false;
      freshPage = true;
    }
  } while (!band.SubReportsDone && !BuildTerminated());

  // A stop that came as the break opened a new page left no row on it: what
  // prints after the band starts below that page's headers, not as low as
  // the rows reached on the page before.
  if (!band.SubReportsDone && freshPage) band.SubReportBottom = pageTop;
  for (int i = 0; i < count; ++i) ClearSteps(SubPageOf(*SubReportAt(band, first + i)));
  parent.CurY = band.SubReportBottom;
  // The next band starts below the band's own objects too, where they reach
  // lower than its sub-reports' rows (also when Cancel ended the run before
  // any row printed).
  const bool flowing = band.Kind != bkPageFooter && band.Kind != bkBackground && band.Kind != bkNone;
  if (!resumed && firstPage && flowing) parent.CurY = std::max(parent.CurY, ownBottom);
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
  // A page printed as a sub-report stands at its object, its cells with it:
  // its right edge moves along with them.
  int64_t right = page.RightEdge();
  if (page.UsedAsSubReport && page.ColumnCount <= 1) right += int64_t(page.ColumnLeft) - page.LeftEdge();
  if (right >= int64_t(x) + column.Width) return;
  EngineState& engine = Engine();
  x = page.LeftEdge();
  // A row laid out to measure a band's room opens no page: it is as tall on
  // any page.
  if (!FillState().Measuring) {
    const TkdCellSpan cells = CellSpanOf(row);
    int32_t wanted = y;
    TkdReportHost* report = RunningReport();
    TkdEMFPages& prepared = *report->PreparedPages();
    std::map<int32_t, TkdFillState::RowsCarried>& carried = FillState().RowsCarriedOver;
    for (;;) {
      ++engine.PageNo;
      if (engine.PageNo >= prepared.Count()) {
        // Shown before the page exists, as a page break shows it: a handler
        // that stops the build there leaves no page the row never reached.
        engine.CurrentPage = &page;
        engine.CurrentBand = &row;
        ShowBuildProgress(*report, engine.PageNo);
        // The page belongs to the report the rows print in: it goes on on
        // the sheet of the page before, a host page's paper for a
        // sub-report's rows (whose own page may have another).
        if (page.UsedAsSubReport && prepared.Count() > 0)
          prepared.AddLike(*prepared.Pages(prepared.Count() - 1));
        else
          prepared.Add(&page);
        // Opened by a break as a page break opens one: a stop before the
        // row's cells print on it leaves it with nothing of the report. A
        // row of the bands a break prints, or of the bands every page repeats
        // wherever they print, goes on over pages that belong to the page
        // those bands print on.
        if (!FillState().BreakScopes && FillState().RepeatedBandRows == 0)
          FillState().LastBreak = {engine.PageNo, false};
        const int32_t savedY = page.CurY;
        const int32_t savedLeft = page.ColumnLeft;
        {
          // Placed where they belong, without asking for a break of their
          // own: at the top of the page, in its first column, whichever
          // column the row stands in.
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
// totals, and the records its data sources stood on. The counts that run
// through the whole pass (CURRENT#, a data band's LINETHROUGH#) go on from
// the rows the other band printed, unless every count is put back (rows
// laid out to measure a band's room, which print nothing).
class TkdParkedReplay {
 public:
  explicit TkdParkedReplay(TkdPage& page) : page_(&page) {
    steps_.swap(page.StepList);
    if (const auto place = ReplayPlaceOf(page); place != FillState().ReplayPlaces.end()) {
      place_.swap(place->sources);
      placed_ = true;
      FillState().ReplayPlaces.erase(place);
    }
    currentNo_ = page.CurrentNo;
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

  void Restore(bool everyCount = false) {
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
    if (everyCount) page.CurrentNo = currentNo_;
    // Its next turn goes on from the records it stood on.
    std::vector<TkdFillState::ReplayPlace>& places = FillState().ReplayPlaces;
    if (const auto place = ReplayPlaceOf(page); place != places.end()) places.erase(place);
    if (placed_) places.push_back({&page, std::move(place_)});
    for (const ParkedBand& parked : bands_) Unpark(parked, everyCount);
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

  static void Unpark(const ParkedBand& p, bool everyCount) {
    TkdBand& b = *p.band;
    b.FirstSubReport = p.firstSubReport;
    b.SubReportBottom = p.subReportBottom;
    b.SubReportsDone = p.subReportsDone;
    b.SubReportDone = p.subReportDone;
    b.LineNo = p.lineNo;
    // A group header counts the groups of its page's run.
    if (b.Kind == bkGroupHeader || everyCount) b.LineThroughNo = p.lineThroughNo;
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
  std::vector<TkdSourcePosition> place_;
  bool placed_ = false;
  int32_t currentNo_ = 0;
  int32_t stepIndex_ = 0, curY_ = 0, bottomLimit_ = 0, columnIndex_ = 0, columnTop_ = 0, columnLeft_ = 0,
          columnNo_ = 0;
  TkdBand* pending_ = nullptr;
  std::vector<ParkedBand> bands_;
};

// One of the band's sub-reports prints a page whose steps are being
// replayed into the band: printing it again would replay it again, and so
// on without end. The build ends with the error naming that page.
bool LeadsBackToItsPage(TkdBand& band) {
  const std::vector<const TkdPage*>& replaying = FillState().Replaying;
  if (replaying.empty()) return false;
  const TkdPages& all = *TemplateReport().TemplatePages();
  for (int i = std::max(band.FirstSubReport, 0); i < band.Objects.Count(); ++i) {
    auto* view = dynamic_cast<TkdSubReportView*>(ObjectAt(band, i));
    if (!view || view->SubPage < 0 || view->SubPage >= all.Count()) continue;
    if (std::find(replaying.begin(), replaying.end(), all.Pages(view->SubPage)) == replaying.end()) continue;
    EngineState& engine = Engine();
    engine.CurrentPage = band.Page;
    engine.CurrentBand = &band;
    engine.CurrentView = view;
    ReportBuildError(AnsiString(SubReportCircleText) + ": " + IntToStr(view->SubPage + 1));
    return true;
  }
  return false;
}

}  // namespace

void PrintSubReports(TkdBand& band) {
  if (LeadsBackToItsPage(band)) return;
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
  // Recording runs each page through its data; the records stand where
  // they stood before, for the band's own page and for each replay.
  const std::vector<TkdSourcePosition> before = PositionsOf(SourcesOf(PagesReachedBy(band)));
  for (int i = 0; i < count; ++i) {
    const TkdSubReportView* view = SubReportAt(band, first + i);
    TkdPage& sub = SubPageOf(*view);
    ClearSteps(sub);
    sub.RecordSteps = 1;
    PageFlow().FormPage(sub);
    MoveTo(before);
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
  TkdFillState& fill = FillState();
  TkdPage& parent = *band.Page;
  // Laid out as a counting pass lays bands out: nothing is drawn, nothing is
  // added to the totals, and the band's print state is as it was after.
  const auto restore = qScopeGuard([&engine, &fill, &band, &parent, savedTop = band.Top,
                                    firstSub = band.FirstSubReport, done = band.SubReportDone,
                                    allDone = band.SubReportsDone, bottom = band.SubReportBottom,
                                    pending = parent.PendingSubReportBand, suppress = engine.SuppressOutput,
                                    page = engine.CurrentPage, current = engine.CurrentBand,
                                    view = engine.CurrentView, pageNo = engine.PageNo,
                                    canvas = engine.CurrentCanvas, tableColumn = engine.TableColumn,
                                    reach = fill.MeasuredReach] {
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
    engine.PageNo = pageNo;
    engine.CurrentCanvas = canvas;
    engine.TableColumn = tableColumn;
    fill.MeasuredReach = reach;
    --fill.Measuring;
  });
  ++fill.Measuring;
  fill.MeasuredReach = INT32_MIN;
  // Nor does anything that printing shows later change: the counters, totals
  // and groups of every page the rows run through, and the records their
  // sources stand on.
  const std::vector<TkdPage*> reached = PagesReachedBy(band);
  const std::vector<TkdDataset*> sources = SourcesOf(reached);
  std::vector<TkdParkedReplay> parked;
  parked.reserve(reached.size());
  for (TkdPage* page : reached) parked.emplace_back(*page);
  const std::vector<TkdSourcePosition> before = PositionsOf(sources);
  engine.SuppressOutput = 1;
  band.Top = top;
  band.FirstSubReport = first;
  StartSubReports(band);
  const int32_t bottom = [&] {
    TkdPage& lead = SubPageOf(*SubReportAt(band, first));
    int32_t lowest = top;
    for (;;) {
      bool finished = true;
      for (int i = 0; i < count; ++i) {
        if (band.SubReportDone[size_t(i)]) continue;
        TkdPage& sub = SubPageOf(*SubReportAt(band, first + i));
        sub.BottomLimit = limit;
        if (ReplayOwnRecords(sub, sources, false, true))
          finished = false;
        else
          band.SubReportDone[size_t(i)] = 1;
        lowest = std::max(lowest, sub.CurY);
      }
      // Each row fits down to the room it asked for.
      if (finished) return std::max(lowest, fill.MeasuredReach);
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
  }();
  for (int i = 0; i < count; ++i) ClearSteps(SubPageOf(*SubReportAt(band, first + i)));
  for (TkdParkedReplay& replay : parked) replay.Restore(true);
  MoveTo(before);
  return bottom;
}

bool PlaySteps(TkdPage& page) { return Replay(page, false, false); }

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
  TkdReportHost* report = engine.CurrentReport;
  for (int i = 0; i < table.Objects.Count(); ++i) {
    TkdView* o = ObjectAt(table, i);
    if (row.Objects.IndexOf(o) < 0) continue;
    // Nothing is drawn in the counting pass: the cell counts as printed.
    if (engine.SuppressOutput) {
      NotePrintedOnPage(row);
      return;
    }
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
      // Only once it is drawn, as the band's own objects.
      NotePrintedOnPage(row);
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
