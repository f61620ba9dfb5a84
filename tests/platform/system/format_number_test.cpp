// Numbers to text under the Italian settings the test main pins: the exact
// texts of the class library the engine imitates. "€" is the cp1252 byte 0x80.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/system/AnsiString.h"
#include "platform/system/Format.h"

namespace {

// A format, the value, and the text FormatFloat must give for them.
struct FloatCase {
  const char* format;
  double value;
  const char* expected;
};

TEST(FormatFloat, TableOfCasesUnderItalianSettings) {
  // '0' always prints a digit and '#' only a significant one, so 0.5 under "#,###.00" loses its
  // leading zero and 0 under "#" prints nothing. A ',' in the integer part turns on grouping.
  // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Sections split by ';' are
  // positive, negative and zero, and the negative section adds no minus sign of its own. "E-"
  // prints a sign only for negative exponents.
  const FloatCase cases[] = {
      {"#,###.00", 1234.5, "1.234,50"},
      {"#,###.00", 0.5, ",50"},
      {"#,##0.00", 0.5, "0,50"},
      {"#,##0", 1234567, "1.234.567"},
      {"#,##0", 123, "123"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"0.00", 0.125, "0,13"},
      {"0.00", 1.005, "1,00"},  // the double is 1.00499999999999989...
      {"0.00", 2.675, "2,67"},  // 2.67499999999999982...
      {"0.00", 1.115, "1,11"},  // 18 digits: 1.11499999999999999
      {"0.00", 8.345, "8,35"},  // 8.34500000000000064
      {"0.00", 9.995, "9,99"},
      {"0.00", 9.9951, "10,00"},
      {"0.0", 0.05, "0,1"},
      {"0.00", 0.001, "0,00"},
      {"0.00", 0.005, "0,01"},
      {"0.000000", 0.000123, "0,000123"},
      {"#.##", 0.005, ",01"},
      {"0.##", 5, "5"},
      {"0.##", 5.1, "5,1"},
      {"0.00", -1234.567, "-1234,57"},
      {"0", -5, "-5"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"000", 5, "005"},
      {"#", 0, ""},
      {"#", 12, "12"},
      {"'Tot:' 0", 5, "Tot: 5"},
      {"\"abc\"0", 5, "abc5"},
      {"0 'kg'", 12, "12 kg"},
      {"0.###E+00", 12345, "1,235E+04"},
      {"0.###E+00", 10000, "1E+04"},
      {"0.00E+00", 0, "0,00E+00"},
      {"0.00E-00", 12345, "1,23E04"},
      {"0.00E-00", 0.00012345, "1,23E-04"},
      {"0.00E+000", -12345, "-1,23E+004"},
      {"#,##0.00;(#,##0.00);zero", -1234.5, "(1.234,50)"},
      {"#,##0.00;(#,##0.00);zero", 0, "zero"},
      {"#,##0.00;(#,##0.00);zero", 1234.5, "1.234,50"},
      {"#,##0.00;;zero", -1234.56, "-1.234,56"},  // an empty negative section
      {"0.00;(0.00)", 0, "0,00"},                   // no zero section
      {"", 1234.5, "1234,5"},                       // general format
      {";(0)", 5, "5"},                             // empty positive section
      {";(0)", -5, "(5)"},
      {"0.00", 1e20, "1E20"},  // from 1E18 up: FloatToStrF(ffGeneral, 15, 0)
  };
  for (const FloatCase& c : cases)
    EXPECT_EQ(FormatFloat(c.format, c.value), AnsiString(c.expected)) << c.format << " " << c.value;
}

TEST(FormatFloat, NonFiniteValuesUseTheGeneralFormat) {
  // NaN and infinities ignore the format and print as the general format would.
  EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

TEST(FormatFloat, LiteralBytesAreCopied) {
  // Bytes outside the format codes, such as the blank and the euro byte, are copied unchanged.
  EXPECT_EQ(FormatFloat("#,##0.00 €"_a, 1234.5), "1.234,50 €"_a);
}

TEST(FormatFloat, ExplicitSettingsAreUsed) {
  TFormatSettings us = TFormatSettings::Italian();
  us.DecimalSeparator = '.';
  us.ThousandSeparator = ',';
  // Both separators come from the settings passed in, so ',' groups and '.' marks decimals here.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, us), "1,234.50");
  EXPECT_EQ(FloatToStr(-2.5, us), "-2.5");
}

struct GeneralCase {
  double value;
  const char* expected;
};

// Fifteen significant digits, rounded, so 2/3 ends in 7 and 0.1 + 0.2 hides its binary error.
// Exponent form starts when the integer part needs more than 15 digits, as 1E15 does, or when the
// value is below 0,0001, as 1E-5 is. That exponent has no plus sign and no padding.
TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
  const GeneralCase cases[] = {
      {1.0 / 3.0, "0,333333333333333"},
      {2.0 / 3.0, "0,666666666666667"},
      {1e20, "1E20"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {0.00001, "1E-5"},
      {0.0001, "0,0001"},
      {0.00012, "0,00012"},
      {1.5e-7, "1,5E-7"},
      {-1.5e-7, "-1,5E-7"},
      {123.456, "123,456"},
      {-2.5, "-2,5"},
      {0, "0"},
      {100, "100"},
      {0.1, "0,1"},
      {0.1 + 0.2, "0,3"},
      {1e100, "1E100"},
      {1.7976931348623157e308, "1,79769313486232E308"},
  };
  for (const GeneralCase& c : cases) EXPECT_EQ(FloatToStr(c.value), AnsiString(c.expected)) << c.value;
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(FloatToStrF, FixedNumberCurrencyAndExponent) {
  // ffNumber groups thousands and ffFixed doesn't; the last argument is the count of decimals.
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 2), "1.234,50");
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1.234.567,89");
  EXPECT_EQ(FloatToStrF(-1234567.891, ffNumber, 15, 0), "-1.234.568");
  EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 1), "1234,5");
  EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 0), "1235");
  EXPECT_EQ(FloatToStrF(-0.5, ffFixed, 15, 0), "-1");
  EXPECT_EQ(FloatToStrF(0.125, ffFixed, 15, 2), "0,13");
  EXPECT_EQ(FloatToStrF(2.675, ffFixed, 15, 2), "2,67");
  // 1234.5678 is first rounded to 5 significant digits, 1234.6, then padded to 2 decimals.
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 5, 2), "1234,60");  // precision wins
  // Under Italian settings the currency string and a blank come before the amount, and a negative
  // amount puts its minus after them.
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), "€ 1.234,50"_a);
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "€ -1.234,50"_a);
  // ffExponent shows precision digits in the mantissa and at least digits digits in a signed
  // exponent: precision 4 and digits 2 give -1,230E-03.
  EXPECT_EQ(FloatToStrF(1234.56789012346, ffExponent, 15, 3), "1,23456789012346E+003");
  EXPECT_EQ(FloatToStrF(-0.00123, ffExponent, 4, 2), "-1,230E-03");
  EXPECT_EQ(FloatToStrF(1.0 / 3.0, ffGeneral, 5, 0), "0,33333");
  // ffGeneral switches to exponent form when the integer part needs more than precision digits, so
  // 123456 at 4 becomes 1,235E5; the exponent is padded to digits places, as in 1E-05.
  EXPECT_EQ(FloatToStrF(123456.0, ffGeneral, 4, 0), "1,235E5");
  EXPECT_EQ(FloatToStrF(1e-5, ffGeneral, 15, 2), "1E-05");
}

TEST(FloatToStrF, CurrencyLayoutsFollowTheSettings) {
  TFormatSettings fs = TFormatSettings::Italian();
  fs.CurrencyString = "$";
  // CurrencyFormat 0..3 picks the positive layout and NegCurrFormat 0..15 the negative one, and
  // each table entry is indexed by that number.
  const char* positive[4] = {"$1,50", "1,50$", "$ 1,50", "1,50 $"};
  for (int f = 0; f < 4; ++f) {
    fs.CurrencyFormat = uint8_t(f);
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs), positive[f]) << f;
  }
  const char* negative[16] = {"($1,50)", "-$1,50", "$-1,50", "$1,50-", "(1,50$)", "-1,50$",
                              "1,50-$",  "1,50$-", "-1,50 $", "-$ 1,50", "1,50 $-", "$ 1,50-",
                              "$ -1,50", "1,50- $", "($ 1,50)", "(1,50 $)"};
  for (int f = 0; f < 16; ++f) {
    fs.NegCurrFormat = uint8_t(f);
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), negative[f]) << f;
  }
}

TEST(CurrToStr, GeneralAndFormatted) {
  // A Currency holds ten-thousandths in a 64-bit integer: raw 125000 is 12,5 and raw 1 is 0,0001.
  EXPECT_EQ(CurrToStr(Currency::FromRaw(125000)), "12,5");
  EXPECT_EQ(CurrToStr(Currency{}), "0");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(1)), "0,0001");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(-15)), "-0,0015");
  // Both ends of the 64-bit range print in full, including the minimum, which has no positive
  // counterpart.
  EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MIN)), "-922337203685477,5808");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MAX)), "922337203685477,5807");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345000), ffCurrency, 2), "€ 1.234,50"_a);
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(-12345000), ffCurrency, 2), "€ -1.234,50"_a);
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(10050), ffFixed, 2), "1,01");  // exactly 1,005
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345675000), ffNumber, 2), "1.234.567,50");
  EXPECT_EQ(CurrToStrF(Currency::FromInt(7), ffFixed, 0), "7");
}

TEST(FormatCurr, SectionsAndDigitsOfMoney) {
  // FormatCurr takes the same format codes and ';' sections as FormatFloat.
  EXPECT_EQ(FormatCurr("#,##0.00", Currency::FromRaw(12345000)), "1.234,50");
  EXPECT_EQ(FormatCurr("#,##0.00;(#,##0.00);-", Currency::FromRaw(-12345000)), "(1.234,50)");
  EXPECT_EQ(FormatCurr("#,##0.00;(#,##0.00);-", Currency{}), "-");
  EXPECT_EQ(FormatCurr("0.00", Currency::FromRaw(10050)), "1,01");
  EXPECT_EQ(FormatCurr("€ #,##0.00"_a, Currency::FromInt(1000000)), "€ 1.000.000,00"_a);
}

}  // namespace
