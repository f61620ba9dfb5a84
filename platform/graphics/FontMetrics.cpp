/*
 * Computes text metrics in the style GDI reports, straight from the tables of font files that
 * fontconfig picks. TFontFace::Load reads a file (or one face of a collection) and keeps its
 * design-unit values, advances and a full BMP character-to-glyph table. TFontInfo scales these to
 * a pixel size once, filling the text metrics and per-byte advance tables that width queries use.
 * TFontMetricsService turns a face name, height and style into a TFontInfo through aliases, a
 * fontconfig match and caches keyed by name, file and size. Every public call holds one mutex, and
 * cached entries are only ever added, so returned references stay valid while the service lives.
 */
#include "platform/graphics/FontMetrics.h"

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QFile>
#include <QRawFont>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/system/Exceptions.h"

// ---------------------------------------------------------------------------
// One font file and the tables the metrics need. Everything is read from the
// file's own tables (not from a rasteriser), so the numbers are the same on
// every machine that has the same font file.

class TFontFace {
 public:
  std::string file;
  std::string family;
  QByteArray data;  // the whole file, also handed to QRawFont for drawing
  // Units per em; every design value below is scaled by ppem/upm.
  int upm = 2048;
  int winAscent = 0, winDescent = 0;
  int hheaAscender = 0, hheaDescender = 0, hheaLineGap = 0, advanceWidthMax = 0;
  int avgCharWidth = 0;
  int weightClass = 400;
  bool italic = false;
  bool fixedPitch = false;
  int underlinePos = 0, underlineThickness = 0;   // design units (post)
  int strikeoutPos = 0, strikeoutSize = 0;        // design units (OS/2)
  // Only the long metrics of hmtx are stored; glyphs past them take the last advance in Advance.
  std::vector<uint16_t> advances;                 // hmtx, per glyph
  std::map<int, std::pair<int, int>> vdmx;        // ppem -> (yMax, -yMin)
  // cmap: BMP segments (format 4) or groups (format 12), folded into one
  // sorted list of [start, end] -> glyph = start glyph + (c - start) or a
  // per-code lookup table for the BMP.
  std::vector<uint16_t> bmpGlyphs;  // 65536 entries, 0 = missing

  // Glyph 0 (missing) whenever no usable cmap was found.
  uint16_t Glyph(char16_t c) const { return bmpGlyphs.empty() ? 0 : bmpGlyphs[c]; }
  // Glyphs beyond the stored advances share the last one, as hmtx allows for trailing glyphs of
  // equal width.
  int Advance(uint32_t glyph) const {
    if (advances.empty()) return 0;
    return glyph < advances.size() ? advances[glyph] : advances.back();
  }

  // Returns null when the file cannot be read or lacks head, hhea, hmtx or cmap, or has an
  // out-of-range units-per-em.
  static std::shared_ptr<TFontFace> Load(const std::string& file, int index, const std::string& family);
};

namespace {

// Big-endian reads with bounds checks: any read that would leave the buffer returns 0, so damaged
// fonts yield zeros instead of stray memory.
struct Reader {
  const uint8_t* p;
  size_t n;
  // Written as len <= n - off so that off + len cannot overflow.
  bool Has(size_t off, size_t len) const { return off <= n && len <= n - off; }
  uint8_t U8(size_t off) const { return Has(off, 1) ? p[off] : 0; }
  uint16_t U16(size_t off) const { return Has(off, 2) ? uint16_t(p[off] << 8 | p[off + 1]) : 0; }
  int16_t S16(size_t off) const { return int16_t(U16(off)); }
  uint32_t U32(size_t off) const {
    return Has(off, 4) ? (uint32_t(p[off]) << 24 | uint32_t(p[off + 1]) << 16 | uint32_t(p[off + 2]) << 8 | p[off + 3])
                       : 0;
  }
};

struct TableRef {
  size_t off = 0, len = 0;
  bool ok = false;
};

// The table directory has a 12-byte header followed by 16-byte records: tag, checksum, offset,
// length. A table whose range falls outside the file counts as absent.
TableRef FindTable(const Reader& r, size_t dirOff, const char* tag) {
  uint16_t numTables = r.U16(dirOff + 4);
  for (uint16_t i = 0; i < numTables; ++i) {
    size_t e = dirOff + 12 + size_t(i) * 16;
    if (!r.Has(e, 16)) break;
    if (std::memcmp(r.p + e, tag, 4) == 0) {
      TableRef t{r.U32(e + 8), r.U32(e + 12), true};
      if (!r.Has(t.off, t.len)) return {};
      return t;
    }
  }
  return {};
}

// Picks the best subtable by score: format 12 from platform 3 encoding 10, then any
// Unicode-platform format 12, then platform 3 encoding 1 format 4, then Unicode-platform format 4.
// If nothing scores, out stays empty.
void ParseCmap(const Reader& r, TableRef cmap, std::vector<uint16_t>& out) {
  if (!cmap.ok) return;
  Reader t{r.p + cmap.off, cmap.len};
  uint16_t n = t.U16(2);
  size_t best = 0;
  int bestScore = 0;
  for (uint16_t i = 0; i < n; ++i) {
    size_t e = 4 + size_t(i) * 8;
    uint16_t platform = t.U16(e), encoding = t.U16(e + 2);
    uint32_t off = t.U32(e + 4);
    uint16_t format = t.U16(off);
    int score = 0;
    if (platform == 3 && encoding == 10 && format == 12) score = 4;
    else if (platform == 0 && format == 12) score = 3;
    else if (platform == 3 && encoding == 1 && format == 4) score = 2;
    else if (platform == 0 && format == 4) score = 1;
    if (score > bestScore && t.Has(off, 8)) { bestScore = score; best = off; }
  }
  if (bestScore == 0) return;
  // The table is allocated as soon as a subtable is chosen, even if it maps nothing.
  out.assign(65536, 0);
  uint16_t format = t.U16(best);
  if (format == 4) {
    // A stated length running past the table is replaced by the rest of the cmap.
    size_t len = t.U16(best + 2);
    if (!t.Has(best, len)) len = cmap.len - best;
    Reader s{t.p + best, len};
    uint16_t segX2 = s.U16(6);
    // Format 4 layout: segCountX2 at 6, end codes from 14, a 2-byte pad, then start codes, deltas
    // and range offsets, each segCountX2 bytes.
    size_t ends = 14, starts = ends + segX2 + 2, deltas = starts + segX2, rangeOffs = deltas + segX2;
    for (size_t k = 0; k < segX2; k += 2) {
      uint16_t end = s.U16(ends + k), start = s.U16(starts + k);
      int16_t delta = s.S16(deltas + k);
      uint16_t ro = s.U16(rangeOffs + k);
      if (start > end) continue;
      for (uint32_t c = start; c <= end; ++c) {
        uint16_t g;
        if (ro == 0) {
          // The delta is added modulo 65536, so a negative delta wraps as the format intends.
          g = uint16_t(c + uint16_t(delta));
        } else {
          // The range offset counts from the position of its own entry, so the glyph array index
          // is that entry's address plus ro plus two bytes per code.
          size_t gi = rangeOffs + k + ro + 2 * (c - start);
          g = s.U16(gi);
          if (g != 0) g = uint16_t(g + uint16_t(delta));
        }
        // U+FFFF is the format's closing sentinel and is left unmapped.
        if (c != 0xFFFF) out[c] = g;
      }
    }
  } else if (format == 12) {
    // Format 12 keeps its 32-bit length at offset 4 and numGroups at 12, with 12-byte groups from
    // 16.
    uint32_t len = t.U32(best + 4);
    if (!t.Has(best, len)) len = uint32_t(cmap.len - best);
    Reader s{t.p + best, len};
    uint32_t groups = s.U32(12);
    for (uint32_t gI = 0; gI < groups; ++gI) {
      size_t e = 16 + size_t(gI) * 12;
      if (!s.Has(e, 12)) break;
      uint32_t start = s.U32(e), end = s.U32(e + 4), glyph = s.U32(e + 8);
      // Codes above the BMP are dropped and ends are clamped to 0xFFFF, since the table has 65536
      // slots. The 32-bit counter cannot wrap at 0xFFFF.
      if (start > 0xFFFF) continue;
      if (end > 0xFFFF) end = 0xFFFF;
      for (uint32_t c = start; c <= end; ++c) out[c] = uint16_t(glyph + (c - start));
    }
  }
}

// Reads the first group whose ratio record is the 0,0,0 default or a 1:1 aspect. Its 6-byte
// records (height, yMax, yMin) become ppem -> (ascent, descent), and later groups are ignored.
void ParseVdmx(const Reader& r, TableRef t, std::map<int, std::pair<int, int>>& out) {
  if (!t.ok) return;
  Reader v{r.p + t.off, t.len};
  uint16_t numRatios = v.U16(4);
  size_t offsets = 6 + size_t(numRatios) * 4;
  for (uint16_t i = 0; i < numRatios; ++i) {
    size_t e = 6 + size_t(i) * 4;
    uint8_t xr = v.U8(e + 1), ys = v.U8(e + 2), ye = v.U8(e + 3);
    bool oneToOne = (xr == 0 && ys == 0 && ye == 0) || (xr == 1 && ys <= 1 && ye >= 1);
    if (!oneToOne) continue;
    // Group offsets follow the 4-byte ratio records. Each group opens with a 4-byte header whose
    // first field is the record count.
    size_t g = v.U16(offsets + size_t(i) * 2);
    uint16_t recs = v.U16(g);
    for (uint16_t k = 0; k < recs; ++k) {
      size_t re = g + 4 + size_t(k) * 6;
      if (!v.Has(re, 6)) break;
      out[v.U16(re)] = {v.S16(re + 2), -v.S16(re + 4)};
    }
    return;
  }
}

// Example: design 1854 at 16 ppem with upm 2048 gives num 59328 and den 4096; (59328 + 2048) /
// 4096 = 14, and 14.48 rounds down. Adding upm, which is half of den, does the rounding.
int RoundScaled(int64_t design, int ppem, int upm) {
  // design * ppem / upm rounded half away from zero
  int64_t num = design * ppem * 2;
  int64_t den = int64_t(upm) * 2;
  if (num >= 0) return int((num + upm) / den);
  return -int((-num + upm) / den);
}

}  // namespace

std::shared_ptr<TFontFace> TFontFace::Load(const std::string& file, int index, const std::string& family) {
  QFile f(QString::fromStdString(file));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  auto face = std::make_shared<TFontFace>();
  face->file = file;
  face->family = family;
  face->data = f.readAll();
  Reader r{reinterpret_cast<const uint8_t*>(face->data.constData()), size_t(face->data.size())};
  size_t dir = 0;
  // In a collection the face count is at 8 and directory offsets start at 12; an out-of-range
  // index falls back to the first face.
  if (r.Has(0, 12) && std::memcmp(r.p, "ttcf", 4) == 0) {
    uint32_t count = r.U32(8);
    if (index < 0 || uint32_t(index) >= count) index = 0;
    dir = r.U32(12 + size_t(index) * 4);
  }
  if (!r.Has(dir, 12)) return nullptr;
  TableRef head = FindTable(r, dir, "head"), hhea = FindTable(r, dir, "hhea"), hmtx = FindTable(r, dir, "hmtx"),
           os2 = FindTable(r, dir, "OS/2"), post = FindTable(r, dir, "post"), cmap = FindTable(r, dir, "cmap"),
           vdmx = FindTable(r, dir, "VDMX");
  if (!head.ok || !hhea.ok || !hmtx.ok || !cmap.ok) return nullptr;
  // unitsPerEm sits at offset 18 of head. Values outside 16–16384 reject the face, so later
  // divisions never see 0.
  face->upm = r.U16(head.off + 18);
  if (face->upm < 16 || face->upm > 16384) return nullptr;
  face->hheaAscender = r.S16(hhea.off + 4);
  face->hheaDescender = r.S16(hhea.off + 6);
  face->hheaLineGap = r.S16(hhea.off + 8);
  face->advanceWidthMax = r.U16(hhea.off + 10);
  uint16_t numHMetrics = r.U16(hhea.off + 34);
  // The metric count is clamped so every 4-byte record lies inside hmtx.
  if (size_t(numHMetrics) * 4 > hmtx.len) numHMetrics = uint16_t(hmtx.len / 4);
  face->advances.resize(numHMetrics);
  for (uint16_t i = 0; i < numHMetrics; ++i) face->advances[i] = r.U16(hmtx.off + size_t(i) * 4);
  // The OS/2 fields read need 78 bytes: xAvgCharWidth 2, usWeightClass 4, strikeout size and
  // position 26 and 28, fsSelection 62 (bit 0 italic), and usWinAscent and usWinDescent at 74 and
  // 76.
  if (os2.ok && os2.len >= 78) {
    face->avgCharWidth = r.S16(os2.off + 2);
    face->weightClass = r.U16(os2.off + 4);
    face->strikeoutSize = r.S16(os2.off + 26);
    face->strikeoutPos = r.S16(os2.off + 28);
    face->italic = (r.U16(os2.off + 62) & 1) != 0;
    face->winAscent = r.U16(os2.off + 74);
    face->winDescent = r.U16(os2.off + 76);
  } else {
    face->winAscent = face->hheaAscender;
    face->winDescent = -face->hheaDescender;
    face->strikeoutSize = face->upm / 20;
    face->strikeoutPos = face->upm / 4;
  }
  // post gives underline position and thickness at 8 and 10, and isFixedPitch at 12.
  if (post.ok && post.len >= 16) {
    face->underlinePos = r.S16(post.off + 8);
    face->underlineThickness = r.S16(post.off + 10);
    face->fixedPitch = r.U32(post.off + 12) != 0;
  }
  ParseCmap(r, cmap, face->bmpGlyphs);
  // The average width GDI reports is the classic weighted average of the
  // lower-case letters and the blank; newer fonts store an average over all
  // glyphs instead, so it is computed from the advances when they are there.
  static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                       56, 17, 4,  49, 56, 71,  31, 10, 18, 3,  18, 2, 166};
  int64_t weighted = 0;
  // All 26 lower-case letters and the blank must have glyphs. The weights sum to 1000, so dividing
  // by 1000 gives the weighted mean advance.
  bool complete = !face->bmpGlyphs.empty();
  for (int i = 0; i < 27 && complete; ++i) {
    uint16_t g = face->Glyph(i < 26 ? char16_t(u'a' + i) : u' ');
    if (g == 0) complete = false;
    weighted += int64_t(face->Advance(g)) * kWeights[i];
  }
  if (complete) face->avgCharWidth = int(weighted / 1000);
  // Half an em when no positive width is known.
  if (face->avgCharWidth <= 0) face->avgCharWidth = face->upm / 2;
  ParseVdmx(r, vdmx, face->vdmx);
  return face;
}

// ---------------------------------------------------------------------------

TFontInfo::TFontInfo(std::shared_ptr<const TFontFace> face, int ppem, bool syntheticBold, bool syntheticItalic)
    : face_(std::move(face)), ppem_(ppem), synthBold_(syntheticBold), synthItalic_(syntheticItalic) {
  const TFontFace& f = *face_;
  int asc, desc;
  // Device ascent and descent from VDMX for this exact ppem win over scaling the OS/2 values.
  auto v = f.vdmx.find(ppem);
  if (v != f.vdmx.end()) {
    asc = v->second.first;
    desc = v->second.second;
  } else {
    asc = RoundScaled(f.winAscent, ppem, f.upm);
    desc = RoundScaled(f.winDescent, ppem, f.upm);
  }
  tm_.tmAscent = asc;
  tm_.tmDescent = desc;
  tm_.tmHeight = asc + desc;
  tm_.tmInternalLeading = std::max(0, tm_.tmHeight - ppem);
  // The extra line spacing hhea implies beyond the win cell. For example, hhea 1854 + 434 + 67
  // against win 1854 + 434 leaves 67 units, which is 1 pixel at 16 ppem.
  int gap = (f.hheaAscender - f.hheaDescender + f.hheaLineGap) - (f.winAscent + f.winDescent);
  tm_.tmExternalLeading = std::max(0, RoundScaled(std::max(0, gap), ppem, f.upm));
  tm_.tmAveCharWidth = std::max(1, RoundScaled(f.avgCharWidth, ppem, f.upm));
  tm_.tmMaxCharWidth = std::max(1, RoundScaled(f.advanceWidthMax, ppem, f.upm));
  tm_.tmWeight = syntheticBold ? FW_BOLD : int(f.weightClass);
  tm_.tmItalic = (syntheticItalic || f.italic) ? 1 : 0;
  // TMPF_FIXED_PITCH (set for variable pitch, as GDI has it), TMPF_VECTOR,
  // TMPF_TRUETYPE.
  tm_.tmPitchAndFamily = uint8_t((f.fixedPitch ? 0 : 1) | 2 | 4);
  tm_.tmCharSet = ANSI_CHARSET;
  // Synthetic bold adds one pixel to the reported widths and to every advance below.
  if (syntheticBold) {
    tm_.tmAveCharWidth += 1;
    tm_.tmMaxCharWidth += 1;
  }
  underlineSize_ = std::max(1, RoundScaled(f.underlineThickness, ppem, f.upm));
  // post stores the underline position as a negative offset below the baseline. Negating it gives
  // a distance down, and half the thickness is taken off to centre the line.
  underlinePos_ = std::max(1, RoundScaled(-f.underlinePos, ppem, f.upm) - underlineSize_ / 2);
  strikeSize_ = std::max(1, RoundScaled(f.strikeoutSize, ppem, f.upm));
  strikePos_ = std::max(1, RoundScaled(f.strikeoutPos, ppem, f.upm) + strikeSize_ / 2);

  int extra = syntheticBold ? 1 : 0;
  // Advances for code points 0–255, looked up by Unicode value.
  for (int c = 0; c < 256; ++c) {
    latin_[c] = int16_t(RoundScaled(f.Advance(f.Glyph(char16_t(c))), ppem, f.upm) + extra);
  }
  // Advances per ANSI byte: bytes whose Unicode value is below 256 reuse latin_, and the others
  // are measured directly.
  for (int b = 0; b < 256; ++b) {
    char16_t u = AnsiCharToUnicode(static_cast<unsigned char>(b));
    ansi_[b] = int16_t(u < 256 ? latin_[u] : RoundScaled(f.Advance(f.Glyph(u)), ppem, f.upm) + extra);
  }
}

TFontInfo::~TFontInfo() = default;

const std::string& TFontInfo::FamilyName() const { return face_->family; }

int TFontInfo::OtherAdvance(char16_t c) const {
  // Returns 0 for a lone surrogate half rather than looking one up.
  if (c >= 0xD800 && c <= 0xDFFF) return 0;  // surrogate halves: see CharAdvances
  return RoundScaled(face_->Advance(face_->Glyph(c)), ppem_, face_->upm) + (synthBold_ ? 1 : 0);
}

uint32_t TFontInfo::GlyphIndex(char16_t c) const { return face_->Glyph(c); }

// Adds up each code unit's advance.
int TFontInfo::TextWidth(std::u16string_view text) const {
  int w = 0;
  for (char16_t c : text) w += CharAdvance(c);
  return w;
}

// One table lookup per byte, with no conversion to Unicode.
int TFontInfo::TextWidthAnsi(std::string_view text) const {
  int w = 0;
  for (char c : text) w += ansi_[static_cast<unsigned char>(c)];
  return w;
}

// out must have room for text.size() values.
void TFontInfo::CharAdvances(std::u16string_view text, int32_t* out) const {
  for (size_t i = 0; i < text.size(); ++i) out[i] = CharAdvance(text[i]);
}

// Built from the whole font file on first use and kept afterwards.
const QRawFont& TFontInfo::RawFont() const {
  if (!raw_) raw_ = std::make_unique<QRawFont>(face_->data, qreal(ppem_), QFont::PreferVerticalHinting);
  return *raw_;
}

// ---------------------------------------------------------------------------

struct TFontMetricsService::Impl {
  // Guards all four maps; each public entry point locks it before touching Impl.
  std::mutex mutex;
  struct Resolved {
    std::shared_ptr<TFontFace> face;
    bool synthBold = false, synthItalic = false;
  };
  // Failed lookups are never stored here, since Resolve throws before inserting.
  std::unordered_map<std::string, Resolved> faces;                    // "name|b|i" (name lower-case)
  // Keyed by file and face index, so several names resolving to one face share one load.
  std::unordered_map<std::string, std::shared_ptr<TFontFace>> files;  // "file#index"
  std::unordered_map<std::string, std::unique_ptr<TFontInfo>> infos;  // "file#index|ppem|b|i"
  // Keyed by face name plus the raw height split into two 16-bit halves plus a style flag, mapping
  // to objects owned by infos.
  std::unordered_map<std::u16string, const TFontInfo*> byLogFont;
  std::shared_ptr<TFontFace> lastResort;

  Resolved Resolve(std::string_view ansiFace, bool bold, bool italic);
  std::shared_ptr<TFontFace> Match(const std::string& family, bool bold, bool italic, bool& synthB, bool& synthI);
  const TFontInfo& Info(std::string_view ansiFace, int logicalHeight, bool bold, bool italic);
};

namespace {
// Names templates use for the classic Windows faces, sent to their
// metric-compatible stand-ins so that layout matches what the names promise.
const char* AliasOf(const std::string& lower) {
  if (lower == "arial" || lower == "helvetica") return "Liberation Sans";
  if (lower == "times new roman" || lower == "times") return "Liberation Serif";
  if (lower == "courier new" || lower == "courier") return "Liberation Mono";
  // An empty face name, after trimming, goes to the generic sans-serif family.
  if (lower == "ms sans serif" || lower == "microsoft sans serif" || lower == "ms shell dlg" ||
      lower == "ms shell dlg 2" || lower == "system" || lower.empty())
    return "sans-serif";
  return nullptr;
}
}  // namespace

// Asks fontconfig for the scalable face nearest the family, weight and slant. The config and
// default substitutions must run before FcFontMatch. The file, family, index, weight and slant are
// copied out before the matched pattern is destroyed, because FcPatternGetString returns pointers
// into it.
std::shared_ptr<TFontFace> TFontMetricsService::Impl::Match(const std::string& family, bool bold, bool italic,
                                                            bool& synthB, bool& synthI) {
  synthB = synthI = false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* m = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!m) return nullptr;
  FcChar8* file = nullptr;
  FcChar8* fam = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetString(m, FC_FILE, 0, &file);
  FcPatternGetString(m, FC_FAMILY, 0, &fam);
  FcPatternGetInteger(m, FC_INDEX, 0, &index);
  FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(m, FC_SLANT, 0, &slant);
  std::string fileName = file ? reinterpret_cast<const char*>(file) : "";
  std::string famName = fam ? reinterpret_cast<const char*>(fam) : family;
  FcPatternDestroy(m);
  if (fileName.empty()) return nullptr;
  std::string key = fileName + "#" + std::to_string(index);
  auto it = files.find(key);
  std::shared_ptr<TFontFace> face;
  if (it != files.end()) {
    face = it->second;
  } else {
    face = TFontFace::Load(fileName, index, famName);
    if (!face) return nullptr;
    files.emplace(key, face);
  }
  // Bold or italic is synthesised when the matched face is lighter than demibold or upright,
  // respectively.
  synthB = bold && weight < FC_WEIGHT_DEMIBOLD;
  synthI = italic && slant == FC_SLANT_ROMAN;
  return face;
}

// Lower-cased, trimmed names key the cache, so "Arial " and "arial" share an entry. An unknown
// family retries as sans-serif, and if that also fails an Exception is thrown.
TFontMetricsService::Impl::Resolved TFontMetricsService::Impl::Resolve(std::string_view ansiFace, bool bold,
                                                                       bool italic) {
  std::string lower = AnsiToUtf8(AnsiLowerCase(Trim(ansiFace)));
  std::string key = lower + (bold ? "|b" : "|-") + (italic ? "i" : "-");
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  Resolved r;
  const char* alias = AliasOf(lower);
  std::string family = alias ? alias : AnsiToUtf8(Trim(ansiFace));
  r.face = Match(family, bold, italic, r.synthBold, r.synthItalic);
  if (!r.face && family != "sans-serif") r.face = Match("sans-serif", bold, italic, r.synthBold, r.synthItalic);
  if (!r.face) throw Exception("Nessun carattere disponibile per \"" + AnsiString(ansiFace) + "\"");
  faces.emplace(key, r);
  return r;
}

const TFontInfo& TFontMetricsService::Impl::Info(std::string_view ansiFace, int logicalHeight, bool bold,
                                                 bool italic) {
  Resolved r = Resolve(ansiFace, bold, italic);
  const TFontFace& f = *r.face;
  int ppem;
  // A negative height is the em size itself; -2147483648 is clamped to 32767 without negation.
  if (logicalHeight < 0) {
    ppem = int(std::min<int64_t>(-int64_t(logicalHeight), 32767));  // INT_MIN has no negation
  } else if (logicalHeight > 0) {
    int cell = f.winAscent + f.winDescent;
    // A positive height is the whole cell, scaled by upm/cell: height 20, upm 2048 and cell 2355
    // give 17 ppem. A zero height takes 12.
    ppem = cell > 0 ? std::max(1, RoundScaled(logicalHeight, f.upm, cell)) : logicalHeight;
  } else {
    ppem = 12;
  }
  ppem = std::min(ppem, 32767);
  // Faces that resolve to one file and size share a TFontInfo.
  std::string key = f.file + "|" + std::to_string(ppem) + (r.synthBold ? "b" : "-") + (r.synthItalic ? "i" : "-");
  auto it = infos.find(key);
  if (it != infos.end()) return *it->second;
  auto info = std::make_unique<TFontInfo>(r.face, ppem, r.synthBold, r.synthItalic);
  const TFontInfo& ref = *info;
  infos.emplace(key, std::move(info));
  return ref;
}

// fontconfig is initialised once, when the service is built.
TFontMetricsService::TFontMetricsService() : impl_(std::make_unique<Impl>()) { FcInit(); }
TFontMetricsService::~TFontMetricsService() = default;

const TFontInfo& TFontMetricsService::Get(const LOGFONTW& lf) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::u16string key(lf.FaceNameView());
  key.push_back(u'|');
  key.push_back(char16_t(uint32_t(lf.lfHeight) & 0xFFFF));
  key.push_back(char16_t(uint32_t(lf.lfHeight) >> 16));
  // Weights of 600 or more count as bold, so 600 and 700 share an entry.
  key.push_back(char16_t((lf.lfWeight >= 600 ? 1 : 0) | (lf.lfItalic ? 2 : 0)));
  auto it = impl_->byLogFont.find(key);
  if (it != impl_->byLogFont.end()) return *it->second;
  const TFontInfo& info = impl_->Info(Utf16ToAnsi(lf.FaceNameView()), lf.lfHeight, lf.lfWeight >= 600, lf.lfItalic != 0);
  impl_->byLogFont.emplace(std::move(key), &info);
  return info;
}

const TFontInfo& TFontMetricsService::Get(std::string_view ansiFace, int logicalHeight, bool bold, bool italic) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->Info(ansiFace, logicalHeight, bold, italic);
}

std::string TFontMetricsService::ResolvedFamily(std::string_view ansiFace, bool bold, bool italic) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->Resolve(ansiFace, bold, italic).face->family;
}

// A function-local static: built on first call, and its construction is thread-safe in C++11 and
// later.
TFontMetricsService& FontMetrics() {
  static TFontMetricsService service;
  return service;
}
