// JPEG pictures through libjpeg: decoding, drawing, the bytes written back,
// and compressing the decoded pixels again.
#include "fuzz/FuzzSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TJPEGImage jpeg;
  if (!FuzzLoad(jpeg, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  FuzzDrawAndRoundTrip(jpeg);
  if (int64_t(jpeg.Width()) * jpeg.Height() <= 256 * 256) {
    TBitmap bmp;
    bmp.SetImage(jpeg.Image());
    TJPEGImage again;
    again.Assign(bmp, 50);
  }
  return 0;
}
