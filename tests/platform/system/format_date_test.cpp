// Dates and times: serial numbers, formatting letters and the text scanner,
// under the Italian settings the test main pins.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

// Builds a serial date-time as the day number plus the fraction of the day, so At(1998, 11, 5, 12)
// is 36104.5.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// The current local year, which the parser uses for a missing year and to centre its two-digit
// window.
int ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

// One row per date: its expected serial, counted in days from 30/12/1899, and its weekday.
struct DateCase {
  int y, m, d;
  double serial;
  int dayOfWeek;  // 1 = Sunday
};

TEST(EncodeDate, SerialNumbersAndRoundTrip) {
  // Serial 0 is 30/12/1899 and earlier days go negative, down to -693593 for 1/1/1; the rows cover
  // leap days, a century year with no leap day and both ends of the year range.
  const DateCase cases[] = {
      {1899, 12, 30, 0, 7},       {1899, 12, 29, -1, 6},     {1900, 3, 1, 61, 5},
      {2000, 2, 29, 36585, 3},    {1998, 11, 5, 36104, 5},   {1970, 1, 1, 25569, 5},
      {2024, 2, 29, 45351, 5},    {1600, 3, 1, -109511, 4},  {1752, 9, 14, -53797, 5},
      {9999, 12, 31, 2958465, 6}, {1, 1, 1, -693593, 2},
  };
  for (const DateCase& c : cases) {
    TDateTime dt = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(dt, c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(dt, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(DayOfWeek(dt), c.dayOfWeek) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(EncodeDate, EveryDayFromYearOneToYear9999RoundTrips) {
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Starts at the serial of 1/1/1 and grows by one per day, so each date must directly follow the
  // previous one with no gap.
  double expected = -693593;
  int failures = 0;
  // Stops after five failures to keep the output short.
  for (int y = 1; y <= 9999 && failures < 5; ++y)
    for (int m = 1; m <= 12; ++m) {
      int days = monthDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
      for (int d = 1; d <= days; ++d, ++expected) {
        TDateTime dt;
        if (!TryEncodeDate(y, m, d, dt) || dt != expected) {
          ADD_FAILURE() << y << "-" << m << "-" << d;
          ++failures;
          continue;
        }
        int yy, mm, dd;
        // With a time of day: added from the origin on, subtracted before it.
        DecodeDate(dt >= 0 ? dt + 0.75 : dt - 0.75, yy, mm, dd);
        if (yy != y || mm != m || dd != d) {
          ADD_FAILURE() << y << "-" << m << "-" << d << " decoded " << yy << "-" << mm << "-" << dd;
          ++failures;
        }
      }
    }
  // One past 2958465, the serial of 31/12/9999, shows the loop visited every day of the range
  // exactly once.
  EXPECT_EQ(expected, 2958466);
}

TEST(EncodeDate, InvalidArgumentsRaise) {
  TDateTime dt = 5;
  EXPECT_FALSE(TryEncodeDate(2001, 2, 29, dt));
  // 1900 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, dt));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, dt));
  // Years must lie in 1..9999.
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, dt));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, dt));
  EXPECT_FALSE(TryEncodeDate(2000, 13, 1, dt));
  EXPECT_FALSE(TryEncodeDate(2000, 4, 31, dt));
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  // Each field has its own bound: hours below 24, minutes and seconds below 60, milliseconds below
  // 1000.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, dt));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, dt));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, dt));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, dt));
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // A time alone is the fraction of a day: 12:00 is a half and 6:00 a quarter.
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DecodeTime, RoundsToTheMillisecondFirst) {
  int h, m, s, ms;
  // Steps 7 seconds at a time through the whole day, about 12343 times five millisecond values,
  // and requires decoding to return exactly the parts that were encoded.
  for (int t = 0; t < 86400; t += 7) {
    for (int milli : {0, 1, 499, 500, 999}) {
      DecodeTime(EncodeTime(t / 3600, t / 60 % 60, t % 60, milli), h, m, s, ms);
      ASSERT_EQ(h * 3600 + m * 60 + s, t);
      ASSERT_EQ(ms, milli);
    }
  }
  // Just short of midnight rounds up to the next day, not to 23:59:59.999.
  DecodeTime(0.99999999999, h, m, s, ms);
  // The value is 1e-11 of a day short of 1, far under half a millisecond, so it rounds to 86400000
  // ms and the clock reads 0:00:00.000.
  EXPECT_EQ(h * 3600000 + m * 60000 + s * 1000 + ms, 0);
  int y, mo, d;
  // The date part rounds along with the time, giving 31/12/1899, serial 1, rather than 30/12/1899.
  DecodeDate(0.99999999999, y, mo, d);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 18991231);
  DecodeTime(At(1998, 11, 5, 2, 43, 35), h, m, s, ms);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(m, 43);
  EXPECT_EQ(s, 35);
  EXPECT_EQ(ms, 0);
}

TEST(DecodeDate, BeforeTheOriginTheFractionIsStillTheTimeOfDay) {
  int y, mo, d, h, m, s, ms;
  // -1.25 is day -1 plus a quarter day of time: 29/12/1899 at 06:00, not 18:00 of the day before.
  DecodeDate(-1.25, y, mo, d);
  DecodeTime(-1.25, h, m, s, ms);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", -1.25), "29/12/1899 06:00");
  EXPECT_EQ(DayOfWeek(-1.25), 6);  // Friday
}

TEST(IsLeapYear, GregorianRules) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(Now, IsTodayInLocalTime) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The local time was read before these calls; if it fell in the last minute of the day, these
  // calls may land on the next day, hence the skip below.
  TDateTime now = Now(), today = Date(), time = Time();
  if (tm.tm_hour == 23 && tm.tm_min == 59) GTEST_SKIP() << "too close to midnight";
  EXPECT_EQ(today, EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
  EXPECT_GE(now, today);
  EXPECT_LT(now, today + 1);
  EXPECT_GE(time, 0);
  EXPECT_LT(time, 1);
  // now minus today must match Time() to within one minute, 1/1440 of a day.
  EXPECT_NEAR(now - today, time, 1.0 / 1440);
}

struct FormatCase {
  const char* format;
  TDateTime value;
  const char* expected;  // UTF-8 source; compared as cp1252
};

TEST(FormatDateTime, TableOfCasesUnderItalianSettings) {
  // 5/11/1998 at 2:43:35.007, a Thursday, with a one-digit day and hour so that padding shows.
  const TDateTime nov5 = At(1998, 11, 5, 2, 43, 35, 7);
  const TDateTime nov5Midnight = EncodeDate(1998, 11, 5);
  const TDateTime afternoon = At(2024, 2, 29, 14, 5, 9);
  // m after h means minutes and otherwise month; ddddd and dddddd are the short and long date, t
  // and tt the short and long time. c gives the date plus a time that is left out at midnight, and
  // an empty format behaves like c. With am/pm, a/p or ampm the hour uses a 12-hour clock, so
  // midnight shows as 12. aaaa and aaa print the same day names as dddd and ddd.
  const FormatCase cases[] = {
      {"d mmm yyyy", nov5Midnight, "5 nov 1998"},
      {"dd/mm/yyyy hh:nn:ss", nov5, "05/11/1998 02:43:35"},
      {"DD/MM/YYYY", nov5, "05/11/1998"},
      {"hh:mm", nov5, "02:43"},  // m right after h is minutes
      {"h:m:s", nov5, "2:43:35"},
      {"hh 'e' mm", nov5, "02 e 43"},
      {"mm", nov5, "11"},
      {"m", nov5, "11"},
      {"mmm", nov5, "nov"},
      {"mmmm", nov5, "novembre"},
      {"MMMM", afternoon, "febbraio"},
      {"d", nov5, "5"},
      {"ddd", nov5, "gio"},
      {"dddd", nov5, "giovedì"},
      {"ddddd", nov5, "05/11/1998"},
      {"dddddd", nov5, "giovedì 5 novembre 1998"},
      {"dddd d mmmm yyyy", afternoon, "giovedì 29 febbraio 2024"},
      {"yy", nov5, "98"},
      {"y", nov5, "98"},
      {"yyyy", EncodeDate(33, 1, 1), "0033"},
      {"z", nov5, "7"},
      {"zzz", nov5, "007"},
      {"t", nov5, "02:43"},
      {"tt", nov5, "02:43:35"},
      {"c", nov5, "05/11/1998 02:43:35"},
      {"c", nov5Midnight, "05/11/1998"},
      {"", afternoon, "29/02/2024 14:05:09"},
      {"hh:nn", afternoon, "14:05"},
      {"h:nn am/pm", afternoon, "2:05 pm"},
      {"h:nn AM/PM", At(2024, 2, 29, 9, 5), "9:05 AM"},
      {"h a/p", nov5Midnight, "12 a"},
      {"h:nn A/P", afternoon, "2:05 P"},
      {"hh:nn ampm", afternoon, "02:05 "},  // the Italian AM/PM strings are empty
      {"'Ore' hh", nov5, "Ore 02"},
      {"\"giorno\" d", nov5, "giorno 5"},
      {"dd.mm.yyyy", nov5, "05.11.1998"},
      {"yyyy/mm/dd", nov5, "1998/11/05"},
      {"aaaa", nov5, "giovedì"},
      {"aaa", nov5, "gio"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(FormatDateTime(c.format, c.value), Utf8ToAnsi(c.expected)) << c.format;
}

// The '/' and ':' in a format stand for the separators in the settings, so here they print '-' and
// '.'.
TEST(FormatDateTime, SeparatorsComeFromTheSettings) {
  TFormatSettings fs = TFormatSettings::Italian();
  fs.DateSeparator = '-';
  fs.TimeSeparator = '.';
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", At(1998, 11, 5, 2, 43), fs), "1998-11-05 02.43");
  EXPECT_EQ(DateTimeToStr(At(1998, 11, 5, 2, 43, 35), fs), "05-11-1998 02.43.35");
}

TEST(DateToStr, ShortDateLongTimeAndBoth) {
  EXPECT_EQ(DateToStr(At(1998, 11, 5, 2, 43, 35)), "05/11/1998");
  EXPECT_EQ(TimeToStr(At(1998, 11, 5, 2, 43, 35)), "02:43:35");
  EXPECT_EQ(DateTimeToStr(At(1998, 11, 5, 2, 43, 35)), "05/11/1998 02:43:35");
  EXPECT_EQ(DateTimeToStr(EncodeDate(1998, 11, 5)), "05/11/1998");  // midnight: the date alone
  // 0.5 on day 0 is noon on the origin date.
  EXPECT_EQ(DateTimeToStr(0.5), "30/12/1899 12:00:00");
}

TEST(StrToDate, DayMonthYearWithTheDateSeparator) {
  EXPECT_EQ(StrToDate("5/11/98"), EncodeDate(1998, 11, 5));
  EXPECT_EQ(StrToDate("05/11/1998"), EncodeDate(1998, 11, 5));
  // Blanks around the fields and around the separators are skipped.
  EXPECT_EQ(StrToDate(" 5 / 11 / 1998 "), EncodeDate(1998, 11, 5));
  EXPECT_EQ(StrToDate("29/2/2000"), EncodeDate(2000, 2, 29));
  EXPECT_EQ(StrToDate("1/1/0001"), EncodeDate(1, 1, 1));
  EXPECT_EQ(StrToDate("5/11"), EncodeDate(ThisYear(), 11, 5));  // the current year
}

TEST(StrToDate, TwoDigitYearsFallWithinTheCenturyWindow) {
  const int now = ThisYear();
  // For each two-digit year, the result keeps those two digits and lies in the 100 years starting
  // 50 before the current year.
  for (int yy = 0; yy < 100; ++yy) {
    TDateTime dt = StrToDate("1/1/" + std::to_string(yy));
    int y, m, d;
    DecodeDate(dt, y, m, d);
    EXPECT_EQ(y % 100, yy);
    EXPECT_GE(y, now - 50) << yy;
    EXPECT_LT(y, now + 50) << yy;
  }
  // A one-digit year is a two-digit one too; three digits are taken as they are.
  EXPECT_EQ(StrToDate("1/1/5"), StrToDate("1/1/05"));
  EXPECT_EQ(StrToDate("1/1/998"), EncodeDate(998, 1, 1));
}

// The field order comes from ShortDateFormat, and the separator comes from DateSeparator rather
// than from the format text.
TEST(StrToDate, OtherOrdersFollowTheShortDateFormat) {
  TFormatSettings us = TFormatSettings::Italian();
  us.ShortDateFormat = "M/d/yyyy";
  EXPECT_EQ(StrToDate("11/5/1998", us), EncodeDate(1998, 11, 5));
  TFormatSettings iso = TFormatSettings::Italian();
  iso.ShortDateFormat = "yyyy/MM/dd";
  iso.DateSeparator = '-';
  EXPECT_EQ(StrToDate("1998-11-05", iso), EncodeDate(1998, 11, 5));
}

TEST(StrToDate, FailuresRaiseWithTheItalianMessage) {
  try {
    StrToDate("31/02/2000");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'31/02/2000' non è una data valida"_a);
  }
  // These cover a wrong separator, trailing text, letters, day 0, month 13 and an empty field;
  // each leaves v at 9, because the Try form writes only on success.
  for (const char* bad : {"", "5", "5-11-1998", "5/11/1998x", "a/b/c", "0/1/2000", "5/13/1998", "5//1998"}) {
    TDateTime v = 9;
    EXPECT_FALSE(TryStrToDate(bad, v)) << bad;
    EXPECT_EQ(v, 9) << bad;
    EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
  }
}

TEST(StrToTime, HoursMinutesSecondsAndAmPm) {
  EXPECT_EQ(StrToTime("10:30"), EncodeTime(10, 30, 0, 0));
  EXPECT_EQ(StrToTime(" 10:30:15 "), EncodeTime(10, 30, 15, 0));
  EXPECT_EQ(StrToTime("10:30:15,250"), EncodeTime(10, 30, 15, 250));
  EXPECT_EQ(StrToTime("2:05 PM"), EncodeTime(14, 5, 0, 0));
  EXPECT_EQ(StrToTime("2:05 pm"), EncodeTime(14, 5, 0, 0));
  // With a marker the 12-hour clock applies: 12 AM is midnight and 12 PM is noon.
  EXPECT_EQ(StrToTime("12:00 AM"), 0.0);
  EXPECT_EQ(StrToTime("12:00 PM"), 0.5);
  // The marker may also come before the time.
  EXPECT_EQ(StrToTime("AM 9:15"), EncodeTime(9, 15, 0, 0));
  try {
    StrToTime("25:00");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'25:00' non è un'ora valida"_a);
  }
  // Hours outside 1..12 with a marker, '.' in place of the time separator, and any text left after
  // the time all fail.
  for (const char* bad : {"", "x", "10:", "10:60", "13:00 PM", "0:10 AM", "10.30", "10:30 x"}) {
    TDateTime v = 9;
    EXPECT_FALSE(TryStrToTime(bad, v)) << bad;
    EXPECT_EQ(v, 9) << bad;
  }
}

TEST(StrToDateTime, DateThenTimeOrEitherAlone) {
  EXPECT_EQ(StrToDateTime("05/11/1998 02:43:35"), At(1998, 11, 5, 2, 43, 35));
  EXPECT_EQ(StrToDateTime("5/11/1998"), EncodeDate(1998, 11, 5));
  EXPECT_EQ(StrToDateTime("02:43"), EncodeTime(2, 43, 0, 0));
  EXPECT_EQ(StrToDateTime("29/12/1899 06:00"), -1.25);  // the time of that day
  // Text made by DateTimeToStr reads back to the same value, to the second.
  EXPECT_EQ(StrToDateTime(DateTimeToStr(At(2024, 2, 29, 14, 5, 9))), At(2024, 2, 29, 14, 5, 9));
  try {
    StrToDateTime("xx");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'xx' non è una data e ora valida"_a);
  }
  TDateTime v = 9;
  // A date part that fails rejects the whole text and leaves v unchanged.
  EXPECT_FALSE(TryStrToDateTime("31/02/2000 10:00", v));
  EXPECT_EQ(v, 9);
}

}  // namespace
