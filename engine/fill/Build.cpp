#include "engine/fill/Build.h"

#include <QScopeGuard>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/core/Values.h"
#include "engine/fill/BandPrinting.h"
#include "engine/fill/FillState.h"
#include "engine/fill/PageBuilder.h"
#include "engine/fill/ProgressForm.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataPaths.h"
#include "engine/model/Pages.h"
#include "engine/model/ReportTemplate.h"
#include "engine/model/Resolve.h"
#include "engine/pages/PreparedPages.h"
#include "platform/forms/Application.h"
#include "platform/system/Format.h"

namespace {

QWidget* VisibleDesigner() {
  auto* designer = dynamic_cast<QWidget*>(Engine().DesignerForm);
  return designer && designer->isVisible() ? designer : nullptr;
}

AnsiString DialogCaption(const TkdReportHost& report) {
  AnsiString caption = ProgressTexts::BuildCaption;
  if (!report.Title.empty()) caption += " - " + report.Title;
  return caption;
}

// The end of a build, once per build whichever call of PrepareReportPages
// ends it (the drawing pass of a double pass runs inside the counting pass's
// call): output is switched back on, the stop request cleared, and a
// template open in a designer is read back from the backup taken when the
// build began, so the build's changes to it do not stay.
void FinishBuild(TkdReportHost& report) {
  EngineState& engine = Engine();
  if (!engine.DesignBackup) return;
  Application().ProcessMessages();
  engine.SuppressOutput = 0;
  report.Terminated = false;
  std::unique_ptr<TMemoryStream> backup = std::move(engine.DesignBackup);
  backup->SetPosition(0);
  if (VisibleDesigner()) LoadReportTemplate(report, *backup);
}

// A pass that stops early (Cancel, a build error, a handler's exception)
// may leave pages open for recording: the last page, held for a template
// page that was to go on on it and never comes, or the page a template page
// was drawing when it stopped. Each is closed with what was drawn on it, so
// the preview, a print and a saved report show it; a page held for the next
// template page is handed over as the page hand-over would.
// A page break can open its page before the stop is seen: a band that asks
// for a new page after it (the stop comes in the progress that break shows,
// or before it), rows that were to go on there and stop, a break after a
// build error, which draws nothing more. When the stop cut the template
// page's build short and nothing but the bands every page repeats printed
// since the last break, the pass does not leave that page, nor the pages
// its repeated bands' rows went on to: the pages built so far remain,
// without an empty one after them (the first page stays, alone). A template
// page built whole keeps every page it asked for.
void ClosePagesLeftOpen(TkdReportHost& master, bool cutShort) {
  EngineState& engine = Engine();
  TkdEMFPages& pages = *master.PreparedPages();
  TkdFillState& fill = FillState();
  const TkdFillState::BreakPage lastBreak = fill.LastBreak;
  fill.LastBreak = {};
  if (cutShort && lastBreak.pageNo >= 0 && lastBreak.pageNo < pages.Count() && !lastBreak.printedOn &&
      pages.Count() > 1) {
    // The pages the break's own bands went on to (a table row of a page
    // header) go with it. The first page stays, as the report's only page.
    const int keep = std::max(lastBreak.pageNo, 1);
    while (pages.Count() > keep) pages.Delete(pages.Count() - 1);
    engine.CurrentCanvas = nullptr;
    engine.PageNo = pages.Count();
    fill.ContinueOnPrevPage = 0;
  }
  if (fill.ContinueOnPrevPage) {
    fill.ContinueOnPrevPage = 0;
    engine.PageNo = pages.Count();
  }
  for (int i = 0; i < pages.Count(); ++i) pages.Pages(i)->CloseRecording();
}

// The counting pass only lays pages out to count them and draws nothing on
// them: when a failure stops it before the drawing pass, none of its pages is
// the report, and the build leaves none to be shown, printed or saved.
void DropCountedPages(TkdReportHost& report) { report.PreparedPages()->Clear(); }

// Every build starts from the fill stage's working state as it stands
// before any build, whichever way the one before it ended (a build limit,
// memory running out, an exception from a handler, Cancel): nothing a build
// leaves behind changes the next one. The drawing pass of a double pass
// keeps only the count's Cancel, which its counting pass hands it.
void StartFromCleanState(TkdReportHost& report, bool drawingPass) {
  TkdFillState& fill = FillState();
  const uint8_t countCancelled = drawingPass ? fill.CountPassCancelled : 0;
  ResetFillState();
  fill.CountPassCancelled = countCancelled;
  if (TkdPages* pages = report.TemplatePages())
    for (int i = 0; i < pages->Count(); ++i) ForgetSteps(*pages->Pages(i));
}

}  // namespace

bool PrepareReportWithinJob(TkdReportHost& report) {
  FillState().WithinJobCall = true;
  return PrepareReportPages(report);
}

std::vector<uint16_t> InterleaveOrder(std::vector<int> start, std::vector<int> count, int pageCount) {
  std::vector<uint16_t> order;
  if (pageCount <= 0) return order;
  order.reserve(size_t(pageCount));
  const size_t pages = std::min(start.size(), count.size());
  while (int(order.size()) < pageCount) {
    const size_t before = order.size();
    for (size_t t = 0; t < pages && int(order.size()) < pageCount; ++t) {
      if (count[t] <= 0) continue;
      // Out-of-range starts would make the map name pages that do not exist.
      if (start[t] < 0 || start[t] >= pageCount) return order;
      order.push_back(uint16_t(start[t]));
      ++start[t];
      --count[t];
    }
    if (order.size() == before) break;  // the tables cover fewer pages
  }
  return order;
}

bool PrepareReportPages(TkdReportHost& report) {
  EngineState& engine = Engine();
  TkdFillState& fill = FillState();
  const bool withinJob = fill.WithinJobCall;
  fill.WithinJobCall = false;
  std::unique_ptr<TEngineJobGuard> job;
  if (!withinJob) {
    job = std::make_unique<TEngineJobGuard>();
    if (!job->Active()) return false;
  }
  report.UseAsValueCallback();
  if (!engine.DesignBackup) {
    report.CheckAutoLoad();
    engine.DesignBackup = std::make_unique<TMemoryStream>();
    if (VisibleDesigner()) SaveReportTemplate(report, *engine.DesignBackup);
    engine.BuildErrorFlag = 0;
  }
  StartFromCleanState(report, withinJob);
  bool result = true;
  try {
    engine.CurrentPage = nullptr;
    engine.CurrentBand = nullptr;
    engine.CurrentReport = nullptr;
    engine.CurrentView = nullptr;
    engine.CurrentValue = Variant::Null();
    report.Terminated = false;
    fill.ContinueOnPrevPage = 0;
    engine.BuildDate = Date();
    engine.BuildTime = Time();
    engine.MasterReport = &report;
    engine.SuppressOutput = 0;
    report.FinalPass = true;
    engine.PageNo = 0;
    report.PreparedPages()->Clear();

    TProgressForm* form = engine.ProgressForm;
    const bool direct = report.OnProgress || !report.ShowProgress || !form;
    auto prepareDialog = [&](const char* step) {
      form->SetCaption(DialogCaption(report));
      form->StepText = step;
      form->SetLabelText(form->StepText + "  1");
      form->OnStart = [&report](TObject*) { RunBuildStep(report); };
    };
    if (report.DoublePass != 0) {
      engine.SuppressOutput = 1;
      report.FinalPass = false;
      if (direct) {
        RunBuildStep(report);
      } else {
        prepareDialog(ProgressTexts::CountStep);
        form->RunModal(&report);
        // The dialog has shown what stopped the counting pass before the
        // drawing pass began.
        if (!report.FinalPass) {
          DropCountedPages(report);
          result = false;
        }
      }
    } else if (direct) {
      RunBuildStep(report);
    } else {
      prepareDialog(ProgressTexts::BuildStep);
      if (form->Running()) {
        if (!fill.CountPassCancelled) report.DoublePass = -1;
        RunBuildStep(report);
      } else {
        engine.TotalPageCount = 0;
        if (form->RunModal(&report) == mrCancel) result = false;
      }
    }
  } catch (...) {
    if (!report.FinalPass) DropCountedPages(report);
    FinishBuild(report);
    throw;
  }
  FinishBuild(report);
  // A build that recorded an error failed, however it ran.
  if (engine.BuildErrorFlag) result = false;
  return result;
}

void RunBuildStep(TkdReportHost& report) {
  EngineState& engine = Engine();
  report.DoBuildReport();
  if (report.FinalPass) {
    if (engine.ProgressForm) engine.ProgressForm->SetModalResult(report.Terminated ? mrCancel : mrOk);
    return;
  }
  FillState().CountPassCancelled = report.Terminated ? 1 : 0;
  engine.TotalPageCount = report.PreparedPages()->Count();
  report.DoublePass = 0;
  const auto restore = qScopeGuard([&report] { report.DoublePass = -1; });
  PrepareReportWithinJob(report);
}

void BeginBuildPass(TkdReportHost& report) {
  Application().ProcessMessages();
  Engine().CurrentReport = &report;
  if (report.OnBeginDoc) report.OnBeginDoc();
  BindReportValues(report);
}

void RunBuildPass(TkdReportHost& report) {
  EngineState& engine = Engine();
  TkdPages& pages = *report.TemplatePages();
  TkdEMFPages& prepared = *report.PreparedPages();
  // What each name of the template stands for is looked up once per pass.
  TkdResolvedNamesScope resolvedNames;
  engine.RenderMode = 1;
  report.Values->List().SetSorted(true);
  // Whatever leaves the pass, the bands are freed (template geometry back,
  // data sources finished) and the values keep their order unsorted.
  bool bandsCreated = false;
  const auto passEnd = qScopeGuard([&] {
    if (bandsCreated) pages.FreeBands();
    report.Values->List().SetSorted(false);
  });

  try {
    BeginBuildPass(report);
  } catch (const std::exception&) {
    // The report's contract: an exception from the application's OnBeginDoc
    // handler, or from binding the values, does not stop the build. The
    // handler only prepares the pass, and the binding has recorded what it
    // could not find as a build error already, which ends the build below.
  }
  if (engine.BuildErrorFlag) return;
  ShowBuildProgress(report, engine.PageNo + 1);

  const int pageCount = pages.Count();
  ForgetColumnsBuilt();
  bandsCreated = true;
  pages.CreateBands();

  std::vector<int> startTable(size_t(pageCount), 0);
  std::vector<int> countTable(size_t(pageCount), 0);
  TkdReportHost* master = engine.MasterReport ? engine.MasterReport : &report;
  // The template page being built stopped before its end (Cancel, a build
  // error, an exception leaving it), rather than after it.
  bool cutShort = false;
  // Also when a handler's exception leaves the pass: no page stays open.
  auto closeLeftOpen = qScopeGuard([master, &cutShort] { ClosePagesLeftOpen(*master, cutShort); });
  if (!engine.BuildErrorFlag) {
    for (int i = 0; i < pageCount; ++i) {
      TkdPage* page = pages.Pages(i);
      report.BuildPage = page;
      if (page->UsedAsSubReport) continue;
      if (report.OnBeginPage) report.OnBeginPage(i);
      page->RecordSteps = 0;
      startTable[size_t(i)] = prepared.Count();
      engine.TemplatePageNo = i + 1;
      cutShort = true;
      try {
        FormPage(*page);
      } catch (const Exception& e) {
        ReportBuildException(e);
      } catch (const std::bad_alloc&) {
        // The pages built so far hold the memory; they go with the failed
        // build, and the program goes on.
        ReportBuildError(AnsiString("Errore. ") + PreparedPageMessages::OutOfMemory);
      }
      cutShort = master->Terminated || engine.BuildErrorFlag;
      if (!engine.BuildErrorFlag && report.OnEndPage) report.OnEndPage(1);

      // Hand-over to the next template page the pass builds: the pages
      // printed as sub-reports in between build nothing of their own.
      TkdFillState& fill = FillState();
      fill.ContinueOnPrevPage = 0;
      int next = i + 1;
      while (next < pageCount && pages.Pages(next)->UsedAsSubReport) ++next;
      if (engine.PageNo > 0) {
        if (next < pageCount && pages.Pages(next)->ContinuePrevPage) {
          --engine.PageNo;
          fill.ContinueOnPrevPage = 1;
        } else {
          --engine.PageNo;
          TkdEMFPages& masterPages = *master->PreparedPages();
          while (engine.PageNo < masterPages.Count()) {
            masterPages.Pages(engine.PageNo)->CloseRecording();
            ++engine.PageNo;
          }
          ShowBuildProgress(report, engine.PageNo);
        }
      }
      if (!engine.BuildErrorFlag) countTable[size_t(i)] = prepared.Count() - startTable[size_t(i)];
      if (master->Terminated) break;
    }
  }
  closeLeftOpen.dismiss();
  ClosePagesLeftOpen(*master, cutShort);
  if (!engine.BuildErrorFlag && report.OnEndDoc) report.OnEndDoc();

  bandsCreated = false;
  pages.FreeBands();
  if (engine.BuildErrorFlag) return;
  ShowBuildProgress(report, engine.PageNo);

  if (!master->InterleavePages || report.Terminated) return;
  const int preparedCount = prepared.Count();
  // The map holds 16-bit page numbers; more pages are left in build order.
  if (preparedCount > std::numeric_limits<uint16_t>::max() + 1) return;
  // Every pass maps the pages it laid out. The counting pass's map numbers
  // the pages (PAGE#) while the drawing pass runs; the drawing pass reorders
  // by its own map, since its pages per template page can differ from the
  // count (aggregates, handlers that look at the pass).
  engine.InterleaveMap = InterleaveOrder(startTable, countTable, preparedCount);
  if (engine.SuppressOutput) return;
  const std::vector<uint16_t>& map = engine.InterleaveMap;
  // Only a complete map is a reordering of the pages.
  if (int(map.size()) != preparedCount) return;
  std::vector<bool> seen(size_t(preparedCount), false);
  for (uint16_t from : map) {
    if (from >= preparedCount || seen[from]) return;
    seen[from] = true;
  }
  std::vector<std::unique_ptr<TMetafile>> metafiles(static_cast<size_t>(preparedCount));
  for (int t = 0; t < preparedCount; ++t) metafiles[size_t(t)] = std::move(prepared.Pages(t)->Metafile);
  for (int t = 0; t < preparedCount; ++t) prepared.Pages(t)->Metafile = std::move(metafiles[map[size_t(t)]]);
}
