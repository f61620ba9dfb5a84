/*
 * Holds a fixed system colour table and maps TColor values to plain RGB through it. Also holds the
 * face-name helpers of LOGFONTW, and TFont, which keeps its point size (size_) and pixel height
 * (height_) in step through its pixels per inch (ppi_). Each setter calls Changed() only when a
 * value really changes; Assign and SetLogFont set every field and then call it once. Pens and
 * brushes are turned into their LOGPEN and LOGBRUSH records, with colours resolved to RGB.
 */
#include "platform/graphics/GraphicsObjects.h"

#include <cstring>

namespace {
// A fixed, neutral system palette (no live theme), so that forms and
// reports look the same on every machine.
constexpr COLORREF kSysColors[31] = {
    RGB(200, 200, 200),  // 0 scroll bar
    RGB(0, 0, 0),        // 1 desktop
    RGB(153, 180, 209),  // 2 active caption
    RGB(191, 205, 219),  // 3 inactive caption
    RGB(240, 240, 240),  // 4 menu
    RGB(255, 255, 255),  // 5 window
    RGB(100, 100, 100),  // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(0, 0, 0),        // 9 caption text
    RGB(180, 180, 180),  // 10 active border
    RGB(244, 247, 252),  // 11 inactive border
    RGB(171, 171, 171),  // 12 application workspace
    RGB(0, 120, 215),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(240, 240, 240),  // 15 button face
    RGB(160, 160, 160),  // 16 button shadow
    RGB(109, 109, 109),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(0, 0, 0),        // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(105, 105, 105),  // 21 3D dark shadow
    RGB(227, 227, 227),  // 22 3D light
    RGB(0, 0, 0),        // 23 tooltip text
    RGB(255, 255, 225),  // 24 tooltip background
    RGB(0, 0, 0),        // 25 (unused)
    RGB(0, 102, 204),    // 26 hot light
    RGB(185, 209, 234),  // 27 gradient active caption
    RGB(215, 228, 242),  // 28 gradient inactive caption
    RGB(51, 153, 255),   // 29 menu highlight
    RGB(240, 240, 240),  // 30 menu bar
};
}  // namespace

COLORREF GetSysColor(int index) {
  // An index outside the 31 entries gives 0 (black).
  if (index < 0 || index >= int(std::size(kSysColors))) return 0;
  return kSysColors[index];
}

COLORREF ColorToRGB(TColor c) {
  // A negative TColor names a system colour by its low byte: 0x8000000F gives index 15,
  // RGB(240,240,240).
  if (c < 0) return GetSysColor(int(uint32_t(c) & 0xFF));
  // Any bits above the low 24 are dropped.
  return COLORREF(c) & 0xFFFFFF;
}

// ---------------------------------------------------------------------------

AnsiString LOGFONTW::FaceName() const { return Utf16ToAnsi(FaceNameView()); }

std::u16string_view LOGFONTW::FaceNameView() const {
  // The scan stops after 32 code units even when no terminator is found.
  size_t n = 0;
  while (n < 32 && lfFaceName[n] != 0) ++n;
  return std::u16string_view(lfFaceName, n);
}

void LOGFONTW::SetFaceName(std::string_view ansiName) {
  // The whole array is zeroed so the name is terminated and operator==, which compares raw bytes,
  // sees no stale characters after it.
  std::memset(lfFaceName, 0, sizeof lfFaceName);
  // Longer names are cut to 31 characters, so at least one zero always remains.
  size_t n = std::min<size_t>(ansiName.size(), 31);
  for (size_t i = 0; i < n; ++i) lfFaceName[i] = AnsiCharToUnicode(static_cast<unsigned char>(ansiName[i]));
}

// Every byte counts, including those after the face name's terminator.
bool operator==(const LOGFONTW& a, const LOGFONTW& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------

void TFont::Assign(const TFont& o) {
  // An equal font keeps its version, so a canvas does not select it again
  // (and a metafile does not record it again).
  if (this == &o || (*this == o && ppi_ == o.ppi_ && size_ == o.size_)) return;
  name_ = o.name_;
  style_ = o.style_;
  color_ = o.color_;
  charset_ = o.charset_;
  pitch_ = o.pitch_;
  orientation_ = o.orientation_;
  // At the same resolution, height is copied as it is.
  if (o.ppi_ == ppi_) {
    size_ = o.size_;
    height_ = o.height_;
  } else {
    size_ = o.size_;
    // At another resolution, height comes from the point size at this font's ppi_, which is kept:
    // 10 points at 96 ppi gives -13.
    height_ = -MulDiv(o.size_, ppi_, 72);
  }
  Changed();
}

void TFont::SetName(const AnsiString& name) {
  if (name != name_) { name_ = name; Changed(); }
}

void TFont::SetSize(int points) {
  // 10 points at 96 ppi: MulDiv(10,96,72) = 13, so the height is -13.
  int h = -MulDiv(points, ppi_, 72);
  if (points != size_ || h != height_) { size_ = points; height_ = h; Changed(); }
}

void TFont::SetHeight(int pixels) {
  // -13 pixels at 96 ppi: MulDiv(-13,72,96) = -10, so the size is 10, which round-trips 10 points.
  int s = -MulDiv(pixels, 72, ppi_);
  if (pixels != height_ || s != size_) { height_ = pixels; size_ = s; Changed(); }
}

void TFont::SetStyle(TFontStyles s) {
  // Only the four low style bits are kept.
  s &= 0x0F;
  if (s != style_) { style_ = s; Changed(); }
}

void TFont::SetColor(TColor c) {
  if (c != color_) { color_ = c; Changed(); }
}

void TFont::SetCharset(uint8_t c) {
  if (c != charset_) { charset_ = c; Changed(); }
}

void TFont::SetPitch(TFontPitch p) {
  if (p != pitch_) { pitch_ = p; Changed(); }
}

void TFont::SetOrientation(int tenths) {
  if (tenths != orientation_) { orientation_ = tenths; Changed(); }
}

void TFont::SetPixelsPerInch(int ppi) {
  // A zero resolution is refused because SetHeight and SetLogFont divide by ppi_, where MulDiv
  // would give -1.
  if (ppi <= 0 || ppi == ppi_) return;
  ppi_ = ppi;
  // The point size stays the same and the pixel height follows the new resolution.
  height_ = -MulDiv(size_, ppi_, 72);
  Changed();
}

LOGFONTW TFont::GetLogFont() const {
  LOGFONTW lf;
  lf.lfHeight = height_;
  lf.lfWidth = 0;
  lf.lfEscapement = orientation_;
  // Escapement and orientation both come from the one orientation_ value.
  lf.lfOrientation = orientation_;
  lf.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
  lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = charset_;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
  // Face names longer than 31 characters are cut here.
  lf.SetFaceName(name_);
  return lf;
}

void TFont::SetLogFont(const LOGFONTW& lf) {
  name_ = lf.FaceName();
  height_ = lf.lfHeight;
  // lfHeight 0 gives a size of 0; Changed() is called even when nothing differs.
  size_ = -MulDiv(height_, 72, ppi_);
  // A weight of 600 or more counts as bold, the same threshold the metrics service uses.
  style_ = TFontStyles((lf.lfWeight >= 600 ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
                       (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0));
  charset_ = lf.lfCharSet;
  // Only the low two pitch bits are read; the family bits are ignored.
  uint8_t pitch = lf.lfPitchAndFamily & 3;
  pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
  // lfOrientation is not read.
  orientation_ = lf.lfEscapement;
  Changed();
}

bool operator==(const TFont& a, const TFont& b) {
  // size_ and ppi_ are left out, which is why Assign also compares them before keeping its
  // version.
  return a.name_ == b.name_ && a.height_ == b.height_ && a.style_ == b.style_ && a.color_ == b.color_ &&
         a.charset_ == b.charset_ && a.pitch_ == b.pitch_ && a.orientation_ == b.orientation_;
}

// ---------------------------------------------------------------------------

int PenModeToRop2(TPenMode m) {
  // The results are the Windows R2_ binary raster-operation codes.
  switch (m) {
    case pmBlack: return 1;
    case pmWhite: return 16;
    case pmNop: return 11;
    case pmNot: return 6;
    case pmCopy: return 13;
    case pmNotCopy: return 4;
    case pmMergePenNot: return 14;
    case pmMaskPenNot: return 5;
    case pmMergeNotPen: return 12;
    case pmMaskNotPen: return 3;
    case pmMerge: return 15;
    case pmNotMerge: return 2;
    case pmMask: return 9;
    case pmNotMask: return 8;
    case pmXor: return 7;
    case pmNotXor: return 10;
  }
  // A value outside the enumerators is drawn as copy (13), the same as pmCopy.
  return 13;
}

LOGPEN TPen::GetLogPen() const {
  LOGPEN lp;
  lp.lopnStyle = uint32_t(style_);  // psSolid..psInsideFrame match PS_SOLID..PS_INSIDEFRAME
  // A negative width becomes 0.
  lp.lopnWidth = TPoint(width_ < 0 ? 0 : width_, 0);
  lp.lopnColor = ColorToRGB(color_);
  return lp;
}

LOGBRUSH TBrush::GetLogBrush() const {
  LOGBRUSH lb;
  lb.lbColor = ColorToRGB(color_);
  // A pattern bitmap takes precedence over the style, and the colour is still filled in.
  if (bitmap_) {
    lb.lbStyle = BS_DIBPATTERNPT;
    lb.lbHatch = 0;
    return lb;
  }
  switch (style_) {
    case bsSolid: lb.lbStyle = BS_SOLID; break;
    case bsClear: lb.lbStyle = BS_NULL; break;
    default:
      lb.lbStyle = BS_HATCHED;
      // The hatch index is the style's offset from bsHorizontal, so bsHorizontal gives 0.
      lb.lbHatch = uint32_t(style_) - uint32_t(bsHorizontal);  // HS_HORIZONTAL..HS_DIAGCROSS
      break;
  }
  return lb;
}
