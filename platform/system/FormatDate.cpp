// Dates and times in the class library's manner: TDateTime as days since
// 1899-12-30 with the time as the fraction, its formatting letters and its
// forgiving text scanner.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

// 24 × 60 × 60 × 1000. A TDateTime multiplied by this gives milliseconds since the origin, and the
// fraction of a day divided by it gives a TDateTime.
constexpr int64_t kMSecsPerDay = 86400000;

// Row 0 holds common years and row 1 leap years, picked by IsLeapYear(year) ? 1 : 0.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Days since 0001-01-01 plus one, and milliseconds into the day. The value
// is first rounded to the millisecond (in extended precision, halves to even,
// as the FPU does); before 1899-12-30 the integer part counts back and the
// fraction is the time of day all the same: -1.25 is 29 Dec 1899 06:00.
struct TimeStamp {
  int Time = 0;
  int Date = 0;
};

// The value is scaled to milliseconds in long double and rounded in the current rounding mode. The
// magnitude is then split into whole days and milliseconds, and only the day count gets the sign
// back. Example: -1.25 gives t = -108000000 and a = 108000000, so days = 1, Time = 21600000
// (06:00) and Date = DateDelta - 1.
TimeStamp ToTimeStamp(TDateTime dt) {
  TimeStamp ts;
  long double ms = std::nearbyint(static_cast<long double>(dt) * static_cast<long double>(kMSecsPerDay));
  // Past about 5.8 million years the day count would not fit; no date at all.
  if (!std::isfinite(ms) || std::fabs(ms) > 1.8e17L) return ts;
  // The range test above keeps this conversion, and the later narrowing of the day count to int,
  // within bounds.
  int64_t t = static_cast<int64_t>(ms);
  int64_t a = t < 0 ? -t : t;
  int64_t days = a / kMSecsPerDay;
  ts.Time = int(a % kMSecsPerDay);
  ts.Date = int((t < 0 ? -days : days) + DateDelta);
  return ts;
}

// Local calendar year. The scanner uses it for the two-digit year window and for dates typed
// without a year.
int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

// A date part and a time part joined the class library's way: before the
// origin the time is subtracted, so that it stays the time of that day.
TDateTime CombineDateTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

}  // namespace

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Turns the day into a day of the year by adding the lengths of the earlier months. It then adds
// the days of the y full years before it, leap days included. Example for 1899-12-30: y = 1898
// gives 692770 + 474 − 18 + 4, plus day 364, for 693594 days counted from 0001-01-01. Subtracting
// DateDelta moves the count onto the 1899-12-30 origin. Out-of-range input leaves out untouched.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  const int* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  if (day < 1 || day > table[month - 1]) return false;
  for (int i = 0; i < month - 1; ++i) day += table[i];
  int y = year - 1;
  out = double(y * 365 + y / 4 - y / 100 + y / 400 + day - DateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError(SysMessages::DateEncodeError);
  return d;
}

// Total milliseconds as a fraction of a day, e.g. 06:00 is 21600000 / 86400000 = 0.25. Hour 24 and
// second 60 are rejected.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
    return false;
  int64_t ms = ((int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec;
  out = double(ms) / double(kMSecsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError(SysMessages::TimeEncodeError);
  return t;
}

// Peels off 400-, 100-, 4- and 1-year cycles from the zero-based day index. A Date of 0 also comes
// from ToTimeStamp's out-of-range case, so that case decodes to zeros as well.
void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int t = ToTimeStamp(dt).Date;
  if (t <= 0) {  // before 0001-01-01: the class library gives zeros
    year = month = day = 0;
    return;
  }
  // Days in 1, 4, 100 and 400 Gregorian years: 365, 1461, 36524, 146097.
  constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  --t;
  int y = 1;
  while (t >= D400) {
    t -= D400;
    y += 400;
  }
  int i = t / D100, d = t % D100;
  // Only the last day of a 400-year cycle reaches i == 4. Example: index 146096 gives i = 4, d =
  // 0, which is folded back to i = 3, d = 36524. The year then becomes 1 + 300 + 96 + 3 = 400 with
  // d = 365, that is 31 December of a leap year. The same folding happens for the four-year step
  // below.
  if (i == 4) {
    --i;
    d += D100;
  }
  y += i * 100;
  i = d / D4;
  d %= D4;
  y += i * 4;
  i = d / D1;
  d %= D1;
  if (i == 4) {
    --i;
    d += D1;
  }
  y += i;
  // d is now the zero-based day of year y. Subtracting whole months leaves the day within the
  // month.
  const int* table = kMonthDays[IsLeapYear(y) ? 1 : 0];
  int m = 0;
  while (d >= table[m]) {
    d -= table[m];
    ++m;
  }
  year = y;
  month = m + 1;
  day = d + 1;
}

// Time is always the non-negative remainder, so values before the origin still give the time of
// that day.
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  int t = ToTimeStamp(dt).Time;
  hour = t / 3600000;
  t %= 3600000;
  min = t / 60000;
  t %= 60000;
  sec = t / 1000;
  msec = t % 1000;
}

// Date 1 is 0001-01-01, a Monday, so it gives 2. Adding 7 before the second % keeps negative day
// counts in 1..7.
int DayOfWeek(TDateTime dt) {
  int d = ToTimeStamp(dt).Date;
  return ((d % 7) + 7) % 7 + 1;
}

namespace {
// The clock is read once and split into local fields plus milliseconds from the nanoseconds.
void LocalNow(std::tm& tm, int& msec) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  localtime_r(&ts.tv_sec, &tm);
  msec = int(ts.tv_nsec / 1000000);
  // Without this clamp, EncodeTime would throw on second 60.
  if (tm.tm_sec > 59) tm.tm_sec = 59;  // a leap second
}
}  // namespace

// Date and time come from one clock reading, so they cannot fall on either side of midnight.
TDateTime Now() {
  std::tm tm{};
  int ms = 0;
  LocalNow(tm, ms);
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

TDateTime Date() {
  std::tm tm{};
  int ms = 0;
  LocalNow(tm, ms);
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

TDateTime Time() {
  std::tm tm{};
  int ms = 0;
  LocalNow(tm, ms);
  return EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

// ---------------------------------------------------------------------------
// FormatDateTime: the class library's DateTimeToString.

namespace {

// ASCII only. cp1252 letters above 0x7F are returned unchanged.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Callers pass at < s.size(), so the unsigned subtraction cannot wrap.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(s[at + i]) != UpperAscii(prefix[i])) return false;
  return true;
}

class DateFormatter {
 public:
  DateFormatter(TDateTime dt, const TFormatSettings& fs) : dt_(dt), fs_(fs) {}

  // An empty format behaves as "C": the short date, plus the long time unless the time is exactly
  // midnight.
  AnsiString Run(std::string_view format) {
    Append(format.empty() ? std::string_view("C") : format);
    return out_;
  }

 private:
  // Pads with zeros up to digits but never cuts: Number(5, 2) gives "05", while Number(123, 2)
  // gives "123".
  void Number(int n, int digits) {
    std::string s = std::to_string(n);
    if (int(s.size()) < digits) out_.append(size_t(digits) - s.size(), '0');
    out_ += s;
  }

  // Decodes once per formatter, however many fields use it. GetTime works the same way.
  void GetDate() {
    if (!dateDecoded_) {
      DecodeDate(dt_, year_, month_, day_);
      dateDecoded_ = true;
    }
  }

  void GetTime() {
    if (!timeDecoded_) {
      DecodeTime(dt_, hour_, min_, sec_, msec_);
      timeDecoded_ = true;
    }
  }

  // A nested pattern (ddddd, dddddd, t, tt, c) is expanded one level deep
  // only, as the class library does.
  void Append(std::string_view f) {
    // Run works at level 1 and a nested pattern at level 2. A pattern met inside that one adds
    // nothing; for instance "ddddd" inside ShortDateFormat is dropped.
    if (level_ >= 2) return;
    ++level_;
    // Only letters update lastToken, so in "h:m" the ':' does not break the link and the m still
    // means minutes.
    char lastToken = ' ';
    // Stays set for the rest of this level once a marker has been found.
    bool use12Hour = false;
    size_t i = 0;
    while (i < f.size()) {
      char starter = f[i++];
      char token = UpperAscii(starter);
      if (token >= 'A' && token <= 'Z') {
        if (token == 'M' && lastToken == 'H') token = 'N';  // minutes right after hours
        lastToken = token;
      }
      // Repetitions of the very same character (case included).
      auto count = [&] {
        size_t start = i;
        while (i < f.size() && f[i] == starter) ++i;
        return int(i - start) + 1;
      };
      switch (token) {
        case 'Y': {
          int n = count();
          GetDate();
          // One or two letters give a two-digit year; three or more give four digits.
          if (n <= 2)
            Number(year_ % 100, 2);
          else
            Number(year_, 4);
          break;
        }
        case 'M': {
          int n = count();
          GetDate();
          // "m" is unpadded, "mm" has two digits, "mmm" gives the short name and four or more give
          // the long name. month_ is 0 for dates before year 1, so no name is written then.
          if (n <= 2)
            Number(month_, n);
          else if (month_ >= 1 && month_ <= 12)
            out_ += n == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
          break;
        }
        case 'D': {
          int n = count();
          // Five d's expand to the short date pattern and six or more to the long one. Day names
          // use DayOfWeek on dt_ rather than the cached date.
          if (n <= 2) {
            GetDate();
            Number(day_, n);
          } else if (n == 3) {
            out_ += fs_.ShortDayNames[DayOfWeek(dt_) - 1];
          } else if (n == 4) {
            out_ += fs_.LongDayNames[DayOfWeek(dt_) - 1];
          } else if (n == 5) {
            Append(fs_.ShortDateFormat);
          } else {
            Append(fs_.LongDateFormat);
          }
          break;
        }
        case 'H': {
          int n = count();
          GetTime();
          // A 12-hour clock when an am/pm marker follows before the next hour.
          bool quoted = false;
          // Looks from just after the hour letters to the first unquoted a/A or the next h. Only
          // AM/PM, A/P or AMPM at that spot switch to a 12-hour clock. With "h:nn a/p" at 15:00
          // the hour prints as 3.
          for (size_t p = i; p < f.size(); ++p) {
            char c = f[p];
            if ((c == 'A' || c == 'a') && !quoted) {
              if (StartsWithNoCase(f, p, "AM/PM") || StartsWithNoCase(f, p, "A/P") || StartsWithNoCase(f, p, "AMPM"))
                use12Hour = true;
              break;
            }
            if (c == 'H' || c == 'h') break;
            if (c == '\'' || c == '"') quoted = !quoted;
          }
          int h = hour_;
          // Hour 0 becomes 12 and 13..23 lose 12; 12 stays 12.
          if (use12Hour) {
            if (h == 0)
              h = 12;
            else if (h > 12)
              h -= 12;
          }
          Number(h, n > 2 ? 2 : n);
          break;
        }
        case 'N': {
          int n = count();
          GetTime();
          Number(min_, n > 2 ? 2 : n);
          break;
        }
        case 'S': {
          int n = count();
          GetTime();
          Number(sec_, n > 2 ? 2 : n);
          break;
        }
        case 'T': {
          int n = count();
          Append(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat);
          break;
        }
        case 'Z': {
          int n = count();
          GetTime();
          // Milliseconds: "z" is unpadded, while "zzz" or more give three digits.
          Number(msec_, n > 3 ? 3 : n);
          break;
        }
        case 'A': {
          GetTime();
          // i already points past the 'A', so p is the 'A' itself and each skip adds the marker
          // length minus one.
          size_t p = i - 1;
          if (StartsWithNoCase(f, p, "AM/PM")) {
            // The marker's own letters, in the format's case.
            out_.append(f.substr(hour_ >= 12 ? p + 3 : p, 2));
            i += 4;
            use12Hour = true;
          } else if (StartsWithNoCase(f, p, "A/P")) {
            out_ += f[hour_ >= 12 ? p + 2 : p];
            i += 2;
            use12Hour = true;
          } else if (StartsWithNoCase(f, p, "AMPM")) {
            // Uses the settings' strings, which may be empty (they are under Italian()).
            out_ += hour_ < 12 ? fs_.TimeAMString : fs_.TimePMString;
            i += 3;
            use12Hour = true;
          } else if (StartsWithNoCase(f, p, "AAAA")) {
            out_ += fs_.LongDayNames[DayOfWeek(dt_) - 1];
            i += 3;
          } else if (StartsWithNoCase(f, p, "AAA")) {
            out_ += fs_.ShortDayNames[DayOfWeek(dt_) - 1];
            i += 2;
          } else {
            out_ += starter;
          }
          break;
        }
        case 'C': {
          // Repeated c's count as one. The time is added only when hours, minutes and seconds are
          // not all zero; milliseconds are ignored.
          count();
          Append(fs_.ShortDateFormat);
          GetTime();
          if (hour_ != 0 || min_ != 0 || sec_ != 0) {
            out_ += ' ';
            Append(fs_.LongTimeFormat);
          }
          break;
        }
        case '/':
          // A '\0' separator writes nothing.
          if (fs_.DateSeparator != '\0') out_ += fs_.DateSeparator;
          break;
        case ':':
          if (fs_.TimeSeparator != '\0') out_ += fs_.TimeSeparator;
          break;
        case '\'':
        // Text up to the matching quote of the same kind is copied as is. An unclosed quote copies
        // to the end.
        case '"': {
          size_t start = i;
          while (i < f.size() && f[i] != starter) ++i;
          out_.append(f.substr(start, i - start));
          if (i < f.size()) ++i;
          break;
        }
        default:
          // Other characters, the era letters g and e among them (they mean
          // nothing outside the Far East calendars), are copied.
          out_ += starter;
          break;
      }
    }
    --level_;
  }

  TDateTime dt_;
  // Held by reference, so the settings must outlive the formatter. FormatDateTime uses it only as
  // a temporary.
  const TFormatSettings& fs_;
  AnsiString out_;
  int level_ = 0;
  bool dateDecoded_ = false, timeDecoded_ = false;
  int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, min_ = 0, sec_ = 0, msec_ = 0;
};

}  // namespace

AnsiString FormatDateTime(std::string_view format, TDateTime dt) {
  return FormatDateTime(format, dt, FormatSettings());
}
AnsiString FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
  return DateFormatter(dt, fs).Run(format);
}

AnsiString DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings()); }
AnsiString TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings()); }
AnsiString DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings()); }
AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, dt, fs); }
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, dt, fs); }
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("", dt, fs); }

// ---------------------------------------------------------------------------
// Text to dates: the class library's ScanDate / ScanTime.

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The first of d, m, y (any case) in the short date pattern decides.
DateOrder GetDateOrder(std::string_view format) {
  for (char c : format) {
    switch (UpperAscii(c)) {
      case 'E': case 'Y': return DateOrder::YMD;
      case 'M': return DateOrder::MDY;
      case 'D': return DateOrder::DMY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

class Scanner {
 public:
  Scanner(std::string_view s, const TFormatSettings& fs) : s_(s), fs_(fs) {}

  bool AtEnd() const { return pos_ >= s_.size(); }

  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }

  // Up to the first value past 999: a longer run of digits leaves the rest.
  bool Number(int& n, int& chars) {
    Blanks();
    size_t i = pos_;
    int v = 0;
    while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9' && v < 1000) {
      v = v * 10 + (s_[i] - '0');
      ++i;
    }
    if (i == pos_) return false;
    chars = int(i - pos_);
    pos_ = i;
    n = v;
    return true;
  }

  bool Char(char c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // An empty symbol never matches, so empty AM/PM settings cannot match every position. Text is
  // compared with AnsiSameText.
  bool String(std::string_view symbol) {
    if (symbol.empty()) return false;
    Blanks();
    if (s_.size() - pos_ >= symbol.size() && AnsiSameText(s_.substr(pos_, symbol.size()), symbol)) {
      pos_ += symbol.size();
      return true;
    }
    return false;
  }

  // Two numbers are required and a third is optional. A trailing separator is accepted, e.g.
  // "25/12/".
  bool Date(TDateTime& out) {
    DateOrder order = GetDateOrder(fs_.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    if (!(Number(n1, l1) && Char(fs_.DateSeparator) && Number(n2, l2))) return false;
    int y, m, d;
    if (Char(fs_.DateSeparator)) {
      if (!Number(n3, l3)) return false;
      int yearLen;
      switch (order) {
        case DateOrder::MDY: y = n3; yearLen = l3; m = n1; d = n2; break;
        case DateOrder::DMY: y = n3; yearLen = l3; m = n2; d = n1; break;
        default: y = n1; yearLen = l1; m = n2; d = n3; break;
      }
      // base is the current year minus the window. With window 50 and a current year of 2030, base
      // is 1980, so "85" becomes 1985 and "05" becomes 1905, raised to 2005. With window 0 the
      // year always takes the current century.
      if (yearLen <= 2) {
        // Two digits: the year within the century window around today.
        int window = fs_.TwoDigitYearCenturyWindow;
        int base = CurrentYear() - window;
        y += base / 100 * 100;
        if (window > 0 && y < base) y += 100;
      }
    } else {
      // With no year, DMY reads day then month, and both MDY and YMD read month then day.
      y = CurrentYear();
      if (order == DateOrder::DMY) {
        d = n1;
        m = n2;
      } else {
        m = n1;
        d = n2;
      }
    }
    Char(fs_.DateSeparator);
    Blanks();
    return TryEncodeDate(y, m, d, out);
  }

  // An AM/PM marker may come before or after the numbers. The settings' strings are tried first,
  // then the literal "AM"/"PM".
  bool Time(TDateTime& out) {
    int baseHour = -1;
    if (String(fs_.TimeAMString) || String("AM"))
      baseHour = 0;
    else if (String(fs_.TimePMString) || String("PM"))
      baseHour = 12;
    if (baseHour >= 0) Blanks();
    int hour, min = 0, sec = 0, msec = 0, junk;
    if (!Number(hour, junk)) return false;
    if (Char(fs_.TimeSeparator)) {
      if (!Number(min, junk)) return false;
      if (Char(fs_.TimeSeparator)) {
        if (!Number(sec, junk)) return false;
        if (Char(fs_.DecimalSeparator))
          if (!Number(msec, junk)) return false;
      }
    }
    if (baseHour < 0) {
      if (String(fs_.TimeAMString) || String("AM"))
        baseHour = 0;
      else if (String(fs_.TimePMString) || String("PM"))
        baseHour = 12;
    }
    // With a marker the hour must be 1..12. 12 counts as 0 before the base is added: "12 AM" is 0,
    // "12 PM" is 12 and "3 PM" is 15, while "0 PM" and "13 AM" fail.
    if (baseHour >= 0) {
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += baseHour;
    }
    Blanks();
    return TryEncodeTime(hour, min, sec, msec, out);
  }

 private:
  std::string_view s_;
  const TFormatSettings& fs_;
  size_t pos_ = 0;
};

}  // namespace

// The date must use up the whole text. On failure v is left as it was.
bool TryStrToDate(std::string_view s, TDateTime& v, const TFormatSettings& fs) {
  Scanner sc(s, fs);
  TDateTime d;
  if (!sc.Date(d) || !sc.AtEnd()) return false;
  v = d;
  return true;
}

bool TryStrToTime(std::string_view s, TDateTime& v, const TFormatSettings& fs) {
  Scanner sc(s, fs);
  TDateTime t;
  if (!sc.Time(t) || !sc.AtEnd()) return false;
  v = t;
  return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& v, const TFormatSettings& fs) {
  Scanner sc(s, fs);
  TDateTime d, t = 0;
  // As in the class library, text after a well-formed time is not checked.
  if (!sc.Date(d) || !(sc.AtEnd() || sc.Time(t))) return TryStrToTime(s, v, fs);
  v = CombineDateTime(d, t);
  return true;
}

bool TryStrToDate(std::string_view s, TDateTime& v) { return TryStrToDate(s, v, FormatSettings()); }
bool TryStrToTime(std::string_view s, TDateTime& v) { return TryStrToTime(s, v, FormatSettings()); }
bool TryStrToDateTime(std::string_view s, TDateTime& v) { return TryStrToDateTime(s, v, FormatSettings()); }

TDateTime StrToDate(std::string_view s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToTime(std::string_view s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToDateTime(std::string_view s) { return StrToDateTime(s, FormatSettings()); }

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  // The message is built from SysMessages::InvalidDate and the rejected text.
  if (!TryStrToDate(s, v, fs)) throw EConvertError(FormatMessage(SysMessages::InvalidDate, s));
  return v;
}
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) throw EConvertError(FormatMessage(SysMessages::InvalidTime, s));
  return v;
}
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) throw EConvertError(FormatMessage(SysMessages::InvalidDateTime, s));
  return v;
}
