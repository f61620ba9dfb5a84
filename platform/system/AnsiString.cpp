/*
 * Converts between the single-byte cp1252 text an AnsiString holds and Unicode forms (QString,
 * UTF-8, UTF-16), and supplies Pascal-style string helpers: case mapping, comparison, trimming,
 * 1-based search and copy, replacement, and pieces of '/'-separated paths. Every conversion goes
 * through AnsiCharToUnicode and UnicodeToAnsiChar, which share one table for bytes 0x80-0x9F;
 * every other byte is its own code point. A character with no cp1252 byte becomes '?'. File names
 * reach the file system as UTF-8.
 */
#include "platform/system/AnsiString.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Unicode of the cp1252 bytes 0x80-0x9F; the undefined ones keep their value.
constexpr char16_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks 1 to 4 bytes by the range of u; for example 0xE9 takes the two-byte branch: 0xC0|(0xE9>>6)
// = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18));
    out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

// Decodes one UTF-8 sequence; a malformed byte stands for itself (Latin-1),
// so text that was never UTF-8 still arrives readable.
char32_t NextUtf8(std::string_view s, size_t& i) {
  // Advances i by exactly the bytes consumed. Each branch also requires the smallest value that
  // its length can carry, so overlong forms such as C0 80 fall through to the one-byte fallback.
  // For example, C3 A9 gives 0xE9 and i += 2, while a lone 0xE9 with no continuation byte gives
  // 0xE9 and i += 1.
  unsigned char c = s[i];
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c < 0x80) { ++i; return c; }
  if ((c & 0xE0) == 0xC0 && cont(1)) {
    char32_t u = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
    if (u >= 0x80) { i += 2; return u; }
  } else if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    char32_t u = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    if (u >= 0x800) { i += 3; return u; }
  } else if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    char32_t u = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    if (u >= 0x10000 && u < 0x110000) { i += 4; return u; }
  }
  ++i;
  return c;
}

unsigned char ToAnsi(char32_t u) {
  int c = UnicodeToAnsiChar(u);
  return c < 0 ? '?' : static_cast<unsigned char>(c);
}

}  // namespace

// Bytes below 0x80 and from 0xA0 up map to the same code point, so only the 32 table bytes differ.
char16_t AnsiCharToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kHighTable[c - 0x80];
  return c;
}

// Searches the 32 table entries linearly. Anything else above 0x7F, including every code point
// past 0xFF, gives -1.
int UnicodeToAnsiChar(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return int(u);
  for (int i = 0; i < 32; ++i)
    if (kHighTable[i] == u) return 0x80 + i;
  return -1;
}

QString ToQString(std::string_view ansi) {
  // Each byte yields exactly one UTF-16 unit, so the uninitialized buffer is filled completely.
  QString out(qsizetype(ansi.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (size_t i = 0; i < ansi.size(); ++i) d[i] = QChar(AnsiCharToUnicode(static_cast<unsigned char>(ansi[i])));
  return out;
}

AnsiString FromQString(const QString& s) {
  AnsiString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t u = s[i].unicode();
    // Joins a surrogate pair first, so a character outside the BMP becomes one '?' rather than
    // two.
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      u = QChar::surrogateToUcs4(s[i], s[i + 1]);
      ++i;
    }
    out += char(ToAnsi(u));
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 8);
  for (unsigned char c : ansi) AppendUtf8(out, AnsiCharToUnicode(c));
  return out;
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
  AnsiString out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out += char(ToAnsi(NextUtf8(utf8, i)));
  return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out(ansi.size(), u'\0');
  for (size_t i = 0; i < ansi.size(); ++i) out[i] = AnsiCharToUnicode(static_cast<unsigned char>(ansi[i]));
  return out;
}

AnsiString Utf16ToAnsi(std::u16string_view s) {
  AnsiString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out += char(ToAnsi(u));
  }
  return out;
}

// Reads the literal as UTF-8 source text, so a non-ASCII letter in it becomes one cp1252 byte.
AnsiString operator""_a(const char* s, std::size_t n) { return Utf8ToAnsi(std::string_view(s, n)); }

// Latin-1 lowercase letters 0xE0-0xFE sit 0x20 above their capitals. 0xF7 has no case, and 0xFF is
// left to the switch because its capital lies in the 0x80-0x9F block.
unsigned char AnsiUpperChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return c - 32;  // à..þ except ÷
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

// 0xD7 is excluded because it has no case, like 0xF7 in AnsiUpperChar.
unsigned char AnsiLowerChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

// Folds only ASCII letters; every other byte is copied unchanged.
AnsiString UpperCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c -= 32;
  return out;
}

AnsiString LowerCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c += 32;
  return out;
}

AnsiString AnsiUpperCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out) c = char(AnsiUpperChar(static_cast<unsigned char>(c)));
  return out;
}

AnsiString AnsiLowerCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out) c = char(AnsiLowerChar(static_cast<unsigned char>(c)));
  return out;
}

namespace {
// Returns the difference of the first folded bytes that differ; on a common prefix, the shorter
// string sorts first with -1. For example, "ab" against "abc" gives -1.
template <typename Fold>
int CompareFolded(std::string_view a, std::string_view b, Fold fold) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = fold(static_cast<unsigned char>(a[i]));
    int y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  return int(a.size() > b.size()) - int(a.size() < b.size());
}
int AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
}  // namespace

int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AsciiUpper); }
// Compares lengths first, so strings of different length are rejected without a scan.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }
int AnsiCompareText(std::string_view a, std::string_view b) {
  return CompareFolded(a, b, [](unsigned char c) { return int(AnsiUpperChar(c)); });
}
bool AnsiSameText(std::string_view a, std::string_view b) { return a.size() == b.size() && AnsiCompareText(a, b) == 0; }
int CompareStr(std::string_view a, std::string_view b) {
  return CompareFolded(a, b, [](unsigned char c) { return int(c); });
}

// Treats every byte up to 0x20, control characters included, as blank; 0xA0 and other high bytes
// are kept.
AnsiString Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return AnsiString(s.substr(b, e - b));
}

AnsiString TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return AnsiString(s.substr(b));
}

AnsiString TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return AnsiString(s.substr(0, e));
}

// Returns a 1-based position, with 0 for "not found" and for an empty sub.
int Pos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

// Treats an index below 1 as 1 and clips count to what remains; for example, Copy("hello", 4, 10)
// starts at offset 3 and takes min(10, 2) = 2 bytes, giving "lo".
AnsiString Copy(std::string_view s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || size_t(index) > s.size()) return {};
  size_t start = size_t(index - 1);
  return AnsiString(s.substr(start, std::min<size_t>(size_t(count), s.size() - start)));
}

AnsiString IntToStr(int64_t v) { return std::to_string(v); }

AnsiString IntToHex(uint64_t v, int digits) {
  char buf[32];
  // Zero-pads to the clamped 0-16 digits but never truncates, so IntToHex(255, 4) gives "00FF" and
  // IntToHex(255, 1) gives "FF".
  std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(digits, 0, 16), static_cast<unsigned long long>(v));
  return buf;
}

AnsiString StringOfChar(char c, int count) { return count > 0 ? AnsiString(size_t(count), c) : AnsiString(); }

// Scans left to right and replaces non-overlapping matches. Once a single replacement is done, the
// rest is copied byte by byte. ignoreCase folds only ASCII letters.
AnsiString StringReplace(std::string_view s, std::string_view from, std::string_view to, bool all, bool ignoreCase) {
  // Returns s unchanged for an empty pattern, which would otherwise match at every position.
  if (from.empty()) return AnsiString(s);
  AnsiString out;
  out.reserve(s.size());
  size_t i = 0;
  bool done = false;
  while (i < s.size()) {
    if (!done && i + from.size() <= s.size() &&
        (ignoreCase ? SameText(s.substr(i, from.size()), from) : s.substr(i, from.size()) == from)) {
      out += to;
      i += from.size();
      if (!all) done = true;
    } else {
      out += s[i++];
    }
  }
  return out;
}

AnsiString ExtractFilePath(std::string_view f) {
  // The result keeps the trailing '/'; a name with no '/' gives an empty path.
  size_t p = f.find_last_of('/');
  return p == std::string_view::npos ? AnsiString() : AnsiString(f.substr(0, p + 1));
}

AnsiString ExtractFileName(std::string_view f) {
  size_t p = f.find_last_of('/');
  return AnsiString(p == std::string_view::npos ? f : f.substr(p + 1));
}

AnsiString ExtractFileExt(std::string_view f) {
  // Looks for the last '.' or '/', so a dot inside a directory name ("dir.x/file") gives no
  // extension, and "a.tar.gz" gives ".gz".
  size_t p = f.find_last_of("./");
  if (p == std::string_view::npos || f[p] != '.') return {};
  return AnsiString(f.substr(p));
}

AnsiString IncludeTrailingPathDelimiter(std::string_view path) {
  AnsiString out(path);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string AnsiToFileSystem(std::string_view ansi) { return AnsiToUtf8(ansi); }
AnsiString FileSystemToAnsi(std::string_view fsName) { return Utf8ToAnsi(fsName); }

bool FileExists(std::string_view ansiFileName) {
  struct stat st;
  std::string fs = AnsiToFileSystem(ansiFileName);
  // stat follows symbolic links; only a regular file counts, so a directory or a failed stat gives
  // false.
  return ::stat(fs.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
