// Picture objects: an image printed inside the object's rectangle, either
// the picture stored with the object in the template or one taken from a
// blob field while a report is built, stretched, centred or with its
// proportions kept.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/model/View.h"
#include "platform/graphics/Picture.h"

class TBitmap;

// Option bits of a picture object's Options.
enum : uint16_t {
  poStretch = 1,     // scaled into the inner rectangle
  poCenter = 2,      // centred in the inner rectangle
  poKeepAspect = 4,  // with poStretch: the width-to-height ratio is kept
};

// The graphic class a picture record stores.
enum TkdGraphicKind : uint8_t {
  gkNone = 0,
  gkBitmap = 1,
  gkMetafile = 2,
  gkIcon = 3,
  gkJpeg = 4,
};

class TkdCustomPictureView : public TkdView {
 protected:
  using TkdView::TkdView;
};

class TkdPictureView : public TkdCustomPictureView {
 public:
  // Named Picture followed by the first free number; Options stretch and
  // keep aspect; no picture.
  explicit TkdPictureView(TkdReportHost* report);
  ~TkdPictureView() override;

  // The base fields, then a copy of the stored picture. The source must be a
  // picture object: another kind raises EInvalidCast after the base copy.
  void Assign(const TkdView& source) override;
  // While printing a hidden object draws nothing. The picture (the blob
  // field's for this record when the first line names one) is rendered into
  // DrawBitmap, then placed by the options inside the inner rectangle: with
  // poStretch scaled (poKeepAspect keeps its proportions, poCenter then
  // centres it), without it at its own size, clipped to the frame. Designing,
  // an empty object shows "[Immagine]" and a hidden one a red cross.
  void Draw(TCanvas* canvas) override;
  // BlobPicture from a blob field, its class told by the first bytes
  // (DetectBlobPicture); a null field empties it. Sets FromBlob. Unknown
  // content raises "Formato immagine sconosciuto."; data that the class
  // cannot decode raise the class's error.
  void LoadFromField(TField* field) override;
  // The picture record: the base record, the graphic kind (1 byte), the
  // absolute stream position just after the graphic's bytes (4 bytes) and
  // the graphic's own file form. A picture of any other class is stored as
  // none. Reading continues at the stored end position; an end position
  // before the graphic's start or past the end of the stream raises
  // EReadError, and damaged graphic bytes raise the graphic's error.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // Loaded from a blob field for the drawing in progress.
  TPicture BlobPicture;
  uint8_t FromBlob = 0;
  // Working bitmap the picture is rendered into before it reaches the canvas.
  std::unique_ptr<TBitmap> DrawBitmap;
  // The stored picture.
  TPicture Picture;
};

// Where the picture goes inside the inner rectangle: the destination of the
// stretched or own-size drawing for a picture of width x height (both > 0).
TRect PicturePlacement(const TkdPictureView& view, int width, int height);

// What the first bytes of a blob value say it holds: the class (gkNone when
// no rule matches; a value too short for a signature never matches it) and
// whether the picture starts after an 8-byte header.
struct TkdBlobPictureFormat {
  TkdGraphicKind Kind = gkNone;
  int Offset = 0;
};
TkdBlobPictureFormat DetectBlobPicture(std::string_view bytes);

inline constexpr const char* UnknownPictureFormatText = "Formato immagine sconosciuto.";

// The kind a picture's graphic is stored as (gkNone for none or another class).
TkdGraphicKind GraphicKindOf(const TGraphic* graphic);
// An empty graphic of a stored kind; nullptr for gkNone and unknown kinds.
std::unique_ptr<TGraphic> CreateGraphicOfKind(uint8_t kind);
