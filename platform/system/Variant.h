// A value of one of the kinds reports compute with: empty, null, 32-bit
// integer, 64-bit float, currency, date-time, text and truth value. The
// conversions follow the class library's variant rules: text converts to a
// number through the regional decimal separator, floats become integers by
// rounding halves to even, and a conversion that cannot be made raises
// EVariantError (a text that is no number raises EConvertError).
#pragma once

#include <cstdint>
#include <utility>

#include "platform/system/AnsiString.h"
#include "platform/system/Currency.h"

enum TVarType : uint8_t {
  varEmpty = 0,
  varNull = 1,
  varInteger = 3,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varString = 8,
  varBoolean = 11,
};

class Variant {
 public:
  Variant() = default;
  Variant(int v) : type_(varInteger) { u_.i = v; }
  Variant(double v) : type_(varDouble) { u_.d = v; }
  Variant(Currency v) : type_(varCurrency) { u_.c = v.Value; }
  Variant(bool v) : type_(varBoolean) { u_.b = v; }
  Variant(const char* s) : type_(varString), s_(s) {}
  Variant(std::string_view s) : type_(varString), s_(s) {}
  Variant(AnsiString s) : type_(varString), s_(std::move(s)) {}

  static Variant Null() { Variant v; v.type_ = varNull; return v; }
  static Variant Empty() { return Variant(); }
  static Variant FromDate(TDateTime d) { Variant v; v.type_ = varDate; v.u_.d = d; return v; }

  TVarType VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsNumeric() const { return type_ == varInteger || type_ == varDouble || type_ == varCurrency || type_ == varBoolean; }
  bool IsString() const { return type_ == varString; }

  // Conversions. Empty reads as 0 / "" / false; null raises EVariantError
  // except in AsString, where it reads as "" (as VarToStr does).
  int32_t AsInteger() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDate() const;
  bool AsBoolean() const;
  AnsiString AsString() const;

  // The raw members, for callers that have checked the kind.
  int32_t RawInteger() const { return u_.i; }
  double RawDouble() const { return u_.d; }
  Currency RawCurrency() const { return Currency{u_.c}; }
  bool RawBoolean() const { return u_.b; }
  const AnsiString& RawString() const { return s_; }
  // The text of a text value, taken out (the value is left empty), for a
  // caller that builds on it in place, as a long sum of texts does.
  AnsiString TakeString() && {
    type_ = varEmpty;
    return std::move(s_);
  }

  // Same kind and same value (a strict identity, for tests and caches).
  bool SameAs(const Variant& o) const;

 private:
  TVarType type_ = varEmpty;
  union {
    int32_t i;
    double d;
    int64_t c;
    bool b;
  } u_{};
  AnsiString s_;
};

// VarToStr: "" for empty and null, the value's text form otherwise.
inline AnsiString VarToStr(const Variant& v) { return v.AsString(); }
Variant VarAsType(const Variant& v, TVarType type);

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
// The class library's variant comparison: numbers by value (a text beside a
// number is read as a float), texts by character codes, null equal only to
// null and less than anything else, empty as 0 beside a number and "" beside
// a text.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarEquals(const Variant& a, const Variant& b);

// Round to the nearest integer, halves to even ("Round" of the class library).
int64_t RoundHalfEven(double d);
