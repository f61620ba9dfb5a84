// The enhanced-metafile record format: record type numbers, the fixed sizes
// and field offsets of the records this layer writes or interprets, and
// little-endian access to record bytes. Everything here follows the published
// EMF layouts; records are sequences of 32-bit little-endian fields, each
// record starting with its type and its size in bytes (a multiple of 4).
#pragma once

#include <cstdint>
#include <cstring>
#include <algorithm>

#include "platform/graphics/GraphicsObjects.h"
#include "platform/system/LittleEndian.h"

// Record types.
enum : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPPERFLAGS = 16,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETCOLORADJUSTMENT = 23,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26,
  EMR_MOVETOEX = 27,
  EMR_SETMETARGN = 28,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_SELECTPALETTE = 48,
  EMR_CREATEPALETTE = 49,
  EMR_SETPALETTEENTRIES = 50,
  EMR_RESIZEPALETTE = 51,
  EMR_REALIZEPALETTE = 52,
  EMR_EXTFLOODFILL = 53,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_FLATTENPATH = 65,
  EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_GDICOMMENT = 70,
  EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73,
  EMR_PAINTRGN = 74,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78,
  EMR_PLGBLT = 79,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_POLYDRAW16 = 92,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_POLYTEXTOUTA = 96,
  EMR_POLYTEXTOUTW = 97,
};

// Constants of the record fields that the drawing layer does not already
// name (GraphicsObjects.h, DeviceContext.h and Dib.h hold the common GDI
// ones). They live in their own namespace so that they never collide.
namespace emf {

inline constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
inline constexpr uint32_t kVersion = 0x10000;
inline constexpr uint32_t kStockObject = 0x80000000;  // stock object handles: kStockObject + n

// Stock objects.
enum : uint32_t {
  WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
  NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10,
  ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14,
  DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17, DC_BRUSH = 18, DC_PEN = 19,
};

inline constexpr uint32_t ETO_NO_RECT = 0x0100;
inline constexpr uint32_t GM_COMPATIBLE = 1;
enum : uint32_t { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4 };

// Pen style bits beyond the basic styles.
enum : uint32_t {
  PS_USERSTYLE = 7, PS_ALTERNATE = 8,
  PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00,
  PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000,
  PS_GEOMETRIC = 0x10000, PS_TYPE_MASK = 0xF0000,
};
inline constexpr uint32_t BS_DIBPATTERN = 5;
inline constexpr uint32_t BI_JPEG = 4, BI_PNG = 5;

// Raster operations beyond the common ones.
enum : uint32_t {
  SRCERASE = 0x00440328, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
  MERGEPAINT = 0x00BB0226, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049, DSTINVERT = 0x00550009,
};

// Reference device of recorded metafiles: exactly 96 pixels per inch
// (480 pixels per 127 mm), so pixel sizes survive the trip through the
// frame's hundredths of a millimetre.
inline constexpr int32_t kRefDeviceCx = 1920, kRefDeviceCy = 1440;
inline constexpr int32_t kRefMillimetersCx = 508, kRefMillimetersCy = 381;

// Fixed sizes of the records (bytes, type and size fields included).
inline constexpr uint32_t kHeaderBaseSize = 88;     // up to and including szlMillimeters
inline constexpr uint32_t kHeaderSize = 108;        // with the pixel-format and micrometre extensions
inline constexpr uint32_t kLogFontSize = 92;        // LOGFONTW
inline constexpr uint32_t kFontRecordMin = 12 + kLogFontSize;
inline constexpr uint32_t kExtTextOutFixed = 76;    // EXTTEXTOUTW/A up to the end of the text header
inline constexpr uint32_t kStretchDIBitsFixed = 80;
inline constexpr uint32_t kBitBltFixed = 100;
inline constexpr uint32_t kStretchBltFixed = 108;
inline constexpr uint32_t kExtCreatePenFixed = 52;
inline constexpr uint32_t kRgnDataHeaderSize = 32;
inline constexpr uint32_t kEofSize = 20;

// The record fields by their EMF types (LittleEndian.h). Callers have checked
// the bounds.
inline uint32_t U32(const uint8_t* p) { return GetLE<uint32_t>(p); }
inline int32_t I32(const uint8_t* p) { return GetLE<int32_t>(p); }
inline uint16_t U16(const uint8_t* p) { return GetLE<uint16_t>(p); }
inline int16_t I16(const uint8_t* p) { return GetLE<int16_t>(p); }
inline float F32(const uint8_t* p) { return GetLE<float>(p); }
inline void PutU32(uint8_t* p, uint32_t v) { PutLE(p, v); }
inline void PutI32(uint8_t* p, int32_t v) { PutLE(p, v); }
inline void PutU16(uint8_t* p, uint16_t v) { PutLE(p, v); }
inline void PutI16(uint8_t* p, int16_t v) { PutLE(p, v); }
inline void PutF32(uint8_t* p, float v) { PutLE(p, v); }

// Rectangles as records store them (left, top, right, bottom). Record bounds
// are inclusive of their right and bottom edges; {0, 0, -1, -1} is "nothing".
inline TRect ReadRect(const uint8_t* p) { return TRect(I32(p), I32(p + 4), I32(p + 8), I32(p + 12)); }
inline void PutRect(uint8_t* p, const TRect& r) {
  PutI32(p, r.Left); PutI32(p + 4, r.Top); PutI32(p + 8, r.Right); PutI32(p + 12, r.Bottom);
}
inline constexpr TRect kEmptyBounds{0, 0, -1, -1};
inline bool IsEmptyBounds(const TRect& r) { return r.Right < r.Left || r.Bottom < r.Top; }
// Smallest inclusive box holding both; an empty one does not count.
inline TRect UnionBounds(const TRect& a, const TRect& b) {
  if (IsEmptyBounds(a)) return b;
  if (IsEmptyBounds(b)) return a;
  return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom));
}

// Affine transform as records store it: x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
struct XForm {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  bool operator==(const XForm&) const = default;
};
inline XForm ReadXForm(const uint8_t* p) {
  return {F32(p), F32(p + 4), F32(p + 8), F32(p + 12), F32(p + 16), F32(p + 20)};
}
inline void PutXForm(uint8_t* p, const XForm& x) {
  PutF32(p, x.m11); PutF32(p + 4, x.m12); PutF32(p + 8, x.m21); PutF32(p + 12, x.m22);
  PutF32(p + 16, x.dx); PutF32(p + 20, x.dy);
}

// The logical font of a font record (face name always terminated on read).
LOGFONTW ReadLogFont(const uint8_t* p);
inline void PutLogFont(uint8_t* p, const LOGFONTW& lf) { std::memcpy(p, &lf, kLogFontSize); }

}  // namespace emf
