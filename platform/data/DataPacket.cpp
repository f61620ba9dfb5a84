#include "platform/data/DataPacket.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

[[noreturn]] void BadPacket(std::string_view why) { throw EDatabaseError(FormatMessage(DataMessages::BadDataPacket, why)); }

// The deepest element of a packet: DATAPACKET, METADATA, FIELDS, FIELD, and
// one level for what a field or a row may hold, which is passed over.
constexpr int kDeepestElement = 5;
constexpr const char* kTooDeep = "elementi annidati oltre la struttura del file dei dati";

// Every record holds a value for each field, also where its row has none.
// A row element takes six bytes, a field definition some thirty: packets of
// a thousand fields and rows without values would fill gigabytes from a
// small file. Real packets hold far fewer values than bytes: a packet may
// hold this many per byte, or a million values whatever its size, which
// leaves room for rows that carry a few of many fields.
constexpr size_t kValuesPerByte = 4;
constexpr size_t kValuesAnyPacket = size_t(1) << 20;

// A row carries a field in an attribute named after it (and its state in one
// more), and an element may have at most this many attributes (see
// CheckMarkup): so many fields, and no more, can be read back.
constexpr int kMostAttributes = 1024;
constexpr int kMostFields = kMostAttributes - 1;

// Field types ------------------------------------------------------------

struct TypeName {
  TFieldType type;
  const char* fieldtype;
  const char* subtype;  // nullptr: none
};

// The names written for each type; the reader takes these and a few more.
constexpr TypeName kTypeNames[] = {
    {ftString, "string", nullptr},       {ftSmallint, "i2", nullptr},          {ftInteger, "i4", nullptr},
    {ftWord, "ui2", nullptr},            {ftAutoInc, "i4", "Autoinc"},         {ftBoolean, "boolean", nullptr},
    {ftFloat, "r8", nullptr},            {ftCurrency, "r8", "Money"},          {ftBCD, "fixed", nullptr},
    {ftDate, "date", nullptr},           {ftTime, "time", nullptr},            {ftDateTime, "dateTime", nullptr},
    {ftBlob, "bin.hex", "Binary"},       {ftMemo, "bin.hex", "Text"},          {ftGraphic, "bin.hex", "Graphics"},
    {ftFmtMemo, "bin.hex", "Formatted"}, {ftParadoxOle, "bin.hex", "Ole"},     {ftDBaseOle, "bin.hex", "dBASEOle"},
    {ftTypedBinary, "bin.hex", "TypedBinary"},
};

const TypeName* NameOfType(TFieldType t) {
  for (const TypeName& n : kTypeNames)
    if (n.type == t) return &n;
  return nullptr;
}

TFieldType TypeOfName(const QString& fieldtype, const QString& subtype) {
  auto is = [&](const char* s) { return fieldtype.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
  auto sub = [&](const char* s) { return subtype.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
  if (is("string") || is("string.uni")) return ftString;
  if (is("i1") || is("ui1") || is("i2")) return ftSmallint;
  if (is("ui2")) return ftWord;
  if (is("i4") || is("ui4")) return sub("Autoinc") ? ftAutoInc : ftInteger;
  if (is("boolean")) return ftBoolean;
  if (is("r8") || is("r4")) return sub("Money") ? ftCurrency : ftFloat;
  if (is("fixed") || is("fixedFMT")) return ftBCD;
  if (is("date")) return ftDate;
  if (is("time")) return ftTime;
  if (is("dateTime") || is("SQLdateTime")) return ftDateTime;
  if (is("bin.hex")) {
    if (sub("Text") || sub("WideText")) return ftMemo;
    if (sub("Graphics")) return ftGraphic;
    if (sub("Formatted")) return ftFmtMemo;
    if (sub("Ole")) return ftParadoxOle;
    if (sub("dBASEOle")) return ftDBaseOle;
    if (sub("TypedBinary")) return ftTypedBinary;
    return ftBlob;
  }
  return ftUnknown;
}

// Writing ----------------------------------------------------------------

void AppendNumber(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// ASCII as it stands except the markup characters; everything else as a
// character reference of its Unicode value. The C0 controls XML cannot
// carry at all (other than tab, line feed and carriage return) become '?',
// so that a file we write is always one we can read back.
void AppendEscaped(std::string& out, std::string_view ansi) {
  for (unsigned char c : ansi) {
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += '?';
    } else {
      out += "&#";
      AppendNumber(out, int64_t(AnsiCharToUnicode(c)));
      out += ';';
    }
  }
}

void AppendDouble(std::string& out, double d) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, r.ptr);
}

void AppendCurrency(std::string& out, Currency c) {
  int64_t v = c.Value;
  uint64_t a = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  if (v < 0) out += '-';
  out += std::to_string(a / 10000);
  unsigned frac = unsigned(a % 10000);
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", frac);
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    out += f;
  }
}

void AppendDateTime(std::string& out, TDateTime d, TFieldType type) {
  char buf[40];
  int y = 0, mo = 0, dd = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (type != ftTime) DecodeDate(d, y, mo, dd);
  if (type != ftDate) DecodeTime(d, h, mi, s, ms);
  if (type == ftDate)
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, mo, dd);
  else if (type == ftTime)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%03d", h, mi, s, ms);
  else
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d:%02d:%02d%03d", y, mo, dd, h, mi, s, ms);
  out += buf;
}

void AppendValue(std::string& out, const Variant& v, const TFieldDef& d) {
  switch (d.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: AppendNumber(out, v.AsInteger()); return;
    case ftBoolean: out += v.AsBoolean() ? "TRUE" : "FALSE"; return;
    case ftFloat:
    case ftCurrency: AppendDouble(out, v.AsDouble()); return;
    case ftBCD: AppendCurrency(out, v.AsCurrency()); return;
    case ftDate:
    case ftTime:
    case ftDateTime: AppendDateTime(out, v.AsDate(), d.DataType); return;
    case ftMemo:
    case ftFmtMemo:
    case ftString: AppendEscaped(out, v.AsString()); return;
    default: {
      const AnsiString& bytes = v.RawString();
      QByteArray b64 = QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64();
      out.append(b64.constData(), size_t(b64.size()));
      return;
    }
  }
}

bool IsXmlName(std::string_view s) {
  if (s.empty()) return false;
  auto start = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!start((unsigned char)s[0])) return false;
  for (unsigned char c : s)
    if (!start(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  return true;
}

// Reading ----------------------------------------------------------------

AnsiString Ansi(QStringView v) { return FromQString(v.toString()); }

bool ParseInt(QStringView t, int64_t& v) {
  QByteArray a = t.toLatin1();
  auto r = std::from_chars(a.constData(), a.constData() + a.size(), v);
  return r.ec == std::errc() && r.ptr == a.constData() + a.size();
}

bool ParseDouble(QStringView t, double& v) {
  QByteArray a = t.trimmed().toLatin1();
  const char* b = a.constData();
  const char* e = b + a.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// "hh:nn:ss" with optional milliseconds, "zzz" or ".zzz".
bool ParseTime(QStringView t, TDateTime& v) {
  if (t.size() < 8 || t[2] != u':' || t[5] != u':') return false;
  int64_t h, m, s, ms = 0;
  if (!ParseInt(t.mid(0, 2), h) || !ParseInt(t.mid(3, 2), m) || !ParseInt(t.mid(6, 2), s)) return false;
  QStringView rest = t.mid(8);
  if (!rest.isEmpty() && rest[0] == u'.') rest = rest.mid(1);
  if (!rest.isEmpty()) {
    if (rest.size() > 3 || !ParseInt(rest, ms)) return false;
    for (qsizetype i = rest.size(); i < 3; ++i) ms *= 10;
  }
  return TryEncodeTime(int(h), int(m), int(s), int(ms), v);
}

// "yyyymmdd" or "yyyy-mm-dd".
bool ParseDate(QStringView t, TDateTime& v) {
  int64_t y, m, d;
  if (t.size() == 8) {
    if (!ParseInt(t.mid(0, 4), y) || !ParseInt(t.mid(4, 2), m) || !ParseInt(t.mid(6, 2), d)) return false;
  } else if (t.size() == 10 && t[4] == u'-' && t[7] == u'-') {
    if (!ParseInt(t.mid(0, 4), y) || !ParseInt(t.mid(5, 2), m) || !ParseInt(t.mid(8, 2), d)) return false;
  } else {
    return false;
  }
  return TryEncodeDate(int(y), int(m), int(d), v);
}

bool ParseValue(QStringView t, const TFieldDef& d, Variant& out) {
  switch (d.DataType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo: out = Variant(Ansi(t)); return true;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
      int64_t v;
      if (!ParseInt(t.trimmed(), v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
      out = Variant(int(v));
      return true;
    }
    case ftBoolean:
      if (t.compare(u"TRUE", Qt::CaseInsensitive) == 0 || t == u"1") {
        out = Variant(true);
        return true;
      }
      if (t.compare(u"FALSE", Qt::CaseInsensitive) == 0 || t == u"0") {
        out = Variant(false);
        return true;
      }
      return false;
    case ftFloat:
    case ftCurrency: {
      double v;
      if (!ParseDouble(t, v)) return false;
      out = Variant(v);
      return true;
    }
    case ftBCD: {
      double v;
      if (!ParseDouble(t, v) || std::fabs(v) >= 9.2e14) return false;
      out = Variant(Currency::FromDouble(v));
      return true;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime date = 0, time = 0;
      if (d.DataType == ftDate) {
        if (!ParseDate(t, date)) return false;
      } else if (d.DataType == ftTime) {
        if (!ParseTime(t, time)) return false;
      } else {
        qsizetype sep = t.indexOf(u'T');
        if (sep < 0) {
          if (!ParseDate(t, date)) return false;
        } else if (!ParseDate(t.left(sep), date) || !ParseTime(t.mid(sep + 1), time)) {
          return false;
        }
      }
      // Days before the origin count down while the time of day counts up.
      out = Variant::FromDate(date < 0 ? date - time : date + time);
      return true;
    }
    default: {
      auto r = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!r) return false;
      out = r.decoded.isEmpty() ? Variant::Null() : Variant(AnsiString(r.decoded.constData(), size_t(r.decoded.size())));
      return true;
    }
  }
}

// A byte sequence that is not UTF-8: its offset, or npos when all of it is.
// Overlong forms, surrogates and code points past U+10FFFF count as invalid,
// as they do for the XML reader.
size_t FirstInvalidUtf8(std::string_view s) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = uchar(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (n - i <= size_t(more)) return i;
    const unsigned second = uchar(s[i + 1]);
    if (second < lo || second > hi) return i;
    for (int k = 2; k <= more; ++k)
      if ((uchar(s[i + size_t(k)]) & 0xC0) != 0x80) return i;
    i += size_t(more) + 1;
  }
  return std::string_view::npos;
}

// A packet in UTF-16 or UTF-32, told as the XML reader tells them: by a
// byte-order mark, or by the NULs beside the first '<'. UTF-32 is tried
// first, since its little-endian mark starts like UTF-16's.
struct WideForm {
  QStringConverter::Encoding encoding;
  size_t mark;         // the bytes of the byte-order mark, 0 without one
  const char* family;  // the names a declaration may give it
  const char* name;
};

std::optional<WideForm> WideFormOf(std::string_view bytes) {
  auto starts = [&](std::string_view head) { return bytes.substr(0, head.size()) == head; };
  using namespace std::string_view_literals;
  if (starts("\xFF\xFE\0\0"sv)) return WideForm{QStringConverter::Utf32LE, 4, "utf-32", "utf-32le"};
  if (starts("\0\0\xFE\xFF"sv)) return WideForm{QStringConverter::Utf32BE, 4, "utf-32", "utf-32be"};
  if (starts("<\0\0\0"sv)) return WideForm{QStringConverter::Utf32LE, 0, "utf-32", "utf-32le"};
  if (starts("\0\0\0<"sv)) return WideForm{QStringConverter::Utf32BE, 0, "utf-32", "utf-32be"};
  if (starts("\xFF\xFE"sv)) return WideForm{QStringConverter::Utf16LE, 2, "utf-16", "utf-16le"};
  if (starts("\xFE\xFF"sv)) return WideForm{QStringConverter::Utf16BE, 2, "utf-16", "utf-16be"};
  if (starts("<\0"sv)) return WideForm{QStringConverter::Utf16LE, 0, "utf-16", "utf-16le"};
  if (starts("\0<"sv)) return WideForm{QStringConverter::Utf16BE, 0, "utf-16", "utf-16be"};
  return std::nullopt;
}

// The XML reader compares each attribute of an element with every other one
// it holds: an element of thousands of attributes costs millions of steps,
// and a file of such elements hours. So before the reader sees the text, the
// attributes of every start tag are counted (the '=' signs outside quoted
// values), and the depth of the elements too, so that a file of endless
// nesting is refused at its start rather than counted to its end. Comments,
// character data and processing instructions are passed over; a document
// type, which the reader reports before any element and which is refused
// then, ends the count.
template <typename Ch>
void CheckMarkup(std::basic_string_view<Ch> text) {
  const size_t n = text.size();
  auto at = [&](size_t i, std::string_view s) {
    if (n - i < s.size()) return false;
    for (size_t k = 0; k < s.size(); ++k)
      if (text[i + k] != Ch(s[k])) return false;
    return true;
  };
  auto skipPast = [&](size_t i, std::string_view end) {
    for (; i < n; ++i)
      if (text[i] == Ch(end[0]) && at(i, end)) return i + end.size();
    return n;
  };
  int depth = 0;
  size_t i = 0;
  while (i < n) {
    if (text[i++] != Ch('<') || i == n) continue;
    const Ch next = text[i];
    if (next == Ch('!')) {
      if (at(i, "!--")) i = skipPast(i + 3, "-->");
      else if (at(i, "![CDATA[")) i = skipPast(i + 8, "]]>");
      else return;
    } else if (next == Ch('?')) {
      i = skipPast(i + 1, "?>");
    } else if (next == Ch('/')) {
      --depth;
    } else {
      if (++depth > kDeepestElement) BadPacket(kTooDeep);
      int count = 0;
      Ch quote = 0;
      for (; i < n; ++i) {
        const Ch c = text[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == Ch('"') || c == Ch('\'')) {
          quote = c;
        } else if (c == Ch('=')) {
          if (++count > kMostAttributes) BadPacket("elemento con pi\xF9 di " + IntToStr(kMostAttributes) + " attributi");
        } else if (c == Ch('>')) {
          if (text[i - 1] == Ch('/')) --depth;  // an element closed at once
          break;
        }
      }
    }
  }
}

// The encoding named in the XML declaration, in small letters; empty when
// the file declares none.
std::string DeclaredEncoding(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, std::min<size_t>(bytes.size(), 200));
  const size_t open = head.rfind("<?xml", 5);
  const size_t end = head.find("?>");
  if (open == std::string_view::npos || end == std::string_view::npos || end < open) return {};
  const std::string decl = LowerCase(head.substr(open, end - open));
  const size_t at = decl.find("encoding");
  if (at == std::string::npos) return {};
  const size_t q = decl.find_first_of("\"'", at);
  if (q == std::string::npos) return {};
  const size_t close = decl.find(decl[q], q + 1);
  if (close == std::string::npos) return {};
  return decl.substr(q + 1, close - q - 1);
}

// A declaration naming UTF-16 or UTF-32 over bytes that are in another form
// (single bytes, or the other width or byte order) is damaged: the text read
// is the one the bytes' form gives, and a file meant as the other would be
// read as something its writer never wrote. family/name are empty for single
// bytes, which no such declaration fits.
void CheckWideDeclaration(std::string_view declared, std::string_view family, std::string_view name) {
  const bool wide = declared.substr(0, 6) == "utf-16" || declared.substr(0, 6) == "utf-32";
  if (wide && declared != family && declared != name)
    BadPacket("testo non scritto nella codifica " + UpperCase(declared) + " dichiarata");
}

// Whether single-byte text is cp1252 or UTF-8: files from older writers
// hold raw cp1252 bytes and declare no encoding, others declare a
// single-byte one. A declared encoding is followed: a file that declares
// UTF-8 (or starts with its byte-order mark) and holds a byte that is not
// UTF-8 is damaged, and read as cp1252 it would come back with every
// accented letter turned into two (and be saved so).
bool NeedsAnsiDecoding(std::string_view bytes) {
  const bool utf8Mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  const std::string declared = DeclaredEncoding(utf8Mark ? bytes.substr(3) : bytes);
  CheckWideDeclaration(declared, {}, {});
  const bool utf8 = utf8Mark || declared == "utf-8" || declared == "utf8";
  if (!utf8 && !declared.empty()) return true;
  const size_t bad = FirstInvalidUtf8(bytes);
  if (bad == std::string_view::npos) return false;
  if (!utf8) return true;
  const auto line = std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(bad), '\n') + 1;
  BadPacket("carattere non valido per la codifica UTF-8 dichiarata (riga " + IntToStr(int64_t(line)) + ")");
}

// The packet's text, decoded here once. The markup check and the XML reader
// both read this same text (a reader given a string keeps to it, whatever
// encoding its declaration names): were the reader to decode the bytes
// itself, a byte that is a quote to one and part of a wider character to the
// other would hide from the check a row the reader then takes hours over.
QString PacketText(std::string_view bytes) {
  if (const std::optional<WideForm> wide = WideFormOf(bytes)) {
    // The mark is dropped here and nothing else: a second one is text.
    QStringDecoder decoder(wide->encoding, QStringConverter::Flag::ConvertInitialBom);
    const std::string_view body = bytes.substr(wide->mark);
    QString text = decoder(QByteArrayView(body.data(), qsizetype(body.size())));
    const QByteArray head = QStringView(text).first(std::min<qsizetype>(text.size(), 200)).toLatin1();
    CheckWideDeclaration(DeclaredEncoding(std::string_view(head.constData(), size_t(head.size()))), wide->family, wide->name);
    return text;
  }
  if (NeedsAnsiDecoding(bytes)) return ToQString(bytes);
  const std::string_view body = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
  return QString::fromUtf8(body.data(), qsizetype(body.size()));
}

struct RawRow {
  int state = 0;
  std::vector<Variant> values;  // Empty where the row has no attribute
};

std::vector<std::vector<Variant>> MergeChangeLog(std::vector<RawRow>& raw, const QString& changeLog) {
  const int n = int(raw.size());
  std::vector<int> origin(static_cast<size_t>(n), -1);
  const QStringList parts = changeLog.split(u' ', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i + 2 < parts.size(); i += 3) {
    bool ok1, ok2, ok3;
    int row = parts[i].toInt(&ok1), orig = parts[i + 1].toInt(&ok2), state = parts[i + 2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3) BadPacket("CHANGE_LOG");
    if (row < 1 || row > n || orig < 0 || orig > n) BadPacket("CHANGE_LOG");
    if (orig > 0 && orig != row) origin[size_t(row - 1)] = orig - 1;
    if (raw[size_t(row - 1)].state == 0) raw[size_t(row - 1)].state = state;
  }
  // Each row's first version, the end of its chain of origins; a row whose
  // chain runs into a loop counts as its own start. Every chain is walked
  // once: a row met again gives the start it already has.
  constexpr int kUnknown = -1, kWalking = -2, kLoops = -3;
  std::vector<int> start(static_cast<size_t>(n), kUnknown);
  std::vector<int> path;
  for (int i = 0; i < n; ++i) {
    int r = i;
    while (start[size_t(r)] == kUnknown && origin[size_t(r)] >= 0) {
      start[size_t(r)] = kWalking;
      path.push_back(r);
      r = origin[size_t(r)];
    }
    int found;
    if (start[size_t(r)] == kWalking) found = kLoops;
    else if (start[size_t(r)] == kUnknown) found = start[size_t(r)] = r;  // no origin: a start
    else found = start[size_t(r)];
    for (int p : path) start[size_t(p)] = found;
    path.clear();
  }
  std::vector<int> root(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) root[size_t(i)] = start[size_t(i)] == kLoops ? i : start[size_t(i)];
  std::vector<std::vector<Variant>> merged(static_cast<size_t>(n));
  std::vector<bool> deleted(static_cast<size_t>(n), false);
  for (int i = 0; i < n; ++i) {
    int r = root[size_t(i)];
    if (raw[size_t(i)].state & 2) deleted[size_t(r)] = true;
    std::vector<Variant>& into = merged[size_t(r)];
    if (into.empty()) {
      into = std::move(raw[size_t(i)].values);
      continue;
    }
    for (size_t c = 0; c < into.size(); ++c)
      if (!raw[size_t(i)].values[c].IsEmpty()) into[c] = std::move(raw[size_t(i)].values[c]);
  }
  std::vector<std::vector<Variant>> rows;
  rows.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    if (root[size_t(i)] != i || deleted[size_t(i)]) continue;
    for (Variant& v : merged[size_t(i)])
      if (v.IsEmpty()) v = Variant::Null();
    rows.push_back(std::move(merged[size_t(i)]));
  }
  return rows;
}

}  // namespace

std::string WriteXmlDataPacket(const TFieldDefs& defs, const std::vector<std::vector<Variant>>& rows) {
  std::string out;
  out.reserve(256 + rows.size() * size_t(defs.Count()) * 24);
  out += "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const TFieldDef& d : defs) {
    const TypeName* tn = NameOfType(d.DataType);
    if (!tn || !IsXmlName(d.Name)) DatabaseError(DataMessages::FieldTypeMismatch, d.Name);
    out += "<FIELD attrname=\"";
    out += d.Name;
    out += "\" fieldtype=\"";
    out += tn->fieldtype;
    out += '"';
    if (d.DataType == ftBCD) {
      out += " DECIMALS=\"";
      AppendNumber(out, d.Precision);
      out += '"';
    }
    if (tn->subtype) {
      out += " SUBTYPE=\"";
      out += tn->subtype;
      out += '"';
    }
    if ((d.DataType == ftString || d.DataType == ftBCD) && d.Size > 0) {
      out += " WIDTH=\"";
      AppendNumber(out, d.Size);
      out += '"';
    }
    out += "/>";
  }
  out += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const std::vector<Variant>& row : rows) {
    out += "<ROW";
    for (int c = 0; c < defs.Count(); ++c) {
      const Variant& v = row[size_t(c)];
      if (v.IsNull() || v.IsEmpty()) continue;
      out += ' ';
      out += defs[c].Name;
      out += "=\"";
      AppendValue(out, v, defs[c]);
      out += '"';
    }
    out += "/>";
  }
  out += "</ROWDATA></DATAPACKET>";
  return out;
}

TDataPacket ReadXmlDataPacket(std::string_view bytes) {
  // Whole documents only: the reader is given all the text at once, so a
  // file cut short is an error, not a wait for more. The decoded text is let
  // go once the reader holds it.
  QXmlStreamReader xml = [&] {
    const QString text = PacketText(bytes);
    CheckMarkup(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    return QXmlStreamReader(text);
  }();
  // Packets use no namespaces: resolving them would only cost time.
  xml.setNamespaceProcessing(false);

  TDataPacket packet;
  std::vector<RawRow> raw;
  QString changeLog;
  bool sawRoot = false, sawFields = false;
  // Records hold a value for every field, present in the row or not.
  const size_t maxValues = std::max(kValuesPerByte * bytes.size(), kValuesAnyPacket);
  int depth = 0;
  int passedOver = 0;  // the depth of the field whose own elements are passed over

  auto fail = [&](std::string_view why) {
    BadPacket(why.empty() ? Utf8ToAnsi(xml.errorString().toStdString()) + " (riga " + IntToStr(xml.lineNumber()) + ")"
                          : AnsiString(why));
  };

  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    // A document type may declare entities, each of which a row may use any
    // number of times: a small file would grow into a huge one as it is
    // read. A data packet has none.
    if (token == QXmlStreamReader::DTD) fail("dichiarazione DOCTYPE non ammessa");
    if (token == QXmlStreamReader::EndElement) {
      if (--depth < passedOver) passedOver = 0;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    // Each open element costs the reader memory until it closes.
    if (++depth > kDeepestElement) fail(kTooDeep);
    if (passedOver) continue;
    const QStringView name = xml.name();
    if (!sawRoot) {
      if (name != u"DATAPACKET") fail("manca l'elemento DATAPACKET");
      sawRoot = true;
    } else if (name == u"FIELDS") {
      if (sawFields) fail("elemento FIELDS ripetuto");
      sawFields = true;
    } else if (name == u"FIELD") {
      if (!sawFields || !raw.empty()) fail("elemento FIELD fuori posto");
      const QXmlStreamAttributes a = xml.attributes();
      TFieldDef d;
      d.Name = Ansi(a.value(QLatin1String("attrname")));
      if (d.Name.empty()) d.Name = Ansi(a.value(QLatin1String("fieldname")));
      if (d.Name.empty()) fail("campo senza nome");
      // Rows carry each field as an attribute named after it: a name that
      // cannot be one could be read here but never written back.
      if (!IsXmlName(d.Name)) fail("nome di campo '" + d.Name + "' non valido");
      d.DataType = TypeOfName(a.value(QLatin1String("fieldtype")).toString(), a.value(QLatin1String("SUBTYPE")).toString());
      if (d.DataType == ftUnknown) fail("tipo '" + Ansi(a.value(QLatin1String("fieldtype"))) + "' del campo '" + d.Name + "' non gestito");
      int64_t w = 0;
      if (a.hasAttribute(QLatin1String("WIDTH")) && (!ParseInt(a.value(QLatin1String("WIDTH")), w) || w < 0 || w > 1 << 30))
        fail("larghezza non valida per il campo '" + d.Name + "'");
      d.Size = int(w);
      int64_t dec = 0;
      if (a.hasAttribute(QLatin1String("DECIMALS")) && (!ParseInt(a.value(QLatin1String("DECIMALS")), dec) || dec < 0 || dec > 64))
        fail("decimali non validi per il campo '" + d.Name + "'");
      d.Precision = int(dec);
      if (packet.Defs.IndexOf(d.Name) >= 0) fail("campo '" + d.Name + "' ripetuto");
      if (packet.Defs.Count() == kMostFields) fail("pi\xF9 di " + IntToStr(kMostFields) + " campi");
      packet.Defs.Add(d);
      // What a field holds (a nested data set's own fields) is not ours to read.
      passedOver = depth;
    } else if (name == u"PARAMS") {
      changeLog = xml.attributes().value(QLatin1String("CHANGE_LOG")).toString();
    } else if (name == u"ROW") {
      if (packet.Defs.Count() == 0) fail("riga senza definizione dei campi");
      if ((raw.size() + 1) * size_t(packet.Defs.Count()) > maxValues) fail("troppe righe senza valori per i campi definiti");
      RawRow row;
      row.values.assign(size_t(packet.Defs.Count()), Variant());
      for (const QXmlStreamAttribute& at : xml.attributes()) {
        const QStringView an = at.name();
        if (an == u"RowState") {
          int64_t s;
          if (!ParseInt(at.value(), s) || s < 0 || s > 0xFFFF) fail("RowState non valido");
          row.state = int(s);
          continue;
        }
        int c = packet.Defs.IndexOf(Ansi(an));
        if (c < 0) continue;
        const TFieldDef& d = packet.Defs[c];
        Variant v;
        if (at.value().isEmpty() && d.DataType != ftString && d.DataType != ftMemo && d.DataType != ftFmtMemo)
          v = Variant::Null();
        else if (!ParseValue(at.value(), d, v))
          fail("valore '" + Ansi(at.value()) + "' non valido per il campo '" + d.Name + "'");
        row.values[size_t(c)] = std::move(v);
      }
      raw.push_back(std::move(row));
    }
  }
  if (xml.hasError()) fail({});
  if (!sawRoot) fail("manca l'elemento DATAPACKET");
  if (packet.Defs.Count() == 0) fail("nessun campo definito");
  packet.Rows = MergeChangeLog(raw, changeLog);
  return packet;
}
