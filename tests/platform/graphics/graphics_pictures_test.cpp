// Bitmaps, icons, JPEG images and the picture holder: file forms in and
// out, and damaged data refused without harm.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"

namespace {

// Writes v little-endian at off, as every BMP and icon field is stored; s must already be long
// enough.
void Put16(std::string& s, size_t off, uint16_t v) {
  s[off] = char(v & 0xFF);
  s[off + 1] = char(v >> 8);
}
void Put32(std::string& s, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[off + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// Le16 and Le32 return the encoded value as a new string, so headers can be built by
// concatenation.
std::string Le16(uint16_t v) { std::string s(2, '\0'); Put16(s, 0, v); return s; }
std::string Le32(uint32_t v) { std::string s(4, '\0'); Put32(s, 0, v); return s; }

// A DIB info header (40 bytes) followed by extra bytes (masks, colours).
std::string InfoHeader(int32_t w, int32_t h, uint16_t bits, uint32_t compression = BI_RGB, uint32_t sizeImage = 0,
                       uint32_t clrUsed = 0) {
  // Fields in order: header size 40, width, height, planes 1, bit count, compression, image size,
  // two resolutions, colours used, colours important; in a whole file width lands at 18, height
  // 22, planes 26, bit count 28 and compression 30, the offsets the damage tests patch.
  std::string s = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + Le16(1) + Le16(bits) + Le32(compression) +
                  Le32(sizeImage) + Le32(3780) + Le32(3780) + Le32(clrUsed) + Le32(0);
  return s;
}

// A BMP file around an info block (header + table) and pixel bits.
std::string BmpFile(const std::string& info, const std::string& bits) {
  // The 14-byte file header: "BM", the total file size, a reserved zero, and the offset of the
  // pixel bits, which follow header and info directly.
  std::string f = "BM" + Le32(uint32_t(14 + info.size() + bits.size())) + Le32(0) + Le32(uint32_t(14 + info.size()));
  return f + info + bits;
}

// Palette entries are stored blue, green, red, then a zero byte.
std::string Quad(uint8_t r, uint8_t g, uint8_t b) { return std::string{char(b), char(g), char(r), 0}; }

// Returns the decoded image; bmp keeps the loaded state for later checks on format and saving.
QImage Load(const std::string& bytes, TBitmap& bmp) {
  TMemoryStream ms(bytes);
  bmp.LoadFromStream(ms);
  return bmp.Image();
}

// Drops alpha so colours compare as 0xRRGGBB.
QRgb Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// ---------------------------------------------------------------------------

struct DepthCase {
  TPixelFormat format;
  int bits;
  std::function<QRgb(int x, int y)> colour;
};

TEST(BitmapFiles, SaveAndLoadKeepPixelsAndDepth) {
  // Each colour function uses only values its depth can hold: two colours at 1 bit, sixteen at 4,
  // at most 35 at 8, and 5-bit channels widened as a loaded 15-bit pixel is, e.g. 31 becomes (31
  // << 3) | (31 >> 2) = 255, so loading must give the exact colours back.
  const DepthCase cases[] = {
      {pf1bit, 1, [](int x, int y) { return (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); }},
      {pf4bit, 4, [](int x, int y) { int i = (x + 2 * y) % 16; return qRgb(i * 17, 255 - i * 17, (i * 40) & 0xFF); }},
      {pf8bit, 8, [](int x, int y) { return qRgb(x * 30, y * 50, (x * y * 7) & 0xFF); }},
      // 5-bit channels widened by repeating their top bits
      {pf15bit, 16, [](int x, int y) { auto e = [](int v) { return (v << 3) | (v >> 2); }; return qRgb(e(x * 4), e(y * 6), e(31)); }},
      {pf24bit, 24, [](int x, int y) { return qRgb(x * 31 + 1, y * 47 + 3, 200 - x); }},
      {pf32bit, 32, [](int x, int y) { return qRgb(255 - x, y, x * y); }},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.bits);
    QImage img(7, 5, QImage::Format_RGB32);  // odd width: rows need padding
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) img.setPixel(x, y, c.colour(x, y));
    TBitmap bmp;
    bmp.SetImage(img);
    bmp.SetPixelFormat(c.format);
    TMemoryStream out;
    bmp.SaveToStream(out);
    const std::string& bytes = out.Bytes();
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Byte 28 is the info header's bit count; pf15bit is stored as 16 bits.
    EXPECT_EQ(uint8_t(bytes[28]), c.bits);
    TBitmap back;
    QImage got = Load(bytes, back);
    ASSERT_EQ(got.width(), 7);
    ASSERT_EQ(got.height(), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(Rgb(got, x, y), c.colour(x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(back.PixelFormat(), c.format);
    TMemoryStream again;
    back.SaveToStream(again);
    // A loaded bitmap keeps the format it came in, so saving it again gives identical bytes.
    EXPECT_EQ(again.Bytes(), bytes);  // a loaded bitmap saves as it came
  }
}

TEST(BitmapFiles, ReadsTheOtherLayoutsOfTheFormat) {
  struct Case {
    const char* name;
    std::string bytes;
    QRgb topLeft, bottomRight;
  };
  // 2x2 pixels, top row red then green, bottom row blue then white.
  std::string bottomUp24 = std::string("\xFF\xFF\xFF", 3) + std::string("\xFF\x00\x00", 3) + std::string(2, '\0');
  // Pixels are stored blue, green, red, and each two-pixel row takes six bytes plus two of padding
  // to reach a multiple of four.
  std::string topRow24 = std::string("\x00\x00\xFF", 3) + std::string("\x00\xFF\x00", 3) + std::string(2, '\0');
  std::string bottomRow24 = std::string("\xFF\x00\x00", 3) + std::string("\xFF\xFF\xFF", 3) + std::string(2, '\0');
  std::string masks565 = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
  std::string rle = std::string("\x02\x02\x00\x00\x02\x01\x00\x01", 8);  // bottom: 2x idx2, top: 2x idx1
  // Three entries with red at index 1 and blue at index 2, giving the rle case its expected
  // corners.
  std::string rlePalette = Quad(0, 0, 0) + Quad(255, 0, 0) + Quad(0, 0, 255);
  // A negative height stores rows top-down, so topRow24 comes first; the packed DIB has no file
  // header; the core header is 12 bytes with 16-bit width, height, planes and bit count, for a
  // single pixel.
  const Case cases[] = {
      {"top-down 24", BmpFile(InfoHeader(2, -2, 24), topRow24 + bottomRow24), 0xFF0000, 0xFFFFFF},
      {"bottom-up 24", BmpFile(InfoHeader(2, 2, 24), bottomRow24 + topRow24), 0xFF0000, 0xFFFFFF},
      {"bitfields 565", BmpFile(InfoHeader(2, 1, 16, BI_BITFIELDS) + masks565, Le16(0xF800) + Le16(0x001F)),
       0xFF0000, 0x0000FF},
      {"rle8", BmpFile(InfoHeader(2, 2, 8, BI_RLE8, uint32_t(rle.size()), 3) + rlePalette, rle), 0xFF0000,
       0x0000FF},
      {"packed dib", InfoHeader(2, 2, 24) + bottomRow24 + topRow24, 0xFF0000, 0xFFFFFF},
      {"core header", BmpFile(Le32(12) + Le16(1) + Le16(1) + Le16(1) + Le16(24), std::string("\x00\x00\xFF\x00", 4)),
       0xFF0000, 0xFF0000},
  };
  (void)bottomUp24;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp;
    QImage img = Load(c.bytes, bmp);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(Rgb(img, 0, 0), c.topLeft);
    // The bottom-right is read at width - 1, height - 1, which for the one-row cases is still on
    // the top row.
    EXPECT_EQ(Rgb(img, img.width() - 1, img.height() - 1), c.bottomRight);
  }
}

TEST(BitmapFiles, ReadingStopsAtTheEndOfTheBitmap) {
  TBitmap src(3, 2);
  TMemoryStream ms;
  src.SaveToStream(ms);
  int64_t size = ms.Size();
  // Bytes follow the bitmap, as when another object is stored after it in the same stream.
  ms.WriteBytes("NEXT");
  ms.SetPosition(0);
  TBitmap bmp;
  bmp.LoadFromStream(ms);
  // Loading reads exactly the bitmap's bytes, leaving the position at the first appended byte.
  EXPECT_EQ(ms.Position(), size);
  EXPECT_EQ(bmp.Width(), 3);
}

TEST(BitmapFiles, DrawingOnTheCanvasReachesTheSavedFile) {
  TBitmap bmp(10, 10);
  bmp.Canvas().Brush().SetColor(clRed);
  // Fills columns 0..4 red; the rest keeps the new bitmap's white.
  bmp.Canvas().FillRect(TRect(0, 0, 5, 10));
  TMemoryStream ms;
  bmp.SaveToStream(ms);
  TBitmap back;
  QImage img = Load(ms.Bytes(), back);
  EXPECT_EQ(Rgb(img, 4, 4), 0xFF0000u);
  EXPECT_EQ(Rgb(img, 5, 4), 0xFFFFFFu);
}

// Every damaged bitmap raises EInvalidGraphic and leaves the bitmap as it was.
TEST(BitmapFiles, DamagedDataIsRefused) {
  // 2 x 2 at 24 bits is two rows of six bytes, each padded to eight: 16 bytes in all.
  std::string pixels2x2 = std::string(16, '\x7F');
  std::string good = BmpFile(InfoHeader(2, 2, 24), pixels2x2);
  auto patched = [&](size_t off, uint32_t v) { std::string s = good; Put32(s, off, v); return s; };
  auto patched16 = [&](size_t off, uint16_t v) { std::string s = good; Put16(s, off, v); return s; };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Offset 10 is the pixel offset and 14 the header size; "forged huge size" claims 100000 x 2
  // pixels over 16 bytes; "truncated palette" declares 256 colours where only four bytes follow
  // the header; the RLE cases declare image data the file does not hold.
  const Case cases[] = {
      {"signature only", "BM"},
      {"not a bitmap", "GIF89a............................................"},
      {"short info header", good.substr(0, 30)},
      {"unknown header size", patched(14, 200)},
      {"zero width", patched(18, 0)},
      {"negative width", patched(18, uint32_t(-5))},
      {"zero height", patched(22, 0)},
      {"forged huge size", patched(18, 100000)},
      {"too many pixels", [&] { std::string s = patched(18, 30000); Put32(s, 22, 30000); return s; }()},
      {"two planes", patched16(26, 2)},
      {"bit count 7", patched16(28, 7)},
      {"unknown compression", patched(30, 5)},
      {"rle with 24 bits", patched(30, BI_RLE8)},
      {"truncated pixels", good.substr(0, good.size() - 5)},
      {"pixels past the end", patched(10, 5000)},
      {"pixels inside the header", patched(10, 20)},
      {"truncated palette", BmpFile(InfoHeader(2, 2, 8, BI_RGB, 0, 256), Quad(1, 2, 3))},
      {"rle size past the end",
       BmpFile(InfoHeader(2, 2, 8, BI_RLE8, 4000, 2) + Quad(0, 0, 0) + Quad(1, 1, 1), std::string(4, '\0'))},
      {"rle literal past its data",
       BmpFile(InfoHeader(4, 1, 8, BI_RLE8, 4, 2) + Quad(0, 0, 0) + Quad(1, 1, 1), std::string("\x00\x09\x01\x01", 4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp(4, 3);
    TMemoryStream ms(c.bytes);
    // Each case must throw before anything changes, so the 4 x 3 size survives.
    EXPECT_THROW(bmp.LoadFromStream(ms), EInvalidGraphic);
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(bmp.Height(), 3);
  }
}

TEST(BitmapFiles, IndexedDepthsTakeEachPixelsNearestPaletteEntry) {
  // A loaded 8-bit bitmap keeps its palette, which has a repeated entry and
  // two near-blacks; its pixels are then replaced by colours in and out of it.
  const std::string palette = Quad(0, 0, 0) + Quad(255, 0, 0) + Quad(255, 0, 0) + Quad(0, 0, 255) +
                              Quad(255, 255, 255) + Quad(1, 1, 1);
  TBitmap bmp;
  // A single pixel of index 0; clrUsed 6 keeps exactly the six entries.
  Load(BmpFile(InfoHeader(1, 1, 8, BI_RGB, 0, 6) + palette, std::string(4, '\0')), bmp);
  // Nearest colour wins: (250, 10, 10) is closest to red, at both 1 and 2, and the first is taken;
  // (2, 2, 2) is nearer (1, 1, 1) than black; grey 130 is 125 from white and 129 from (1, 1, 1)
  // per channel, so it takes 4.
  const struct {
    QRgb colour;
    uint8_t index;
  } cases[] = {
      {qRgb(0, 0, 0), 0},        {qRgb(1, 1, 1), 5},       {qRgb(255, 0, 0), 1},  // the first of equals
      {qRgb(250, 10, 10), 1},    {qRgb(2, 2, 2), 5},       {qRgb(130, 130, 130), 4},
      {qRgb(10, 10, 200), 3},    {qRgb(0, 0, 0), 0},       {qRgb(250, 10, 10), 1},  // again, remembered
  };
  const int n = int(std::size(cases));
  QImage img(n, 1, QImage::Format_RGB32);
  for (int x = 0; x < n; ++x) img.setPixel(x, 0, cases[x].colour);
  // SetImage replaces the pixels while the loaded 8-bit palette and depth stay, so saving maps
  // each colour to an index.
  bmp.SetImage(img);
  TMemoryStream out;
  bmp.SaveToStream(out);
  const std::string& bytes = out.Bytes();
  // Only bytes 10 and 11 of the offset are read, enough for this small file; at 8 bits each pixel
  // is one byte from there.
  const uint32_t offBits = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
  ASSERT_GE(bytes.size(), offBits + size_t(n));
  for (int x = 0; x < n; ++x) EXPECT_EQ(uint8_t(bytes[offBits + size_t(x)]), cases[x].index) << x;
}

TEST(BitmapFiles, AnEmptyStreamGivesAnEmptyBitmap) {
  TBitmap bmp(4, 4);
  TMemoryStream ms;
  // An empty stream is not damaged data: it empties the bitmap instead of throwing.
  bmp.LoadFromStream(ms);
  EXPECT_TRUE(bmp.Empty());
}

// ---------------------------------------------------------------------------
// Icons

struct IconImage {
  int w, h, bits;
  std::string data;
};

std::string IcoFile(const std::vector<IconImage>& images) {
  // Icon directory: reserved 0, type 1, image count; then one 16-byte entry per image, with all
  // image data placed after the whole directory.
  std::string head = Le16(0) + Le16(1) + Le16(uint16_t(images.size()));
  std::string dir, data;
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const IconImage& im : images) {
    // A side of 256 or more is stored as 0.
    dir += char(im.w >= 256 ? 0 : im.w);
    dir += char(im.h >= 256 ? 0 : im.h);
    dir += std::string(2, '\0');
    // The two zero bytes are colour count and reserved; then planes, bit count, data size and the
    // data's offset, each offset past the data of the images before it.
    dir += Le16(1) + Le16(uint16_t(im.bits)) + Le32(uint32_t(im.data.size())) + Le32(offset + uint32_t(data.size()));
    data += im.data;
  }
  return head + dir + data;
}

// A 4-bit icon image: every pixel palette entry 1 (red) except the top-left,
// which the mask makes transparent.
IconImage FourBitIcon(int size) {
  // The info header gives twice the height, covering the colour bits and the AND mask below them;
  // the palette has 16 entries, black and red then fourteen zeros.
  std::string info = InfoHeader(size, size * 2, 4) + Quad(0, 0, 0) + Quad(255, 0, 0) + std::string(14 * 4, '\0');
  // Rows are padded to 32 bits: 16 pixels at 4 bits take 8 bytes, the 1-bit mask row 4 bytes.
  int xorStride = ((size * 4 + 31) / 32) * 4, andStride = ((size + 31) / 32) * 4;
  // 0x11 sets both 4-bit pixels of each byte to index 1.
  std::string xorBits(size_t(xorStride * size), '\x11');
  std::string andBits(size_t(andStride * size), '\0');
  andBits[size_t(andStride * (size - 1))] = char(0x80);  // top row is stored last
  return {size, size, 4, info + xorBits + andBits};
}

// A 32-bit icon image with alpha: blue, half transparent at the top-left.
IconImage AlphaIcon(int size) {
  std::string info = InfoHeader(size, size * 2, 32);
  std::string xorBits;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) xorBits += std::string{char(255), 0, 0, char(y == size - 1 && x == 0 ? 128 : 255)};
  // The AND mask is all zeros, leaving transparency to the alpha channel.
  std::string andBits(size_t(((size + 31) / 32) * 4 * size), '\0');
  return {size, size, 32, info + xorBits + andBits};
}

IconImage PngIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(qRgba(0, 255, 0, 255));
  QByteArray ba;
  QBuffer buf(&ba);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  // The entry's data is a whole PNG file rather than a DIB.
  return {size, size, 32, std::string(ba.constData(), size_t(ba.size()))};
}

TEST(Icons, TheLargestDeepestImageIsShownWithItsTransparency) {
  // Two 32 x 32 images compete; the 32-bit one with alpha must beat the 4-bit one, and both beat
  // the 16 x 16.
  std::string file = IcoFile({FourBitIcon(16), AlphaIcon(32), FourBitIcon(32)});
  TIcon icon;
  TMemoryStream ms(file);
  icon.LoadFromStream(ms);
  ASSERT_EQ(icon.Width(), 32);
  EXPECT_EQ(qAlpha(icon.Image().pixel(0, 0)), 128);
  EXPECT_EQ(icon.Image().pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
  TMemoryStream out;
  icon.SaveToStream(out);
  // Saving writes the file back as it was loaded, every image included.
  EXPECT_EQ(out.Bytes(), file);
}

TEST(Icons, MaskedAndPngImagesDecode) {
  TIcon masked;
  TMemoryStream a(IcoFile({FourBitIcon(16)}));
  masked.LoadFromStream(a);
  // The mask bit makes (0, 0) fully transparent; its neighbour is opaque red from palette entry 1.
  EXPECT_EQ(qAlpha(masked.Image().pixel(0, 0)), 0);
  EXPECT_EQ(masked.Image().pixel(1, 0), 0xFFFF0000u);
  TIcon png;
  TMemoryStream b(IcoFile({FourBitIcon(16), PngIcon(48)}));
  png.LoadFromStream(b);
  // The 48 x 48 PNG is larger than the 16 x 16 DIB, so it is chosen and decoded.
  EXPECT_EQ(png.Width(), 48);
  EXPECT_EQ(png.Image().pixel(10, 10), 0xFF00FF00u);
}

TEST(Icons, DamagedDataIsRefused) {
  std::string good = IcoFile({FourBitIcon(16)});
  auto patched32 = [&](size_t off, uint32_t v) { std::string s = good; Put32(s, off, v); return s; };
  auto patched16 = [&](size_t off, uint16_t v) { std::string s = good; Put16(s, off, v); return s; };
  std::string badPng = IcoFile({{16, 16, 32, std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, 'x')}});
  std::string shortDib = IcoFile({{16, 16, 4, InfoHeader(200, 400, 4) + std::string(100, '\0')}});
  // Offsets 0, 2 and 4 are reserved, type and count; the first entry starts at 6, with data size
  // at 6 + 8 and data offset at 6 + 12; 22 is the image's first byte, its info header size.
  // shortDib declares 200 x 400 over 100 bytes; badPng has only a PNG signature.
  const std::pair<const char*, std::string> cases[] = {
      {"reserved word", patched16(0, 7)},
      {"unknown type", patched16(2, 3)},
      {"no images", patched16(4, 0)},
      {"directory past the end", patched16(4, 500)},
      {"offset inside the directory", patched32(6 + 12, 4)},
      {"image past the end", patched32(6 + 8, 1u << 30)},
      {"bogus image header", [&] { std::string s = good; Put32(s, 22, 99); return s; }()},
      {"short image", shortDib},
      {"damaged png", badPng},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TIcon icon;
    TMemoryStream ms(bytes);
    EXPECT_THROW(icon.LoadFromStream(ms), EInvalidGraphic);
    // A failed load leaves the icon empty.
    EXPECT_TRUE(icon.Empty());
  }
}

// ---------------------------------------------------------------------------
// JPEG images, made here with libjpeg itself.

struct TestJpegError {
  // pub must stay the first member: libjpeg hands back a pointer to it, and error_exit casts that
  // pointer to the whole struct to reach jump.
  jpeg_error_mgr pub;
  jmp_buf jump;
};

std::string MakeJpeg(int w, int h, bool gray, const std::function<QRgb(int, int)>& colour) {
  jpeg_compress_struct c;
  TestJpegError err;
  c.err = jpeg_std_error(&err.pub);
  // libjpeg's standard error_exit ends the process; this one jumps back to the setjmp below
  // instead.
  err.pub.error_exit = [](j_common_ptr ci) { longjmp(reinterpret_cast<TestJpegError*>(ci->err)->jump, 1); };
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // setjmp returns 0 on the first pass; an error jumps back here with 1, the encoder is destroyed
  // and an empty string returned, which DecodesAndKeepsTheOriginalBytes checks for.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return {};
  }
  jpeg_create_compress(&c);
  // jpeg_mem_dest allocates out and sets size as compression proceeds; out is freed below once
  // copied.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = gray ? 1 : 3;
  c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  // High quality keeps decoded colours within the 40-unit tolerance of Near.
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  // One scanline buffer, reused for every row; greyscale takes the colour's red channel.
  std::vector<JSAMPLE> row(size_t(w) * (gray ? 1 : 3));
  while (c.next_scanline < c.image_height) {
    int y = int(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      QRgb px = colour(x, y);
      if (gray) {
        row[size_t(x)] = JSAMPLE(qRed(px));
      } else {
        row[size_t(3 * x)] = JSAMPLE(qRed(px));
        row[size_t(3 * x + 1)] = JSAMPLE(qGreen(px));
        row[size_t(3 * x + 2)] = JSAMPLE(qBlue(px));
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

std::string RedBlueJpeg() {
  // 16 x 8 split down the middle, each colour filling whole 8 x 8 blocks.
  return MakeJpeg(16, 8, false, [](int x, int) { return x < 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); });
}

// A per-channel tolerance, since JPEG is lossy.
bool Near(QRgb a, QRgb b, int tol = 40) {
  return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
         std::abs(qBlue(a) - qBlue(b)) <= tol;
}

TEST(JpegImages, DecodesAndKeepsTheOriginalBytes) {
  std::string jpeg = RedBlueJpeg();
  ASSERT_FALSE(jpeg.empty());
  // "TAIL" stands for data stored after the image in the same stream.
  TMemoryStream ms(jpeg + "TAIL");
  TJPEGImage img;
  img.LoadFromStream(ms);
  EXPECT_EQ(ms.Position(), int64_t(jpeg.size()));  // stops at the end marker
  ASSERT_EQ(img.Width(), 16);
  ASSERT_EQ(img.Height(), 8);
  EXPECT_TRUE(Near(img.Image().pixel(2, 4), qRgb(255, 0, 0)));
  EXPECT_TRUE(Near(img.Image().pixel(13, 4), qRgb(0, 0, 255)));
  TMemoryStream out;
  img.SaveToStream(out);
  // The original encoded bytes are kept and written back, not a new encoding.
  EXPECT_EQ(out.Bytes(), jpeg);
}

TEST(JpegImages, GreyscaleDecodesToGrey) {
  std::string jpeg = MakeJpeg(8, 8, true, [](int, int) { return qRgb(100, 100, 100); });
  TMemoryStream ms(jpeg);
  TJPEGImage img;
  img.LoadFromStream(ms);
  EXPECT_TRUE(img.Grayscale());
  // A flat grey survives compression almost exactly, hence the tolerance of 3.
  EXPECT_TRUE(Near(img.Image().pixel(3, 3), qRgb(100, 100, 100), 3));
}

TEST(JpegImages, DamagedDataIsRefused) {
  std::string good = RedBlueJpeg();
  // The frame header (SOF0, FF C0) holds the height and width after its
  // length and precision bytes.
  size_t sof = good.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  std::string huge = good;
  // Height and width, big-endian at sof + 5..8, are each set to 0xFD, 0xE8, far beyond what the
  // data describes; zeroWidth zeroes the width alone.
  huge[sof + 5] = char(0xFD);
  huge[sof + 6] = char(0xE8);
  huge[sof + 7] = char(0xFD);
  huge[sof + 8] = char(0xE8);
  std::string zeroWidth = good;
  zeroWidth[sof + 7] = 0;
  zeroWidth[sof + 8] = 0;
  // Cut at 60 bytes the file ends inside its headers; cut at two thirds it ends inside the
  // compressed pixels.
  const std::pair<const char*, std::string> cases[] = {
      {"no start marker", "JFIF but not really"},
      {"start marker only", std::string("\xFF\xD8", 2)},
      {"garbage after the start", std::string("\xFF\xD8", 2) + std::string(64, 'x')},
      {"cut in the header", good.substr(0, 60)},
      {"cut in the pixels", good.substr(0, good.size() * 2 / 3)},
      {"forged huge size", huge},
      {"zero width", zeroWidth},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TJPEGImage img;
    TMemoryStream ms(bytes);
    EXPECT_THROW(img.LoadFromStream(ms), EInvalidGraphic);
    // A refused JPEG leaves the image empty.
    EXPECT_TRUE(img.Empty());
  }
}

// ---------------------------------------------------------------------------
// A picture may not declare far more pixels than its data can describe: a
// few hundred bytes must not make a decoder fill hundreds of megabytes.

// Run-length rows of one colour: runs of 250 pixels and an end of line each.
std::string RleRows(int width, int height, bool rle4) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    // A count byte then a colour byte per run, at most 250 pixels each; 0x11 gives index 1 to both
    // 4-bit pixels of the pair, 0x01 gives index 1 at 8 bits.
    for (int x = 0; x < width; x += 250) rows += std::string{char(std::min(250, width - x)), rle4 ? '\x11' : '\x01'};
    // A zero pair ends the row.
    rows += std::string("\x00\x00", 2);
  }
  // The final pair ends the bitmap.
  return rows + std::string("\x00\x01", 2);
}

std::string RleBitmap(int width, int height, bool rle4, const std::string& bits) {
  // Two entries, black and red, with the image size set to the run data's length.
  const std::string palette = Quad(0, 0, 0) + Quad(255, 0, 0);
  return BmpFile(InfoHeader(width, height, rle4 ? 4 : 8, rle4 ? BI_RLE4 : BI_RLE8, uint32_t(bits.size()), 2) + palette,
                 bits);
}

TEST(PictureSizes, ADeclaredSizeOutOfProportionToTheDataIsRefused) {
  // The bitmap that was met: RLE4 of a few hundred bytes claiming 32273 x 2816
  // (a 363 MB image), with a few runs and then the end of the bitmap.
  std::string runs;
  // 100 runs of 255 pixels, far fewer than 32273 x 2816, then the end of the bitmap.
  for (int i = 0; i < 100; ++i) runs += std::string("\xFF\x11", 2);
  runs += std::string("\x00\x01", 2);
  const std::string met = RleBitmap(32273, 2816, true, runs);
  ASSERT_LT(met.size(), 400u);

  // A JPEG whose frame header is patched to 8000 x 8000 pixels: the rest of
  // its bytes describe 16 x 8.
  std::string bigJpeg = RedBlueJpeg();
  const size_t sof = bigJpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Height and width are each written big-endian as 8000.
  for (size_t off : {sof + 5, sof + 7}) {
    bigJpeg[off] = char(8000 >> 8);
    bigJpeg[off + 1] = char(8000 & 0xFF);
  }
  // A PNG icon whose header claims 30000 x 30000.
  std::string png = PngIcon(16).data;
  // Offsets 16 and 20 are the width and height in the PNG header chunk, each written as 30000 in
  // four big-endian bytes.
  for (size_t off : {16u, 20u}) {
    png[off] = 0;
    png[off + 1] = 0;
    png[off + 2] = char(30000 >> 8);
    png[off + 3] = char(30000 & 0xFF);
  }
  // Wrapped in an icon so the icon loader is the one that meets it.
  const std::string bigPngIcon = IcoFile({{16, 16, 32, png}});

  // What a sound file of that size holds loads: rows of runs (about 115
  // pixels a byte) and a uniform JPEG, both past the size taken at any rate.
  const std::string rle8 = RleBitmap(2400, 2000, false, RleRows(2400, 2000, false));
  const std::string rle4 = RleBitmap(2400, 2000, true, RleRows(2400, 2000, true));
  const std::string uniformJpeg = MakeJpeg(2200, 2200, false, [](int, int) { return qRgb(250, 250, 250); });

  const struct {
    const char* name;
    const std::string& bytes;
    // Each case builds its own graphic through a captureless lambda converted to this pointer, so
    // one loop covers bitmaps, JPEGs and icons.
    std::unique_ptr<TGraphic> (*make)();
    // Whether the data is sound for its size and must load, or must be refused, leaving the
    // graphic empty.
    bool loads;
  } cases[] = {
      {"rle4 bitmap that was met", met, [] { return std::unique_ptr<TGraphic>(new TBitmap); }, false},
      {"rle8 claiming 9000 x 9000", RleBitmap(9000, 7000, false, runs),
       [] { return std::unique_ptr<TGraphic>(new TBitmap); }, false},
      {"jpeg claiming 8000 x 8000", bigJpeg, [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }, false},
      {"png icon claiming 30000 x 30000", bigPngIcon, [] { return std::unique_ptr<TGraphic>(new TIcon); }, false},
      {"rle8 of 2400 x 2000 runs", rle8, [] { return std::unique_ptr<TGraphic>(new TBitmap); }, true},
      {"rle4 of 2400 x 2000 runs", rle4, [] { return std::unique_ptr<TGraphic>(new TBitmap); }, true},
      {"uniform jpeg of 2200 x 2200", uniformJpeg, [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TGraphic> g = c.make();
    TMemoryStream ms(c.bytes);
    if (c.loads) {
      ASSERT_NO_THROW(g->LoadFromStream(ms));
      EXPECT_FALSE(g->Empty());
    } else {
      EXPECT_THROW(g->LoadFromStream(ms), EInvalidGraphic);
      EXPECT_TRUE(g->Empty());
    }
  }
  // The same bitmap inside a packed DIB, as a metafile record or a blob
  // carries it, meets the same check.
  TBitmap dib;
  // Dropping the 14-byte file header leaves the info header and its two-entry palette (40 + 8
  // bytes), with the run data from byte 48.
  const std::string packed = met.substr(14);
  EXPECT_THROW(dib.LoadFromDib(TDibView{reinterpret_cast<const uint8_t*>(packed.data()), 40 + 8,
                                        reinterpret_cast<const uint8_t*>(packed.data()) + 48, packed.size() - 48}),
               EInvalidGraphic);
}

// ---------------------------------------------------------------------------
// The picture holder

TEST(Pictures, LoadFromFileChoosesTheClassByExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Paths are built as ANSI strings with a forward slash; QTemporaryDir removes the folder when
  // dir goes out of scope.
  AnsiString folder = FileSystemToAnsi(dir.path().toStdString()) + "/";
  TBitmap bmp(5, 4);
  bmp.SaveToFile(folder + "a.bmp");
  // The extension's case is ignored: .JPG still gives TJPEGImage.
  WriteFileAtomic(folder + "b.JPG", RedBlueJpeg());
  WriteFileAtomic(folder + "c.ico", IcoFile({FourBitIcon(16)}));
  TPicture pic;
  pic.LoadFromFile(folder + "a.bmp");
  // ClassName reports the graphic class the extension chose.
  EXPECT_STREQ(pic.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(pic.Width(), 5);
  pic.LoadFromFile(folder + "b.JPG");
  EXPECT_STREQ(pic.Graphic()->ClassName(), "TJPEGImage");
  pic.LoadFromFile(folder + "c.ico");
  EXPECT_STREQ(pic.Graphic()->ClassName(), "TIcon");
  EXPECT_EQ(pic.Height(), 16);
}

TEST(Pictures, AFailedLoadKeepsThePictureItHad) {
  QTemporaryDir dir;
  AnsiString folder = FileSystemToAnsi(dir.path().toStdString()) + "/";
  // bad.bmp has a bitmap extension but bad data; .xyz names no known graphic class.
  WriteFileAtomic(folder + "bad.bmp", "BM nonsense");
  WriteFileAtomic(folder + "x.xyz", "whatever");
  TPicture pic;
  pic.Bitmap().SetSize(3, 3);
  EXPECT_THROW(pic.LoadFromFile(folder + "bad.bmp"), EInvalidGraphic);
  EXPECT_THROW(pic.LoadFromFile(folder + "x.xyz"), EInvalidGraphic);
  ASSERT_NE(pic.Graphic(), nullptr);
  // Both failures leave the 3 x 3 bitmap in place.
  EXPECT_EQ(pic.Width(), 3);
}

TEST(Pictures, AssignMakesAnIndependentCopy) {
  TPicture a;
  a.Bitmap().SetSize(4, 4);
  TPicture b;
  b.Assign(a);
  // Resizing the copy must not touch a.
  b.Bitmap().SetSize(8, 8);
  EXPECT_EQ(a.Width(), 4);
  EXPECT_EQ(b.Width(), 8);
  TPicture empty;
  // Assigning an empty picture empties the target.
  b.Assign(empty);
  EXPECT_TRUE(b.Empty());
}

}  // namespace

TEST(BitmapFiles, SizeSetOneSideAtATimeIsKept) {
  TBitmap b;
  // One side alone is kept although the bitmap stays empty until the other side is set.
  b.SetWidth(8);
  EXPECT_EQ(b.Width(), 8);
  EXPECT_TRUE(b.Empty());
  b.SetHeight(8);
  EXPECT_EQ(b.Width(), 8);
  EXPECT_EQ(b.Height(), 8);
  EXPECT_FALSE(b.Empty());
}
