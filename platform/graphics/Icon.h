// Icons (.ico files). The best image of the file is shown: the largest, and
// of those the deepest; PNG-compressed entries are read too. The file's own
// bytes are kept and written back unchanged.
#pragma once

#include <string>

#include <QImage>

#include "platform/graphics/Graphic.h"

class TIcon : public TGraphic {
 public:
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  bool Empty() const override { return image_.isNull(); }
  // Drawn with its transparency.
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TIcon>(*this); }
  const char* ClassName() const override { return "TIcon"; }
  const char* DefaultExtension() const override { return "ico"; }

  // The chosen image, with alpha.
  const QImage& Image() const { return image_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  QImage image_;
  std::string bytes_;
};
