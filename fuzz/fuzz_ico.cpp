// Icons: the directory, BMP and PNG entries, the choice of the best image,
// drawing with transparency and the bytes written back unchanged.
#include "fuzz/FuzzSupport.h"
#include "platform/graphics/Icon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIcon icon;
  if (!FuzzLoad(icon, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  FuzzDrawAndRoundTrip(icon);
  return 0;
}
