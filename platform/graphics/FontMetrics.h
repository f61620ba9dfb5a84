// The one font metrics service. Layout, metafile recording and painting all
// ask it, so what is measured is exactly what is drawn.
//
// Rules (GDI-like, stable across machines):
//  - A face name is resolved to a font file once: Arial, Times New Roman,
//    Courier New land on the metric-compatible Liberation Sans, Serif and
//    Mono; MS Sans Serif and unknown names on a sans fallback chosen by
//    fontconfig.
//  - The pixel size (em height, "ppem") of a logical height h is -h when h is
//    negative, and the size whose ascent + descent equals h when h is
//    positive.
//  - The advance of a character is its design advance (hmtx) scaled to the
//    pixel size and rounded to whole pixels; a text's width is the sum of its
//    characters' advances, with no kerning.
//  - tmAscent / tmDescent are usWinAscent / usWinDescent scaled and rounded,
//    or the font's VDMX entry for the size when it has one; tmHeight is their
//    sum and tmInternalLeading is tmHeight - ppem.
// Results are cached per (file, pixel size): the reference returned by Get()
// stays valid for the life of the program, so callers keep the pointer and
// skip the lookup in hot paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/GraphicsObjects.h"

class QRawFont;

struct TEXTMETRICW {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;
  int32_t tmExternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = 0;
  int32_t tmOverhang = 0;
  int32_t tmDigitizedAspectX = 96;
  int32_t tmDigitizedAspectY = 96;
  char16_t tmFirstChar = 0x20;
  char16_t tmLastChar = 0xFFFC;
  char16_t tmDefaultChar = 0x1F;
  char16_t tmBreakChar = 0x20;
  uint8_t tmItalic = 0;
  uint8_t tmUnderlined = 0;
  uint8_t tmStruckOut = 0;
  uint8_t tmPitchAndFamily = 0;
  uint8_t tmCharSet = 0;
};

class TFontFace;  // one font file with its parsed tables (internal)

// One face at one pixel size.
class TFontInfo {
 public:
  TFontInfo(std::shared_ptr<const TFontFace> face, int ppem, bool syntheticBold, bool syntheticItalic);
  ~TFontInfo();
  TFontInfo(const TFontInfo&) = delete;
  TFontInfo& operator=(const TFontInfo&) = delete;

  // Metrics as GDI reports them; tmUnderlined and tmStruckOut are always 0
  // here (they belong to the logical font, not the face).
  const TEXTMETRICW& Metrics() const { return tm_; }
  int PixelSize() const { return ppem_; }
  int Ascent() const { return tm_.tmAscent; }
  int Descent() const { return tm_.tmDescent; }
  int Height() const { return tm_.tmHeight; }
  // Underline and strike-out strokes: distance of the stroke's top below
  // (underline) or above (strike-out) the baseline, and thickness, pixels.
  int UnderlinePosition() const { return underlinePos_; }
  int UnderlineThickness() const { return underlineSize_; }
  int StrikeOutPosition() const { return strikePos_; }
  int StrikeOutThickness() const { return strikeSize_; }
  // Drawn with an artificial slant / stroke because the family has no
  // italic / bold file.
  bool SyntheticBold() const { return synthBold_; }
  bool SyntheticItalic() const { return synthItalic_; }
  // Family name of the file actually used (e.g. "Liberation Sans").
  const std::string& FamilyName() const;

  // Whole-pixel advance of one UTF-16 code unit.
  int CharAdvance(char16_t c) const {
    return c < 256 ? latin_[c] : OtherAdvance(c);
  }
  // Advance of a cp1252 byte (no conversion needed by the caller).
  int AnsiCharAdvance(unsigned char c) const { return ansi_[c]; }
  int TextWidth(std::u16string_view text) const;
  int TextWidthAnsi(std::string_view text) const;
  // Writes one advance per code unit into out (out.size() >= text.size()).
  void CharAdvances(std::u16string_view text, int32_t* out) const;

  // Glyph index of a character (0 when the face has none).
  uint32_t GlyphIndex(char16_t c) const;
  // The face at this pixel size, for drawing glyphs (made on first use).
  const QRawFont& RawFont() const;
  // The same face as the font database knows it, for devices that keep text
  // as text (PDF files, printers): they embed the font's file, which a face
  // made from bytes does not name, and would draw its glyphs as outlines.
  // RawFont() when the database's font of that family and style is another
  // file. Made on first use.
  const QRawFont& DocumentFont() const;

 private:
  int OtherAdvance(char16_t c) const;
  std::shared_ptr<const TFontFace> face_;
  int ppem_;
  bool synthBold_, synthItalic_;
  TEXTMETRICW tm_;
  int underlinePos_ = 0, underlineSize_ = 1, strikePos_ = 0, strikeSize_ = 1;
  int16_t latin_[256] = {};
  int16_t ansi_[256] = {};
  mutable std::unique_ptr<QRawFont> raw_;
  mutable std::unique_ptr<QRawFont> documentFont_;
};

class TFontMetricsService {
 public:
  TFontMetricsService();
  ~TFontMetricsService();
  TFontMetricsService(const TFontMetricsService&) = delete;
  TFontMetricsService& operator=(const TFontMetricsService&) = delete;

  // Metrics of a logical font (face, lfHeight, weight >= 600 as bold,
  // italic). Escapement, underline and strike-out do not change metrics.
  // An lfHeight of 0 stands for a 12-pixel em.
  const TFontInfo& Get(const LOGFONTW& lf);
  // The same from a cp1252 face name and a logical height.
  const TFontInfo& Get(std::string_view ansiFace, int logicalHeight, bool bold, bool italic);
  // Family of the file a face name resolves to.
  std::string ResolvedFamily(std::string_view ansiFace, bool bold = false, bool italic = false);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The shared instance.
TFontMetricsService& FontMetrics();
