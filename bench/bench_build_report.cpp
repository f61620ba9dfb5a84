// How long a list report takes to build: the footer demo's template over a
// client data set of many records, by the engine alone and as the demo
// program's "Report" button builds it, as a user would wait for it before
// the preview shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <memory>

#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"
#include "platform/system/Format.h"
#include "demo_program.h"

namespace {

// Whether this process has built a report already: only its first build
// pays for what a process sets up once.
bool builtBefore = false;

struct DemoData {
  explicit DemoData(int records) {
    form.SetName("Form1");
    Screen().AddForm(&form);
    data = new TClientDataSet(&form);
    data->SetName("ClientDataSet1");
    CreateDemoDataSet(*data);
    AppendDemoRecords(*data, records);
  }
  ~DemoData() { Screen().RemoveForm(&form); }
  TComponent form;
  TClientDataSet* data;
};

// The engine alone: the template over a data set no control shows, built
// without the progress dialog.
void BuildList(benchmark::State& state, const char* templateName) {
  DemoData demo(int(state.range(0)));
  TkdReport report;
  report.LoadFromFile(AnsiString(VORTA_DEMO_TEMPLATE_DIR) + "/" + templateName);
  report.ShowProgress = false;
  int pages = 0;
  for (auto _ : state) {
    report.PrepareReport();
    pages = report.EMFPages->Count();
    benchmark::DoNotOptimize(pages);
  }
  builtBefore = true;
  state.counters["pages"] = pages;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first build of a process, template loaded: what the user waits for on
// the first "Report" after the program started. Only the first benchmark a
// process runs can measure it, so it stands first here; for a median, run
// the program several times with --benchmark_filter=BM_FirstBuild.
void BM_FirstBuildFooterList(benchmark::State& state) {
  if (builtBefore) {
    state.SkipWithError("not the first build of this process");
    return;
  }
  DemoData demo(int(state.range(0)));
  TkdReport report;
  report.LoadFromFile(AnsiString(VORTA_DEMO_TEMPLATE_DIR "/DemoFooter.kdf"));
  report.ShowProgress = false;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    report.PrepareReport();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    builtBefore = true;
  }
  state.counters["pages"] = report.EMFPages->Count();
}

void BM_BuildFooterList(benchmark::State& state) { BuildList(state, "DemoFooter.kdf"); }
void BM_BuildTwoPassList(benchmark::State& state) { BuildList(state, "DemoFooter2.kdf"); }

// What the first demo's "Report" button does, the preview left out: the
// report built from the main form (grid and navigator shown over the records
// and following the data set, progress dialog, the program's draw handler),
// its pages then let go. Compare with BM_BuildFooterList of as many records.
void BM_BuildFooterThroughForm(benchmark::State& state) {
  DemoProgram program(int(state.range(0)));
  TkdReport& report = program.Report();
  int pages = 0;
  for (auto _ : state) {
    program.ShowPageFooterAgain();
    if (!report.PrepareReport()) state.SkipWithError("the build failed");
    pages = report.EMFPages->Count();
    report.EMFPages->Clear();
  }
  builtBefore = true;
  state.counters["pages"] = pages;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_FirstBuildFooterList)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFooterList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFooterThroughForm)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTwoPassList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetFormatSettings(TFormatSettings::Italian());
  // A message box would wait for a user who is not there.
  SetUiServices(std::make_unique<RecordingUiServices>());
  TkdEngineScope engine;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
