#include "engine/build/Build.h"

#include <QWidget>
#include <limits>
#include <memory>

#include "engine/component/EngineState.h"
#include "engine/build/PageBuilder.h"
#include "engine/model/Pages.h"
#include "engine/output/PreparedPages.h"
#include "engine/build/ProgressForm.h"
#include "engine/component/Report.h"
#include "engine/component/Values.h"
#include "platform/forms/Application.h"
#include "platform/system/Format.h"

namespace {

// Set while a build is started as part of the running job (the drawing pass
// of a double pass, an export's own build) rather than as a job of its own.
bool withinJobCall = false;

QWidget* VisibleDesigner() {
  auto* designer = dynamic_cast<QWidget*>(Engine().DesignerForm);
  return designer && designer->isVisible() ? designer : nullptr;
}

AnsiString DialogCaption(const TkdReport& report) {
  AnsiString caption = ProgressTexts::BuildCaption;
  if (!report.Title.empty()) caption += " - " + report.Title;
  return caption;
}

// Step 6 of a build: once per build, whichever call of PrepareReport ends it.
void FinishBuild(TkdReport& report) {
  EngineState& engine = Engine();
  if (!engine.DesignBackup) return;
  Application().ProcessMessages();
  engine.SuppressOutput = 0;
  report.Terminated = false;
  std::unique_ptr<TMemoryStream> backup = std::move(engine.DesignBackup);
  backup->SetPosition(0);
  if (VisibleDesigner()) report.LoadFromStream(*backup);
}

}  // namespace

bool PrepareReportWithinJob(TkdReport& report) {
  withinJobCall = true;
  return report.PrepareReport();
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

bool TkdReport::PrepareReport() {
  EngineState& engine = Engine();
  const bool withinJob = withinJobCall;
  withinJobCall = false;
  std::unique_ptr<TEngineJobGuard> job;
  if (!withinJob) {
    job = std::make_unique<TEngineJobGuard>();
    if (!job->Active()) return false;
  }
  SetValueCallback(this);
  if (!engine.DesignBackup) {
    CheckAutoLoad();
    engine.DesignBackup = std::make_unique<TMemoryStream>();
    if (VisibleDesigner()) SaveToStream(*engine.DesignBackup);
    engine.BuildErrorFlag = 0;
  }
  bool result = true;
  try {
    engine.CurrentPage = nullptr;
    engine.CurrentBand = nullptr;
    engine.CurrentReport = nullptr;
    engine.CurrentView = nullptr;
    engine.CurrentValue = Variant::Null();
    Terminated = false;
    engine.ContinueOnPrevPage = 0;
    engine.BuildDate = Date();
    engine.BuildTime = Time();
    engine.MasterReport = this;
    engine.SuppressOutput = 0;
    FinalPass = true;
    engine.PageNo = 0;
    EMFPages->Clear();

    TProgressForm* form = engine.ProgressForm;
    const bool direct = OnProgress || !ShowProgress || !form;
    auto prepareDialog = [&](const char* step) {
      form->SetCaption(DialogCaption(*this));
      form->StepText = step;
      form->SetLabelText(form->StepText + "  1");
      form->OnStart = [this](TObject* sender) { BuildStep(sender); };
    };
    if (DoublePass != 0) {
      engine.SuppressOutput = 1;
      FinalPass = false;
      if (direct) {
        BuildStep(nullptr);
      } else {
        prepareDialog(ProgressTexts::CountStep);
        form->RunModal(this);
      }
    } else if (direct) {
      BuildStep(nullptr);
    } else {
      prepareDialog(ProgressTexts::BuildStep);
      if (form->Running()) {
        if (!engine.CountPassCancelled) DoublePass = -1;
        BuildStep(form);
      } else {
        engine.TotalPageCount = 0;
        if (form->RunModal(this) == mrCancel) result = false;
      }
    }
  } catch (...) {
    FinishBuild(*this);
    throw;
  }
  FinishBuild(*this);
  // A build that recorded an error failed, however it ran.
  if (engine.BuildErrorFlag) result = false;
  return result;
}

void TkdReport::BuildStep(TObject* /*sender*/) {
  EngineState& engine = Engine();
  DoBuildReport();
  if (FinalPass) {
    if (engine.ProgressForm) engine.ProgressForm->SetModalResult(Terminated ? mrCancel : mrOk);
    return;
  }
  engine.CountPassCancelled = Terminated ? 1 : 0;
  engine.TotalPageCount = EMFPages->Count();
  DoublePass = 0;
  struct Restore {
    TkdReport& report;
    ~Restore() { report.DoublePass = -1; }
  } restore{*this};
  PrepareReportWithinJob(*this);
}

void TkdReport::DoBuildReport() {
  EngineState& engine = Engine();
  engine.RenderMode = 1;
  Values->List().SetSorted(true);
  // Whatever leaves the pass, the bands are freed (template geometry back,
  // data sources finished) and the values keep their order unsorted.
  bool bandsCreated = false;
  struct PassEnd {
    TkdReport& report;
    bool& bandsCreated;
    ~PassEnd() {
      if (bandsCreated) report.Pages->FreeBands();
      report.Values->List().SetSorted(false);
    }
  } passEnd{*this, bandsCreated};

  try {
    DoBeginDoc();
  } catch (...) {
    // A failing OnBeginDoc handler or value binding does not stop the build.
  }
  if (engine.BuildErrorFlag) return;
  DoProgress(engine.PageNo + 1);

  const int pageCount = Pages->Count();
  bandsCreated = true;
  Pages->CreateBands();

  std::vector<int> startTable(size_t(pageCount), 0);
  std::vector<int> countTable(size_t(pageCount), 0);
  TkdReport* master = engine.MasterReport ? engine.MasterReport : this;
  if (!engine.BuildErrorFlag) {
    for (int i = 0; i < pageCount; ++i) {
      TkdPage* page = Pages->Pages(i);
      BuildPage = page;
      if (page->UsedAsSubReport) continue;
      if (OnBeginPage) OnBeginPage(i);
      page->RecordSteps = 0;
      startTable[size_t(i)] = EMFPages->Count();
      engine.TemplatePageNo = i + 1;
      try {
        FormPage(*page);
      } catch (const Exception& e) {
        ReportBuildError("Errore. " + e.Message());
      }
      if (!engine.BuildErrorFlag && OnEndPage) OnEndPage(1);

      // Hand-over to the next template page.
      engine.ContinueOnPrevPage = 0;
      if (engine.PageNo > 0) {
        if (i + 1 < pageCount && Pages->Pages(i + 1)->ContinuePrevPage) {
          --engine.PageNo;
          engine.ContinueOnPrevPage = 1;
        } else {
          --engine.PageNo;
          while (engine.PageNo < master->EMFPages->Count()) {
            master->EMFPages->Pages(engine.PageNo)->CloseRecording();
            ++engine.PageNo;
          }
          DoProgress(engine.PageNo);
        }
      }
      if (!engine.BuildErrorFlag) countTable[size_t(i)] = EMFPages->Count() - startTable[size_t(i)];
      if (master->Terminated) break;
    }
  }
  if (!engine.BuildErrorFlag && OnEndDoc) OnEndDoc();

  bandsCreated = false;
  Pages->FreeBands();
  if (engine.BuildErrorFlag) return;
  DoProgress(engine.PageNo);

  if (!master->InterleavePages || Terminated) return;
  const int prepared = EMFPages->Count();
  // The map holds 16-bit page numbers; more pages are left in build order.
  if (prepared > std::numeric_limits<uint16_t>::max() + 1) return;
  // Every pass maps the pages it laid out. The counting pass's map numbers
  // the pages (PAGE#) while the drawing pass runs; the drawing pass reorders
  // by its own map, since its pages per template page can differ from the
  // count (aggregates, handlers that look at the pass).
  engine.InterleaveMap = InterleaveOrder(startTable, countTable, prepared);
  if (engine.SuppressOutput) return;
  const std::vector<uint16_t>& map = engine.InterleaveMap;
  // Only a complete map is a reordering of the pages.
  if (int(map.size()) != prepared) return;
  std::vector<bool> seen(size_t(prepared), false);
  for (uint16_t from : map) {
    if (from >= prepared || seen[from]) return;
    seen[from] = true;
  }
  std::vector<std::unique_ptr<TMetafile>> metafiles(static_cast<size_t>(prepared));
  for (int t = 0; t < prepared; ++t) metafiles[size_t(t)] = std::move(EMFPages->Pages(t)->Metafile);
  for (int t = 0; t < prepared; ++t) EMFPages->Pages(t)->Metafile = std::move(metafiles[map[size_t(t)]]);
}
