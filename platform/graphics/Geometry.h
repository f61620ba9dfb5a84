// Points, sizes and rectangles in the Windows manner: 32-bit integers, and a
// rectangle (Left, Top, Right, Bottom) that covers the pixels Left..Right-1
// and Top..Bottom-1. The layouts match the 32-bit records of enhanced
// metafiles, so they can be copied into and out of record bytes as they are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
  constexpr TPoint() = default;
  constexpr TPoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  constexpr TSize() = default;
  constexpr TSize(int32_t w, int32_t h) : cx(w), cy(h) {}
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  constexpr TRect() = default;
  constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : Left(l), Top(t), Right(r), Bottom(b) {}
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  // Empty when it covers no pixel (also when inverted).
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(TPoint p) const { return p.x >= Left && p.x < Right && p.y >= Top && p.y < Bottom; }
  // The same rectangle with Left <= Right and Top <= Bottom.
  constexpr TRect Normalized() const {
    return TRect(std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom));
  }
  constexpr TRect Offset(int32_t dx, int32_t dy) const { return TRect(Left + dx, Top + dy, Right + dx, Bottom + dy); }
  constexpr TRect Inflate(int32_t dx, int32_t dy) const { return TRect(Left - dx, Top - dy, Right + dx, Bottom + dy); }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

inline constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect(l, t, r, b); }
inline constexpr TPoint Point(int32_t x, int32_t y) { return TPoint(x, y); }

// Intersection of two rectangles; an empty rectangle (0,0,0,0) when they do
// not meet.
TRect IntersectRect(const TRect& a, const TRect& b);
// Smallest rectangle holding both; an empty one does not count.
TRect UnionRect(const TRect& a, const TRect& b);

// v as a whole number kept within 32 bits (truncated, or rounded down or up),
// NaN giving 0: for coordinates worked out in floating point from values a
// file gave, which must saturate instead of overflowing.
inline int32_t SaturateToInt32(double v) {
  return v != v ? 0 : int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}
inline int32_t FloorToInt32(double v) { return SaturateToInt32(std::floor(v)); }
inline int32_t CeilToInt32(double v) { return SaturateToInt32(std::ceil(v)); }

// number * numerator / denominator with a 64-bit intermediate, rounded half
// away from zero; -1 when the denominator is 0 (the Windows rule).
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);
