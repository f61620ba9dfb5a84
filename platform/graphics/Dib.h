// Device-independent bitmaps: the header records of the published bitmap
// format, a non-owning view of a DIB (header + colour table, and the pixel
// bits, which metafile records keep apart), and the one checked decoder that
// bitmaps, bitmap output calls and metafile players share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QImage>

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t DIB_RGB_COLORS = 0;
inline constexpr uint32_t DIB_PAL_COLORS = 1;

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  uint16_t bfType = 0x4D42;  // "BM"
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // negative: top-down rows
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

// A DIB as two byte ranges: info = BITMAPINFOHEADER (or a larger V4/V5
// header, or the old 12-byte core header) followed by the bit-field masks
// and the colour table; bits = the pixel rows. Nothing is owned.
struct TDibView {
  const uint8_t* info = nullptr;
  size_t infoSize = 0;
  const uint8_t* bits = nullptr;
  size_t bitsSize = 0;
};

// An owned DIB, e.g. the pattern of a brush or a bitmap prepared for output.
struct TDib {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  TDibView View() const { return {info.data(), info.size(), bits.data(), bits.size()}; }
  int Width() const;
  int Height() const;  // always positive
};

// The info header sizes the format knows: the old core header (12), the
// plain header (40) and its later extensions (52, 56, 64, 108, 124).
inline constexpr bool IsKnownDibHeaderSize(uint32_t n) {
  return n == 12 || n == 40 || n == 52 || n == 56 || n == 64 || n == 108 || n == 124;
}

// Largest pixel count a decoder or a bitmap accepts (8192 x 8192, 256 MB at
// 32 bits a pixel), whatever the data: guards against forged sizes.
inline constexpr int64_t kMaxDibPixels = int64_t(1) << 26;
// Pixel count up to which a compressed picture is taken at any rate of
// compression (2048 x 2048, 16 MB); beyond it the data must be in proportion
// to the size declared, so that a file of a few bytes cannot make a decoder
// fill hundreds of megabytes.
inline constexpr int64_t kFreeImagePixels = int64_t(1) << 22;
// Most pixels a byte of run-length data can describe: a run of 255 pixels
// takes two bytes; twice that allows for the other escapes.
inline constexpr int64_t kRlePixelsPerByte = 256;
// True when width x height pixels are within the cap and either small or
// described by dataBytes bytes at no more than pixelsPerByte pixels each.
bool ImageSizeIsSane(int64_t width, int64_t height, uint64_t dataBytes, int64_t pixelsPerByte);

// Decodes a DIB of 1, 4, 8, 16, 24 or 32 bits (BI_RGB, BI_BITFIELDS; RLE4 and
// RLE8 too), bottom-up or top-down, into a QImage (Format_RGB32, or
// Format_Indexed8 never: always 32-bit, row 0 at the top). DIB_PAL_COLORS
// tables are read as palette indexes into a grey ramp, since there is no
// logical palette here. Every size and count is checked against the bytes
// given; damaged data raises EInvalidGraphic. The bit depth found is stored
// in *bitCount when it is given.
QImage DecodeDib(const TDibView& dib, uint32_t usage = DIB_RGB_COLORS, int* bitCount = nullptr);

// Encodes an image as a bottom-up BI_RGB DIB of 1, 4, 8, 16 (5-5-5), 24 or
// 32 bits (the reserved byte holding alpha). The indexed depths use palette
// (nearest colour for pixels not in it), or a palette made from the image's
// colours when palette is null or empty.
TDib EncodeDib(const QImage& image, int bitCount = 24, const std::vector<QRgb>* palette = nullptr);
// The whole DIB as one block (info followed by bits), as a packed DIB or a
// bitmap file body holds it.
std::vector<uint8_t> PackDib(const TDib& dib);
