/*
 * Validates an enhanced metafile held in memory and parses the few record kinds a player
 * interprets. ValidateEmf checks the header fields, then walks the record chain by each record's
 * own size. For each record it applies the chain rules, then CheckRecord's per-type checks, which
 * call ParseRegionData, ParseBitmapRecord, ParseTextRecord and DibIsSound. Those parsers can also
 * be called on their own to get views onto bytes that have already been validated. Every bound
 * test goes through Within in 64-bit arithmetic, and each failure throws EInvalidGraphic through
 * Fail, while EmfClaimedSize only sniffs a buffer before the full check.
 */
#include "platform/graphics/emf/EmfReader.h"

#include "platform/system/Exceptions.h"

using namespace emf;

namespace {

// Wraps the detail in the EmfMessages::Invalid template; being noreturn, a call to it can end a
// failing branch with no return value after it.
[[noreturn]] void Fail(const std::string& detail) {
  throw EInvalidGraphic(FormatMessage(EmfMessages::Invalid, detail));
}

// index is the record's 0-based position in the chain, where the header is 0, so the first record
// after the header is reported as record 1.
[[noreturn]] void FailRecord(uint32_t index, uint32_t type, const char* what) {
  Fail("record " + std::to_string(index) + " (tipo " + std::to_string(type) + "): " + what);
}

// offset + count * unit lies within [lo, size]; all in 64 bits, so forged
// counts cannot wrap.
bool Within(uint64_t offset, uint64_t count, uint64_t unit, uint64_t lo, uint64_t size) {
  // Example: offset 28, count 5, unit 8 and size 68 pass (40 <= 40), while size 64 fails. Testing
  // offset <= size first keeps size - offset from wrapping.
  return offset >= lo && offset <= size && count * unit <= size - offset;
}

// Both the info block and the pixel block must start no earlier than fixed, the record's fixed
// part, and end inside the record. Only then is the view filled and handed to DibIsSound. out is
// filled even when DibIsSound then rejects it.
bool CheckDib(const uint8_t* rec, uint32_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
              uint32_t cbBits, uint32_t fixed, TDibView& out) {
  if (!Within(offBmi, cbBmi, 1, fixed, size) || !Within(offBits, cbBits, 1, fixed, size)) return false;
  out = TDibView{rec + offBmi, cbBmi, rec + offBits, cbBits};
  return DibIsSound(out);
}

// Table handles run from 1 to nHandles - 1, so 0 is never accepted. A reference with the stock
// flag passes only where allowStock is set and its low bits are at most DC_PEN. The creation
// records pass false.
bool CheckHandle(uint32_t ih, uint16_t nHandles, bool allowStock) {
  if (ih & kStockObject) return allowStock && (ih & ~kStockObject) <= DC_PEN;
  return ih >= 1 && ih < nHandles;
}

// Per-record checks; returns the complaint, or nullptr when the record is sound.
const char* CheckRecord(const uint8_t* r, uint32_t type, uint32_t size, uint16_t nHandles) {
  auto minSize = [&](uint32_t n) { return size >= n; };
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: {
      if (!minSize(28)) return "record troppo corto";
      // Within this case, the types from EMR_POLYBEZIER16 upward have 16-bit coordinates: 4 bytes
      // per point instead of 8.
      const uint64_t unit = type >= EMR_POLYBEZIER16 ? 4 : 8;
      // The count at offset 24 must fit after the 28-byte fixed part. For example, 3 points of 8
      // bytes need a record of at least 52 bytes.
      if (!Within(28, U32(r + 24), unit, 28, size)) return "numero di punti oltre il record";
      return nullptr;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
      if (!minSize(32)) return "record troppo corto";
      const uint64_t nPolys = U32(r + 24), cpt = U32(r + 28);
      const uint64_t unit = type >= EMR_POLYPOLYLINE16 ? 4 : 8;
      // The per-polygon counts, 4 bytes each, start at 32 and the points follow them, so the point
      // array's offset depends on nPolys.
      if (!Within(32, nPolys, 4, 32, size)) return "numero di poligoni oltre il record";
      if (!Within(32 + 4 * nPolys, cpt, unit, 32, size)) return "numero di punti oltre il record";
      uint64_t sum = 0;
      // The check on nPolys above keeps these reads inside the record. Summing in 64 bits means
      // large forged counts cannot wrap around to equal cpt.
      for (uint64_t i = 0; i < nPolys; ++i) sum += U32(r + 32 + 4 * i);
      if (sum != cpt) return "conteggi dei poligoni incoerenti";
      return nullptr;
    }
    // For these simple records only a minimum length is checked, because their fields are read at
    // fixed offsets.
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: case EMR_MOVETOEX: case EMR_LINETO: case EMR_OFFSETCLIPRGN:
      return minSize(16) ? nullptr : "record troppo corto";
    case EMR_SETPIXELV:
      return minSize(20) ? nullptr : "record troppo corto";
    case EMR_EOF:
      return minSize(20) ? nullptr : "record troppo corto";
    case EMR_SETMAPPERFLAGS: case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2: case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN: case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR: case EMR_RESTOREDC: case EMR_SETARCDIRECTION: case EMR_SETMITERLIMIT:
      return minSize(12) ? nullptr : "record troppo corto";
    case EMR_SELECTOBJECT:
      if (!minSize(12)) return "record troppo corto";
      // Selecting may name a stock object; EMR_DELETEOBJECT below follows the same rule.
      return CheckHandle(U32(r + 8), nHandles, true) ? nullptr : "oggetto fuori dalla tabella";
    case EMR_DELETEOBJECT:
      if (!minSize(12)) return "record troppo corto";
      return CheckHandle(U32(r + 8), nHandles, true) ? nullptr : "oggetto fuori dalla tabella";
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: case EMR_ELLIPSE: case EMR_RECTANGLE:
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX:
      return minSize(24) ? nullptr : "record troppo corto";
    case EMR_ROUNDRECT:
      return minSize(32) ? nullptr : "record troppo corto";
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO:
      return minSize(40) ? nullptr : "record troppo corto";
    case EMR_SETWORLDTRANSFORM:
      return minSize(32) ? nullptr : "record troppo corto";
    case EMR_MODIFYWORLDTRANSFORM:
      return minSize(36) ? nullptr : "record troppo corto";
    case EMR_CREATEPEN:
      if (!minSize(28)) return "record troppo corto";
      return CheckHandle(U32(r + 8), nHandles, false) ? nullptr : "oggetto fuori dalla tabella";
    case EMR_CREATEBRUSHINDIRECT:
      if (!minSize(24)) return "record troppo corto";
      return CheckHandle(U32(r + 8), nHandles, false) ? nullptr : "oggetto fuori dalla tabella";
    case EMR_EXTCREATEFONTINDIRECTW:
      if (!minSize(kFontRecordMin)) return "record troppo corto";
      return CheckHandle(U32(r + 8), nHandles, false) ? nullptr : "oggetto fuori dalla tabella";
    case EMR_EXTCREATEPEN: {
      if (!minSize(kExtCreatePenFixed)) return "record troppo corto";
      if (!CheckHandle(U32(r + 8), nHandles, false)) return "oggetto fuori dalla tabella";
      // Style entries, 4 bytes each, follow the fixed part; their count is at offset 48.
      if (!Within(kExtCreatePenFixed, U32(r + 48), 4, kExtCreatePenFixed, size)) return "stili della penna oltre il record";
      // A pen bitmap block is checked only when its size is non-zero; its offset must then lie
      // after the fixed part.
      if (U32(r + 16) && !Within(U32(r + 12), U32(r + 16), 1, kExtCreatePenFixed, size)) return "bitmap della penna oltre il record";
      if (U32(r + 24) && !Within(U32(r + 20), U32(r + 24), 1, kExtCreatePenFixed, size)) return "bitmap della penna oltre il record";
      return nullptr;
    }
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: {
      if (!minSize(32)) return "record troppo corto";
      if (!CheckHandle(U32(r + 8), nHandles, false)) return "oggetto fuori dalla tabella";
      TDibView dib;
      // Offsets 16 to 28 give offset and size of the info and pixel blocks, which must not start
      // inside the 32-byte fixed part.
      if (!CheckDib(r, size, U32(r + 16), U32(r + 20), U32(r + 24), U32(r + 28), 32, dib))
        return "bitmap del pennello non valida";
      return nullptr;
    }
    case EMR_GDICOMMENT:
      if (!minSize(12)) return "record troppo corto";
      return Within(12, U32(r + 8), 1, 12, size) ? nullptr : "commento oltre il record";
    case EMR_EXTSELECTCLIPRGN: {
      if (!minSize(16)) return "record troppo corto";
      const uint32_t cb = U32(r + 8);
      if (!Within(16, cb, 1, 16, size)) return "regione oltre il record";
      TEmfRegionView rgn;
      // An empty region is accepted only with RGN_COPY; the recorder writes exactly that pair when
      // clipping is removed.
      if (cb && !ParseRegionData(r + 16, cb, rgn)) return "regione non valida";
      if (!cb && U32(r + 12) != RGN_COPY) return "regione mancante";
      return nullptr;
    }
    case EMR_FILLRGN: case EMR_FRAMERGN: {
      // EMR_FRAMERGN has 8 more fixed bytes than EMR_FILLRGN, so its region data starts at 40
      // instead of 32.
      const uint32_t fixed = type == EMR_FILLRGN ? 32 : 40;
      if (!minSize(fixed)) return "record troppo corto";
      // The brush used for the region sits at offset 28 and may be a stock object.
      if (!CheckHandle(U32(r + 28), nHandles, true)) return "oggetto fuori dalla tabella";
      const uint32_t cb = U32(r + 24);
      TEmfRegionView rgn;
      if (!Within(fixed, cb, 1, fixed, size) || !ParseRegionData(r + fixed, cb, rgn)) return "regione non valida";
      return nullptr;
    }
    case EMR_INVERTRGN: case EMR_PAINTRGN: {
      if (!minSize(28)) return "record troppo corto";
      const uint32_t cb = U32(r + 24);
      TEmfRegionView rgn;
      if (!Within(28, cb, 1, 28, size) || !ParseRegionData(r + 28, cb, rgn)) return "regione non valida";
      return nullptr;
    }
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_STRETCHDIBITS: {
      TEmfBitmapView bv;
      // These records are parsed in full here, so ParseBitmapRecord's own checks are the
      // validation.
      return ParseBitmapRecord(r, size, bv) ? nullptr : "bitmap non valida (intestazione, dati o dimensioni)";
    }
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: {
      TEmfTextView tv;
      return ParseTextRecord(r, size, tv) ? nullptr : "testo non valido (posizione o lunghezza)";
    }
    default:
      return nullptr;  // not interpreted: only the chain checks apply
  }
}

}  // namespace

// The list includes types CheckRecord does not interpret, such as EMR_POLYDRAW and EMR_MASKBLT.
// For those, only the chain checks have confirmed the record's length.
bool EmfRecordHasBounds(uint32_t type) {
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYDRAW: case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: case EMR_FILLRGN: case EMR_FRAMERGN:
    case EMR_INVERTRGN: case EMR_PAINTRGN: case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT:
    case EMR_PLGBLT: case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
    case EMR_POLYDRAW16: case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW:
      return true;
    default:
      return false;
  }
}

// Reads either the 12-byte core header or a header of 40 bytes or more. It checks dimensions, bit
// depth, the colour table and the row bytes, all in 64-bit arithmetic.
bool DibIsSound(const TDibView& dib) {
  const uint64_t cbBmi = dib.infoSize, cbBits = dib.bitsSize;
  if (!dib.info || cbBmi < 12) return false;
  const uint8_t* bmi = dib.info;
  const uint32_t hdr = U32(bmi);
  // The header's own size must be at least the core size and fit in the info block; sizes from 13
  // to 39 are rejected below.
  if (hdr < 12 || hdr > cbBmi) return false;
  int64_t w, h;
  uint32_t bpp, compression = BI_RGB, clrUsed = 0;
  // The core header holds width, height and bit count as 16-bit fields, and it has no compression
  // or colour-count field.
  if (hdr == 12) {  // the old core header
    w = U16(bmi + 4);
    h = U16(bmi + 6);
    bpp = U16(bmi + 10);
  } else {
    if (hdr < 40) return false;
    w = I32(bmi + 4);
    h = I32(bmi + 8);
    bpp = U16(bmi + 14);
    compression = U32(bmi + 16);
    clrUsed = U32(bmi + 32);
  }
  // A negative height marks a top-down DIB, and its magnitude is used from here on. Zero and
  // INT32_MIN are refused.
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  const int64_t ah = h < 0 ? -h : h;
  // Width and height are both below 2^31 here, so their product cannot overflow int64 before the
  // pixel limit is applied.
  if (w * ah > kMaxDibPixels) return false;
  if (compression == BI_RGB || compression == BI_BITFIELDS) {
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    uint64_t table = 0;
    if (bpp <= 8) {
      // A clrUsed of 0 means a full table of 1 << bpp entries, for example 16 for 4 bpp. The 256
      // cap also bounds a clrUsed taken from the file.
      const uint64_t entries = clrUsed ? clrUsed : (uint64_t(1) << bpp);
      if (entries > 256) return false;
      // Core headers use 3-byte table entries; the others use 4-byte entries.
      table = entries * (hdr == 12 ? 3 : 4);
    }
    // Only the 40-byte header is followed by the three 4-byte bit-field masks, so only that header
    // adds 12 bytes.
    if (compression == BI_BITFIELDS && hdr == 40) table += 12;
    if (uint64_t(hdr) + table > cbBmi) return false;
    // Rows are padded to 32 bits: a width of 3 at 24 bpp gives (72 + 31) / 32 = 3 words, so 12
    // bytes per row.
    const uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
    // Only the bytes the rows need are required; extra bytes in cbBits are allowed.
    if (stride * uint64_t(ah) > cbBits || !dib.bits) return false;
  }
  // Other compressions (RLE, JPEG, PNG) are carried but not interpreted
  // here; the decoder checks them when it is asked to.
  return true;
}

// The header size comes from the data and must fit in cb. The rectangle count at offset 8 then
// needs 16 bytes per rectangle, placed after that header.
bool ParseRegionData(const uint8_t* p, uint32_t cb, TEmfRegionView& out) {
  if (cb < kRgnDataHeaderSize) return false;
  const uint32_t hdr = U32(p);
  if (hdr < kRgnDataHeaderSize || hdr > cb) return false;
  const uint64_t count = U32(p + 8);
  if (!Within(hdr, count, 16, hdr, cb)) return false;
  out.count = uint32_t(count);
  out.rects = p + hdr;
  return true;
}

bool ParseTextRecord(const uint8_t* r, uint32_t size, TEmfTextView& out) {
  if (size < kExtTextOutFixed) return false;
  const uint32_t type = U32(r);
  out.wide = type == EMR_EXTTEXTOUTW;
  out.bounds = ReadRect(r + 8);
  out.reference = TPoint(I32(r + 36), I32(r + 40));
  out.count = U32(r + 44);
  const uint32_t offString = U32(r + 48);
  out.options = U32(r + 52);
  out.rect = ReadRect(r + 56);
  const uint32_t offDx = U32(r + 72);
  out.pdy = (out.options & ETO_PDY) != 0;
  // With no characters, no offset is checked. chars points just past the fixed part, but nothing
  // reads it because count is 0.
  if (out.count == 0) {
    out.chars = r + kExtTextOutFixed;
    out.dx = nullptr;
    return true;
  }
  // UTF-16 text needs 2 bytes per character. The string may not start inside the fixed part.
  if (!Within(offString, out.count, out.wide ? 2 : 1, kExtTextOutFixed, size)) return false;
  out.chars = r + offString;
  if (offDx == 0) {
    out.dx = nullptr;
  } else {
    // With ETO_PDY each advance is an x/y pair of 8 bytes, which is the layout Dx and Dy read.
    if (!Within(offDx, out.count, out.pdy ? 8 : 4, kExtTextOutFixed, size)) return false;
    out.dx = r + offDx;
  }
  return true;
}

// Reads the two record layouts into one view. EMR_BITBLT has no source size, so it takes the
// destination size. A record with cbBmi 0 succeeds with an empty DIB view.
bool ParseBitmapRecord(const uint8_t* r, uint32_t size, TEmfBitmapView& out) {
  out.type = U32(r);
  uint32_t offBmi, cbBmi, offBits, cbBits, fixed;
  if (out.type == EMR_STRETCHDIBITS) {
    fixed = kStretchDIBitsFixed;
    if (size < fixed) return false;
    out.bounds = ReadRect(r + 8);
    out.xDest = I32(r + 24);
    out.yDest = I32(r + 28);
    out.xSrc = I32(r + 32);
    out.ySrc = I32(r + 36);
    out.cxSrc = I32(r + 40);
    out.cySrc = I32(r + 44);
    offBmi = U32(r + 48);
    cbBmi = U32(r + 52);
    offBits = U32(r + 56);
    cbBits = U32(r + 60);
    out.usage = U32(r + 64);
    out.rop = U32(r + 68);
    out.cxDest = I32(r + 72);
    out.cyDest = I32(r + 76);
    out.hasSource = cbBmi != 0;
  } else if (out.type == EMR_BITBLT || out.type == EMR_STRETCHBLT) {
    fixed = out.type == EMR_BITBLT ? kBitBltFixed : kStretchBltFixed;
    if (size < fixed) return false;
    out.bounds = ReadRect(r + 8);
    out.xDest = I32(r + 24);
    out.yDest = I32(r + 28);
    out.cxDest = I32(r + 32);
    out.cyDest = I32(r + 36);
    out.rop = U32(r + 40);
    out.xSrc = I32(r + 44);
    out.ySrc = I32(r + 48);
    out.xformSrc = ReadXForm(r + 52);
    out.bkColorSrc = U32(r + 76);
    out.usage = U32(r + 80);
    offBmi = U32(r + 84);
    cbBmi = U32(r + 88);
    offBits = U32(r + 92);
    cbBits = U32(r + 96);
    if (out.type == EMR_STRETCHBLT) {
      out.cxSrc = I32(r + 100);
      out.cySrc = I32(r + 104);
    } else {
      out.cxSrc = out.cxDest;
      out.cySrc = out.cyDest;
    }
    out.hasSource = cbBmi != 0;
  } else {
    return false;
  }
  if (!out.hasSource) {
    out.dib = TDibView{};
    return true;
  }
  // Passing fixed keeps the DIB blocks out of the fields read above.
  return CheckDib(r, size, offBmi, cbBmi, offBits, cbBits, fixed, out.dib);
}

// Built through Char, so 8-bit text is widened with AnsiCharToUnicode.
std::u16string TEmfTextView::Text() const {
  std::u16string s(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) s[i] = Char(i);
  return s;
}

AnsiString TEmfTextView::AnsiText() const {
  // 8-bit records are copied byte for byte. Wide text is converted one code unit at a time, with
  // '?' wherever UnicodeToAnsiChar returns a negative value.
  if (!wide) return AnsiString(reinterpret_cast<const char*>(chars), count);
  AnsiString s(count, '\0');
  for (uint32_t i = 0; i < count; ++i) {
    const int c = UnicodeToAnsiChar(char32_t(U16(chars + 2 * i)));
    s[i] = c < 0 ? '?' : char(c);
  }
  return s;
}

uint32_t EmfClaimedSize(const uint8_t* data, size_t available) {
  // Returns 0 without throwing when 8 bytes are missing, the type is not EMR_HEADER or the
  // signature differs, so callers can try other formats. Once both type and signature match, an
  // impossible claim throws.
  if (available < 8 || U32(data) != EMR_HEADER) return 0;
  if (available < kHeaderBaseSize) Fail("intestazione troncata");
  if (U32(data + 40) != kSignature) return 0;
  const uint32_t nBytes = U32(data + 48);
  if (nBytes > available) Fail("dimensione dichiarata oltre i dati disponibili");
  // The claimed size must hold at least the base header plus the final EOF record, and it must be
  // a multiple of 4.
  if (nBytes < kHeaderBaseSize + kEofSize || nBytes % 4) Fail("dimensione dichiarata non valida");
  return nBytes;
}

// Does no checking of its own, so it relies on ValidateEmf having run on the same bytes.
TEmfHeader ReadEmfHeader(const uint8_t* d) {
  TEmfHeader h;
  h.headerSize = U32(d + 4);
  h.bounds = ReadRect(d + 8);
  h.frame = ReadRect(d + 24);
  h.nBytes = U32(d + 48);
  h.nRecords = U32(d + 52);
  h.nHandles = U16(d + 56);
  h.device = TSize(I32(d + 72), I32(d + 76));
  h.millimeters = TSize(I32(d + 80), I32(d + 84));
  return h;
}

TEmfHeader ValidateEmf(const uint8_t* d, size_t size) {
  if (size < kHeaderBaseSize) Fail("intestazione troncata");
  if (U32(d) != EMR_HEADER) Fail("il primo record non \xE8 l'intestazione");
  if (U32(d + 40) != kSignature) Fail("firma non valida");
  const uint32_t hsize = U32(d + 4);
  // The header record must be 4-aligned, lie inside the data and be at least the base size; the
  // record walk starts at its end.
  if (hsize < kHeaderBaseSize || hsize % 4 || hsize > size) Fail("dimensione dell'intestazione non valida");
  TEmfHeader h = ReadEmfHeader(d);
  if (h.nBytes != size) Fail("dimensione dichiarata diversa dai dati");
  if (size % 4) Fail("dimensione non multipla di 4");
  // Every record has at least 8 bytes, so more than size / 8 records cannot fit. 2 is the minimum:
  // the header plus EMR_EOF.
  if (h.nRecords < 2 || h.nRecords > size / 8) Fail("numero di record non valido");
  // Optional header parts must lie inside the header record.
  const uint32_t nDesc = U32(d + 60), offDesc = U32(d + 64);
  // The description is UTF-16, 2 bytes per character, and must lie after the base header inside
  // the header record.
  if (nDesc && !Within(offDesc, nDesc, 2, kHeaderBaseSize, hsize)) Fail("descrizione oltre l'intestazione");
  // Only headers of 100 bytes or more carry the pixel-format offset and size.
  if (hsize >= 100) {
    const uint32_t cbPf = U32(d + 88), offPf = U32(d + 92);
    if (cbPf && !Within(offPf, cbPf, 1, kHeaderBaseSize, hsize)) Fail("formato pixel oltre l'intestazione");
  }
  if (h.device.cx <= 0 || h.device.cy <= 0 || h.millimeters.cx <= 0 || h.millimeters.cy <= 0)
    Fail("dispositivo di riferimento non valido");

  // index starts at 1 because the header has been counted, so after the loop it equals the total
  // number of records.
  uint32_t pos = hsize, index = 1, lastType = EMR_HEADER;
  while (pos < size) {
    if (size - pos < 8) Fail("record " + std::to_string(index) + " troncato");
    const uint8_t* r = d + pos;
    const uint32_t type = U32(r), rsize = U32(r + 4);
    if (rsize < 8) FailRecord(index, type, "dimensione minore di 8");
    if (rsize % 4) FailRecord(index, type, "dimensione non multipla di 4");
    // Comparing against size - pos keeps pos + rsize from overflowing.
    if (rsize > size - pos) FailRecord(index, type, "record oltre la fine del file");
    if (type == EMR_HEADER) FailRecord(index, type, "intestazione ripetuta");
    // Any record that follows EMR_EOF fails, so EMR_EOF can only be last.
    if (lastType == EMR_EOF) FailRecord(index, type, "record dopo la fine");
    // Handle indexes are checked against the header's nHandles.
    if (const char* why = CheckRecord(r, type, rsize, h.nHandles)) FailRecord(index, type, why);
    lastType = type;
    pos += rsize;
    ++index;
  }
  if (index != h.nRecords) Fail("numero di record diverso da quello dichiarato");
  if (lastType != EMR_EOF) Fail("manca il record di fine");
  return h;
}
