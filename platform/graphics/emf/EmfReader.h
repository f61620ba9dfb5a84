// Reading enhanced metafiles safely: the header, the record chain and every
// offset and count inside the records this layer interprets are checked
// against the bytes there are before anything is used. A damaged file raises
// EInvalidGraphic with a message naming what is wrong; nothing reads past the
// data and no size taken from the file drives an allocation unchecked.
//
// The parsed views below point into the record bytes; they stay valid as
// long as those bytes do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/emf/EmfFormat.h"
#include "platform/system/AnsiString.h"

// The metafile messages (Italian, cp1252); "%s" stands for the detail.
namespace EmfMessages {
inline constexpr const char* Invalid = "Metafile non valido: %s";
inline constexpr const char* Unknown = "Formato di metafile sconosciuto";
}  // namespace EmfMessages

// What the header says.
struct TEmfHeader {
  TRect bounds;        // inclusive, device units of the reference device
  TRect frame;         // inclusive, hundredths of a millimetre
  uint32_t nBytes = 0;
  uint32_t nRecords = 0;
  uint16_t nHandles = 0;
  TSize device;        // reference device, pixels
  TSize millimeters;   // reference device, millimetres
  uint32_t headerSize = 0;
};

// The length an enhanced metafile claims, from its first bytes: 0 when the
// bytes do not start like one (no header type or signature). Raises
// EInvalidGraphic when they do but the claim is impossible.
uint32_t EmfClaimedSize(const uint8_t* data, size_t available);

// Checks a whole metafile: header, chain of records (each size >= 8, a
// multiple of 4, inside the file), the record count, the final EMR_EOF, and
// the contents of every record a player interprets. size must equal the
// header's nBytes. Raises EInvalidGraphic.
TEmfHeader ValidateEmf(const uint8_t* data, size_t size);
// Header fields only, from bytes already validated.
TEmfHeader ReadEmfHeader(const uint8_t* data);

// Text record (EMR_EXTTEXTOUTW, EMR_EXTTEXTOUTA).
struct TEmfTextView {
  TRect bounds;          // inclusive device units
  TPoint reference;      // logical units
  uint32_t options = 0;  // ETO_*
  TRect rect;            // clip / opaque rectangle, logical units
  uint32_t count = 0;    // characters
  bool wide = true;      // UTF-16 (W) or 8-bit (A)
  bool pdy = false;      // the advances come in x/y pairs
  const uint8_t* chars = nullptr;
  const uint8_t* dx = nullptr;  // nullptr: no advances recorded

  char16_t Char(uint32_t i) const {
    return wide ? char16_t(emf::U16(chars + 2 * i)) : AnsiCharToUnicode(chars[i]);
  }
  // Horizontal advance of character i (0 when none were recorded).
  int32_t Dx(uint32_t i) const { return dx ? emf::I32(dx + (pdy ? 8 : 4) * i) : 0; }
  int32_t Dy(uint32_t i) const { return dx && pdy ? emf::I32(dx + 8 * i + 4) : 0; }
  std::u16string Text() const;
  // The text in the engine's 8-bit code page.
  AnsiString AnsiText() const;
};
// false when the record is too short or its offsets or counts leave it.
bool ParseTextRecord(const uint8_t* rec, uint32_t size, TEmfTextView& out);

// Bitmap record (EMR_STRETCHDIBITS, EMR_BITBLT, EMR_STRETCHBLT). dest and
// src hold x, y, width, height in Left, Top, Right, Bottom (widths may be
// negative: mirrored output).
struct TEmfBitmapView {
  uint32_t type = 0;
  TRect bounds;
  int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
  int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
  uint32_t rop = 0;
  uint32_t usage = 0;
  bool hasSource = false;  // a DIB is carried
  TDibView dib;
  emf::XForm xformSrc;     // BITBLT / STRETCHBLT only
  uint32_t bkColorSrc = 0;
};
bool ParseBitmapRecord(const uint8_t* rec, uint32_t size, TEmfBitmapView& out);
// The header, colour table and pixel bytes a DIB claims are all there, and
// its size is sane (uncompressed and bit-field DIBs; other compressions are
// only checked for their header).
bool DibIsSound(const TDibView& dib);

// Region data of the clip and region records: nCount rectangles (exclusive
// right and bottom, device units).
struct TEmfRegionView {
  uint32_t count = 0;
  const uint8_t* rects = nullptr;
  TRect Rect(uint32_t i) const { return emf::ReadRect(rects + 16 * i); }
};
bool ParseRegionData(const uint8_t* p, uint32_t cb, TEmfRegionView& out);

// True for the record types that carry a bounding rectangle right after
// their type and size (the drawing records).
bool EmfRecordHasBounds(uint32_t type);
