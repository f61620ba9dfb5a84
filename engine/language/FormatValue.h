// Turning values into the text a text object prints: finding the bracketed
// parts of a line and formatting a value by an object's display-format word.
// (Working out the value of one part for the object being drawn is the
// model's: ExpressionText.h.)
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"
#include "platform/system/Variant.h"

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

// The text of a value by a display-format word (and the custom format text
// of sub-format 4). Null and empty give an empty text; a value that cannot be
// formatted as asked gives its plain text. Never raises, and never changes
// the regional settings: it formats with a private copy of them, taken again
// only when they have been replaced.
AnsiString FormatValue(const Variant& value, uint32_t formatWord, std::string_view formatString);
