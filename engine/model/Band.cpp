#include "engine/model/Band.h"

#include "engine/model/BandView.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/model/ModelState.h"
#include "platform/system/Exceptions.h"

TkdBand::TkdBand(uint8_t kind, TkdPage* page) : Page(page), Kind(kind) {
  Aggregates.SetSorted(true);
}

TkdBand::~TkdBand() {
  // The engine-wide state no longer names a band that is gone.
  EngineState& engine = Engine();
  if (engine.CurrentBand == this) engine.CurrentBand = nullptr;
  if (ModelState().AggregateSourceBand == this) ModelState().AggregateSourceBand = nullptr;
  FinishDataSource();
}

void TkdBand::FinishDataSource() noexcept {
  TkdDataset* source = DataSource;
  if (!source) return;
  try {
    source->FinishRun();
    DoDataSetWork(this, dwoFinish);
  } catch (const Exception& e) {
    // A failing finish (an application handler, a data set that cannot be
    // put back) must not keep the other bands from finishing theirs.
    ReportBuildException(e);
  } catch (...) {
  }
  DataSource = nullptr;
}

void TkdBand::BindDataSource(const AnsiString& name) {
  if (Kind == bkGroupHeader) return;  // its text is the group condition
  TkdReportHost* report = Engine().CurrentReport;
  TkdDataset* source = nullptr;
  if (report && report->Owner()) {
    if (TComponent* component = report->Owner()->FindComponent(name)) {
      source = dynamic_cast<TkdDataset*>(component);
      if (!source) throw EInvalidCast(SysMessages::InvalidCast);
    }
  }
  if (!source && report && report->DataSources) {
    const int i = report->DataSources->IndexOf(name);
    if (i >= 0) source = dynamic_cast<TkdDataset*>(report->DataSources->Objects(i));
  }
  if (!source) {
    if (!name.empty()) ReportBuildError("Non \xE8 stato trovato il kdDataset: " + name);
    return;
  }
  auto* db = dynamic_cast<TkdDBDataSet*>(source);
  if (db && report) db->LockControls = report->DisableDataSetControls ? 1 : 0;
  // Known to the band before it starts, so that a run that fails half way
  // is still finished when the bands are freed.
  DataSource = source;
  // Every pass starts the source where a fresh one stands: the steps an
  // earlier pass or build took (a counted run at its end) would end its run
  // before anything moves it, for a table row of the title, say.
  source->RecordIndex = 0;
  source->MoveCount = 0;
  source->StartRun();
  if (db && !db->LastError.empty()) {
    Engine().CurrentView = nullptr;
    ReportBuildError(db->LastError);
    DataSource = nullptr;
    return;
  }
  DoDataSetWork(this, dwoStart);
}
