// Number and date formatting with fuzzed format strings, the engine's
// display-format words, and the text-to-number and text-to-date readers.
// The first byte picks the routine, the next 8 bytes the value, 4 more the
// display-format word; the rest is the format string or the text to read.
#include <cstring>

#include "engine/language/FormatValue.h"
#include "fuzz/FuzzSupport.h"
#include "platform/system/Currency.h"
#include "platform/system/Format.h"
#include "platform/system/Variant.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  const uint8_t routine = in.U8();
  const uint64_t raw = uint64_t(in.U32()) | uint64_t(in.U32()) << 32;
  double v;
  std::memcpy(&v, &raw, sizeof v);
  const uint32_t word = in.U32();
  const std::string_view text = in.Rest();
  const Currency money = Currency::FromRaw(int64_t(raw));
  try {
    switch (routine % 12) {
      case 0: (void)FormatFloat(text, v); break;
      case 1: (void)FormatCurr(text, money); break;
      case 2: (void)FormatDateTime(text, v); break;
      case 3: (void)FloatToStrF(v, TFloatFormat(word % 5), int((word >> 8) % 24), int((word >> 16) % 24)); break;
      case 4: (void)CurrToStrF(money, TFloatFormat(word % 5), int((word >> 8) % 24)); break;
      case 5: (void)FormatValue(Variant(v), word, text); break;
      case 6: (void)FormatValue(Variant(money), word, text); break;
      case 7: (void)FormatValue(Variant::FromDate(v), word, text); break;
      case 8: (void)FormatValue(Variant(AnsiString(text)), word, text); break;
      case 9: {
        double d;
        Currency c;
        int i;
        int64_t l;
        (void)TryStrToFloat(text, d);
        (void)TryStrToCurr(text, c);
        (void)TryStrToInt(text, i);
        (void)TryStrToInt64(text, l);
        break;
      }
      case 10: {
        TDateTime d;
        (void)TryStrToDate(text, d);
        (void)TryStrToTime(text, d);
        (void)TryStrToDateTime(text, d);
        break;
      }
      default: (void)FloatToStr(v); (void)DateTimeToStr(v); (void)CurrToStr(money); break;
    }
  } catch (const Exception&) {
    // Values a routine cannot format are refused with a message: fine.
  }
  return 0;
}
