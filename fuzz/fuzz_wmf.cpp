// Placeable Windows metafiles: recognised, converted record by record to an
// enhanced metafile, played, resized and written back as loaded.
#include "fuzz/FuzzSupport.h"
#include "platform/graphics/emf/Metafile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMetafile mf;
  if (!FuzzLoad(mf, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  FuzzDrawAndRoundTrip(mf);
  mf.SetWidth(mf.Width() / 2 + 1);
  mf.SetHeight(mf.Height() * 2 + 1);
  FuzzDrawAndRoundTrip(mf);
  return 0;
}
