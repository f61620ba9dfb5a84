#include "engine/PictureView.h"

#include <limits>
#include <string>

#include "engine/TemplateIO.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/system/Exceptions.h"

TkdGraphicKind GraphicKindOf(const TGraphic* graphic) {
  if (dynamic_cast<const TBitmap*>(graphic)) return gkBitmap;
  if (dynamic_cast<const TMetafile*>(graphic)) return gkMetafile;
  if (dynamic_cast<const TIcon*>(graphic)) return gkIcon;
  if (dynamic_cast<const TJPEGImage*>(graphic)) return gkJpeg;
  return gkNone;
}

std::unique_ptr<TGraphic> CreateGraphicOfKind(uint8_t kind) {
  switch (kind) {
    case gkBitmap: return std::make_unique<TBitmap>();
    case gkMetafile: return std::make_unique<TMetafile>();
    case gkIcon: return std::make_unique<TIcon>();
    case gkJpeg: return std::make_unique<TJPEGImage>();
    default: return nullptr;
  }
}

TkdPictureView::TkdPictureView(TkdReport* report)
    : TkdCustomPictureView(report, "Picture"), DrawBitmap(std::make_unique<TBitmap>()) {
  ObjectKind = okPicture;
  Options = poStretch | poKeepAspect;
}

TkdPictureView::~TkdPictureView() = default;

void TkdPictureView::Assign(const TkdView& source) {
  TkdView::Assign(source);
  const auto* picture = dynamic_cast<const TkdPictureView*>(&source);
  if (!picture) throw EInvalidCast(SysMessages::InvalidCast);
  if (picture != this) Picture.Assign(picture->Picture);
}

void TkdPictureView::Draw(TCanvas* canvas) {
  // Pictures are put on the canvas by the picture drawing; the template
  // record and the object's data do not depend on it.
}

void TkdPictureView::LoadFromStream(TStream& stream) {
  TkdView::LoadFromStream(stream);
  uint8_t kind = gkNone;
  int32_t endPos = 0;
  // A stream that ends inside these fields ends the record with no picture.
  if (!stream.ReadPlain(kind) || !stream.ReadPlain(endPos)) return;
  const int64_t start = stream.Position();
  // A stored end before the graphic's start would send the reader back over
  // records it has read already.
  if (endPos < start) throw EReadError(TemplateMessages::InvalidPictureEnd);
  if (std::unique_ptr<TGraphic> graphic = CreateGraphicOfKind(kind)) {
    const int64_t length = endPos - start;
    if (length > 0) {
      // Checked read, measured against what the stream holds before any
      // memory is taken for it.
      if (length > stream.Size() - start) throw EReadError(SysMessages::StreamRead);
      std::string bytes(size_t(length), '\0');
      stream.ReadBuffer(bytes.data(), length);
      TMemoryStream graphicBytes(std::move(bytes));
      graphic->LoadFromStream(graphicBytes);
    }
    Picture.SetGraphic(std::move(graphic));
  }
  // Other kinds name no graphic class: the picture stays as it was.
  stream.SetPosition(endPos);
}

void TkdPictureView::SaveToStream(TStream& stream) const {
  TkdView::SaveToStream(stream);
  const TGraphic* graphic = Picture.Graphic();
  const TkdGraphicKind kind = GraphicKindOf(graphic);
  stream.WriteValue(uint8_t(kind));
  const int64_t endField = stream.Position();
  stream.WriteValue(int32_t(0));
  if (kind != gkNone) graphic->SaveToStream(stream);
  const int64_t endPos = stream.Position();
  if (endPos > std::numeric_limits<int32_t>::max()) throw EWriteError(SysMessages::StreamWrite);
  stream.SetPosition(endField);
  stream.WriteValue(int32_t(endPos));
  stream.SetPosition(endPos);
}
