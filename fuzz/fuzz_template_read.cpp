// Report templates (".kdf") as the loader reads them: read, written back,
// read again and written again. Whatever was read, the writer's bytes read
// back into the same template, so the second writing equals the first.
#include "engine/component/Report.h"
#include "fuzz/FuzzSupport.h"
#include "platform/system/Streams.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  FuzzDemoData();  // the data set the templates name
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TkdReport report;
  try {
    TMemoryStream in{std::string(reinterpret_cast<const char*>(data), size)};
    report.LoadFromStream(in);
  } catch (const Exception&) {
    return 0;  // refused: the caller shows why
  }
  // An exception from here on is a finding.
  TMemoryStream saved;
  report.SaveToStream(saved);
  TkdReport again;
  TMemoryStream back(saved.Bytes());
  again.LoadFromStream(back);
  TMemoryStream savedAgain;
  again.SaveToStream(savedAgain);
  if (savedAgain.Bytes() != saved.Bytes()) __builtin_trap();
  return 0;
}
