#include "platform/graphics/emf/Metafile.h"

#include <QImage>
#include <algorithm>
#include <cstdint>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfPlayer.h"
#include "platform/graphics/emf/EmfWriter.h"
#include "platform/graphics/emf/Wmf.h"

using namespace emf;

namespace {

// The picture classes are chosen by file extension; metafiles answer to both.
const bool registered = [] {
  RegisterGraphicFormat("emf", [] { return std::unique_ptr<TGraphic>(new TMetafile); });
  RegisterGraphicFormat("wmf", [] { return std::unique_ptr<TGraphic>(new TMetafile); });
  return true;
}();

}  // namespace

TMetafile::TMetafile() { (void)registered; }
TMetafile::TMetafile(const TMetafile& other) = default;
TMetafile& TMetafile::operator=(const TMetafile& other) = default;
TMetafile::~TMetafile() = default;

void TMetafile::Clear() {
  emf_.clear();
  wmf_.clear();
  header_ = TEmfHeader();
  width_ = height_ = 0;
  enhanced_ = true;
}

void TMetafile::TakeSizeFromFrame() {
  // The sides of a file's frame and bounds can lie 2^32 apart: the extents
  // are taken in 64 bits, and a size past 32 bits keeps the largest.
  const TRect& f = header_.frame;
  const TRect& b = header_.bounds;
  auto extent = [](int32_t from, int32_t to) { return int(std::min<int64_t>(int64_t(to) - from + 1, INT32_MAX)); };
  if (f.Right > f.Left && f.Bottom > f.Top) {
    width_ = FrameToPixels(int64_t(f.Right) - f.Left);
    height_ = FrameToPixels(int64_t(f.Bottom) - f.Top);
  } else if (!IsEmptyBounds(b)) {
    width_ = extent(b.Left, b.Right);
    height_ = extent(b.Top, b.Bottom);
  } else {
    width_ = height_ = 0;
  }
}

void TMetafile::PatchFrame() {
  if (emf_.empty()) return;
  if (!wmf_.empty()) {
    // The Windows metafile's box maps its content onto the picture's pixels:
    // convert it again, so the picture draws now as it will after a reload.
    WmfSetPixelSize(wmf_, width_, height_);
    emf_ = ConvertPlaceableWmf(reinterpret_cast<const uint8_t*>(wmf_.data()), wmf_.size());
    header_ = ReadEmfHeader(reinterpret_cast<const uint8_t*>(emf_.data()));
    return;
  }
  auto* h = reinterpret_cast<uint8_t*>(emf_.data());
  TRect f = header_.frame;
  const TRect size = PixelsToFrame(width_, height_);
  // The frame keeps its corner and takes the new size, as far as 32 bits go.
  auto end = [](int32_t from, int32_t extent) {
    return int32_t(std::min<int64_t>(int64_t(from) + extent, INT32_MAX));
  };
  f.Right = end(f.Left, size.Right);
  f.Bottom = end(f.Top, size.Bottom);
  PutRect(h + 24, f);
  header_.frame = f;
}

void TMetafile::SetWidth(int w) {
  w = std::max(0, w);
  if (w == width_) return;
  width_ = w;
  PatchFrame();
}

void TMetafile::SetHeight(int h) {
  h = std::max(0, h);
  if (h == height_) return;
  height_ = h;
  PatchFrame();
}

void TMetafile::LoadFromBytes(std::string bytes) {
  const TEmfHeader h = ValidateEmf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  emf_ = std::move(bytes);
  wmf_.clear();
  header_ = h;
  enhanced_ = true;
  TakeSizeFromFrame();
}

void TMetafile::SetRecording(std::string bytes) {
  emf_ = std::move(bytes);
  wmf_.clear();
  header_ = ReadEmfHeader(reinterpret_cast<const uint8_t*>(emf_.data()));
  enhanced_ = true;
  TakeSizeFromFrame();
}

void TMetafile::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t remaining = stream.Size() - start;
  if (remaining <= 0) {
    Clear();
    return;
  }
  // Enough of the start to recognise the format and learn the length.
  uint8_t head[kHeaderBaseSize];
  const int64_t got = stream.Read(head, std::min<int64_t>(remaining, sizeof head));
  stream.SetPosition(start);
  const size_t avail = size_t(remaining);
  try {
    if (got >= 4 && U32(head) == kPlaceableWmfKey) {
      const size_t n = WmfClaimedSize(head, size_t(got), avail);
      std::string wmf(n, '\0');
      stream.ReadBuffer(wmf.data(), int64_t(n));
      const auto* w = reinterpret_cast<const uint8_t*>(wmf.data());
      std::string emf = ConvertPlaceableWmf(w, n);
      int pw = 0, ph = 0;
      WmfPixelSize(w, pw, ph);
      emf_ = std::move(emf);
      wmf_ = std::move(wmf);
      header_ = ReadEmfHeader(reinterpret_cast<const uint8_t*>(emf_.data()));
      width_ = pw;
      height_ = ph;
      enhanced_ = false;
      return;
    }
    // The claimed length is checked against what the stream holds before
    // anything of that size is allocated.
    uint32_t n = 0;
    if (got >= 4 && U32(head) == EMR_HEADER) {
      if (size_t(got) < kHeaderBaseSize)
        throw EInvalidGraphic(FormatMessage(EmfMessages::Invalid, "intestazione troncata"));
      n = EmfClaimedSize(head, avail);
    }
    if (n == 0) throw EInvalidGraphic(EmfMessages::Unknown);
    std::string bytes(n, '\0');
    stream.ReadBuffer(bytes.data(), int64_t(n));
    LoadFromBytes(std::move(bytes));
  } catch (const EReadError&) {
    stream.SetPosition(start);
    throw EInvalidGraphic(FormatMessage(EmfMessages::Invalid, "dati troncati"));
  } catch (...) {
    stream.SetPosition(start);
    throw;
  }
}

void TMetafile::SaveToStream(TStream& stream) const {
  if (emf_.empty()) return;
  if (!enhanced_ && !wmf_.empty()) stream.WriteBuffer(wmf_.data(), int64_t(wmf_.size()));
  else stream.WriteBuffer(emf_.data(), int64_t(emf_.size()));
}

void TMetafile::Play(QPainter& painter, const QRectF& dest) const {
  if (emf_.empty()) return;
  PlayEnhMetafile(reinterpret_cast<const uint8_t*>(emf_.data()), emf_.size(), painter, dest);
}

namespace {
// Pictures up to this size are rendered whole wherever they are drawn.
constexpr int64_t kWholeRenderPixels = int64_t(1) << 22;
}  // namespace

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) const {
  if (emf_.empty()) return;
  TDeviceContext* dc = canvas.Handle();
  if (!dc) throw Exception(CanvasMessages::NoDevice);
  // Rendered at the device's own resolution and handed over as an image, so
  // any device takes it (a printer at its pixels, a recorder as a DIB).
  const TRect dev = dc->LPtoDP(rect.Normalized());
  const int64_t w = int64_t(dev.Right) - dev.Left, h = int64_t(dev.Bottom) - dev.Top;
  if (w <= 0 || h <= 0) return;
  const bool painterDevice = dynamic_cast<TPainterDevice*>(dc) != nullptr;
  // The device pixels rendered: all of the picture, or, for a picture far
  // larger than what a painted device shows of it (a damaged frame can make
  // a file of a few hundred bytes millions of pixels wide), only the part
  // inside the device's clip box.
  TRect part = dev;
  if (painterDevice && w * h > kWholeRenderPixels) {
    TRect box;
    if (dc->GetClipBox(box) == NULLREGION) return;
    const TRect clip = dc->LPtoDP(box.Normalized());
    part = TRect(std::max(dev.Left, clip.Left), std::max(dev.Top, clip.Top), std::min(dev.Right, clip.Right),
                 std::min(dev.Bottom, clip.Bottom));
    if (part.Right <= part.Left || part.Bottom <= part.Top) return;
  }
  const int pw = part.Width(), ph = part.Height();
  if (int64_t(pw) * ph > kMaxDibPixels) throw EInvalidGraphic(GraphicMessages::ImageTooLarge);
  QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
  // A recorded DIB carries no transparency: the picture goes on white there.
  image.fill(painterDevice ? Qt::transparent : Qt::white);
  {
    QPainter p(&image);
    Play(p, QRectF(double(dev.Left) - part.Left, double(dev.Top) - part.Top, double(w), double(h)));
  }
  dc->StretchImage(part == dev ? rect : dc->DPtoLP(part), TRect(0, 0, pw, ph), image, SRCCOPY);
}
