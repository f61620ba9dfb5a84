/*
 * Drives a TEmfPlayer one record at a time for a callback. EnumerateEmf fills a TEmfRecord with
 * bounds and parsed text or bitmap views and passes it with a TEmfEnumContext, whose Play applies
 * the current record at most once. All context calls belong inside the callback, between the
 * player's Begin and End.
 */
#include "platform/graphics/emf/EmfEnumerate.h"

#include <cmath>

#include "platform/graphics/emf/Metafile.h"

using namespace emf;

void TEmfEnumContext::Play() {
  if (played_ || !current_) return;
  played_ = true;
  player_.Play(current_);
}

bool TEmfEnumContext::TextInDest(const TEmfTextView& t, TEmfDestText& out) {
  if (!player_.LayoutText(t, layout_)) return false;
  const QTransform m = player_.LogicalToDest();
  out.origin = m.map(layout_.origin);
  // One more start than characters, the last being the end of the run: advances {10, 12} from
  // (0,0) along (1,0) give starts (0,0), (10,0), (22,0) before mapping.
  out.starts.resize(layout_.advances.size() + 1);
  QPointF at = layout_.origin;
  for (size_t i = 0; i < layout_.advances.size(); ++i) {
    out.starts[i] = m.map(at);
    at += layout_.along * layout_.advances[i];
  }
  out.starts.back() = m.map(at);
  out.cell = m.map(layout_.cell);
  out.box = out.cell.boundingRect();
  return true;
}

namespace {

bool IsBoxRecord(uint32_t type) {
  switch (type) {
    case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void EnumerateEmf(const uint8_t* data, size_t size, QPainter* painter, const QRectF& dest, const TEmfEnumProc& proc) {
  if (!data || size < kHeaderBaseSize) return;
  TEmfPlayer player;
  player.Begin(data, size, painter, dest);
  TEmfEnumContext ctx(player);
  TEmfTextView text;
  TEmfBitmapView bitmap;
  size_t pos = 0;
  uint32_t index = 0;
  while (pos + 8 <= size) {
    const uint8_t* r = data + pos;
    TEmfRecord rec;
    rec.type = U32(r);
    rec.size = U32(r + 4);
    // A record too short for its type and size fields, or running past the data, ends the walk;
    // comparing with size - pos keeps pos + size from overflowing.
    if (rec.size < 8 || rec.size > size - pos) break;
    rec.data = r;
    rec.index = index;
    if (EmfRecordHasBounds(rec.type) && rec.size >= 24) {
      rec.hasBounds = true;
      rec.bounds = ReadRect(r + 8);
    } else if (IsBoxRecord(rec.type) && rec.size >= 24) {
      const QRectF box = player.LogicalToDevice().mapRect(QRectF(QPointF(I32(r + 8), I32(r + 12)),
                                                                 QPointF(I32(r + 16), I32(r + 20))).normalized());
      rec.hasBounds = true;
      rec.bounds = TRect(FloorToInt32(box.left()), FloorToInt32(box.top()), CeilToInt32(box.right() - 1),
                         CeilToInt32(box.bottom() - 1));
    }
    if ((rec.type == EMR_EXTTEXTOUTW || rec.type == EMR_EXTTEXTOUTA) && ParseTextRecord(r, rec.size, text))
      rec.text = &text;
    if ((rec.type == EMR_STRETCHDIBITS || rec.type == EMR_BITBLT || rec.type == EMR_STRETCHBLT) &&
        ParseBitmapRecord(r, rec.size, bitmap))
      rec.bitmap = &bitmap;
    // The same text and bitmap views serve every record, so rec.text and rec.bitmap are only valid
    // during the callback that receives them.
    ctx.current_ = r;
    ctx.played_ = false;
    if (!proc(ctx, rec)) break;
    pos += rec.size;
    ++index;
  }
  ctx.current_ = nullptr;
  player.End();
}

void EnumerateMetafile(const TMetafile& metafile, QPainter* painter, const QRectF& dest, const TEmfEnumProc& proc) {
  const std::string& b = metafile.Bytes();
  EnumerateEmf(reinterpret_cast<const uint8_t*>(b.data()), b.size(), painter, dest, proc);
}

void EnumerateMetafile(const TMetafile& metafile, const TEmfEnumProc& proc) {
  EnumerateMetafile(metafile, nullptr, QRectF(0, 0, metafile.Width(), metafile.Height()), proc);
}
