#include "preview/PageRendering.h"

#include <QPainter>
#include <QRectF>
#include <QScopeGuard>
#include <QTransform>
#include <cmath>
#include <limits>

#include "engine/pages/PreparedPages.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/graphics/emf/Metafile.h"

namespace {

// Drawing records that are skipped when they do not reach the area being
// painted on the page panel.
bool IsCulledType(uint32_t type) {
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_SETPIXELV: case EMR_ANGLEARC: case EMR_ELLIPSE:
    case EMR_RECTANGLE: case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_EXTFLOODFILL:
    case EMR_ARCTO: case EMR_POLYDRAW: case EMR_FILLRGN: case EMR_FRAMERGN: case EMR_INVERTRGN:
    case EMR_PAINTRGN: case EMR_MASKBLT: case EMR_PLGBLT: case EMR_STRETCHDIBITS: case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
    case EMR_POLYDRAW16: case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW:
      return true;
    default:
      return false;
  }
}

// Records that move the current position. Skipping one would start the next
// line or curve from a stale point, drawing a stray stroke into the strip
// being painted, so they are always played.
bool MovesCurrentPosition(uint32_t type) {
  switch (type) {
    case EMR_POLYBEZIERTO: case EMR_POLYLINETO: case EMR_ANGLEARC: case EMR_ARCTO: case EMR_POLYDRAW:
    case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: case EMR_POLYDRAW16:
      return true;
    default:
      return false;
  }
}

// Nearest integer, ties to even, kept inside the 32-bit range.
int64_t RoundEven(double v) {
  constexpr double lo = double(std::numeric_limits<int32_t>::min());
  constexpr double hi = double(std::numeric_limits<int32_t>::max());
  if (!(v > lo)) return int64_t(lo);  // NaN too
  if (v > hi) return int64_t(hi);
  return int64_t(std::nearbyint(v));
}

bool UsableScale(double s) { return std::isfinite(s) && s > 0; }

// Text records play as recorded.
void PlayTextRecord(TEmfEnumContext& ctx) { ctx.Play(); }

// The matched text as white (or, when it is white itself, blue) characters on
// black cells. Only the player's state changes, and it is put back at once:
// the device's own tools are never touched by the enumeration.
void PlayHighlighted(TEmfEnumContext& ctx) {
  TEmfPlayState& s = ctx.State();
  const auto restore = qScopeGuard([&s, text = s.textColor, bk = s.bkColor, mode = s.bkMode] {
    s.textColor = text;
    s.bkColor = bk;
    s.bkMode = mode;
  });
  s.textColor = (s.textColor & 0xFFFFFF) == 0xFFFFFF ? (0xFFFFFF ^ 0xFFFF) : 0xFFFFFF;
  s.bkColor = 0;
  s.bkMode = OPAQUE;
  PlayTextRecord(ctx);
}

bool IsBlinkedMatch(const TPageRenderWindow& w, const TPageRenderState& st) {
  return w.Found && st.DrawnPage == w.FoundPage && st.RecordNo == w.SearchRecordId && w.BlinkCount % 2 != 0;
}

// The area being painted, widened by one metafile pixel, in the device's
// logical units. Kept while the metafile's mapping stays the same.
class TPaintedArea {
 public:
  explicit TPaintedArea(const TRect& clipBox)
      : clip_(clipBox.Left, clipBox.Top, double(clipBox.Right) - clipBox.Left,
              double(clipBox.Bottom) - clipBox.Top) {}

  const TRect& Widened(const QTransform& logicalToDest) {
    if (!valid_ || logicalToDest != mapping_) {
      mapping_ = logicalToDest;
      valid_ = true;
      bool invertible = false;
      const QTransform back = logicalToDest.inverted(&invertible);
      QRectF r = clip_;
      if (invertible) r = logicalToDest.mapRect(back.mapRect(clip_).adjusted(-1, -1, 1, 1));
      else r = clip_.adjusted(-1, -1, 1, 1);
      widened_ = TRect(int32_t(RoundEven(std::floor(r.left()))), int32_t(RoundEven(std::floor(r.top()))),
                       int32_t(RoundEven(std::ceil(r.right()))), int32_t(RoundEven(std::ceil(r.bottom()))));
    }
    return widened_;
  }

 private:
  QRectF clip_;
  QTransform mapping_;
  TRect widened_;
  bool valid_ = false;
};

// The bounds of a culled record in metafile pixels; false when the record
// gives none that can be trusted (it is then played).
bool CullBounds(TEmfEnumContext& ctx, const TEmfRecord& rec, TRect& out) {
  if (rec.hasBounds) {
    // {0, 0, -1, -1} says "nothing drawn" in a well-made file but is also
    // what careless writers put everywhere: such records are played.
    if (emf::IsEmptyBounds(rec.bounds)) return false;
    out = rec.bounds;
    return true;
  }
  if (rec.type == EMR_SETPIXELV && rec.size >= 20) {
    // A point and a colour where other records hold bounds: the pixel the
    // point falls on.
    bool invertible = false;
    const QTransform toDevice = ctx.LogicalToDest() * ctx.DeviceToDest().inverted(&invertible);
    if (!invertible) return false;
    const QPointF p = toDevice.map(QPointF(emf::I32(rec.data + 8), emf::I32(rec.data + 12)));
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    const int32_t x = int32_t(RoundEven(std::floor(p.x()))), y = int32_t(RoundEven(std::floor(p.y())));
    out = TRect(x, y, x, y);
    return true;
  }
  return false;  // a flood fill spreads from a point: no bounds to test
}

}  // namespace

TPageViewScale PageViewScale(const TkdPreparedPage& page, double zoom) {
  TPageViewScale s;
  const TMetafile* mf = page.Metafile.get();
  if (!mf || mf->Width() <= 0 || mf->Height() <= 0) return s;
  s.x = page.PaperWidth * kScreenPixelsPerTenthMm / mf->Width() * zoom / 100;
  s.y = page.PaperHeight * kScreenPixelsPerTenthMm / mf->Height() * zoom / 100;
  return s;
}

bool RecordIsVisible(const TPageRenderState& state, const TRect& bounds, int penWidth, const TRect& clip) {
  const int64_t widen = int64_t(std::max(penWidth, 0)) / 2 + 4;
  const int64_t left = RoundEven(double(bounds.Left - widen) * state.ViewScaleX) + state.DestRect.Left;
  const int64_t right = RoundEven(double(bounds.Right + widen) * state.ViewScaleX) + state.DestRect.Left;
  const int64_t top = RoundEven(double(bounds.Top - widen) * state.ViewScaleY) + state.DestRect.Top;
  const int64_t bottom = RoundEven(double(bounds.Bottom + widen) * state.ViewScaleY) + state.DestRect.Top;
  return right >= clip.Left && left <= clip.Right && top <= clip.Bottom && bottom >= clip.Top;
}

void DrawPreviewPage(const TPageRenderWindow& window, TDeviceContext* dc, int pageIndex, const TRect& rect) {
  if (!dc || !window.Pages) return;
  const TkdPreparedPage* page = window.Pages->Pages(pageIndex);
  if (!page || !page->Metafile || page->Metafile->Empty()) return;
  const TMetafile& metafile = *page->Metafile;

  TPageRenderState st;
  st.DrawnPage = pageIndex;
  st.DestRect = rect;
  const TPageViewScale scale = PageViewScale(*page, window.Zoom);
  st.ViewScaleX = scale.x;
  st.ViewScaleY = scale.y;
  st.NotPanel = !(window.PanelCanvas && window.PanelCanvas->Handle() == dc);
  st.Device = dc;
  st.Owner = &window;
  const QRectF dest(rect.Left, rect.Top, rect.Width(), rect.Height());

  if (window.Search) {
    const TPageSearchProc& search = *window.Search;
    EnumerateMetafile(metafile, nullptr, dest,
                      [&](TEmfEnumContext& ctx, const TEmfRecord& rec) { return search(st, ctx, rec); });
    return;
  }

  auto* painterDevice = dynamic_cast<TPainterDevice*>(dc);
  if (!painterDevice) {
    // A device that is not painted through Qt (a metafile being recorded)
    // takes the page as a picture.
    TCanvas canvas(dc);
    metafile.Draw(canvas, rect);
    return;
  }
  painterDevice->PreparePainter();

  // Culling needs the panel and a scale that says where records land; a
  // panel asked to draw at no zoom draws everything rather than guess.
  const bool cull = !st.NotPanel && UsableScale(st.ViewScaleX) && UsableScale(st.ViewScaleY);
  TPaintedArea area(cull ? window.PanelCanvas->ClipRect() : TRect());

  EnumerateMetafile(metafile, painterDevice->Painter(), dest, [&](TEmfEnumContext& ctx, const TEmfRecord& rec) {
    // 64-bit steps: C++20 wraps the conversion back, where plain int
    // arithmetic could overflow on absurd page numbers.
    st.RecordNo = int32_t(rec.type == EMR_HEADER ? int64_t(st.DrawnPage) * 10000 : int64_t(st.RecordNo) + 1);
    switch (rec.type) {
      case EMR_BITBLT:
      case EMR_STRETCHBLT:
        // Pictures go to the device as a direct bitmap transfer; a record
        // without a source bitmap (a fill by raster operation) plays.
        if (rec.bitmap && rec.bitmap->hasSource) ctx.DrawBitmap(*rec.bitmap);
        else ctx.Play();
        return true;
      default:
        break;
    }
    if (!st.NotPanel && IsCulledType(rec.type)) {
      TRect bounds;
      if (cull && !MovesCurrentPosition(rec.type) && CullBounds(ctx, rec, bounds)) {
        const TRect& clip = area.Widened(ctx.LogicalToDest());
        if (!RecordIsVisible(st, bounds, ctx.State().pen.lopnWidth.x, clip)) return true;
      }
      if (IsBlinkedMatch(window, st)) {
        PlayHighlighted(ctx);
        return true;
      }
    }
    if (rec.type == EMR_EXTTEXTOUTA || rec.type == EMR_EXTTEXTOUTW) PlayTextRecord(ctx);
    else ctx.Play();
    return true;
  });
}
