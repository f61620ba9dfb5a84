// Plays enhanced-metafile records onto a QPainter with GDI's semantics: the
// metafile's frame mapped onto a destination rectangle at any scale, map
// modes with window and viewport origins and extents, world transforms,
// saved states, clip regions (always inside the painter's own clip), pens
// inside the frame, rectangles without their right and bottom edges, text
// placed by its alignment and drawn glyph by glyph at the recorded advances,
// opaque text backgrounds, clipped text, turned fonts and DIBs of every
// common depth.
//
// The player works on bytes that ValidateEmf accepted (or that the recorder
// wrote); it still parses each record through the checked views, so a record
// it cannot use is skipped, never read past.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/emf/EmfReader.h"

// One entry of the metafile's handle table.
struct TEmfObject {
  enum Kind : uint8_t { None, Font, Pen, Brush };
  Kind kind = None;
  LOGFONTW font;
  LOGPEN pen;  // lopnStyle holds the full extended style of EMR_EXTCREATEPEN pens
  LOGBRUSH brush;
  std::shared_ptr<const TDib> pattern;  // pattern brushes
};

// The device state while a metafile plays: the drawing state of a device
// context plus the world transform.
struct TEmfPlayState : TDCState {
  QTransform world;
  const TFontInfo* fontInfo = nullptr;  // metrics of font, looked up on first use
};

// Where a text record's characters land, in logical units.
struct TEmfTextLayout {
  QPointF origin;        // baseline start of the first character
  QPointF along;         // unit vector along the text
  QPointF down;          // unit vector from the cell's top towards its bottom
  int width = 0;         // sum of the advances
  int ascent = 0, descent = 0;
  QPolygonF cell;        // the text cell: top-left, top-right, bottom-right, bottom-left
  std::vector<int32_t> advances;  // one per character
  std::u16string text;
};

class TEmfPlayer {
 public:
  TEmfPlayer();
  ~TEmfPlayer();
  TEmfPlayer(const TEmfPlayer&) = delete;
  TEmfPlayer& operator=(const TEmfPlayer&) = delete;

  // Starts a play of a validated metafile. The frame maps onto dest, in the
  // painter's current coordinates. painter may be null: records then only
  // change the state (for enumerations that draw nothing).
  void Begin(const uint8_t* data, size_t size, QPainter* painter, const QRectF& dest);
  // Plays one record (a pointer into the metafile's bytes).
  void Play(const uint8_t* record);
  // Ends the play and gives the painter its state back.
  void End();

  TEmfPlayState& State() { return st_; }
  const TEmfPlayState& State() const { return st_; }
  const std::vector<TEmfObject>& Handles() const { return handles_; }
  // Tell the player after changing State() from outside (colours and modes
  // need nothing; font, mapping, world transform and clip do).
  void StateChanged() {
    xformDirty_ = clipDirty_ = true;
    st_.fontInfo = nullptr;
  }

  // Logical units -> reference-device units (world and page transforms).
  QTransform LogicalToDevice() const;
  // Reference-device units (record bounds) -> destination coordinates.
  const QTransform& DeviceToDest() const { return base_; }
  QTransform LogicalToDest() const { return LogicalToDevice() * base_; }
  // Inclusive record bounds mapped onto the destination.
  QRectF BoundsToDest(const TRect& inclusiveBounds) const;

  // Where a text record's characters go with the current state; false when
  // the record carries no usable text.
  bool LayoutText(const TEmfTextView& t, TEmfTextLayout& out);

  // Draws a bitmap record's DIB into its destination (used by Play; callers
  // that handle bitmap records themselves use it too).
  void DrawBitmap(const TEmfBitmapView& b);

  const TEmfHeader& Header() const { return header_; }

 private:
  void Reset();
  void SelectObject(uint32_t ih);
  void CreateObject(const uint8_t* r, uint32_t type, uint32_t size);
  void SetMapMode(int mode);
  void ApplyTransform();
  void ApplyClip();
  void Prepare() {
    if (xformDirty_) ApplyTransform();
    if (clipDirty_) ApplyClip();
  }
  QRegion LogicalRectToDeviceRegion(const TRect& r) const;
  void ClipCombine(const QRegion& rgn, int mode);
  QPen MakePen() const;
  QBrush MakeBrush() const;
  QBrush MakeBrush(const LOGBRUSH& lb, const TDib* pattern) const;
  bool PenIsNull() const { return (st_.pen.lopnStyle & PS_STYLE_MASK) == PS_NULL; }
  // Pen width in device pixels of the destination (at least 1).
  int DevicePenWidth() const;
  bool AxisAligned() const { return full_.m12() == 0 && full_.m21() == 0; }
  // Logical -> destination device pixels, rounded.
  QPoint ToDev(double x, double y) const;
  QRect ToDevRect(const TRect& logical) const;

  void DrawRectangle(const TRect& box);
  void DrawEllipse(const TRect& box);
  void DrawRoundRect(const TRect& box, int cw, int ch);
  void DrawLine(QPointF a, QPointF b);
  void DrawPoly(uint32_t type, const uint8_t* r);
  void DrawPolyPoly(uint32_t type, const uint8_t* r);
  void FillRegion(const TEmfRegionView& rgn, const QBrush& brush);
  void DrawText(const uint8_t* r, uint32_t size);
  void PatBlt(const TEmfBitmapView& b);
  void ResetBitmapModes(QPainter::CompositionMode mode, bool smooth);
  const TFontInfo& FontInfo();
  void SetRop2Mode();
  void ResetCompositionMode();

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  TEmfHeader header_;
  QPainter* painter_ = nullptr;
  QTransform painterOrig_;   // the painter's transform at Begin
  QTransform base_;          // reference device -> painter coordinates (without painterOrig_)
  QTransform full_;          // logical -> painter device (with painterOrig_)
  bool hadClip_ = false;
  QPainterPath origClip_;    // the painter's clip at Begin, in its device coordinates
  bool rasterOps_ = false;   // the paint engine has raster operations
  TEmfPlayState st_;
  std::vector<TEmfPlayState> saved_;
  std::vector<TEmfObject> handles_;
  bool xformDirty_ = true, clipDirty_ = true;
  TEmfTextLayout layout_;    // reused between text records
  std::vector<QPointF> points_;
};

// Plays a whole validated metafile into dest on painter.
void PlayEnhMetafile(const uint8_t* data, size_t size, QPainter& painter, const QRectF& dest);

// The source rectangle in reference-device units that a metafile's frame
// covers (what is mapped onto the destination).
QRectF EmfFrameInDevice(const TEmfHeader& h);
