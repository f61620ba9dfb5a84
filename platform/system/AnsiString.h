// Engine text: cp1252 bytes, one byte a character, exactly as stored in
// templates and prepared reports. Conversion to Unicode happens only where
// text meets Qt (widgets, fonts, metafile text records) or the file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QString;

using AnsiString = std::string;

// cp1252 <-> Unicode. The five bytes cp1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte
// string survives a round trip. Characters with no cp1252 byte become '?'.
char16_t AnsiCharToUnicode(unsigned char c);
int UnicodeToAnsiChar(char32_t u);  // -1 when cp1252 has no byte for u

QString ToQString(std::string_view ansi);
AnsiString FromQString(const QString& s);
std::string AnsiToUtf8(std::string_view ansi);
AnsiString Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToUtf16(std::string_view ansi);
AnsiString Utf16ToAnsi(std::u16string_view utf16);

// Italian literals are written in UTF-8 source and turned into cp1252 here:
// "Qtà"_a is the three bytes 'Q' 't' 0xE0.
AnsiString operator""_a(const char* s, std::size_t n);

// Case rules. UpperCase/LowerCase change only the letters a-z / A-Z (the
// engine's name rules); AnsiUpperCase/AnsiLowerCase also fold the accented
// letters of cp1252, for comparisons that ignore case the way users expect.
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
unsigned char AnsiUpperChar(unsigned char c);
unsigned char AnsiLowerChar(unsigned char c);

// Case-insensitive comparisons. CompareText/SameText fold a-z only;
// AnsiCompareText/AnsiSameText fold every cp1252 letter.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);

// Blanks and control characters (<= ' ') at either end.
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

// 1-based helpers in the class library's manner: Pos gives 0 when absent,
// Copy clamps its range instead of failing.
int Pos(std::string_view sub, std::string_view s);
AnsiString Copy(std::string_view s, int index, int count);

AnsiString IntToStr(int64_t v);
AnsiString IntToHex(uint64_t v, int digits);
AnsiString StringOfChar(char c, int count);

// Replaces every (or the first) occurrence; case-insensitive with a-z folding
// when ignoreCase is set.
AnsiString StringReplace(std::string_view s, std::string_view from, std::string_view to,
                         bool all = true, bool ignoreCase = false);

// File names: the folder part with its trailing '/', the name part, and the
// extension with its point ("" when the name has none).
AnsiString ExtractFilePath(std::string_view fileName);
AnsiString ExtractFileName(std::string_view fileName);
AnsiString ExtractFileExt(std::string_view fileName);
AnsiString IncludeTrailingPathDelimiter(std::string_view path);
// File-system names are UTF-8 on Linux; engine names are cp1252.
std::string AnsiToFileSystem(std::string_view ansi);
AnsiString FileSystemToAnsi(std::string_view fsName);
bool FileExists(std::string_view ansiFileName);
