// Writes the fuzz targets' seed corpora: usage "fuzz_seeds OUTDIR
// TEMPLATEDIR". Every seed is made by the project's own writers where there
// is one (templates, prepared reports, metafiles, bitmaps, JPEG, the data
// set's XML) and by a few lines of byte building where the project only
// reads a format (placeable Windows metafiles, icons, compressed bitmaps), so
// the repository holds no binary samples. OUTDIR/<target>/ receives small
// files named after what they hold; TEMPLATEDIR holds the demo templates the
// build writes.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/core/EngineState.h"
#include "engine/model/MemoView.h"
#include "engine/model/PictureView.h"
#include "engine/model/Pages.h"
#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "fuzz/FuzzSupport.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/emf/EmfWriter.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/system/Format.h"
#include "platform/system/Streams.h"

namespace fs = std::filesystem;

namespace {

// Root directory every seed goes under; main sets it from the first argument before any Write
// call.
fs::path gOut;

// Stores the bytes as OUTDIR/target/name, creating the target directory the first time; a second
// seed with the same name replaces the first.
void Write(const char* target, const std::string& name, const std::string& bytes) {
  const fs::path dir = gOut / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads the whole file as raw bytes; binary mode keeps line endings and zero bytes as they are.
std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses the graphic's own writer, so the seed is exactly what the project itself produces for that
// class.
std::string Saved(const TGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  return s.Bytes();
}

// Appends little-endian, low byte first; Le32 writes the low half then the high half, so
// 0x12345678 becomes 78 56 34 12, the order FuzzBytes reads back.
void Le16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
void Le32(std::string& s, uint32_t v) {
  Le16(s, uint16_t(v & 0xFFFF));
  Le16(s, uint16_t(v >> 16));
}

// --- Pictures -------------------------------------------------------------

TBitmap SmallBitmap(TPixelFormat format) {
  // A 7 x 5 picture drawn in true colour and only then converted, so every depth starts from the
  // same pixels.
  TBitmap b(7, 5);
  b.Canvas().Brush().SetColor(clWhite);
  b.Canvas().FillRect(TRect(0, 0, 7, 5));
  b.Canvas().Brush().SetColor(clRed);
  b.Canvas().FillRect(TRect(1, 1, 4, 3));
  b.Canvas().Pen().SetColor(clBlue);
  b.Canvas().MoveTo(0, 4);
  b.Canvas().LineTo(7, 0);
  // Converting last makes each seed exercise the writer's reduction to the requested depth.
  b.SetPixelFormat(format);
  return b;
}

// A BMP file with RLE8 (compression 1) or RLE4 (2) pixels: runs, an
// absolute run, a delta and the end markers.
std::string RleBitmap(bool four) {
  std::string bits;
  for (uint8_t b : {3, 1, 0, 3, 2, 0x12, 5, 0, 0, 0, 0, 2, 1, 1, 4, 2, 0, 0, 0, 1}) bits.push_back(char(b));
  // The palette has one entry per possible index: 16 for 4-bit pixels, 256 for 8-bit.
  const uint32_t colours = four ? 16 : 256;
  std::string info;
  // A 40-byte info header: width 8, height 4, one plane, the bit count, the compression code and
  // the size of the pixel data.
  Le32(info, 40);
  Le32(info, 8);
  Le32(info, 4);
  Le16(info, 1);
  Le16(info, four ? 4 : 8);
  Le32(info, four ? 2 : 1);
  Le32(info, uint32_t(bits.size()));
  Le32(info, 3780);
  Le32(info, 3780);
  Le32(info, colours);
  Le32(info, 0);
  // Palette entries follow the header; entry 2, for example, is 0x020406.
  for (uint32_t i = 0; i < colours; ++i) Le32(info, (i * 0x10203) & 0xFFFFFF);
  std::string file = "BM";
  // The file header's total size and pixel offset count the 14-byte file header plus header and
  // palette: for RLE8 the palette makes info 1064 bytes, so the pixels start at 1078 and the file
  // is 1098 bytes.
  Le32(file, uint32_t(14 + info.size() + bits.size()));
  Le32(file, 0);
  Le32(file, uint32_t(14 + info.size()));
  return file + info + bits;
}

// An icon file with a 32-bit BMP entry and a PNG entry.
std::string IconFile() {
  // 40 + 8 x 8 x 4 + 8 x 4 = 328 bytes: header, colour pixels and the 1-bit mask, each mask row
  // padded to 4 bytes.
  std::string bmp;  // 8 x 8, 32 bits, height doubled for the mask
  Le32(bmp, 40);
  Le32(bmp, 8);
  Le32(bmp, 16);
  Le16(bmp, 1);
  Le16(bmp, 32);
  // Six zero fields complete the 40-byte header: compression, image size, resolutions and colour
  // counts left at zero.
  for (int i = 0; i < 6; ++i) Le32(bmp, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Le32(bmp, (x + y) % 3 ? 0xFF2080C0u : 0x80FFFFFFu);
  for (int y = 0; y < 8; ++y) Le32(bmp, y % 2 ? 0x0F000000u : 0);  // AND mask rows, 4 bytes each

  // The PNG entry is encoded by Qt, so its bytes need no hand building.
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(qRgba(200, 30, 40, 180));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");

  std::string file;
  // Directory header: reserved zero, type 1, two entries.
  Le16(file, 0);
  Le16(file, 1);
  Le16(file, 2);
  // Image data starts after the 6-byte header and two 16-byte entries, at 38; the PNG then follows
  // the 328-byte BMP, at 366.
  const uint32_t first = 6 + 2 * 16;
  // One 16-byte directory entry: width and height as single bytes, colour count and reserved zero,
  // one plane, bit count, length and offset.
  auto entry = [&](int size, uint16_t bpp, uint32_t len, uint32_t at) {
    file.push_back(char(size));
    file.push_back(char(size));
    file.push_back(0);
    file.push_back(0);
    Le16(file, 1);
    Le16(file, bpp);
    Le32(file, len);
    Le32(file, at);
  };
  entry(8, 32, uint32_t(bmp.size()), first);
  entry(16, 32, uint32_t(png.size()), first + uint32_t(bmp.size()));
  return file + bmp + std::string(png.constData(), size_t(png.size()));
}

// A placeable Windows metafile written by hand: window, brush, rectangle,
// font and text.
std::string PlaceableWmf() {
  std::string rec;
  // Each record's size field counts 16-bit words: 4 bytes of size and 2 of function make 3, so
  // RECTANGLE with four parameters is 7 words, 14 bytes.
  auto record = [&](uint16_t fn, std::initializer_list<uint16_t> params) {
    const uint32_t words = 3 + uint32_t(params.size());
    Le32(rec, words);
    Le16(rec, fn);
    for (uint16_t p : params) Le16(rec, p);
  };
  record(0x020B, {0, 0});                // SETWINDOWORG
  record(0x020C, {500, 1000});           // SETWINDOWEXT
  record(0x02FC, {0, 0x00FF, 0, 0});     // CREATEBRUSHINDIRECT
  record(0x012D, {0});                   // SELECTOBJECT
  record(0x041B, {400, 800, 100, 200});  // RECTANGLE
  // Parameters may pack two characters into one word, the first in the low byte.
  record(0x02FB, {uint16_t(-100), 0, 900, 900, 700, 1, 0, 0, 0, 'A' | 'r' << 8, 'i' | 'a' << 8, 'l', 0});
  record(0x012D, {1});
  record(0x0521, {5, 'P' | 'r' << 8, 'o' | 'v' << 8, 'a', 410, 300});  // TEXTOUT
  record(0x0325, {3, 10, 10, 990, 20, 500, 480});                       // POLYLINE
  record(0x01F0, {1});                                                  // DELETEOBJECT
  // The empty record ends the record list.
  record(0x0000, {});
  std::string meta;
  // The header's size field counts the whole metafile in words: its own 9 words plus the records.
  const uint32_t total = 9 + uint32_t(rec.size() / 2);
  for (uint16_t v : {1, 9, 0x0300}) Le16(meta, v);
  Le32(meta, total);
  for (uint16_t v : {2, 16, 0, 0}) Le16(meta, v);
  std::string head;
  for (uint16_t v : {0xCDD7, 0x9AC6, 0, 0, 0, 1000, 500, 1000, 0, 0}) Le16(head, v);
  uint16_t sum = 0;
  // The placeable header's checksum is the XOR of its ten preceding words, so it is computed
  // before being appended and covers nothing after.
  for (size_t i = 0; i < head.size(); i += 2) sum ^= uint16_t(uint8_t(head[i]) | uint8_t(head[i + 1]) << 8);
  Le16(head, sum);
  return head + meta + rec;
}

// A page recorded the way the engine records one: shapes, text of several
// kinds, a picture, clipping.
TMetafile RecordedPage() {
  TMetafile mf;
  mf.SetWidth(200);
  mf.SetHeight(120);
  // The canvas records into mf; every drawing call below becomes records in the page.
  TMetafileCanvas c(&mf);
  c.Brush().SetColor(clYellow);
  c.Rectangle(10, 10, 60, 40);
  c.Pen().SetWidth(3);
  c.Ellipse(70, 10, 110, 40);
  c.Pen().SetWidth(1);
  c.MoveTo(5, 50);
  c.LineTo(150, 55);
  const TPoint tri[] = {{120, 10}, {190, 20}, {150, 45}};
  c.Polygon(tri);
  // The hatched fill runs before the brush is cleared for the text that follows.
  c.Brush().SetStyle(bsDiagCross);
  c.FillRect(TRect(160, 60, 195, 80));
  c.Brush().SetStyle(bsClear);
  c.Font().SetName("Arial");
  c.Font().SetSize(9);
  c.TextOut(10, 60, "Totale \x80 1.234,50");
  c.Font().SetStyle(fsBold | fsUnderline | fsStrikeOut);
  c.Font().SetName("Times New Roman");
  c.TextOut(10, 75, "Pagina 1 di 2");
  const TRect clip(10, 90, 60, 100);
  c.ExtTextOut(10, 90, ETO_CLIPPED | ETO_OPAQUE, &clip, "Testo tagliato");
  // Escapement and orientation are in tenths of a degree, so 900 turns the text a quarter turn.
  LOGFONTW turned;
  turned.lfHeight = -12;
  turned.lfEscapement = turned.lfOrientation = 900;
  turned.SetFaceName("Courier New");
  // Going through Handle() records the rotated font and wide-character text directly, bypassing
  // the canvas font set above.
  c.Handle()->SelectFont(turned);
  c.Handle()->ExtTextOut(190, 110, 0, nullptr, u"Su");
  const TBitmap pic = SmallBitmap(pf8bit);
  c.StretchDraw(TRect(120, 85, 150, 115), pic);
  // The rectangle after the clip reaches 120 on both axes while the clip stops at 100, so only
  // part of it survives.
  c.IntersectClipRect(0, 0, 100, 100);
  c.Rectangle(80, 80, 120, 120);
  return mf;
}

// Text under a squeezing scale, from a frame a few hundredths of a
// millimetre wide: what once crashed the preview.
std::string SqueezedTextEmf() {
  TEmfWriter w;
  LOGFONTW lf;
  lf.lfHeight = -13;
  lf.lfEscapement = lf.lfOrientation = 450;
  lf.SetFaceName("Arial");
  // The font record must be written and selected before the text, which is drawn in whatever font
  // is selected.
  const uint32_t h = w.NewHandle();
  w.WriteCreateFont(h, lf);
  w.WriteSelectObject(h);
  w.WriteExtTextOutW(TRect(0, 0, 100, 20), TPoint(4, 4), 0, TRect(0, 0, 0, 0), u"Totale", {});
  return w.Finish(TRect(0, 0, 3, 1000000000));
}

// --- Engine files ---------------------------------------------------------

// A template with a picture object of each kind and a text object.
std::string PictureTemplate() {
  TkdReport report;
  TkdPage& page = *report.Pages->Pages(0);
  // A report title holding everything.
  auto* title = page.Objects.Add(std::make_unique<TkdBandView>(&report));
  title->BorderLines = bkReportTitle;
  title->Top = 30;
  title->Width = 790;
  title->Height = 100;
  int left = 40;
  // Each call places the next picture 70 units to the right of the last: 40, 110, 180, 250, 60
  // wide with 10 between.
  auto add = [&](std::unique_ptr<TGraphic> g, uint16_t options) {
    auto* view = page.Objects.Add(std::make_unique<TkdPictureView>(&report));
    view->Left = left;
    view->Top = 40;
    view->Width = 60;
    view->Height = 40;
    view->Options = options;
    view->Picture.SetGraphic(std::move(g));
    left += 70;
  };
  add(std::make_unique<TBitmap>(SmallBitmap(pf24bit)), 5);
  add(std::make_unique<TMetafile>(RecordedPage()), 7);
  {
    auto icon = std::make_unique<TIcon>();
    TMemoryStream s(IconFile());
    icon->LoadFromStream(s);
    add(std::move(icon), 2);
  }
  {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(SmallBitmap(pf24bit), 80);
    add(std::move(jpeg), 1);
  }
  auto* memo = page.Objects.Add(std::make_unique<TkdMemoView>(&report));
  memo->Left = 40;
  memo->Top = 100;
  memo->Width = 300;
  memo->Height = 20;
  // Bracketed parts are expressions evaluated during the build, so building this template
  // exercises the expression language too.
  memo->Lines.Add("Totale: [1234.5 * 2] [COPY('abcdef', 2, 3)]");
  TMemoryStream s;
  report.SaveToStream(s);
  return s.Bytes();
}

// The prepared pages a template builds into, as a ".kdp" file.
std::string BuiltReport(const std::string& templateBytes) {
  // Puts the demo data set back on its first record before each build, as the fuzz targets do.
  FuzzDemoData();
  TkdReport report;
  report.ShowProgress = false;
  TMemoryStream in(templateBytes);
  report.LoadFromStream(in);
  report.PrepareReport();
  // A failed build only prints its message; whatever pages were made are still written, so the
  // seed is never lost.
  if (!Engine().BuildErrorText.empty()) std::fprintf(stderr, "fuzz_seeds: build: %s\n", Engine().BuildErrorText.c_str());
  TMemoryStream out;
  report.EMFPages->SaveToStream(out);
  return out.Bytes();
}

// --- Data -----------------------------------------------------------------

void DataSetSeeds() {
  TClientDataSet ds;
  ds.FieldDefs().Add("Nome", ftString, 20);
  ds.FieldDefs().Add("Quanti", ftInteger);
  ds.FieldDefs().Add("Prezzo", ftCurrency);
  ds.FieldDefs().Add("Peso", ftFloat);
  ds.FieldDefs().Add("Giorno", ftDateTime);
  ds.FieldDefs().Add("Pagato", ftBoolean);
  ds.CreateDataSet();
  // Names carry an apostrophe, &, <, > and double quotes, plus bytes above 0x7F, so both XML
  // encodings must escape and convert.
  const char* names[] = {"Anna", "L'\xe0ncora & <co>", "\"Zo\xeb\""};
  for (int i = 0; i < 3; ++i) {
    ds.Append();
    ds.FieldByName("Nome")->SetAsString(names[i]);
    // Quanti goes -3, 4, 11; Pagato true, false, true; Peso starts below zero.
    ds.FieldByName("Quanti")->SetAsInteger(i * 7 - 3);
    ds.FieldByName("Prezzo")->SetAsCurrency(Currency::FromRaw(125000 * (i + 1)));
    ds.FieldByName("Peso")->SetAsFloat(0.1 * i - 2.5e-3);
    ds.FieldByName("Giorno")->SetAsDateTime(45000.25 + i);
    ds.FieldByName("Pagato")->SetAsBoolean(i % 2 == 0);
    ds.Post();
  }
  Write("dataset_xml", "records-cp1252.xml", [&] {
    TMemoryStream s;
    ds.SaveToStream(s, dfXML);
    return s.Bytes();
  }());
  Write("dataset_xml", "records-utf8.xml", [&] {
    TMemoryStream s;
    ds.SaveToStream(s, dfXMLUTF8);
    return s.Bytes();
  }());
  // The first call rewinds the demo data; the second returns it for saving.
  FuzzDemoData();
  Write("dataset_xml", "demo.xml", FuzzDemoData()->SaveToBytes());
}

void TextSeeds() {
  const char* expressions[] = {
      "1 + 2 * 3",
      "(3 > 2) AND (1 > 0)",
      "'a' + 'b' + '''q'''",
      "NOT 0 OR 7 MOD 2 - 7 DIV 2",
      "2 ^ 3 = 8",
      "1 = 10 - 3 - 2",
      "[Pagina] + [Pagine]",
      "FORMATFLOAT('#,##0.00', 1234.5)",
      "NUMBERTOLETTER(1234.56)",
      "IIF(1 > 2, 'si', 'no')",
      "COPY('abcdef', 2, 3)",
      "DATE + 1",
      "SUM([Prezzo])",
      "Form1.ClientDataSet1.\"Prezzo\" * 2",
      "-5 / 0.5",
      "ABS(ROUND(FORMATFLOAT('0.00', 12.345) * 10) * -1) + LENGTH('x' + 'y')",
  };
  int n = 0;
  // The leading zero byte is the switch fuzz_expr reads first; bit 0 clear leaves silent errors
  // off.
  for (const char* e : expressions) Write("expr", "expr-" + std::to_string(n++), std::string(1, '\0') + e);

  struct FormatSeed {
    uint8_t routine;
    double value;
    uint32_t word;
    const char* text;
  };
  // Each seed follows fuzz_format's layout: routine byte, 8 value bytes, 4 word bytes, then text;
  // for routine 3, 0x000F0207 picks format 7 % 5 = 2, precision 0x0F02 % 24 = 2 and 15 digits.
  const FormatSeed formats[] = {
      {0, 1234.5678, 0, "#,##0.00;(#,##0.00);zero"},
      {0, -0.000123, 0, "0.00E+00"},
      {1, 0, 0, "\x80 #,##0.00"},
      {2, 45000.75, 0, "dddd d mmmm yyyy hh:nn:ss.zzz am/pm"},
      {2, -693594.5, 0, "c ddddd tt"},
      {3, 1e300, 0x000F0207, ""},
      {5, 3.14159, 0x01000203, ""},
      {5, 12.5, 0x01040000, "000.0"},
      {7, 45000.5, 0x02040000, "dd/mm/yy"},
      {8, 0, 0x00000000, "testo"},
      {9, 0, 0, " 1.234,56 "},
      {10, 0, 0, "31/12/1999 23:59:58"},
  };
  n = 0;
  for (const FormatSeed& f : formats) {
    std::string s(1, char(f.routine));
    uint64_t raw;
    std::memcpy(&raw, &f.value, sizeof raw);
    // Low half first, matching fuzz_format reading U32 then U32 shifted by 32.
    Le32(s, uint32_t(raw));
    Le32(s, uint32_t(raw >> 32));
    if (f.routine == 1) {  // money: the 8 bytes are the raw fixed-point amount
      // Drops the 8 double bytes, keeping only the routine byte, so the raw amount takes their
      // place.
      s.resize(1);
      Le32(s, 12345678);
      Le32(s, 0);
    }
    Le32(s, f.word);
    s += f.text;
    Write("format", "format-" + std::to_string(n++), s);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Both directories are needed; any other count stops before anything is written.
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR TEMPLATEDIR\n");
    return 2;
  }
  // Sets up the Qt application and engine that every writer below relies on.
  FuzzInit(&argc, &argv);
  gOut = argv[1];
  try {
    // Pictures.
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
      const TBitmap b = SmallBitmap(f);
      Write("bmp", "depth-" + std::to_string(b.BitCount()) + ".bmp", Saved(b));
      const TDib dib = b.ToDib();
      // A packed DIB is the header and palette followed directly by the pixel bits, with no file
      // header.
      Write("bmp", "packed-" + std::to_string(b.BitCount()) + ".dib", std::string(dib.info.begin(), dib.info.end()) +
                                                                          std::string(dib.bits.begin(), dib.bits.end()));
    }
    Write("bmp", "rle8.bmp", RleBitmap(false));
    Write("bmp", "rle4.bmp", RleBitmap(true));
    Write("ico", "bmp-and-png.ico", IconFile());
    {
      TJPEGImage colour, grey;
      colour.Assign(SmallBitmap(pf24bit), 75);
      Write("jpeg", "colour.jpg", Saved(colour));
      QImage g(9, 6, QImage::Format_Grayscale8);
      g.fill(90);
      Write("jpeg", "grey.jpg", EncodeJpeg(g, 40));
    }
    Write("wmf", "placeable.wmf", PlaceableWmf());
    const TMetafile page = RecordedPage();
    // fuzz_emf takes the last 8 bytes as the destination rectangle and refuses shorter inputs, so
    // every EMF seed carries a tail.
    Write("emf", "recorded-page.emf", page.Bytes() + std::string("\x10\x00\x20\x00\x40\x01\xc0\x00", 8));
    Write("emf", "squeezed-text.emf", SqueezedTextEmf() + std::string("\0\0\0\0\x20\x03\x20\x03", 8));

    // Templates and the reports they build.
    const fs::path templates = argv[2];
    std::vector<std::pair<std::string, std::string>> kdf;
    // Demo templates missing from TEMPLATEDIR are skipped; pictures.kdf is always produced.
    for (const char* name : {"DemoFooter.kdf", "DemoFooter2.kdf"})
      if (fs::exists(templates / name)) kdf.emplace_back(name, FileBytes(templates / name));
    kdf.emplace_back("pictures.kdf", PictureTemplate());
    for (const auto& [name, bytes] : kdf) {
      Write("template_read", name, bytes);
      Write("template_build", name, bytes);
      const std::string built = BuiltReport(bytes);
      const std::string stem = fs::path(name).stem().string();
      // fuzz_kdp reads the first 8 bytes as zoom, painted strip and match, so the built pages
      // follow an 8-byte head.
      Write("kdp", stem + ".kdp", std::string("\x90\x01\x10\x20\x03\0\0\0", 8) + built);
      // The first page's metafile on its own, for the EMF reader.
      TkdReport r;
      // Reads the built bytes back as fuzz_kdp would, to reach the first page's metafile.
      TMemoryStream in(built);
      r.EMFPages->LoadFromStream(in);
      if (r.EMFPages->Count() > 0)
        Write("emf", stem + "-page1.emf", r.EMFPages->Pages(0)->Metafile->Bytes() + std::string(8, '\x40'));
    }
    DataSetSeeds();
    TextSeeds();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    std::fflush(nullptr);
    // _Exit skips destructors and stdio flushing, hence the explicit flush just before.
    std::_Exit(1);
  }
  std::fflush(nullptr);
  std::_Exit(0);  // as the fuzz targets end (see FuzzInit)
}
