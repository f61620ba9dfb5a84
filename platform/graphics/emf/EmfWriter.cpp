/*
 * Builds an enhanced metafile in one growing byte buffer. Each Write helper calls Append for a
 * zero-filled, 4-aligned record that already carries its type and size, then fills the remaining
 * fields at fixed offsets. The header slot is reserved at construction and filled only by Finish,
 * which appends EMR_EOF, writes the counts, bounds and frame, copies the bytes out and opens a new
 * header. TakeBackDrawingSince compacts the buffer after a Mark so that only state-setting records
 * remain. Buffers come from a per-thread pool and go back to it on destruction, and freed handle
 * indices are reused lowest first.
 */
#include "platform/graphics/emf/EmfWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace emf;

namespace {

// Rounds up to a multiple of 4, e.g. 13 gives 16 and 16 stays 16.
constexpr uint32_t Pad4(size_t n) { return uint32_t((n + 3) & ~size_t(3)); }

// An empty span gives true, so an empty poly gets the 16-bit record type.
bool Fits16(std::span<const TPoint> points) {
  for (const TPoint& p : points)
    if (p.x < INT16_MIN || p.x > INT16_MAX || p.y < INT16_MIN || p.y > INT16_MAX) return false;
  return true;
}

// Types without a 16-bit form come back unchanged.
uint32_t Type16(uint32_t type) {
  switch (type) {
    case EMR_POLYBEZIER: return EMR_POLYBEZIER16;
    case EMR_POLYGON: return EMR_POLYGON16;
    case EMR_POLYLINE: return EMR_POLYLINE16;
    case EMR_POLYBEZIERTO: return EMR_POLYBEZIERTO16;
    case EMR_POLYLINETO: return EMR_POLYLINETO16;
    case EMR_POLYPOLYLINE: return EMR_POLYPOLYLINE16;
    case EMR_POLYPOLYGON: return EMR_POLYPOLYGON16;
    default: return type;
  }
}

// The 16-bit form writes two int16 per point (4 bytes). The 32-bit form copies the points' memory
// as is, 8 bytes each, which takes TPoint to be x then y as 32-bit values.
void PutPoints(uint8_t* p, std::span<const TPoint> points, bool small) {
  if (small) {
    for (const TPoint& pt : points) {
      PutI16(p, int16_t(pt.x));
      PutI16(p + 2, int16_t(pt.y));
      p += 4;
    }
  } else if (!points.empty()) {
    std::memcpy(p, points.data(), points.size() * 8);
  }
}

// Spare record buffers of this thread. A recording grows in memory that is
// already mapped (fresh pages are costly to fault in, and a page's records
// grow by doubling), and the finished metafile is copied out at its exact
// size, so a kept page holds no slack. Each open writer owns its buffer;
// the pool only keeps a few idle ones.
struct SpareBuffers {
  std::vector<std::string> idle;
};
// Each thread has its own pool, so no locking is needed. A writer destroyed on another thread
// gives its buffer to that thread's pool.
thread_local SpareBuffers spare;
constexpr size_t kMaxIdleBuffers = 4;
constexpr size_t kMaxKeptCapacity = size_t(8) << 20;
constexpr size_t kFirstCapacity = size_t(64) << 10;

// The most recently returned idle buffer is reused: cleared, but keeping its capacity. Without
// one, a new buffer reserves 64 KiB.
std::string TakeBuffer() {
  if (!spare.idle.empty()) {
    std::string b = std::move(spare.idle.back());
    spare.idle.pop_back();
    b.clear();
    return b;
  }
  std::string b;
  b.reserve(kFirstCapacity);
  return b;
}

// A buffer is kept only when its capacity is between 64 KiB and 8 MiB and fewer than 4 are idle. A
// 16 MiB buffer, for example, is freed along with the writer.
void GiveBack(std::string& b) {
  if (b.capacity() >= kFirstCapacity && b.capacity() <= kMaxKeptCapacity && spare.idle.size() < kMaxIdleBuffers)
    spare.idle.push_back(std::move(b));
}

}  // namespace

// The header goes first so that every later record follows it; records_ is 1 from here on.
TEmfWriter::TEmfWriter() : buf_(TakeBuffer()) {
  Append(EMR_HEADER, kHeaderSize);  // filled by Finish
}

TEmfWriter::~TEmfWriter() { GiveBack(buf_); }

// resize can move buf_, so pointers returned earlier are stale after this. Fields left unwritten
// read 0. The header and EOF records are counted in records_ like any other.
uint8_t* TEmfWriter::Append(uint32_t type, uint32_t size) {
  size = Pad4(size);
  const size_t at = buf_.size();
  buf_.resize(at + size);  // zero-fills
  auto* p = reinterpret_cast<uint8_t*>(buf_.data() + at);
  PutU32(p, type);
  PutU32(p + 4, size);
  ++records_;
  return p;
}

namespace {

// Records that change the state later records play in, and paint nothing.
bool SetsStateOnly(uint32_t type) {
  // Comments are counted as state here, so they survive a take-back.
  switch (type) {
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: case EMR_SETMAPPERFLAGS: case EMR_SETMAPMODE: case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE: case EMR_SETROP2: case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN:
    case EMR_SETCOLORADJUSTMENT: case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR: case EMR_OFFSETCLIPRGN:
    case EMR_MOVETOEX: case EMR_SETMETARGN: case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT:
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: case EMR_SAVEDC: case EMR_RESTOREDC:
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM: case EMR_SELECTOBJECT: case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT: case EMR_DELETEOBJECT: case EMR_SELECTPALETTE: case EMR_CREATEPALETTE:
    case EMR_SETPALETTEENTRIES: case EMR_RESIZEPALETTE: case EMR_REALIZEPALETTE: case EMR_SETARCDIRECTION:
    case EMR_SETMITERLIMIT: case EMR_GDICOMMENT: case EMR_EXTSELECTCLIPRGN: case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_EXTCREATEPEN:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TEmfWriter::TakeBackDrawingSince(const Mark& mark) {
  // A mark before the header, past the end, or claiming more records than exist is refused, and
  // nothing changes.
  if (mark.bytes < kHeaderSize || mark.bytes > buf_.size() || mark.records > records_) return false;
  auto* base = reinterpret_cast<uint8_t*>(buf_.data());
  size_t to = mark.bytes;
  uint32_t kept = 0;
  // Kept records are slid down over dropped ones. The ranges can overlap, hence memmove.
  for (size_t at = mark.bytes; at + 8 <= buf_.size();) {
    const uint32_t type = U32(base + at);
    const uint32_t size = U32(base + at + 4);
    if (size < 8 || size > buf_.size() - at) break;  // written here: cannot happen
    if (SetsStateOnly(type) || type == EMR_LINETO) {
      if (to != at) std::memmove(base + to, base + at, size);
      // A line is taken back, the position it leaves is not.
      if (type == EMR_LINETO) PutU32(base + to, EMR_MOVETOEX);
      to += size;
      ++kept;
    }
    at += size;
  }
  // If only state records followed the mark, nothing moved, to equals the size, and the result is
  // false.
  const bool took = to != buf_.size();
  buf_.resize(to);
  // Dropped records leave no gaps in the count: it is the mark's count plus those kept.
  records_ = mark.records + kept;
  bounds_ = mark.bounds;
  return took;
}

// The chosen index is removed by moving the last entry into its slot. freeHandles_ is therefore
// unordered, and min_element scans it on every call.
uint32_t TEmfWriter::NewHandle() {
  if (!freeHandles_.empty()) {
    // Lowest free index first, as GDI hands them out.
    auto it = std::min_element(freeHandles_.begin(), freeHandles_.end());
    uint32_t h = *it;
    *it = freeHandles_.back();
    freeHandles_.pop_back();
    return h;
  }
  // nextHandle_ starts at 1, so index 0 is never handed out.
  return nextHandle_++;
}

void TEmfWriter::FreeHandle(uint32_t index) {
  // Index 0 and indices never issued are ignored.
  if (index > 0 && index < nextHandle_) freeHandles_.push_back(index);
}

// 8 bytes of type and size, then the single value at offset 8.
void TEmfWriter::WriteU32Record(uint32_t type, uint32_t value) {
  PutU32(Append(type, 12) + 8, value);
}

void TEmfWriter::WritePointRecord(uint32_t type, int32_t x, int32_t y) {
  uint8_t* p = Append(type, 16);
  PutI32(p + 8, x);
  PutI32(p + 12, y);
}

void TEmfWriter::WriteRectRecord(uint32_t type, const TRect& r) { PutRect(Append(type, 24) + 8, r); }

void TEmfWriter::WriteRoundRect(const TRect& box, int32_t cornerW, int32_t cornerH) {
  uint8_t* p = Append(EMR_ROUNDRECT, 32);
  PutRect(p + 8, box);
  PutI32(p + 24, cornerW);
  PutI32(p + 28, cornerH);
}

void TEmfWriter::WriteSetWorldTransform(const XForm& x) { PutXForm(Append(EMR_SETWORLDTRANSFORM, 32) + 8, x); }

void TEmfWriter::WriteModifyWorldTransform(const XForm& x, uint32_t mode) {
  uint8_t* p = Append(EMR_MODIFYWORLDTRANSFORM, 36);
  PutXForm(p + 8, x);
  PutU32(p + 32, mode);
}

void TEmfWriter::WriteCreateFont(uint32_t handle, const LOGFONTW& lf) {
  uint8_t* p = Append(EMR_EXTCREATEFONTINDIRECTW, kFontRecordMin);
  PutU32(p + 8, handle);
  PutLogFont(p + 12, lf);
}

void TEmfWriter::WriteCreatePen(uint32_t handle, const LOGPEN& lp) {
  uint8_t* p = Append(EMR_CREATEPEN, 28);
  PutU32(p + 8, handle);
  PutU32(p + 12, lp.lopnStyle);
  PutI32(p + 16, lp.lopnWidth.x);
  PutI32(p + 20, lp.lopnWidth.y);
  PutU32(p + 24, lp.lopnColor);
}

// The style entries follow the fixed part, and their count is at offset 48. Two entries, for
// example, add 8 bytes.
void TEmfWriter::WriteExtCreatePen(uint32_t handle, uint32_t style, uint32_t width, const LOGBRUSH& lb,
                                   std::span<const uint32_t> styleEntries) {
  uint8_t* p = Append(EMR_EXTCREATEPEN, uint32_t(kExtCreatePenFixed + 4 * styleEntries.size()));
  PutU32(p + 8, handle);
  // No pattern bitmap: offBmi, cbBmi, offBits, cbBits stay 0.
  PutU32(p + 28, style);
  PutU32(p + 32, width);
  PutU32(p + 36, lb.lbStyle);
  PutU32(p + 40, lb.lbColor);
  PutU32(p + 44, lb.lbHatch);
  PutU32(p + 48, uint32_t(styleEntries.size()));
  for (size_t i = 0; i < styleEntries.size(); ++i) PutU32(p + 52 + 4 * i, styleEntries[i]);
}

void TEmfWriter::WriteCreateBrush(uint32_t handle, const LOGBRUSH& lb) {
  uint8_t* p = Append(EMR_CREATEBRUSHINDIRECT, 24);
  PutU32(p + 8, handle);
  PutU32(p + 12, lb.lbStyle);
  PutU32(p + 16, lb.lbColor);
  PutU32(p + 20, lb.lbHatch);
}

// The stored sizes are the raw ones, while the offsets use padded sizes. For infoSize 40 and
// bitsSize 6, the info is at 32, the bits are at 72 and the record is 80 bytes.
void TEmfWriter::WriteCreateDibPatternBrush(uint32_t handle, const TDibView& dib, uint32_t usage) {
  const uint32_t infoSize = Pad4(dib.infoSize);
  const uint32_t bitsSize = Pad4(dib.bitsSize);
  uint8_t* p = Append(EMR_CREATEDIBPATTERNBRUSHPT, 32 + infoSize + bitsSize);
  PutU32(p + 8, handle);
  PutU32(p + 12, usage);
  PutU32(p + 16, 32);
  PutU32(p + 20, uint32_t(dib.infoSize));
  PutU32(p + 24, 32 + infoSize);
  PutU32(p + 28, uint32_t(dib.bitsSize));
  if (dib.infoSize) std::memcpy(p + 32, dib.info, dib.infoSize);
  if (dib.bitsSize) std::memcpy(p + 32 + infoSize, dib.bits, dib.bitsSize);
}

// 28 fixed bytes plus 4 or 8 per point. Three points that fit take 40 bytes; otherwise they take
// 52.
void TEmfWriter::WritePoly(uint32_t type, const TRect& bounds, std::span<const TPoint> points) {
  const bool small = Fits16(points);
  const uint32_t n = uint32_t(points.size());
  uint8_t* p = Append(small ? Type16(type) : type, 28 + n * (small ? 4 : 8));
  PutRect(p + 8, bounds);
  PutU32(p + 24, n);
  PutPoints(p + 28, points, small);
}

// The per-polygon counts come before the points. Three polygons with ten small points give 32 + 12
// + 40 = 84 bytes.
void TEmfWriter::WritePolyPoly(uint32_t type, const TRect& bounds, std::span<const uint32_t> counts,
                               std::span<const TPoint> points) {
  const bool small = Fits16(points);
  const uint32_t nPolys = uint32_t(counts.size());
  const uint32_t n = uint32_t(points.size());
  uint8_t* p = Append(small ? Type16(type) : type, 32 + 4 * nPolys + n * (small ? 4 : 8));
  PutRect(p + 8, bounds);
  PutU32(p + 24, nPolys);
  PutU32(p + 28, n);
  for (uint32_t i = 0; i < nPolys; ++i) PutU32(p + 32 + 4 * i, counts[i]);
  PutPoints(p + 32 + 4 * nPolys, points, small);
}

void TEmfWriter::WriteExtTextOutW(const TRect& bounds, TPoint reference, uint32_t options, const TRect& rect,
                                  std::u16string_view text, std::span<const int32_t> dx) {
  const uint32_t n = uint32_t(text.size());
  // The UTF-16 string is padded to 4 bytes: three units (6 bytes) take 8, and the advances start
  // after that.
  const uint32_t strBytes = Pad4(size_t(n) * 2);
  // When dx is not empty it must have at least text.size() entries, since 4 bytes per UTF-16 unit
  // are copied. An empty dx writes offset 0.
  const uint32_t dxBytes = dx.empty() ? 0 : 4 * n;
  uint8_t* p = Append(EMR_EXTTEXTOUTW, kExtTextOutFixed + strBytes + dxBytes);
  PutRect(p + 8, bounds);
  PutU32(p + 24, GM_COMPATIBLE);
  // Page units (pixels at 96 per inch) to hundredths of a millimetre.
  PutF32(p + 28, 2540.0f / 96.0f);
  PutF32(p + 32, 2540.0f / 96.0f);
  PutI32(p + 36, reference.x);
  PutI32(p + 40, reference.y);
  PutU32(p + 44, n);
  PutU32(p + 48, kExtTextOutFixed);
  PutU32(p + 52, options);
  PutRect(p + 56, rect);
  PutU32(p + 72, dxBytes ? kExtTextOutFixed + strBytes : 0);
  if (n) std::memcpy(p + kExtTextOutFixed, text.data(), size_t(n) * 2);
  if (dxBytes) std::memcpy(p + kExtTextOutFixed + strBytes, dx.data(), dxBytes);
}

// Same layout as the pattern brush: raw sizes are stored, padded sizes place the bits. The source
// extent comes from src, and the destination extent is at offsets 72 and 76.
void TEmfWriter::WriteStretchDIBits(const TRect& bounds, const TRect& dest, const TRect& src, const TDibView& dib,
                                    uint32_t usage, uint32_t rop) {
  const uint32_t infoSize = Pad4(dib.infoSize);
  const uint32_t bitsSize = Pad4(dib.bitsSize);
  uint8_t* p = Append(EMR_STRETCHDIBITS, kStretchDIBitsFixed + infoSize + bitsSize);
  PutRect(p + 8, bounds);
  PutI32(p + 24, dest.Left);
  PutI32(p + 28, dest.Top);
  PutI32(p + 32, src.Left);
  PutI32(p + 36, src.Top);
  PutI32(p + 40, src.Width());
  PutI32(p + 44, src.Height());
  PutU32(p + 48, kStretchDIBitsFixed);
  PutU32(p + 52, uint32_t(dib.infoSize));
  PutU32(p + 56, kStretchDIBitsFixed + infoSize);
  PutU32(p + 60, uint32_t(dib.bitsSize));
  PutU32(p + 64, usage);
  PutU32(p + 68, rop);
  PutI32(p + 72, dest.Width());
  PutI32(p + 76, dest.Height());
  if (dib.infoSize) std::memcpy(p + kStretchDIBitsFixed, dib.info, dib.infoSize);
  if (dib.bitsSize) std::memcpy(p + kStretchDIBitsFixed + infoSize, dib.bits, dib.bitsSize);
}

void TEmfWriter::WritePatBlt(const TRect& bounds, const TRect& dest, uint32_t rop) {
  // Fields not written below stay zero from Append.
  uint8_t* p = Append(EMR_BITBLT, kBitBltFixed);
  PutRect(p + 8, bounds);
  PutI32(p + 24, dest.Left);
  PutI32(p + 28, dest.Top);
  PutI32(p + 32, dest.Width());
  PutI32(p + 36, dest.Height());
  PutU32(p + 40, rop);
  PutXForm(p + 52, XForm{});  // identity source transform; no source follows
}

// Region rectangles are exclusive. They are made inclusive for the union, then widened back. Rects
// (0,0,10,10) and (20,5,30,15) give the inclusive box (0,0,29,14), written as (0,0,30,15); no
// rects write an all-zero bound.
void TEmfWriter::PutRgnData(uint8_t* p, std::span<const TRect> rects) {
  TRect box = kEmptyBounds;
  for (const TRect& r : rects) box = UnionBounds(box, TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
  PutU32(p, kRgnDataHeaderSize);
  PutU32(p + 4, 1);  // RDH_RECTANGLES
  PutU32(p + 8, uint32_t(rects.size()));
  PutU32(p + 12, uint32_t(rects.size() * 16));
  // The bound of region data is exclusive like its rectangles.
  PutRect(p + 16, IsEmptyBounds(box) ? TRect() : TRect(box.Left, box.Top, box.Right + 1, box.Bottom + 1));
  for (size_t i = 0; i < rects.size(); ++i) PutRect(p + 32 + 16 * i, rects[i]);
}

void TEmfWriter::WriteExtSelectClipRgn(std::span<const TRect> rects, uint32_t mode) {
  // Only an empty RGN_COPY omits the region data (a 16-byte record). Any other mode with no rects
  // writes a region header with a count of 0.
  const uint32_t rgnSize = rects.empty() && mode == RGN_COPY ? 0 : uint32_t(kRgnDataHeaderSize + 16 * rects.size());
  uint8_t* p = Append(EMR_EXTSELECTCLIPRGN, 16 + rgnSize);
  PutU32(p + 8, rgnSize);
  PutU32(p + 12, mode);
  if (rgnSize) PutRgnData(p + 16, rects);
}

void TEmfWriter::WriteFillRgn(const TRect& bounds, uint32_t brushHandle, std::span<const TRect> rects) {
  // A fill always carries region data, even with no rects.
  const uint32_t rgnSize = uint32_t(kRgnDataHeaderSize + 16 * rects.size());
  uint8_t* p = Append(EMR_FILLRGN, 32 + rgnSize);
  PutRect(p + 8, bounds);
  PutU32(p + 24, rgnSize);
  PutU32(p + 28, brushHandle);
  PutRgnData(p + 32, rects);
}

void TEmfWriter::WriteComment(std::string_view data) {
  // The stored length is the raw data size; the record itself is padded to 4 bytes.
  uint8_t* p = Append(EMR_GDICOMMENT, uint32_t(12 + data.size()));
  PutU32(p + 8, uint32_t(data.size()));
  if (!data.empty()) std::memcpy(p + 12, data.data(), data.size());
}

std::string TEmfWriter::Finish(const TRect& frame) {
  // EOF goes first, so the size and record count written into the header below include it.
  uint8_t* e = Append(EMR_EOF, kEofSize);
  PutU32(e + 8, 0);           // no palette entries
  PutU32(e + 12, 16);         // where they would start
  PutU32(e + 16, kEofSize);   // size of this record, for readers walking backwards

  auto* h = reinterpret_cast<uint8_t*>(buf_.data());
  PutRect(h + 8, bounds_);
  PutRect(h + 24, frame);
  PutU32(h + 40, kSignature);
  PutU32(h + 44, kVersion);
  PutU32(h + 48, uint32_t(buf_.size()));
  PutU32(h + 52, records_);
  // nextHandle_ counts the reserved index 0 as well. It is capped because the field holds 16 bits.
  PutU16(h + 56, uint16_t(std::min<uint32_t>(nextHandle_, 0xFFFF)));
  PutU16(h + 58, 0);
  PutU32(h + 60, 0);  // no description
  PutU32(h + 64, 0);
  PutU32(h + 68, 0);  // no palette
  PutI32(h + 72, kRefDeviceCx);
  PutI32(h + 76, kRefDeviceCy);
  PutI32(h + 80, kRefMillimetersCx);
  PutI32(h + 84, kRefMillimetersCy);
  PutU32(h + 88, 0);  // no pixel format
  PutU32(h + 92, 0);
  PutU32(h + 96, 0);  // no OpenGL records
  // The same reference size in micrometres: millimetres times 1000.
  PutI32(h + 100, kRefMillimetersCx * 1000);
  PutI32(h + 104, kRefMillimetersCy * 1000);

  // The copy has the exact size. buf_ keeps its capacity for the next metafile or for the pool.
  std::string out(buf_.data(), buf_.size());
  buf_.clear();
  records_ = 0;
  bounds_ = kEmptyBounds;
  freeHandles_.clear();
  nextHandle_ = 1;
  Append(EMR_HEADER, kHeaderSize);  // ready for another metafile
  return out;
}

namespace {
// v rounded half away from zero, kept within 32 bits.
int32_t RoundToInt32(double v) { return int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); }
}  // namespace

// For example, 96 px gives 2540 and 100 px gives 2645.83, rounded to 2646.
TRect PixelsToFrame(int widthPx, int heightPx) {
  // A size past what the frame's 32 bits hold (some 21 km) keeps the largest.
  auto f = [](int px) { return RoundToInt32(double(px) * 2540.0 / 96.0); };
  return TRect(0, 0, f(widthPx), f(heightPx));
}

// Takes 64 bits so that differences between 32-bit sides cannot overflow. For example, 2646 gives
// 100.006, rounded to 100, which recovers the 100 px above.
int FrameToPixels(int64_t hundredthsOfMm) { return RoundToInt32(double(hundredthsOfMm) * 96.0 / 2540.0); }
