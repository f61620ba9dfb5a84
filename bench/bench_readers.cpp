// What the readers of user input cost as their input grows: each should take
// time proportional to its text, so the time per item (the reported rate)
// stays flat as the size grows.
// - Expressions: a long sum of texts, a long sum of products and quotients
//   compared with another sum, and calls nested inside each other's
//   arguments (as deep as the parser allows, and far deeper, which fails).
// - The data file: a list of records as the demo programs keep it, and a
//   packet as wide as one may be, with a change log whose rows each change
//   the one before.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/component/Report.h"
#include "engine/language/Expr.h"
#include "platform/data/ClientDataSet.h"
#include "platform/system/Format.h"

namespace {

std::string Repeat(int64_t n, std::string_view s) {
  std::string out;
  out.reserve(size_t(n) * s.size());
  for (int64_t i = 0; i < n; ++i) out += s;
  return out;
}

// 'ab' + 'ab' + ... : n terms.
void BM_ConcatenateTexts(benchmark::State& state) {
  TkdReport report;  // the identifier callback
  const std::string text = "'ab'" + Repeat(state.range(0) - 1, " + 'ab'");
  for (auto _ : state) {
    Variant v;
    EvaluateExpression(text, v);
    benchmark::DoNotOptimize(v.RawString().size());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConcatenateTexts)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

// 2 * 3 - 8 / 4 + ... + 1 = 2 * 3 - 1: n terms of products and quotients in
// one sum, compared with another sum.
void BM_MixedOperators(benchmark::State& state) {
  TkdReport report;
  const std::string text = Repeat(state.range(0), "2 * 3 - 8 / 4 + ") + "1 = 2 * 3 - 1";
  for (auto _ : state) {
    Variant v;
    EvaluateExpression(text, v);
    benchmark::DoNotOptimize(v.RawInteger());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MixedOperators)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

// ABS(ABS(...(1)...)): n calls, each the argument of the one around it.
void BM_NestedCalls(benchmark::State& state) {
  TkdReport report;
  const std::string text = Repeat(state.range(0), "ABS(") + "-1" + Repeat(state.range(0), ")");
  for (auto _ : state) {
    Variant v;
    try {
      EvaluateExpression(text, v);
    } catch (const Exception&) {
      // Deeper than the parser allows: refused.
    }
    Engine().BuildErrorFlag = 0;
    Engine().BuildErrorText.clear();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NestedCalls)->Arg(25)->Arg(50)->Arg(100)->Arg(150)->Complexity(benchmark::oN);
BENCHMARK(BM_NestedCalls)->Name("BM_NestedCallsTooDeep")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

std::string DemoPacket(int64_t records) {
  std::string xml =
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/>"
      "<FIELD attrname=\"Cognome\" fieldtype=\"string\" WIDTH=\"255\"/>"
      "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (int64_t i = 0; i < records; ++i)
    xml += "<ROW Nome=\"Niccol&#242;\" Cognome=\"Rossi\" Prezzo=\"" + std::to_string(i) + ".25\"/>";
  return xml + "</ROWDATA></DATAPACKET>";
}

// 1023 fields, each row carrying all of them and changing the row before.
std::string WidePacket(int64_t records) {
  std::string xml = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  std::string row = "<ROW";
  for (int f = 0; f < 1023; ++f) {
    xml += "<FIELD attrname=\"Campo" + std::to_string(f) + "\" fieldtype=\"i4\"/>";
    row += " CAMPO" + std::to_string(f) + "=\"" + std::to_string(f) + "\"";
  }
  std::string log = "1 0 4";
  for (int64_t i = 2; i <= records; ++i) log += " " + std::to_string(i) + " " + std::to_string(i - 1) + " 8";
  xml += "</FIELDS><PARAMS CHANGE_LOG=\"" + log + "\"/></METADATA><ROWDATA>";
  return xml + Repeat(records, row + "/>") + "</ROWDATA></DATAPACKET>";
}

void LoadPacket(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    TClientDataSet ds;
    ds.LoadFromBytes(bytes);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
  state.SetComplexityN(int64_t(bytes.size()));
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_LoadDemoPacket(benchmark::State& state) { LoadPacket(state, DemoPacket(state.range(0))); }
BENCHMARK(BM_LoadDemoPacket)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_LoadWidePacket(benchmark::State& state) { LoadPacket(state, WidePacket(state.range(0))); }
BENCHMARK(BM_LoadWidePacket)->RangeMultiplier(4)->Range(4, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetFormatSettings(TFormatSettings::Italian());
  TkdEngineScope engine;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
