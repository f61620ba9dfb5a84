/*
 * Converts a double to Currency, rejecting NaN and out-of-range values before rounding.
 */
#include "platform/system/Currency.h"

#include <cmath>

#include "platform/system/Exceptions.h"

Currency Currency::FromDouble(double d) {
  if (std::isnan(d)) throw EInvalidOp(SysMessages::InvalidOp);
  double scaled = d * double(Scale);
  // The negated test also rejects infinities; the limit is 2 to the 63rd.
  if (!(std::fabs(scaled) < 9.2233720368547758e18)) throw EOverflow(SysMessages::Overflow);
  return Currency{int64_t(std::nearbyint(scaled))};
}
