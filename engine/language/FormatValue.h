// Turning values into the text a text object prints: finding the bracketed
// parts of a line, working out the value of one part, and formatting a value
// by an object's display-format word. Also the shortcut by which an object
// whose first line names a blob field is filled straight from that field.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"
#include "platform/system/Variant.h"

class TkdReport;
class TkdView;

// The parts of a display-format word.
enum TkdFormatCategory : uint8_t {
  fcText = 0,
  fcNumber = 1,
  fcDate = 2,
  fcTime = 3,
  fcBoolean = 4,
};

// Sub-format of the number, date and time categories that uses the object's
// own format text.
inline constexpr uint8_t CustomSubFormat = 4;

struct TkdDisplayFormat {
  uint8_t Category = fcText;
  uint8_t SubFormat = 0;
  uint8_t Decimals = 0;
  // The decimal separator; 0 means the regional one.
  char Separator = 0;
};

TkdDisplayFormat SplitDisplayFormat(uint32_t formatWord);
uint32_t MakeDisplayFormat(const TkdDisplayFormat& format);

// The bracketed part that starts at the 1-based position start of text (a
// "["): returns what lies between it and its matching "]" (nested brackets
// included) and sets stop to the position of that "]". Without a matching
// "]", stop is the last position and the result is the rest after the "["
// less its last character. On a character that is no bracket, stop = start
// and the result is empty; so is it for an empty text or a start outside it.
AnsiString FindBracketPart(std::string_view text, int& start, int& stop);

// The value of a bracketed part as the current object shows it. The whole
// text is first resolved as one name (a field, a report value or a special
// value, blanks and all), and parsed as an expression only when that gives
// nothing. While aggregates are registered the plain text of the value is
// given; otherwise the value becomes the current value and is formatted by
// the current object's display format, and a text object whose value holds a
// line break is marked for line splitting. Any failure is recorded as the
// build error "Errore. " + its message and leaves result as it was; after a
// recorded build error nothing happens at all.
void GetExpressionText(TkdReport& report, std::string_view text, AnsiString& result);

// The text of a value by a display-format word (and the custom format text
// of sub-format 4). Null and empty give an empty text; a value that cannot be
// formatted as asked gives its plain text. Never raises, and never changes
// the regional settings: it formats with a private copy of them, taken again
// only when they have been replaced.
AnsiString FormatValue(const Variant& value, uint32_t formatWord, std::string_view formatString);

// When the report's values bind a blob field and the first line of lines is
// "[" + a name + "]" naming a blob-type field (through a report value of the
// data-field kind, or as a field name or path), the view fills itself from
// that field (LoadFromField). Otherwise nothing happens.
void LoadViewFromBlob(TkdReport& report, const TStringList& lines, TkdView& view);
