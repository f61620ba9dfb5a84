// A picture holder: one graphic of any class (bitmap, icon, JPEG image,
// metafile), loaded from a file by its extension, copied by Assign.
#pragma once

#include <memory>

#include "platform/graphics/Graphic.h"

class TBitmap;

class TPicture {
 public:
  TPicture();
  ~TPicture();
  TPicture(const TPicture& other);
  TPicture& operator=(const TPicture& other);

  // The held graphic, or nullptr.
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> g) { graphic_ = std::move(g); }
  // Holds a copy of g (nothing when g is null).
  void SetGraphic(const TGraphic* g) { graphic_ = g ? g->Clone() : nullptr; }
  // The held bitmap; a picture holding anything else first gets a new,
  // empty bitmap in its place.
  TBitmap& Bitmap();

  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // No graphic, or an empty one.
  bool Empty() const { return !graphic_ || graphic_->Empty(); }
  void Clear() { graphic_.reset(); }

  // Chooses the class by the file's extension. An unknown extension or a
  // damaged file raises EInvalidGraphic and leaves the picture as it was.
  void LoadFromFile(const AnsiString& fileName);
  // Nothing is written for an empty picture.
  void SaveToFile(const AnsiString& fileName) const;
  void Assign(const TPicture& other) { SetGraphic(other.graphic_.get()); }

 private:
  std::unique_ptr<TGraphic> graphic_;
};
