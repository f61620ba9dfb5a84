// How long a list report takes to build: the footer demo's template over a
// client data set of many records, built without the progress dialog, as a
// user would wait for it before the preview shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "engine/component/EngineState.h"
#include "engine/output/PreparedPages.h"
#include "engine/component/PrinterSettings.h"
#include "engine/component/Report.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"
#include "platform/system/Format.h"

#ifndef VORTA_DEMO_TEMPLATE_DIR
#error "the folder of the demo templates is given by the build"
#endif

namespace {

const char* const kNames[] = {"Mario", "Luigi", "Giulia", "Francesca", "Niccol\xF2", "Chiara"};
const char* const kSurnames[] = {"Rossi", "Bianchi", "Cant\xF9", "Esposito", "Romano", "Gallo"};

struct DemoData {
  explicit DemoData(int records) {
    form.SetName("Form1");
    Screen().AddForm(&form);
    data = new TClientDataSet(&form);
    data->SetName("ClientDataSet1");
    data->FieldDefs().Add("Nome", ftString, 255);
    data->FieldDefs().Add("Cognome", ftString, 255);
    data->FieldDefs().Add("Prezzo", ftCurrency);
    data->CreateDataSet();
    for (int i = 0; i < records; ++i) {
      data->Append();
      data->FieldByName("Nome")->SetAsString(kNames[i % 6]);
      data->FieldByName("Cognome")->SetAsString(kSurnames[(i / 6) % 6]);
      data->FieldByName("Prezzo")->SetAsCurrency(Currency::FromRaw(int64_t(i % 997) * 12345));
      data->Post();
    }
    data->First();
  }
  ~DemoData() { Screen().RemoveForm(&form); }
  TComponent form;
  TClientDataSet* data;
};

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
  state.counters["pages"] = pages;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildFooterList(benchmark::State& state) { BuildList(state, "DemoFooter.kdf"); }
void BM_BuildTwoPassList(benchmark::State& state) { BuildList(state, "DemoFooter2.kdf"); }

BENCHMARK(BM_BuildFooterList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTwoPassList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetFormatSettings(TFormatSettings::Italian());
  InitPrinterSettings();
  InitEngineGlobals();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  FreeEngineGlobals();
  FreePrinterSettings();
  return 0;
}
