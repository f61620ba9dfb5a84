// Numbers to text and back with the class library's exact output.
//
// Everything goes through one decimal record (FloatRec): the value's digits as
// the class library obtains them, then rounded half away from zero on that
// digit string. A double gives 18 significant digits (what the library's
// binary-to-BCD step yields for an Extended); a Currency gives its exact
// digits. No routine here depends on the process locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

constexpr int kNanExponent = -32768;
constexpr int kInfExponent = 32767;
constexpr int kMaxExtendedPrecision = 18;
constexpr int kCurrencyPrecision = 19;
constexpr int kAllDecimals = 9999;

struct FloatRec {
  int Exponent = 0;  // digits left of the point: value = 0.Digits * 10^Exponent
  bool Negative = false;
  char Digits[24] = {};  // NUL-terminated, no trailing zeros; empty for zero
};

void SetZero(FloatRec& r) {
  r.Exponent = 0;
  r.Negative = false;  // a result that is zero carries no sign
  r.Digits[0] = '\0';
}

// Rounds the digit string to Exponent + decimals digits, at most precision,
// half away from zero, then drops trailing zeros.
void RoundRec(FloatRec& r, int precision, int decimals) {
  int count = int(std::strlen(r.Digits));
  long keep = long(r.Exponent) + decimals;
  if (keep < 0) {
    SetZero(r);
    return;
  }
  if (keep > precision) keep = precision;
  if (keep < count) {
    if (r.Digits[keep] >= '5') {
      int i = int(keep);
      r.Digits[i] = '\0';
      for (;;) {
        --i;
        if (i < 0) {  // carried past the first digit: 999.. became 1000..
          r.Digits[0] = '1';
          r.Digits[1] = '\0';
          ++r.Exponent;
          break;
        }
        if (++r.Digits[i] > '9')
          r.Digits[i] = '\0';  // a trailing zero: cut it
        else
          break;
      }
    } else {
      r.Digits[keep] = '\0';
    }
  }
  int n = int(std::strlen(r.Digits));
  while (n > 0 && r.Digits[n - 1] == '0') r.Digits[--n] = '\0';
  if (n == 0) SetZero(r);
}

void DoubleToDecimal(FloatRec& r, double v, int precision, int decimals) {
  if (std::isnan(v)) {
    r.Exponent = kNanExponent;
    r.Negative = false;
    r.Digits[0] = '\0';
    return;
  }
  if (std::isinf(v)) {
    r.Exponent = kInfExponent;
    r.Negative = v < 0;
    r.Digits[0] = '\0';
    return;
  }
  if (v == 0) {
    SetZero(r);
    return;
  }
  r.Negative = std::signbit(v);
  // 18 significant digits, correctly rounded: d.ddddddddddddddddde±XX.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
  *res.ptr = '\0';
  const char* e = std::strchr(buf, 'e');
  int k = 0;
  for (const char* p = buf; p < e; ++p)
    if (*p >= '0' && *p <= '9') r.Digits[k++] = *p;
  r.Digits[k] = '\0';
  r.Exponent = std::atoi(e + 1) + 1;
  RoundRec(r, precision, decimals);
}

void CurrencyToDecimal(FloatRec& r, Currency c, int decimals) {
  if (c.Value == 0) {
    SetZero(r);
    return;
  }
  r.Negative = c.Value < 0;
  uint64_t u = r.Negative ? uint64_t(0) - uint64_t(c.Value) : uint64_t(c.Value);
  auto res = std::to_chars(r.Digits, r.Digits + 21, u);
  *res.ptr = '\0';
  r.Exponent = int(res.ptr - r.Digits) - 4;
  RoundRec(r, kCurrencyPrecision, decimals);
}

// The value being formatted: a double (as the library's Extended) or money.
struct Value {
  bool isCurrency = false;
  double d = 0;
  Currency c;

  void ToDecimal(FloatRec& r, int precision, int decimals) const {
    if (isCurrency)
      CurrencyToDecimal(r, c, decimals);
    else
      DoubleToDecimal(r, d, precision, decimals);
  }
};

void AppendPadded(AnsiString& out, int n, int minDigits) {
  std::string s = std::to_string(n);
  if (int(s.size()) < minDigits) out.append(size_t(minDigits) - s.size(), '0');
  out += s;
}

// Digit i of the record counted from the first, '0' past its end.
char DigitAt(const FloatRec& r, int len, int i) { return (i >= 0 && i < len) ? r.Digits[i] : '0'; }

// "d,dddE+XXX": precision digits in the mantissa, the sign always written.
AnsiString ExponentText(const FloatRec& r, int precision, int expDigits, const TFormatSettings& fs) {
  int len = int(std::strlen(r.Digits));
  AnsiString out;
  if (r.Negative) out += '-';
  out += DigitAt(r, len, 0);
  if (precision > 1) {
    out += fs.DecimalSeparator;
    for (int i = 1; i < precision; ++i) out += DigitAt(r, len, i);
  }
  int e = len ? r.Exponent - 1 : 0;
  out += 'E';
  out += e < 0 ? '-' : '+';
  AppendPadded(out, std::abs(e), std::clamp(expDigits, 0, 4));
  return out;
}

// The unsigned fixed-point text: integer part (grouped when asked), then
// `decimals` decimals.
AnsiString FixedDigits(const FloatRec& r, int decimals, bool group, const TFormatSettings& fs) {
  int len = int(std::strlen(r.Digits));
  AnsiString out;
  if (r.Exponent <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < r.Exponent; ++i) {
      out += DigitAt(r, len, i);
      int left = r.Exponent - 1 - i;  // integer digits still to come
      if (group && left > 0 && left % 3 == 0 && fs.ThousandSeparator != '\0') out += fs.ThousandSeparator;
    }
  }
  if (decimals > 0) {
    out += fs.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) out += DigitAt(r, len, r.Exponent + i);
  }
  return out;
}

AnsiString CurrencyLayout(const AnsiString& num, bool negative, const TFormatSettings& fs) {
  const AnsiString& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 0: return c + num;
      case 1: return num + c;
      case 2: return c + " " + num;
      default: return num + " " + c;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return "(" + c + num + ")";
    case 1: return "-" + c + num;
    case 2: return c + "-" + num;
    case 3: return c + num + "-";
    case 4: return "(" + num + c + ")";
    case 5: return "-" + num + c;
    case 6: return num + "-" + c;
    case 7: return num + c + "-";
    case 8: return "-" + num + " " + c;
    case 9: return "-" + c + " " + num;
    case 10: return num + " " + c + "-";
    case 11: return c + " " + num + "-";
    case 12: return c + " -" + num;
    case 13: return num + "- " + c;
    case 14: return "(" + c + " " + num + ")";
    default: return "(" + num + " " + c + ")";
  }
}

// The class library's FloatToText.
AnsiString FloatToText(const Value& v, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs) {
  if (v.isCurrency)
    precision = kCurrencyPrecision;
  else
    precision = std::clamp(precision, 2, kMaxExtendedPrecision);
  bool fixedKind = format == ffFixed || format == ffNumber || format == ffCurrency;
  if (fixedKind) digits = std::clamp(digits, 0, 18);
  FloatRec r;
  v.ToDecimal(r, precision, fixedKind ? digits : kAllDecimals);
  if (r.Exponent == kNanExponent) return "NAN";
  if (r.Exponent == kInfExponent) return r.Negative ? "-INF" : "INF";

  int len = int(std::strlen(r.Digits));
  switch (format) {
    case ffGeneral: {
      if (len == 0) return "0";
      AnsiString out = r.Negative ? "-" : "";
      if (r.Exponent > precision || r.Exponent < -3) {
        // Scientific without '+' and without padding beyond `digits`.
        out += r.Digits[0];
        if (len > 1) {
          out += fs.DecimalSeparator;
          out.append(r.Digits + 1, size_t(len - 1));
        }
        out += 'E';
        int e = r.Exponent - 1;
        if (e < 0) out += '-';
        AppendPadded(out, std::abs(e), std::clamp(digits, 0, 4));
        return out;
      }
      if (r.Exponent <= 0) {
        out += '0';
        out += fs.DecimalSeparator;
        out.append(size_t(-r.Exponent), '0');
        out.append(r.Digits, size_t(len));
        return out;
      }
      for (int i = 0; i < r.Exponent; ++i) out += DigitAt(r, len, i);
      if (len > r.Exponent) {
        out += fs.DecimalSeparator;
        out.append(r.Digits + r.Exponent, size_t(len - r.Exponent));
      }
      return out;
    }
    case ffExponent:
      return ExponentText(r, precision, digits, fs);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      if (r.Exponent > precision) return ExponentText(r, precision, digits, fs);
      AnsiString num = FixedDigits(r, digits, format != ffFixed, fs);
      if (format == ffCurrency) return CurrencyLayout(num, r.Negative, fs);
      return r.Negative ? "-" + num : num;
    }
  }
  return "";
}

// ---------------------------------------------------------------------------
// FormatFloat / FormatCurr: the class library's FloatToTextFmt.

// Start of section `index` (0 positive, 1 negative, 2 zero) in the format,
// or npos when the format has no such section or it is empty.
size_t FindSection(std::string_view f, int index) {
  size_t i = 0;
  int section = 0;
  while (section != index && i < f.size()) {
    char c = f[i];
    if (c == ';') {
      ++section;
      ++i;
    } else if (c == '"' || c == '\'') {
      ++i;
      while (i < f.size() && f[i] != c) ++i;
      if (i < f.size()) ++i;
    } else {
      ++i;
    }
  }
  if (section != index || i >= f.size() || f[i] == ';') return std::string_view::npos;
  return i;
}

struct SectionInfo {
  size_t start = 0, end = 0;
  int digitCount = 0;
  int decimalIndex = -1;
  int firstDigit = 0;  // integer places forced by '0' placeholders
  int lastDigit = 0;   // minus the decimal places forced by '0' placeholders
  bool scientific = false;
  bool thousandSep = false;
};

SectionInfo ScanSection(std::string_view f, size_t start) {
  SectionInfo s;
  s.start = start;
  int firstZero = 32767, lastZero = 0;
  size_t i = start;
  while (i < f.size() && f[i] != ';') {
    char c = f[i];
    switch (c) {
      case ',': s.thousandSep = true; ++i; break;
      case '.':
        if (s.decimalIndex == -1) s.decimalIndex = s.digitCount;
        ++i;
        break;
      case '"': case '\'':
        ++i;
        while (i < f.size() && f[i] != c) ++i;
        if (i < f.size()) ++i;
        break;
      case 'e': case 'E':
        ++i;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) {
          s.scientific = true;
          ++i;
          while (i < f.size() && f[i] == '0') ++i;
        }
        break;
      case '#': ++s.digitCount; ++i; break;
      case '0':
        if (s.digitCount < firstZero) firstZero = s.digitCount;
        ++s.digitCount;
        lastZero = s.digitCount;
        ++i;
        break;
      default: ++i; break;
    }
  }
  s.end = i;
  if (s.decimalIndex == -1) s.decimalIndex = s.digitCount;
  s.lastDigit = std::min(0, s.decimalIndex - lastZero);
  s.firstDigit = std::max(0, s.decimalIndex - firstZero);
  return s;
}

class SectionWriter {
 public:
  SectionWriter(const FloatRec& r, const SectionInfo& s, const TFormatSettings& fs)
      : r_(r), s_(s), fs_(fs), next_(r.Digits) {
    if (s.scientific) {
      place_ = s.decimalIndex;
      delta_ = 0;
    } else {
      delta_ = r.Exponent - s.decimalIndex;
      place_ = std::max(r.Exponent, s.decimalIndex);
    }
  }

  AnsiString Write(std::string_view f, bool minus) {
    if (minus) out_ += '-';
    size_t i = s_.start;
    while (i < s_.end) {
      char c = f[i];
      switch (c) {
        case '#': case '0': PutFormatDigit(); ++i; break;
        case '.': case ',': ++i; break;
        case '"': case '\'': {
          size_t j = i + 1;
          while (j < s_.end && f[j] != c) ++j;
          out_.append(f.substr(i + 1, j - i - 1));
          i = j < s_.end ? j + 1 : j;
          break;
        }
        case 'e': case 'E':
          if (i + 1 < s_.end && (f[i + 1] == '+' || f[i + 1] == '-')) {
            out_ += c;
            char sign = f[i + 1];
            i += 2;
            int zeros = 0;
            while (i < s_.end && f[i] == '0') {
              ++zeros;
              ++i;
            }
            int e = r_.Digits[0] ? r_.Exponent - s_.decimalIndex : 0;
            if (e < 0)
              out_ += '-';
            else if (sign == '+')
              out_ += '+';
            AppendPadded(out_, std::abs(e), std::min(zeros, 4));
          } else {
            out_ += c;
            ++i;
          }
          break;
        default: out_ += c; ++i; break;
      }
    }
    return out_;
  }

 private:
  void WriteDigit(char d) {
    if (place_ == 0) out_ += fs_.DecimalSeparator;
    out_ += d;
    --place_;
    if (s_.thousandSep && place_ > 1 && place_ % 3 == 0 && fs_.ThousandSeparator != '\0')
      out_ += fs_.ThousandSeparator;
  }

  void AddDigit() {
    if (*next_) {
      WriteDigit(*next_++);
    } else if (place_ <= s_.lastDigit) {
      --place_;  // an optional decimal place with nothing left to show
    } else {
      WriteDigit('0');
    }
  }

  void PutFormatDigit() {
    if (delta_ < 0) {  // more integer placeholders than integer digits
      ++delta_;
      if (place_ <= s_.firstDigit)
        WriteDigit('0');
      else
        --place_;
    } else {
      // The first placeholder takes every integer digit the format lacks room for.
      while (delta_ > 0) {
        AddDigit();
        --delta_;
      }
      AddDigit();
    }
  }

  const FloatRec& r_;
  const SectionInfo& s_;
  const TFormatSettings& fs_;
  const char* next_;
  int place_ = 0;  // >0: integer place (1 = units); <=0: decimal place
  int delta_ = 0;
  AnsiString out_;
};

AnsiString FloatToTextFmt(std::string_view f, const Value& v, const TFormatSettings& fs) {
  auto general = [&] { return FloatToText(v, ffGeneral, 15, 0, fs); };
  if (!v.isCurrency && !std::isfinite(v.d)) return general();

  int section;
  if (v.isCurrency)
    section = v.c.Value > 0 ? 0 : v.c.Value < 0 ? 1 : 2;
  else
    section = v.d > 0 ? 0 : v.d < 0 ? 1 : 2;
  size_t start = FindSection(f, section);
  if (start == std::string_view::npos && section != 0) {
    // An absent or empty negative or zero section: the positive one serves.
    section = 0;
    start = FindSection(f, 0);
  }
  if (start == std::string_view::npos) return general();  // empty positive section

  SectionInfo s = ScanSection(f, start);
  int precision, decimals;
  if (s.scientific) {
    precision = s.digitCount;
    decimals = kAllDecimals;
  } else {
    precision = v.isCurrency ? kCurrencyPrecision : kMaxExtendedPrecision;
    decimals = s.digitCount - s.decimalIndex;
  }
  FloatRec r;
  v.ToDecimal(r, precision, decimals);
  // Values from 1E18 up have no room in a fixed layout of 18 digits.
  // (Scientific sections are kept: they can show any magnitude.)
  if (!v.isCurrency && !s.scientific && r.Exponent > kMaxExtendedPrecision) return general();

  // Only a negative value shown through the positive section gets a '-', and
  // only when its rounded digits are not all zero (RoundRec clears Negative
  // for a zero result). Whether the class library writes "-0" there is not
  // settled; the engine's texts expect "0".
  bool minus = r.Negative && section == 0;
  SectionWriter w(r, s, fs);
  return w.Write(f, minus);
}

// ---------------------------------------------------------------------------
// Text to numbers.

// A decimal number as text: sign, digits (leading zeros dropped) and the
// power of ten that scales them.
struct DecimalText {
  bool negative = false;
  std::string digits;  // may be empty for zero
  long exponent = 0;   // value = digits * 10^exponent
};

// The class library's TextToFloat syntax: blanks, sign, digits with one
// decimal separator, optional exponent E[sign]digits, blanks. No thousand
// separators.
bool ParseDecimalText(std::string_view s, char decimalSep, DecimalText& out) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    out.negative = s[i] == '-';
    ++i;
  }
  int mantissaDigits = 0;
  long fraction = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    if (!(out.digits.empty() && s[i] == '0')) out.digits += s[i];
    ++mantissaDigits;
    ++i;
  }
  if (i < n && s[i] == decimalSep) {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      if (!(out.digits.empty() && s[i] == '0')) out.digits += s[i];
      ++fraction;
      ++mantissaDigits;
      ++i;
    }
  }
  if (mantissaDigits == 0) return false;
  long exp = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      expNeg = s[i] == '-';
      ++i;
    }
    int expDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      if (exp < 100000000) exp = exp * 10 + (s[i] - '0');
      ++expDigits;
      ++i;
    }
    if (expDigits == 0) return false;
    if (expNeg) exp = -exp;
  }
  while (i < n && s[i] == ' ') ++i;
  if (i != n) return false;
  out.exponent = exp - fraction;
  return true;
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

bool DecimalTextToDouble(const DecimalText& t, double& v) {
  if (t.digits.empty()) {
    v = 0.0;
    return true;
  }
  std::string c = t.negative ? "-" : "";
  c += t.digits;
  c += 'e';
  c += std::to_string(t.exponent);
  char* end = nullptr;
  double d = strtod_l(c.c_str(), &end, CLocale());
  if (std::isinf(d)) return false;  // beyond the range of a double
  v = d;
  return true;
}

// Exact: the value in ten-thousandths, rounded half to even as the FPU's
// store to Currency does.
bool DecimalTextToCurrency(const DecimalText& t, Currency& v) {
  if (t.digits.empty()) {
    v = Currency{};
    return true;
  }
  long shift = t.exponent + 4;  // value * 10^4 = digits * 10^shift
  long len = long(t.digits.size());
  long intLen = len + shift;  // digits that make the integer part
  if (intLen > 19) return false;
  std::string intPart, rest;
  if (shift >= 0) {
    intPart = t.digits + std::string(size_t(shift), '0');
  } else if (intLen > 0) {
    intPart = t.digits.substr(0, size_t(intLen));
    rest = t.digits.substr(size_t(intLen));
  } else if (intLen == 0) {
    rest = t.digits;
  } else {
    rest = "0";  // below half a ten-thousandth: rounds to zero
  }
  unsigned __int128 mag = 0;
  for (char c : intPart) mag = mag * 10 + unsigned(c - '0');
  if (!rest.empty()) {
    bool up;
    if (rest[0] > '5')
      up = true;
    else if (rest[0] < '5')
      up = false;
    else if (rest.find_first_not_of('0', 1) != std::string::npos)
      up = true;
    else
      up = (mag & 1) != 0;  // exactly half: to even
    if (up) ++mag;
  }
  unsigned __int128 limit = t.negative ? (unsigned __int128)INT64_MAX + 1 : (unsigned __int128)INT64_MAX;
  if (mag > limit) return false;
  int64_t raw = t.negative ? int64_t(-(__int128)mag) : int64_t(mag);
  v = Currency::FromRaw(raw);
  return true;
}

// The class library's Val for integers: blanks, sign, decimal digits or
// hexadecimal after '$', 'x' or '0x'. Decimal values must fit the signed
// range; hexadecimal ones may use every bit (so $FFFFFFFF is -1 as an int).
// Trailing blanks are accepted too, as the engine expects.
bool ParseInteger(std::string_view s, int bits, int64_t& out) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  const unsigned __int128 hexLimit = bits == 32 ? 0xFFFFFFFFull : ~0ull;
  const unsigned __int128 decLimit =
      (bits == 32 ? (unsigned __int128)INT32_MAX : (unsigned __int128)INT64_MAX) + (neg ? 1 : 0);
  unsigned __int128 mag = 0;
  int count = 0;
  for (; i < n; ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    mag = mag * (hex ? 16 : 10) + unsigned(d);
    if (mag > (hex ? hexLimit : decLimit)) return false;
    ++count;
  }
  while (i < n && s[i] == ' ') ++i;
  if (count == 0 || i != n) return false;
  int64_t v;
  if (hex) {
    uint64_t u = uint64_t(mag);
    if (neg) u = uint64_t(0) - u;
    v = bits == 32 ? int64_t(int32_t(uint32_t(u))) : int64_t(u);
  } else {
    v = neg ? int64_t(-(__int128)mag) : int64_t(mag);
  }
  out = v;
  return true;
}

Value Dbl(double d) {
  Value v;
  v.d = d;
  return v;
}

Value Cur(Currency c) {
  Value v;
  v.isCurrency = true;
  v.c = c;
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------

AnsiString FloatToStr(double v) { return FloatToStr(v, FormatSettings()); }
AnsiString FloatToStr(double v, const TFormatSettings& fs) { return FloatToText(Dbl(v), ffGeneral, 15, 0, fs); }

AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(v, format, precision, digits, FormatSettings());
}
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  return FloatToText(Dbl(v), format, precision, digits, fs);
}

AnsiString FormatFloat(std::string_view format, double v) { return FormatFloat(format, v, FormatSettings()); }
AnsiString FormatFloat(std::string_view format, double v, const TFormatSettings& fs) {
  return FloatToTextFmt(format, Dbl(v), fs);
}

AnsiString CurrToStr(Currency c) { return CurrToStr(c, FormatSettings()); }
AnsiString CurrToStr(Currency c, const TFormatSettings& fs) { return FloatToText(Cur(c), ffGeneral, 0, 0, fs); }

AnsiString CurrToStrF(Currency c, TFloatFormat format, int digits) {
  return CurrToStrF(c, format, digits, FormatSettings());
}
AnsiString CurrToStrF(Currency c, TFloatFormat format, int digits, const TFormatSettings& fs) {
  return FloatToText(Cur(c), format, 0, digits, fs);
}

AnsiString FormatCurr(std::string_view format, Currency c) { return FormatCurr(format, c, FormatSettings()); }
AnsiString FormatCurr(std::string_view format, Currency c, const TFormatSettings& fs) {
  return FloatToTextFmt(format, Cur(c), fs);
}

bool TryStrToFloat(std::string_view s, double& v) { return TryStrToFloat(s, v, FormatSettings()); }
bool TryStrToFloat(std::string_view s, double& v, const TFormatSettings& fs) {
  DecimalText t;
  return ParseDecimalText(s, fs.DecimalSeparator, t) && DecimalTextToDouble(t, v);
}
double StrToFloat(std::string_view s) { return StrToFloat(s, FormatSettings()); }
double StrToFloat(std::string_view s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) throw EConvertError(FormatMessage(SysMessages::InvalidFloat, s));
  return v;
}

bool TryStrToCurr(std::string_view s, Currency& v) { return TryStrToCurr(s, v, FormatSettings()); }
bool TryStrToCurr(std::string_view s, Currency& v, const TFormatSettings& fs) {
  DecimalText t;
  return ParseDecimalText(s, fs.DecimalSeparator, t) && DecimalTextToCurrency(t, v);
}
Currency StrToCurr(std::string_view s) { return StrToCurr(s, FormatSettings()); }
Currency StrToCurr(std::string_view s, const TFormatSettings& fs) {
  Currency v;
  if (!TryStrToCurr(s, v, fs)) throw EConvertError(FormatMessage(SysMessages::InvalidFloat, s));
  return v;
}

bool TryStrToInt(std::string_view s, int& v) {
  int64_t r;
  if (!ParseInteger(s, 32, r)) return false;
  v = int(r);
  return true;
}
int StrToInt(std::string_view s) {
  int v;
  if (!TryStrToInt(s, v)) throw EConvertError(FormatMessage(SysMessages::InvalidInteger, s));
  return v;
}
bool TryStrToInt64(std::string_view s, int64_t& v) { return ParseInteger(s, 64, v); }
int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!ParseInteger(s, 64, v)) throw EConvertError(FormatMessage(SysMessages::InvalidInteger, s));
  return v;
}
int StrToIntDef(std::string_view s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}
