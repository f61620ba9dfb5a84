/*
 * Template picture objects keep an image that is stored in the template, and at print time they
 * can take one from a blob field instead. GraphicKindOf and CreateGraphicOfKind map between
 * graphic classes and the kind byte that the picture record stores. LoadFromStream and
 * SaveToStream read and write that byte together with an end position. LoadFromField identifies a
 * blob by its first words (DetectBlobPicture) and fills BlobPicture. Draw chooses between the
 * stored picture and BlobPicture, renders the chosen one into DrawBitmap and places it with
 * PicturePlacement.
 */
#include "engine/model/PictureView.h"

#include <limits>
#include <optional>
#include <string>

#include "engine/core/EngineState.h"
#include "engine/model/ExpressionText.h"
#include "engine/core/ReportHost.h"
#include "engine/model/TemplateIO.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/graphics/Canvas.h"
#include "platform/system/Variant.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/system/Exceptions.h"
#include "platform/system/LittleEndian.h"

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

TkdPictureView::TkdPictureView(TkdReportHost* report)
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

// With poStretch and poKeepAspect the smaller of the two ratios is used, so the picture fits in
// both directions. For example, an object 200 wide and 100 high holding a 400 x 100 picture gives
// kx 0.5 and ky 1.0. That keeps the inner rectangle's full width and sets the bottom to Top plus
// 50. The ratios come from the object's Width and Height, not from the inner rectangle.
TRect PicturePlacement(const TkdPictureView& view, int width, int height) {
  const TRect& ir = view.InnerRect;
  TRect r = ir;
  const uint16_t options = view.Options;
  if (options & poStretch) {
    if (!(options & poKeepAspect)) return r;
    const double kx = double(view.Width) / width;
    const double ky = double(view.Height) / height;
    if (kx < ky)
      r.Bottom = ir.Top + int(RoundHalfEven(height * kx));
    else
      r.Right = ir.Left + int(RoundHalfEven(width * ky));
    if (options & poCenter) {
      // Half of the space that the scaled picture leaves free is added on each axis, so it moves
      // the result by that amount without changing its size.
      const int dx = ((ir.Right - ir.Left) - (r.Right - r.Left)) / 2;
      const int dy = ((ir.Bottom - ir.Top) - (r.Bottom - r.Top)) / 2;
      r = TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
    }
    return r;
  }
  // Without poStretch the picture keeps its own size from the inner top-left corner. When centred,
  // a picture larger than the rectangle gets a negative offset and overflows equally on both
  // sides, which Draw then clips.
  int x = ir.Left, y = ir.Top;
  if (options & poCenter) {
    x += ((ir.Right - ir.Left) - width) / 2;
    y += ((ir.Bottom - ir.Top) - height) / 2;
  }
  return TRect(x, y, x + width, y + height);
}

namespace {

void DrawRedCross(TCanvas& canvas, const TkdView& view) {
  canvas.Pen().SetColor(TColor(0x0000FF));
  canvas.Pen().SetWidth(2);
  canvas.Pen().SetStyle(psSolid);
  const TRect box = view.BoxRect();
  canvas.MoveTo(box.Left, box.Top);
  canvas.LineTo(box.Right, box.Bottom);
  canvas.MoveTo(box.Right, box.Top);
  canvas.LineTo(box.Left, box.Bottom);
}

// Restores the device state saved for a clipped drawing, however it ends.
class SavedDeviceState {
 public:
  // The level that SaveDC returns is restored in the destructor, so the clip set in Draw is undone
  // even if the drawing raises.
  explicit SavedDeviceState(TCanvas& canvas) : canvas_(canvas), level_(canvas.SaveDC()) {}
  ~SavedDeviceState() { canvas_.RestoreDC(level_); }
  SavedDeviceState(const SavedDeviceState&) = delete;
  SavedDeviceState& operator=(const SavedDeviceState&) = delete;

 private:
  TCanvas& canvas_;
  int level_;
};

// The little-endian word at offset, when the value holds its two bytes.
std::optional<uint16_t> WordAt(std::string_view bytes, size_t offset) {
  // The check needs offset + 2 bytes; on shorter data the optional stays empty, and the rules in
  // DetectBlobPicture treat an empty optional as no match.
  if (bytes.size() < offset + 2) return std::nullopt;
  return GetLE<uint16_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

}  // namespace

// The rules are tried in order: bitmap, icon, JPEG, metafile. The first rule that matches decides
// the kind. The metafile rule is the loosest, since a first word of 0 or 1 is enough, so an icon
// whose first two words are 0 and 1 is caught by the icon rule before it. Whenever the signature
// also matches at byte 8, offset 8 is chosen, even if byte 0 matches too.
TkdBlobPictureFormat DetectBlobPicture(std::string_view bytes) {
  const auto w0 = WordAt(bytes, 0), w1 = WordAt(bytes, 2), w4 = WordAt(bytes, 8), w5 = WordAt(bytes, 10);
  auto is = [](const std::optional<uint16_t>& w, uint16_t v) { return w && *w == v; };
  if (is(w0, 0x4D42) || is(w4, 0x4D42)) return {gkBitmap, is(w4, 0x4D42) ? 8 : 0};
  const bool icon8 = is(w4, 0) && is(w5, 1);
  if ((is(w0, 0) && is(w1, 1)) || icon8) return {gkIcon, icon8 ? 8 : 0};
  if (is(w0, 0xD8FF) || is(w4, 0xD8FF)) return {gkJpeg, is(w4, 0xD8FF) ? 8 : 0};
  const bool meta8 = is(w4, 0) || is(w4, 1) || (is(w4, 0xCDD7) && is(w5, 0x9AC6));
  if (is(w0, 0) || is(w0, 1) || (is(w0, 0xCDD7) && is(w1, 0x9AC6)) || meta8) return {gkMetafile, meta8 ? 8 : 0};
  return {};
}

void TkdPictureView::LoadFromField(TField* field) {
  if (!field || field->IsNull()) {
    BlobPicture.Clear();
    FromBlob = 1;
    return;
  }
  AnsiString bytes;
  if (TDataSet* dataSet = field->DataSet()) {
    std::unique_ptr<TStream> blob = dataSet->CreateBlobStream(field, bmRead);
    // A negative stream size is clamped to 0, which leaves bytes empty, and an empty value then
    // fails detection.
    bytes.resize(size_t(std::max<int64_t>(blob->Size(), 0)));
    if (!bytes.empty()) blob->ReadBuffer(bytes.data(), int64_t(bytes.size()));
  } else {
    bytes = field->AsString();
  }
  const TkdBlobPictureFormat format = DetectBlobPicture(bytes);
  if (format.Kind == gkNone) throw Exception(UnknownPictureFormatText);
  TMemoryStream stream(std::move(bytes));
  // Each try builds a fresh graphic, so a load that fails at offset 8 leaves nothing half-read
  // behind for the retry from 0.
  auto load = [&stream, &format](int offset) {
    std::unique_ptr<TGraphic> graphic = CreateGraphicOfKind(format.Kind);
    stream.SetPosition(offset);
    graphic->LoadFromStream(stream);
    return graphic;
  };
  std::unique_ptr<TGraphic> graphic;
  if (format.Offset == 0) {
    graphic = load(0);
  } else {
    // Signature bytes at 8 can be chance (an enhanced metafile's bounds, a
    // bitmap's pixel offset): data that do not load there are tried from
    // the start.
    try {
      graphic = load(format.Offset);
    } catch (const Exception&) {
      graphic = load(0);
    }
  }
  BlobPicture.SetGraphic(std::move(graphic));
  FromBlob = 1;
}

void TkdPictureView::Draw(TCanvas* canvas) {
  EngineState& engine = Engine();
  // Only RenderMode 1 counts as printing. In any other mode hidden objects are drawn, and they are
  // marked with the red cross.
  const bool printing = engine.RenderMode == 1;
  if (printing && !Visible) return;
  AttachCanvas(canvas);
  TStringList ownLines;  // only before the engine's start-up
  TStringList& lines = engine.ScratchLines ? *engine.ScratchLines : ownLines;
  lines.Assign(Lines);
  const TPicture* picture = &Picture;
  // FromBlob is cleared first, so the blob picture replaces the stored one only when the blob load
  // sets the flag again.
  if (printing && engine.CurrentReport && engine.CurrentReport->ValueBoundToBlob) {
    FromBlob = 0;
    LoadViewFromBlob(*engine.CurrentReport, lines, *this);
    if (FromBlob) picture = &BlobPicture;
  }
  // This must run before PicturePlacement, which reads InnerRect.
  ComputeInnerRect();
  const TGraphic* graphic = picture->Graphic();
  const int pw = graphic ? graphic->Width() : 0;
  const int ph = graphic ? graphic->Height() : 0;
  // A graphic without a width or a height has nothing to show.
  const bool hasPicture = graphic && !graphic->Empty() && pw > 0 && ph > 0;
  if (hasPicture) {
    // A fresh white bitmap each time: nothing of an earlier picture shows
    // through a transparent or smaller one.
    *DrawBitmap = TBitmap(pw, ph);
    graphic->Draw(DrawBitmap->Canvas(), TRect(0, 0, pw, ph));
  }
  PaintBackground();
  // With SuppressOutput the bitmap is still rendered, but nothing reaches the canvas apart from
  // what PaintBackground and PaintBorder do.
  if (!engine.SuppressOutput && Canvas) {
    TCanvas& c = *Canvas;
    if (!printing && !hasPicture) {
      c.Font().SetName("Arial");
      c.Font().SetSize(8);
      c.Font().SetStyle(0);
      c.Font().SetColor(clBlack);
      c.Brush().SetStyle(bsClear);
      c.TextRect(InnerRect, Left + 2, Top + 2, "[Immagine]");
    } else if (hasPicture) {
      const TRect r = PicturePlacement(*this, pw, ph);
      // Stretched placement never leaves the inner rectangle, so no clip is needed; own-size
      // drawing can overflow and is clipped to the frame.
      if (Options & poStretch) {
        c.SetStretchBltMode(HALFTONE);
        c.StretchDraw(r, *DrawBitmap);
      } else {
        SavedDeviceState saved(c);
        const TRect box = BoxRect();
        // GDI leaves the right and bottom edges out of a clip rectangle, so each is widened by 1
        // to keep the frame's last column and row.
        c.IntersectClipRect(box.Left, box.Top, box.Right + 1, box.Bottom + 1);
        c.SetStretchBltMode(HALFTONE);
        c.StretchDraw(r, *DrawBitmap);
      }
    }
  }
  PaintBorder();
  if (!Visible && Canvas && !engine.SuppressOutput) DrawRedCross(*Canvas, *this);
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
    // A record whose end position equals its start still installs the new empty graphic, which
    // replaces the stored picture.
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
  // A placeholder end position of 0 is written first. It is patched once the graphic's length is
  // known, and the stream is then put back at the end so the next record follows.
  const int64_t endField = stream.Position();
  stream.WriteValue(int32_t(0));
  if (kind != gkNone) graphic->SaveToStream(stream);
  const int64_t endPos = stream.Position();
  // The end position is stored in 4 bytes, so a template that grows past the int32 range cannot be
  // written.
  if (endPos > std::numeric_limits<int32_t>::max()) throw EWriteError(SysMessages::StreamWrite);
  stream.SetPosition(endField);
  stream.WriteValue(int32_t(endPos));
  stream.SetPosition(endPos);
}
