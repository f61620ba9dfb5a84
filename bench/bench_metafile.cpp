// Speed of the metafile layer on a typical report page: about 60 text lines,
// frames and rules, one 200 x 100 picture. Recording should stay well under
// a millisecond; playing into a 96-ppi A4 image (794 x 1123) a few
// milliseconds, also through the record-by-record enumeration the preview
// uses.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <vector>

#include "platform/graphics/Dib.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "typical_page.h"

namespace {

TMetafile RecordPage() {
  TMetafile mf;
  RecordTypicalPage(mf);
  return mf;
}

// Pages are kept, as a build keeps them: each one is recorded into fresh
// memory, and freeing a batch happens outside the timing.
void BM_RecordPage(benchmark::State& state) {
  RecordPage();  // metrics and fonts cached, as in a running build
  std::vector<TMetafile> pages;
  pages.reserve(128);
  size_t bytes = 0;
  for (auto _ : state) {
    if (pages.size() == 128) {
      state.PauseTiming();
      pages.clear();
      state.ResumeTiming();
    }
    pages.push_back(RecordPage());
    bytes = pages.back().Bytes().size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RecordPage)->Unit(benchmark::kMicrosecond);

void BM_PlayPage(benchmark::State& state) {
  const TMetafile mf = RecordPage();
  QImage img(kPageW, kPageH, QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    mf.Play(p, QRectF(0, 0, kPageW, kPageH));
  }
}
BENCHMARK(BM_PlayPage)->Unit(benchmark::kMillisecond);

// The preview's way: every record through the enumeration callback, culled
// by its bounds against the painted area (here the whole page).
void BM_EnumeratePage(benchmark::State& state) {
  const TMetafile mf = RecordPage();
  QImage img(kPageW, kPageH, QImage::Format_RGB32);
  const QRectF area(0, 0, kPageW, kPageH);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    EnumerateMetafile(mf, &p, area, [&](TEmfEnumContext& ctx, const TEmfRecord& r) {
      if (!r.hasBounds || ctx.BoundsToDest(r.bounds).adjusted(-4, -4, 4, 4).intersects(area)) ctx.Play();
      return true;
    });
  }
}
BENCHMARK(BM_EnumeratePage)->Unit(benchmark::kMillisecond);

// Loading a saved page back (header and every record checked).
void BM_LoadPage(benchmark::State& state) {
  const TMetafile mf = RecordPage();
  for (auto _ : state) {
    TMetafile back;
    back.LoadFromBytes(mf.Bytes());
    benchmark::DoNotOptimize(back.Width());
  }
}
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
