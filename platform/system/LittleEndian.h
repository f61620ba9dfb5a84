// The little-endian fields of the binary formats the system reads and writes
// (bitmaps, icons, enhanced metafiles, prepared reports), taken from and put
// into byte buffers at any alignment. The machines the system runs on are
// little-endian themselves, so a field is its bytes as they stand.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the binary formats are read as the machine's own bytes");

// The field of type T (an integer or a float) at p. Callers check the bounds.
template <class T>
inline T GetLE(const uint8_t* p) {
  static_assert(std::is_arithmetic_v<T>);
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Writes v as a field of its type at p.
template <class T>
inline void PutLE(uint8_t* p, T v) {
  static_assert(std::is_arithmetic_v<T>);
  std::memcpy(p, &v, sizeof v);
}
