// Enhanced metafiles: read, played onto an image at a scale the input picks
// (squeezed, stretched, mirrored), enumerated without a target as the find
// command does, and written back.
#include <QPainter>

#include "fuzz/FuzzSupport.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/graphics/emf/Metafile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // The last 8 bytes pick the destination; the rest is the file.
  FuzzBytes tail(data + size - 8, 8);
  const double x = int16_t(tail.U16()) / 8.0, y = int16_t(tail.U16()) / 8.0;
  const double w = int16_t(tail.U16()) / 4.0, h = int16_t(tail.U16()) / 4.0;
  TMetafile mf;
  if (!FuzzLoad(mf, std::string_view(reinterpret_cast<const char*>(data), size - 8))) return 0;
  QImage img = FuzzCanvasImage();
  {
    QPainter p(&img);
    mf.Play(p, QRectF(0, 0, img.width(), img.height()));
    mf.Play(p, QRectF(x, y, w, h));
  }
  int texts = 0;
  EnumerateMetafile(mf, [&](TEmfEnumContext& ctx, const TEmfRecord& rec) {
    if (rec.text) {
      TEmfDestText where;
      texts += ctx.TextInDest(*rec.text, where) ? 1 : 0;
    }
    ctx.Play();
    return true;
  });
  FuzzDrawAndRoundTrip(mf);
  return 0;
}
