/*
 * Loads an icon file from a stream by checking its 6-byte header and 16-byte directory entries,
 * reading every byte up to the furthest image, choosing one entry and decoding it with DecodeImage
 * into an ARGB32 QImage. The raw bytes are kept so SaveToStream can write them back unchanged, and
 * Draw stretches the decoded image onto the canvas's device context. Each check runs before image_
 * and bytes_ are assigned, so a failed load throws and leaves the previous icon in place.
 */
#include "platform/graphics/Icon.h"

#include <cstring>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/system/LittleEndian.h"

namespace {

[[noreturn]] void Bad(const char* why) {
  throw EInvalidGraphic(AnsiString(GraphicMessages::InvalidIcon) + ": " + why);
}

inline uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// One directory entry; bits stays 0 for type 2 files.
struct Entry {
  int width = 0, height = 0, bits = 0;
  uint32_t size = 0, offset = 0;
};

// One icon image: a PNG stream, or a DIB whose height counts the colour
// rows and the one-bit transparency mask that follows them.
QImage DecodeImage(const uint8_t* p, size_t n) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(p, kPng, 8) == 0) {
    // An icon is small: the size the PNG header declares is checked before
    // anything of that size is made.
    if (n < 24 || std::memcmp(p + 12, "IHDR", 4) != 0) Bad("immagine PNG danneggiata");
    // IHDR width and height sit at bytes 16 and 20, after the 8-byte signature and the chunk's
    // 4-byte length and 4-byte type.
    const uint32_t width = Be32(p + 16), height = Be32(p + 20);
    if (width == 0 || height == 0 || width > 1024 || height > 1024) Bad("dimensioni non valide");
    QImage img;
    if (!img.loadFromData(p, qsizetype(n), "PNG") || img.isNull()) Bad("immagine PNG danneggiata");
    return img.convertToFormat(QImage::Format_ARGB32);
  }
  if (n < 40) Bad("immagine troncata");
  uint32_t headerSize = GetLE<uint32_t>(p);
  // The 12-byte core header has a different field layout from the one read below, so it is
  // refused.
  if (headerSize == 12 || !IsKnownDibHeaderSize(headerSize) || headerSize > n)
    Bad("intestazione dell'immagine non valida");
  int32_t width = int32_t(GetLE<uint32_t>(p + 4));
  int32_t fullHeight = int32_t(GetLE<uint32_t>(p + 8));
  int bits = GetLE<uint16_t>(p + 14);
  uint32_t compression = GetLE<uint32_t>(p + 16);
  uint32_t clrUsed = GetLE<uint32_t>(p + 32);
  if (width <= 0 || fullHeight <= 0 || width > 1024 || fullHeight > 2048) Bad("dimensioni non valide");
  if (compression != BI_RGB && compression != BI_BITFIELDS) Bad("compressione non supportata");
  // The stored height counts colour rows plus mask rows, so a 32 x 32 icon stores 64.
  int32_t height = fullHeight / 2;
  if (height <= 0) Bad("dimensioni non valide");
  size_t table = 0;
  if (bits <= 8) {
    if (bits != 1 && bits != 4 && bits != 8) Bad("profondit\xE0 di colore non supportata");
    uint32_t maxEntries = 1u << bits;
    // A clrUsed of 0, or one above what the depth allows, means a full table: 4 bits with clrUsed
    // 0 gives 16 entries, 64 bytes.
    table = size_t(clrUsed == 0 || clrUsed > maxEntries ? maxEntries : clrUsed) * 4;
  }
  // Only a 40-byte header is followed by separate bitfield masks.
  size_t masks = (compression == BI_BITFIELDS && headerSize == 40) ? 12 : 0;
  size_t infoSize = headerSize + masks + table;
  if (infoSize > n) Bad("tavolozza troncata");
  // Rows pad to 4 bytes, so width 20 at 4 bits gives (80 + 31) / 32 * 4 = 12 bytes; 64-bit
  // arithmetic keeps the products from overflowing.
  uint64_t xorStride = ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4;
  uint64_t andStride = ((uint64_t(width) + 31) / 32) * 4;
  uint64_t xorSize = xorStride * uint64_t(height);
  // infoSize <= n was checked above, so this subtraction cannot wrap.
  if (n - infoSize < xorSize) Bad("dati dei pixel troncati");
  std::vector<uint8_t> info(p, p + infoSize);
  // The header copy is patched to describe only the colour rows, and its image-size field, which
  // counted the mask too, is zeroed.
  PutLE(info.data() + 8, uint32_t(height));
  std::memset(info.data() + 20, 0, 4);
  QImage colour = DecodeDib(TDibView{info.data(), info.size(), p + infoSize, size_t(xorSize)});
  QImage img = colour.convertToFormat(QImage::Format_ARGB32);
  bool hasAlpha = false;
  if (bits == 32) {
    const uint8_t* px = p + infoSize;
    // A 32-bit image whose alpha bytes are all zero is treated as having no alpha, and the mask
    // decides transparency instead.
    for (uint64_t i = 0; i < xorSize && !hasAlpha; i += 4) hasAlpha = px[i + 3] != 0;
    if (hasAlpha) {
      for (int32_t y = 0; y < height; ++y) {
        // DIB rows are stored bottom-up, so output row y comes from stored row height - 1 - y.
        const uint8_t* s = px + xorStride * uint64_t(height - 1 - y);
        QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int32_t x = 0; x < width; ++x) d[x] = qRgba(qRed(d[x]), qGreen(d[x]), qBlue(d[x]), s[4 * x + 3]);
      }
    }
  }
  uint64_t andSize = andStride * uint64_t(height);
  // The mask is applied only when it is present in full; each set bit makes its pixel fully
  // transparent.
  if (!hasAlpha && n - infoSize - xorSize >= andSize) {
    const uint8_t* mask = p + infoSize + xorSize;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = mask + andStride * uint64_t(height - 1 - y);
      QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int32_t x = 0; x < width; ++x)
        if ((s[x >> 3] >> (7 - (x & 7))) & 1) d[x] = 0;
    }
  }
  return img;
}

}  // namespace

void TIcon::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t remaining = stream.Size() - start;
  // An empty remainder clears the icon and is not an error.
  if (remaining <= 0) {
    image_ = QImage();
    bytes_.clear();
    return;
  }
  uint8_t head[6];
  if (remaining < 6 || stream.Read(head, 6) != 6) Bad("file troppo corto");
  uint16_t type = GetLE<uint16_t>(head + 2), count = GetLE<uint16_t>(head + 4);
  if (GetLE<uint16_t>(head) != 0 || (type != 1 && type != 2)) Bad("formato non riconosciuto");
  if (count == 0) Bad("nessuna immagine");
  int64_t dirEnd = 6 + int64_t(count) * 16;
  if (dirEnd > remaining) Bad("elenco delle immagini troncato");
  std::vector<uint8_t> dir(size_t(count) * 16);
  if (stream.Read(dir.data(), int64_t(dir.size())) != int64_t(dir.size())) Bad("elenco delle immagini troncato");
  std::vector<Entry> entries;
  int64_t total = dirEnd;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = dir.data() + size_t(i) * 16;
    Entry en;
    // A 0 in the width or height byte stands for 256.
    en.width = e[0] ? e[0] : 256;
    en.height = e[1] ? e[1] : 256;
    en.bits = type == 1 ? GetLE<uint16_t>(e + 6) : 0;
    en.size = GetLE<uint32_t>(e + 8);
    en.offset = GetLE<uint32_t>(e + 12);
    // Each image must start after the directory and end within the stream.
    if (en.size == 0 || int64_t(en.offset) < dirEnd || int64_t(en.offset) + int64_t(en.size) > remaining)
      Bad("posizione o dimensione di un'immagine non valida");
    total = std::max<int64_t>(total, int64_t(en.offset) + en.size);
    entries.push_back(en);
  }
  std::string bytes(size_t(total), '\0');
  // Rereading from start makes the directory offsets index straight into bytes; anything past the
  // furthest image is left unread.
  stream.SetPosition(start);
  if (stream.Read(bytes.data(), total) != total) Bad("file troncato");
  // The best image: the largest, then the deepest; the first among equals.
  size_t best = 0;
  // Two 32 x 32 entries at 8 and 32 bits pick the 32-bit one, and on an equal area and depth the
  // earlier entry stays.
  for (size_t i = 1; i < entries.size(); ++i) {
    const Entry& a = entries[i];
    const Entry& b = entries[best];
    int64_t areaA = int64_t(a.width) * a.height, areaB = int64_t(b.width) * b.height;
    if (areaA > areaB || (areaA == areaB && a.bits > b.bits)) best = i;
  }
  const uint8_t* base = reinterpret_cast<const uint8_t*>(bytes.data());
  // Decoding happens before either member is assigned, so a throw here changes nothing.
  QImage img = DecodeImage(base + entries[best].offset, entries[best].size);
  image_ = std::move(img);
  bytes_ = std::move(bytes);
}

void TIcon::SaveToStream(TStream& stream) const {
  // An empty icon writes nothing.
  if (!bytes_.empty()) stream.WriteBuffer(bytes_.data(), int64_t(bytes_.size()));
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const {
  if (Empty()) return;
  TDeviceContext* dc = canvas.Handle();
  if (!dc) throw Exception(CanvasMessages::NoDevice);
  dc->StretchImage(rect, TRect(0, 0, image_.width(), image_.height()), image_, SRCCOPY);
}
