// Speed of writing bitmaps back at an indexed depth: a 4096 x 4096 picture
// (16 million pixels) should save in well under a second at 4 and 8 bits,
// whether its pixels are all palette colours (a loaded bitmap) or need their
// nearest palette entry (a picture drawn here in many colours).
#include <benchmark/benchmark.h>

#include <QImage>

#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kSide = 4096;

// Bands of palette colours, as a loaded 4- or 8-bit scan holds them.
TBitmap PaletteImage(int bits) {
  const int colours = 1 << bits;
  QImage img(kSide, kSide, QImage::Format_RGB32);
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kSide; ++x) {
      const int i = ((x / 7) + (y / 5)) % colours;
      row[x] = qRgb(i * 255 / (colours - 1), (i * 37) & 0xFF, 255 - i * 255 / (colours - 1));
    }
  }
  TBitmap bmp;
  bmp.SetImage(img);
  bmp.SetPixelFormat(bits == 4 ? pf4bit : pf8bit);
  TMemoryStream ms;
  bmp.SaveToStream(ms);  // the palette comes from the picture's colours
  ms.SetPosition(0);
  TBitmap loaded;
  loaded.LoadFromStream(ms);
  return loaded;
}

void BM_SaveIndexedBitmap(benchmark::State& state) {
  const TBitmap bmp = PaletteImage(int(state.range(0)));
  for (auto _ : state) {
    TMemoryStream out;
    bmp.SaveToStream(out);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.counters["pixels"] = double(kSide) * kSide;
}
BENCHMARK(BM_SaveIndexedBitmap)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// A smooth gradient in far more colours than an 8-bit palette holds: each
// pixel takes its nearest entry of the fixed colour cube.
void BM_SaveGradientAt8Bits(benchmark::State& state) {
  QImage img(kSide, kSide, QImage::Format_RGB32);
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kSide; ++x) row[x] = qRgb(x * 255 / kSide, y * 255 / kSide, (x + y) * 127 / kSide);
  }
  TBitmap bmp;
  bmp.SetImage(img);
  bmp.SetPixelFormat(pf8bit);
  for (auto _ : state) {
    TMemoryStream out;
    bmp.SaveToStream(out);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
}
BENCHMARK(BM_SaveGradientAt8Bits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
