// JPEG pictures, decoded with libjpeg(-turbo). The file's own bytes are kept
// and written back unchanged, so saving loses nothing.
#pragma once

#include <string>

#include <QImage>

#include "platform/graphics/Graphic.h"

class TBitmap;

class TJPEGImage : public TGraphic {
 public:
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  bool Empty() const override { return image_.isNull(); }
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  // Reads one JPEG stream (up to and including its end marker) from the
  // stream's position.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TJPEGImage>(*this); }
  const char* ClassName() const override { return "TJPEGImage"; }
  const char* DefaultExtension() const override { return "jpg"; }

  // Compresses a bitmap's pixels (quality 1..100).
  void Assign(const TBitmap& bitmap, int quality = 90);
  const QImage& Image() const { return image_; }
  const std::string& Bytes() const { return bytes_; }
  bool Grayscale() const { return grayscale_; }

 private:
  QImage image_;
  std::string bytes_;
  bool grayscale_ = false;
};

// Decodes JPEG bytes into a 32-bit image; damaged data raise EInvalidGraphic.
QImage DecodeJpeg(const uint8_t* data, size_t size, bool* grayscale = nullptr);
// Compresses an image as a baseline JPEG (quality 1..100).
std::string EncodeJpeg(const QImage& image, int quality = 90);
