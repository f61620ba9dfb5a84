// Regional settings: the Italian defaults, the process-wide copy, and the
// user's locale read through the C library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>
#include <string>

#include "platform/system/AnsiString.h"
#include "platform/system/Format.h"

namespace {

// Compares every field one by one, the 12 month slots and the 7 day slots included; each check is
// an EXPECT, so a mismatch does not stop the rest and one run lists every field that differs.
void ExpectSameSettings(const TFormatSettings& a, const TFormatSettings& b) {
  EXPECT_EQ(a.DecimalSeparator, b.DecimalSeparator);
  EXPECT_EQ(a.ThousandSeparator, b.ThousandSeparator);
  EXPECT_EQ(a.CurrencyString, b.CurrencyString);
  EXPECT_EQ(a.CurrencyFormat, b.CurrencyFormat);
  EXPECT_EQ(a.NegCurrFormat, b.NegCurrFormat);
  EXPECT_EQ(a.CurrencyDecimals, b.CurrencyDecimals);
  EXPECT_EQ(a.DateSeparator, b.DateSeparator);
  EXPECT_EQ(a.TimeSeparator, b.TimeSeparator);
  EXPECT_EQ(a.ShortDateFormat, b.ShortDateFormat);
  EXPECT_EQ(a.LongDateFormat, b.LongDateFormat);
  EXPECT_EQ(a.ShortTimeFormat, b.ShortTimeFormat);
  EXPECT_EQ(a.LongTimeFormat, b.LongTimeFormat);
  EXPECT_EQ(a.TimeAMString, b.TimeAMString);
  EXPECT_EQ(a.TimePMString, b.TimePMString);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(a.ShortMonthNames[i], b.ShortMonthNames[i]);
    EXPECT_EQ(a.LongMonthNames[i], b.LongMonthNames[i]);
  }
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(a.ShortDayNames[i], b.ShortDayNames[i]);
    EXPECT_EQ(a.LongDayNames[i], b.LongDayNames[i]);
  }
  EXPECT_EQ(a.TwoDigitYearCenturyWindow, b.TwoDigitYearCenturyWindow);
}

// Pins down the defaults that the environment tests below fall back to whenever no usable locale
// is set.
TEST(FormatSettings, ItalianValues) {
  TFormatSettings it = TFormatSettings::Italian();
  EXPECT_EQ(it.DecimalSeparator, ',');
  EXPECT_EQ(it.ThousandSeparator, '.');
  EXPECT_EQ(it.CurrencyString, "\x80");
  EXPECT_EQ(it.CurrencyFormat, 2);
  EXPECT_EQ(it.NegCurrFormat, 12);
  EXPECT_EQ(it.CurrencyDecimals, 2);
  EXPECT_EQ(it.DateSeparator, '/');
  EXPECT_EQ(it.TimeSeparator, ':');
  EXPECT_EQ(it.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(it.LongDateFormat, "dddd d mmmm yyyy");
  EXPECT_EQ(it.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(it.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(it.TimeAMString, "");
  EXPECT_EQ(it.TimePMString, "");
  const char* longMonths[12] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
  const char* shortMonths[12] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                 "lug", "ago", "set", "ott", "nov", "dic"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(it.LongMonthNames[i], longMonths[i]);
    EXPECT_EQ(it.ShortMonthNames[i], shortMonths[i]);
  }
  // The long day names hold accented letters written here in UTF-8, so they are converted with
  // Utf8ToAnsi before being compared with the AnsiString fields; slot 0 is Sunday.
  const char* longDays[7] = {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"};
  const char* shortDays[7] = {"dom", "lun", "mar", "mer", "gio", "ven", "sab"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(it.LongDayNames[i], Utf8ToAnsi(longDays[i]));
    EXPECT_EQ(it.ShortDayNames[i], shortDays[i]);
  }
  EXPECT_EQ(it.TwoDigitYearCenturyWindow, 50);
}

// FloatToStr without explicit settings reads the process-wide copy, so the same call gives "2.5"
// and then "2,5"; the copy is set back to Italian at the end so later tests in the process see the
// defaults again.
TEST(FormatSettings, SetFormatSettingsReplacesTheProcessWideCopy) {
  TFormatSettings us = TFormatSettings::Italian();
  us.DecimalSeparator = '.';
  SetFormatSettings(us);
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FloatToStr(2.5), "2.5");
  SetFormatSettings(TFormatSettings::Italian());
  EXPECT_EQ(FloatToStr(2.5), "2,5");
}

// Sets locale variables for one test and puts the old values back.
class EnvironmentTest : public ::testing::Test {
 protected:
  // Records an absent variable as nullopt, so TearDown can unset it instead of setting it empty;
  // then unsets all six so each test starts with no locale chosen.
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LANG", "LOCPATH"}) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  // Builds a locale from the C library's sources into a private folder, for
  // machines that have none compiled. False when localedef or its sources
  // are missing.
  static bool BuildLocale(const std::string& source, const std::string& name, std::string& dir) {
    // Caches the result per locale name for the whole process, so localedef runs at most once for
    // each name; dir is still filled in on a cache hit because callers need it every time.
    static std::map<std::string, bool> built;
    // The folder name carries the process id, so test processes running at once build into
    // separate folders.
    dir = (std::filesystem::temp_directory_path() / ("vorta-locales-" + std::to_string(getpid()))).string();
    auto it = built.find(name);
    if (it != built.end()) return it->second;
    std::filesystem::create_directories(dir);
    std::string cmd = "localedef -i " + source + " -f UTF-8 '" + dir + "/" + name + "' >/dev/null 2>&1";
    // Success needs both a zero exit status and the built locale actually present in the folder.
    bool ok = std::system(cmd.c_str()) == 0 && std::filesystem::exists(dir + "/" + name);
    built[name] = ok;
    return ok;
  }

  // Removes the shared locale folder once the whole suite is done; the error_code overload keeps a
  // missing folder from throwing.
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("vorta-locales-" + std::to_string(getpid())), ec);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, PlainCLocalesGiveItalian) {
  // The empty name leaves LC_ALL unset, so the first pass checks the case where no locale variable
  // is set at all.
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "C.utf8"}) {
    if (*name) setenv("LC_ALL", name, 1);
    ExpectSameSettings(TFormatSettings::FromEnvironment(), TFormatSettings::Italian());
  }
  unsetenv("LC_ALL");
  setenv("LANG", "C.UTF-8", 1);
  ExpectSameSettings(TFormatSettings::FromEnvironment(), TFormatSettings::Italian());
}

TEST_F(EnvironmentTest, ALocaleThatCannotBeLoadedGivesItalian) {
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  ExpectSameSettings(TFormatSettings::FromEnvironment(), TFormatSettings::Italian());
}

TEST_F(EnvironmentTest, ReadsAnItalianLocale) {
  std::string dir;
  if (!BuildLocale("it_IT", "it_IT.UTF-8", dir)) GTEST_SKIP() << "localedef cannot build it_IT.UTF-8 here";
  // LOCPATH makes the C library look for locales in the private folder, and LANG alone covers
  // every category.
  setenv("LOCPATH", dir.c_str(), 1);
  setenv("LANG", "it_IT.UTF-8", 1);
  TFormatSettings fs = TFormatSettings::FromEnvironment();
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.ThousandSeparator, '.');
  EXPECT_EQ(fs.CurrencyString, "\x80");
  EXPECT_EQ(fs.CurrencyFormat, 2);  // "€ 1"
  // Differs from the Italian() default of 12, showing that this field comes from the locale rather
  // than from the defaults.
  EXPECT_EQ(fs.NegCurrFormat, 9);   // the C library's Italian: "-€ 1"
  EXPECT_EQ(fs.CurrencyDecimals, 2);
  EXPECT_EQ(fs.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.LongMonthNames[0], "gennaio");
  EXPECT_EQ(fs.ShortMonthNames[10], "nov");
  EXPECT_EQ(fs.LongDayNames[4], "giovedì"_a);
  EXPECT_EQ(fs.ShortDayNames[0], "dom");
  // 5 November 1998 fell on a Thursday, slot 4 counting from Sunday, so the weekday and month
  // names in the result come from the locale read.
  EXPECT_EQ(FormatDateTime("dddddd", EncodeDate(1998, 11, 5), fs), "giovedì 5 novembre 1998"_a);
}

TEST_F(EnvironmentTest, ReadsAnAmericanLocaleCategoryByCategory) {
  std::string dir;
  if (!BuildLocale("en_US", "en_US.UTF-8", dir)) GTEST_SKIP() << "localedef cannot build en_US.UTF-8 here";
  setenv("LOCPATH", dir.c_str(), 1);
  // LANG is C, so only the categories named below switch to en_US and LC_MONETARY stays on C.
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_NUMERIC", "en_US.UTF-8", 1);
  setenv("LC_TIME", "en_US.UTF-8", 1);
  TFormatSettings fs = TFormatSettings::FromEnvironment();
  TFormatSettings it = TFormatSettings::Italian();
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.CurrencyString, it.CurrencyString);  // LC_MONETARY stays C: Italian kept
  EXPECT_EQ(fs.ShortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.LongMonthNames[0], "January");
  EXPECT_EQ(fs.ShortDayNames[0], "Sun");
  EXPECT_EQ(fs.TimeAMString, "AM");
  EXPECT_EQ(fs.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 2, fs), "1,234.50");
  // 14:05:09 shows as 2:05:09 PM through the 12-hour LongTimeFormat, and the two-digit day 05
  // comes from MM/dd/yyyy.
  EXPECT_EQ(DateTimeToStr(EncodeDate(1998, 11, 5) + EncodeTime(14, 5, 9, 0), fs), "11/05/1998 2:05:09 PM");
  // Parsed month first, following the locale's date order; the two-digit year 98 comes back as
  // 1998.
  EXPECT_EQ(StrToDate("11/5/98", fs), EncodeDate(1998, 11, 5));
  setenv("LC_MONETARY", "en_US.UTF-8", 1);
  // The settings are read again because FromEnvironment reflects the variables only at the moment
  // it is called.
  fs = TFormatSettings::FromEnvironment();
  EXPECT_EQ(fs.CurrencyString, "$");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, fs), "-$1,234.50");
}

}  // namespace
