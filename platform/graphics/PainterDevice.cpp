/*
 * Implements a GDI-style device context on a QPainter, plus free helpers that turn GDI pens,
 * brushes, raster codes and text runs into Qt calls. Every drawing method first calls Prepare,
 * which rebuilds the logical-to-painter transform and the clip only when their dirty flags are
 * set, and reapplies the raster operation on each call. Coordinates pass through Bound before use.
 * Thin solid lines and rectangles under a whole-pixel mapping are filled as one-pixel rectangles,
 * so GDI's end-exclusive coverage holds exactly. Text goes through DrawGlyphRun, which GlyphRoute
 * steers to bitmap glyphs, filled outlines or nothing. The constructor saves the painter's state
 * and the destructor restores it, so the painter must still exist when the device is destroyed.
 */
#include "platform/graphics/PainterDevice.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>

#include "platform/system/Exceptions.h"

namespace {

// A painter with no paint engine counts as not raster, so raster operations fall back to plain
// source-over.
bool IsRasterEngine(QPainter* p) {
  return p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
}

// PDF files and printers (which print through PDF) keep text as text.
bool KeepsText(const QPainter& p) { return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf; }

// Coordinates and pen widths come from files and templates and may be
// anything: they are held within a range where no arithmetic here can
// overflow and Qt's rasteriser works exactly (far beyond any device).
constexpr int32_t kCoordLimit = 1 << 27;
// kCoordLimit is 1 << 27 = 134217728, so a value of 200000000 becomes 134217728 and -200000000
// becomes -134217728.
int32_t Bound(int32_t v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }
// Clamps each edge on its own and does not reorder them, which is why callers normalise the result
// afterwards.
TRect Bound(const TRect& r) { return TRect(Bound(r.Left), Bound(r.Top), Bound(r.Right), Bound(r.Bottom)); }

// The offset is added after clamping; callers pass 0.5 to put thin and odd-width strokes on pixel
// centres.
QPolygonF ToPolygon(std::span<const TPoint> pts, double offset) {
  QPolygonF poly;
  poly.reserve(qsizetype(pts.size()));
  for (const TPoint& p : pts) poly << QPointF(Bound(p.x) + offset, Bound(p.y) + offset);
  return poly;
}

// A zero or negative width counts as 1, and anything wider than kMaxPenWidth is cut to it.
int PenWidth(const LOGPEN& lp) { return std::clamp(lp.lopnWidth.x, 1, kMaxPenWidth); }
// Keeps only the style bits, so end-cap or join flags in lopnStyle do not spoil the comparisons
// against PS_NULL, PS_SOLID and the rest.
uint32_t PenStyle(const LOGPEN& lp) { return lp.lopnStyle & PS_STYLE_MASK; }

}  // namespace

// Glyph runs reaching further than this on the device are cut to the
// device before they are filled.
constexpr double kMaxClippedGlyphs = 4096;

// The first row of the transform is where one unit along x lands, the second where one unit along
// y lands. Example: identity with pixelSize 20 gives an extent of 20 and Raster. Pixel size 100
// gives Outline, since 100 > 64. An x scale of 1e6 with pixel size 20 gives 2e7, beyond 1 << 24 =
// 16777216, so None.
TGlyphRoute GlyphRoute(const QTransform& transform, int pixelSize) {
  // How far one em reaches on the device along each of the text's axes.
  const double across = std::hypot(transform.m11(), transform.m12()) * pixelSize;
  const double down = std::hypot(transform.m21(), transform.m22()) * pixelSize;
  // A zero determinant means the transform squeezes the text onto a line or point, so it cannot be
  // drawn.
  const double det = transform.m11() * transform.m22() - transform.m12() * transform.m21();
  if (!std::isfinite(across) || !std::isfinite(down) || !std::isfinite(det) || det == 0) return TGlyphRoute::None;
  const double extent = std::max(across, down);
  // TxProject and above covers projective transforms, where a single extent per axis no longer
  // describes glyph size.
  if (extent > kMaxGlyphExtent || transform.type() >= QTransform::TxProject) return TGlyphRoute::None;
  return extent > kMaxRasterGlyph ? TGlyphRoute::Outline : TGlyphRoute::Raster;
}

QColor ColorRefToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Widths are in the painter's current units; only the upper bound is clamped here, and a width of
// zero or below takes the cosmetic branch.
QPen MakeQPen(const LOGPEN& lp) {
  uint32_t style = PenStyle(lp);
  if (style == PS_NULL) return QPen(Qt::NoPen);
  QPen pen(ColorRefToQColor(lp.lopnColor));
  int w = std::min(lp.lopnWidth.x, kMaxPenWidth);
  if (w <= 1) {
    // Covers widths 0, 1 and any negative width, since the minimum above leaves those untouched.
    pen.setWidth(0);  // cosmetic: one device pixel at any scale
    pen.setCosmetic(true);
  } else {
    pen.setWidthF(w);
    // Round caps and joins make a wide stroke's ends and corners follow the pen's round shape.
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  switch (style) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    // PS_SOLID, PS_INSIDEFRAME and any unknown style all draw solid.
    default: pen.setStyle(Qt::SolidLine); break;
  }
  return pen;
}

QBrush MakeQBrush(const LOGBRUSH& lb, const TDib* pattern, int bkMode, COLORREF bkColor) {
  switch (lb.lbStyle) {
    case BS_NULL: return QBrush(Qt::NoBrush);
    case BS_HATCHED: {
      // An unknown hatch code falls back to horizontal lines.
      Qt::BrushStyle s = Qt::HorPattern;
      switch (lb.lbHatch) {
        case HS_HORIZONTAL: s = Qt::HorPattern; break;
        case HS_VERTICAL: s = Qt::VerPattern; break;
        case HS_FDIAGONAL: s = Qt::BDiagPattern; break;
        case HS_BDIAGONAL: s = Qt::FDiagPattern; break;
        case HS_CROSS: s = Qt::CrossPattern; break;
        case HS_DIAGCROSS: s = Qt::DiagCrossPattern; break;
        default: break;
      }
      (void)bkMode;
      (void)bkColor;
      return QBrush(ColorRefToQColor(lb.lbColor), s);
    }
    case BS_PATTERN:
    case BS_DIBPATTERNPT:
      if (pattern) {
        try {
          // A colour field of DIB_PAL_COLORS makes the pattern decode its colours as palette
          // indices; any other value decodes them as RGB.
          QImage img = DecodeDib(pattern->View(), lb.lbColor == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS);
          return QBrush(img);
        } catch (const Exception&) {
          return QBrush(Qt::NoBrush);
        }
      }
      return QBrush(Qt::NoBrush);
    // BS_SOLID and every other style not handled above become a solid brush in lbColor.
    default: return QBrush(ColorRefToQColor(lb.lbColor));
  }
}

QPainter::CompositionMode Rop2ToCompositionMode(int rop2) {
  switch (rop2) {
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    // R2_COPYPEN and every code without a Qt counterpart draw normally.
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// advances must hold one entry per UTF-16 code unit of text, since the loop reads advances[i] for
// every index.
void DrawGlyphRun(QPainter& painter, const TFontInfo& font, const LOGFONTW& lf, QPointF origin,
                  std::u16string_view text, const int32_t* advances, COLORREF color) {
  if (text.empty()) return;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(qsizetype(text.size()));
  positions.reserve(qsizetype(text.size()));
  // x is the running pen position, and at the end of the loop it is the run's total advance, which
  // the underline and strike-out use as their length.
  double x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A low surrogate gets no glyph of its own, so a surrogate pair is one glyph placed at its
    // high surrogate's position.
    if (!(c >= 0xDC00 && c <= 0xDFFF)) {
      glyphs.push_back(font.GlyphIndex(c));
      positions.push_back(QPointF(x, 0));
    }
    // The advance is added even for a skipped low surrogate, so later glyphs and the total width
    // still count it.
    x += advances[i];
  }
  QColor qc = ColorRefToQColor(color);
  // Every exit below, including the None route, restores this save, so the caller's transform and
  // render hints come back unchanged.
  painter.save();
  painter.translate(origin);
  // The turn taken modulo a full circle: negating INT_MIN would overflow.
  if (lf.lfEscapement % 3600 != 0) painter.rotate(-(lf.lfEscapement % 3600) / 10.0);
  painter.setPen(qc);
  // A shear of -0.2 slants glyphs to the right: a point 10 units above the baseline (y = -10)
  // moves 2 units right.
  if (font.SyntheticItalic()) painter.setTransform(QTransform(1, 0, -0.2, 1, 0, 0), true);
  // Measured after the rotation and shear, so a turned or slanted run is judged by its true reach
  // on the device.
  TGlyphRoute route = GlyphRoute(painter.combinedTransform(), font.PixelSize());
  // Documents keep text as text at any size: their engine embeds the face
  // and draws no glyph bitmaps, so only the raster devices need outlines.
  if (route == TGlyphRoute::Outline && KeepsText(painter)) route = TGlyphRoute::Raster;
  switch (route) {
    case TGlyphRoute::Raster: {
      QGlyphRun run;
      // Documents get the face with its file, so the text is embedded as text
      // (searchable, copyable) at the same whole-pixel positions.
      run.setRawFont(KeepsText(painter) ? font.DocumentFont() : font.RawFont());
      run.setGlyphIndexes(glyphs);
      run.setPositions(positions);
      painter.drawGlyphRun(QPointF(0, 0), run);
      // A second copy one unit to the right thickens the strokes for a face without a bold weight.
      if (font.SyntheticBold()) painter.drawGlyphRun(QPointF(1, 0), run);
      break;
    }
    case TGlyphRoute::Outline: {
      QPainterPath path;
      path.setFillRule(Qt::WindingFill);
      const QRawFont& raw = font.RawFont();
      // The path is built in the painter's units at the same positions the glyph run would use, so
      // both routes place glyphs alike.
      for (qsizetype i = 0; i < glyphs.size(); ++i) path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
      // The same one-unit shift as the bitmap route's second pass, applied to the outlines.
      if (font.SyntheticBold()) path.addPath(path.translated(1, 0));
      // As Qt fills large glyphs: smoothed when text is.
      painter.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::TextAntialiasing));
      const QTransform toDevice = painter.combinedTransform();
      // Example: a run whose device box is 5000 pixels wide goes through the cut, since 5000 >
      // 4096; one 4000 pixels wide is filled as it is.
      if (std::max(toDevice.map(path).boundingRect().width(), toDevice.map(path).boundingRect().height()) >
          kMaxClippedGlyphs) {
        // Far larger than any device: the rasteriser would walk every row
        // of it, so only what can show is handed over.
        const QRectF device = QRectF(0, 0, painter.device()->width(), painter.device()->height()).adjusted(-2, -2, 2, 2);
        QPainterPath visible;
        visible.addRect(device);
        visible = toDevice.map(path).intersected(visible);
        // The visible path is already in device coordinates, so it is filled under an identity
        // transform; the transform is then put back so the strokes below are placed in text space.
        painter.resetTransform();
        painter.fillPath(visible, qc);
        painter.setTransform(toDevice);
      } else {
        painter.fillPath(path, qc);
      }
      break;
    }
    case TGlyphRoute::None:
      painter.restore();
      return;
  }
  // Underline and strike-out are filled unsmoothed so they cover whole pixels even after an
  // outline fill turned antialiasing on.
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (lf.lfUnderline)
    painter.fillRect(QRectF(0, font.UnderlinePosition(), x, font.UnderlineThickness()), qc);
  if (lf.lfStrikeOut)
    painter.fillRect(QRectF(0, -font.StrikeOutPosition(), x, font.StrikeOutThickness()), qc);
  painter.restore();
}

// ---------------------------------------------------------------------------

TPainterDevice::TPainterDevice(QPainter* painter, TSize deviceSize, int ppiX, int ppiY)
    : painter_(painter), size_(deviceSize), ppiX_(ppiX > 0 ? ppiX : 96), ppiY_(ppiY > 0 ? ppiY : 96) {
  // Saved here so the destructor's restore hands the painter back with the caller's transform,
  // clip, hints and composition mode.
  painter_->save();
  // Everything later is drawn relative to this transform, so the caller sets device space before
  // constructing the device.
  base_ = painter_->transform();
  if (painter_->hasClipping()) {
    baseClipOn_ = true;
    // The caller's clip is kept so that every clip set later is intersected with it rather than
    // replacing it.
    baseClip_ = painter_->clipRegion();
  }
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
  // The physical size starts as the device size until SetPhysicalSize says otherwise.
  physSize_ = deviceSize;
}

TPainterDevice::~TPainterDevice() { painter_->restore(); }

LOGFONTW TPainterDevice::SelectFont(const LOGFONTW& lf) { return TDeviceContext::SelectFont(lf); }

int TPainterDevice::SaveDC() { return TDeviceContext::SaveDC(); }

bool TPainterDevice::RestoreDC(int n) {
  bool ok = TDeviceContext::RestoreDC(n);
  // Only a successful restore can bring back a different mapping, so only then is the transform
  // rebuilt at the next Prepare.
  if (ok) mappingDirty_ = true;
  return ok;
}

int TPainterDevice::SetMapMode(int mode) {
  // Each mapping setter only marks the transform stale; the transform is rebuilt lazily at the
  // next drawing call.
  mappingDirty_ = true;
  return TDeviceContext::SetMapMode(mode);
}
TPoint TPainterDevice::SetWindowOrgEx(int x, int y) {
  mappingDirty_ = true;
  return TDeviceContext::SetWindowOrgEx(x, y);
}
TPoint TPainterDevice::SetViewportOrgEx(int x, int y) {
  mappingDirty_ = true;
  return TDeviceContext::SetViewportOrgEx(x, y);
}
TSize TPainterDevice::SetWindowExtEx(int cx, int cy) {
  mappingDirty_ = true;
  return TDeviceContext::SetWindowExtEx(cx, cy);
}
TSize TPainterDevice::SetViewportExtEx(int cx, int cy) {
  mappingDirty_ = true;
  return TDeviceContext::SetViewportExtEx(cx, cy);
}

TRect TPainterDevice::DeviceBounds() const { return TRect(0, 0, size_.cx, size_.cy); }

int TPainterDevice::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX: return ppiX_;
    case LOGPIXELSY: return ppiY_;
    case HORZRES: return size_.cx;
    case VERTRES: return size_.cy;
    // Millimetres from pixels: 960 pixels at 96 ppi gives 960 * 254 / 960 = 254 mm, ten inches.
    case HORZSIZE: return MulDiv(size_.cx, 254, ppiX_ * 10);
    case VERTSIZE: return MulDiv(size_.cy, 254, ppiY_ * 10);
    case PHYSICALWIDTH: return physSize_.cx;
    case PHYSICALHEIGHT: return physSize_.cy;
    case PHYSICALOFFSETX: return physOffset_.x;
    case PHYSICALOFFSETY: return physOffset_.y;
    // Every painter device reports 32 bits per pixel, whatever it paints on.
    case BITSPIXEL: return 32;
    // Unlisted capabilities report 0.
    default: return 0;
  }
}

void TPainterDevice::Prepare() {
  if (mappingDirty_) {
    double sx = ScaleX(), sy = ScaleY();
    const TDCState& s = st_;
    // Device = viewport origin + (logical - window origin) * scale. Example: scale 2, window
    // origin 10, viewport origin 5: logical 10 maps to 5 and logical 11 to 7.
    logical_ = QTransform(sx, 0, 0, sy, s.viewportOrg.x - s.windowOrg.x * sx, s.viewportOrg.y - s.windowOrg.y * sy);
    // In Qt's product order logical_ applies first and base_ second, so logical units pass through
    // device space to painter coordinates.
    combined_ = logical_ * base_;
    // Exact only for a pure whole-pixel translation including base_; any scale or a half-pixel
    // offset sends lines and frames through Qt's stroker instead.
    pixelExact_ = combined_.type() <= QTransform::TxTranslate && combined_.dx() == std::floor(combined_.dx()) &&
                  combined_.dy() == std::floor(combined_.dy());
    mappingDirty_ = false;
    painter_->setTransform(combined_);
  }
  if (clipDirty_) {
    // The stored clip regions are in device space, and setClipRegion reads its region in the
    // current transform, so base_ is set first and combined_ put back after.
    painter_->setTransform(base_);
    if (st_.clipped) {
      // The caller's clip from construction always bounds the device's own clip.
      painter_->setClipRegion(baseClipOn_ ? st_.clip.intersected(baseClip_) : st_.clip);
    } else if (baseClipOn_) {
      painter_->setClipRegion(baseClip_);
    } else {
      painter_->setClipping(false);
    }
    painter_->setTransform(combined_);
    clipDirty_ = false;
  }
  int rop = st_.rop2;
  // Raster operations work only on Qt's raster engine; other engines, such as PDF, always get
  // source-over.
  if (rop != R2_COPYPEN && IsRasterEngine(painter_))
    painter_->setCompositionMode(Rop2ToCompositionMode(rop));
  else
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterDevice::FillLogical(const QRectF& r, const QBrush& brush) {
  // Empty or inverted rectangles and null brushes draw nothing.
  if (r.width() <= 0 || r.height() <= 0 || brush.style() == Qt::NoBrush) return;
  // A hatched brush in OPAQUE mode first fills the background colour, so the gaps between hatch
  // lines are covered as GDI covers them.
  if (brush.style() >= Qt::HorPattern && brush.style() <= Qt::DiagCrossPattern && st_.bkMode == OPAQUE)
    painter_->fillRect(r, ColorRefToQColor(st_.bkColor));
  painter_->fillRect(r, brush);
}

QBrush TPainterDevice::CurrentBrush() const {
  // Built anew on each call from the current state, so brush, pattern and background changes take
  // effect at once.
  return MakeQBrush(st_.brush, st_.brushPattern.get(), st_.bkMode, st_.bkColor);
}

// A one-unit line segment from (x0,y0) towards (x1,y1), end point left out.
void TPainterDevice::ThinLine(int x0, int y0, int x1, int y1, const QColor& color) {
  // A zero-length line draws nothing, matching GDI's rule that the end point is left out.
  if (x0 == x1 && y0 == y1) return;
  if (pixelExact_ && y0 == y1) {
    // Rightwards covers x0..x1-1; leftwards covers x1+1..x0. Example x0 = 5, x1 = 2: a = 3, b = 6,
    // pixels 3 to 5, leaving out 2.
    int a = x1 > x0 ? x0 : x1 + 1, b = x1 > x0 ? x1 : x0 + 1;
    painter_->fillRect(QRect(a, y0, b - a, 1), color);
    return;
  }
  if (pixelExact_ && x0 == x1) {
    int a = y1 > y0 ? y0 : y1 + 1, b = y1 > y0 ? y1 : y0 + 1;
    painter_->fillRect(QRect(x0, a, 1, b - a), color);
    return;
  }
  // Diagonal (or scaled): stop one step short along the major axis, so the
  // end point is not drawn.
  double dx = x1 - x0, dy = y1 - y0;
  // Example (0,0) to (4,2): major 4, so the drawn end is (3, 1.5), one step short of (4,2) along
  // x.
  double major = std::max(std::fabs(dx), std::fabs(dy));
  double ex = x1 - dx / major, ey = y1 - dy / major;
  QPen pen(color);
  pen.setWidth(0);
  pen.setCosmetic(true);
  // The painter's pen is changed here and not restored; every other drawing path sets its own pen
  // before use.
  painter_->setPen(pen);
  // A one-step segment shrinks to its start point and is drawn as a single pixel.
  if (ex == x0 && ey == y0)
    painter_->drawPoint(QPointF(x0 + 0.5, y0 + 0.5));
  else
    painter_->drawLine(QPointF(x0 + 0.5, y0 + 0.5), QPointF(ex + 0.5, ey + 0.5));
}

void TPainterDevice::LineTo(int x, int y) {
  Prepare();
  // The start comes from the current position clamped, while the stored position keeps the
  // unclamped target for the next call.
  TPoint from(Bound(st_.pos.x), Bound(st_.pos.y));
  st_.pos = TPoint(x, y);
  x = Bound(x);
  y = Bound(y);
  const LOGPEN& lp = st_.pen;
  uint32_t style = PenStyle(lp);
  // A null pen still moves the current position, since the position was updated above.
  if (style == PS_NULL) return;
  QColor color = ColorRefToQColor(lp.lopnColor);
  int w = PenWidth(lp);
  if (w == 1 && (style == PS_SOLID || style == PS_INSIDEFRAME)) {
    ThinLine(from.x, from.y, x, y, color);
    return;
  }
  QPen pen = MakeQPen(lp);
  painter_->setPen(pen);
  painter_->setBrush(Qt::NoBrush);
  // Centre of a w-wide stroke whose first covered pixel is coord - w/2.
  double off = w == 1 ? 0.5 : (w % 2 ? 0.5 : 0.0);
  if (from.x == x && from.y == y) {
    // A zero-length wide line leaves a dot of the pen's width; a thin one leaves nothing.
    if (w > 1) painter_->drawPoint(QPointF(x + off, y + off));
    return;
  }
  painter_->drawLine(QPointF(from.x + off, from.y + off), QPointF(x + off, y + off));
}

void TPainterDevice::Rectangle(int l, int t, int r, int b) {
  Prepare();
  // Clamped, then normalised, so later widths are never negative whichever corner the caller gave
  // first.
  TRect n = Bound(TRect(l, t, r, b)).Normalized();
  l = n.Left; t = n.Top; r = n.Right; b = n.Bottom;
  const LOGPEN& lp = st_.pen;
  uint32_t style = PenStyle(lp);
  QBrush brush = CurrentBrush();
  if (style == PS_NULL) {
    // Without a pen the filled area is one unit smaller, as GDI has it.
    FillLogical(QRectF(l, t, r - l - 1, b - t - 1), brush);
    return;
  }
  int w = PenWidth(lp);
  QColor color = ColorRefToQColor(lp.lopnColor);
  // An inside frame keeps the whole stroke within (l,t,r,b): with l = 0, r = 10, w = 2 the
  // interior spans 2 to 7 and the bands cover 0..1 and 8..9.
  if (style == PS_INSIDEFRAME && w > 1) {
    FillLogical(QRectF(l + w, t + w, r - l - 2 * w, b - t - 2 * w), brush);
    QBrush pb(color);
    FillLogical(QRectF(l, t, r - l, w), pb);
    FillLogical(QRectF(l, b - w, r - l, w), pb);
    FillLogical(QRectF(l, t + w, w, b - t - 2 * w), pb);
    FillLogical(QRectF(r - w, t + w, w, b - t - 2 * w), pb);
    return;
  }
  // The interior leaves one unit on each side for the thin outline drawn over it.
  FillLogical(QRectF(l + 1, t + 1, r - l - 2, b - t - 2), brush);
  if (w == 1 && (style == PS_SOLID || style == PS_INSIDEFRAME)) {
    if (pixelExact_) {
      // After normalising, a zero width or height leaves no outline to draw.
      if (r - l <= 0 || b - t <= 0) return;
      painter_->fillRect(QRect(l, t, r - l, 1), color);
      painter_->fillRect(QRect(l, b - 1, r - l, 1), color);
      painter_->fillRect(QRect(l, t, 1, b - t), color);
      painter_->fillRect(QRect(r - 1, t, 1, b - t), color);
    } else {
      QPen pen = MakeQPen(lp);
      painter_->setPen(pen);
      painter_->setBrush(Qt::NoBrush);
      painter_->drawRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1));
    }
    return;
  }
  if (w > 1 && style == PS_SOLID) {
    // Bands centred on the outline through (l,t)-(r-1,b-1): each covers the
    // units from coord - w/2 to coord - w/2 + w - 1.
    QBrush pb(color);
    // Example w = 3, l = 0, r = 10: h = 1, and the top band spans -1 to 10 horizontally, centred
    // on the outline columns 0 to 9.
    int h = w / 2;
    FillLogical(QRectF(l - h, t - h, r - 1 - l + w, w), pb);
    FillLogical(QRectF(l - h, b - 1 - h, r - 1 - l + w, w), pb);
    FillLogical(QRectF(l - h, t - h, w, b - 1 - t + w), pb);
    FillLogical(QRectF(r - 1 - h, t - h, w, b - 1 - t + w), pb);
    return;
  }
  // Dashed, dotted and other wide pens are stroked by Qt along the outline of pixels l..r-1 and
  // t..b-1.
  QPen pen = MakeQPen(lp);
  painter_->setPen(pen);
  painter_->setBrush(Qt::NoBrush);
  painter_->drawRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1));
}

void TPainterDevice::Ellipse(int l, int t, int r, int b) {
  Prepare();
  TRect n = Bound(TRect(l, t, r, b)).Normalized();
  painter_->setPen(MakeQPen(st_.pen));
  painter_->setBrush(CurrentBrush());
  // The half-pixel inset and the width minus one fit the ellipse to pixels l..r-1 and t..b-1.
  painter_->drawEllipse(QRectF(n.Left + 0.5, n.Top + 0.5, n.Width() - 1, n.Height() - 1));
}

void TPainterDevice::Polyline(std::span<const TPoint> points) {
  // Fewer than two points make no segment and leave the painter untouched.
  if (points.size() < 2) return;
  Prepare();
  const LOGPEN& lp = st_.pen;
  if (PenStyle(lp) == PS_NULL) return;
  if (PenWidth(lp) == 1 && (PenStyle(lp) == PS_SOLID || PenStyle(lp) == PS_INSIDEFRAME)) {
    QColor c = ColorRefToQColor(lp.lopnColor);
    // Each segment leaves out its end point, but the next segment starts there, so only the last
    // point of the polyline is left undrawn.
    for (size_t i = 1; i < points.size(); ++i)
      ThinLine(Bound(points[i - 1].x), Bound(points[i - 1].y), Bound(points[i].x), Bound(points[i].y), c);
    return;
  }
  int w = PenWidth(lp);
  double off = w == 1 ? 0.5 : (w % 2 ? 0.5 : 0.0);
  painter_->setPen(MakeQPen(lp));
  painter_->setBrush(Qt::NoBrush);
  painter_->drawPolyline(ToPolygon(points, off));
}

void TPainterDevice::Polygon(std::span<const TPoint> points) {
  if (points.size() < 2) return;
  Prepare();
  int w = PenWidth(st_.pen);
  // The same stroke-centring offset is applied to the fill, so fill and outline share one polygon.
  double off = w == 1 ? 0.5 : (w % 2 ? 0.5 : 0.0);
  QPolygonF poly = ToPolygon(points, off);
  QBrush brush = CurrentBrush();
  Qt::FillRule rule = st_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
  if (brush.style() != Qt::NoBrush) {
    // As in FillLogical, opaque background under a hatch comes first in its own pass.
    if (brush.style() >= Qt::HorPattern && brush.style() <= Qt::DiagCrossPattern && st_.bkMode == OPAQUE) {
      painter_->setPen(Qt::NoPen);
      painter_->setBrush(ColorRefToQColor(st_.bkColor));
      painter_->drawPolygon(poly, rule);
    }
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(brush);
    painter_->drawPolygon(poly, rule);
  }
  // A null pen yields Qt::NoPen, so this outline pass then draws nothing.
  painter_->setPen(MakeQPen(st_.pen));
  painter_->setBrush(Qt::NoBrush);
  painter_->drawPolygon(poly, rule);
}

void TPainterDevice::FillRect(const TRect& r, const LOGBRUSH& brush, std::shared_ptr<const TDib> pattern) {
  Prepare();
  TRect n = Bound(r).Normalized();
  // The brush and pattern come from the arguments, not the selected brush; background mode and
  // colour still come from the state.
  FillLogical(QRectF(n.Left, n.Top, n.Width(), n.Height()), MakeQBrush(brush, pattern.get(), st_.bkMode, st_.bkColor));
}

void TPainterDevice::ExtTextOut(int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                                const int32_t* dx) {
  Prepare();
  TTextPlacement p = PlaceText(x, y, text, dx);
  TRect clip;
  bool clipped = (options & ETO_CLIPPED) && rect;
  // Clamped and normalised, so an empty clip rectangle can be detected just below.
  if (clipped) clip = Bound(*rect).Normalized();
  // The opaque fill uses the rectangle as given, is drawn before the clip is set, and is drawn
  // even for empty text.
  if ((options & ETO_OPAQUE) && rect) {
    TRect o = Bound(*rect).Normalized();
    painter_->fillRect(QRectF(o.Left, o.Top, o.Width(), o.Height()), ColorRefToQColor(st_.bkColor));
  }
  if (text.empty()) return;
  if (clipped) {
    if (clip.IsEmpty()) return;
    painter_->save();
    // Intersected with the clip Prepare set, and undone by the paired restore at the end.
    painter_->setClipRect(QRectF(clip.Left, clip.Top, clip.Width(), clip.Height()), Qt::IntersectClip);
  }
  // An ETO_OPAQUE fill already covers the background, so the text cell is painted only without it.
  if (st_.bkMode == OPAQUE && !(options & ETO_OPAQUE)) {
    // The text cell in the background colour, turned with the text.
    const TFontInfo& fi = FontInfo();
    painter_->save();
    painter_->translate(p.origin.x, p.origin.y);
    if (st_.font.lfEscapement % 3600 != 0) painter_->rotate(-(st_.font.lfEscapement % 3600) / 10.0);
    // The cell runs from the ascent above the baseline origin down to the font's full height,
    // across the placed text's width.
    painter_->fillRect(QRectF(0, -fi.Ascent(), p.width, fi.Height()), ColorRefToQColor(st_.bkColor));
    painter_->restore();
  }
  DrawGlyphRun(*painter_, FontInfo(), st_.font, QPointF(p.origin.x, p.origin.y), text, p.dx, st_.textColor);
  if (clipped) painter_->restore();
}

void TPainterDevice::StretchDIBits(const TRect& dest, const TRect& src, const TDibView& dib, uint32_t usage,
                                   uint32_t rop) {
  // These codes need no source picture, so the DIB is not decoded at all.
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
    StretchImage(dest, src, QImage(), rop);
    return;
  }
  // The catch in MakeQBrush shows DecodeDib can raise Exception; nothing catches it here, so it
  // reaches the caller.
  QImage img = DecodeDib(dib, usage);
  StretchImage(dest, src, img, rop);
}

void TPainterDevice::StretchImage(const TRect& destIn, const TRect& srcIn, const QImage& image, uint32_t rop) {
  Prepare();
  const TRect dest = Bound(destIn), src = Bound(srcIn);
  QRectF d(dest.Left, dest.Top, dest.Width(), dest.Height());
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
    // PATCOPY fills with the selected brush, not the source picture.
    QBrush b = rop == BLACKNESS ? QBrush(Qt::black) : rop == WHITENESS ? QBrush(Qt::white) : CurrentBrush();
    painter_->fillRect(d.normalized(), b);
    return;
  }
  if (image.isNull() || dest.Width() == 0 || dest.Height() == 0) return;
  QImage img = image;
  QRectF s(src.Left, src.Top, src.Width(), src.Height());
  // A negative extent on either side mirrors the picture.
  bool mirrorX = (d.width() < 0) != (s.width() < 0);
  bool mirrorY = (d.height() < 0) != (s.height() < 0);
  s = s.normalized();
  d = d.normalized();
  // A large picture is mirrored by the painter's transform, which samples
  // only the destination's pixels, rather than by two copies of it.
  const bool mirrorByTransform = (mirrorX || mirrorY) && s.width() * s.height() > double(1 << 22);
  if ((mirrorX || mirrorY) && !mirrorByTransform) {
    // Only the source rectangle is copied before mirroring, so the mirrored copy is drawn whole.
    img = img.copy(s.toAlignedRect()).mirrored(mirrorX, mirrorY);
    s = QRectF(0, 0, img.width(), img.height());
  }
  if (mirrorByTransform) {
    const QPointF c = d.center();
    // Flips about the destination's centre so the picture stays in the same rectangle.
    painter_->translate(c);
    painter_->scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
    painter_->translate(-c);
  }
  if (rop == NOTSRCCOPY) {
    // Converted to RGB32 before inverting, so the picture is drawn without its alpha channel.
    img = img.convertToFormat(QImage::Format_RGB32);
    img.invertPixels();
  }
  bool raster = IsRasterEngine(painter_);
  if (raster) {
    // Only three source raster codes map to Qt operations; every other code draws the source
    // normally.
    switch (rop) {
      case SRCAND: painter_->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
      case SRCPAINT: painter_->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
      case SRCINVERT: painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
      default: painter_->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
  }
  bool smooth = st_.stretchMode == HALFTONE;
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter_->drawImage(d, img, s);
  // Undoes the mirror by resetting to combined_, which is current because Prepare ran first.
  if (mirrorByTransform) painter_->setTransform(combined_);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Put back so later drawing on the painter is unaffected; the next Prepare sets the raster
  // operation again anyway.
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}
