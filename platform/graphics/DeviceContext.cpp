/*
 * Keeps the drawing state shared by every device: selected object records, attributes, mapping,
 * the SaveDC stack and the clip region, plus the text placement the devices draw from. Each setter
 * returns the value it replaces, and an out-of-range value is refused by leaving the state as it
 * was. The cached font metrics pointer is dropped whenever the selected font record changes,
 * whether through SelectFont or RestoreDC. Clip calls convert logical rectangles to device units
 * with LPtoDP, and GetClipBox converts back with DPtoLP. Every clip change ends with ClipChanged
 * so a device can update its own clipping.
 */
#include "platform/graphics/DeviceContext.h"

#include <cmath>

namespace {

// Normalising first keeps the size positive for reversed corners; width and height become the
// QSize, so right and bottom stay exclusive: TRect(0,0,10,5) covers pixels 0..9 by 0..4.
QRect ToQRect(const TRect& r) {
  TRect n = r.Normalized();
  return QRect(QPoint(n.Left, n.Top), QSize(n.Width(), n.Height()));
}

// Without a clip region the whole device counts as one rectangle, hence SIMPLEREGION.
int RegionKind(bool clipped, const QRegion& r) {
  if (!clipped) return SIMPLEREGION;
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Coordinates may come from damaged files: every conversion and sum here
// saturates at the 32-bit range instead of overflowing.
int32_t RoundToInt(double v) { return SaturateToInt32(std::round(v)); }  // halves away from zero
// The sum is taken in 64 bits before saturating, so adding offsets to a coordinate near the 32-bit
// limit clamps at the limit instead of wrapping.
int32_t Sum(int64_t a, int64_t b, int64_t c = 0) { return SaturateToInt32(double(a + b + c)); }

}  // namespace

// C++ % keeps the sign, so -900 % 3600 is -900; adding 3600 gives 2700, direction (0, -1). The
// right angles are exact cases because cos and sin of those angles do not come out exactly 0 or 1.
TTextDirection EscapementDirection(int tenths) {
  int t = tenths % 3600;
  if (t < 0) t += 3600;
  switch (t) {
    case 0: return {1.0, 0.0};
    case 900: return {0.0, 1.0};
    case 1800: return {-1.0, 0.0};
    case 2700: return {0.0, -1.0};
    default: {
      double a = t * M_PI / 1800.0;
      return {std::cos(a), std::sin(a)};
    }
  }
}

TDeviceContext::TDeviceContext() = default;
TDeviceContext::~TDeviceContext() = default;

// --- Objects ---------------------------------------------------------------

LOGFONTW TDeviceContext::SelectFont(const LOGFONTW& lf) {
  LOGFONTW old = st_.font;
  // Reselecting an equal record keeps the cached metrics.
  if (!(old == lf)) {
    st_.font = lf;
    fontInfo_ = nullptr;
  }
  return old;
}

LOGPEN TDeviceContext::SelectPen(const LOGPEN& lp) {
  LOGPEN old = st_.pen;
  st_.pen = lp;
  return old;
}

LOGBRUSH TDeviceContext::SelectBrush(const LOGBRUSH& lb, std::shared_ptr<const TDib> pattern) {
  LOGBRUSH old = st_.brush;
  st_.brush = lb;
  // Only the pattern styles keep a pattern; any other style releases the one held before.
  st_.brushPattern = (lb.lbStyle == BS_DIBPATTERNPT || lb.lbStyle == BS_PATTERN) ? std::move(pattern) : nullptr;
  return old;
}

const TFontInfo& TDeviceContext::FontInfo() const {
  // Looked up on first use after the font changed.
  if (!fontInfo_) fontInfo_ = &FontMetrics().Get(st_.font);
  return *fontInfo_;
}

// --- Attributes ------------------------------------------------------------

COLORREF TDeviceContext::SetTextColor(COLORREF c) { std::swap(st_.textColor, c); return c; }
COLORREF TDeviceContext::SetBkColor(COLORREF c) { std::swap(st_.bkColor, c); return c; }
int TDeviceContext::SetBkMode(int mode) {
  int old = st_.bkMode;
  // An unknown mode is ignored, but the current mode is still returned.
  if (mode == TRANSPARENT || mode == OPAQUE) st_.bkMode = mode;
  return old;
}
uint32_t TDeviceContext::SetTextAlign(uint32_t align) { std::swap(st_.textAlign, align); return align; }
int TDeviceContext::SetROP2(int rop2) {
  int old = st_.rop2;
  if (rop2 >= R2_BLACK && rop2 <= R2_WHITE) st_.rop2 = rop2;
  return old;
}
int TDeviceContext::SetStretchBltMode(int mode) {
  int old = st_.stretchMode;
  if (mode >= BLACKONWHITE && mode <= HALFTONE) st_.stretchMode = mode;
  return old;
}
int TDeviceContext::SetPolyFillMode(int mode) {
  int old = st_.polyFillMode;
  if (mode == ALTERNATE || mode == WINDING) st_.polyFillMode = mode;
  return old;
}

// --- Mapping ---------------------------------------------------------------

int TDeviceContext::SetMapMode(int mode) {
  int old = st_.mapMode;
  // An out-of-range mode changes nothing, not even the extents.
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return old;
  st_.mapMode = mode;
  int px = GetDeviceCaps(LOGPIXELSX), py = GetDeviceCaps(LOGPIXELSY);
  // The window extent is units per inch and the viewport extent is pixels per inch, with y negated
  // so y grows upwards. MM_LOMETRIC at 96 dpi: 254 units map to 96 pixels.
  auto fixed = [&](int unitsPerInch) {
    st_.windowExt = TSize(unitsPerInch, unitsPerInch);
    st_.viewportExt = TSize(px, -py);
  };
  switch (mode) {
    case MM_TEXT: st_.windowExt = TSize(1, 1); st_.viewportExt = TSize(1, 1); break;
    case MM_LOMETRIC: fixed(254); break;
    case MM_HIMETRIC: fixed(2540); break;
    case MM_LOENGLISH: fixed(100); break;
    case MM_HIENGLISH: fixed(1000); break;
    case MM_TWIPS: fixed(1440); break;
    default: break;  // the isotropic modes keep the extents in force
  }
  return old;
}

TPoint TDeviceContext::SetWindowOrgEx(int x, int y) {
  TPoint old = st_.windowOrg;
  st_.windowOrg = TPoint(x, y);
  return old;
}

TPoint TDeviceContext::SetViewportOrgEx(int x, int y) {
  TPoint old = st_.viewportOrg;
  st_.viewportOrg = TPoint(x, y);
  return old;
}

namespace {
// In MM_ISOTROPIC one logical unit has the same size on both axes: the
// viewport extent of the axis with the larger scale is shrunk.
void AdjustIsotropic(TDCState& s) {
  // Example: window 100x100, viewport 400x200 gives sx 4 and sy 2. y has the smaller scale, so the
  // viewport cx shrinks to 2*100 = 200, its sign following sx and flipped again when the window cx
  // is negative.
  if (s.mapMode != MM_ISOTROPIC || s.windowExt.cx == 0 || s.windowExt.cy == 0) return;
  double sx = double(s.viewportExt.cx) / s.windowExt.cx;
  double sy = double(s.viewportExt.cy) / s.windowExt.cy;
  double ax = std::fabs(sx), ay = std::fabs(sy);
  if (ax < ay) {
    double v = ax * s.windowExt.cy;
    s.viewportExt.cy = int32_t(std::lround(sy < 0 ? -std::fabs(v) : std::fabs(v)));
    if (s.windowExt.cy < 0) s.viewportExt.cy = -s.viewportExt.cy;
  } else if (ay < ax) {
    double v = ay * s.windowExt.cx;
    s.viewportExt.cx = int32_t(std::lround(sx < 0 ? -std::fabs(v) : std::fabs(v)));
    if (s.windowExt.cx < 0) s.viewportExt.cx = -s.viewportExt.cx;
  }
}
}  // namespace

TSize TDeviceContext::SetWindowExtEx(int cx, int cy) {
  TSize old = st_.windowExt;
  if (st_.mapMode != MM_ISOTROPIC && st_.mapMode != MM_ANISOTROPIC) return old;
  // A zero extent is refused, which keeps ScaleX and ScaleY from dividing by zero.
  if (cx == 0 || cy == 0) return old;
  st_.windowExt = TSize(cx, cy);
  AdjustIsotropic(st_);
  return old;
}

TSize TDeviceContext::SetViewportExtEx(int cx, int cy) {
  TSize old = st_.viewportExt;
  if (st_.mapMode != MM_ISOTROPIC && st_.mapMode != MM_ANISOTROPIC) return old;
  if (cx == 0 || cy == 0) return old;
  st_.viewportExt = TSize(cx, cy);
  AdjustIsotropic(st_);
  return old;
}

TSize TDeviceContext::GetWindowExt() const { return st_.windowExt; }
TSize TDeviceContext::GetViewportExt() const { return st_.viewportExt; }

double TDeviceContext::ScaleX() const {
  // The zero guard returns 1.0, leaving the axis unscaled.
  return st_.windowExt.cx ? double(st_.viewportExt.cx) / st_.windowExt.cx : 1.0;
}
double TDeviceContext::ScaleY() const {
  return st_.windowExt.cy ? double(st_.viewportExt.cy) / st_.windowExt.cy : 1.0;
}

TPoint TDeviceContext::LPtoDP(TPoint p) const {
  // MM_TEXT is a pure integer shift with no rounding: window origin (10,0) maps p(15,5) to (5,5).
  if (st_.mapMode == MM_TEXT)
    return TPoint(Sum(p.x, -int64_t(st_.windowOrg.x), st_.viewportOrg.x),
                  Sum(p.y, -int64_t(st_.windowOrg.y), st_.viewportOrg.y));
  // Other modes subtract the window origin, scale, round halves away from zero and add the
  // viewport origin. MM_LOMETRIC at 96 dpi maps (254,254) to (96,-96).
  return TPoint(Sum(RoundToInt((double(p.x) - st_.windowOrg.x) * ScaleX()), st_.viewportOrg.x),
                Sum(RoundToInt((double(p.y) - st_.windowOrg.y) * ScaleY()), st_.viewportOrg.y));
}

TPoint TDeviceContext::DPtoLP(TPoint p) const {
  if (st_.mapMode == MM_TEXT)
    return TPoint(Sum(p.x, -int64_t(st_.viewportOrg.x), st_.windowOrg.x),
                  Sum(p.y, -int64_t(st_.viewportOrg.y), st_.windowOrg.y));
  double sx = ScaleX(), sy = ScaleY();
  return TPoint(Sum(RoundToInt((double(p.x) - st_.viewportOrg.x) / (sx ? sx : 1.0)), st_.windowOrg.x),
                Sum(RoundToInt((double(p.y) - st_.viewportOrg.y) / (sy ? sy : 1.0)), st_.windowOrg.y));
}

TRect TDeviceContext::LPtoDP(const TRect& r) const {
  // Normalising matters in y-up modes, where the logical top maps below the logical bottom.
  TPoint a = LPtoDP(TPoint(r.Left, r.Top)), b = LPtoDP(TPoint(r.Right, r.Bottom));
  return TRect(a.x, a.y, b.x, b.y).Normalized();
}

TRect TDeviceContext::DPtoLP(const TRect& r) const {
  TPoint a = DPtoLP(TPoint(r.Left, r.Top)), b = DPtoLP(TPoint(r.Right, r.Bottom));
  return TRect(a.x, a.y, b.x, b.y).Normalized();
}

// --- Saved states ----------------------------------------------------------

int TDeviceContext::SaveDC() {
  // The copy includes the clip region, so RestoreDC brings clipping back as well.
  saved_.push_back(st_);
  return int(saved_.size());
}

bool TDeviceContext::RestoreDC(int n) {
  int depth = int(saved_.size());
  // With depth 3, n = -1 gives index 2 (the latest save) and n = 2 gives index 1. Restoring drops
  // that level and every level above it.
  int target = n > 0 ? n - 1 : depth + n;  // index of the state to restore
  if (n == 0 || target < 0 || target >= depth) return false;
  // Compared before the move, which replaces st_.font.
  bool fontChanged = !(saved_[size_t(target)].font == st_.font);
  st_ = std::move(saved_[size_t(target)]);
  saved_.resize(size_t(target));
  if (fontChanged) fontInfo_ = nullptr;
  // Called on every restore, since the saved clip may differ from the current one.
  ClipChanged();
  return true;
}

// --- Clipping --------------------------------------------------------------

TRect TDeviceContext::DeviceBounds() const { return TRect(-(1 << 27), -(1 << 27), 1 << 27, 1 << 27); }

int TDeviceContext::IntersectClipRect(int l, int t, int r, int b) {
  QRegion rr(ToQRect(LPtoDP(TRect(l, t, r, b))));
  // The first narrowing with no clip region takes the rectangle itself.
  st_.clip = st_.clipped ? st_.clip.intersected(rr) : rr;
  st_.clipped = true;
  ClipChanged();
  return RegionKind(true, st_.clip);
}

int TDeviceContext::ExcludeClipRect(int l, int t, int r, int b) {
  QRegion rr(ToQRect(LPtoDP(TRect(l, t, r, b))));
  // With no clip region, the rectangle is cut from the whole device bounds.
  QRegion base = st_.clipped ? st_.clip : QRegion(ToQRect(DeviceBounds()));
  st_.clip = base.subtracted(rr);
  st_.clipped = true;
  ClipChanged();
  return RegionKind(true, st_.clip);
}

int TDeviceContext::ExtSelectClipRgn(const QRegion* rgn, int mode) {
  if (!rgn) {
    // A null region is accepted only with RGN_COPY, where it removes clipping; other modes return
    // RGN_ERROR and change nothing.
    if (mode != RGN_COPY) return RGN_ERROR;
    st_.clipped = false;
    st_.clip = QRegion();
    ClipChanged();
    return SIMPLEREGION;
  }
  // Combining with "no clip" uses the device bounds; RGN_COPY ignores the base.
  QRegion base = st_.clipped ? st_.clip : QRegion(ToQRect(DeviceBounds()));
  switch (mode) {
    case RGN_COPY: st_.clip = *rgn; break;
    case RGN_AND: st_.clip = base.intersected(*rgn); break;
    case RGN_OR: st_.clip = base.united(*rgn); break;
    case RGN_XOR: st_.clip = base.xored(*rgn); break;
    case RGN_DIFF: st_.clip = base.subtracted(*rgn); break;
    // An unknown mode returns before the state is touched.
    default: return RGN_ERROR;
  }
  st_.clipped = true;
  ClipChanged();
  return RegionKind(true, st_.clip);
}

int TDeviceContext::SelectClipRect(const TRect* deviceRect) {
  if (!deviceRect) return ExtSelectClipRgn(nullptr, RGN_COPY);
  QRegion r(ToQRect(*deviceRect));
  return ExtSelectClipRgn(&r, RGN_COPY);
}

int TDeviceContext::GetClipBox(TRect& r) const {
  if (!st_.clipped) {
    r = DPtoLP(DeviceBounds());
    return SIMPLEREGION;
  }
  QRect b = st_.clip.boundingRect();
  // An empty region yields a zero rectangle and NULLREGION.
  if (b.isEmpty()) {
    r = TRect();
    return NULLREGION;
  }
  // left + width gives the exclusive edge, unlike QRect::right(), which is inclusive.
  r = DPtoLP(TRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height()));
  return RegionKind(true, st_.clip);
}

// --- Drawing helpers -------------------------------------------------------

void TDeviceContext::MoveTo(int x, int y) { st_.pos = TPoint(x, y); }

TSize TDeviceContext::GetTextExtent(std::u16string_view text) const {
  const TFontInfo& fi = FontInfo();
  // The width comes from the font's advances and the height is the cell height; escapement is not
  // applied.
  return TSize(fi.TextWidth(text), fi.Height());
}

void TDeviceContext::GetTextMetrics(TEXTMETRICW& tm) const {
  tm = FontInfo().Metrics();
  // Underline and strike-out follow the selected record; italic can only be raised, never cleared.
  tm.tmUnderlined = st_.font.lfUnderline ? 1 : 0;
  tm.tmStruckOut = st_.font.lfStrikeOut ? 1 : 0;
  if (st_.font.lfItalic) tm.tmItalic = 1;
}

TTextPlacement TDeviceContext::PlaceText(int x, int y, std::u16string_view text, const int32_t* dx) {
  TTextPlacement p;
  // With TA_UPDATECP the x and y arguments are ignored.
  if (st_.textAlign & TA_UPDATECP) {
    x = st_.pos.x;
    y = st_.pos.y;
  }
  const TFontInfo& fi = FontInfo();
  // Computed advances live in dxScratch_, and p.dx points there until the next PlaceText call.
  if (!dx) {
    dxScratch_.resize(text.size());
    fi.CharAdvances(text, dxScratch_.data());
    dx = dxScratch_.data();
  }
  int64_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i) sum += dx[i];
  const int width = SaturateToInt32(double(sum));
  p.width = width;
  p.dx = dx;
  TTextDirection d = EscapementDirection(st_.font.lfEscapement);
  // Unit vectors in logical space, y growing down: along the text, and from
  // the cell's top towards its bottom.
  double ax = d.cosA, ay = -d.sinA;
  double px = d.sinA, py = d.cosA;
  int asc = fi.Ascent(), desc = fi.Descent();
  double h = 0;
  switch (st_.textAlign & TA_HORZ_MASK) {
    case TA_RIGHT: h = width; break;
    // Integer division: a width of 51 centres at 25.
    case TA_CENTER: h = width / 2; break;
    default: h = 0; break;
  }
  double v = 0;
  switch (st_.textAlign & TA_VERT_MASK) {
    case TA_BASELINE: v = 0; break;
    case TA_BOTTOM: v = -desc; break;
    // TA_TOP moves the origin down by the ascent, to the baseline. With x=10, y=20, ascent 12,
    // descent 3 and width 50, the origin is (10,32) and the bounds are (10,20,60,35).
    default: v = asc; break;
  }
  double ox = x + px * v - ax * h, oy = y + py * v - ay * h;
  p.origin = TPoint(RoundToInt(ox), RoundToInt(oy));
  // Cell corners: top-left, top-right, bottom-left, bottom-right.
  double cx[4], cy[4];
  // Bit 0 picks the end along the text; bit 1 picks the bottom of the cell rather than its top.
  for (int i = 0; i < 4; ++i) {
    double along = (i & 1) ? width : 0;
    double across = (i & 2) ? desc : -asc;
    cx[i] = p.origin.x + ax * along + px * across;
    cy[i] = p.origin.y + ay * along + py * across;
  }
  double minX = cx[0], maxX = cx[0], minY = cy[0], maxY = cy[0];
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, cx[i]); maxX = std::max(maxX, cx[i]);
    minY = std::min(minY, cy[i]); maxY = std::max(maxY, cy[i]);
  }
  // Floor and ceil make rotated boxes cover every pixel they touch.
  p.bounds = TRect(FloorToInt32(minX), FloorToInt32(minY), CeilToInt32(maxX), CeilToInt32(maxY));
  if (st_.textAlign & TA_UPDATECP) {
    double move = 0;
    switch (st_.textAlign & TA_HORZ_MASK) {
      case TA_RIGHT: move = -width; break;
      case TA_CENTER: move = 0; break;
      default: move = width; break;
    }
    // Left-aligned text moves the position forward by the width, right-aligned text moves it back,
    // and centred text leaves it in place.
    st_.pos = TPoint(RoundToInt(x + ax * move), RoundToInt(y + ay * move));
  }
  return p;
}

void TDeviceContext::StretchImage(const TRect& dest, const TRect& src, const QImage& image, uint32_t rop) {
  // The image is always encoded as 32-bit, so DIB_RGB_COLORS is passed.
  TDib dib = EncodeDib(image, 32);
  StretchDIBits(dest, src, dib.View(), DIB_RGB_COLORS, rop);
}

int TDeviceContext::GetDeviceCaps(int index) const {
  TRect b = DeviceBounds();
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return b.Width();
    case VERTRES: return b.Height();
    // Converts pixels at 96 dpi to millimetres: 96 pixels give about 25 mm.
    case HORZSIZE: return MulDiv(b.Width(), 254, 960);
    case VERTSIZE: return MulDiv(b.Height(), 254, 960);
    case BITSPIXEL: return 32;
    // Unknown indices, the PHYSICAL* ones included, return 0.
    default: return 0;
  }
}
