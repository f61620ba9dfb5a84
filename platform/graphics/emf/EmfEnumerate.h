// Record-by-record enumeration of a metafile, in the manner of GDI's
// enhanced-metafile enumeration: a callback sees each record with the device
// state as it stands before the record, and decides whether to play it onto
// the target (Play), to skip it, or to stop. Playing is never automatic: a
// record the callback does not play has no effect, state records included.
//
// The callback gets parsed views of text and bitmap records and the helpers
// to map them onto the destination, which is what culling, find and
// highlight need.
#pragma once

#include <functional>
#include <vector>

#include <QPainter>
#include <QRectF>

#include "platform/graphics/emf/EmfPlayer.h"
#include "platform/graphics/emf/EmfReader.h"

class TMetafile;

struct TEmfRecord {
  uint32_t type = 0;
  uint32_t size = 0;
  const uint8_t* data = nullptr;  // the raw record, size bytes
  uint32_t index = 0;             // 0 for the header, then one more per record
  // Drawing records: the area they may touch, inclusive, in the metafile's
  // device units (its pixels). Taken from the record's own bounds, or for
  // rectangle-like records from their box through the current mapping.
  bool hasBounds = false;
  TRect bounds;
  const TEmfTextView* text = nullptr;      // EMR_EXTTEXTOUTW / EMR_EXTTEXTOUTA
  const TEmfBitmapView* bitmap = nullptr;  // EMR_STRETCHDIBITS / EMR_BITBLT / EMR_STRETCHBLT
};

// A text record placed on the destination.
struct TEmfDestText {
  QPointF origin;                // baseline start of the first character
  std::vector<QPointF> starts;   // start of each character on the baseline, and the end of the last
  QPolygonF cell;                // the text cell: top-left, top-right, bottom-right, bottom-left
  QRectF box;                    // bounding box of the cell
};

class TEmfEnumContext {
 public:
  explicit TEmfEnumContext(TEmfPlayer& player) : player_(player) {}

  // Plays the current record (once; a second call does nothing).
  void Play();
  // The device state before the current record (after it, once played).
  // Colours and modes may be changed for the records that follow, e.g. to
  // draw a text highlighted; call StateChanged after changing the font,
  // mapping, world transform or clip.
  TEmfPlayState& State() { return player_.State(); }
  void StateChanged() { player_.StateChanged(); }
  const std::vector<TEmfObject>& HandleTable() const { return player_.Handles(); }
  const TEmfHeader& Header() const { return player_.Header(); }

  QTransform LogicalToDest() const { return player_.LogicalToDest(); }
  const QTransform& DeviceToDest() const { return player_.DeviceToDest(); }
  QRectF BoundsToDest(const TRect& inclusiveBounds) const { return player_.BoundsToDest(inclusiveBounds); }
  // Where a text record's characters go, logical units / on the destination.
  bool TextLayout(const TEmfTextView& t, TEmfTextLayout& out) { return player_.LayoutText(t, out); }
  bool TextInDest(const TEmfTextView& t, TEmfDestText& out);
  // Draws a bitmap record's picture into its destination rectangle without
  // playing the record.
  void DrawBitmap(const TEmfBitmapView& b) { player_.DrawBitmap(b); }

 private:
  friend void EnumerateEmf(const uint8_t*, size_t, QPainter*, const QRectF&,
                           const std::function<bool(TEmfEnumContext&, const TEmfRecord&)>&);
  TEmfPlayer& player_;
  const uint8_t* current_ = nullptr;
  bool played_ = false;
  TEmfTextLayout layout_;
};

// Returns false to stop the enumeration.
using TEmfEnumProc = std::function<bool(TEmfEnumContext&, const TEmfRecord&)>;

// Enumerates a metafile with its frame mapped onto dest of painter. With a
// null painter nothing is drawn and Play only changes the state.
void EnumerateMetafile(const TMetafile& metafile, QPainter* painter, const QRectF& dest, const TEmfEnumProc& proc);
// Without a target: dest is the metafile's own pixel rectangle.
void EnumerateMetafile(const TMetafile& metafile, const TEmfEnumProc& proc);
// The same over validated bytes.
void EnumerateEmf(const uint8_t* data, size_t size, QPainter* painter, const QRectF& dest, const TEmfEnumProc& proc);
