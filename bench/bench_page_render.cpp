// Speed of drawing a prepared page in the preview: a typical A4 page (60 text
// lines in framed cells, a title, rules and one 200 x 100 picture) drawn on
// the page panel's device at 100 % and 200 %, as paging and zooming do, and
// the 20-pixel strip a scroll step repaints. Paging and zooming must feel
// instant: a whole page should take a few milliseconds, a strip far less.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "engine/pages/PreparedPages.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "preview/PageRendering.h"
#include "typical_page.h"

namespace {

struct PreviewFixture {
  TkdEMFPages pages{nullptr};
  PreviewFixture() {
    auto page = std::make_unique<TkdPreparedPage>();
    page->PaperWidth = 2100;
    page->PaperHeight = 2970;
    RecordTypicalPage(*page->Metafile);
    pages.Append(std::move(page));
  }
};

// The whole page on the panel at the zoom in state.range(0) percent.
void BM_DrawPage(benchmark::State& state) {
  PreviewFixture f;
  const int zoom = int(state.range(0));
  const int w = kPageW * zoom / 100, h = kPageH * zoom / 100;
  QImage img(w, h, QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    TPainterDevice dc(&p, TSize(w, h));
    TCanvas panel(&dc);
    TPageRenderWindow window;
    window.Pages = &f.pages;
    window.Zoom = zoom;
    window.PanelCanvas = &panel;
    DrawPreviewPage(window, &dc, 0, TRect(0, 0, w, h));
  }
}
BENCHMARK(BM_DrawPage)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A scroll step: only a 20-pixel strip across the middle of the page is
// painted, and the records outside it are skipped.
void BM_DrawScrollStrip(benchmark::State& state) {
  PreviewFixture f;
  const int zoom = int(state.range(0));
  const int w = kPageW * zoom / 100, h = kPageH * zoom / 100;
  QImage img(w, h, QImage::Format_RGB32);
  const TRect strip(0, h / 2, w, h / 2 + 20);
  for (auto _ : state) {
    QPainter p(&img);
    TPainterDevice dc(&p, TSize(w, h));
    dc.SelectClipRect(&strip);
    TCanvas panel(&dc);
    TPageRenderWindow window;
    window.Pages = &f.pages;
    window.Zoom = zoom;
    window.PanelCanvas = &panel;
    DrawPreviewPage(window, &dc, 0, TRect(0, 0, w, h));
  }
}
BENCHMARK(BM_DrawScrollStrip)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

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
