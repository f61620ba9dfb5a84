// Regional settings and the class library's number and date routines, with
// its exact output. Every routine has an overload taking explicit settings;
// the plain one uses the process-wide FormatSettings().
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/AnsiString.h"
#include "platform/system/Currency.h"

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  AnsiString CurrencyString;          // "€" (0x80) for Italian
  uint8_t CurrencyFormat = 0;         // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;          // 0..15 as the class library numbers them
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  AnsiString ShortDateFormat;
  AnsiString LongDateFormat;
  AnsiString ShortTimeFormat;
  AnsiString LongTimeFormat;
  AnsiString TimeAMString;
  AnsiString TimePMString;
  AnsiString ShortMonthNames[12];
  AnsiString LongMonthNames[12];
  AnsiString ShortDayNames[7];  // Sunday first
  AnsiString LongDayNames[7];
  uint16_t TwoDigitYearCenturyWindow = 50;

  static TFormatSettings Italian();
  // From the user's locale (LC_ALL, LC_NUMERIC/LC_TIME/LC_MONETARY, LANG);
  // Italian under the C/POSIX locale or when none is set.
  static TFormatSettings FromEnvironment();
};

// The process-wide settings. Tests pin them with SetFormatSettings.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& fs);
// Grows each time SetFormatSettings replaces the settings (never 0): a copy
// of them taken at one value is current for as long as the value stays.
uint64_t FormatSettingsGeneration();

// Numbers ----------------------------------------------------------------
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

AnsiString FloatToStr(double v);
AnsiString FloatToStr(double v, const TFormatSettings& fs);
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits);
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
AnsiString FormatFloat(std::string_view format, double v);
AnsiString FormatFloat(std::string_view format, double v, const TFormatSettings& fs);
AnsiString CurrToStr(Currency c);
AnsiString CurrToStr(Currency c, const TFormatSettings& fs);
AnsiString CurrToStrF(Currency c, TFloatFormat format, int digits);
AnsiString CurrToStrF(Currency c, TFloatFormat format, int digits, const TFormatSettings& fs);
AnsiString FormatCurr(std::string_view format, Currency c);
AnsiString FormatCurr(std::string_view format, Currency c, const TFormatSettings& fs);

// Text to number: leading and trailing blanks are accepted; a failure raises
// EConvertError with the platform's message.
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view s, double& v);
bool TryStrToFloat(std::string_view s, double& v, const TFormatSettings& fs);
Currency StrToCurr(std::string_view s);
Currency StrToCurr(std::string_view s, const TFormatSettings& fs);
bool TryStrToCurr(std::string_view s, Currency& v);
bool TryStrToCurr(std::string_view s, Currency& v, const TFormatSettings& fs);
int StrToInt(std::string_view s);   // decimal or $hex; raises EConvertError
bool TryStrToInt(std::string_view s, int& v);
int64_t StrToInt64(std::string_view s);
bool TryStrToInt64(std::string_view s, int64_t& v);
int StrToIntDef(std::string_view s, int def);

// Dates ------------------------------------------------------------------
TDateTime EncodeDate(int year, int month, int day);  // raises EConvertError
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime dt);  // 1 = Sunday
bool IsLeapYear(int year);
TDateTime Now();
TDateTime Date();
TDateTime Time();

AnsiString FormatDateTime(std::string_view format, TDateTime dt);
AnsiString FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs);
AnsiString DateToStr(TDateTime dt);
AnsiString TimeToStr(TDateTime dt);
AnsiString DateTimeToStr(TDateTime dt);  // time left out at midnight
AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs);
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs);
bool TryStrToDate(std::string_view s, TDateTime& v);
bool TryStrToTime(std::string_view s, TDateTime& v);
bool TryStrToDateTime(std::string_view s, TDateTime& v);
bool TryStrToDate(std::string_view s, TDateTime& v, const TFormatSettings& fs);
bool TryStrToTime(std::string_view s, TDateTime& v, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view s, TDateTime& v, const TFormatSettings& fs);

// Messages of EncodeDate/EncodeTime failures (Italian, cp1252). They sit here
// beside the other SysMessages until that list takes them in.
namespace SysMessages {
inline constexpr const char* DateEncodeError = "Argomento non valido per la codifica della data";
inline constexpr const char* TimeEncodeError = "Argomento non valido per la codifica dell'ora";
}  // namespace SysMessages
