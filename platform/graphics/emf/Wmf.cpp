/*
 * Turns a placeable Windows metafile into enhanced-metafile bytes so that one player can draw both
 * kinds. WmfClaimedSize checks the key and the headers and gives the file's length.
 * ConvertPlaceableWmf hands exactly that many bytes to a Converter. Converter::Run writes a
 * mapping prologue and then walks the records, passing each to Record, which writes the matching
 * enhanced records through a TEmfWriter. A table of slots ties Windows object indices to enhanced
 * handles. Any damaged data end in EInvalidGraphic through Fail.
 */
#include "platform/graphics/emf/Wmf.h"

#include <cmath>
#include <vector>

#include "platform/graphics/emf/EmfReader.h"
#include "platform/graphics/emf/EmfWriter.h"
#include "platform/system/Exceptions.h"

using namespace emf;

namespace {

// The placeable header comes before the standard 18-byte metafile header, so a file must hold both
// before any record can start.
constexpr size_t kPlaceableSize = 22;
constexpr size_t kMetaHeaderSize = 18;

// Record functions.
enum : uint16_t {
  META_EOF = 0x0000, META_SAVEDC = 0x001E, META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107, META_RESTOREDC = 0x0127, META_SELECTCLIPREGION = 0x012C,
  META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E, META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0, META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D, META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F,
  META_LINETO = 0x0213, META_MOVETO = 0x0214, META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325, META_SCALEWINDOWEXT = 0x0410, META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521, META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D,
  META_CREATEREGION = 0x06FF, META_DIBBITBLT = 0x0940, META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41, META_STRETCHDIB = 0x0F43,
};

// Every damage report leaves through here, so callers only ever see EInvalidGraphic carrying the
// formatted detail.
[[noreturn]] void Fail(const std::string& detail) {
  throw EInvalidGraphic(FormatMessage(EmfMessages::Invalid, detail));
}

// The parameters of one record, read with bounds checks.
struct Params {
  const uint8_t* p;
  size_t n;
  uint32_t index;
  void Need(size_t bytes) const {
    if (bytes > n) Fail("record WMF " + std::to_string(index) + ": parametri mancanti");
  }
  int16_t S(size_t word) const { Need(2 * word + 2); return I16(p + 2 * word); }
  uint16_t W(size_t word) const { Need(2 * word + 2); return U16(p + 2 * word); }
  uint32_t D(size_t word) const { Need(2 * word + 4); return U32(p + 2 * word); }
};

// Used once: Run is called a single time on a fresh Converter, and its members carry state from
// one record to the next.
class Converter {
 public:
  Converter(const uint8_t* d, size_t size) : d_(d), size_(size) {}
  std::string Run();

 private:
  void Record(uint16_t fn, const Params& a);
  uint32_t NewSlot(uint32_t emfHandle);
  void DeleteSlot(uint16_t i);
  void Poly(uint32_t type, const Params& a);
  void Text(int x, int y, uint32_t options, const TRect* rect, const uint8_t* chars, size_t n,
            const uint8_t* dx);
  void Dib(const Params& a, size_t dibWord, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
           uint32_t rop, uint32_t usage);

  const uint8_t* d_;
  size_t size_;
  TEmfWriter w_;
  TRect all_;                    // the whole picture, device units: every record's bounds
  std::vector<uint32_t> slots_;  // WMF object slot -> EMF handle (0: free; kNoObject: held, nothing to select)
  std::vector<uint32_t> emfFree_;
  // Tracks the current window origin. OFFSETWINDOWORG can then be written as an absolute origin,
  // and RESTOREDC can bring back a saved one.
  TPoint windowOrg_;
  std::vector<TPoint> orgStack_;
  // Scratch buffers reused from record to record so their storage is not reallocated each time.
  std::vector<TPoint> pts_;
  std::u16string text_;
  std::vector<int32_t> dx_;
};

// Marks a slot taken by an object that is not converted: SELECTOBJECT selects nothing for it and
// DELETEOBJECT only frees it.
constexpr uint32_t kNoObject = 0xFFFFFFFF;

// Takes the lowest free slot, so the indices that later select and delete records name match the
// order of creation. The table size comes from the metafile header, and a full table fails.
uint32_t Converter::NewSlot(uint32_t emfHandle) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == 0) {
      slots_[i] = emfHandle;
      return uint32_t(i);
    }
  }
  Fail("tabella degli oggetti WMF piena");
}

// An index past the table fails. A converted object gets an enhanced delete record and its handle
// goes back to the writer; the slot is freed in every case.
void Converter::DeleteSlot(uint16_t i) {
  if (i >= slots_.size()) Fail("oggetto WMF fuori dalla tabella");
  const uint32_t h = slots_[i];
  if (h != 0 && h != kNoObject) {
    w_.WriteDeleteObject(h);
    w_.FreeHandle(h);
  }
  slots_[i] = 0;
}

// The first word is a signed point count, followed by int16 x,y pairs at byte 2+4i. Three points
// need 2+12 = 14 bytes. A negative count fails rather than turning into a huge size.
void Converter::Poly(uint32_t type, const Params& a) {
  const int n = a.S(0);
  if (n < 0) Fail("numero di punti negativo");
  a.Need(2 + size_t(n) * 4);
  pts_.resize(size_t(n));
  for (int i = 0; i < n; ++i) pts_[size_t(i)] = TPoint(I16(a.p + 2 + 4 * i), I16(a.p + 4 + 4 * i));
  w_.WritePoly(type, all_, pts_);
}

// Each byte goes through AnsiCharToUnicode. Widths are int16 values, one per character; dx_ stays
// empty when none are given. With no rectangle, kEmptyBounds is passed.
void Converter::Text(int x, int y, uint32_t options, const TRect* rect, const uint8_t* chars, size_t n,
                     const uint8_t* dx) {
  text_.resize(n);
  for (size_t i = 0; i < n; ++i) text_[i] = AnsiCharToUnicode(chars[i]);
  dx_.clear();
  if (dx) {
    dx_.resize(n);
    for (size_t i = 0; i < n; ++i) dx_[i] = I16(dx + 2 * i);
  }
  w_.WriteExtTextOutW(all_, TPoint(x, y), options, rect ? *rect : kEmptyBounds, text_, dx_);
}

// A DIB stored whole (header, colour table, bits) from word dibWord on.
void Converter::Dib(const Params& a, size_t dibWord, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                    int hs, uint32_t rop, uint32_t usage) {
  // For a 40-byte or longer header, bpp is read at 14, compression at 16 and colours used at 32.
  // Up to 8 bpp, the table holds `used` entries, or 2^bpp when used is 0, with 2 bytes each for
  // palette indices and 4 otherwise. For example, 8 bpp with used 0 gives 256×4 = 1024 bytes. Bit
  // fields add three 4-byte masks after a 40-byte header. A 12-byte core header takes 3 bytes per
  // entry. The bits follow the table.
  const size_t off = 2 * dibWord;
  a.Need(off + 40);
  const uint8_t* info = a.p + off;
  const size_t avail = a.n - off;
  const uint32_t hdr = U32(info);
  if (hdr < 12 || hdr > avail) Fail("bitmap WMF non valida");
  size_t table = 0;
  if (hdr >= 40) {
    const uint32_t bpp = U16(info + 14), compression = U32(info + 16), used = U32(info + 32);
    if (bpp <= 8) {
      const uint64_t entries = used ? used : (uint64_t(1) << bpp);
      if (entries > 256) Fail("bitmap WMF non valida");
      table = size_t(entries) * (usage == DIB_PAL_COLORS ? 2 : 4);
    }
    if (compression == BI_BITFIELDS && hdr == 40) table += 12;
  } else {
    const uint32_t bpp = U16(info + 10);
    if (bpp <= 8) table = (size_t(1) << bpp) * 3;
  }
  if (hdr + table > avail) Fail("bitmap WMF non valida");
  const TDibView dib{info, hdr + table, info + hdr + table, avail - hdr - table};
  if (!DibIsSound(dib)) Fail("bitmap WMF non valida");
  w_.WriteStretchDIBits(all_, TRect(xd, yd, xd + wd, yd + hd), TRect(xs, ys, xs + ws, ys + hs), dib, usage, rop);
}

// Parameter words come in reverse order of the call's arguments, which is why a point reads x from
// S(1) and y from S(0).
void Converter::Record(uint16_t fn, const Params& a) {
  switch (fn) {
    // The window origin is pushed alongside the enhanced save so that a later restore can bring it
    // back.
    case META_SAVEDC: w_.WriteSaveDC(); orgStack_.push_back(windowOrg_); return;
    case META_RESTOREDC: {
      const int n = a.S(0);
      w_.WriteRestoreDC(n);
      // Only a negative, relative restore that the stack can satisfy moves the origin back: with n
      // = -1 the last saved origin returns. Any other n still writes the restore record but leaves
      // windowOrg_ as it was.
      if (n < 0 && size_t(-n) <= orgStack_.size()) {
        windowOrg_ = orgStack_[orgStack_.size() - size_t(-n)];
        orgStack_.resize(orgStack_.size() - size_t(-n));
      }
      return;
    }
    case META_SETBKMODE: w_.WriteU32Record(EMR_SETBKMODE, a.W(0)); return;
    case META_SETROP2: w_.WriteU32Record(EMR_SETROP2, a.W(0)); return;
    case META_SETPOLYFILLMODE: w_.WriteU32Record(EMR_SETPOLYFILLMODE, a.W(0)); return;
    case META_SETSTRETCHBLTMODE: w_.WriteU32Record(EMR_SETSTRETCHBLTMODE, a.W(0)); return;
    case META_SETTEXTALIGN: w_.WriteU32Record(EMR_SETTEXTALIGN, a.W(0)); return;
    // Only the low 24 bits of the colour are kept; the high byte is dropped.
    case META_SETBKCOLOR: w_.WriteU32Record(EMR_SETBKCOLOR, a.D(0) & 0xFFFFFF); return;
    case META_SETTEXTCOLOR: w_.WriteU32Record(EMR_SETTEXTCOLOR, a.D(0) & 0xFFFFFF); return;
    // The bounding box sets the mapping; the picture's own window records
    // refine it, while viewport and map-mode records would undo it.
    case META_SETMAPMODE: case META_SETVIEWPORTORG: case META_SETVIEWPORTEXT: return;
    case META_SETWINDOWORG:
      windowOrg_ = TPoint(a.S(1), a.S(0));
      w_.WritePointRecord(EMR_SETWINDOWORGEX, windowOrg_.x, windowOrg_.y);
      return;
    // Written as an absolute origin from the tracked one. An origin of (10,20) offset by (5,-5)
    // becomes (15,15).
    case META_OFFSETWINDOWORG:
      windowOrg_ = TPoint(windowOrg_.x + a.S(1), windowOrg_.y + a.S(0));
      w_.WritePointRecord(EMR_SETWINDOWORGEX, windowOrg_.x, windowOrg_.y);
      return;
    // A zero extent is left out, and the extent set earlier stays in force.
    case META_SETWINDOWEXT:
      if (a.S(0) != 0 && a.S(1) != 0) w_.WritePointRecord(EMR_SETWINDOWEXTEX, a.S(1), a.S(0));
      return;
    // The four words, read from the last to the first, fill the enhanced record's fields at bytes
    // 8 to 20. Append reserves 24 bytes, of which the first 8 hold the record's type and size.
    case META_SCALEWINDOWEXT: {
      uint8_t* r = w_.Append(EMR_SCALEWINDOWEXTEX, 24);
      PutI32(r + 8, a.S(3));
      PutI32(r + 12, a.S(2));
      PutI32(r + 16, a.S(1));
      PutI32(r + 20, a.S(0));
      return;
    }
    case META_MOVETO: w_.WritePointRecord(EMR_MOVETOEX, a.S(1), a.S(0)); return;
    case META_LINETO: w_.WritePointRecord(EMR_LINETO, a.S(1), a.S(0)); return;
    // The four records share one layout, with left, top, right and bottom stored reversed in S(3)
    // to S(0).
    case META_EXCLUDECLIPRECT: case META_INTERSECTCLIPRECT: case META_ELLIPSE: case META_RECTANGLE: {
      const TRect r(a.S(3), a.S(2), a.S(1), a.S(0));
      const uint32_t type = fn == META_EXCLUDECLIPRECT ? EMR_EXCLUDECLIPRECT
                            : fn == META_INTERSECTCLIPRECT ? EMR_INTERSECTCLIPRECT
                            : fn == META_ELLIPSE ? EMR_ELLIPSE : EMR_RECTANGLE;
      w_.WriteRectRecord(type, r);
      return;
    }
    // S(1) and S(0) are the corner ellipse's width and height.
    case META_ROUNDRECT: w_.WriteRoundRect(TRect(a.S(5), a.S(4), a.S(3), a.S(2)), a.S(1), a.S(0)); return;
    // Words 0-1 hold the colour, S(2) holds y and S(3) holds x; the enhanced record takes 20
    // bytes.
    case META_SETPIXEL: {
      uint8_t* r = w_.Append(EMR_SETPIXELV, 20);
      PutI32(r + 8, a.S(3));
      PutI32(r + 12, a.S(2));
      PutU32(r + 16, a.D(0) & 0xFFFFFF);
      return;
    }
    case META_POLYGON: Poly(EMR_POLYGON, a); return;
    case META_POLYLINE: Poly(EMR_POLYLINE, a); return;
    // Starts with np counts, then all points in one run. For polygons of 4 and 3 points, the
    // points start at byte 6 and the record needs 6+28 = 34 bytes.
    case META_POLYPOLYGON: {
      const uint16_t np = a.W(0);
      a.Need(2 + 2 * size_t(np));
      std::vector<uint32_t> counts(np);
      size_t total = 0;
      for (uint16_t i = 0; i < np; ++i) total += counts[i] = U16(a.p + 2 + 2 * i);
      const size_t at = 2 + 2 * size_t(np);
      a.Need(at + 4 * total);
      pts_.resize(total);
      for (size_t i = 0; i < total; ++i) pts_[i] = TPoint(I16(a.p + at + 4 * i), I16(a.p + at + 4 * i + 2));
      w_.WritePolyPoly(EMR_POLYPOLYGON, all_, counts, pts_);
      return;
    }
    // Layout: the count, the string padded to even length, then y and x. For n = 5 the padding
    // makes 6 bytes, y sits at byte 8, x at byte 10, and the record needs 12 bytes.
    case META_TEXTOUT: {
      const int n = a.S(0);
      if (n < 0) Fail("lunghezza del testo negativa");
      const size_t padded = (size_t(n) + 1) & ~size_t(1);
      a.Need(2 + padded + 4);
      const int y = I16(a.p + 2 + padded), x = I16(a.p + 4 + padded);
      Text(x, y, 0, nullptr, a.p + 2, size_t(n), nullptr);
      return;
    }
    // Layout: y, x, count and options, then a rectangle only when opaque or clipped is set, the
    // string padded to even length, and optional widths.
    case META_EXTTEXTOUT: {
      const int y = a.S(0), x = a.S(1), n = a.S(2);
      const uint16_t opts = a.W(3);
      if (n < 0) Fail("lunghezza del testo negativa");
      size_t at = 8;
      TRect rect;
      const bool hasRect = (opts & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
      if (hasRect) {
        a.Need(at + 8);
        rect = TRect(I16(a.p + at), I16(a.p + at + 2), I16(a.p + at + 4), I16(a.p + at + 6));
        at += 8;
      }
      a.Need(at + size_t(n));
      const uint8_t* chars = a.p + at;
      at += (size_t(n) + 1) & ~size_t(1);
      // Widths are used only when the whole array fits in the record; otherwise the text is
      // written with no widths.
      const uint8_t* dx = (n > 0 && at + 2 * size_t(n) <= a.n) ? a.p + at : nullptr;
      Text(x, y, opts & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rect : nullptr, chars, size_t(n), dx);
      return;
    }
    // The raster operation takes words 0-1; height, width, y and x follow.
    case META_PATBLT: {
      const uint32_t rop = a.D(0);
      const int h = a.S(2), wd = a.S(3), y = a.S(4), x = a.S(5);
      w_.WritePatBlt(all_, TRect(x, y, x + wd, y + h), rop);
      return;
    }
    case META_DIBBITBLT: {
      // Without a bitmap the record carries one more (reserved) word.
      const bool noBitmap = a.n == 2 * 9;
      const uint32_t rop = a.D(0);
      if (noBitmap) {
        const int h = a.S(5), wd = a.S(6), y = a.S(7), x = a.S(8);
        w_.WritePatBlt(all_, TRect(x, y, x + wd, y + h), rop);
      } else {
        const int ys = a.S(2), xs = a.S(3), h = a.S(4), wd = a.S(5), y = a.S(6), x = a.S(7);
        Dib(a, 8, x, y, wd, h, xs, ys, wd, h, rop, DIB_RGB_COLORS);
      }
      return;
    }
    case META_DIBSTRETCHBLT: {
      const bool noBitmap = a.n == 2 * 11;
      const uint32_t rop = a.D(0);
      if (noBitmap) {
        const int h = a.S(7), wd = a.S(8), y = a.S(9), x = a.S(10);
        w_.WritePatBlt(all_, TRect(x, y, x + wd, y + h), rop);
      } else {
        const int hs = a.S(2), ws = a.S(3), ys = a.S(4), xs = a.S(5), h = a.S(6), wd = a.S(7), y = a.S(8),
                  x = a.S(9);
        Dib(a, 10, x, y, wd, h, xs, ys, ws, hs, rop, DIB_RGB_COLORS);
      }
      return;
    }
    // Word 2 says whether the colour table holds colours or palette indices, and the DIB starts at
    // word 11.
    case META_STRETCHDIB: {
      const uint32_t rop = a.D(0);
      const uint16_t usage = a.W(2);
      const int hs = a.S(3), ws = a.S(4), ys = a.S(5), xs = a.S(6), h = a.S(7), wd = a.S(8), y = a.S(9),
                x = a.S(10);
      Dib(a, 11, x, y, wd, h, xs, ys, ws, hs, rop, usage);
      return;
    }
    // Style is in W(0), width in S(1) (its x only), and colour in words 3-4. Each created object
    // gets a new enhanced handle and a slot.
    case META_CREATEPENINDIRECT: {
      const LOGPEN lp{a.W(0), TPoint(a.S(1), 0), a.D(3) & 0xFFFFFF};
      const uint32_t h = w_.NewHandle();
      w_.WriteCreatePen(h, lp);
      NewSlot(h);
      return;
    }
    case META_CREATEBRUSHINDIRECT: {
      // Any style other than solid, null or hatched is written as solid.
      LOGBRUSH lb{a.W(0), a.D(1) & 0xFFFFFF, a.W(3)};
      if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED) lb.lbStyle = BS_SOLID;
      const uint32_t h = w_.NewHandle();
      w_.WriteCreateBrush(h, lb);
      NewSlot(h);
      return;
    }
    // 18 fixed bytes: five words, then eight single-byte fields. The face name is read for up to
    // 31 characters, stopping at a zero byte or the record's end, and is always terminated.
    case META_CREATEFONTINDIRECT: {
      a.Need(18);
      LOGFONTW lf;
      lf.lfHeight = a.S(0);
      lf.lfWidth = a.S(1);
      lf.lfEscapement = a.S(2);
      lf.lfOrientation = a.S(3);
      lf.lfWeight = a.S(4);
      lf.lfItalic = a.p[10];
      lf.lfUnderline = a.p[11];
      lf.lfStrikeOut = a.p[12];
      lf.lfCharSet = a.p[13];
      lf.lfOutPrecision = a.p[14];
      lf.lfClipPrecision = a.p[15];
      lf.lfQuality = a.p[16];
      lf.lfPitchAndFamily = a.p[17];
      size_t i = 0;
      for (; i < 31 && 18 + i < a.n && a.p[18 + i]; ++i) lf.lfFaceName[i] = AnsiCharToUnicode(a.p[18 + i]);
      lf.lfFaceName[i] = 0;
      const uint32_t h = w_.NewHandle();
      w_.WriteCreateFont(h, lf);
      NewSlot(h);
      return;
    }
    case META_DIBCREATEPATTERNBRUSH: case META_CREATEPATTERNBRUSH: case META_CREATEPALETTE:
    case META_CREATEREGION:
      // They take a slot of the object table; nothing of them is drawn here.
      NewSlot(kNoObject);
      return;
    // An index past the table fails. An empty slot or a kNoObject slot selects nothing.
    case META_SELECTOBJECT: {
      const uint16_t i = a.W(0);
      if (i >= slots_.size()) Fail("oggetto WMF fuori dalla tabella");
      if (slots_[i] != 0 && slots_[i] != kNoObject) w_.WriteSelectObject(slots_[i]);
      return;
    }
    case META_DELETEOBJECT: DeleteSlot(a.W(0)); return;
    default: return;  // not converted
  }
}

// The bounding box is read at bytes 6-12 and the units per inch at 14. The standard header must be
// 9 words long, and its object count (at m+10) sizes the slot table.
std::string Converter::Run() {
  if (size_ < kPlaceableSize + kMetaHeaderSize) Fail("metafile WMF troncato");
  const int16_t l = I16(d_ + 6), t = I16(d_ + 8), r = I16(d_ + 10), b = I16(d_ + 12);
  const uint16_t inch = U16(d_ + 14);
  if (inch == 0) Fail("unit\xE0 per pollice nulle");
  int pw = 0, ph = 0;
  WmfPixelSize(d_, pw, ph);
  const uint8_t* m = d_ + kPlaceableSize;
  const uint16_t headerWords = U16(m + 2);
  if (headerWords != 9) Fail("intestazione WMF non valida");
  slots_.assign(U16(m + 10), 0);
  // Inclusive pixel bounds: a 100×50 picture gives (0,0,99,49).
  all_ = TRect(0, 0, std::max(0, pw - 1), std::max(0, ph - 1));
  w_.AddBounds(all_);

  // Map the bounding box onto the picture's pixels.
  w_.WriteU32Record(EMR_SETMAPMODE, MM_ANISOTROPIC);
  // The window is the bounding box (its smaller corner as origin, its extent at least 1) and the
  // viewport is the pixel size. A box from (0,0) to (1440,720) at 1440 units per inch therefore
  // maps onto 96×48 pixels.
  windowOrg_ = TPoint(std::min(l, r), std::min(t, b));
  w_.WritePointRecord(EMR_SETWINDOWORGEX, windowOrg_.x, windowOrg_.y);
  w_.WritePointRecord(EMR_SETWINDOWEXTEX, std::max(1, std::abs(r - l)), std::max(1, std::abs(b - t)));
  w_.WritePointRecord(EMR_SETVIEWPORTORGEX, 0, 0);
  w_.WritePointRecord(EMR_SETVIEWPORTEXTEX, std::max(1, pw), std::max(1, ph));

  // Each record starts with its size in words (32 bits), computed in 64 bits so it cannot wrap,
  // followed by its function. A size under 6 bytes or past the data fails, and so does a file
  // without the end record.
  size_t pos = kPlaceableSize + kMetaHeaderSize;
  uint32_t index = 0;
  bool ended = false;
  while (pos < size_) {
    if (size_ - pos < 6) Fail("record WMF troncato");
    const uint64_t bytes = uint64_t(U32(d_ + pos)) * 2;
    const uint16_t fn = U16(d_ + pos + 4);
    if (bytes < 6 || bytes > size_ - pos) Fail("record WMF " + std::to_string(index) + ": dimensione non valida");
    if (fn == META_EOF) {
      ended = true;
      break;
    }
    Record(fn, Params{d_ + pos + 6, size_t(bytes - 6), index});
    pos += size_t(bytes);
    ++index;
  }
  if (!ended) Fail("manca il record di fine WMF");
  // Objects still held at the end get enhanced delete records.
  for (uint16_t i = 0; i < slots_.size(); ++i)
    if (slots_[i] != 0 && slots_[i] != kNoObject) w_.WriteDeleteObject(slots_[i]);
  return w_.Finish(PixelsToFrame(pw, ph));
}

}  // namespace

// The type must be 1 or 2 and the header 9 words long. The length is 22 plus twice the word count
// at m+6, so 1000 words give 2022 bytes. It is summed in 64 bits before being checked against the
// available bytes.
size_t WmfClaimedSize(const uint8_t* head, size_t headLen, size_t available) {
  if (headLen < 4 || U32(head) != kPlaceableWmfKey) return 0;
  if (headLen < kPlaceableSize + kMetaHeaderSize) Fail("metafile WMF troncato");
  const uint8_t* m = head + kPlaceableSize;
  const uint16_t type = U16(m);
  if ((type != 1 && type != 2) || U16(m + 2) != 9) Fail("intestazione WMF non valida");
  const uint64_t total = kPlaceableSize + uint64_t(U32(m + 6)) * 2;
  if (total < kPlaceableSize + kMetaHeaderSize) Fail("dimensione WMF non valida");
  if (total > available) Fail("dimensione dichiarata oltre i dati disponibili");
  return size_t(total);
}

// A box 1440 units wide at 1440 units per inch gives 96 pixels. Zero units per inch gives 0×0.
void WmfPixelSize(const uint8_t* d, int& width, int& height) {
  const int l = I16(d + 6), t = I16(d + 8), r = I16(d + 10), b = I16(d + 12);
  const int inch = U16(d + 14);
  if (inch == 0) {
    width = height = 0;
    return;
  }
  width = int(std::lround(std::abs(r - l) * 96.0 / inch));
  height = int(std::lround(std::abs(b - t) * 96.0 / inch));
}

// Keeps left and top and moves right and bottom, clamped to int16: a width of 96 at 1440 units per
// inch gives r = l+1440. The checksum at byte 20 is the XOR of the first ten words. A short buffer
// or zero units per inch leaves the bytes untouched.
void WmfSetPixelSize(std::string& wmf, int width, int height) {
  if (wmf.size() < kPlaceableSize) return;
  auto* d = reinterpret_cast<uint8_t*>(wmf.data());
  const int inch = U16(d + 14);
  if (inch == 0) return;
  const int l = I16(d + 6), t = I16(d + 8);
  const long r = l + std::lround(width * double(inch) / 96.0), b = t + std::lround(height * double(inch) / 96.0);
  PutI16(d + 10, int16_t(std::clamp<long>(r, INT16_MIN, INT16_MAX)));
  PutI16(d + 12, int16_t(std::clamp<long>(b, INT16_MIN, INT16_MAX)));
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= U16(d + 2 * i);
  PutU16(d + 20, sum);
}

// The size serves as both the head length and the available bytes, and only the claimed bytes are
// converted, so any bytes after them are ignored.
std::string ConvertPlaceableWmf(const uint8_t* data, size_t size) {
  const size_t n = WmfClaimedSize(data, size, size);
  if (n == 0) Fail("non \xE8 un metafile WMF");
  return Converter(data, n).Run();
}
