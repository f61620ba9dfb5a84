// A canvas: drawing tools (font, pen, brush) and drawing calls over a device
// context. Like GDI object selection, a tool is copied into the device only
// when a drawing call needs it and it changed since it was last selected;
// what the engine selects directly into Handle() stays in force until the
// canvas's own tool changes.
//
// Text given to the canvas is AnsiString (cp1252 bytes); it meets the device
// as UTF-16.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/system/AnsiString.h"

class TGraphic;

// Canvas text flags (TextRect).
inline constexpr int tfClipped = 0x0004;  // the class library's ETO_CLIPPED
inline constexpr int tfOpaque = 0x0002;

// Copy modes are the ternary raster operations (SRCCOPY ...).
using TCopyMode = uint32_t;

class TCanvas {
 public:
  TCanvas();
  // A canvas over a device it does not own.
  explicit TCanvas(TDeviceContext* dc);
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The device context ("handle"): GDI-level calls go through it. Null when
  // the canvas has none; drawing on such a canvas raises Exception with the
  // text CanvasMessages::NoDevice.
  TDeviceContext* Handle() const { return dc_; }
  // Replaces the device; the tools are selected into the new one on use.
  void SetHandle(TDeviceContext* dc);
  bool HandleAllocated() const { return dc_ != nullptr; }

  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& f) { font_.Assign(f); }
  TPen& Pen() { return pen_; }
  const TPen& Pen() const { return pen_; }
  void SetPen(const TPen& p) { pen_.Assign(p); }
  TBrush& Brush() { return brush_; }
  const TBrush& Brush() const { return brush_; }
  void SetBrush(const TBrush& b) { brush_.Assign(b); }

  TPoint PenPos() const;
  void SetPenPos(TPoint p) { MoveTo(p.x, p.y); }
  TCopyMode CopyMode() const { return copyMode_; }
  void SetCopyMode(TCopyMode m) { copyMode_ = m; }
  int TextFlags() const { return textFlags_; }
  void SetTextFlags(int f) { textFlags_ = f; }

  // --- Drawing with the canvas's tools.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);  // the end point is not drawn
  void Rectangle(int l, int t, int r, int b);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int l, int t, int r, int b);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void Polyline(std::span<const TPoint> points);
  void Polygon(std::span<const TPoint> points);
  // The brush only; right and bottom edges excluded.
  void FillRect(const TRect& r);
  // A one-unit frame in the brush's colour.
  void FrameRect(const TRect& r);

  // Text at (x, y) with the device's text alignment (TA_TOP | TA_LEFT by
  // default: the cell's top-left corner at (x, y)). The brush decides the
  // background: clear brush = transparent, otherwise the brush colour.
  void TextOut(int x, int y, const AnsiString& text);
  // Text clipped to rect, at (x, y).
  void TextRect(const TRect& rect, int x, int y, const AnsiString& text);
  // Device-level text output with the canvas font selected first: options
  // ETO_CLIPPED / ETO_OPAQUE with rect, optional advances (one per character).
  void ExtTextOut(int x, int y, uint32_t options, const TRect* rect, const AnsiString& text,
                  const int32_t* dx = nullptr);
  // Measuring uses the canvas font and works without a device.
  // The metrics of the canvas font; looked up once and remembered until the
  // font changes, since text layout asks for them several times per object.
  const TFontInfo& FontInfo();
  int TextWidth(const AnsiString& text);
  int TextHeight(const AnsiString& text);
  TSize TextExtent(const AnsiString& text);
  void GetTextMetrics(TEXTMETRICW& tm);

  // Pictures: at their own size, or stretched into a rectangle.
  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& rect, const TGraphic& graphic);
  // DIB output through the device (see TDeviceContext::StretchDIBits).
  void StretchDIBits(const TRect& dest, const TRect& src, const TDibView& dib, uint32_t usage = DIB_RGB_COLORS,
                     uint32_t rop = SRCCOPY);

  // --- Device state shortcuts (no tool selection involved).
  int SaveDC();
  bool RestoreDC(int n);
  int IntersectClipRect(int l, int t, int r, int b);
  int ExcludeClipRect(int l, int t, int r, int b);
  // A rectangle clip region in device units; nullptr removes it.
  int SelectClipRect(const TRect* deviceRect);
  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  int SetBkMode(int mode);
  uint32_t SetTextAlign(uint32_t align);
  int SetStretchBltMode(int mode);
  int SetMapMode(int mode);
  TPoint SetWindowOrgEx(int x, int y);
  TPoint SetViewportOrgEx(int x, int y);
  TSize SetWindowExtEx(int cx, int cy);
  TSize SetViewportExtEx(int cx, int cy);
  TPoint LPtoDP(TPoint p) const;
  // The clip box in logical units.
  TRect ClipRect() const;

  // Makes the device use the canvas's font / pen / brush now.
  void RequireFont();
  void RequirePen();
  void RequireBrush();

 protected:
  TDeviceContext& Dc() const;

 private:
  TDeviceContext* dc_ = nullptr;
  TFont font_;
  TPen pen_;
  TBrush brush_;
  uint64_t fontSelected_ = 0, penSelected_ = 0, brushSelected_ = 0;  // versions in the device
  TCopyMode copyMode_ = SRCCOPY;
  int textFlags_ = 0;
  std::u16string textScratch_;
  const TFontInfo* fontInfo_ = nullptr;
  uint64_t fontInfoVersion_ = 0;
};

namespace CanvasMessages {
inline constexpr const char* NoDevice = "Il canvas non consente il disegno";
}

// Text conversions at the device boundary (cp1252 -> UTF-16) into a reused
// buffer.
void AnsiToUtf16Into(std::string_view ansi, std::u16string& out);
