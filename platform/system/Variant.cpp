/*
 * Implements Variant's conversions, its strict identity test and the class library's value
 * comparison. Each AsX switches on the stored kind: empty reads as zero, a boolean as -1 or 0, and
 * a kind with no case (null, in the numeric ones) goes to BadCast, which throws EVariantError.
 * Float-to-integer paths share CheckedInt, which rounds halves to even and rejects non-finite or
 * out-of-range values; currency instead rounds on its scaled integer. VarAsType converts through
 * the matching AsX. VarCompareValue picks the narrowest comparison both kinds allow: text,
 * integer, currency, then double.
 */
#include "platform/system/Variant.h"

#include <cmath>
#include <limits>

#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

// [[noreturn]] lets each switch end in BadCast() without a return statement after it.
[[noreturn]] void BadCast() { throw EVariantError(SysMessages::InvalidVarCast); }

int32_t CheckedInt(double d) {
  if (!std::isfinite(d)) BadCast();
  // 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  double r = std::nearbyint(d);  // default rounding mode: halves to even
  // The check comes after rounding: 2147483647.4 rounds to 2147483647 and passes, while
  // 2147483647.5 rounds to 2147483648 and throws.
  if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max()))
    throw EVariantError(SysMessages::InvalidVarCast);
  return int32_t(r);
}

}  // namespace

int64_t RoundHalfEven(double d) {
  // 9.2e18 stays just under the largest int64, so the conversion below cannot overflow. Out of
  // range here raises EInvalidOp, not EVariantError.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw EInvalidOp(SysMessages::InvalidOp);
  return int64_t(std::nearbyint(d));
}

int32_t Variant::AsInteger() const {
  switch (type_) {
    case varEmpty: return 0;
    case varInteger: return u_.i;
    // True reads as -1 (all bits set), as in the class library.
    case varBoolean: return u_.b ? -1 : 0;
    case varDouble:
    case varDate: return CheckedInt(u_.d);
    case varCurrency: {
      // Money rounds on its exact fixed-point value, halves to even.
      int64_t q = u_.c / Currency::Scale, r = u_.c % Currency::Scale;
      if (r * 2 > Currency::Scale || (r * 2 == Currency::Scale && (q & 1))) ++q;
      if (r * 2 < -Currency::Scale || (r * 2 == -Currency::Scale && (q & 1))) --q;
      // The range test runs on the 64-bit quotient, before narrowing.
      if (q < std::numeric_limits<int32_t>::min() || q > std::numeric_limits<int32_t>::max()) BadCast();
      return int32_t(q);
    }
    case varString: {
      int v;
      // A text that is already an integer converts exactly. Any other text is read as a float and
      // rounded like a double.
      if (TryStrToInt(s_, v)) return v;
      return CheckedInt(StrToFloat(s_));
    }
    default: BadCast();
  }
}

double Variant::AsDouble() const {
  switch (type_) {
    case varEmpty: return 0.0;
    case varInteger: return u_.i;
    case varBoolean: return u_.b ? -1.0 : 0.0;
    case varDouble:
    case varDate: return u_.d;
    // Exact only as far as a double holds the scaled value.
    case varCurrency: return double(u_.c) / double(Currency::Scale);
    case varString: return StrToFloat(s_);
    default: BadCast();
  }
}

Currency Variant::AsCurrency() const {
  switch (type_) {
    case varCurrency: return Currency{u_.c};
    case varInteger: return Currency::FromInt(u_.i);
    case varString: return StrToCurr(s_);
    // Empty, boolean, double and date go through AsDouble. Null throws there.
    default: return Currency::FromDouble(AsDouble());
  }
}

TDateTime Variant::AsDate() const {
  // A text is parsed as a date-time text. Every other kind uses its number, and a date is stored
  // as that number.
  if (type_ == varString) return StrToDateTime(s_);
  return AsDouble();
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case varEmpty: return false;
    case varBoolean: return u_.b;
    case varInteger: return u_.i != 0;
    case varCurrency: return u_.c != 0;
    case varDouble:
    case varDate: return u_.d != 0.0;
    case varString: {
      if (SameText(s_, "True")) return true;
      if (SameText(s_, "False")) return false;
      // Any text other than the two words is read as a number, so "0" is false and a text that is
      // no number does not yield false.
      return StrToFloat(s_) != 0.0;
    }
    default: BadCast();
  }
}

AnsiString Variant::AsString() const {
  switch (type_) {
    case varEmpty:
    case varNull: return {};
    case varInteger: return IntToStr(u_.i);
    case varBoolean: return u_.b ? "True" : "False";
    case varDouble: return FloatToStr(u_.d);
    case varCurrency: return CurrToStr(Currency{u_.c});
    case varDate: return DateTimeToStr(u_.d);
    case varString: return s_;
  }
  // Reached by any kind without a case above.
  BadCast();
}

bool Variant::SameAs(const Variant& o) const {
  if (type_ != o.type_) return false;
  switch (type_) {
    case varEmpty:
    case varNull: return true;
    case varInteger: return u_.i == o.u_.i;
    case varBoolean: return u_.b == o.u_.b;
    case varCurrency: return u_.c == o.u_.c;
    case varDouble:
    // NaN counts as equal to NaN here so that the identity holds for it; +0 and -0 are equal too.
    case varDate: return u_.d == o.u_.d || (std::isnan(u_.d) && std::isnan(o.u_.d));
    case varString: return s_ == o.s_;
  }
  return false;
}

// Empty and null targets ignore v. Every other target converts through v's AsX and can throw as
// that does.
Variant VarAsType(const Variant& v, TVarType type) {
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varInteger: return Variant(v.AsInteger());
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant::FromDate(v.AsDate());
    case varString: return Variant(v.AsString());
    case varBoolean: return Variant(v.AsBoolean());
  }
  throw EVariantError(SysMessages::InvalidVarCast);
}

namespace {
template <typename T>
TVariantRelationship Rel(T a, T b) {
  // Only < is used, so two NaNs, or a NaN beside any number, give vrEqual.
  return a < b ? vrLessThan : b < a ? vrGreaterThan : vrEqual;
}
}  // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  TVarType ta = a.VarType(), tb = b.VarType();
  // Null equals only null and sorts below every other kind, empty included.
  if (ta == varNull || tb == varNull) {
    if (ta == tb) return vrEqual;
    return ta == varNull ? vrLessThan : vrGreaterThan;
  }
  if (ta == varEmpty && tb == varEmpty) return vrEqual;
  // CompareStr's signed result is ranked against 0.
  if (ta == varString && tb == varString) return Rel(CompareStr(a.RawString(), b.RawString()), 0);
  if ((ta == varString && tb == varEmpty) || (ta == varEmpty && tb == varString))
    return Rel(CompareStr(a.AsString(), b.AsString()), 0);
  if (ta == varInteger && tb == varInteger) return Rel(a.RawInteger(), b.RawInteger());
  // Integer, currency and empty mixed together compare exactly in fixed point; empty beside
  // currency 0 is vrEqual.
  if ((ta == varCurrency || ta == varInteger || ta == varEmpty) && (tb == varCurrency || tb == varInteger || tb == varEmpty))
    return Rel(a.AsCurrency().Value, b.AsCurrency().Value);
  // Everything else compares as doubles. This covers a text beside a number (parsed as a float)
  // and booleans: true is -1, so true ranks below false.
  return Rel(a.AsDouble(), b.AsDouble());
}

bool VarEquals(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }
