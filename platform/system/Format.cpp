// Placeholder until the formatting routines land.
#include "platform/system/Format.h"

namespace {
TFormatSettings& Global() {
  static TFormatSettings fs = TFormatSettings::Italian();
  return fs;
}
}  // namespace

TFormatSettings TFormatSettings::Italian() { return TFormatSettings{}; }
const TFormatSettings& FormatSettings() { return Global(); }
void SetFormatSettings(const TFormatSettings& fs) { Global() = fs; }
