// Regional settings: the Italian defaults the engine's texts are written for,
// the user's locale read through the C library, and the process-wide copy.
// The number routines are in FormatNumber.cpp, the date routines in FormatDate.cpp.
#include <atomic>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

#include "platform/system/Format.h"

TFormatSettings TFormatSettings::Italian() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.CurrencyString = "\x80";
  fs.CurrencyFormat = 2;  // "€ 1"
  fs.NegCurrFormat = 12;  // "€ -1"
  fs.CurrencyDecimals = 2;
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "dd/MM/yyyy";
  fs.LongDateFormat = "dddd d mmmm yyyy";
  fs.ShortTimeFormat = "hh:mm";
  fs.LongTimeFormat = "hh:mm:ss";
  fs.TimeAMString = "";
  fs.TimePMString = "";
  static const char* const longMonths[12] = {"gennaio", "febbraio", "marzo",     "aprile",
                                             "maggio",  "giugno",   "luglio",    "agosto",
                                             "settembre", "ottobre", "novembre", "dicembre"};
  static const char* const shortMonths[12] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                              "lug", "ago", "set", "ott", "nov", "dic"};
  static const char* const longDays[7] = {"domenica", "luned\xEC", "marted\xEC", "mercoled\xEC",
                                          "gioved\xEC", "venerd\xEC", "sabato"};
  static const char* const shortDays[7] = {"dom", "lun", "mar", "mer", "gio", "ven", "sab"};
  for (int i = 0; i < 12; ++i) {
    fs.LongMonthNames[i] = longMonths[i];
    fs.ShortMonthNames[i] = shortMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    fs.LongDayNames[i] = longDays[i];
    fs.ShortDayNames[i] = shortDays[i];
  }
  fs.TwoDigitYearCenturyWindow = 50;
  return fs;
}

namespace {

// The locale name in force for one category, as setlocale(cat, "") would
// choose it: LC_ALL, then the category's own variable, then LANG.
std::string CategoryLocaleName(const char* category) {
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

bool IsPlainCLocale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Owns a locale_t for one category (plus LC_CTYPE, so that CODESET tells the
// encoding of that category's texts).
class LocaleHandle {
 public:
  LocaleHandle(int mask, const std::string& name) {
    if (!IsPlainCLocale(name)) loc_ = newlocale(mask | LC_CTYPE_MASK, name.c_str(), locale_t(0));
  }
  ~LocaleHandle() {
    if (loc_) freelocale(loc_);
  }
  LocaleHandle(const LocaleHandle&) = delete;
  LocaleHandle& operator=(const LocaleHandle&) = delete;
  explicit operator bool() const { return loc_ != locale_t(0); }
  locale_t get() const { return loc_; }

  // A text of the locale, turned into cp1252.
  AnsiString Text(nl_item item) const { return ToAnsi(nl_langinfo_l(item, loc_)); }

  AnsiString ToAnsi(const char* s) const {
    if (!s) return "";
    const char* codeset = nl_langinfo_l(CODESET, loc_);
    std::string cs = codeset ? codeset : "";
    if (cs == "UTF-8" || cs == "utf8") return Utf8ToAnsi(s);
    AnsiString out(s);
    // ISO-8859-15 keeps the euro at 0xA4; ISO-8859-1 agrees with cp1252
    // above 0xA0 otherwise.
    if (cs == "ISO-8859-15")
      for (char& c : out)
        if (static_cast<unsigned char>(c) == 0xA4) c = '\x80';
    return out;
  }

 private:
  locale_t loc_ = locale_t(0);
};

// One separator character from a locale text: blanks of any width become the
// cp1252 no-break space or a blank; empty stays '\0'.
char SeparatorChar(const AnsiString& s) {
  if (s.empty()) return '\0';
  if (s.size() == 1) return s[0] == '?' ? ' ' : s[0];
  return '\xA0';  // U+202F and similar narrow blanks have no cp1252 byte
}

void ReadNumeric(TFormatSettings& fs) {
  LocaleHandle loc(LC_NUMERIC_MASK, CategoryLocaleName("LC_NUMERIC"));
  if (!loc) return;
  char dec = SeparatorChar(loc.Text(RADIXCHAR));
  char thou = SeparatorChar(loc.Text(THOUSEP));
  if (dec == '\0') return;
  fs.DecimalSeparator = dec;
  fs.ThousandSeparator = (thou == dec) ? '\0' : thou;
}

// Windows' NegCurrFormat number for a POSIX (precedes, space, sign position).
uint8_t NegCurrFormatFor(bool precedes, bool space, int signPosn) {
  static const uint8_t table[2][2][5] = {
      // follows: no space, space
      {{4, 5, 7, 6, 7}, {15, 8, 10, 13, 10}},
      // precedes: no space, space
      {{0, 1, 3, 1, 2}, {14, 9, 11, 9, 12}},
  };
  if (signPosn < 0 || signPosn > 4) signPosn = 1;
  return table[precedes ? 1 : 0][space ? 1 : 0][signPosn];
}

void ReadMonetary(TFormatSettings& fs) {
  LocaleHandle loc(LC_MONETARY_MASK, CategoryLocaleName("LC_MONETARY"));
  if (!loc) return;
  locale_t old = uselocale(loc.get());
  const lconv* lc = localeconv();
  AnsiString symbol = loc.ToAnsi(lc->currency_symbol);
  auto flag = [](char v, int def) { return v == CHAR_MAX ? def : int(v); };
  int pPrecedes = flag(lc->p_cs_precedes, 1), pSpace = flag(lc->p_sep_by_space, 0);
  int nPrecedes = flag(lc->n_cs_precedes, 1), nSpace = flag(lc->n_sep_by_space, 0);
  int nSign = flag(lc->n_sign_posn, 1);
  int frac = flag(lc->frac_digits, 2);
  uselocale(old);
  if (symbol.empty()) return;  // no monetary data worth taking
  fs.CurrencyString = symbol;
  fs.CurrencyFormat = uint8_t((pPrecedes ? 0 : 1) + (pSpace ? 2 : 0));
  fs.NegCurrFormat = NegCurrFormatFor(nPrecedes != 0, nSpace != 0, nSign);
  fs.CurrencyDecimals = uint8_t(frac < 0 || frac > 18 ? 2 : frac);
}

// Walks a strftime pattern: the order of day, month and year, the first
// separator between two fields, and whether the clock is a 12-hour one.
struct PatternInfo {
  std::string order;  // letters 'D', 'M', 'Y', 'H' in the order met
  char separator = '\0';
  bool twelveHour = false;
};

void ScanPattern(const char* p, PatternInfo& info, int depth = 0) {
  if (!p || depth > 2) return;
  bool afterField = false;
  for (; *p; ++p) {
    if (*p != '%') {
      unsigned char c = static_cast<unsigned char>(*p);
      if (afterField && info.separator == '\0' && c < 0x80 && !std::isalnum(c) && c != ' ')
        info.separator = char(c);
      afterField = false;
      continue;
    }
    ++p;
    while (*p && std::strchr("EO-_0^#", *p)) ++p;
    if (!*p) break;
    char f = *p;
    auto add = [&](char k) {
      if (info.order.find(k) == std::string::npos) info.order += k;
    };
    switch (f) {
      case 'd': case 'e': add('D'); break;
      case 'm': case 'b': case 'B': case 'h': add('M'); break;
      case 'y': case 'Y': case 'G': add('Y'); break;
      case 'H': case 'k': add('H'); break;
      case 'I': case 'l': add('H'); info.twelveHour = true; break;
      case 'D': ScanPattern("%m/%d/%y", info, depth + 1); break;
      case 'F': ScanPattern("%Y-%m-%d", info, depth + 1); break;
      case 'T': ScanPattern("%H:%M:%S", info, depth + 1); break;
      case 'R': ScanPattern("%H:%M", info, depth + 1); break;
      case 'r': ScanPattern("%I:%M:%S %p", info, depth + 1); break;
      default: break;
    }
    afterField = true;
  }
}

void ReadTime(TFormatSettings& fs) {
  LocaleHandle loc(LC_TIME_MASK, CategoryLocaleName("LC_TIME"));
  if (!loc) return;

  // Short date: the locale's order of day, month and year, always with
  // two-digit day and month and a four-digit year; '/' stands for the
  // date separator as in the class library's patterns.
  PatternInfo date;
  ScanPattern(nl_langinfo_l(D_FMT, loc.get()), date);
  std::string order;
  for (char c : date.order)
    if (c == 'D' || c == 'M' || c == 'Y') order += c;
  if (order.size() == 3) {
    AnsiString pattern;
    for (char c : order) {
      if (!pattern.empty()) pattern += '/';
      pattern += c == 'D' ? "dd" : c == 'M' ? "MM" : "yyyy";
    }
    fs.ShortDateFormat = pattern;
    fs.DateSeparator = date.separator ? date.separator : '/';
    if (order == "DMY")
      fs.LongDateFormat = "dddd d mmmm yyyy";
    else if (order == "MDY")
      fs.LongDateFormat = "dddd, mmmm d, yyyy";
    else
      fs.LongDateFormat = "yyyy mmmm d, dddd";
  }

  PatternInfo time;
  ScanPattern(nl_langinfo_l(T_FMT, loc.get()), time);
  fs.TimeSeparator = time.separator ? time.separator : ':';
  fs.TimeAMString = loc.Text(AM_STR);
  fs.TimePMString = loc.Text(PM_STR);
  if (time.twelveHour && !fs.TimeAMString.empty()) {
    fs.ShortTimeFormat = "h:mm AMPM";
    fs.LongTimeFormat = "h:mm:ss AMPM";
  } else {
    fs.ShortTimeFormat = "hh:mm";
    fs.LongTimeFormat = "hh:mm:ss";
  }

  static const nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                  MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item abmon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                    ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item abday[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  for (int i = 0; i < 12; ++i) {
    AnsiString l = loc.Text(mon[i]), s = loc.Text(abmon[i]);
    if (!l.empty()) fs.LongMonthNames[i] = l;
    if (!s.empty()) fs.ShortMonthNames[i] = s;
  }
  for (int i = 0; i < 7; ++i) {
    AnsiString l = loc.Text(day[i]), s = loc.Text(abday[i]);
    if (!l.empty()) fs.LongDayNames[i] = l;
    if (!s.empty()) fs.ShortDayNames[i] = s;
  }
}

}  // namespace

TFormatSettings TFormatSettings::FromEnvironment() {
  // Each category the locale does not give (C/POSIX, unset, or not
  // installed) keeps the Italian values.
  TFormatSettings fs = Italian();
  ReadNumeric(fs);
  ReadMonetary(fs);
  ReadTime(fs);
  return fs;
}

namespace {
TFormatSettings& Global() {
  static TFormatSettings fs = TFormatSettings::FromEnvironment();
  return fs;
}
std::atomic<uint64_t> generation{1};
}  // namespace

const TFormatSettings& FormatSettings() { return Global(); }
void SetFormatSettings(const TFormatSettings& fs) {
  Global() = fs;
  generation.fetch_add(1, std::memory_order_relaxed);
}
uint64_t FormatSettingsGeneration() { return generation.load(std::memory_order_relaxed); }
