// The painter device: a device context that draws with QPainter on whatever
// the painter paints (an image, a widget, a PDF file, a printer), with GDI's
// pixel rules rather than Qt's: a rectangle (l,t,r,b) covers pixels l..r-1 and
// t..b-1, a line leaves out its end point, lines and rectangles are drawn
// without antialiasing, text is drawn glyph by glyph at the whole-pixel
// advances of the shared metrics service, the cell top at y for TA_TOP.
//
// The painter's transform at construction is the device space: metafile
// players set it to map the metafile's frame onto their destination and then
// replay records through this device.
//
// The helpers below turn GDI records into Qt objects for code that paints on
// a QPainter itself.
#pragma once

#include <QPainter>
#include <QTransform>

#include "platform/graphics/DeviceContext.h"

class TPainterDevice : public TDeviceContext {
 public:
  // deviceSize: the device's extent in device pixels (for HORZRES/VERTRES
  // and "no clip"); ppi: its pixels per inch.
  TPainterDevice(QPainter* painter, TSize deviceSize, int ppiX = 96, int ppiY = 96);
  ~TPainterDevice() override;

  QPainter* Painter() const { return painter_; }
  // Brings the painter in line with the device (mapping, clip region, raster
  // mode), for code that paints on Painter() itself in the device's logical
  // units, such as a metafile enumeration onto this device.
  void PreparePainter() { Prepare(); }
  // Physical offsets reported for PHYSICALOFFSETX/Y (printers).
  void SetPhysicalOffset(TPoint p) { physOffset_ = p; }
  void SetPhysicalSize(TSize s) { physSize_ = s; }

  LOGFONTW SelectFont(const LOGFONTW& lf) override;
  int SaveDC() override;
  bool RestoreDC(int n) override;
  int SetMapMode(int mode) override;
  TPoint SetWindowOrgEx(int x, int y) override;
  TPoint SetViewportOrgEx(int x, int y) override;
  TSize SetWindowExtEx(int cx, int cy) override;
  TSize SetViewportExtEx(int cx, int cy) override;

  void LineTo(int x, int y) override;
  void Rectangle(int l, int t, int r, int b) override;
  void Ellipse(int l, int t, int r, int b) override;
  void Polyline(std::span<const TPoint> points) override;
  void Polygon(std::span<const TPoint> points) override;
  void FillRect(const TRect& r, const LOGBRUSH& brush, std::shared_ptr<const TDib> pattern = nullptr) override;
  void ExtTextOut(int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                  const int32_t* dx = nullptr) override;
  void StretchDIBits(const TRect& dest, const TRect& src, const TDibView& dib, uint32_t usage,
                     uint32_t rop) override;
  void StretchImage(const TRect& dest, const TRect& src, const QImage& image, uint32_t rop) override;
  int GetDeviceCaps(int index) const override;

 protected:
  TRect DeviceBounds() const override;
  void ClipChanged() override { clipDirty_ = true; }

 private:
  void Prepare();  // applies mapping, clip and raster operation before drawing
  void FillLogical(const QRectF& logicalRect, const QBrush& brush);
  void ThinLine(int x0, int y0, int x1, int y1, const QColor& color);
  QBrush CurrentBrush() const;
  QPainter* painter_;
  QTransform base_;      // the painter's transform at construction: device space
  QTransform logical_;   // logical -> device
  QTransform combined_;  // logical -> painter coordinates
  bool baseClipOn_ = false;
  QRegion baseClip_;     // the painter's clip at construction, device space
  TSize size_;
  int ppiX_, ppiY_;
  TPoint physOffset_;
  TSize physSize_;
  bool clipDirty_ = true;
  bool mappingDirty_ = true;
  bool pixelExact_ = true;  // logical units are whole device pixels
};

// --- Helpers for code that paints GDI records with QPainter itself.
// The widest pen handed to Qt (which refuses wider ones).
inline constexpr int kMaxPenWidth = 32767;
QColor ColorRefToQColor(COLORREF c);
// The Qt pen of a GDI pen, its width in the painter's current units (a
// width of 0 or 1 becomes a cosmetic one-pixel pen).
QPen MakeQPen(const LOGPEN& pen);
// The Qt brush of a GDI brush (Qt::NoBrush for BS_NULL); a hatched brush's
// background follows the background mode and colour.
QBrush MakeQBrush(const LOGBRUSH& brush, const TDib* pattern = nullptr, int bkMode = OPAQUE,
                  COLORREF bkColor = 0xFFFFFF);
// The QPainter composition mode closest to a SetROP2 code.
QPainter::CompositionMode Rop2ToCompositionMode(int rop2);
// How a glyph run reaches Qt. Qt renders a run into glyph bitmaps when it
// finds the glyphs small by its own measure (the pixel size squared times the
// transform's determinant), whatever their extent along each axis: under a
// squeezed or sheared transform (a damaged metafile's frame, reference
// device or mapping) it then renders glyphs hundreds of thousands of pixels
// long, the font engine fails to allocate them and Qt reads a null buffer.
// So glyphs that reach beyond kMaxRasterGlyph device pixels along either axis
// are filled as outlines (which is what Qt itself does with large text), and
// glyphs beyond kMaxGlyphExtent, or under a transform that flattens or
// projects them, are not drawn at all.
enum class TGlyphRoute { Raster, Outline, None };
inline constexpr double kMaxRasterGlyph = 64;
inline constexpr double kMaxGlyphExtent = double(1 << 24);
// transform: the painter's combined transform at the run's origin;
// pixelSize: the font's em in the painter's units.
TGlyphRoute GlyphRoute(const QTransform& transform, int pixelSize);
// Draws a run of text glyph by glyph: origin is the baseline start in the
// painter's current coordinates, advances in the same units, turned by the
// escapement (tenths of a degree, counter-clockwise), with underline and
// strike-out strokes when the font asks for them.
void DrawGlyphRun(QPainter& painter, const TFontInfo& font, const LOGFONTW& lf, QPointF origin,
                  std::u16string_view text, const int32_t* advances, COLORREF color);
