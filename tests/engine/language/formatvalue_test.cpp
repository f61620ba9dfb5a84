/*
 * Checks FormatValue, which turns a Variant into display text from a packed display-format word
 * and a format text used only for CustomSubFormat, and FindBracketPart, which takes out the text
 * inside a bracket pair. Word packs category, sub-format, decimals and separator through
 * MakeDisplayFormat, and Check runs a table of value, word and format-text cases against the
 * expected text. The formatting reads the process-wide format settings, so one test checks that
 * formatting leaves them unchanged and another replaces them and puts the saved copy back before
 * it ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/language/FormatValue.h"
#include "platform/system/Format.h"

namespace {

// Builds the packed display-format word from its four parts; decimals default to 0 and the
// separator to ','. A separator of 0 asks for the regional decimal separator, as a number case
// below shows.
uint32_t Word(uint8_t category, uint8_t subFormat, uint8_t decimals = 0, char separator = ',') {
  return MakeDisplayFormat({category, subFormat, decimals, separator});
}

// One expectation; formatText is read only when the word's sub-format is CustomSubFormat, so the
// other cases pass an empty text.
struct FormatCase {
  Variant value;
  uint32_t word;
  const char* formatText;
  AnsiString expected;
};

// Reports each mismatch with its index in the table, since the cases carry no name of their own.
void Check(const std::vector<FormatCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const FormatCase& c = cases[i];
    EXPECT_EQ(FormatValue(c.value, c.word, c.formatText), c.expected) << "case " << i;
  }
}

// Sub-formats 2 and 3 add the thousands separator, and 1 and 3 pad to the word's decimals, so
// 1234.5 with 2 decimals under sub-format 3 gives 1.234,50; the separator byte picks the decimal
// mark.
TEST(FormatValueTest, NumbersByDisplayFormat) {
  const Variant v(1234.5);
  Check({
      {v, Word(fcNumber, 0, 0, ','), "", "1234,5"},
      {v, Word(fcNumber, 1, 2, ','), "", "1234,50"},
      {v, Word(fcNumber, 2, 0, ','), "", "1.234,5"},
      {v, Word(fcNumber, 3, 2, ','), "", "1.234,50"},
      {v, Word(fcNumber, 1, 2, '.'), "", "1234.50"},
      {v, Word(fcNumber, 1, 1, 0), "", "1234,5"},  // separator 0: the regional one
      {v, Word(fcNumber, CustomSubFormat, 0, ','), "#,##0.000", "1.234,500"},
      {Variant(Currency::FromInt(7)), Word(fcNumber, 1, 2, ','), "", "7,00"},
      {Variant(-2), Word(fcNumber, 0, 0, ','), "", "-2"},
      {Variant("12,5 kg"), Word(fcNumber, 1, 2, ','), "", "12,5 kg"},  // a text stays as it is
      {v, Word(fcNumber, 9, 2, ','), "", "1234,5"},  // no such sub-format: the plain text
  });
}

// Under the text category a date-time shows date, time or both depending on which parts are
// nonzero, and zero shows nothing; the date and time categories pick a layout by sub-format.
TEST(FormatValueTest, DatesAndTimesBySubFormat) {
  const TDateTime when = EncodeDate(1998, 11, 5) + EncodeTime(2, 43, 35, 0);
  const Variant v = Variant::FromDate(when);
  Check({
      {v, Word(fcText, 0), "", "05/11/1998 02:43:35"},
      {Variant::FromDate(EncodeDate(1998, 11, 5)), Word(fcText, 0), "", "05/11/1998"},
      {Variant::FromDate(0), Word(fcText, 0), "", ""},
      {Variant::FromDate(0.5), Word(fcText, 0), "", "12:00:00"},
      {v, Word(fcDate, 0), "", "05/11/98"},
      {v, Word(fcDate, 1), "", "05/11/1998"},
      {v, Word(fcDate, 2), "", "5 nov 1998"},
      {v, Word(fcDate, 3), "", "5 novembre 1998"},
      {v, Word(fcDate, CustomSubFormat), "yyyy-mm-dd", "1998-11-05"},
      {v, Word(fcTime, 0), "", "02:43:35"},
      {v, Word(fcTime, 1), "", "2:43:35"},
      {v, Word(fcTime, 2), "", "02:43"},
      {v, Word(fcTime, 3), "", "2:43"},
      {v, Word(fcTime, CustomSubFormat), "hh.nn", "02.43"},
      {Variant("non una data"), Word(fcDate, 1), "", "non una data"},
  });
}

// Sub-format 1 maps zero to No and any other number to Si, 2 to an X or a space, and 0 to 0 or 1,
// so -3 gives 1; a text comes back unchanged.
TEST(FormatValueTest, TruthValues) {
  Check({
      {Variant(0), Word(fcBoolean, 1), "", "No"},
      {Variant(5), Word(fcBoolean, 1), "", "Si"},
      {Variant("abc"), Word(fcBoolean, 1), "", "abc"},
      {Variant(1), Word(fcBoolean, 2), "", "X"},
      {Variant(0), Word(fcBoolean, 2), "", " "},
      {Variant(7), Word(fcBoolean, 2), "", "X"},
      {Variant(0), Word(fcBoolean, 0), "", "0"},
      {Variant(1), Word(fcBoolean, 0), "", "1"},
      {Variant(-3), Word(fcBoolean, 0), "", "1"},
      {Variant("abc"), Word(fcBoolean, 0), "", "abc"},
  });
}

TEST(FormatValueTest, NothingGivesAnEmptyTextAndTheSettingsStayAsTheyAre) {
  // The snapshot lets the end of the test show that formatting with its own separator or time
  // layout leaves the shared settings as they were.
  const TFormatSettings before = FormatSettings();
  // Each category 0 to 5 and sub-format 0 to 4, even with decimals and a format text given, must
  // give an empty text for null and empty values.
  for (uint8_t category = 0; category <= 5; ++category)
    for (uint8_t sub = 0; sub <= 4; ++sub) {
      EXPECT_EQ(FormatValue(Variant::Null(), Word(category, sub, 2, '.'), "0.00"), "");
      EXPECT_EQ(FormatValue(Variant(), Word(category, sub, 2, '.'), "0.00"), "");
    }
  FormatValue(Variant(1.5), Word(fcNumber, 1, 2, '.'), "");
  FormatValue(Variant::FromDate(1.5), Word(fcTime, 0), "");
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
  EXPECT_EQ(FormatSettings().TimeSeparator, before.TimeSeparator);
  // A category the word does not know gives nothing.
  EXPECT_EQ(FormatValue(Variant(3), Word(7, 0), ""), "");
}

// The formatting follows the regional settings each time they are replaced,
// while keeping its own time separator and the decimal separator each
// number asks for, call by call.
TEST(FormatValueTest, FollowsTheRegionalSettingsAsTheyAreReplaced) {
  // Kept so the settings can be put back at the end; this test has no fixture teardown to do it.
  const TFormatSettings italian = FormatSettings();
  const Variant amount(1234.5);
  const Variant when = Variant::FromDate(EncodeDate(1998, 11, 5) + EncodeTime(2, 43, 35, 0));
  EXPECT_EQ(FormatValue(when, Word(fcDate, 3), ""), "5 novembre 1998");

  TFormatSettings other = italian;
  other.DecimalSeparator = '.';
  other.ThousandSeparator = ',';
  other.TimeSeparator = '.';
  other.LongMonthNames[10] = "November";
  // From here the replaced settings drive formatting: month names and the regional decimal
  // separator follow them, while times keep ':' as the case below shows.
  SetFormatSettings(other);
  const std::vector<FormatCase> underOther = {
      {when, Word(fcDate, 3), "", "5 November 1998"},
      {when, Word(fcTime, 0), "", "02:43:35"},         // its own time separator
      {amount, Word(fcNumber, 3, 2, ','), "", "1,234,50"},  // the separator asked for
      {amount, Word(fcNumber, 3, 2, 0), "", "1,234.50"},    // then the regional one again
      {when, Word(fcText, 0), "", "05/11/1998 02:43:35"},
  };
  for (const FormatCase& c : underOther) EXPECT_EQ(FormatValue(c.value, c.word, c.formatText), c.expected);
  // The call that asked for ',' must not have written that separator into the shared settings.
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings().TimeSeparator, '.');

  // Restoring the saved settings keeps later tests on them, and the two checks show formatting
  // picks the change back up.
  SetFormatSettings(italian);
  EXPECT_EQ(FormatValue(when, Word(fcDate, 3), ""), "5 novembre 1998");
  EXPECT_EQ(FormatValue(amount, Word(fcNumber, 3, 2, 0), ""), "1.234,50");
}

// The start position is 1-based and comes back unchanged; stop ends on the closing bracket, or on
// the last character when none closes, so '[abc' gives 'ab', and a start on no bracket or past the
// end gives an empty text with stop equal to start.
TEST(FindBracketPartTest, FindsTheMatchingBracket) {
  struct Case {
    const char* text;
    int start;
    const char* inner;
    int newStart;
    int stop;
  } cases[] = {
      {"[a[b]c]", 1, "a[b]c", 1, 7},
      {"x [Prezzo] y", 3, "Prezzo", 3, 10},
      {"[abc", 1, "ab", 1, 4},
      {"abc", 2, "", 2, 2},
      {"[]", 1, "", 1, 2},
      {"a]b[c]", 2, "b", 2, 4},  // a "]" first: the scan goes on until a "[" evens it out
      {"", 1, "", 1, 1},
      {"[a]", 9, "", 9, 9},
  };
  for (const Case& c : cases) {
    // stop starts at -1 so every case shows the call writes it.
    int start = c.start, stop = -1;
    EXPECT_EQ(FindBracketPart(c.text, start, stop), c.inner) << c.text;
    EXPECT_EQ(start, c.newStart) << c.text;
    EXPECT_EQ(stop, c.stop) << c.text;
  }
}

}  // namespace
