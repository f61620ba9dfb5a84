// The expression language: parsed and evaluated with a report as the
// identifier callback, so names reach the special values and the built-in
// functions (whose arguments are expressions again), with and without the
// silent-errors switch.
#include "engine/core/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/component/Report.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TkdReport* report = new TkdReport();  // registers itself as the callback
  SetValueCallback(report);
  // A function that fails records a build error, after which the report
  // resolves no name at all: each input starts as a build does.
  Engine().BuildErrorFlag = 0;
  Engine().BuildErrorText.clear();
  FuzzBytes in(data, size);
  SetSilentErrors((in.U8() & 1) != 0);
  Variant value;
  try {
    EvaluateExpression(in.Rest(), value);
    (void)value.AsString();
  } catch (const Exception&) {
    // Expressions that fail say why: fine.
  }
  SetSilentErrors(false);
  return 0;
}
