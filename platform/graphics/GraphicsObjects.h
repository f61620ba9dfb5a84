// Colours, fonts, pens and brushes: the drawing tools a canvas carries, and
// the plain logical records (LOGFONTW, LOGPEN, LOGBRUSH) that a device
// context selects. The records have the byte layout of the enhanced-metafile
// object records, so a recorder can copy them into record bytes directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/system/AnsiString.h"

// ---------------------------------------------------------------------------
// Colours

// A colour value: 0x00BBGGRR for a plain colour, 0x80000000 | index for a
// system colour (resolved through a fixed table, see ColorToRGB), and two
// special values: clNone (no colour: a transparent background) and clDefault.
using TColor = int32_t;
// A plain 0x00BBGGRR value as device contexts take it.
using COLORREF = uint32_t;

inline constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
inline constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c & 0xFF); }
inline constexpr uint8_t GetGValue(COLORREF c) { return uint8_t((c >> 8) & 0xFF); }
inline constexpr uint8_t GetBValue(COLORREF c) { return uint8_t((c >> 16) & 0xFF); }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// System colours: 0x80000000 | index.
inline constexpr TColor clSystemColor = TColor(0x80000000u);
inline constexpr TColor SysColor(int index) { return TColor(0x80000000u | uint32_t(index)); }
inline constexpr TColor clScrollBar = SysColor(0);
inline constexpr TColor clBackground = SysColor(1);
inline constexpr TColor clActiveCaption = SysColor(2);
inline constexpr TColor clInactiveCaption = SysColor(3);
inline constexpr TColor clMenu = SysColor(4);
inline constexpr TColor clWindow = SysColor(5);
inline constexpr TColor clWindowFrame = SysColor(6);
inline constexpr TColor clMenuText = SysColor(7);
inline constexpr TColor clWindowText = SysColor(8);
inline constexpr TColor clCaptionText = SysColor(9);
inline constexpr TColor clActiveBorder = SysColor(10);
inline constexpr TColor clInactiveBorder = SysColor(11);
inline constexpr TColor clAppWorkSpace = SysColor(12);
inline constexpr TColor clHighlight = SysColor(13);
inline constexpr TColor clHighlightText = SysColor(14);
inline constexpr TColor clBtnFace = SysColor(15);
inline constexpr TColor clBtnShadow = SysColor(16);
inline constexpr TColor clGrayText = SysColor(17);
inline constexpr TColor clBtnText = SysColor(18);
inline constexpr TColor clInactiveCaptionText = SysColor(19);
inline constexpr TColor clBtnHighlight = SysColor(20);
inline constexpr TColor cl3DDkShadow = SysColor(21);
inline constexpr TColor cl3DLight = SysColor(22);
inline constexpr TColor clInfoText = SysColor(23);
inline constexpr TColor clInfoBk = SysColor(24);
inline constexpr TColor clHotLight = SysColor(26);
inline constexpr TColor clGradientActiveCaption = SysColor(27);
inline constexpr TColor clGradientInactiveCaption = SysColor(28);
inline constexpr TColor clMenuHighlight = SysColor(29);
inline constexpr TColor clMenuBar = SysColor(30);

// The fixed system colour table (no live theme): index 0..30; any other
// index gives black.
COLORREF GetSysColor(int index);
// The plain 0x00BBGGRR value of a colour: system colours through the table,
// any other value with its top byte dropped (so clNone gives white and
// clDefault black). "No colour" means "draw nothing": callers test for
// clNone before they draw, not after converting.
COLORREF ColorToRGB(TColor c);

// ---------------------------------------------------------------------------
// Logical records (enhanced-metafile layouts)

// Weights.
inline constexpr int32_t FW_DONTCARE = 0;
inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;
// Character sets, precisions, qualities, pitch and family.
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;
inline constexpr uint8_t OUT_DEFAULT_PRECIS = 0;
inline constexpr uint8_t OUT_TT_PRECIS = 4;
inline constexpr uint8_t CLIP_DEFAULT_PRECIS = 0;
inline constexpr uint8_t DEFAULT_QUALITY = 0;
inline constexpr uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr uint8_t ANTIALIASED_QUALITY = 4;
inline constexpr uint8_t DEFAULT_PITCH = 0;
inline constexpr uint8_t FIXED_PITCH = 1;
inline constexpr uint8_t VARIABLE_PITCH = 2;

// A logical font. lfHeight < 0: character (em) height in logical units;
// lfHeight > 0: cell height (ascent + descent); 0: a default size.
// lfEscapement / lfOrientation in tenths of a degree, counter-clockwise:
// 900 makes text run upwards from its start point. 92 bytes.
struct LOGFONTW {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = FW_NORMAL;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = DEFAULT_CHARSET;
  uint8_t lfOutPrecision = OUT_DEFAULT_PRECIS;
  uint8_t lfClipPrecision = CLIP_DEFAULT_PRECIS;
  uint8_t lfQuality = DEFAULT_QUALITY;
  uint8_t lfPitchAndFamily = DEFAULT_PITCH;
  char16_t lfFaceName[32] = {};  // zero-terminated UTF-16

  // The face name as cp1252 text / set from cp1252 text (cut to 31 chars).
  AnsiString FaceName() const;
  void SetFaceName(std::string_view ansiName);
  std::u16string_view FaceNameView() const;
  friend bool operator==(const LOGFONTW& a, const LOGFONTW& b);
};
static_assert(sizeof(LOGFONTW) == 92);

// Pen styles (low bits of lopnStyle).
inline constexpr uint32_t PS_SOLID = 0;
inline constexpr uint32_t PS_DASH = 1;
inline constexpr uint32_t PS_DOT = 2;
inline constexpr uint32_t PS_DASHDOT = 3;
inline constexpr uint32_t PS_DASHDOTDOT = 4;
inline constexpr uint32_t PS_NULL = 5;
inline constexpr uint32_t PS_INSIDEFRAME = 6;
inline constexpr uint32_t PS_STYLE_MASK = 0x0F;

// A logical pen; the width is lopnWidth.x in logical units (0 and 1 both
// mean one device pixel). 16 bytes.
struct LOGPEN {
  uint32_t lopnStyle = PS_SOLID;
  TPoint lopnWidth{1, 0};
  COLORREF lopnColor = 0;
  friend constexpr bool operator==(const LOGPEN&, const LOGPEN&) = default;
};
static_assert(sizeof(LOGPEN) == 16);

// Brush styles and hatches.
inline constexpr uint32_t BS_SOLID = 0;
inline constexpr uint32_t BS_NULL = 1;
inline constexpr uint32_t BS_HOLLOW = BS_NULL;
inline constexpr uint32_t BS_HATCHED = 2;
inline constexpr uint32_t BS_PATTERN = 3;
inline constexpr uint32_t BS_DIBPATTERNPT = 6;
inline constexpr uint32_t HS_HORIZONTAL = 0;
inline constexpr uint32_t HS_VERTICAL = 1;
inline constexpr uint32_t HS_FDIAGONAL = 2;
inline constexpr uint32_t HS_BDIAGONAL = 3;
inline constexpr uint32_t HS_CROSS = 4;
inline constexpr uint32_t HS_DIAGCROSS = 5;

// A logical brush (the 32-bit form used in metafiles). 12 bytes. A pattern
// brush carries its bitmap beside this record (see TDeviceContext).
struct LOGBRUSH {
  uint32_t lbStyle = BS_SOLID;
  COLORREF lbColor = 0xFFFFFF;
  uint32_t lbHatch = 0;
  friend constexpr bool operator==(const LOGBRUSH&, const LOGBRUSH&) = default;
};
static_assert(sizeof(LOGBRUSH) == 12);

// ---------------------------------------------------------------------------
// Canvas tools

// Font style bits (the byte layout of a stored style set).
using TFontStyles = uint8_t;
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

enum TFontPitch : uint8_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// A font as a canvas carries it. Size (points) and Height (pixels at
// PixelsPerInch, negative for a character height) are two views of one
// value: setting either updates the other, Height = -MulDiv(Size, ppi, 72).
// Every change bumps Version(), which the canvas uses to know when the
// device needs the font selected again.
class TFont {
 public:
  TFont() = default;
  TFont(const TFont& other) = default;
  TFont& operator=(const TFont& other) { Assign(other); return *this; }
  // Copies every property but PixelsPerInch; the height follows the size
  // at this font's resolution, as the class library does. Assigning an
  // equal font changes nothing (Version() stays).
  void Assign(const TFont& other);

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name);
  int Size() const { return size_; }
  void SetSize(int points);
  int Height() const { return height_; }
  void SetHeight(int pixels);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles s);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  uint8_t Charset() const { return charset_; }
  void SetCharset(uint8_t c);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch p);
  // Escapement and orientation of turned text, tenths of a degree.
  int Orientation() const { return orientation_; }
  void SetOrientation(int tenths);
  // Resolution of Height: 96 for screen and metafile canvases, the
  // printer's for a printer canvas. Changing it keeps Size.
  int PixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int ppi);

  // The logical font record of this font.
  LOGFONTW GetLogFont() const;
  // Takes name, height, weight, italic, underline, strike-out, charset,
  // pitch and escapement from a record.
  void SetLogFont(const LOGFONTW& lf);

  uint64_t Version() const { return version_; }
  friend bool operator==(const TFont& a, const TFont& b);

 private:
  void Changed() { ++version_; }
  AnsiString name_ = "MS Sans Serif";
  int size_ = 8;
  int height_ = -11;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
  uint8_t charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  int orientation_ = 0;
  int ppi_ = 96;
  uint64_t version_ = 1;
};

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
// Binary raster operations (SetROP2) of each pen mode.
int PenModeToRop2(TPenMode m);

class TPen {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor c) { if (c != color_) { color_ = c; ++version_; } }
  int Width() const { return width_; }
  void SetWidth(int w) { if (w != width_) { width_ = w; ++version_; } }
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s) { if (s != style_) { style_ = s; ++version_; } }
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode m) { if (m != mode_) { mode_ = m; ++version_; } }
  void Assign(const TPen& o) {
    if (color_ == o.color_ && width_ == o.width_ && style_ == o.style_ && mode_ == o.mode_) return;
    color_ = o.color_; width_ = o.width_; style_ = o.style_; mode_ = o.mode_; ++version_;
  }

  LOGPEN GetLogPen() const;
  uint64_t Version() const { return version_; }

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  uint64_t version_ = 1;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBitmap;

class TBrush {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor c) { if (c != color_) { color_ = c; ++version_; } }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s) { if (s != style_) { style_ = s; ++version_; } }
  // Optional pattern bitmap, not owned; while set it replaces the style.
  // The caller keeps it alive while the brush may be used.
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* b) { bitmap_ = b; ++version_; }
  void Assign(const TBrush& o) {
    if (color_ == o.color_ && style_ == o.style_ && bitmap_ == o.bitmap_) return;
    color_ = o.color_; style_ = o.style_; bitmap_ = o.bitmap_; ++version_;
  }

  // The record without the pattern (a pattern brush is BS_DIBPATTERNPT).
  LOGBRUSH GetLogBrush() const;
  uint64_t Version() const { return version_; }

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
  uint64_t version_ = 1;
};
