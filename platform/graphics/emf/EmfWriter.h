// Low-level enhanced-metafile writer: appends records to a byte buffer,
// keeps the record count, the handle table and the union of drawing bounds,
// and finishes the file with EMR_EOF and a complete EMR_HEADER.
//
// It knows nothing about device state: the recording device (EmfRecorder.h)
// decides what to write and computes the bounds; the WMF converter uses it
// the same way. Each writer is independent, so any number can be open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/graphics/emf/EmfFormat.h"

class TEmfWriter {
 public:
  TEmfWriter();
  ~TEmfWriter();
  TEmfWriter(const TEmfWriter&) = delete;
  TEmfWriter& operator=(const TEmfWriter&) = delete;

  // Appends a record of the given type and byte size (rounded up to a
  // multiple of 4), zero-filled, with its type and size written. The pointer
  // is valid until the next append.
  uint8_t* Append(uint32_t type, uint32_t size);

  // Adds inclusive device-unit bounds to the header's bounds.
  void AddBounds(const TRect& bounds) { bounds_ = emf::UnionBounds(bounds_, bounds); }
  const TRect& Bounds() const { return bounds_; }

  // Handle table: index 0 is reserved for the metafile itself. A freed index
  // is reused by the next object, as GDI does.
  uint32_t NewHandle();
  void FreeHandle(uint32_t index);

  // --- Record helpers
  void WriteU32Record(uint32_t type, uint32_t value);             // 12-byte records
  void WritePointRecord(uint32_t type, int32_t x, int32_t y);     // MOVETOEX, LINETO, ORG/EXT
  void WriteRectRecord(uint32_t type, const TRect& r);           // RECTANGLE, ELLIPSE, clip rects
  void WriteRoundRect(const TRect& box, int32_t cornerW, int32_t cornerH);
  void WriteSaveDC() { Append(EMR_SAVEDC, 8); }
  void WriteRestoreDC(int32_t relative) { WriteU32Record(EMR_RESTOREDC, uint32_t(relative)); }
  void WriteSetWorldTransform(const emf::XForm& x);
  void WriteModifyWorldTransform(const emf::XForm& x, uint32_t mode);
  void WriteCreateFont(uint32_t handle, const LOGFONTW& lf);
  void WriteCreatePen(uint32_t handle, const LOGPEN& lp);
  void WriteExtCreatePen(uint32_t handle, uint32_t style, uint32_t width, const LOGBRUSH& lb,
                         std::span<const uint32_t> styleEntries = {});
  void WriteCreateBrush(uint32_t handle, const LOGBRUSH& lb);
  // A pattern brush from a DIB (EMR_CREATEDIBPATTERNBRUSHPT).
  void WriteCreateDibPatternBrush(uint32_t handle, const TDibView& dib, uint32_t usage);
  void WriteSelectObject(uint32_t handle) { WriteU32Record(EMR_SELECTOBJECT, handle); }
  void WriteDeleteObject(uint32_t handle) { WriteU32Record(EMR_DELETEOBJECT, handle); }
  // Polylines, polygons and Béziers; the 16-bit form is chosen when every
  // point fits. type is the 32-bit type (EMR_POLYLINE, EMR_POLYGON,
  // EMR_POLYBEZIER, EMR_POLYLINETO, EMR_POLYBEZIERTO).
  void WritePoly(uint32_t type, const TRect& bounds, std::span<const TPoint> points);
  // EMR_POLYPOLYGON / EMR_POLYPOLYLINE (16-bit when every point fits).
  void WritePolyPoly(uint32_t type, const TRect& bounds, std::span<const uint32_t> counts,
                     std::span<const TPoint> points);
  // Text with one advance per UTF-16 unit (dx may be empty: no advances).
  void WriteExtTextOutW(const TRect& bounds, TPoint reference, uint32_t options, const TRect& rect,
                        std::u16string_view text, std::span<const int32_t> dx);
  void WriteStretchDIBits(const TRect& bounds, const TRect& dest, const TRect& src, const TDibView& dib,
                          uint32_t usage, uint32_t rop);
  // EMR_BITBLT without a source bitmap: a pattern or constant operation
  // (PATCOPY fills with the selected brush) on the destination rectangle.
  void WritePatBlt(const TRect& bounds, const TRect& dest, uint32_t rop);
  // EMR_EXTSELECTCLIPRGN from device-unit rectangles (none with RGN_COPY:
  // back to no clip region).
  void WriteExtSelectClipRgn(std::span<const TRect> rects, uint32_t mode);
  void WriteFillRgn(const TRect& bounds, uint32_t brushHandle, std::span<const TRect> rects);
  void WriteComment(std::string_view data);

  uint32_t RecordCount() const { return records_; }
  size_t ByteCount() const { return buf_.size(); }

  // A point in the recording that what was drawn after it can be taken back
  // to.
  struct Mark {
    size_t bytes = 0;
    uint32_t records = 0;
    TRect bounds = emf::kEmptyBounds;
  };
  Mark Here() const { return {buf_.size(), records_, bounds_}; }
  // Takes back what was drawn since the mark: the records that paint go,
  // those that set state (objects, attributes, saved states, clipping, the
  // position a line moved to) stay, so the records that follow play as they
  // were recorded; the bounds are the mark's again. False when nothing was
  // taken back (a mark of another recording takes nothing).
  bool TakeBackDrawingSince(const Mark& mark);

  // Writes EMR_EOF and the header and hands over the bytes; the writer then
  // starts afresh. frame is in hundredths of a millimetre.
  std::string Finish(const TRect& frame);

 private:
  void PutRgnData(uint8_t* p, std::span<const TRect> rects);
  std::string buf_;
  uint32_t records_ = 0;
  TRect bounds_ = emf::kEmptyBounds;
  std::vector<uint32_t> freeHandles_;
  uint32_t nextHandle_ = 1;
};

// The frame, in hundredths of a millimetre, of a picture of the given pixel
// size at 96 pixels per inch; and the pixel size of a frame. Both round to
// the nearest unit, so a pixel size survives the round trip exactly.
TRect PixelsToFrame(int widthPx, int heightPx);
int FrameToPixels(int64_t hundredthsOfMm);
