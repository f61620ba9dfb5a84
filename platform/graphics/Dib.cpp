/*
 * Converts between device-independent bitmaps and 32-bit QImages. DecodeDib reads a core or info
 * header, checks every size against the bytes given, builds a palette for depths up to 8, then
 * hands compressed data to DecodeRle or unpacks the rows itself, using Mask for 16- and 32-bit
 * channels. EncodeDib takes the caller's palette, one collected from the image through
 * ColourTable, or a fixed ramp. It then writes a 40-byte header, the colour table and bottom-up
 * rows, indexing each pixel through PaletteIndex. PackDib joins the two byte blocks, and every
 * rejection goes through Bad as EInvalidGraphic.
 */
#include "platform/graphics/Dib.h"

#include <cstring>

#include "platform/graphics/Graphic.h"
#include "platform/system/Exceptions.h"
#include "platform/system/LittleEndian.h"

namespace {

// Appends the reason to the invalid-bitmap message; being noreturn, callers need no return or
// value after calling it.
[[noreturn]] void Bad(const char* why) {
  throw EInvalidGraphic(AnsiString(GraphicMessages::InvalidBitmap) + ": " + why);
}


// The 16 colours a palette index falls back on when a DIB gives indexes
// into a logical palette that does not exist here.
constexpr QRgb kVgaPalette[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                  0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                  0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

// One channel of a bit-field pixel: shift is the position of the lowest set bit of the mask, and
// bits is the length of the run of set bits above it. For example, 0x03E0 gives shift 5 and bits
// 5.
struct Mask {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Mask(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // A zero mask gives 0 for the channel. Channels of 8 bits or more keep their top 8 bits, so
  // 0x00FF0000 yields (px >> 16) & 0xFF unchanged.
  uint8_t Get(uint32_t px) const {
    if (!mask) return 0;
    uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    // Narrow channels are widened by repeating their top bits, so that full
    // intensity stays full (31 of 5 bits is 255, not 248).
    uint32_t wide = v << (8 - bits);
    // Each pass copies the value's top bits into the free low bits. A 5-bit 16 becomes 128, then
    // 128 | 4 = 132.
    for (int have = bits; have < 8; have += bits) wide |= wide >> have;
    return uint8_t(wide);
  }
};

// The escapes handled are: a positive count repeats b (alternating high and low nibbles for RLE4);
// 0,0 ends a line; 0,1 ends the picture; 0,2 moves by a delta; 0,n copies n literal pixels padded
// to an even byte count. put drops pixels outside the image but still advances x, so overlong runs
// and deltas write nothing out of bounds.
void DecodeRle(const uint8_t* src, size_t size, bool rle4, int width, int height, const std::vector<QRgb>& pal,
               QImage& img) {
  // Rows are bottom-up; pixels not written stay at the first palette entry
  // (GDI leaves them black / transparent).
  auto colour = [&](unsigned idx) -> QRgb { return idx < pal.size() ? pal[idx] : 0xFF000000; };
  int x = 0, y = 0;  // y counts from the bottom row
  size_t i = 0;
  auto put = [&](unsigned idx) {
    if (x < width && y < height) reinterpret_cast<QRgb*>(img.scanLine(height - 1 - y))[x] = colour(idx);
    ++x;
  };
  // Every code is two bytes, so a lone trailing byte is ignored.
  while (i + 1 < size) {
    uint8_t a = src[i], b = src[i + 1];
    i += 2;
    if (a > 0) {
      // For RLE4, a=5 and b=0x12 give the pixels 1,2,1,2,1, starting with the high nibble.
      for (int k = 0; k < a; ++k) put(rle4 ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
    } else if (b == 0) {
      x = 0;
      ++y;
    } else if (b == 1) {
      return;
    } else if (b == 2) {
      // A delta needs two more bytes, dx then dy.
      if (i + 1 >= size) Bad("dati RLE troncati");
      x += src[i];
      y += src[i + 1];
      i += 2;
    } else {
      size_t bytes = rle4 ? (size_t(b) + 1) / 2 : size_t(b);
      if (i + bytes > size) Bad("dati RLE troncati");
      for (int k = 0; k < b; ++k) {
        uint8_t byte = src[i + (rle4 ? size_t(k) / 2 : size_t(k))];
        put(rle4 ? ((k & 1) ? (byte & 0x0F) : (byte >> 4)) : byte);
      }
      i += (bytes + 1) & ~size_t(1);
    }
    // A delta or end-of-line can step past the top row; decoding stops there, since nothing more
    // could be drawn.
    if (y >= height) return;
  }
}

// A set of up to 256 colours (alpha set, so 0 marks a free slot), each
// with a byte: open addressing in a table four times larger than it can
// get, so a look-up takes a step or two whatever the colours.
class ColourTable {
 public:
  // The byte stored with c, or -1.
  int Find(QRgb c) const {
    // kSlots is a power of two, so masking wraps the probe. At most 257 of 1024 slots are ever
    // used, so a free slot always ends the loop.
    for (size_t i = Slot(c);; i = (i + 1) & (kSlots - 1)) {
      if (keys_[i] == c) return values_[i];
      if (keys_[i] == 0) return -1;
    }
  }
  // Adds c with value unless it is there: true when added. Room is left
  // for 257 colours (one past a full palette, which ends the collecting).
  bool Insert(QRgb c, uint8_t value) {
    for (size_t i = Slot(c);; i = (i + 1) & (kSlots - 1)) {
      if (keys_[i] == c) return false;
      if (keys_[i] == 0) {
        keys_[i] = c;
        values_[i] = value;
        return true;
      }
    }
  }

 private:
  static constexpr size_t kSlots = 1024;
  // Keeps the top 10 bits of the 32-bit product, giving a slot from 0 to 1023.
  static size_t Slot(QRgb c) { return size_t((c * 0x9E3779B1u) >> 22); }
  QRgb keys_[kSlots] = {};
  uint8_t values_[kSlots] = {};
};

// The palette index of every pixel in constant time: the palette's own
// colours (all the pixels of a loaded indexed bitmap) are found in a small
// table, in their first place; any other colour takes its nearest entry,
// searched once and then remembered in a direct-mapped cache; and a pixel
// like the one before costs a comparison.
class PaletteIndex {
 public:
  // Stores palette colours with alpha forced. Because Insert refuses repeats, a colour listed
  // twice keeps its first index, and only the first 256 entries can be looked up exactly.
  explicit PaletteIndex(const std::vector<QRgb>& pal) : pal_(pal) {
    for (size_t i = 0; i < pal.size() && i < 256; ++i) exact_.Insert(pal[i] | 0xFF000000, uint8_t(i));
  }
  // Alpha is forced on both sides so that a translucent pixel still matches its opaque palette
  // entry. last_ starts at 0, which no forced colour equals, so the first pixel never takes the
  // shortcut.
  uint8_t operator()(QRgb c) {
    c |= 0xFF000000;
    if (c == last_) return lastIndex_;
    int i = exact_.Find(c);
    if (i < 0) {
      // 32768 entries, allocated only when a colour misses the palette, so images made only of
      // palette colours never pay for it.
      if (cache_.empty()) cache_.resize(size_t(1) << kCacheBits);
      // The slot comes from the top 15 bits of the product. A collision just replaces the entry,
      // and a fresh slot (colour 0) always misses because c has alpha set.
      Cached& slot = cache_[(c * 0x9E3779B1u) >> (32 - kCacheBits)];
      if (slot.colour != c) slot = {c, Nearest(c)};
      i = slot.index;
    }
    last_ = c;
    lastIndex_ = uint8_t(i);
    return lastIndex_;
  }

 private:
  static constexpr int kCacheBits = 15;
  struct Cached {
    QRgb colour = 0;
    uint8_t index = 0;
  };
  // Plain squared RGB distance over every entry. Ties keep the lower index, and an empty palette
  // gives 0.
  uint8_t Nearest(QRgb c) const {
    int best = 0;
    int bestD = INT32_MAX;
    for (size_t i = 0; i < pal_.size(); ++i) {
      const int dr = qRed(c) - qRed(pal_[i]), dg = qGreen(c) - qGreen(pal_[i]), db = qBlue(c) - qBlue(pal_[i]);
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestD) {
        bestD = d;
        best = int(i);
      }
    }
    return uint8_t(best);
  }
  // A reference only: the palette vector must outlive this object, as pal does in EncodeDib.
  const std::vector<QRgb>& pal_;
  ColourTable exact_;
  std::vector<Cached> cache_;  // made at the first colour not in the palette
  QRgb last_ = 0;
  uint8_t lastIndex_ = 0;
};

}  // namespace

// Example with RLE (256 pixels per byte): 4096 x 4096 is 16,777,216 pixels, above the 4,194,304
// taken freely, so at least 65,536 data bytes are required. pixelsPerByte must not be zero.
bool ImageSizeIsSane(int64_t width, int64_t height, uint64_t dataBytes, int64_t pixelsPerByte) {
  if (width <= 0 || height <= 0 || width > kMaxDibPixels || height > kMaxDibPixels) return false;
  const int64_t pixels = width * height;
  if (pixels > kMaxDibPixels) return false;
  // Each side is checked on its own first, so the product cannot overflow int64.
  return pixels <= kFreeImagePixels || uint64_t(pixels) / uint64_t(pixelsPerByte) <= dataBytes;
}

// Reads the 32-bit fields of a 40-byte-style header; an info block shorter than the field gives 0.
int TDib::Width() const { return info.size() >= 8 ? int(GetLE<uint32_t>(info.data() + 4)) : 0; }
// A negative stored height marks top-down rows; only the magnitude is returned.
int TDib::Height() const {
  if (info.size() < 12) return 0;
  int32_t h = int32_t(GetLE<uint32_t>(info.data() + 8));
  return h < 0 ? -h : h;
}

QImage DecodeDib(const TDibView& dib, uint32_t usage, int* bitCountOut) {
  // 12 bytes is the smallest header known (core), so the reads below stay inside the block.
  if (!dib.info || dib.infoSize < 12) Bad("intestazione mancante");
  const uint8_t* h = dib.info;
  uint32_t headerSize = GetLE<uint32_t>(h);
  int64_t width, height;
  int bitCount;
  uint32_t compression = BI_RGB, clrUsed = 0;
  bool core = false;
  // The core header has 16-bit width and height, with planes at offset 8 and bit count at 10; it
  // has no compression or colour count.
  if (headerSize == 12) {
    core = true;
    width = GetLE<uint16_t>(h + 4);
    height = int16_t(GetLE<uint16_t>(h + 6));
    bitCount = GetLE<uint16_t>(h + 10);
  } else {
    // Only the listed sizes are accepted, and the whole header must lie within infoSize before
    // fields past offset 12 are read.
    if (!IsKnownDibHeaderSize(headerSize) || headerSize > dib.infoSize) Bad("intestazione di dimensione errata");
    width = int32_t(GetLE<uint32_t>(h + 4));
    height = int32_t(GetLE<uint32_t>(h + 8));
    bitCount = GetLE<uint16_t>(h + 14);
    compression = GetLE<uint32_t>(h + 16);
    clrUsed = GetLE<uint32_t>(h + 32);
  }
  if (GetLE<uint16_t>(h + (core ? 8 : 12)) != 1) Bad("numero di piani diverso da 1");
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) Bad("dimensioni non valide");
  // Width and height are each at most 2^31 here, so their int64 product cannot overflow.
  if (width * height > kMaxDibPixels || width > 65535 || height > 65535) Bad("dimensioni eccessive");
  switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: Bad("profondit\xE0 di colore non supportata");
  }
  bool rle = false;
  // RLE is accepted only bottom-up, since its line order runs from the bottom row.
  switch (compression) {
    case BI_RGB: break;
    case BI_BITFIELDS:
      if (bitCount != 16 && bitCount != 32) Bad("maschere di colore con profondit\xE0 errata");
      break;
    case BI_RLE8:
      if (bitCount != 8 || topDown) Bad("compressione RLE8 non valida");
      rle = true;
      break;
    case BI_RLE4:
      if (bitCount != 4 || topDown) Bad("compressione RLE4 non valida");
      rle = true;
      break;
    default: Bad("compressione non supportata");
  }
  size_t tableOff = headerSize;
  Mask rMask, gMask, bMask;
  if (compression == BI_BITFIELDS) {
    // Headers of 52 bytes or more hold the three masks at offset 40. After a 40-byte header they
    // follow it, pushing the colour table 12 bytes further.
    size_t maskOff = headerSize >= 52 ? 40 : headerSize;
    if (dib.infoSize < maskOff + 12) Bad("maschere di colore mancanti");
    rMask = Mask(GetLE<uint32_t>(h + maskOff));
    gMask = Mask(GetLE<uint32_t>(h + maskOff + 4));
    bMask = Mask(GetLE<uint32_t>(h + maskOff + 8));
    if (headerSize < 52) tableOff += 12;
  } else if (bitCount == 16) {
    rMask = Mask(0x7C00); gMask = Mask(0x03E0); bMask = Mask(0x001F);
  } else if (bitCount == 32) {
    rMask = Mask(0x00FF0000); gMask = Mask(0x0000FF00); bMask = Mask(0x000000FF);
  }
  std::vector<QRgb> pal;
  if (bitCount <= 8) {
    uint32_t maxEntries = 1u << bitCount;
    uint32_t n = clrUsed == 0 || clrUsed > maxEntries ? maxEntries : clrUsed;
    // Each 16-bit entry is an index: the first 16 take the fixed colours, and others take a grey
    // from their low byte.
    if (usage == DIB_PAL_COLORS) {
      if (tableOff + size_t(n) * 2 > dib.infoSize) Bad("tavolozza troncata");
      for (uint32_t i = 0; i < n; ++i) {
        uint16_t idx = GetLE<uint16_t>(h + tableOff + 2 * i);
        pal.push_back(idx < 16 ? kVgaPalette[idx] : qRgb(idx & 0xFF, idx & 0xFF, idx & 0xFF));
      }
    } else {
      // Core tables hold 3-byte blue-green-red triples; the others hold 4-byte quads with a spare
      // byte.
      size_t entry = core ? 3 : 4;
      if (tableOff + size_t(n) * entry > dib.infoSize) Bad("tavolozza troncata");
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = h + tableOff + i * entry;
        pal.push_back(qRgb(e[2], e[1], e[0]));
      }
    }
    while (pal.size() < maxEntries) pal.push_back(0xFF000000);
  }
  // Only compressed data needs this check; uncompressed rows are checked against stride x height
  // below.
  if (rle && !ImageSizeIsSane(width, height, dib.bitsSize, kRlePixelsPerByte))
    Bad("dimensioni sproporzionate ai dati compressi");
  if (bitCountOut) *bitCountOut = bitCount;

  QImage img(int(width), int(height), QImage::Format_RGB32);
  // A null image means the pixel buffer could not be allocated.
  if (img.isNull()) throw EInvalidGraphic(GraphicMessages::ImageTooLarge);
  const uint8_t* bits = dib.bits;
  if (rle) {
    // Pixels the RLE stream skips keep palette entry 0.
    img.fill(pal.empty() ? 0xFF000000 : pal[0]);
    if (!bits && dib.bitsSize) Bad("dati mancanti");
    DecodeRle(bits, dib.bitsSize, compression == BI_RLE4, int(width), int(height), pal, img);
    return img;
  }
  // Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, (72+31)/32 = 3 words, giving 12
  // bytes.
  uint64_t stride = ((uint64_t(width) * uint64_t(bitCount) + 31) / 32) * 4;
  if (!bits || dib.bitsSize < stride * uint64_t(height)) Bad("dati dei pixel troncati");
  for (int64_t row = 0; row < height; ++row) {
    // Bottom-up files store the image's last row first, so output row 0 reads stored row height-1.
    const uint8_t* s = bits + stride * uint64_t(topDown ? row : height - 1 - row);
    QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(int(row)));
    switch (bitCount) {
      case 1:
        // The most significant bit is the leftmost pixel.
        for (int64_t x = 0; x < width; ++x) d[x] = pal[(s[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        // The high nibble holds the even pixel.
        for (int64_t x = 0; x < width; ++x) d[x] = pal[(x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)];
        break;
      case 8:
        for (int64_t x = 0; x < width; ++x) d[x] = pal[s[x]];
        break;
      case 16:
        for (int64_t x = 0; x < width; ++x) {
          uint32_t px = GetLE<uint16_t>(s + 2 * x);
          d[x] = qRgb(rMask.Get(px), gMask.Get(px), bMask.Get(px));
        }
        break;
      case 24:
        for (int64_t x = 0; x < width; ++x) d[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
        break;
      case 32:
        // In BI_RGB the fourth byte is ignored; qRgb makes every output pixel opaque.
        if (compression == BI_RGB) {
          for (int64_t x = 0; x < width; ++x) d[x] = qRgb(s[4 * x + 2], s[4 * x + 1], s[4 * x]);
        } else {
          for (int64_t x = 0; x < width; ++x) {
            uint32_t px = GetLE<uint32_t>(s + 4 * x);
            d[x] = qRgb(rMask.Get(px), gMask.Get(px), bMask.Get(px));
          }
        }
        break;
    }
  }
  return img;
}

// Any unsupported depth falls back to 24 bits.
TDib EncodeDib(const QImage& source, int bitCount, const std::vector<QRgb>* palette) {
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    bitCount = 24;
  // ARGB32 keeps alpha for the 32-bit case; RGB32 gives every other path opaque, unpremultiplied
  // 0xFFRRGGBB words.
  QImage img = source.convertToFormat(bitCount == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int w = img.width(), hgt = img.height();
  std::vector<QRgb> pal;
  if (bitCount <= 8) {
    size_t maxEntries = size_t(1) << bitCount;
    if (palette && !palette->empty()) {
      // A caller's palette longer than the depth allows is cut to its first 2^bitCount entries.
      pal.assign(palette->begin(), palette->begin() + std::min(palette->size(), maxEntries));
    } else {
      // The image's own colours, in order of appearance, while they fit.
      ColourTable seen;
      QRgb last = 0;  // no colour: every pixel has its alpha set below
      // Collection stops as soon as one colour more than fits has been seen, so large photos are
      // not scanned to the end.
      for (int y = 0; y < hgt && pal.size() <= maxEntries; ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
          const QRgb c = s[x] | 0xFF000000;
          if (c == last) continue;
          last = c;
          // The value stored is the new colour's position, although only membership is used here.
          if (seen.Insert(c, uint8_t(pal.size()))) {
            pal.push_back(c);
            if (pal.size() > maxEntries) break;
          }
        }
      }
      if (pal.size() > maxEntries) {
        // Too many colours: a fixed ramp (greys for 1 and 4 bits, a 6x7x6
        // cube for 8 bits); pixels take their nearest entry below.
        pal.clear();
        if (bitCount == 8) {
          for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
              for (int b = 0; b < 6; ++b) pal.push_back(qRgb(r * 51, g * 255 / 6, b * 51));
        } else {
          for (size_t i = 0; i < maxEntries; ++i) {
            // Evenly spaced greys: 4 bits gives steps of 17 (0, 17, … 255); 1 bit gives black and
            // white.
            int v = int(i * 255 / (maxEntries - 1));
            pal.push_back(qRgb(v, v, v));
          }
        }
      }
    }
    // An image with no pixels collects nothing; one black entry keeps the colour table non-empty.
    if (pal.empty()) pal.push_back(0xFF000000);
  }
  TDib dib;
  size_t tableBytes = pal.size() * 4;
  // A 40-byte header plus 4 bytes per palette entry; zero-filling leaves biClrImportant and each
  // reserved byte at 0.
  dib.info.assign(40 + tableBytes, 0);
  PutLE<uint32_t>(dib.info.data() + 0, 40);
  PutLE<uint32_t>(dib.info.data() + 4, uint32_t(w));
  PutLE<uint32_t>(dib.info.data() + 8, uint32_t(hgt));
  PutLE<uint16_t>(dib.info.data() + 12, 1);
  PutLE<uint16_t>(dib.info.data() + 14, uint16_t(bitCount));
  PutLE<uint32_t>(dib.info.data() + 16, BI_RGB);
  uint64_t stride = ((uint64_t(w) * uint64_t(bitCount) + 31) / 32) * 4;
  PutLE<uint32_t>(dib.info.data() + 20, uint32_t(stride * uint64_t(hgt)));
  PutLE<uint32_t>(dib.info.data() + 24, 3780);  // 96 pixels per inch
  PutLE<uint32_t>(dib.info.data() + 28, 3780);
  // The colour count is written only for indexed depths, matching the table actually written.
  PutLE<uint32_t>(dib.info.data() + 32, bitCount <= 8 ? uint32_t(pal.size()) : 0);
  for (size_t i = 0; i < pal.size(); ++i) {
    dib.info[40 + 4 * i] = uint8_t(qBlue(pal[i]));
    dib.info[40 + 4 * i + 1] = uint8_t(qGreen(pal[i]));
    dib.info[40 + 4 * i + 2] = uint8_t(qRed(pal[i]));
  }
  // Rows start zeroed so the 1- and 4-bit cases can OR their bits in.
  dib.bits.assign(stride * uint64_t(hgt), 0);
  PaletteIndex indexOf(pal);
  for (int y = 0; y < hgt; ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // Output is bottom-up: image row 0 is written as the last stored row.
    uint8_t* d = dib.bits.data() + stride * uint64_t(hgt - 1 - y);
    for (int x = 0; x < w; ++x) {
      QRgb c = s[x];
      switch (bitCount) {
        // Only index 1 sets a bit, most significant bit first.
        case 1: if (indexOf(c)) d[x >> 3] |= uint8_t(0x80 >> (x & 7)); break;
        // Even x goes in the high nibble, matching the decoder.
        case 4: d[x >> 1] |= uint8_t((x & 1) ? indexOf(c) : indexOf(c) << 4); break;
        case 8: d[x] = indexOf(c); break;
        case 16: {
          // 5-5-5 keeps the top 5 bits of each channel; the top bit of the word stays 0.
          uint16_t v = uint16_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3));
          d[2 * x] = uint8_t(v);
          d[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        case 24:
          d[3 * x] = uint8_t(qBlue(c)); d[3 * x + 1] = uint8_t(qGreen(c)); d[3 * x + 2] = uint8_t(qRed(c));
          break;
        case 32:
          d[4 * x] = uint8_t(qBlue(c)); d[4 * x + 1] = uint8_t(qGreen(c)); d[4 * x + 2] = uint8_t(qRed(c));
          // The reserved byte carries alpha, taken from the ARGB32 conversion.
          d[4 * x + 3] = uint8_t(qAlpha(c));
          break;
      }
    }
  }
  return dib;
}

// Header and colour table followed directly by the rows, with no file header in front.
std::vector<uint8_t> PackDib(const TDib& dib) {
  std::vector<uint8_t> v;
  v.reserve(dib.info.size() + dib.bits.size());
  v.insert(v.end(), dib.info.begin(), dib.info.end());
  v.insert(v.end(), dib.bits.begin(), dib.bits.end());
  return v;
}
