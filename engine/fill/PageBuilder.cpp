#include "engine/fill/PageBuilder.h"

#include <algorithm>
#include <vector>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/fill/BandPrinting.h"
#include "engine/fill/FillState.h"
#include "engine/fill/ProgressForm.h"
#include "engine/fill/SubReports.h"
#include "engine/language/Expr.h"
#include "engine/model/Aggregates.h"
#include "engine/model/Band.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataSources.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/model/Resolve.h"
#include "engine/model/View.h"
#include "engine/pages/PreparedPages.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Application.h"
#include "platform/system/Exceptions.h"

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void NoReportInPreparation() {
  throw Exception("Nessun report in preparazione");
}

// The report whose prepared pages a build fills.
TkdReportHost& MasterReport() {
  TkdReportHost* report = RunningReport();
  if (!report) NoReportInPreparation();
  return *report;
}

TkdEMFPages& PreparedPages() { return *MasterReport().PreparedPages(); }

bool IsBlank(const AnsiString& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The band kinds of data level 1..3.
uint8_t HeaderKind(int level) { return uint8_t(bkMasterHeader + 3 * (level - 1)); }
uint8_t DataKind(int level) { return uint8_t(bkMasterData + 3 * (level - 1)); }
uint8_t FooterKind(int level) { return uint8_t(bkMasterFooter + 3 * (level - 1)); }

bool AtEnd(TkdBand& band) { return band.DataSource->Eof(); }

// The value of a group header's condition for the current record, read as
// the header's objects read it: from the data of the header's own page, also
// while a sub-report page is recorded inside another page's band.
Variant GroupValueOf(TkdBand& header) {
  TkdBandScope scope(&header);
  return EvaluateExpression(header.GroupCondition);
}

// The group headers of a chain, in chain order.
std::vector<TkdBand*> ChainFrom(TkdBand* head) {
  std::vector<TkdBand*> chain;
  for (TkdBand* b = head; b; b = b->NextBand) chain.push_back(b);
  return chain;
}

// The height the page's report title takes where it prints, measured as
// printing it measures it when its texts may grow or be cut. The engine's
// current page, band and object stay as they were.
int32_t TitleHeight(TkdBand* title) {
  if (!HasObjects(title)) return 0;
  if (!title->Stretch && !title->Split) return title->Height;
  EngineState& engine = Engine();
  TkdPage* const page = engine.CurrentPage;
  TkdBand* const band = engine.CurrentBand;
  TkdView* const view = engine.CurrentView;
  const int32_t height = title->Stretch ? StretchedHeight(*title) : MeasureBand(*title);
  engine.CurrentPage = page;
  engine.CurrentBand = band;
  engine.CurrentView = view;
  return height;
}

// A template page goes on on the last prepared page only where that page
// can take it: the page before left room below its end (it did not end at
// its bottom limit, nor in a later column), the prepared page is of this
// page's paper and orientation, and the room left above the bottom limit
// (this page's page footer, or the one the page before drew there) holds
// this page's title, the headers it prints below it and the room it keeps
// for its column footer. Otherwise its rows would print off the sheet, its
// title in a column no header started, its footers over what the page
// before printed or cut off, or below the page before's rows with nothing
// of this page above them.
bool GoesOnHere(TkdPage& page) {
  const TkdFillState& fill = FillState();
  if (fill.SavedCurY == fill.SavedBottomLimit) return false;
  const int32_t pageNo = Engine().PageNo;
  TkdEMFPages& pages = PreparedPages();
  if (pageNo < 0 || pageNo >= pages.Count() || !pages.Pages(pageNo)->HoldsPaperOf(page)) return false;
  const int32_t limit = fill.FooterDrawnAtEnd ? fill.SavedBottomLimit : page.BottomEdge();
  const TkdBand* pageHeader = page.Bands[bkPageHeader];
  const TkdBand* columnHeader = page.Bands[bkColumnHeader];
  const int64_t headers = (page.PageHeaderOnFirst && HasObjects(pageHeader) ? pageHeader->Height : 0) +
                          (HasObjects(columnHeader) ? columnHeader->Height : 0);
  const int64_t needed =
      int64_t(fill.SavedCurY) + ColumnFooterRoom(page) + TitleHeight(page.Bands[bkReportTitle]) + headers;
  return needed <= limit;
}

// One FormPage call: its page, its pending stack and what its levels hold.
class PageRun {
 public:
  explicit PageRun(TkdPage& page) : page_(page) {}

  void Run() {
    pending_.clear();
    deepestLevel_ = 0;
    for (int level = 1; level <= 3; ++level)
      if (HasObjects(page_.Bands[DataKind(level)])) deepestLevel_ = level;
    hasGroups_ = HasObjects(page_.Bands[bkGroupHeader]);
    RunLevel(1);
  }

 private:
  bool Recording() const { return page_.RecordSteps != 0; }

  void PushPending(TkdBand* band) {
    if (band) pending_.push_back(band);
  }

  void FlushPending() {
    if (newPageDue_ && !pending_.empty()) {
      newPageDue_ = nullptr;
      NewPage(page_);
      // Stopped in the break: the record waiting here does not print, and
      // the record loops leave their sources standing on it.
      if (BuildTerminated()) {
        stoppedAtBreak_ = true;
        pending_.clear();
        return;
      }
    }
    for (TkdBand* band : pending_)
      if (HasObjects(band)) ShowBand(page_, band);
    pending_.clear();
  }

  void ShowLevelHeaders(int level, TkdBand& b, bool show) {
    const int32_t lower = b.PrevBand ? b.PrevBand->Top : 0;
    const int32_t upper = b.Top;
    for (TkdBand* q = page_.Bands[HeaderKind(level)]; q; q = q->NextBand) {
      if (q->Top > lower && q->Top < upper) {
        if (show)
          ShowBand(page_, q);
        else
          PushPending(q);
      }
    }
  }

  void ShowLevelFooters(int level, TkdBand& b, bool show) {
    const int32_t lower = b.Top;
    const int32_t upper = b.NextBand ? b.NextBand->Top : 2147483647;
    for (TkdBand* q = page_.Bands[FooterKind(level)]; q; q = q->NextBand) {
      if (q->Top > lower && q->Top < upper) {
        if (show)
          ShowBand(page_, q);
        else
          PushPending(q);
      }
    }
  }

  // Starts the groups from the header at index on (the chain's inner ones).
  void StartGroups(TkdBand* header, size_t index) {
    if (!header) return;
    for (TkdBand* g = header; g; g = g->NextBand, ++index) {
      if (groupStart_.size() <= index) groupStart_.resize(index + 1);
      groupStart_[index] = recordsPrinted_;
    }
    InitGroupValues(*header);
    if (Recording()) AddStep(page_, header, saStartGroups);
    CountNewGroups(*header);
    for (TkdBand* g = header; g; g = g->NextBand) ShowBand(page_, g);
  }

  // Filler rows of b while the footers measured by room stay free.
  void FillRows(TkdBand& b, int32_t room) {
    // A stopped list did not reach its last record: nothing to fill after.
    if (BuildTerminated()) return;
    b.FillingEmpty = 1;
    while (page_.BottomLimit - page_.CurY - room >= b.Height) {
      const int32_t before = page_.CurY;
      ShowBand(page_, &b);
      if (page_.CurY <= before) break;
    }
    b.FillingEmpty = 0;
  }

  // After Next on b's source: ends the groups whose value changed (all of
  // them at the end of the data). True when a group changed.
  bool GroupTest(int level, TkdBand& b, bool& fillDone, bool& ended) {
    const std::vector<TkdBand*> headers = ChainFrom(page_.Bands[bkGroupHeader]);
    for (size_t hi = 0; hi < headers.size(); ++hi) {
      TkdBand* h = headers[hi];
      if (IsBlank(h->GroupCondition)) continue;
      const Variant value = GroupValueOf(*h);
      if (VarEquals(value, h->GroupValue) && !AtEnd(b)) continue;
      ended = true;

      // A group none of whose records printed (all dropped for want of
      // details) has no rows to fill below.
      if (b.FillList && !Recording() && recordsPrinted_ > groupStart_[hi]) {
        TkdBand* levelFooter = page_.Bands[FooterKind(level)];
        int32_t room = ColumnFooterRoom(page_) + (levelFooter ? MeasureBand(*levelFooter) : 0);
        // At the end of the data the level's footers print once more after
        // the group footers, when the level ends: the rows leave them their
        // room too, rather than push them onto a page of their own.
        if (levelFooter && AtEnd(b) && pending_.empty()) room += MeasureBand(*levelFooter);
        for (size_t gi = headers.size() - 1; gi > hi; --gi)
          if (headers[gi]->GroupFooter) room += MeasureBand(*headers[gi]->GroupFooter);
        if (h->GroupFooter) room += MeasureBand(*h->GroupFooter);
        FillRows(b, room);
        fillDone = true;
      }
      ShowLevelFooters(level, b, true);
      for (size_t gi = headers.size() - 1; gi > hi; --gi) {
        ShowBand(page_, headers[gi]->GroupFooter);
        headers[gi]->LineNo = 0;
      }
      ShowBand(page_, h->GroupFooter);
      bool changed = false;
      // A stopped build prints no record after the footers: the next group
      // neither opens its page nor shows its headers.
      if (!AtEnd(b) && !BuildTerminated()) {
        if (h->NewPageAfter) NewPage(page_);
        StartGroups(h, hi);
        RestartGroupTotals(page_, *h);
        if (Recording()) AddStep(page_, h, saRestartTotals);
        changed = true;
        ShowLevelHeaders(level, b, true);
      }
      b.LineNo = 0;
      return changed;
    }
    return false;
  }

  void RunLevel(int level) {
    EngineState& engine = Engine();
    FillState().CurrentLevel = level;
    bool fillDone = false;
    for (TkdBand* b = page_.Bands[DataKind(level)]; b && b->DataSource; b = b->NextBand) {
      engine.CurrentBand = b;
      // What the enclosing levels left waiting for a printed record: this
      // run adds its own headers above it and takes back only those.
      const size_t waiting = pending_.size();
      b->DataSource->First();
      DoDataSetWork(b, dwoFirst);
      UpdateAggregates(*b, dwoFirst);
      if (Recording())
        AddStep(page_, b, saFirstRecord);
      else
        b->LineNo = 1;
      ClearGroupLineNumbers(page_);
      if (AtEnd(*b)) continue;
      const bool groups = level == 1 && hasGroups_;
      if (groups) StartGroups(page_.Bands[bkGroupHeader], 0);
      const uint64_t printedBefore = recordsPrinted_;
      ShowLevelHeaders(level, *b, false);

      while (!AtEnd(*b)) {
        Application().ProcessMessages();
        if (BuildTerminated()) break;
        PushPending(b);
        bool printed = true;
        if (deepestLevel_ > level) {
          RunLevel(level + 1);
          if (!pending_.empty()) {
            if (b->PrintIfEmpty) {
              FlushPending();
            } else {
              pending_.pop_back();
              printed = false;
            }
          }
        } else {
          FlushPending();
        }
        if (stoppedAtBreak_) break;
        if (printed) ++recordsPrinted_;
        if (groups)
          for (TkdBand* f = page_.Bands[bkGroupFooter]; f; f = f->NextBand) RefreshGroupFooter(*f);
        b->DataSource->Next();
        DoDataSetWork(b, dwoNext);
        // A group break draws on the record moved to, before it is counted.
        if (Recording() && groups) AddStep(page_, b, saMoveRecord);
        bool groupEnded = false;
        const bool groupChanged = groups && GroupTest(level, *b, fillDone, groupEnded);
        if (!groupChanged) UpdateAggregates(*b, dwoNext);
        if (Recording()) {
          AddStep(page_, b, !groups ? saNextRecord : groupEnded ? saGroupRecord : saTakeRecord);
        } else if (printed) {
          CountRecord(page_, *b);
          // The new page waits for the next record that prints: the records
          // left may all be dropped (no details), and a page holding nothing
          // but the footers is not what the band asked for.
          if (!AtEnd(*b) && b->NewPageAfter) newPageDue_ = b;
        }
        if (BuildTerminated()) break;
      }
      if (newPageDue_ == b) newPageDue_ = nullptr;
      // Stopped: the record the source stands on is in the totals, and it
      // will not print.
      if (BuildTerminated()) DropUnprintedRecords(page_);

      if (pending_.empty()) {
        // Filler rows only below records of b that printed: a level whose
        // records were all dropped leaves the page's room to what follows.
        if (!Recording() && !fillDone && b->FillList && recordsPrinted_ > printedBefore) {
          FillEmptyRows(page_, *b);
          fillDone = true;
        }
        ShowLevelFooters(level, *b, true);
      } else {
        // Nothing of b printed: the headers it pushed stop waiting. What the
        // enclosing levels pushed stays, for them to print or drop.
        pending_.resize(std::min(pending_.size(), waiting));
      }
    }
  }

  TkdPage& page_;
  // Header and data bands waiting for the next printed record; grows as a
  // template's levels need.
  std::vector<TkdBand*> pending_;
  bool stoppedAtBreak_ = false;
  TkdBand* newPageDue_ = nullptr;  // printed a record and asks for a new page before the next one
  int deepestLevel_ = 0;
  bool hasGroups_ = false;
  // Records printed in this run, on any level; each group notes the count
  // where it started.
  uint64_t recordsPrinted_ = 0;
  std::vector<uint64_t> groupStart_;
};

// The page flow band printing and sub-reports see: this page builder, and
// the sub-reports and table rows it prints inside bands.
class PageBuilderFlow final : public TkdPageFlow {
 public:
  void ShowBand(TkdPage& page, TkdBand* band) override { ::ShowBand(page, band); }
  void NewPage(TkdPage& page) override { ::NewPage(page); }
  void FormPage(TkdPage& page) override { ::FormPage(page); }
  void FillEmptyRows(TkdPage& page, TkdBand& band, int32_t room) override { ::FillEmptyRowsAbove(page, band, room); }
  void PrintSubReports(TkdBand& band) override { ::PrintSubReports(band); }
  void PrintTableRow(TkdBand& band) override {
    if (HasTableObjects(band)) DrawTableRow(band);
  }
  int32_t SubReportsBottom(TkdBand& band, int32_t top, int32_t limit) override {
    return ::SubReportsBottom(band, top, limit);
  }
};

}  // namespace

TkdPageFlow& PageFlow() {
  static PageBuilderFlow flow;
  return flow;
}

void ShowBand(TkdPage& page, TkdBand* band) {
  if (!band) return;
  if (page.RecordSteps)
    AddStep(page, band, saDrawBand);
  else
    DrawBand(*band);
}

bool IsLastRecord(TkdDataset* source) {
  if (!source) return false;
  // The run ends where its range, its filter or the data end it, which may
  // come before the data set's last record.
  if (source->Eof()) return true;
  if (source->RangeEnd == reCount && source->RecordIndex >= source->RangeEndCount - 1) return true;
  if (TkdDBDataSet* db = source->AsDBDataSet()) return db->AtLastRecord();
  return false;
}

void FillEmptyRows(TkdPage& page, TkdBand& band) {
  int32_t room = 0;
  const int32_t deepest = std::min(FillState().CurrentLevel, 3);
  for (int level = 1; level <= deepest; ++level) {
    TkdBand* data = page.Bands[DataKind(level)];
    if (data && IsLastRecord(data->DataSource))
      if (TkdBand* footer = page.Bands[FooterKind(level)]) room += MeasureBand(*footer);
  }
  FillEmptyRowsAbove(page, band, room);
}

void FillEmptyRowsAbove(TkdPage& page, TkdBand& band, int32_t room) {
  // The column footer follows the rows on this page too.
  room += ColumnFooterRoom(page);
  // A stopped list did not reach its last record: nothing to fill after.
  if (BuildTerminated()) return;
  band.FillingEmpty = 1;
  while (page.BottomLimit - page.CurY - room >= band.Height) {
    const int32_t before = page.CurY;
    DrawBand(band);
    if (page.CurY <= before) break;
  }
  band.FillingEmpty = 0;
}

void FinishPages(TkdPage& page, bool close) {
  EngineState& engine = Engine();
  page.ColumnIndex = 0;
  page.ColumnLeft = page.LeftEdge();
  TkdEMFPages& pages = PreparedPages();
  while (engine.PageNo < pages.Count()) {
    TkdPreparedPage* prepared = pages.Pages(engine.PageNo);
    engine.CurrentCanvas = prepared->RecordingCanvas.get();
    if (!(FillState().ContinueOnPrevPage && FillState().FooterDrawnAtEnd)) ShowBand(page, page.Bands[bkPageFooter]);
    if (close) {
      prepared->CloseRecording();
      engine.CurrentCanvas = nullptr;
    }
    ++engine.PageNo;
  }
}

void NewPage(TkdPage& page) {
  EngineState& engine = Engine();
  {
    // The footers of the page left show the totals of the records printed
    // before the break.
    TkdPrintedTotalsScope totals(page);
    // The bands a break prints are placed without a fit check of their own.
    TkdPageBreakScope scope(page);
    ShowBuildProgress(MasterReport(), engine.PageNo + 1);
    ShowColumnFooter(page);
    FinishPages(page, true);
    page.BottomLimit = page.BottomEdge();
    PreparedPages().Add(&page);
    // The page is the break's as soon as it exists: a stop while its
    // background and headers print (nothing that marks it printed on) leaves
    // it with nothing of the report.
    FillState().LastBreak = {engine.PageNo, false};
    FillState().ContinueOnPrevPage = 0;
    ShowBand(page, page.Bands[bkBackground]);
    page.CurY = page.TopEdge();
    ShowBand(page, page.Bands[bkPageHeader]);
    ShowBand(page, page.Bands[bkColumnHeader]);
  }
  MarkFlowStart(page, true);
}

void FormPage(TkdPage& page) {
  EngineState& engine = Engine();
  TkdFillState& fill = FillState();
  if (!page.RecordSteps) {
    ForgetColumnFooter();
    // Every band of the page leaves its column footer the room it prints.
    KeepColumnFooterRoom(page);
    if (fill.ContinueOnPrevPage && !GoesOnHere(page)) {
      fill.ContinueOnPrevPage = 0;
      fill.FooterDrawnAtEnd = 0;
      TkdEMFPages& pages = PreparedPages();
      while (engine.PageNo < pages.Count()) {
        pages.Pages(engine.PageNo)->CloseRecording();
        ++engine.PageNo;
      }
      engine.CurrentCanvas = nullptr;
    }
    page.BottomLimit = (fill.ContinueOnPrevPage && fill.FooterDrawnAtEnd) ? fill.SavedBottomLimit
                                                                                : page.BottomEdge();
    // The background and what lies outside every band stand in the first
    // column, as on every later page: a column left over from an earlier
    // page or pass would shift them.
    page.ColumnIndex = 0;
    page.ColumnLeft = page.LeftEdge();
    // A sub-report outside every band may go on over further pages; the
    // breaks printed their page and column headers.
    bool headersPrinted = false;
    if (!fill.ContinueOnPrevPage) {
      PreparedPages().Add(&page);
      // A page the template page opens is kept by a stop only once something
      // of the report prints on it, as a page a break opens.
      fill.LastBreak = {engine.PageNo, false};
      page.CurY = page.TopEdge();
      // A title that does not fit at the top of the first page would fit
      // on no later page either.
      MarkFlowStart(page, false);
      ShowBand(page, page.Bands[bkBackground]);
      // A break moves to another prepared page; a table row that goes on
      // over further pages comes back to this one.
      const int32_t pageBefore = engine.PageNo;
      ShowBand(page, page.Bands[bkNone]);
      headersPrinted = engine.PageNo != pageBefore;
    } else {
      page.CurY = fill.SavedCurY;
      // The page before ended its flow on this prepared page; its last page
      // footer, or a table row carried over, may have drawn on a later one.
      engine.CurrentCanvas = PreparedPages().Pages(engine.PageNo)->RecordingCanvas.get();
    }
    page.ColumnIndex = 0;
    page.ColumnLeft = page.LeftEdge();
    // The columns start where the page does until its column header says
    // where: a break before it must not take an earlier page's or pass's.
    page.ColumnTop = page.CurY;

    // A table printed above the first master data band (the title's row)
    // shows the master's first record. Its source is put there whatever an
    // earlier build or pass left it at: a run of one record ends standing on
    // that record at its end, and the title's row would find the list over.
    if (TkdBand* table = page.Bands[bkTableData]; HasObjects(table) && table->DataSource)
      if (TkdBand* master = page.Bands[bkMasterData]; master && master->DataSource) master->DataSource->First();

    // A title that went on to another page or column (split, or by the
    // rows of its sub-reports) left the headers to the break, which printed
    // them where that page or column starts.
    const int32_t pageBeforeTitle = engine.PageNo;
    const int32_t columnBeforeTitle = page.ColumnIndex;
    ShowBand(page, page.Bands[bkReportTitle]);
    if (engine.PageNo != pageBeforeTitle || page.ColumnIndex != columnBeforeTitle) headersPrinted = true;
    // The columns of a page whose headers a break printed start below what
    // the page started with, as they start below the column header where
    // it prints here; where no column header would fit there, they start
    // where the break started them.
    if (headersPrinted && page.ColumnIndex == 0) {
      const TkdBand* header = page.Bands[bkColumnHeader];
      const int64_t below = int64_t(page.CurY) + (HasObjects(header) ? header->Height : 0);
      if (below < page.BottomLimit - ColumnFooterRoom(page)) page.ColumnTop = page.CurY;
    }
    if (!headersPrinted) {
      const int32_t pageBeforeHeader = engine.PageNo;
      if (HasObjects(page.Bands[bkPageHeader]) && page.PageHeaderOnFirst) ShowBand(page, page.Bands[bkPageHeader]);
      // A page header that went to a new page took the column header with it.
      if (engine.PageNo == pageBeforeHeader) ShowBand(page, page.Bands[bkColumnHeader]);
    }
    if (!fill.ContinueOnPrevPage) MarkFlowStart(page, false);
  }

  PageRun(page).Run();
  if (page.RecordSteps) return;

  ShowColumnFooter(page);
  ShowBand(page, page.Bands[bkReportFooter]);
  // A page that ended in a later column hands on its bottom limit, the mark
  // that the next page cannot go on here: its own bottom edge stands above
  // the foot of its first column where it went on down to the page before's
  // shorter footer.
  fill.SavedCurY = page.ColumnIndex > 0 ? page.BottomLimit : page.CurY;
  fill.SavedBottomLimit = page.BottomLimit;
  page.ColumnIndex = 0;
  page.ColumnLeft = page.LeftEdge();
  const int32_t p = engine.PageNo;
  // The footer of the last page. Whether that page carries the previous
  // template page's footer already is the mark that page handed over; this
  // page's own mark is handed on to the next one once its footer is drawn.
  // A page that ended on the page it went on on hands on the mark it got:
  // that page still carries the footer, whatever this page's own.
  const bool footerAtEnd = page.PageFooterOnLast && HasObjects(page.Bands[bkPageFooter]);
  if (footerAtEnd) FinishPages(page, false);
  fill.FooterDrawnAtEnd = footerAtEnd || (fill.ContinueOnPrevPage && fill.FooterDrawnAtEnd) ? 1 : 0;
  engine.PageNo = p + 1;
}

void InitGroupValues(TkdBand& header) {
  Engine().CurrentBand = &header;
  for (TkdBand* g = &header; g; g = g->NextBand) {
    if (g->GroupFooter) g->GroupFooter->AggregateLines.Clear();
    try {
      g->GroupValue = GroupValueOf(*g);
    } catch (const Exception& e) {
      ReportBuildException(e);
    }
  }
}

void RefreshGroupFooter(TkdBand& footer) {
  TStringList& lines = footer.AggregateLines;
  for (int i = 0; i < lines.Count(); ++i) {
    const AnsiString line = lines[i];
    const size_t eq = line.find('=');
    if (eq == AnsiString::npos || eq + 1 >= line.size()) continue;
    lines.SetString(i, line.substr(0, eq) + "=0" + line.substr(eq + 2, 255));
  }
  EngineState& engine = Engine();
  engine.CurrentPage = footer.Page;
  engine.CurrentBand = &footer;
  for (int i = 0; i < footer.Objects.Count(); ++i) {
    TkdView* object = footer.Objects.Get(i);
    engine.CurrentView = object;
    if (auto* memo = dynamic_cast<TkdMemoView*>(object)) {
      const bool enabled = memo->HighlightEnabled != 0;
      memo->ExpandText();
      memo->HighlightEnabled = enabled ? -1 : 0;
    }
  }
}
