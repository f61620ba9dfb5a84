/*
 * Reads and writes BMP pictures: LoadFromStream bounds-checks the file or packed-DIB headers,
 * sizes the parts with Layout and passes them to LoadFromDib, which decodes into a 32-bit image
 * and keeps depth and palette for ToDib and SaveToStream. Drawing uses a lazily opened QPainter
 * behind the canvas, which EndPainting closes before the pixels are read or replaced. Changes drop
 * the cached pattern DIB.
 */
#include "platform/graphics/Bitmap.h"

#include <QPainter>
#include <cstring>

#include "platform/graphics/PainterDevice.h"
#include "platform/system/LittleEndian.h"

namespace {

[[noreturn]] void Bad(const char* why) {
  throw EInvalidGraphic(AnsiString(GraphicMessages::InvalidBitmap) + ": " + why);
}

// Maps a depth read from a DIB to the format it is saved back at: 16 becomes pf15bit, any unlisted
// depth 24 bits.
TPixelFormat FormatOfBits(int bits) {
  switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return pf15bit;
    case 32: return pf32bit;
    default: return pf24bit;
  }
}

// Reads count bytes into out, raising EInvalidGraphic (not a stream error)
// when the stream ends first: a short picture is a damaged picture.
void ReadExact(TStream& s, void* out, int64_t count, const char* what) {
  if (count < 0 || s.Read(out, count) != count) Bad(what);
}

// Sizes of the parts of a DIB from its info header: the header itself with
// masks and colour table, and the pixel bits. Checks only what the sizes
// need; DecodeDib checks the rest.
struct DibLayout {
  uint32_t headerSize = 0;
  size_t infoSize = 0;
  uint64_t bitsSize = 0;
};

DibLayout Layout(const uint8_t* h, size_t available) {
  DibLayout l;
  // A 12-byte header has 16-bit fields and 3-byte colour entries; every larger one has 32-bit
  // width and height at offsets 4 and 8 and 4-byte entries.
  l.headerSize = GetLE<uint32_t>(h);
  if (!IsKnownDibHeaderSize(l.headerSize)) Bad("intestazione di dimensione errata");
  if (l.headerSize > available) Bad("intestazione troncata");
  int64_t width, height;
  int bits;
  uint32_t compression = BI_RGB, clrUsed = 0, sizeImage = 0;
  size_t entry = 4;
  if (l.headerSize == 12) {
    width = GetLE<uint16_t>(h + 4);
    height = int16_t(GetLE<uint16_t>(h + 6));
    bits = GetLE<uint16_t>(h + 10);
    entry = 3;
  } else {
    width = int32_t(GetLE<uint32_t>(h + 4));
    height = int32_t(GetLE<uint32_t>(h + 8));
    bits = GetLE<uint16_t>(h + 14);
    compression = GetLE<uint32_t>(h + 16);
    sizeImage = GetLE<uint32_t>(h + 20);
    clrUsed = GetLE<uint32_t>(h + 32);
  }
  // A negative height marks top-down rows; only its size matters here.
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || width * height > kMaxDibPixels)
    Bad("dimensioni non valide");
  size_t table = 0;
  if (bits == 1 || bits == 4 || bits == 8) {
    uint32_t maxEntries = 1u << bits;
    // A colour count of 0, or more than the depth allows, means a full table: 8 bits with count 0
    // gives 256 entries of 4 bytes, 1024 bytes.
    table = size_t(clrUsed == 0 || clrUsed > maxEntries ? maxEntries : clrUsed) * entry;
  } else if (bits == 16 || bits == 24 || bits == 32) {
    // An optional colour table may follow even for true-colour bitmaps.
    if (clrUsed > 256) Bad("tavolozza non valida");
    table = size_t(clrUsed) * entry;
  } else {
    Bad("profondit\xE0 di colore non supportata");
  }
  // Only a 40-byte header is followed by its three 4-byte masks; larger headers hold them inside.
  size_t masks = (compression == BI_BITFIELDS && l.headerSize == 40) ? 12 : 0;
  l.infoSize = l.headerSize + masks + table;
  if (compression == BI_RLE4 || compression == BI_RLE8) {
    if (sizeImage == 0) Bad("dimensione dei dati compressi mancante");
    l.bitsSize = sizeImage;
  } else {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits take (72 + 31) / 32 = 3 words, 12 bytes, so
    // 2 rows need 24.
    l.bitsSize = ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4 * uint64_t(height);
  }
  return l;
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

TBitmap::TBitmap(const TBitmap& other) : TGraphic() {
  // Drawing still open on the source is finished so its image holds it; the canvas, painter and
  // cached pattern are not copied.
  other.EndPainting();
  image_ = other.image_;
  pendingWidth_ = other.pendingWidth_;
  pendingHeight_ = other.pendingHeight_;
  format_ = other.format_;
  palette_ = other.palette_;
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  other.EndPainting();
  EndPainting();
  image_ = other.image_;
  pendingWidth_ = other.pendingWidth_;
  pendingHeight_ = other.pendingHeight_;
  format_ = other.format_;
  palette_ = other.palette_;
  Changed();
  return *this;
}

TBitmap::~TBitmap() {
  // The canvas may outlive nothing: end the painter before the image goes.
  if (canvas_) canvas_->SetHandle(nullptr);
  device_.reset();
  if (painter_) painter_->end();
}

void TBitmap::EndPainting() const {
  // Canvas first, device next, painter last, so nothing is left pointing at a finished painter; a
  // later Canvas() opens a new one. Const, over mutable members, so const readers can finish
  // drawing.
  if (!painter_) return;
  if (canvas_) canvas_->SetHandle(nullptr);
  device_.reset();
  painter_->end();
  painter_.reset();
}

TCanvas& TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>();
  // An empty bitmap gets a canvas with no device, whose drawing calls raise.
  if (!painter_ && !image_.isNull() && image_.width() > 0 && image_.height() > 0) {
    Changed();
    painter_ = std::make_unique<QPainter>(&image_);
    device_ = std::make_unique<TPainterDevice>(painter_.get(), TSize(image_.width(), image_.height()));
    canvas_->SetHandle(device_.get());
  }
  // Handing out the canvas counts as a change, since the caller may draw: the cached pattern is
  // dropped.
  Changed();
  return *canvas_;
}

const QImage& TBitmap::Image() const {
  EndPainting();
  return image_;
}

void TBitmap::SetImage(const QImage& image) {
  EndPainting();
  image_ = image.convertToFormat(QImage::Format_RGB32);
  pendingWidth_ = image_.width();
  pendingHeight_ = image_.height();
  Changed();
}

void TBitmap::SetSize(int w, int h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // Negative sides count as 0; an unchanged size does nothing, leaving any open painter as it is.
  if (w == Width() && h == Height()) return;
  if (int64_t(w) * int64_t(h) > kMaxDibPixels) throw EInvalidGraphic(GraphicMessages::ImageTooLarge);
  EndPainting();
  QImage n;
  if (w > 0 && h > 0) {
    n = QImage(w, h, QImage::Format_RGB32);
    if (n.isNull()) throw EInvalidGraphic(GraphicMessages::ImageTooLarge);
    n.fill(Qt::white);
    // Old pixels keep their place from the top left: 10 by 10 resized to 20 by 5 keeps the top
    // five rows, white on the right.
    if (!image_.isNull()) {
      QPainter p(&n);
      p.drawImage(0, 0, image_);
    }
  }
  // With a side of 0 the image is null, and the pending sizes keep the other side for Width and
  // Height.
  image_ = n;
  pendingWidth_ = w;
  pendingHeight_ = h;
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == format_) return;
  format_ = f;
  palette_.clear();
  Changed();
}

int TBitmap::BitCount() const {
  switch (format_) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
  if (Empty()) return;
  EndPainting();
  TDeviceContext* dc = canvas.Handle();
  if (!dc) throw Exception(CanvasMessages::NoDevice);
  dc->StretchImage(rect, TRect(0, 0, image_.width(), image_.height()), image_, canvas.CopyMode());
}

void TBitmap::LoadFromDib(const TDibView& dib, uint32_t usage) {
  int bits = 24;
  QImage img = DecodeDib(dib, usage, &bits);  // raises before anything changes
  EndPainting();
  image_ = std::move(img);
  format_ = FormatOfBits(bits);
  palette_.clear();
  // Only colour entries are copied: with another usage the table holds no RGB values. Entries are
  // stored blue, green, red and counted as in Layout.
  if (bits <= 8 && usage == DIB_RGB_COLORS) {
    uint32_t headerSize = GetLE<uint32_t>(dib.info);
    size_t entry = headerSize == 12 ? 3 : 4;
    uint32_t clrUsed = headerSize >= 40 ? GetLE<uint32_t>(dib.info + 32) : 0;
    uint32_t n = clrUsed == 0 || clrUsed > (1u << bits) ? (1u << bits) : clrUsed;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = dib.info + headerSize + size_t(i) * entry;
      palette_.push_back(qRgb(e[2], e[1], e[0]));
    }
  }
  Changed();
}

void TBitmap::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t remaining = stream.Size() - start;
  // Nothing left to read clears the bitmap rather than raising.
  if (remaining <= 0) {
    EndPainting();
    image_ = QImage();
    pendingWidth_ = pendingHeight_ = 0;
    palette_.clear();
    format_ = pfDevice;
    Changed();
    return;
  }
  uint8_t sig[2] = {0, 0};
  ReadExact(stream, sig, remaining >= 2 ? 2 : remaining, "file troppo corto");
  // A file begins with a 14-byte header whose last four bytes give the pixel offset (rest + 8,
  // since the two signature bytes are already read); anything else is read again from start as a
  // packed DIB.
  bool file = sig[0] == 'B' && sig[1] == 'M';
  uint32_t offBits = 0;
  int64_t base = start;  // where the info header begins
  if (file) {
    uint8_t rest[12];
    ReadExact(stream, rest, 12, "intestazione del file troncata");
    offBits = GetLE<uint32_t>(rest + 8);
    base = start + 14;
  } else {
    stream.SetPosition(start);
  }
  uint8_t hs[4];
  ReadExact(stream, hs, 4, "intestazione troncata");
  uint32_t headerSize = GetLE<uint32_t>(hs);
  if (!IsKnownDibHeaderSize(headerSize)) Bad("formato non riconosciuto");
  // Each size is checked against the bytes actually left before a buffer of that size is made.
  int64_t avail = stream.Size() - base;
  if (int64_t(headerSize) > avail) Bad("intestazione troncata");
  std::vector<uint8_t> header(headerSize);
  std::memcpy(header.data(), hs, 4);
  ReadExact(stream, header.data() + 4, headerSize - 4, "intestazione troncata");
  DibLayout l = Layout(header.data(), header.size());
  if (int64_t(l.infoSize) > avail) Bad("tavolozza troncata");
  std::vector<uint8_t> info(l.infoSize);
  std::memcpy(info.data(), header.data(), headerSize);
  ReadExact(stream, info.data() + headerSize, int64_t(l.infoSize - headerSize), "tavolozza troncata");
  int64_t bitsPos = base + int64_t(l.infoSize);
  if (file && offBits != 0) {
    // The file header says where the pixels begin; it may leave a gap
    // after the colour table, but it may not point into the headers.
    if (int64_t(offBits) < 14 + int64_t(headerSize) || start + int64_t(offBits) > stream.Size())
      Bad("posizione dei pixel non valida");
    bitsPos = start + int64_t(offBits);
    if (bitsPos < base + int64_t(l.infoSize)) Bad("posizione dei pixel non valida");
  }
  // A 24-bit 3 by 2 file with a 40-byte header: pixels at 54, 24 bytes needed, so the stream must
  // hold 78 from start.
  if (bitsPos > stream.Size() || uint64_t(stream.Size() - bitsPos) < l.bitsSize) Bad("dati dei pixel troncati");
  std::vector<uint8_t> bits(size_t(l.bitsSize));
  stream.SetPosition(bitsPos);
  ReadExact(stream, bits.data(), int64_t(bits.size()), "dati dei pixel troncati");
  LoadFromDib(TDibView{info.data(), info.size(), bits.data(), bits.size()}, DIB_RGB_COLORS);
}

TDib TBitmap::ToDib() const {
  EndPainting();
  return EncodeDib(image_, BitCount(), palette_.empty() ? nullptr : &palette_);
}

std::shared_ptr<const TDib> TBitmap::PatternDib() const {
  // Open drawing would change the pixels later, so this DIB is neither cached nor at the bitmap's
  // depth.
  if (painter_) {
    // Still being drawn on: a fresh copy every time.
    return std::make_shared<TDib>(EncodeDib(image_.copy(), 24));
  }
  if (!pattern_) pattern_ = std::make_shared<TDib>(ToDib());
  return pattern_;
}

void TBitmap::SaveToStream(TStream& stream) const {
  if (Empty()) return;
  TDib dib = ToDib();
  BITMAPFILEHEADER fh;
  // Pixels follow the file header and the info part: with a 40-byte header and no table, 14 + 40 =
  // 54, and 24 pixel bytes make bfSize 78.
  fh.bfOffBits = uint32_t(sizeof(BITMAPFILEHEADER) + dib.info.size());
  fh.bfSize = uint32_t(fh.bfOffBits + dib.bits.size());
  stream.WriteBuffer(&fh, sizeof fh);
  stream.WriteBuffer(dib.info.data(), int64_t(dib.info.size()));
  stream.WriteBuffer(dib.bits.data(), int64_t(dib.bits.size()));
}
