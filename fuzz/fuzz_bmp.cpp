// Bitmaps: BMP files and packed DIBs of every depth and compression, drawn,
// written back at their own depth and read again, and used as the DIB of a
// pattern brush.
#include "fuzz/FuzzSupport.h"
#include "platform/graphics/Bitmap.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bmp;
  if (!FuzzLoad(bmp, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  FuzzDrawAndRoundTrip(bmp);
  TBitmap fromDib;
  const TDib dib = bmp.ToDib();
  fromDib.LoadFromDib(dib.View());
  return 0;
}
