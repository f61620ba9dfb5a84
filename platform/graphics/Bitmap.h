// Bitmaps: BMP files and bare (packed) DIBs of 1, 4, 8, 16, 24 and 32 bits,
// BI_RGB, BI_BITFIELDS and the RLE forms, rows bottom-up or top-down. The
// pixels live in a 32-bit image; a canvas draws on them. A bitmap remembers
// its depth and palette and saves at that depth (24 bits when it was made
// here rather than loaded).
#pragma once

#include <memory>
#include <vector>

#include <QImage>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/Graphic.h"

class QPainter;
class TPainterDevice;

enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int width, int height);
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  ~TBitmap() override;

  // A size set one side at a time is kept while the other side is still 0.
  int Width() const override { return image_.isNull() ? pendingWidth_ : image_.width(); }
  int Height() const override { return image_.isNull() ? pendingHeight_ : image_.height(); }
  // New pixels are white; existing ones keep their place.
  void SetWidth(int w) override { SetSize(w, Height()); }
  void SetHeight(int h) override { SetSize(Width(), h); }
  void SetSize(int w, int h);
  bool Empty() const override { return image_.isNull() || image_.width() == 0 || image_.height() == 0; }

  void Draw(TCanvas& canvas, const TRect& rect) const override;
  // A BMP file ("BM" header) or a packed DIB (an info header first).
  void LoadFromStream(TStream& stream) override;
  // A BMP file at the bitmap's own depth.
  void SaveToStream(TStream& stream) const override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TBitmap>(*this); }
  const char* ClassName() const override { return "TBitmap"; }
  const char* DefaultExtension() const override { return "bmp"; }

  // Loads from the two parts of a DIB (as metafile bitmap records hold it).
  void LoadFromDib(const TDibView& dib, uint32_t usage = DIB_RGB_COLORS);
  // The pixels as a DIB at the bitmap's depth.
  TDib ToDib() const;
  // The DIB a pattern brush made from this bitmap uses (cached until the
  // pixels change).
  std::shared_ptr<const TDib> PatternDib() const;

  TPixelFormat PixelFormat() const { return format_; }
  void SetPixelFormat(TPixelFormat f);
  // Bits per pixel of the pixel format (24 for pfDevice).
  int BitCount() const;

  // A canvas drawing on the pixels (made on first use).
  TCanvas& Canvas();
  // The pixels (any drawing in progress is finished first).
  const QImage& Image() const;
  void SetImage(const QImage& image);

 private:
  void EndPainting() const;
  void Changed() { pattern_.reset(); }
  QImage image_;
  int pendingWidth_ = 0, pendingHeight_ = 0;
  TPixelFormat format_ = pfDevice;
  std::vector<QRgb> palette_;
  std::unique_ptr<TCanvas> canvas_;
  mutable std::unique_ptr<QPainter> painter_;
  mutable std::unique_ptr<TPainterDevice> device_;
  mutable std::shared_ptr<const TDib> pattern_;
};
