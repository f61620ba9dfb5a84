// Text to numbers: the class library's syntax and its error messages.
#include <gtest/gtest.h>

#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

TEST(StrToFloat, AcceptsTheSettingsSyntax) {
  // Blanks before and after are skipped. A sign, the decimal comma from the settings with digits
  // on either side, and an exponent in either case are accepted.
  EXPECT_DOUBLE_EQ(StrToFloat("12,5  "), 12.5);
  EXPECT_DOUBLE_EQ(StrToFloat("  12,5"), 12.5);
  EXPECT_DOUBLE_EQ(StrToFloat("-1,5E3"), -1500.0);
  EXPECT_DOUBLE_EQ(StrToFloat("+2e-2"), 0.02);
  EXPECT_DOUBLE_EQ(StrToFloat(",5"), 0.5);
  EXPECT_DOUBLE_EQ(StrToFloat("5,"), 5.0);
  EXPECT_DOUBLE_EQ(StrToFloat("007"), 7.0);
  // Exact equality: the text yields the nearest double, the same one as the literal 0.1.
  EXPECT_EQ(StrToFloat("0,1"), 0.1);  // correctly rounded
  EXPECT_EQ(StrToFloat("0"), 0.0);
}

TEST(StrToFloat, RejectsOtherTextWithTheItalianMessage) {
  try {
    StrToFloat("1.5");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1.5' non è un valore numerico con virgola valido"_a);
    EXPECT_EQ(e.Message(), AnsiString("'1.5' non \xE8 un valore numerico con virgola valido"));
  }
  try {
    StrToFloat(" 1,x ");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "' 1,x ' non è un valore numerico con virgola valido"_a);  // blanks kept
  }
  // Under Italian settings '.' is neither a decimal point nor a grouping mark, so "1.000" fails
  // just like "1.5". v stays 42 because the Try form writes only on success.
  for (const char* bad : {"", " ", "1.000", "1,2,3", "1E", "E5", "abc", "1 2", "--1", ",", "1,5E+"}) {
    double v = 42;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    EXPECT_EQ(v, 42) << bad;
    EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
  }
}

TEST(StrToFloat, ExplicitSettings) {
  TFormatSettings us = TFormatSettings::Italian();
  us.DecimalSeparator = '.';
  double v = 0;
  // The decimal separator comes from the settings passed in, so ',' now fails.
  EXPECT_TRUE(TryStrToFloat("1.5", v, us));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryStrToFloat("1,5", v, us));
}

TEST(StrToCurr, ExactToTheTenThousandth) {
  // Value is the raw count of ten-thousandths: 1234,5 is 12345000.
  EXPECT_EQ(StrToCurr("1234,5").Value, 12345000);
  EXPECT_EQ(StrToCurr(" -0,0001 ").Value, -1);
  EXPECT_EQ(StrToCurr("1,00005").Value, 10000);  // halves to even
  // 1,00015 lies halfway between raw 10001 and 10002 and goes to the even 10002; anything past the
  // half, as with 1,000051, rounds up.
  EXPECT_EQ(StrToCurr("1,00015").Value, 10002);
  EXPECT_EQ(StrToCurr("1,000051").Value, 10001);
  EXPECT_EQ(StrToCurr("1,5E2").Value, 1500000);
  // The text may reach the exact ends of the 64-bit range; one past the maximum fails.
  EXPECT_EQ(StrToCurr("922337203685477,5807").Value, INT64_MAX);
  EXPECT_EQ(StrToCurr("-922337203685477,5808").Value, INT64_MIN);
  Currency c;
  EXPECT_FALSE(TryStrToCurr("922337203685477,5808", c));
  EXPECT_FALSE(TryStrToCurr("1.5", c));
  EXPECT_THROW(StrToCurr("x"), EConvertError);
}

TEST(StrToInt, DecimalAndHexadecimal) {
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_EQ(StrToInt("-17"), -17);
  EXPECT_EQ(StrToInt("+17"), 17);
  // A '$' or '0x' prefix marks hexadecimal digits.
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt("0x1f"), 31);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  // StrToInt64 takes values beyond 32 bits; StrToInt rejects the similar "$1FFFFFFFF" below.
  EXPECT_EQ(StrToInt64("$100000000"), 4294967296LL);
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_EQ(StrToIntDef("8", 7), 8);
}

TEST(StrToInt, FailuresRaiseWithTheItalianMessage) {
  try {
    StrToInt("abc");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' non è un valore intero valido"_a);
  }
  // Values outside the 32-bit range, a decimal comma, trailing text, a lone prefix or sign, and
  // inner blanks all fail and leave v at 3.
  for (const char* bad : {"", " ", "2147483648", "-2147483649", "1,5", "12a", "$", "-", "1 2", "$1FFFFFFFF"}) {
    int v = 3;
    EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    EXPECT_EQ(v, 3) << bad;
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  }
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

}  // namespace
