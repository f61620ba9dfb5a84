// Fixed-point money: a 64-bit count of ten-thousandths, and date-times as
// days since 1899-12-30 with the time of day as the fraction.
#pragma once

#include <cstdint>
#include <compare>

struct Currency {
  int64_t Value = 0;  // ten-thousandths

  static constexpr int64_t Scale = 10000;
  static constexpr Currency FromRaw(int64_t raw) { return Currency{raw}; }
  static constexpr Currency FromInt(int64_t whole) { return Currency{whole * Scale}; }
  // Rounds to four decimals, halves to even, as the class library does when a
  // float becomes money. Raises EOverflow for values beyond the 64-bit range
  // and EInvalidOp for NaN.
  static Currency FromDouble(double d);
  double ToDouble() const { return double(Value) / double(Scale); }

  friend constexpr bool operator==(Currency a, Currency b) = default;
  friend constexpr auto operator<=>(Currency a, Currency b) = default;
};

using TDateTime = double;

// Days between 0001-01-01 and 1899-12-30, the origin of TDateTime.
inline constexpr int DateDelta = 693594;
