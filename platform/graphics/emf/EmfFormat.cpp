#include "platform/graphics/emf/EmfFormat.h"

namespace emf {

LOGFONTW ReadLogFont(const uint8_t* p) {
  LOGFONTW lf;
  static_assert(sizeof(LOGFONTW) == kLogFontSize);
  std::memcpy(&lf, p, kLogFontSize);
  lf.lfFaceName[31] = 0;  // a face name is always terminated, whatever the file says
  return lf;
}

}  // namespace emf
