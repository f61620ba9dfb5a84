/*
 * Interprets enhanced-metafile records onto a QPainter while tracking the device-context state GDI
 * would hold: mapping, world transform, selected objects, clip, colours and current position.
 * Begin reads the header, maps the frame onto the destination as base_, saves the painter and
 * resets the state; Play then applies one record at a time and End restores the painter. State
 * records update st_ and only mark xformDirty_ or clipDirty_; each drawing method calls Prepare
 * before touching the painter. With no painter, state records still play, drawing is skipped, and
 * line, poly-to and text records still move the current position.
 */
#include "platform/graphics/emf/EmfPlayer.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <cmath>
#include <tuple>

#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfWriter.h"
#include "platform/system/Exceptions.h"

using namespace emf;

namespace {

// Coordinates from a file may be anything; everything the player computes
// is kept within this range, so no arithmetic can overflow.
constexpr double kLimit = double(1 << 27);
// NaN becomes 0 and infinities are held at the limit, so the later lround, floor and int
// conversions stay defined.
double Clamp(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -kLimit, kLimit); }
// The same limit for integer sums formed in 64 bits, such as an origin plus a width.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, -(1 << 27), 1 << 27)); }

int32_t Round(double v) { return int32_t(std::lround(Clamp(v))); }

// Device pixel edge of a mapped coordinate: nearest integer, halves up.
int32_t Edge(double v) { return int32_t(std::floor(Clamp(v + 0.5))); }

// A rectangle of a record, each coordinate held within the safe range.
TRect SafeRect(const uint8_t* p) {
  // Each of the four fields is clamped on its own, so a rectangle from a file can be mapped and
  // widened without overflowing.
  return TRect(Clamp32(I32(p)), Clamp32(I32(p + 4)), Clamp32(I32(p + 8)), Clamp32(I32(p + 12)));
}
TRect SafeBox(int64_t x, int64_t y, int64_t w, int64_t h) {
  // x + w is formed in 64 bits before clamping, so a large origin plus a large extent cannot wrap;
  // normalizing handles negative extents such as mirrored blits.
  return TRect(Clamp32(x), Clamp32(y), Clamp32(x + w), Clamp32(y + h)).Normalized();
}

// A transform from a file is used only when it is finite and sane.
bool SaneXForm(const XForm& x) {
  // Any one non-finite factor, or any factor beyond 1e7 in magnitude, rejects the whole transform;
  // callers then ignore the record.
  for (float v : {x.m11, x.m12, x.m21, x.m22, x.dx, x.dy})
    if (!std::isfinite(v) || std::fabs(v) > 1e7f) return false;
  return true;
}

// The distance between two coordinates of a file, which may be anything.
int32_t Extent(int32_t from, int32_t to) {
  // The subtraction is done in 64 bits: INT32_MIN to INT32_MAX would overflow int32, and the clamp
  // brings the result back into range.
  return int32_t(std::clamp<int64_t>(int64_t(to) - from, INT32_MIN, INT32_MAX));
}

// True when dev pixels over mm millimetres is exactly 96 per inch, tested as dev * 127 == mm * 480
// so no division rounds; the reference device passes, 1920 * 127 = 243840 = 508 * 480.
bool Exact96(int32_t dev, int32_t mm) { return int64_t(dev) * 127 == int64_t(mm) * 480; }

// XForm and QTransform both map rows, x' = x*m11 + y*m21 + dx, so the six fields pass across in
// the same order.
QTransform ToQTransform(const XForm& x) { return QTransform(x.m11, x.m12, x.m21, x.m22, x.dx, x.dy); }

// Stock objects of a fresh device context.
TEmfObject StockObject(uint32_t n) {
  // Numbers outside the switch return the object as default-constructed.
  TEmfObject o;
  auto brush = [&](uint32_t style, COLORREF c) {
    o.kind = TEmfObject::Brush;
    o.brush = LOGBRUSH{style, c, 0};
  };
  auto pen = [&](uint32_t style, COLORREF c) {
    o.kind = TEmfObject::Pen;
    o.pen = LOGPEN{style, TPoint(0, 0), c};
  };
  switch (n) {
    case WHITE_BRUSH: case DC_BRUSH: brush(BS_SOLID, 0xFFFFFF); break;
    case LTGRAY_BRUSH: brush(BS_SOLID, 0xC0C0C0); break;
    case GRAY_BRUSH: brush(BS_SOLID, 0x808080); break;
    case DKGRAY_BRUSH: brush(BS_SOLID, 0x404040); break;
    case BLACK_BRUSH: brush(BS_SOLID, 0x000000); break;
    case NULL_BRUSH: brush(BS_NULL, 0); break;
    case WHITE_PEN: pen(PS_SOLID, 0xFFFFFF); break;
    case BLACK_PEN: case DC_PEN: pen(PS_SOLID, 0x000000); break;
    case NULL_PEN: pen(PS_NULL, 0); break;
    case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case SYSTEM_FIXED_FONT:
      o.kind = TEmfObject::Font;
      o.font.SetFaceName("Courier New");
      o.font.lfHeight = -13;
      break;
    case ANSI_VAR_FONT: case SYSTEM_FONT: case DEVICE_DEFAULT_FONT: case DEFAULT_GUI_FONT:
      o.kind = TEmfObject::Font;
      o.font.SetFaceName("MS Sans Serif");
      o.font.lfHeight = -11;
      break;
    default: break;
  }
  return o;
}

// DIB height sign from the info header: true for bottom-up rows.
bool DibBottomUp(const TDibView& dib) {
  // A 12-byte info header is the core form, which has no signed height and is always bottom-up;
  // otherwise the signed height at offset 8 decides, positive meaning bottom-up, and an info
  // header shorter than 12 bytes counts as top-down.
  if (dib.infoSize >= 12 && U32(dib.info) == 12) return true;
  return dib.infoSize >= 12 && I32(dib.info + 8) > 0;
}

void DashPattern(QPen& p, uint32_t style) {
  switch (style & PS_STYLE_MASK) {
    case PS_DASH: p.setDashPattern({18, 6}); break;
    case PS_DOT: case PS_ALTERNATE: p.setDashPattern({3, 3}); break;
    case PS_DASHDOT: p.setDashPattern({9, 6, 3, 6}); break;
    case PS_DASHDOTDOT: p.setDashPattern({9, 3, 3, 3, 3, 3}); break;
    default: break;
  }
}

bool PenIsStyled(uint32_t style) {
  // Only the four dash and dot styles count, relying on PS_DASH through PS_DASHDOTDOT being
  // consecutive.
  const uint32_t s = style & PS_STYLE_MASK;
  return s >= PS_DASH && s <= PS_DASHDOTDOT;
}

}  // namespace

// Gives the picture frame in the metafile's device pixels. The frame is in hundredths of a
// millimetre, so each axis scales by device pixels / (millimetres * 100): a 1920-pixel, 508 mm
// device gives 1920 / 50800 pixels per unit. Without a usable frame or reference sizes it falls
// back to the inclusive record bounds, one pixel wider and taller, and then to a 1x1 rectangle.
QRectF EmfFrameInDevice(const TEmfHeader& h) {
  const TRect& f = h.frame;
  if (f.Right > f.Left && f.Bottom > f.Top && h.device.cx > 0 && h.millimeters.cx > 0 && h.device.cy > 0 &&
      h.millimeters.cy > 0) {
    // Recorded at 96 pixels per inch: the same rounding as the pixel size,
    // so a picture played into a rectangle of its own size is played 1:1.
    if (Exact96(h.device.cx, h.millimeters.cx) && Exact96(h.device.cy, h.millimeters.cy))
      return QRectF(FrameToPixels(f.Left), FrameToPixels(f.Top), FrameToPixels(Extent(f.Left, f.Right)),
                    FrameToPixels(Extent(f.Top, f.Bottom)));
    const double kx = double(h.device.cx) / (h.millimeters.cx * 100.0);
    const double ky = double(h.device.cy) / (h.millimeters.cy * 100.0);
    return QRectF(f.Left * kx, f.Top * ky, (double(f.Right) - f.Left) * kx, (double(f.Bottom) - f.Top) * ky);
  }
  const TRect& b = h.bounds;
  if (IsEmptyBounds(b)) return QRectF(0, 0, 1, 1);
  return QRectF(b.Left, b.Top, double(b.Right) - b.Left + 1, double(b.Bottom) - b.Top + 1);
}

TEmfPlayer::TEmfPlayer() = default;
// End clears painter_ after restoring, so destroying a player that was already ended restores
// nothing twice.
TEmfPlayer::~TEmfPlayer() { End(); }

// Starts from the defaults of a fresh device context: system font, black pen, white brush and an
// empty save stack. The handle table gets nHandles slots, at least one, and slot 0 is never filled
// because every lookup rejects index 0. Both dirty flags are set so the next drawing recomputes
// the transform and the clip.
void TEmfPlayer::Reset() {
  st_ = TEmfPlayState();
  st_.font = StockObject(SYSTEM_FONT).font;
  st_.pen = StockObject(BLACK_PEN).pen;
  st_.brush = StockObject(WHITE_BRUSH).brush;
  saved_.clear();
  handles_.assign(std::max<size_t>(header_.nHandles, 1), TEmfObject());
  xformDirty_ = clipDirty_ = true;
}

void TEmfPlayer::Begin(const uint8_t* data, size_t size, QPainter* painter, const QRectF& dest) {
  // Ending first lets one player be reused: a painter from an earlier Begin is restored before the
  // new one is saved.
  End();
  data_ = data;
  size_ = size;
  header_ = ReadEmfHeader(data);
  painter_ = painter;
  const QRectF src = EmfFrameInDevice(header_);
  // base_ scales the frame onto dest and moves its corner there; a zero-size frame keeps scale 1.
  // A frame (0,0,800,600) onto dest (100,50,400,300) gives kx = ky = 0.5, so device point
  // (800,600) lands at (500,350).
  const double kx = src.width() > 0 ? dest.width() / src.width() : 1.0;
  const double ky = src.height() > 0 ? dest.height() / src.height() : 1.0;
  base_ = QTransform(kx, 0, 0, ky, dest.x() - src.x() * kx, dest.y() - src.y() * ky);
  Reset();
  if (painter_) {
    // This save pairs with the restore in End, so the pens, transforms, clips, composition modes
    // and render hints the player sets are undone after the picture.
    painter_->save();
    painterOrig_ = painter_->transform();
    hadClip_ = painter_->hasClipping();
    // The caller's clip is captured as a path in untransformed coordinates so ApplyClip can
    // intersect the metafile's clip with it instead of replacing it.
    if (hadClip_) {
      painter_->setTransform(QTransform());
      origClip_ = QPainterPath();
      origClip_.addRegion(painter_->clipRegion());
    }
    // Raster-op composition modes are used only where the paint engine supports them; without them
    // ROP2 drawing uses plain source-over and the inverting blits are skipped.
    rasterOps_ = painter_->paintEngine() && painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    // GDI draws lines and shapes without smoothing; glyphs keep the text
    // hint the painter has.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  } else {
    painterOrig_ = QTransform();
  }
  // full_ is valid from the start, so mapping and layout queries made before any drawing record
  // see the initial state.
  ApplyTransform();
}

void TEmfPlayer::End() {
  if (painter_) painter_->restore();
  painter_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

// Page space scales each axis by viewport extent / window extent and translates so windowOrg lands
// on viewportOrg; MM_TEXT is 1:1 and a zero window extent counts as scale 1. MM_ISOTROPIC uses the
// smaller magnitude on both axes with each axis's own sign: window 100x100 to viewport 200x-50
// gives sx = 2, sy = -0.5, then 0.5 and -0.5. In QTransform's row order, world * page applies the
// world transform first.
QTransform TEmfPlayer::LogicalToDevice() const {
  double sx = 1, sy = 1;
  if (st_.mapMode != MM_TEXT) {
    sx = st_.windowExt.cx ? double(st_.viewportExt.cx) / st_.windowExt.cx : 1.0;
    sy = st_.windowExt.cy ? double(st_.viewportExt.cy) / st_.windowExt.cy : 1.0;
    if (st_.mapMode == MM_ISOTROPIC) {
      const double m = std::min(std::fabs(sx), std::fabs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  }
  const QTransform page(sx, 0, 0, sy, st_.viewportOrg.x - st_.windowOrg.x * sx,
                        st_.viewportOrg.y - st_.windowOrg.y * sy);
  return st_.world.isIdentity() ? page : st_.world * page;
}

// Inclusive bounds become a rectangle one unit wider and taller before base_ maps them, so bounds
// (0,0,9,9) cover 10x10 metafile pixels.
QRectF TEmfPlayer::BoundsToDest(const TRect& b) const {
  return base_.mapRect(QRectF(b.Left, b.Top, double(b.Right) - b.Left + 1, double(b.Bottom) - b.Top + 1));
}

void TEmfPlayer::ApplyTransform() {
  // Logical to metafile device, then base_ onto the destination, then the transform the painter
  // had on entry.
  full_ = LogicalToDevice() * base_ * painterOrig_;
  xformDirty_ = false;
}

// st_.clip is kept in metafile device pixels; here it goes through base_ and the painter's
// original transform and is set with an identity painter transform. An unclipped state puts the
// caller's clip back, or turns clipping off if there was none.
void TEmfPlayer::ApplyClip() {
  clipDirty_ = false;
  if (!painter_) return;
  painter_->setTransform(QTransform());
  if (!st_.clipped) {
    if (hadClip_) painter_->setClipPath(origClip_);
    else painter_->setClipping(false);
    return;
  }
  const QTransform t = base_ * painterOrig_;
  QRegion dev;
  if (t.type() <= QTransform::TxScale) {
    // Map each rectangle's edges to whole device pixels, as GDI does.
    for (const QRect& r : st_.clip) {
      // The +1 turns QRect's inclusive right and bottom into exclusive edges, Edge snaps each edge
      // to a pixel boundary, and the -1 makes them inclusive again; min and max cover a negative
      // scale. At scale 0.5, rect 0..9 gives edges 0 and Edge(5) = 5, so pixels 0..4.
      const int l = Edge(r.left() * t.m11() + t.dx()), rr = Edge((r.right() + 1) * t.m11() + t.dx());
      const int tp = Edge(r.top() * t.m22() + t.dy()), b = Edge((r.bottom() + 1) * t.m22() + t.dy());
      dev += QRect(QPoint(std::min(l, rr), std::min(tp, b)), QPoint(std::max(l, rr) - 1, std::max(tp, b) - 1));
    }
  } else {
    dev = t.map(st_.clip);
  }
  if (hadClip_) {
    // Setting the caller's path and then intersecting keeps the metafile's clip from reaching past
    // the clip the caller gave.
    painter_->setClipPath(origClip_);
    painter_->setClipRegion(dev, Qt::IntersectClip);
  } else {
    painter_->setClipRegion(dev);
  }
}

// Clip-rectangle records are logical and exclusive of their right and bottom, so no +1 is added
// here; the result is in metafile device pixels, the space st_.clip is kept in. It is taken when
// the record plays, so later mapping changes do not move the clip.
QRegion TEmfPlayer::LogicalRectToDeviceRegion(const TRect& r) const {
  const QTransform t = LogicalToDevice();
  if (t.type() <= QTransform::TxScale) {
    const int l = Edge(r.Left * t.m11() + t.dx()), rr = Edge(r.Right * t.m11() + t.dx());
    const int tp = Edge(r.Top * t.m22() + t.dy()), b = Edge(r.Bottom * t.m22() + t.dy());
    return QRegion(QRect(QPoint(std::min(l, rr), std::min(tp, b)), QPoint(std::max(l, rr) - 1, std::max(tp, b) - 1)));
  }
  QPolygonF poly = t.map(QPolygonF(QRectF(r.Left, r.Top, r.Width(), r.Height())));
  return QRegion(poly.toPolygon());
}

// An unclipped state stands for everything: AND and COPY just take rgn, OR leaves the state
// unclipped because a union with everything is everything, and XOR and DIFF start from the large
// rectangle.
void TEmfPlayer::ClipCombine(const QRegion& rgn, int mode) {
  // "No clip region" stands for the whole surface; a generous rectangle
  // represents it where a region operation needs one.
  static const QRegion everything(QRect(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25));
  switch (mode) {
    case RGN_AND: st_.clip = st_.clipped ? st_.clip.intersected(rgn) : rgn; st_.clipped = true; break;
    case RGN_OR: if (st_.clipped) st_.clip = st_.clip.united(rgn); break;
    case RGN_XOR: st_.clip = (st_.clipped ? st_.clip : everything).xored(rgn); st_.clipped = true; break;
    case RGN_DIFF: st_.clip = (st_.clipped ? st_.clip : everything).subtracted(rgn); st_.clipped = true; break;
    case RGN_COPY: st_.clip = rgn; st_.clipped = true; break;
    default: return;  // not a combination mode: the clip stays as it is
  }
  clipDirty_ = true;
}

// Fixed modes set the window extent to the reference size in that mode's units and the viewport
// extent to the device size with y negated, so logical y grows upward. With the reference header,
// MM_LOMETRIC gives window 5080x3810 for viewport 1920x-1440. Mode numbers outside
// MM_TEXT..MM_ANISOTROPIC are ignored.
void TEmfPlayer::SetMapMode(int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  const TSize dev = header_.device, mm = header_.millimeters;
  auto fixed = [&](double unitsPerMm) {
    st_.windowExt = TSize(Round(mm.cx * unitsPerMm), Round(mm.cy * unitsPerMm));
    st_.viewportExt = TSize(dev.cx, -dev.cy);
  };
  switch (mode) {
    case MM_TEXT: st_.windowExt = st_.viewportExt = TSize(1, 1); break;
    case MM_LOMETRIC: fixed(10); break;
    case MM_HIMETRIC: fixed(100); break;
    case MM_LOENGLISH: fixed(100 / 25.4); break;
    case MM_HIENGLISH: fixed(1000 / 25.4); break;
    case MM_TWIPS: fixed(1440 / 25.4); break;
    case MM_ISOTROPIC: case MM_ANISOTROPIC: break;  // keep the extents in force, as the recorder does
  }
  st_.mapMode = mode;
  xformDirty_ = true;
}

// Maps a logical point through full_ and snaps each coordinate to a pixel edge, halves rounding
// up.
QPoint TEmfPlayer::ToDev(double x, double y) const {
  const QPointF p = full_.map(QPointF(x, y));
  return QPoint(Edge(p.x()), Edge(p.y()));
}

// The corners are mapped separately and then sorted, since a flipped mapping swaps them: logical
// (0,0)-(10,5) at 1:1 gives a QRect from (0,0) to (9,4).
QRect TEmfPlayer::ToDevRect(const TRect& r) const {
  const QPoint a = ToDev(r.Left, r.Top), b = ToDev(r.Right, r.Bottom);
  // Exclusive device edges -> QRect (inclusive right/bottom).
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

int TEmfPlayer::DevicePenWidth() const {
  // Width 0 is one device pixel whatever the scale; any other width is in
  // logical units and scales with the mapping, as GDI has it (a frame of
  // one page pixel prints as a line of the printer's equivalent width).
  const int w = st_.pen.lopnWidth.x;
  if (w <= 0) return 1;
  // The scale is the square root of full_'s determinant, the geometric mean of the axis scales:
  // width 3 at scale 2 on both axes gives 3 * sqrt(4) = 6 pixels, clamped to 1..kMaxPenWidth.
  const double s = std::sqrt(std::fabs(full_.m11() * full_.m22() - full_.m12() * full_.m21()));
  return std::clamp(Round(w * s), 1, kMaxPenWidth);
}

// A null style draws nothing. A non-geometric pen one device pixel wide is cosmetic, so it stays
// one pixel whatever the painter transform, with flat caps and miter joins; any other pen gets its
// logical width, which the painter transform scales, with caps and joins from the style bits and
// round ones by default.
QPen TEmfPlayer::MakePen() const {
  const uint32_t style = st_.pen.lopnStyle;
  if ((style & PS_STYLE_MASK) == PS_NULL) return QPen(Qt::NoPen);
  QPen p(ColorRefToQColor(st_.pen.lopnColor));
  const bool geometric = (style & PS_GEOMETRIC) != 0;
  const int w = st_.pen.lopnWidth.x;
  if (DevicePenWidth() == 1 && !geometric) {
    p.setCosmetic(true);
    p.setWidth(1);
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    if (PenIsStyled(style)) DashPattern(p, style);
    return p;
  }
  p.setWidthF(std::clamp(w, 1, kMaxPenWidth));
  switch (style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: p.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: p.setCapStyle(Qt::FlatCap); break;
    default: p.setCapStyle(Qt::RoundCap); break;
  }
  switch (style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: p.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: p.setJoinStyle(Qt::MiterJoin); break;
    default: p.setJoinStyle(Qt::RoundJoin); break;
  }
  // Only geometric pens keep their dashes when wide, as GDI has it.
  if (geometric && PenIsStyled(style)) DashPattern(p, style);
  return p;
}

QBrush TEmfPlayer::MakeBrush(const LOGBRUSH& lb, const TDib* pattern) const {
  return MakeQBrush(lb, pattern, st_.bkMode, st_.bkColor);
}

QBrush TEmfPlayer::MakeBrush() const { return MakeBrush(st_.brush, st_.brushPattern.get()); }

void TEmfPlayer::SetRop2Mode() {
  // Each drawing method calls this after Prepare and ResetCompositionMode once done, so a ROP2
  // mode never outlives the record.
  if (st_.rop2 != R2_COPYPEN && rasterOps_) painter_->setCompositionMode(Rop2ToCompositionMode(st_.rop2));
}

void TEmfPlayer::ResetCompositionMode() {
  if (st_.rop2 != R2_COPYPEN && rasterOps_) painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Stock handles carry the high bit and select a freshly built stock object; other handles index
// the table, and 0 or an index past its end changes nothing. The state takes a copy, so deleting
// the object later leaves the selection in force. Selecting a font clears the cached metrics so
// FontInfo looks them up again, and a brush brings its pattern along.
void TEmfPlayer::SelectObject(uint32_t ih) {
  TEmfObject stock;
  const TEmfObject* o;
  if (ih & kStockObject) {
    stock = StockObject(ih & ~kStockObject);
    o = &stock;
  } else {
    if (ih == 0 || ih >= handles_.size()) return;
    o = &handles_[ih];
  }
  switch (o->kind) {
    case TEmfObject::Font: st_.font = o->font; st_.fontInfo = nullptr; break;
    case TEmfObject::Pen: st_.pen = o->pen; break;
    case TEmfObject::Brush: st_.brush = o->brush; st_.brushPattern = o->pattern; break;
    default: break;
  }
}

// Each creation record carries its handle index at offset 8 and is ignored when that index is 0 or
// past the table, when the record is shorter than its fixed part, or when its type is not one of
// these; otherwise the new object replaces whatever the slot held.
void TEmfPlayer::CreateObject(const uint8_t* r, uint32_t type, uint32_t size) {
  const uint32_t ih = U32(r + 8);
  if (ih == 0 || ih >= handles_.size()) return;
  TEmfObject o;
  switch (type) {
    case EMR_EXTCREATEFONTINDIRECTW:
      if (size < kFontRecordMin) return;
      o.kind = TEmfObject::Font;
      o.font = ReadLogFont(r + 12);
      break;
    case EMR_CREATEPEN:
      if (size < 28) return;
      o.kind = TEmfObject::Pen;
      o.pen = LOGPEN{U32(r + 12), TPoint(I32(r + 16), I32(r + 20)), U32(r + 24)};
      break;
    case EMR_EXTCREATEPEN:
      if (size < kExtCreatePenFixed) return;
      o.kind = TEmfObject::Pen;
      // Only style, width and colour are kept from the extended pen; a null brush style at offset
      // 36 turns it into a null pen.
      o.pen = LOGPEN{U32(r + 28), TPoint(int32_t(U32(r + 32)), 0), U32(r + 40)};
      if (U32(r + 36) == BS_NULL) o.pen.lopnStyle = (o.pen.lopnStyle & ~PS_STYLE_MASK) | PS_NULL;
      break;
    case EMR_CREATEBRUSHINDIRECT:
      if (size < 24) return;
      o.kind = TEmfObject::Brush;
      o.brush = LOGBRUSH{U32(r + 12), U32(r + 16), U32(r + 20)};
      // Brush styles other than solid, null and hatched are drawn as solid.
      if (o.brush.lbStyle != BS_SOLID && o.brush.lbStyle != BS_NULL && o.brush.lbStyle != BS_HATCHED)
        o.brush.lbStyle = BS_SOLID;
      break;
    case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH: {
      if (size < 32) return;
      const uint32_t offBmi = U32(r + 16), cbBmi = U32(r + 20), offBits = U32(r + 24), cbBits = U32(r + 28);
      // The offsets count from the record start and are checked in 64 bits so offset plus length
      // cannot wrap; an empty info header rejects the brush.
      if (uint64_t(offBmi) + cbBmi > size || uint64_t(offBits) + cbBits > size || cbBmi == 0) return;
      auto dib = std::make_shared<TDib>();
      dib->info.assign(r + offBmi, r + offBmi + cbBmi);
      dib->bits.assign(r + offBits, r + offBits + cbBits);
      o.kind = TEmfObject::Brush;
      o.brush = LOGBRUSH{BS_DIBPATTERNPT, 0, U32(r + 12)};
      o.pattern = std::move(dib);
      break;
    }
    default: return;
  }
  handles_[ih] = std::move(o);
}

// The first switch applies state records and returns; anything it does not handle falls through to
// the second switch, which draws. Header, end-of-file and comment records do nothing.
void TEmfPlayer::Play(const uint8_t* r) {
  const uint32_t type = U32(r), size = U32(r + 4);
  switch (type) {
    case EMR_HEADER: case EMR_EOF: case EMR_GDICOMMENT: return;

    // --- Objects
    case EMR_EXTCREATEFONTINDIRECTW: case EMR_CREATEPEN: case EMR_EXTCREATEPEN: case EMR_CREATEBRUSHINDIRECT:
    case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH:
      CreateObject(r, type, size);
      return;
    case EMR_SELECTOBJECT: SelectObject(U32(r + 8)); return;
    case EMR_DELETEOBJECT: {
      const uint32_t ih = U32(r + 8);
      // Deleting only empties the slot; the state holds its own copy of what is selected.
      if (ih > 0 && ih < handles_.size()) handles_[ih] = TEmfObject();
      return;
    }

    // --- Attributes
    case EMR_SETTEXTCOLOR: st_.textColor = U32(r + 8) & 0xFFFFFF; return;
    case EMR_SETBKCOLOR: st_.bkColor = U32(r + 8) & 0xFFFFFF; return;
    case EMR_SETBKMODE: st_.bkMode = int(U32(r + 8)); return;
    case EMR_SETTEXTALIGN: st_.textAlign = U32(r + 8); return;
    case EMR_SETSTRETCHBLTMODE: st_.stretchMode = int(U32(r + 8)); return;
    case EMR_SETPOLYFILLMODE: st_.polyFillMode = int(U32(r + 8)); return;
    case EMR_SETROP2: st_.rop2 = int(U32(r + 8)); return;
    case EMR_MOVETOEX: st_.pos = TPoint(I32(r + 8), I32(r + 12)); return;

    // --- Mapping
    case EMR_SETMAPMODE: SetMapMode(int(U32(r + 8))); return;
    case EMR_SETWINDOWORGEX: st_.windowOrg = TPoint(I32(r + 8), I32(r + 12)); xformDirty_ = true; return;
    case EMR_SETVIEWPORTORGEX: st_.viewportOrg = TPoint(I32(r + 8), I32(r + 12)); xformDirty_ = true; return;
    case EMR_SETWINDOWEXTEX: case EMR_SETVIEWPORTEXTEX: {
      // Extents change only in the two scalable modes, and a zero extent on either axis leaves
      // them as they are.
      if (st_.mapMode != MM_ISOTROPIC && st_.mapMode != MM_ANISOTROPIC) return;
      const TSize e(I32(r + 8), I32(r + 12));
      if (e.cx == 0 || e.cy == 0) return;
      (type == EMR_SETWINDOWEXTEX ? st_.windowExt : st_.viewportExt) = e;
      xformDirty_ = true;
      return;
    }
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: {
      if (st_.mapMode != MM_ISOTROPIC && st_.mapMode != MM_ANISOTROPIC) return;
      const int32_t xn = I32(r + 8), xd = I32(r + 12), yn = I32(r + 16), yd = I32(r + 20);
      if (xd == 0 || yd == 0) return;
      TSize& e = type == EMR_SCALEWINDOWEXTEX ? st_.windowExt : st_.viewportExt;
      // Each axis is scaled by num / den in 64 bits, truncating toward zero: extent 1000 with 3/4
      // becomes 750. A result of zero on either axis leaves the extent unchanged.
      const TSize n(int32_t(int64_t(e.cx) * xn / xd), int32_t(int64_t(e.cy) * yn / yd));
      if (n.cx == 0 || n.cy == 0) return;
      e = n;
      xformDirty_ = true;
      return;
    }
    case EMR_SETWORLDTRANSFORM: {
      const XForm x = ReadXForm(r + 8);
      if (!SaneXForm(x)) return;
      st_.world = ToQTransform(x);
      xformDirty_ = true;
      return;
    }
    case EMR_MODIFYWORLDTRANSFORM: {
      const XForm xf = ReadXForm(r + 8);
      if (!SaneXForm(xf)) return;
      const QTransform x = ToQTransform(xf);
      QTransform w;
      // In QTransform's row order, x * world applies the record's transform before the current
      // world transform, world * x after it; MWT_IDENTITY leaves w as the identity.
      switch (U32(r + 32)) {
        case MWT_IDENTITY: break;
        case MWT_LEFTMULTIPLY: w = x * st_.world; break;
        case MWT_RIGHTMULTIPLY: w = st_.world * x; break;
        case MWT_SET: w = x; break;
        default: return;
      }
      const XForm product{float(w.m11()), float(w.m12()), float(w.m21()), float(w.m22()), float(w.dx()), float(w.dy())};
      if (!SaneXForm(product)) return;  // products of forged factors grow without bound
      st_.world = w;
      xformDirty_ = true;
      return;
    }

    // --- Saved states
    case EMR_SAVEDC: saved_.push_back(st_); return;
    case EMR_RESTOREDC: {
      // A negative n counts back from the newest save, -1 being the last; a positive n is an
      // absolute level, 1 being the first; 0 and levels beyond the saves are ignored. The chosen
      // state and every later save are dropped: with three saves, -2 restores saved_[1] and leaves
      // one save.
      const int32_t n = I32(r + 8);
      size_t level;  // index of the saved state to return to
      if (n < 0) {
        if (size_t(-int64_t(n)) > saved_.size()) return;
        level = saved_.size() - size_t(-int64_t(n));
      } else {
        if (n == 0 || size_t(n) > saved_.size()) return;
        level = size_t(n) - 1;
      }
      st_ = std::move(saved_[level]);
      saved_.resize(level);
      xformDirty_ = clipDirty_ = true;
      return;
    }

    // --- Clipping
    case EMR_INTERSECTCLIPRECT: ClipCombine(LogicalRectToDeviceRegion(SafeRect(r + 8)), RGN_AND); return;
    case EMR_EXCLUDECLIPRECT: ClipCombine(LogicalRectToDeviceRegion(SafeRect(r + 8)), RGN_DIFF); return;
    case EMR_EXTSELECTCLIPRGN: {
      const uint32_t cb = U32(r + 8), mode = U32(r + 12);
      // An empty region with RGN_COPY removes the clip; with any other mode it changes nothing.
      if (cb == 0) {
        if (mode == RGN_COPY) {
          st_.clipped = false;
          st_.clip = QRegion();
          clipDirty_ = true;
        }
        return;
      }
      TEmfRegionView rgn;
      // The region data starts at offset 16 and must fit in the record. Its rectangles are taken
      // as device pixels without mapping, clamped and normalized, and empty ones are dropped.
      if (uint64_t(cb) + 16 > size || !ParseRegionData(r + 16, cb, rgn)) return;
      QRegion q;
      for (uint32_t i = 0; i < rgn.count; ++i) {
        const TRect t = SafeRect(rgn.rects + 16 * i).Normalized();
        if (!t.IsEmpty()) q += QRect(t.Left, t.Top, t.Width(), t.Height());
      }
      ClipCombine(q, int(mode));
      return;
    }
    case EMR_OFFSETCLIPRGN: {
      if (!st_.clipped) return;
      const QTransform t = LogicalToDevice();
      // Only the mapping's axis scales apply, not its origins, since the clip lives in device
      // pixels and only its translation is needed.
      st_.clip.translate(Round(I32(r + 8) * t.m11()), Round(I32(r + 12) * t.m22()));
      clipDirty_ = true;
      return;
    }
    default: break;
  }

  // --- Drawing
  switch (type) {
    case EMR_LINETO: {
      const TPoint to(I32(r + 8), I32(r + 12));
      if (painter_) DrawLine(QPointF(st_.pos.x, st_.pos.y), QPointF(to.x, to.y));
      // The current position moves even when there is no painter.
      st_.pos = to;
      return;
    }
    case EMR_RECTANGLE: if (painter_) DrawRectangle(SafeRect(r + 8)); return;
    case EMR_ELLIPSE: if (painter_) DrawEllipse(SafeRect(r + 8)); return;
    case EMR_ROUNDRECT: if (painter_) DrawRoundRect(SafeRect(r + 8), I32(r + 24), I32(r + 28)); return;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: {
      if (size < 28) return;
      // Points are 4 bytes in the 16-bit forms and 8 bytes otherwise, after a 28-byte fixed part;
      // the product is formed in 64 bits. DrawPoly runs without a painter too, because the ...TO
      // forms move the current position.
      const uint64_t n = U32(r + 24), unit = type >= EMR_POLYBEZIER16 ? 4 : 8;
      if (28 + n * unit > size) return;
      DrawPoly(type, r);
      return;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
      if (size < 32) return;
      const uint64_t np = U32(r + 24), n = U32(r + 28), unit = type >= EMR_POLYPOLYLINE16 ? 4 : 8;
      // The np counts precede the points, and they must add up to exactly n, so DrawPolyPoly can
      // walk them without further checks.
      if (32 + 4 * np + n * unit > size) return;
      uint64_t sum = 0;
      for (uint64_t i = 0; i < np; ++i) sum += U32(r + 32 + 4 * i);
      if (sum != n) return;
      if (painter_) DrawPolyPoly(type, r);
      return;
    }
    case EMR_SETPIXELV: {
      if (!painter_) return;
      Prepare();
      // One device pixel at the mapped point, filled under an identity transform so its size does
      // not scale.
      const QPoint p = ToDev(I32(r + 8), I32(r + 12));
      painter_->setTransform(QTransform());
      painter_->fillRect(QRect(p, QSize(1, 1)), ColorRefToQColor(U32(r + 16)));
      return;
    }
    case EMR_FILLRGN: case EMR_PAINTRGN: {
      if (!painter_) return;
      // Both records hold the region size at offset 24; FILLRGN also names a brush at 28, so its
      // region data starts 4 bytes later, while PAINTRGN uses the selected brush.
      const uint32_t fixed = type == EMR_FILLRGN ? 32 : 28;
      const uint32_t cb = U32(r + 24);
      TEmfRegionView rgn;
      if (uint64_t(fixed) + cb > size || !ParseRegionData(r + fixed, cb, rgn)) return;
      if (type == EMR_PAINTRGN) {
        FillRegion(rgn, MakeBrush());
      } else {
        const uint32_t ih = U32(r + 28);
        TEmfObject stock;
        const TEmfObject* o = nullptr;
        if (ih & kStockObject) { stock = StockObject(ih & ~kStockObject); o = &stock; }
        else if (ih > 0 && ih < handles_.size()) o = &handles_[ih];
        // Only a stock object or a table entry that holds a brush fills; any other handle draws
        // nothing.
        if (o && o->kind == TEmfObject::Brush) FillRegion(rgn, MakeBrush(o->brush, o->pattern.get()));
      }
      return;
    }
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_STRETCHDIBITS: {
      if (!painter_) return;
      TEmfBitmapView b;
      if (!ParseBitmapRecord(r, size, b)) return;
      // A record without a source image is a pattern fill, handled by PatBlt.
      if (b.hasSource) DrawBitmap(b);
      else PatBlt(b);
      return;
    }
    // Text runs without a painter too, since it may move the current position.
    case EMR_EXTTEXTOUTW: case EMR_EXTTEXTOUTA: DrawText(r, size); return;
    default: return;  // records this player does not draw
  }
}

// ---------------------------------------------------------------------------
// Shapes

void TEmfPlayer::DrawRectangle(const TRect& boxIn) {
  const TRect box = boxIn.Normalized();
  Prepare();
  SetRop2Mode();
  const QBrush brush = MakeBrush();
  if (AxisAligned()) {
    // Whole device pixels: the outline lies inside left..right-1 and
    // top..bottom-1; without a pen the fill is one pixel smaller, as GDI has it.
    QRect d = ToDevRect(box);
    painter_->setTransform(QTransform());
    if (PenIsNull()) {
      if (brush.style() != Qt::NoBrush && d.width() > 1 && d.height() > 1)
        painter_->fillRect(d.adjusted(0, 0, -1, -1), brush);
    } else {
      const int pw = DevicePenWidth();
      const uint32_t style = st_.pen.lopnStyle & PS_STYLE_MASK;
      // A wide pen other than inside-frame is centred on the outline, so the box grows outward by
      // half the pen: pw 3 adds 1 on each side, pw 4 adds 2 on the left and top and 1 on the right
      // and bottom.
      if (pw > 1 && style != PS_INSIDEFRAME) d.adjust(-(pw / 2), -(pw / 2), (pw - 1) / 2, (pw - 1) / 2);
      // The interior is filled only when something is left inside the pen on both axes.
      if (brush.style() != Qt::NoBrush && d.width() > 2 * pw && d.height() > 2 * pw)
        painter_->fillRect(d.adjusted(pw, pw, -pw, -pw), brush);
      // One-pixel dashed outlines are stroked with the pen; other outlines are four filled bands
      // pw pixels thick, limited to the box so a box thinner than two pens comes out solid.
      if (PenIsStyled(st_.pen.lopnStyle) && pw == 1) {
        painter_->setPen(MakePen());
        painter_->setBrush(Qt::NoBrush);
        painter_->drawRect(QRect(d.left(), d.top(), d.width() - 1, d.height() - 1));
      } else if (!d.isEmpty()) {
        const QColor c = ColorRefToQColor(st_.pen.lopnColor);
        const int bw = std::min(pw, d.width()), bh = std::min(pw, d.height());
        painter_->fillRect(QRect(d.left(), d.top(), d.width(), bh), c);
        painter_->fillRect(QRect(d.left(), d.bottom() - bh + 1, d.width(), bh), c);
        painter_->fillRect(QRect(d.left(), d.top() + bh, bw, d.height() - 2 * bh), c);
        painter_->fillRect(QRect(d.right() - bw + 1, d.top() + bh, bw, d.height() - 2 * bh), c);
      }
    }
  } else {
    painter_->setTransform(full_);
    QPen pen = MakePen();
    painter_->setPen(pen);
    painter_->setBrush(brush);
    const double inset = PenIsNull() ? 0.0 : 0.5;
    painter_->drawRect(QRectF(box.Left + inset, box.Top + inset, box.Width() - 2 * inset, box.Height() - 2 * inset));
  }
  ResetCompositionMode();
}

void TEmfPlayer::DrawEllipse(const TRect& boxIn) {
  const TRect box = boxIn.Normalized();
  Prepare();
  SetRop2Mode();
  painter_->setBrush(MakeBrush());
  if (AxisAligned()) {
    const QRect d = ToDevRect(box);
    painter_->setTransform(QTransform());
    const int pw = PenIsNull() ? 0 : DevicePenWidth();
    QPen pen = MakePen();
    // A wide pen is made cosmetic at its device width and stroked on an ellipse inset by half the
    // pen, so its outer edge meets the device box; thin and null pens use the box less one pixel,
    // as Qt's rectangle is inclusive.
    if (pw > 1) {
      pen.setCosmetic(true);
      pen.setWidth(pw);
      painter_->setPen(pen);
      const double h = pw / 2.0;
      painter_->drawEllipse(QRectF(d.left() + h, d.top() + h, d.width() - pw, d.height() - pw));
    } else {
      painter_->setPen(pen);
      painter_->drawEllipse(QRect(d.left(), d.top(), d.width() - 1, d.height() - 1));
    }
  } else {
    painter_->setTransform(full_);
    painter_->setPen(MakePen());
    painter_->drawEllipse(QRectF(box.Left, box.Top, box.Width() - 1, box.Height() - 1));
  }
  ResetCompositionMode();
}

void TEmfPlayer::DrawRoundRect(const TRect& boxIn, int cw, int ch) {
  const TRect box = boxIn.Normalized();
  Prepare();
  SetRop2Mode();
  painter_->setBrush(MakeBrush());
  painter_->setPen(MakePen());
  if (AxisAligned()) {
    const QRect d = ToDevRect(box);
    painter_->setTransform(QTransform());
    // The corner sizes are logical diameters, scaled by full_'s axis factors and halved into Qt
    // radii.
    const double rx = std::fabs(cw * full_.m11()) / 2, ry = std::fabs(ch * full_.m22()) / 2;
    painter_->drawRoundedRect(QRect(d.left(), d.top(), d.width() - 1, d.height() - 1), rx, ry);
  } else {
    painter_->setTransform(full_);
    painter_->drawRoundedRect(QRectF(box.Left, box.Top, box.Width() - 1, box.Height() - 1), cw / 2.0, ch / 2.0);
  }
  ResetCompositionMode();
}

void TEmfPlayer::DrawLine(QPointF a, QPointF b) {
  if (PenIsNull()) return;
  Prepare();
  SetRop2Mode();
  const int pw = DevicePenWidth();
  const QPoint p = ToDev(a.x(), a.y()), q = ToDev(b.x(), b.y());
  // True when exactly one coordinate matches, so a zero-length line, where both match, or a
  // diagonal takes another path.
  const bool straight = (p.y() == q.y()) != (p.x() == q.x());
  if (AxisAligned() && straight && !PenIsStyled(st_.pen.lopnStyle)) {
    // Whole device pixels. One pixel wide: the end point left out. Wider:
    // the pen centred on the line, its ends widened by half the pen, so
    // that lines meeting at a corner close it.
    painter_->setTransform(QTransform());
    const QColor c = ColorRefToQColor(st_.pen.lopnColor);
    // lo and hi split the pen about the line. Pen 1 from x=2 to x=6 fills pixels 2..5, and from 6
    // to 2 fills 3..6, so the end point is always left out; pen 3 from 2 to 6 fills 1..7 across
    // rows y-1..y+1.
    const int lo = pw == 1 ? 0 : pw / 2, hi = pw == 1 ? 0 : (pw - 1) / 2;
    if (p.y() == q.y()) {
      const int x0 = p.x() < q.x() ? p.x() : q.x() + (pw == 1 ? 1 : 0);
      const int x1 = p.x() < q.x() ? q.x() - (pw == 1 ? 1 : 0) : p.x();
      painter_->fillRect(QRect(QPoint(x0 - lo, p.y() - lo), QPoint(x1 + hi, p.y() + hi)), c);
    } else {
      const int y0 = p.y() < q.y() ? p.y() : q.y() + (pw == 1 ? 1 : 0);
      const int y1 = p.y() < q.y() ? q.y() - (pw == 1 ? 1 : 0) : p.y();
      painter_->fillRect(QRect(QPoint(p.x() - lo, y0 - lo), QPoint(p.x() + hi, y1 + hi)), c);
    }
  } else if (AxisAligned() && pw == 1) {
    painter_->setTransform(QTransform());
    painter_->setPen(MakePen());
    painter_->drawLine(p, q);
  } else {
    painter_->setTransform(full_);
    painter_->setPen(MakePen());
    painter_->drawLine(a, b);
  }
  ResetCompositionMode();
}

void TEmfPlayer::DrawPoly(uint32_t type, const uint8_t* r) {
  const uint32_t n = U32(r + 24);
  const bool small = type >= EMR_POLYBEZIER16;
  // The 16-bit types lie a fixed distance above their 32-bit twins, so subtracting maps each onto
  // its twin: EMR_POLYGON16 (86) becomes EMR_POLYGON (3).
  const uint32_t base = small ? type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : type;
  points_.resize(n);
  const uint8_t* p = r + 28;
  for (uint32_t i = 0; i < n; ++i) {
    points_[i] = small ? QPointF(I16(p + 4 * i), I16(p + 4 * i + 2)) : QPointF(I32(p + 8 * i), I32(p + 8 * i + 4));
  }
  const bool fromPos = base == EMR_POLYLINETO || base == EMR_POLYBEZIERTO;
  // The ...TO forms start from the current position and leave it at their last point, before the
  // painter check so positions are tracked without a target.
  if (fromPos) points_.insert(points_.begin(), QPointF(st_.pos.x, st_.pos.y));
  if (fromPos && n > 0) st_.pos = TPoint(int32_t(points_.back().x()), int32_t(points_.back().y()));
  if (!painter_ || points_.size() < 2) return;

  if (base == EMR_POLYLINE || base == EMR_POLYLINETO) {
    // Thin solid polylines go segment by segment through DrawLine, so each is pixel-exact and
    // leaves out its end point.
    if (AxisAligned() && DevicePenWidth() == 1 && !PenIsStyled(st_.pen.lopnStyle)) {
      for (size_t i = 1; i < points_.size(); ++i) DrawLine(points_[i - 1], points_[i]);
      return;
    }
    if (PenIsNull()) return;
    Prepare();
    SetRop2Mode();
    painter_->setTransform(full_);
    painter_->setPen(MakePen());
    painter_->drawPolyline(points_.data(), int(points_.size()));
    ResetCompositionMode();
    return;
  }
  Prepare();
  SetRop2Mode();
  painter_->setTransform(full_);
  if (base == EMR_POLYGON) {
    painter_->setPen(MakePen());
    painter_->setBrush(MakeBrush());
    painter_->drawPolygon(points_.data(), int(points_.size()),
                          st_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  } else {  // Béziers: start point, then three points per curve
    QPainterPath path(points_[0]);
    // Points after the start are taken three at a time; a trailing group of one or two is ignored.
    for (size_t i = 1; i + 2 < points_.size(); i += 3) path.cubicTo(points_[i], points_[i + 1], points_[i + 2]);
    painter_->setPen(MakePen());
    painter_->setBrush(Qt::NoBrush);
    painter_->drawPath(path);
  }
  ResetCompositionMode();
}

// Every figure goes into one path, so overlapping figures are filled together under the fill rule.
// Play has checked that the counts add up to n, so at never runs past the points. Empty figures
// are skipped, polygons are closed and filled, polylines only stroked.
void TEmfPlayer::DrawPolyPoly(uint32_t type, const uint8_t* r) {
  const uint32_t np = U32(r + 24), n = U32(r + 28);
  const bool small = type >= EMR_POLYPOLYLINE16;
  const uint8_t* counts = r + 32;
  const uint8_t* p = counts + 4 * np;
  points_.resize(n);
  for (uint32_t i = 0; i < n; ++i)
    points_[i] = small ? QPointF(I16(p + 4 * i), I16(p + 4 * i + 2)) : QPointF(I32(p + 8 * i), I32(p + 8 * i + 4));
  Prepare();
  SetRop2Mode();
  painter_->setTransform(full_);
  const bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
  QPainterPath path;
  path.setFillRule(st_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  size_t at = 0;
  for (uint32_t k = 0; k < np; ++k) {
    const uint32_t c = U32(counts + 4 * k);
    if (c > 0) {
      path.moveTo(points_[at]);
      for (uint32_t i = 1; i < c; ++i) path.lineTo(points_[at + i]);
      if (polygon) path.closeSubpath();
    }
    at += c;
  }
  painter_->setPen(MakePen());
  painter_->setBrush(polygon ? MakeBrush() : QBrush(Qt::NoBrush));
  painter_->drawPath(path);
  ResetCompositionMode();
}

// Region rectangles are metafile device pixels, so only base_ and the painter's original transform
// apply, not the logical mapping; edges are snapped to pixels as in ApplyClip unless the transform
// rotates or shears.
void TEmfPlayer::FillRegion(const TEmfRegionView& rgn, const QBrush& brush) {
  if (brush.style() == Qt::NoBrush) return;
  Prepare();
  SetRop2Mode();
  const QTransform t = base_ * painterOrig_;
  painter_->setTransform(QTransform());
  for (uint32_t i = 0; i < rgn.count; ++i) {
    const TRect r = SafeRect(rgn.rects + 16 * i).Normalized();
    if (r.IsEmpty()) continue;
    if (t.type() <= QTransform::TxScale) {
      const int l = Edge(r.Left * t.m11() + t.dx()), rr = Edge(r.Right * t.m11() + t.dx());
      const int tp = Edge(r.Top * t.m22() + t.dy()), b = Edge(r.Bottom * t.m22() + t.dy());
      painter_->fillRect(QRect(QPoint(std::min(l, rr), std::min(tp, b)), QPoint(std::max(l, rr) - 1, std::max(tp, b) - 1)),
                         brush);
    } else {
      QPainterPath path;
      path.addPolygon(t.map(QPolygonF(QRectF(r.Left, r.Top, r.Width(), r.Height()))));
      painter_->fillPath(path, brush);
    }
  }
  ResetCompositionMode();
}

// ---------------------------------------------------------------------------
// Bitmaps

void TEmfPlayer::PatBlt(const TEmfBitmapView& b) {
  // Draws only pattern copy, black, white and the two inversions; the inversions need raster-op
  // support, and every other operation is skipped.
  QBrush brush;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (b.rop) {
    case PATCOPY: brush = MakeBrush(); break;
    case BLACKNESS: brush = QBrush(Qt::black); break;
    case WHITENESS: brush = QBrush(Qt::white); break;
    case DSTINVERT:
      if (!rasterOps_) return;
      brush = QBrush(Qt::black);
      mode = QPainter::RasterOp_NotDestination;
      break;
    case PATINVERT:
      if (!rasterOps_) return;
      brush = MakeBrush();
      mode = QPainter::RasterOp_SourceXorDestination;
      break;
    default: return;  // operations that leave the destination as it is, or need a source
  }
  if (brush.style() == Qt::NoBrush) return;
  Prepare();
  const TRect box = SafeBox(b.xDest, b.yDest, b.cxDest, b.cyDest);
  if (mode != QPainter::CompositionMode_SourceOver) painter_->setCompositionMode(mode);
  if (AxisAligned()) {
    painter_->setTransform(QTransform());
    painter_->fillRect(ToDevRect(box), brush);
  } else {
    painter_->setTransform(full_);
    painter_->fillRect(QRectF(box.Left, box.Top, box.Width(), box.Height()), brush);
  }
  if (mode != QPainter::CompositionMode_SourceOver) painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Decodes the DIB, keeps the part of the source rectangle that lies inside the image and draws it
// into the matching fraction of the destination box: source x -10..90 of a 50-pixel-wide image
// keeps 0..50, which is 0.1 to 0.6 of the destination width. A DIB the decoder rejects, or any
// zero size, draws nothing.
void TEmfPlayer::DrawBitmap(const TEmfBitmapView& b) {
  if (!painter_ || !b.hasSource) return;
  QImage image;
  try {
    image = DecodeDib(b.dib, b.usage);
  } catch (const EInvalidGraphic&) {
    return;  // a picture the decoder refuses is left out, the rest of the page plays
  }
  if (image.isNull() || b.cxDest == 0 || b.cyDest == 0 || b.cxSrc == 0 || b.cySrc == 0) return;
  // Source rectangle counted from the top row; GDI counts a bottom-up DIB's
  // source origin from its last row. 64 bits: the fields may be anything.
  const int64_t sw = std::abs(int64_t(b.cxSrc)), sh = std::abs(int64_t(b.cySrc));
  const int64_t sx = std::min<int64_t>(b.xSrc, int64_t(b.xSrc) + b.cxSrc);
  int64_t sy = std::min<int64_t>(b.ySrc, int64_t(b.ySrc) + b.cySrc);
  // For a bottom-up DIB the source y counts from the last row: ySrc 0 with height 10 in a 100-row
  // image becomes row 90.
  if (DibBottomUp(b.dib)) sy = image.height() - sy - sh;
  // Only the part of the source inside the picture is copied, into the
  // matching part of the destination.
  const int64_t x0 = std::max<int64_t>(sx, 0), x1 = std::min<int64_t>(sx + sw, image.width());
  const int64_t y0 = std::max<int64_t>(sy, 0), y1 = std::min<int64_t>(sy + sh, image.height());
  if (x0 >= x1 || y0 >= y1) return;
  // The picture is mirrored on an axis where the source and destination sizes differ in sign; the
  // fractions are then reflected about 1, and the cut-out is mirrored so src becomes its whole
  // rectangle.
  const bool flipX = (b.cxDest < 0) != (b.cxSrc < 0), flipY = (b.cyDest < 0) != (b.cySrc < 0);
  const TRect full = SafeBox(b.xDest, b.yDest, b.cxDest, b.cyDest);
  double fl = double(x0 - sx) / sw, fr = double(x1 - sx) / sw, ft = double(y0 - sy) / sh, fb = double(y1 - sy) / sh;
  if (flipX) std::tie(fl, fr) = std::pair(1 - fr, 1 - fl);
  if (flipY) std::tie(ft, fb) = std::pair(1 - fb, 1 - ft);
  const QRectF dest(full.Left + fl * full.Width(), full.Top + ft * full.Height(), (fr - fl) * full.Width(),
                    (fb - ft) * full.Height());
  QRect src(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
  if (flipX || flipY) {
    image = image.copy(src).mirrored(flipX, flipY);
    src = image.rect();
  }

  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  // Raster operations not listed draw as plain copies.
  if (b.rop != SRCCOPY && rasterOps_) {
    switch (b.rop) {
      case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; break;
      case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; break;
      case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
      case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; break;
      case SRCERASE: mode = QPainter::RasterOp_SourceAndNotDestination; break;
      case NOTSRCERASE: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
      case MERGEPAINT: mode = QPainter::RasterOp_NotSourceOrDestination; break;
      default: break;
    }
  }
  Prepare();
  if (mode != QPainter::CompositionMode_SourceOver) painter_->setCompositionMode(mode);
  // Only HALFTONE stretching smooths; ResetBitmapModes puts the hint and the composition mode back
  // on both exits.
  const bool smooth = st_.stretchMode == HALFTONE;
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  if (AxisAligned()) {
    const QPoint a = ToDev(dest.left(), dest.top()), c = ToDev(dest.right(), dest.bottom());
    const QRect d(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                  QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1));
    if (d.isEmpty()) return ResetBitmapModes(mode, smooth);
    painter_->setTransform(QTransform());
    // Same size: drawn at the top-left without scaling, so no resampling happens.
    if (d.size() == src.size()) painter_->drawImage(d.topLeft(), image, src);
    else painter_->drawImage(d, image, src);
  } else {
    painter_->setTransform(full_);
    painter_->drawImage(dest, image, src);
  }
  ResetBitmapModes(mode, smooth);
}

void TEmfPlayer::ResetBitmapModes(QPainter::CompositionMode mode, bool smooth) {
  if (smooth) painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (mode != QPainter::CompositionMode_SourceOver) painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---------------------------------------------------------------------------
// Text

const TFontInfo& TEmfPlayer::FontInfo() {
  // Cached in the state and cleared whenever a font is selected, so one lookup serves every text
  // record until the font changes.
  if (!st_.fontInfo) st_.fontInfo = &FontMetrics().Get(st_.font);
  return *st_.fontInfo;
}

// Places a text record in logical units. Advances come from the record's dx array when present,
// each held within 2^20 either way, or else from the font. The reference is the current position
// under TA_UPDATECP, otherwise the record's own point. Glyph-index records are refused.
bool TEmfPlayer::LayoutText(const TEmfTextView& t, TEmfTextLayout& out) {
  if (t.options & ETO_GLYPH_INDEX) return false;  // glyph numbers, not characters: nothing to place
  const TFontInfo& fi = FontInfo();
  out.text.resize(t.count);
  out.advances.resize(t.count);
  int64_t width = 0;
  for (uint32_t i = 0; i < t.count; ++i) {
    const char16_t c = t.Char(i);
    out.text[i] = c;
    // Recorded advances are taken as they are, within reason.
    const int32_t a = t.dx ? std::clamp(t.Dx(i), -(1 << 20), 1 << 20) : fi.CharAdvance(c);
    out.advances[i] = a;
    width += a;
  }
  out.width = Clamp32(width);
  out.ascent = fi.Ascent();
  out.descent = fi.Descent();
  const TPoint ref = (st_.textAlign & TA_UPDATECP) ? st_.pos : t.reference;
  const TTextDirection d = EscapementDirection(st_.font.lfEscapement);
  // along is the baseline direction, with y flipped because device y grows downward, and down is
  // perpendicular to it; for cosA 1 and sinA 0 they are (1,0) and (0,1).
  const double ax = d.cosA, ay = -d.sinA, px = d.sinA, py = d.cosA;
  double h = 0;
  switch (st_.textAlign & TA_HORZ_MASK) {
    case TA_RIGHT: h = width; break;
    case TA_CENTER: h = width / 2; break;
    default: break;
  }
  double v = out.ascent;
  switch (st_.textAlign & TA_VERT_MASK) {
    case TA_BASELINE: v = 0; break;
    case TA_BOTTOM: v = -out.descent; break;
    default: break;
  }
  // The origin is moved back along the baseline by the alignment width and down to the baseline.
  // Reference (100,50), TA_CENTER, width 40, top alignment with ascent 12, cosA 1 and sinA 0 give
  // origin (80,62).
  out.origin = QPointF(Round(ref.x + px * v - ax * h), Round(ref.y + py * v - ay * h));
  out.along = QPointF(ax, ay);
  out.down = QPointF(px, py);
  const QPointF top = out.origin - out.down * out.ascent, bottom = out.origin + out.down * out.descent;
  out.cell = QPolygonF({top, top + out.along * width, bottom + out.along * width, bottom});
  return true;
}

void TEmfPlayer::DrawText(const uint8_t* r, uint32_t size) {
  TEmfTextView t;
  if (!ParseTextRecord(r, size, t)) return;
  const bool updateCp = (st_.textAlign & TA_UPDATECP) != 0;
  if (!LayoutText(t, layout_)) return;
  const TRect rect = t.rect.Normalized();
  // Nothing can show through an empty clip rectangle.
  if (painter_ && !((t.options & ETO_CLIPPED) && rect.IsEmpty())) {
    Prepare();
    const bool axis = AxisAligned();
    const QColor bk = ColorRefToQColor(st_.bkColor);
    auto fillLogical = [&](const TRect& box) {
      if (axis) {
        painter_->setTransform(QTransform());
        painter_->fillRect(ToDevRect(box), bk);
      } else {
        painter_->setTransform(full_);
        painter_->fillRect(QRectF(box.Left, box.Top, box.Width(), box.Height()), bk);
      }
    };
    if ((t.options & ETO_OPAQUE) && !rect.IsEmpty()) fillLogical(rect);
    bool clipped = false;
    if (t.options & ETO_CLIPPED) {
      painter_->setTransform(axis ? QTransform() : full_);
      // The opaque rectangle is filled before the record's clip is set, and that clip intersects
      // any clip the painter already has.
      const Qt::ClipOperation op = painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip;
      if (axis) painter_->setClipRect(ToDevRect(rect), op);
      else painter_->setClipRect(QRectF(rect.Left, rect.Top, rect.Width(), rect.Height()), op);
      clipped = true;
    }
    if (st_.bkMode == OPAQUE && layout_.width > 0) {
      // Unrotated text under an axis-aligned mapping fills its cell as a pixel-snapped box; any
      // other case fills the cell polygon through full_.
      if (axis && st_.font.lfEscapement % 3600 == 0) {
        const TRect cell(int32_t(layout_.origin.x()), int32_t(layout_.origin.y()) - layout_.ascent,
                         int32_t(layout_.origin.x()) + layout_.width, int32_t(layout_.origin.y()) + layout_.descent);
        fillLogical(cell);
      } else {
        painter_->setTransform(full_);
        QPainterPath path;
        path.addPolygon(layout_.cell);
        painter_->fillPath(path, bk);
      }
    }
    if (t.count > 0) {
      painter_->setTransform(full_);
      DrawGlyphRun(*painter_, FontInfo(), st_.font, layout_.origin, layout_.text, layout_.advances.data(), st_.textColor);
    }
    if (clipped) clipDirty_ = true;  // the state's own clip comes back before the next drawing
  }
  // With TA_UPDATECP the position moves along the baseline by the width for left alignment, back
  // by it for right, and stays put for centre, even without a painter.
  if (updateCp) {
    double move = 0;
    switch (st_.textAlign & TA_HORZ_MASK) {
      case TA_RIGHT: move = -layout_.width; break;
      case TA_CENTER: move = 0; break;
      default: move = layout_.width; break;
    }
    st_.pos = TPoint(Round(st_.pos.x + layout_.along.x() * move), Round(st_.pos.y + layout_.along.y() * move));
  }
}

// Plays every record in order, stopping at the first whose size is below 8 or runs past the data.
void PlayEnhMetafile(const uint8_t* data, size_t size, QPainter& painter, const QRectF& dest) {
  TEmfPlayer player;
  player.Begin(data, size, &painter, dest);
  size_t pos = 0;
  while (pos + 8 <= size) {
    const uint32_t rsize = U32(data + pos + 4);
    if (rsize < 8 || rsize > size - pos) break;
    player.Play(data + pos);
    pos += rsize;
  }
  player.End();
}
