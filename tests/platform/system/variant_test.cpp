/*
 * Checks how Variant turns values into text, numbers and currency, which conversions raise, and
 * how values of different kinds compare. Text uses a comma as the decimal separator and dates are
 * day/month/year.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"
#include "platform/system/Variant.h"

TEST(Variant, TextFormsOfEveryKind) {
  // Currency keeps four decimals, so raw 12345000 is 1234,5000, written without its trailing
  // zeros.
  struct Case { Variant v; const char* text; } cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(-42), "-42"},
      {Variant(2.5), "2,5"},
      {Variant(1.0 / 3), "0,333333333333333"},
      {Variant(Currency::FromRaw(12345000)), "1234,5"},
      {Variant::FromDate(EncodeDate(1998, 11, 5)), "05/11/1998"},
      {Variant::FromDate(EncodeDate(1998, 11, 5) + EncodeTime(2, 43, 35, 0)), "05/11/1998 02:43:35"},
      {Variant(true), "True"},
      {Variant("città"_a), "città"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.AsString(), Utf8ToAnsi(c.text)) << c.text;
}

TEST(Variant, NumbersFromTextAndRoundingHalvesToEven) {
  EXPECT_EQ(Variant("12,5  ").AsDouble(), 12.5);
  EXPECT_EQ(Variant("7").AsInteger(), 7);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
  EXPECT_EQ(Variant(Currency::FromRaw(25000)).AsInteger(), 2);   // 2,5
  EXPECT_EQ(Variant(Currency::FromRaw(35000)).AsInteger(), 4);   // 3,5
  // Raw -25001 is -2,5001, past the half, so it goes to -3 and not to the even -2.
  EXPECT_EQ(Variant(Currency::FromRaw(-25001)).AsInteger(), -3);
  // 1,23456 rounds to four decimals, 1,2346, held raw as 12346.
  EXPECT_EQ(Variant(1.23456).AsCurrency().Value, 12346);
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant().AsInteger(), 0);
}

TEST(Variant, ConversionsThatCannotBeMadeRaise) {
  EXPECT_THROW(Variant("abc").AsDouble(), EConvertError);
  EXPECT_THROW(Variant::Null().AsInteger(), EVariantError);
  // 1e12 lies outside what AsInteger can return, and NaN has no integer value, so both raise.
  EXPECT_THROW(Variant(1e12).AsInteger(), EVariantError);
  EXPECT_THROW(Variant(std::nan("")).AsInteger(), EVariantError);
  EXPECT_THROW(Currency::FromDouble(1e300), EOverflow);
}

TEST(Variant, ComparisonRules) {
  EXPECT_TRUE(VarEquals(Variant(1), Variant(1.0)));
  EXPECT_TRUE(VarEquals(Variant(true), Variant(-1)));
  EXPECT_TRUE(VarEquals(Variant("2,5"), Variant(2.5)));
  EXPECT_EQ(VarCompareValue(Variant::Null(), Variant(0)), vrLessThan);
  EXPECT_EQ(VarCompareValue(Variant::Null(), Variant::Null()), vrEqual);
  EXPECT_EQ(VarCompareValue(Variant("a"), Variant("B")), vrGreaterThan);  // by character codes
  // The empty Variant, unlike Null, compares equal both to 0 and to the empty string.
  EXPECT_TRUE(VarEquals(Variant(), Variant(0)));
  EXPECT_TRUE(VarEquals(Variant(), Variant("")));
  EXPECT_EQ(VarCompareValue(Variant(Currency::FromInt(2)), Variant(3)), vrLessThan);
}
