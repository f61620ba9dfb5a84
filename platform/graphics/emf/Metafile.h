// TMetafile: a vector picture held as the bytes of a standard enhanced
// metafile. Its pixel size (96 per inch) is kept in the header's frame, so it
// survives a save and a load exactly. A placeable Windows metafile loads too:
// it is kept as loaded (and saved back as such) and converted to enhanced
// records for drawing.
#pragma once

#include <memory>
#include <string>

#include <QPainter>
#include <QRectF>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/emf/EmfReader.h"

class TMetafile : public TGraphic {
 public:
  TMetafile();
  TMetafile(const TMetafile& other);
  TMetafile& operator=(const TMetafile& other);
  ~TMetafile() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Sets the picture's size, kept in the enhanced metafile's frame (which a
  // player maps onto the destination; recorded content keeps its own
  // coordinates), or in a Windows metafile's bounding box (whose content is
  // stretched to it).
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  bool Empty() const override { return emf_.empty(); }

  // Plays the picture stretched into rect.
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  // Reads an enhanced metafile (its header's nBytes tells how many bytes
  // belong to it) or a placeable Windows metafile from the stream's position.
  // Damaged data raise EInvalidGraphic and leave the picture and the stream
  // position as they were. No bytes left: an empty picture.
  void LoadFromStream(TStream& stream) override;
  // The enhanced metafile's bytes (or the Windows metafile as it was loaded).
  void SaveToStream(TStream& stream) const override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }
  const char* ClassName() const override { return "TMetafile"; }
  const char* DefaultExtension() const override { return enhanced_ ? "emf" : "wmf"; }

  void Clear();
  void Assign(const TMetafile& other) { *this = other; }

  // True for an enhanced metafile, false for a picture loaded from a
  // placeable Windows metafile and saved back in that form. Only such a
  // picture can be switched back and forth; the layer writes no new Windows
  // metafiles.
  bool Enhanced() const { return enhanced_; }
  void SetEnhanced(bool v) { if (!wmf_.empty() || v) enhanced_ = v; }

  // The enhanced metafile's bytes (for a Windows metafile, its conversion).
  const std::string& Bytes() const { return emf_; }
  // Replaces the content with a complete enhanced metafile; checked first.
  void LoadFromBytes(std::string bytes);
  const TEmfHeader& Header() const { return header_; }

  // Plays the picture onto a painter, its frame mapped onto dest.
  void Play(QPainter& painter, const QRectF& dest) const;

  // Takes a recording made by TMetafileCanvas (trusted: written here).
  void SetRecording(std::string bytes);

 private:
  void TakeSizeFromFrame();
  void PatchFrame();
  std::string emf_;
  std::string wmf_;  // the placeable Windows metafile as loaded
  TEmfHeader header_;
  int width_ = 0, height_ = 0;
  bool enhanced_ = true;
};
