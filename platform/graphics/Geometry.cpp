/*
 * Rectangle intersection and union, and a GDI-style MulDiv; both rectangle functions return
 * (0,0,0,0) for an empty result instead of an inverted rectangle.
 */
#include "platform/graphics/Geometry.h"

#include <cstdlib>

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom));
  // (0,0,10,10) with (20,0,30,10) gives Left 20 and Right 10, which is empty, so the result is
  // (0,0,0,0).
  if (r.IsEmpty()) return TRect();
  return r;
}

TRect UnionRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b.IsEmpty() ? TRect() : b;
  if (b.IsEmpty()) return a;
  return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom));
}

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  int64_t p = int64_t(number) * numerator;
  int64_t d = denominator;
  bool negative = (p < 0) != (d < 0);
  uint64_t ap = uint64_t(p < 0 ? -p : p);
  uint64_t ad = uint64_t(d < 0 ? -d : d);
  // MulDiv(7,1,2): (7+1)/2 = 4; MulDiv(-7,1,2): 4 is negated to -4.
  uint64_t q = (ap + ad / 2) / ad;  // half away from zero
  // A quotient that does not fit also gives -1.
  if (q > uint64_t(INT32_MAX)) return -1;
  return negative ? -int32_t(q) : int32_t(q);
}
