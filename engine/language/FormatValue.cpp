#include "engine/language/FormatValue.h"

#include <cmath>
#include <exception>

#include "platform/system/Format.h"

TkdDisplayFormat SplitDisplayFormat(uint32_t formatWord) {
  TkdDisplayFormat f;
  f.Category = uint8_t((formatWord >> 24) & 0x0F);
  f.SubFormat = uint8_t((formatWord >> 16) & 0xFF);
  f.Decimals = uint8_t((formatWord >> 8) & 0xFF);
  f.Separator = char(formatWord & 0xFF);
  return f;
}

uint32_t MakeDisplayFormat(const TkdDisplayFormat& f) {
  return (uint32_t(f.Category & 0x0F) << 24) | (uint32_t(f.SubFormat) << 16) | (uint32_t(f.Decimals) << 8) |
         uint32_t(uint8_t(f.Separator));
}

AnsiString FindBracketPart(std::string_view text, int& start, int& stop) {
  stop = start;
  const int length = int(text.size());
  if (length == 0 || start < 1 || start > length) return {};
  int depth = 0;
  int i = start;
  for (; i <= length; ++i) {
    const char c = text[size_t(i - 1)];
    if (c == '[') {
      if (depth == 0) start = i;
      ++depth;
    } else if (c == ']') {
      --depth;
    }
    if (depth == 0) break;
  }
  stop = i > length ? length : i;
  if (stop - start - 1 <= 0) return {};
  return AnsiString(text.substr(size_t(start), size_t(stop - start - 1)));
}

namespace {

// Fixed patterns of the date and time categories, by sub-format.
constexpr std::string_view DatePatterns[4] = {"dd/mm/yy", "dd/mm/yyyy", "d mmm yyyy", "d mmmm yyyy"};
constexpr std::string_view TimePatterns[4] = {"hh:nn:ss", "h:nn:ss", "hh:nn", "h:nn"};

// A date-time shown in the text category by the parts it has.
AnsiString DateTimeAsText(TDateTime dt, const TFormatSettings& fs) {
  const double day = std::trunc(dt);
  const bool hasTime = dt != day;
  if (day != 0) return FormatDateTime(hasTime ? "dd/mm/yyyy hh:nn:ss" : "dd/mm/yyyy", dt, fs);
  if (hasTime) return FormatDateTime("hh:nn:ss", dt, fs);
  return {};
}

// Throws on anything that does not fit; the caller falls back to the plain
// text. A format the tables do not cover gives the plain text as well.
AnsiString FormatChecked(const Variant& value, const TkdDisplayFormat& f, std::string_view formatString,
                         const TFormatSettings& fs) {
  switch (f.Category) {
    case fcText:
      if (value.VarType() == varDate) return DateTimeAsText(value.AsDate(), fs);
      return VarToStr(value);
    case fcNumber: {
      if (value.IsString()) return value.RawString();
      const double v = value.AsDouble();
      if (!std::isfinite(v)) return VarToStr(value);
      switch (f.SubFormat) {
        case 0: return FormatFloat("0.##", v, fs);
        case 1: return FloatToStrF(v, ffFixed, 10, f.Decimals, fs);
        case 2: return FormatFloat("0,.##", v, fs);
        case 3: return FloatToStrF(v, ffNumber, 10, f.Decimals, fs);
        case CustomSubFormat: return FormatFloat(formatString, v, fs);
        default: return VarToStr(value);
      }
    }
    case fcDate:
    case fcTime: {
      std::string_view pattern;
      if (f.SubFormat == CustomSubFormat)
        pattern = formatString;
      else if (f.SubFormat < 4)
        pattern = f.Category == fcDate ? DatePatterns[f.SubFormat] : TimePatterns[f.SubFormat];
      else
        return VarToStr(value);
      return FormatDateTime(pattern, value.AsDate(), fs);
    }
    case fcBoolean:
      switch (f.SubFormat) {
        case 0: return value.AsInteger() == 0 ? "0" : "1";
        case 1: return StrToInt(VarToStr(value)) != 0 ? "Si" : "No";
        case 2: return value.AsInteger() == 0 ? " " : "X";
        default: return VarToStr(value);
      }
    default:
      return {};
  }
}

// The settings values are formatted with: the regional ones, with ':' as the
// time separator and the decimal separator a number's format asks for. The
// regional settings are copied once for each time they are replaced, and
// each call sets only the two separators on that copy.
const TFormatSettings& SettingsFor(const TkdDisplayFormat& f) {
  thread_local TFormatSettings own;
  thread_local uint64_t copied = 0;  // FormatSettingsGeneration() of own
  const TFormatSettings& regional = FormatSettings();
  if (const uint64_t generation = FormatSettingsGeneration(); generation != copied) {
    own = regional;
    copied = generation;
  }
  own.TimeSeparator = ':';
  own.DecimalSeparator = f.Category == fcNumber && f.Separator != 0 ? f.Separator : regional.DecimalSeparator;
  return own;
}

}  // namespace

AnsiString FormatValue(const Variant& value, uint32_t formatWord, std::string_view formatString) {
  if (value.IsNull() || value.IsEmpty()) return {};
  const TkdDisplayFormat f = SplitDisplayFormat(formatWord);
  // The regional settings stay as they are: the call works on a copy.
  const TFormatSettings& fs = SettingsFor(f);
  try {
    return FormatChecked(value, f, formatString, fs);
  } catch (const std::exception&) {
    try {
      return VarToStr(value);
    } catch (const std::exception&) {
      return {};
    }
  }
}
