// The metafile recorder: a device context whose drawing calls become
// enhanced-metafile records. Every drawing record carries accurate bounds in
// device units (the reference device: 96 pixels per inch), cut to the clip
// region and, for clipped text, to the clip rectangle; the union of them is
// the header's bounds.
//
// Fonts, pens and brushes become objects once per distinct record and are
// selected by handle afterwards, as GDI would; they are deleted when the
// recording finishes. Text is written as EMR_EXTTEXTOUTW with the advances
// the shared metrics service gives (or the caller's), so a player draws
// exactly what was measured.
//
// Each recorder holds its own state; any number can record at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/emf/EmfWriter.h"

class TEmfRecorder : public TDeviceContext {
 public:
  TEmfRecorder();
  ~TEmfRecorder() override;

  LOGFONTW SelectFont(const LOGFONTW& lf) override;
  LOGPEN SelectPen(const LOGPEN& lp) override;
  LOGBRUSH SelectBrush(const LOGBRUSH& lb, std::shared_ptr<const TDib> pattern = nullptr) override;

  COLORREF SetTextColor(COLORREF c) override;
  COLORREF SetBkColor(COLORREF c) override;
  int SetBkMode(int mode) override;
  uint32_t SetTextAlign(uint32_t align) override;
  int SetROP2(int rop2) override;
  int SetStretchBltMode(int mode) override;
  int SetPolyFillMode(int mode) override;

  int SetMapMode(int mode) override;
  TPoint SetWindowOrgEx(int x, int y) override;
  TPoint SetViewportOrgEx(int x, int y) override;
  TSize SetWindowExtEx(int cx, int cy) override;
  TSize SetViewportExtEx(int cx, int cy) override;

  int SaveDC() override;
  bool RestoreDC(int n) override;

  int IntersectClipRect(int l, int t, int r, int b) override;
  int ExcludeClipRect(int l, int t, int r, int b) override;
  int ExtSelectClipRgn(const QRegion* deviceRegion, int mode) override;

  void MoveTo(int x, int y) override;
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
  int GetDeviceCaps(int index) const override;

  // A comment record (ignored by players).
  void Comment(std::string_view data) { writer_.WriteComment(data); }

  // Union of the drawing bounds so far (inclusive device units).
  const TRect& Bounds() const { return writer_.Bounds(); }

  // A point in the recording, and taking back what was drawn since: the
  // device state stays as it is now, and so do the records that set it.
  TEmfWriter::Mark Here() const { return writer_.Here(); }
  void TakeBackDrawingSince(const TEmfWriter::Mark& mark);

  // Ends the recording: selects the stock objects back, deletes the
  // recording's objects, writes EMR_EOF and the header. The frame is the
  // given pixel size, or the drawing's bounds when a size is 0. The recorder
  // starts afresh afterwards.
  std::string Finish(int widthPx, int heightPx);

 private:
  enum Kind : uint8_t { kFont = 0, kPen = 1, kBrush = 2 };
  struct Selected {
    uint32_t handle[3] = {0, 0, 0};  // 0: the device's default object
  };
  // The handle of an object with this description, created on first use.
  uint32_t ObjectFor(Kind kind, const void* bytes, size_t n,
                     const std::shared_ptr<const TDib>* pattern = nullptr);
  void Select(Kind kind, uint32_t handle);
  // Inclusive device bounds of a logical rectangle (exclusive edges), widened
  // by w device pixels on the left/top and w2 on the right/bottom.
  TRect DeviceBox(const TRect& logical) const;
  // Records bounds: cut to the clip region, added to the header's.
  TRect Commit(TRect deviceInclusive);
  int PenDeviceWidth() const;
  // The current position is written only when a record is about to use it.
  void FlushMove();
  TRect PointsBox(std::span<const TPoint> points) const;

  TEmfWriter writer_;
  Selected sel_;
  std::vector<Selected> selSaved_;
  std::unordered_map<std::string, uint32_t> objects_;
  std::vector<std::shared_ptr<const TDib>> patterns_;  // kept alive: their addresses are object keys
  std::string key_;
  bool moveDirty_ = false;
};
