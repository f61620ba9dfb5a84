/*
 * Records drawing calls into an enhanced metafile. TEmfRecorder overrides TDeviceContext methods,
 * lets the base class update the state in st_, and writes records through writer_ where that
 * changes what a player would hold. Fonts, pens and brushes are created once per distinct value
 * through ObjectFor and cached in objects_. sel_ tracks the handle selected for each kind, and
 * selSaved_ follows the SaveDC levels. Each drawing call works out its inclusive device-space
 * bounds and passes them through Commit before writing the record. Finish deletes every object,
 * closes the file and resets all members so the recorder can be reused.
 */
#include "platform/graphics/emf/EmfRecorder.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/emf/EmfReader.h"

using namespace emf;

namespace {

// Indexed by Kind: the stock object a kind returns to when its handle is 0.
constexpr uint32_t kStockFor[3] = {SYSTEM_FONT, BLACK_PEN, WHITE_BRUSH};

// An empty intersection becomes kEmptyBounds, so callers test a single sentinel.
TRect Intersect(const TRect& a, const TRect& b) {
  const TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom));
  return IsEmptyBounds(r) ? kEmptyBounds : r;
}

// Converts Qt rectangles to exclusive right and bottom edges (left + width), the form
// TEmfRegionView describes for region data.
std::vector<TRect> RegionRects(const QRegion& rgn) {
  std::vector<TRect> out;
  out.reserve(size_t(rgn.rectCount()));
  for (const QRect& r : rgn) out.emplace_back(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  return out;
}

}  // namespace

TEmfRecorder::TEmfRecorder() = default;
TEmfRecorder::~TEmfRecorder() = default;

// --- Objects ---------------------------------------------------------------

uint32_t TEmfRecorder::ObjectFor(Kind kind, const void* bytes, size_t n,
                                 const std::shared_ptr<const TDib>* patternRef) {
  // The key is the kind byte, the raw bytes of the logical object and the pattern pointer, so
  // equal values with the same pattern share one handle. key_ is a reused scratch buffer.
  const TDib* pattern = patternRef ? patternRef->get() : nullptr;
  key_.assign(1, char(kind));
  key_.append(static_cast<const char*>(bytes), n);
  key_.append(reinterpret_cast<const char*>(&pattern), sizeof pattern);
  auto it = objects_.find(key_);
  if (it != objects_.end()) return it->second;
  // A pattern's address is part of the key: keep the pattern alive so that
  // the address cannot be reused by another one while recording.
  if (pattern) patterns_.push_back(*patternRef);
  // A cache miss writes the creation record at once, so the object is in the file before the
  // select that uses it.
  const uint32_t h = writer_.NewHandle();
  switch (kind) {
    case kFont: writer_.WriteCreateFont(h, *static_cast<const LOGFONTW*>(bytes)); break;
    case kPen: {
      const LOGPEN& lp = *static_cast<const LOGPEN*>(bytes);
      // A style with no bits outside PS_STYLE_MASK fits EMR_CREATEPEN. Any other style bits need
      // EMR_EXTCREATEPEN with a solid brush of the pen colour, and a negative width becomes 0.
      if ((lp.lopnStyle & ~PS_STYLE_MASK) == 0) writer_.WriteCreatePen(h, lp);
      else writer_.WriteExtCreatePen(h, lp.lopnStyle, uint32_t(std::max(0, lp.lopnWidth.x)),
                                     LOGBRUSH{BS_SOLID, lp.lopnColor, 0});
      break;
    }
    case kBrush:
      if (pattern) writer_.WriteCreateDibPatternBrush(h, pattern->View(), DIB_RGB_COLORS);
      else writer_.WriteCreateBrush(h, *static_cast<const LOGBRUSH*>(bytes));
      break;
  }
  objects_.emplace(key_, h);
  return h;
}

void TEmfRecorder::Select(Kind kind, uint32_t handle) {
  // A repeated select writes nothing. Handle 0 selects the kind's stock object instead.
  if (sel_.handle[kind] == handle) return;
  writer_.WriteSelectObject(handle ? handle : kStockObject | kStockFor[kind]);
  sel_.handle[kind] = handle;
}

LOGFONTW TEmfRecorder::SelectFont(const LOGFONTW& lf) {
  // When an object is already selected and the font is equal, no record is written. Otherwise the
  // base stores lf in st_.font, and the key is built from that stored value.
  if (sel_.handle[kFont] && lf == st_.font) return st_.font;
  LOGFONTW old = TDeviceContext::SelectFont(lf);
  Select(kFont, ObjectFor(kFont, &st_.font, sizeof(LOGFONTW)));
  return old;
}

LOGPEN TEmfRecorder::SelectPen(const LOGPEN& lp) {
  if (sel_.handle[kPen] && lp == st_.pen) return st_.pen;
  LOGPEN old = TDeviceContext::SelectPen(lp);
  Select(kPen, ObjectFor(kPen, &st_.pen, sizeof(LOGPEN)));
  return old;
}

LOGBRUSH TEmfRecorder::SelectBrush(const LOGBRUSH& lb, std::shared_ptr<const TDib> pattern) {
  // The pattern is compared by pointer, in line with ObjectFor's key.
  if (sel_.handle[kBrush] && lb == st_.brush && pattern == st_.brushPattern) return st_.brush;
  LOGBRUSH old = TDeviceContext::SelectBrush(lb, std::move(pattern));
  Select(kBrush, ObjectFor(kBrush, &st_.brush, sizeof(LOGBRUSH), st_.brushPattern ? &st_.brushPattern : nullptr));
  return old;
}

// --- Attributes: written only when they change what a player would have ----

COLORREF TEmfRecorder::SetTextColor(COLORREF c) {
  // Like the other attribute setters, this compares the previous value with st_ after the base
  // call. A record is written only when the stored value changed, and it carries the stored value.
  const COLORREF old = TDeviceContext::SetTextColor(c);
  if (old != st_.textColor) writer_.WriteU32Record(EMR_SETTEXTCOLOR, st_.textColor);
  return old;
}

COLORREF TEmfRecorder::SetBkColor(COLORREF c) {
  const COLORREF old = TDeviceContext::SetBkColor(c);
  if (old != st_.bkColor) writer_.WriteU32Record(EMR_SETBKCOLOR, st_.bkColor);
  return old;
}

int TEmfRecorder::SetBkMode(int mode) {
  const int old = TDeviceContext::SetBkMode(mode);
  if (old != st_.bkMode) writer_.WriteU32Record(EMR_SETBKMODE, uint32_t(st_.bkMode));
  return old;
}

uint32_t TEmfRecorder::SetTextAlign(uint32_t align) {
  const uint32_t old = TDeviceContext::SetTextAlign(align);
  if (old != st_.textAlign) writer_.WriteU32Record(EMR_SETTEXTALIGN, st_.textAlign);
  return old;
}

int TEmfRecorder::SetROP2(int rop2) {
  const int old = TDeviceContext::SetROP2(rop2);
  if (old != st_.rop2) writer_.WriteU32Record(EMR_SETROP2, uint32_t(st_.rop2));
  return old;
}

int TEmfRecorder::SetStretchBltMode(int mode) {
  const int old = TDeviceContext::SetStretchBltMode(mode);
  if (old != st_.stretchMode) writer_.WriteU32Record(EMR_SETSTRETCHBLTMODE, uint32_t(st_.stretchMode));
  return old;
}

int TEmfRecorder::SetPolyFillMode(int mode) {
  const int old = TDeviceContext::SetPolyFillMode(mode);
  if (old != st_.polyFillMode) writer_.WriteU32Record(EMR_SETPOLYFILLMODE, uint32_t(st_.polyFillMode));
  return old;
}

// --- Mapping ---------------------------------------------------------------

int TEmfRecorder::SetMapMode(int mode) {
  const int old = TDeviceContext::SetMapMode(mode);
  // A record is written only if the base accepted the mode. An unchanged mode is written again
  // unless it is MM_TEXT: setting MM_ANISOTROPIC twice gives two records, while a repeated MM_TEXT
  // gives none.
  if (mode == st_.mapMode && (old != mode || mode != MM_TEXT)) writer_.WriteU32Record(EMR_SETMAPMODE, uint32_t(mode));
  return old;
}

TPoint TEmfRecorder::SetWindowOrgEx(int x, int y) {
  const TPoint old = TDeviceContext::SetWindowOrgEx(x, y);
  // Written only when the origin changed, with the requested x and y.
  if (!(old == st_.windowOrg)) writer_.WritePointRecord(EMR_SETWINDOWORGEX, x, y);
  return old;
}

TPoint TEmfRecorder::SetViewportOrgEx(int x, int y) {
  const TPoint old = TDeviceContext::SetViewportOrgEx(x, y);
  if (!(old == st_.viewportOrg)) writer_.WritePointRecord(EMR_SETVIEWPORTORGEX, x, y);
  return old;
}

TSize TEmfRecorder::SetWindowExtEx(int cx, int cy) {
  const TSize old = TDeviceContext::SetWindowExtEx(cx, cy);
  // Extents are written only in the two scalable modes and only when neither is zero; the base
  // state changes in any case.
  if ((st_.mapMode == MM_ISOTROPIC || st_.mapMode == MM_ANISOTROPIC) && cx && cy)
    writer_.WritePointRecord(EMR_SETWINDOWEXTEX, cx, cy);
  return old;
}

TSize TEmfRecorder::SetViewportExtEx(int cx, int cy) {
  const TSize old = TDeviceContext::SetViewportExtEx(cx, cy);
  if ((st_.mapMode == MM_ISOTROPIC || st_.mapMode == MM_ANISOTROPIC) && cx && cy)
    writer_.WritePointRecord(EMR_SETVIEWPORTEXTEX, cx, cy);
  return old;
}

// --- Saved states ----------------------------------------------------------

int TEmfRecorder::SaveDC() {
  FlushMove();  // the saved state holds the position
  const int depth = TDeviceContext::SaveDC();
  // selSaved_ grows by one entry per level, so RestoreDC's target indexes it directly.
  selSaved_.push_back(sel_);
  writer_.WriteSaveDC();
  return depth;
}

bool TEmfRecorder::RestoreDC(int n) {
  const int depth = SaveDepth();
  // depth is read before the base call changes it. With three saved levels, n = -1 gives target 2
  // and n = 1 gives target 0.
  const int target = n > 0 ? n - 1 : depth + n;  // index of the state to return to
  if (!TDeviceContext::RestoreDC(n)) return false;
  // Records always say how many levels to go back.
  writer_.WriteRestoreDC(-(depth - target));
  moveDirty_ = false;  // the position is the saved one again, which was written
  // Selections return to those of that level, so later Select calls compare against what a player
  // holds.
  sel_ = selSaved_[size_t(target)];
  selSaved_.resize(size_t(target));
  return true;
}

// --- Clipping --------------------------------------------------------------

int TEmfRecorder::IntersectClipRect(int l, int t, int r, int b) {
  // Written in logical coordinates before the base call, whatever that call returns.
  writer_.WriteRectRecord(EMR_INTERSECTCLIPRECT, TRect(l, t, r, b));
  return TDeviceContext::IntersectClipRect(l, t, r, b);
}

int TEmfRecorder::ExcludeClipRect(int l, int t, int r, int b) {
  writer_.WriteRectRecord(EMR_EXCLUDECLIPRECT, TRect(l, t, r, b));
  return TDeviceContext::ExcludeClipRect(l, t, r, b);
}

int TEmfRecorder::ExtSelectClipRgn(const QRegion* deviceRegion, int mode) {
  const int kind = TDeviceContext::ExtSelectClipRgn(deviceRegion, mode);
  if (kind == RGN_ERROR) return kind;
  if (deviceRegion) {
    const std::vector<TRect> rects = RegionRects(*deviceRegion);
    writer_.WriteExtSelectClipRgn(rects, uint32_t(mode));
  } else {
    // No region means clipping is removed: an empty region with RGN_COPY, the one combination the
    // reader accepts without data.
    writer_.WriteExtSelectClipRgn({}, RGN_COPY);
  }
  return kind;
}

// --- Bounds ----------------------------------------------------------------

TRect TEmfRecorder::DeviceBox(const TRect& logical) const {
  const TRect d = LPtoDP(logical);  // normalised, exclusive edges
  // Subtracting 1 gives the inclusive edges that header bounds use.
  return TRect(d.Left, d.Top, d.Right - 1, d.Bottom - 1);
}

TRect TEmfRecorder::Commit(TRect b) {
  if (IsEmptyBounds(b)) return kEmptyBounds;
  if (st_.clipped) {
    // Qt's right() and bottom() are inclusive, so they combine directly with the inclusive bounds.
    // An empty clip hides the drawing and adds nothing.
    const QRect c = st_.clip.boundingRect();
    if (c.isEmpty()) return kEmptyBounds;
    b = Intersect(b, TRect(c.left(), c.top(), c.right(), c.bottom()));
  }
  // Returns the bounds it added, so the caller can write the same rectangle into the record.
  writer_.AddBounds(b);
  return b;
}

int TEmfRecorder::PenDeviceWidth() const {
  const int w = st_.pen.lopnWidth.x;
  // A zero or negative width draws one device pixel.
  if (w <= 0) return 1;
  // The pen is scaled by the horizontal scale only: width 3 at ScaleX -2 gives 6.
  return std::max(1, int(std::lround(w * std::fabs(ScaleX()))));
}

TRect TEmfRecorder::PointsBox(std::span<const TPoint> points) const {
  // With a null pen nothing is stroked, so there are no bounds; Polygon adds its fill itself.
  if (points.empty() || (st_.pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) return kEmptyBounds;
  TPoint p = LPtoDP(points[0]);
  TRect b(p.x, p.y, p.x, p.y);
  for (size_t i = 1; i < points.size(); ++i) {
    p = LPtoDP(points[i]);
    b = TRect(std::min(b.Left, p.x), std::min(b.Top, p.y), std::max(b.Right, p.x), std::max(b.Bottom, p.y));
  }
  const int pw = PenDeviceWidth();
  // Half the pen width is added on every side: a 5-pixel pen adds 2.
  if (pw > 1) b = b.Inflate(pw / 2, pw / 2);
  return b;
}

// --- Drawing ---------------------------------------------------------------

void TEmfRecorder::MoveTo(int x, int y) {
  TDeviceContext::MoveTo(x, y);
  // Only marks the move; FlushMove writes it when a record depends on it, so a run of MoveTo calls
  // costs one record.
  moveDirty_ = true;
}

void TEmfRecorder::FlushMove() {
  if (!moveDirty_) return;
  // Writes the latest position, which the base's MoveTo stored in st_.pos.
  writer_.WritePointRecord(EMR_MOVETOEX, st_.pos.x, st_.pos.y);
  moveDirty_ = false;
}

void TEmfRecorder::LineTo(int x, int y) {
  // The pending move must come first so the player's line starts at the same point.
  FlushMove();
  const TPoint ends[2] = {st_.pos, TPoint(x, y)};
  Commit(PointsBox(ends));
  writer_.WritePointRecord(EMR_LINETO, x, y);
  // The position is updated here; this override does not call the base LineTo.
  st_.pos = TPoint(x, y);
}

void TEmfRecorder::Rectangle(int l, int t, int r, int b) {
  TRect d = DeviceBox(TRect(l, t, r, b));
  const uint32_t style = st_.pen.lopnStyle & PS_STYLE_MASK;
  if (style == PS_NULL) {
    // Without a pen GDI fills one pixel less on the right and at the bottom.
    d = TRect(d.Left, d.Top, d.Right - 1, d.Bottom - 1);
    // With no pen and no brush nothing is drawn, so no bounds are added, but the record is still
    // written.
    if (st_.brush.lbStyle == BS_NULL) d = kEmptyBounds;
  } else {
    const int pw = PenDeviceWidth();
    // A wide pen straddles the outline: with pw 4 the box grows 2 on the left and top and 1 on the
    // right and bottom. PS_INSIDEFRAME keeps the pen inside.
    if (pw > 1 && style != PS_INSIDEFRAME)
      d = TRect(d.Left - pw / 2, d.Top - pw / 2, d.Right + (pw - 1) / 2, d.Bottom + (pw - 1) / 2);
  }
  Commit(d);
  writer_.WriteRectRecord(EMR_RECTANGLE, TRect(l, t, r, b));
}

void TEmfRecorder::Ellipse(int l, int t, int r, int b) {
  TRect d = DeviceBox(TRect(l, t, r, b));
  // The ellipse's bounds are not grown by the pen; a pen only keeps them from being empty.
  const int pw = (st_.pen.lopnStyle & PS_STYLE_MASK) == PS_NULL ? 0 : PenDeviceWidth();
  if (pw == 0 && st_.brush.lbStyle == BS_NULL) d = kEmptyBounds;
  Commit(d);
  writer_.WriteRectRecord(EMR_ELLIPSE, TRect(l, t, r, b));
}

void TEmfRecorder::Polyline(std::span<const TPoint> points) {
  // Fewer than two points write nothing.
  if (points.size() < 2) return;
  writer_.WritePoly(EMR_POLYLINE, Commit(PointsBox(points)), points);
}

void TEmfRecorder::Polygon(std::span<const TPoint> points) {
  if (points.size() < 2) return;
  TRect b = PointsBox(points);
  if (IsEmptyBounds(b) && st_.brush.lbStyle != BS_NULL) {
    // No pen: the filled area alone.
    TPoint p = LPtoDP(points[0]);
    b = TRect(p.x, p.y, p.x, p.y);
    for (const TPoint& q : points) {
      p = LPtoDP(q);
      b = TRect(std::min(b.Left, p.x), std::min(b.Top, p.y), std::max(b.Right, p.x), std::max(b.Bottom, p.y));
    }
  }
  writer_.WritePoly(EMR_POLYGON, Commit(b), points);
}

void TEmfRecorder::FillRect(const TRect& r, const LOGBRUSH& brush, std::shared_ptr<const TDib> pattern) {
  if (brush.lbStyle == BS_NULL) return;
  const TRect n = r.Normalized();
  if (n.IsEmpty()) return;
  // GDI records FillRect as a pattern copy with the brush selected for it.
  const bool patterned = (brush.lbStyle == BS_DIBPATTERNPT || brush.lbStyle == BS_PATTERN) && pattern;
  const uint32_t h = ObjectFor(kBrush, &brush, sizeof(LOGBRUSH), patterned ? &pattern : nullptr);
  // The previous selection is restored afterwards, so FillRect leaves the DC's brush as it was.
  const uint32_t prev = sel_.handle[kBrush];
  Select(kBrush, h);
  writer_.WritePatBlt(Commit(DeviceBox(n)), n, PATCOPY);
  Select(kBrush, prev);
}

void TEmfRecorder::ExtTextOut(int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                              const int32_t* dx) {
  // The font in force must exist in the file before the text that uses it.
  if (!sel_.handle[kFont]) Select(kFont, ObjectFor(kFont, &st_.font, sizeof(LOGFONTW)));
  // With TA_UPDATECP the text starts at the current position, so a pending move must already be in
  // the file.
  if (st_.textAlign & TA_UPDATECP) FlushMove();
  const TTextPlacement p = PlaceText(x, y, text, dx);
  // Empty text has no glyph bounds, though an opaque rectangle may still add some below.
  TRect b = text.empty() ? kEmptyBounds : DeviceBox(p.bounds);
  TRect recRect = kEmptyBounds;
  if (rect && (options & (ETO_CLIPPED | ETO_OPAQUE))) {
    recRect = *rect;
    const TRect rb = DeviceBox(rect->Normalized());
    if (options & ETO_CLIPPED) b = Intersect(b, rb);
    if (options & ETO_OPAQUE) b = UnionBounds(b, rb);
  } else {
    // Without a usable rectangle the clipping and opaque flags are dropped, so the record never
    // claims a rectangle it does not carry.
    options &= ~uint32_t(ETO_CLIPPED | ETO_OPAQUE);
  }
  writer_.WriteExtTextOutW(Commit(b), TPoint(x, y), options, recRect, text,
                           std::span<const int32_t>(p.dx, text.size()));
}

void TEmfRecorder::StretchDIBits(const TRect& dest, const TRect& src, const TDibView& dib, uint32_t usage,
                                 uint32_t rop) {
  // An unsound DIB throws before anything is written.
  if (!DibIsSound(dib)) throw EInvalidGraphic(GraphicMessages::InvalidBitmap);
  // The device takes the source from the picture's top row; the record, as
  // GDI has it, counts a bottom-up DIB's rows from the bottom.
  TRect s = src;
  const bool core = U32(dib.info) == 12;
  // Takes the height from the core header's 16-bit field or the info header's 32-bit field. A
  // positive height means the rows are stored bottom-up.
  const int32_t h = core ? int32_t(U16(dib.info + 6)) : I32(dib.info + 8);
  if (h > 0) {
    const int32_t top = std::min(src.Top, src.Bottom), height = std::abs(src.Height());
    // For example, height 100 with source top 10 and height 20 gives y = 70, so rows 70 to 90
    // counted from the bottom.
    const int32_t y = h - top - height;
    s = src.Height() >= 0 ? TRect(src.Left, y, src.Right, y + height) : TRect(src.Left, y + height, src.Right, y);
  }
  writer_.WriteStretchDIBits(Commit(DeviceBox(dest.Normalized())), dest, s, dib, usage, rop);
}

int TEmfRecorder::GetDeviceCaps(int index) const {
  switch (index) {
    // Reports a fixed reference device at 96 dpi; unknown indexes give 0.
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case HORZRES: return kRefDeviceCx;
    case VERTRES: return kRefDeviceCy;
    case HORZSIZE: return kRefMillimetersCx;
    case VERTSIZE: return kRefMillimetersCy;
    case BITSPIXEL: return 32;
    default: return 0;
  }
}

void TEmfRecorder::TakeBackDrawingSince(const TEmfWriter::Mark& mark) {
  // Text drawn at the current position moved it: the next record that
  // starts there says where it is.
  if (writer_.TakeBackDrawingSince(mark)) moveDirty_ = true;
}

std::string TEmfRecorder::Finish(int widthPx, int heightPx) {
  // Selecting handle 0 puts the stock objects back, so no created object is still selected when it
  // is deleted.
  for (Kind k : {kFont, kPen, kBrush}) Select(k, 0);
  std::vector<uint32_t> handles;
  handles.reserve(objects_.size());
  for (const auto& [key, h] : objects_) handles.push_back(h);
  // Sorting makes the delete records follow handle order instead of the order objects_ iterates
  // in.
  std::sort(handles.begin(), handles.end());
  for (uint32_t h : handles) writer_.WriteDeleteObject(h);
  const TRect b = writer_.Bounds();
  // Bounds are inclusive, so a drawing ending at x 99 gives a width of 100.
  if (widthPx <= 0) widthPx = IsEmptyBounds(b) ? 0 : std::max(0, b.Right + 1);
  if (heightPx <= 0) heightPx = IsEmptyBounds(b) ? 0 : std::max(0, b.Bottom + 1);
  std::string bytes = writer_.Finish(PixelsToFrame(widthPx, heightPx));
  // Everything is reset, including st_ and the saved states, so the next recording starts from a
  // fresh context.
  objects_.clear();
  patterns_.clear();
  moveDirty_ = false;
  sel_ = Selected();
  selSaved_.clear();
  st_ = TDCState();
  saved_.clear();
  fontInfo_ = nullptr;
  return bytes;
}
