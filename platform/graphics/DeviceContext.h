// The device-context interface at GDI's level. A canvas draws through one;
// so does the engine directly where it needs device calls (turned fonts,
// clipped text with advances, stretched DIB output, saved states, clip
// rectangles, mapping modes).
//
// Two kinds of device implement it: the painter device (PainterDevice.h)
// draws with QPainter on an image, a widget, a PDF file or a printer; the
// metafile recorder writes enhanced-metafile records.
//
// The base class keeps the whole drawing state (selected objects, colours,
// modes, current position, mapping, clip region, the SaveDC stack), so every
// device answers state queries alike. Devices override the virtual setters to
// act on a change and must call the base setter first; the drawing calls are
// pure virtual.
//
// Coordinates are logical units; the mapping (map mode, window and viewport
// origins and extents) turns them into device units. The clip region is kept
// in device units, as GDI does.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <QRegion>

#include "platform/graphics/Dib.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"

// Text alignment (SetTextAlign).
inline constexpr uint32_t TA_NOUPDATECP = 0;
inline constexpr uint32_t TA_UPDATECP = 1;
inline constexpr uint32_t TA_LEFT = 0;
inline constexpr uint32_t TA_RIGHT = 2;
inline constexpr uint32_t TA_CENTER = 6;
inline constexpr uint32_t TA_TOP = 0;
inline constexpr uint32_t TA_BOTTOM = 8;
inline constexpr uint32_t TA_BASELINE = 24;
inline constexpr uint32_t TA_HORZ_MASK = 6;
inline constexpr uint32_t TA_VERT_MASK = 24;
// ExtTextOut options.
inline constexpr uint32_t ETO_OPAQUE = 0x0002;
inline constexpr uint32_t ETO_CLIPPED = 0x0004;
inline constexpr uint32_t ETO_GLYPH_INDEX = 0x0010;
inline constexpr uint32_t ETO_PDY = 0x2000;
// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Mapping modes.
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;
// Stretch modes.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
// Polygon fill modes.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
// Binary raster operations (SetROP2).
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;
// Ternary raster operations used with bitmaps.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;
inline constexpr uint32_t SRCAND = 0x008800C6;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr uint32_t PATCOPY = 0x00F00021;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr uint32_t WHITENESS = 0x00FF0062;
// Region combination modes.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
// Region kinds returned by the clip calls.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
// Device capabilities.
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;

// The complete drawing state of a device context; SaveDC pushes a copy.
struct TDCState {
  LOGFONTW font;
  LOGPEN pen;
  LOGBRUSH brush;
  std::shared_ptr<const TDib> brushPattern;  // set for BS_DIBPATTERNPT
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  uint32_t textAlign = TA_LEFT | TA_TOP;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  TPoint pos;  // current position, logical units
  int mapMode = MM_TEXT;
  TPoint windowOrg, viewportOrg;
  TSize windowExt{1, 1}, viewportExt{1, 1};
  bool clipped = false;  // false: no clip region (the whole device)
  QRegion clip;          // device units, valid when clipped
};

// Where text lands: computed once by the base from the alignment, the font
// and the advances, so every device places (and bounds) text alike.
struct TTextPlacement {
  TPoint origin;        // baseline start of the first character, logical
  int width = 0;        // sum of the advances, logical units
  TRect bounds;         // the text cell box, logical units (before clipping)
  const int32_t* dx = nullptr;  // the advances used (caller's or computed)
};

class TDeviceContext {
 public:
  TDeviceContext();
  virtual ~TDeviceContext();
  TDeviceContext(const TDeviceContext&) = delete;
  TDeviceContext& operator=(const TDeviceContext&) = delete;

  // --- Object selection. Each returns the record it replaces, so a caller
  // can select a temporary object and put the old one back.
  virtual LOGFONTW SelectFont(const LOGFONTW& lf);
  virtual LOGPEN SelectPen(const LOGPEN& lp);
  // pattern is required for BS_DIBPATTERNPT / BS_PATTERN and ignored otherwise.
  virtual LOGBRUSH SelectBrush(const LOGBRUSH& lb, std::shared_ptr<const TDib> pattern = nullptr);
  const LOGFONTW& Font() const { return st_.font; }
  const LOGPEN& Pen() const { return st_.pen; }
  const LOGBRUSH& Brush() const { return st_.brush; }
  // Metrics of the selected font (cached; cheap to call).
  const TFontInfo& FontInfo() const;

  // --- Attributes. Each returns the previous value.
  virtual COLORREF SetTextColor(COLORREF c);
  virtual COLORREF SetBkColor(COLORREF c);
  virtual int SetBkMode(int mode);
  virtual uint32_t SetTextAlign(uint32_t align);
  virtual int SetROP2(int rop2);
  virtual int SetStretchBltMode(int mode);
  virtual int SetPolyFillMode(int mode);
  COLORREF GetTextColor() const { return st_.textColor; }
  COLORREF GetBkColor() const { return st_.bkColor; }
  int GetBkMode() const { return st_.bkMode; }
  uint32_t GetTextAlign() const { return st_.textAlign; }
  int GetROP2() const { return st_.rop2; }
  int GetStretchBltMode() const { return st_.stretchMode; }
  int GetPolyFillMode() const { return st_.polyFillMode; }
  const TDCState& State() const { return st_; }

  // --- Mapping. MM_TEXT: one logical unit is one device pixel; the fixed
  // metric and English modes follow the device's pixels per inch with y
  // growing upwards; MM_ISOTROPIC / MM_ANISOTROPIC use the extents.
  virtual int SetMapMode(int mode);
  virtual TPoint SetWindowOrgEx(int x, int y);
  virtual TPoint SetViewportOrgEx(int x, int y);
  // Ignored (returning the old extent) in the fixed modes, as GDI does.
  virtual TSize SetWindowExtEx(int cx, int cy);
  virtual TSize SetViewportExtEx(int cx, int cy);
  int GetMapMode() const { return st_.mapMode; }
  TPoint GetWindowOrg() const { return st_.windowOrg; }
  TPoint GetViewportOrg() const { return st_.viewportOrg; }
  TSize GetWindowExt() const;
  TSize GetViewportExt() const;
  TPoint LPtoDP(TPoint p) const;
  TPoint DPtoLP(TPoint p) const;
  // Rectangles map corner by corner and come back normalised.
  TRect LPtoDP(const TRect& r) const;
  TRect DPtoLP(const TRect& r) const;
  // Scale factors logical -> device (double precision).
  double ScaleX() const;
  double ScaleY() const;

  // --- Saved states. SaveDC returns the new depth (1 for the first save);
  // RestoreDC(n) with n > 0 returns to that depth, with n < 0 goes back
  // -n levels; false when there is no such level.
  virtual int SaveDC();
  virtual bool RestoreDC(int n);
  int SaveDepth() const { return int(saved_.size()); }

  // --- Clipping. Rectangles are logical for the Intersect/Exclude calls and
  // device units for the region calls, as GDI has them. The results are
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  virtual int IntersectClipRect(int l, int t, int r, int b);
  virtual int ExcludeClipRect(int l, int t, int r, int b);
  // nullptr removes the clip region (RGN_COPY only).
  virtual int ExtSelectClipRgn(const QRegion* deviceRegion, int mode);
  int SelectClipRgn(const QRegion* deviceRegion) { return ExtSelectClipRgn(deviceRegion, RGN_COPY); }
  // A rectangle region, device units; nullptr removes the clip region.
  int SelectClipRect(const TRect* deviceRect);
  // The clip region's bounding box in logical units (the device bounds
  // when there is none); the result kind as above.
  int GetClipBox(TRect& r) const;
  bool HasClip() const { return st_.clipped; }
  const QRegion& ClipRegion() const { return st_.clip; }

  // --- Drawing. Lines exclude their end point; rectangles and ellipses
  // cover left..right-1 and top..bottom-1, outlined with the pen and filled
  // with the brush.
  virtual void MoveTo(int x, int y);  // returns nothing; the old position is GetCurrentPosition
  TPoint GetCurrentPosition() const { return st_.pos; }
  virtual void LineTo(int x, int y) = 0;
  virtual void Rectangle(int l, int t, int r, int b) = 0;
  virtual void Ellipse(int l, int t, int r, int b) = 0;
  virtual void Polyline(std::span<const TPoint> points) = 0;
  virtual void Polygon(std::span<const TPoint> points) = 0;
  // Fills a rectangle with a brush that need not be the selected one
  // (the selected brush is left as it is).
  virtual void FillRect(const TRect& r, const LOGBRUSH& brush, std::shared_ptr<const TDib> pattern = nullptr) = 0;

  // Text in UTF-16. rect is the clip / opaque rectangle for ETO_CLIPPED and
  // ETO_OPAQUE (nullptr when neither is given); dx, when given, holds one
  // advance per code unit in logical units, otherwise the font's advances
  // are used. With TA_UPDATECP the text starts at the current position and
  // moves it by the text's width.
  virtual void ExtTextOut(int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                          const int32_t* dx = nullptr) = 0;
  void TextOut(int x, int y, std::u16string_view text) { ExtTextOut(x, y, 0, nullptr, text, nullptr); }
  // Width and cell height of a text in the selected font, logical units.
  TSize GetTextExtent(std::u16string_view text) const;
  void GetTextMetrics(TEXTMETRICW& tm) const;

  // Copies the source rectangle of a DIB stretched into the destination
  // rectangle (a negative width or height mirrors). The source rectangle is
  // counted from the picture's top-left corner whatever the DIB's row order
  // (metafile players convert GDI's bottom-up source origin first). usage is
  // DIB_RGB_COLORS or DIB_PAL_COLORS; rop SRCCOPY, SRCAND, SRCPAINT,
  // SRCINVERT, NOTSRCCOPY or a pattern/constant operation. Damaged DIBs raise
  // EInvalidGraphic.
  virtual void StretchDIBits(const TRect& dest, const TRect& src, const TDibView& dib, uint32_t usage,
                             uint32_t rop) = 0;
  // The same from an image already decoded. The default encodes the image as
  // a 32-bit DIB and calls StretchDIBits; the painter device draws it
  // directly.
  virtual void StretchImage(const TRect& dest, const TRect& src, const QImage& image, uint32_t rop);

  // --- Device facts: LOGPIXELSX/Y, HORZRES/VERTRES (pixels),
  // HORZSIZE/VERTSIZE (mm), PHYSICAL* for printers (0 elsewhere).
  virtual int GetDeviceCaps(int index) const;

 protected:
  // Where text goes for ExtTextOut: applies TA_UPDATECP (moving the current
  // position), the horizontal and vertical alignment and the escapement of
  // the selected font. When dx is nullptr the advances are computed into
  // scratch storage owned by the device and valid until the next call.
  TTextPlacement PlaceText(int x, int y, std::u16string_view text, const int32_t* dx);
  // The whole device in device units, the clip of "no clip region".
  virtual TRect DeviceBounds() const;
  // Called after the clip region changed (set, narrowed, removed, restored).
  virtual void ClipChanged() {}

  TDCState st_;
  std::vector<TDCState> saved_;
  mutable const TFontInfo* fontInfo_ = nullptr;  // for st_.font, made on demand
  std::vector<int32_t> dxScratch_;
};

// Escapement helpers: the unit vector of the text direction for an
// escapement in tenths of a degree (counter-clockwise, y growing down).
struct TTextDirection {
  double cosA = 1.0;
  double sinA = 0.0;
};
TTextDirection EscapementDirection(int tenths);
