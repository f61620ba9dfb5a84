/*
 * Puts drawing calls on a device context: pen, brush and font are selected only when their version
 * differs from the one last selected, and those versions are reset whenever the device or its
 * saved state changes. Text goes to the device as UTF-16 converted byte by byte with
 * AnsiCharToUnicode into a reused buffer; measuring goes through a font-metrics cache keyed by the
 * current font. Calls that need the device raise through Dc() when there is none.
 */
#include "platform/graphics/Canvas.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/system/Exceptions.h"

void AnsiToUtf16Into(std::string_view ansi, std::u16string& out) {
  // One UTF-16 unit per byte; resizing reuses out's storage across calls.
  out.resize(ansi.size());
  for (size_t i = 0; i < ansi.size(); ++i) out[i] = AnsiCharToUnicode(static_cast<unsigned char>(ansi[i]));
}

TCanvas::TCanvas() = default;
TCanvas::TCanvas(TDeviceContext* dc) : dc_(dc) {}
TCanvas::~TCanvas() = default;

void TCanvas::SetHandle(TDeviceContext* dc) {
  dc_ = dc;
  // Zeroed versions make the next drawing call select every tool on the new device.
  fontSelected_ = penSelected_ = brushSelected_ = 0;
}

TDeviceContext& TCanvas::Dc() const {
  if (!dc_) throw Exception(CanvasMessages::NoDevice);
  return *dc_;
}

void TCanvas::RequireFont() {
  TDeviceContext& dc = Dc();
  // Text colour goes with the font, so it too is set only when the font changed.
  if (fontSelected_ == font_.Version()) return;
  dc.SelectFont(font_.GetLogFont());
  dc.SetTextColor(ColorToRGB(font_.Color()));
  fontSelected_ = font_.Version();
}

void TCanvas::RequirePen() {
  TDeviceContext& dc = Dc();
  if (penSelected_ == pen_.Version()) return;
  dc.SelectPen(pen_.GetLogPen());
  dc.SetROP2(PenModeToRop2(pen_.Mode()));
  penSelected_ = pen_.Version();
}

void TCanvas::RequireBrush() {
  TDeviceContext& dc = Dc();
  if (brushSelected_ == brush_.Version()) return;
  LOGBRUSH lb = brush_.GetLogBrush();
  std::shared_ptr<const TDib> pattern;
  if (brush_.Bitmap()) {
    // A bitmap brush becomes a DIB pattern, cached by the bitmap until its pixels change.
    pattern = brush_.Bitmap()->PatternDib();
    lb.lbColor = DIB_RGB_COLORS;  // the colour field of a DIB pattern brush holds the usage
  }
  dc.SelectBrush(lb, pattern);
  // The background of text and hatches: the brush colour when the brush is
  // solid, transparent otherwise.
  if (brush_.Style() == bsSolid && !brush_.Bitmap()) {
    dc.SetBkColor(ColorToRGB(brush_.Color()));
    dc.SetBkMode(OPAQUE);
  } else {
    // The colour's complement within 24 bits: brush 0x0000FF gives 0xFFFF00.
    dc.SetBkColor(~ColorToRGB(brush_.Color()) & 0xFFFFFF);
    dc.SetBkMode(TRANSPARENT);
  }
  brushSelected_ = brush_.Version();
}

TPoint TCanvas::PenPos() const { return dc_ ? dc_->GetCurrentPosition() : TPoint(); }

void TCanvas::MoveTo(int x, int y) { Dc().MoveTo(x, y); }

void TCanvas::LineTo(int x, int y) {
  RequirePen();
  // RequirePen has already raised if there is no device, so dc_ is set here.
  dc_->LineTo(x, y);
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
  RequirePen();
  RequireBrush();
  dc_->Rectangle(l, t, r, b);
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
  RequirePen();
  RequireBrush();
  dc_->Ellipse(l, t, r, b);
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  RequirePen();
  dc_->Polyline(points);
  // The device's polyline leaves the current position alone; moving it to the last point lets a
  // following LineTo continue the line.
  if (!points.empty()) dc_->MoveTo(points.back().x, points.back().y);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  RequirePen();
  RequireBrush();
  dc_->Polygon(points);
}

void TCanvas::FillRect(const TRect& r) {
  TDeviceContext& dc = Dc();
  // The brush is passed with each fill rather than selected, so brushSelected_ is unaffected; a
  // clear brush without a bitmap fills nothing.
  if (brush_.Style() == bsClear && !brush_.Bitmap()) return;
  LOGBRUSH lb = brush_.GetLogBrush();
  std::shared_ptr<const TDib> pattern;
  if (brush_.Bitmap()) {
    pattern = brush_.Bitmap()->PatternDib();
    lb.lbColor = DIB_RGB_COLORS;
  }
  dc.FillRect(r, lb, std::move(pattern));
}

void TCanvas::FrameRect(const TRect& rect) {
  TRect r = rect.Normalized();
  if (r.IsEmpty()) return;
  TDeviceContext& dc = Dc();
  if (brush_.Style() == bsClear && !brush_.Bitmap()) return;
  LOGBRUSH lb = brush_.GetLogBrush();
  std::shared_ptr<const TDib> pattern;
  if (brush_.Bitmap()) {
    pattern = brush_.Bitmap()->PatternDib();
    lb.lbColor = DIB_RGB_COLORS;
  }
  // A one-pixel border from up to four fills: r = (0,0,4,3) gives top (0,0,4,1), bottom (0,2,4,3),
  // left (0,1,1,2) and right (3,1,4,2); a rectangle one pixel high gets only the top.
  dc.FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1), lb, pattern);
  if (r.Height() > 1) dc.FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), lb, pattern);
  if (r.Height() > 2) {
    dc.FillRect(TRect(r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1), lb, pattern);
    if (r.Width() > 1) dc.FillRect(TRect(r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1), lb, pattern);
  }
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  RequireFont();
  RequireBrush();
  AnsiToUtf16Into(text, textScratch_);
  dc_->ExtTextOut(x, y, uint32_t(textFlags_), nullptr, textScratch_, nullptr);
  // Unless the device moves the current position itself, it is advanced by the text width, so the
  // next TextOut continues the line.
  if (!(dc_->GetTextAlign() & TA_UPDATECP)) dc_->MoveTo(x + TextWidth(text), y);
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const AnsiString& text) {
  RequireFont();
  RequireBrush();
  uint32_t options = ETO_CLIPPED | uint32_t(textFlags_);
  // Always clipped to rect, and the rect is filled with the background unless the brush is clear.
  if (brush_.Style() != bsClear) options |= ETO_OPAQUE;
  AnsiToUtf16Into(text, textScratch_);
  dc_->ExtTextOut(x, y, options, &rect, textScratch_, nullptr);
}

void TCanvas::ExtTextOut(int x, int y, uint32_t options, const TRect* rect, const AnsiString& text,
                         const int32_t* dx) {
  RequireFont();
  RequireBrush();
  AnsiToUtf16Into(text, textScratch_);
  dc_->ExtTextOut(x, y, options, rect, textScratch_, dx);
}

const TFontInfo& TCanvas::FontInfo() {
  // Looked up again only when the font changed; the pointer refers into the FontMetrics cache.
  if (fontInfoVersion_ != font_.Version() || !fontInfo_) {
    fontInfo_ = &FontMetrics().Get(font_.GetLogFont());
    fontInfoVersion_ = font_.Version();
  }
  return *fontInfo_;
}

int TCanvas::TextWidth(const AnsiString& text) { return FontInfo().TextWidthAnsi(text); }

// The text is unused: every line of a font has its height.
int TCanvas::TextHeight(const AnsiString& text) { return FontInfo().Height(); }

TSize TCanvas::TextExtent(const AnsiString& text) {
  const TFontInfo& fi = FontInfo();
  return TSize(fi.TextWidthAnsi(text), fi.Height());
}

void TCanvas::GetTextMetrics(TEXTMETRICW& tm) {
  tm = FontInfo().Metrics();
  TFontStyles s = font_.Style();
  // Underline and strikeout come from the font style; italic is only ever added.
  tm.tmUnderlined = (s & fsUnderline) ? 1 : 0;
  tm.tmStruckOut = (s & fsStrikeOut) ? 1 : 0;
  if (s & fsItalic) tm.tmItalic = 1;
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  // Drawn at its own size with its top left at (x, y).
  graphic.Draw(*this, TRect(x, y, x + graphic.Width(), y + graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  graphic.Draw(*this, rect);
}

void TCanvas::StretchDIBits(const TRect& dest, const TRect& src, const TDibView& dib, uint32_t usage,
                            uint32_t rop) {
  Dc().StretchDIBits(dest, src, dib, usage, rop);
}

int TCanvas::SaveDC() { return Dc().SaveDC(); }

bool TCanvas::RestoreDC(int n) {
  bool ok = Dc().RestoreDC(n);
  // The restored device may hold other objects than the canvas's tools.
  fontSelected_ = penSelected_ = brushSelected_ = 0;
  return ok;
}

int TCanvas::IntersectClipRect(int l, int t, int r, int b) { return Dc().IntersectClipRect(l, t, r, b); }
int TCanvas::ExcludeClipRect(int l, int t, int r, int b) { return Dc().ExcludeClipRect(l, t, r, b); }
int TCanvas::SelectClipRect(const TRect* deviceRect) { return Dc().SelectClipRect(deviceRect); }
COLORREF TCanvas::SetTextColor(COLORREF c) { return Dc().SetTextColor(c); }
COLORREF TCanvas::SetBkColor(COLORREF c) { return Dc().SetBkColor(c); }
int TCanvas::SetBkMode(int mode) { return Dc().SetBkMode(mode); }
uint32_t TCanvas::SetTextAlign(uint32_t align) { return Dc().SetTextAlign(align); }
int TCanvas::SetStretchBltMode(int mode) { return Dc().SetStretchBltMode(mode); }
int TCanvas::SetMapMode(int mode) { return Dc().SetMapMode(mode); }
TPoint TCanvas::SetWindowOrgEx(int x, int y) { return Dc().SetWindowOrgEx(x, y); }
TPoint TCanvas::SetViewportOrgEx(int x, int y) { return Dc().SetViewportOrgEx(x, y); }
TSize TCanvas::SetWindowExtEx(int cx, int cy) { return Dc().SetWindowExtEx(cx, cy); }
TSize TCanvas::SetViewportExtEx(int cx, int cy) { return Dc().SetViewportExtEx(cx, cy); }
TPoint TCanvas::LPtoDP(TPoint p) const { return Dc().LPtoDP(p); }

TRect TCanvas::ClipRect() const {
  TRect r;
  Dc().GetClipBox(r);
  return r;
}
