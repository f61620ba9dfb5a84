// Metafiles as files: recorded pages saved as ".emf" are standard files an
// independent reader understands; save and load keep bytes and pixel size;
// damaged input of every kind is refused with EInvalidGraphic; placeable
// Windows metafiles load and play.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/emf/EmfReader.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/system/Streams.h"

namespace {

// --- A minimal reader of its own, written from the published layout and
// sharing nothing with the library.

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
int32_t Le32s(const std::string& b, size_t at) { return int32_t(Le32(b, at)); }
uint16_t Le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

struct WalkedRecord {
  uint32_t type;
  size_t offset;
  uint32_t size;
};

struct Walked {
  std::string error;
  std::vector<WalkedRecord> records;
};

Walked Walk(const std::string& b) {
  Walked w;
  if (b.size() < 88) { w.error = "short"; return w; }
  if (Le32(b, 0) != 1) { w.error = "first record is not the header"; return w; }
  if (Le32(b, 40) != 0x464D4520) { w.error = "signature"; return w; }
  if (Le32(b, 44) != 0x10000) { w.error = "version"; return w; }
  if (Le32(b, 48) != b.size()) { w.error = "nBytes"; return w; }
  size_t pos = 0;
  while (pos < b.size()) {
    if (b.size() - pos < 8) { w.error = "cut record"; return w; }
    const uint32_t type = Le32(b, pos), size = Le32(b, pos + 4);
    if (size < 8 || size % 4 || size > b.size() - pos) { w.error = "record size"; return w; }
    w.records.push_back({type, pos, size});
    pos += size;
  }
  if (w.records.size() != Le32(b, 52)) w.error = "nRecords";
  else if (w.records.back().type != 14) w.error = "no EOF at the end";
  return w;
}

struct FoundText {
  std::u16string text;
  int32_t x, y;
  bool operator==(const FoundText&) const = default;
};

std::vector<FoundText> Texts(const std::string& b) {
  std::vector<FoundText> out;
  for (const WalkedRecord& r : Walk(b).records) {
    if (r.type != 84) continue;  // EMR_EXTTEXTOUTW
    FoundText t;
    t.x = Le32s(b, r.offset + 36);
    t.y = Le32s(b, r.offset + 40);
    const uint32_t n = Le32(b, r.offset + 44), off = Le32(b, r.offset + 48);
    for (uint32_t i = 0; i < n; ++i) t.text.push_back(char16_t(Le16(b, r.offset + off + 2 * i)));
    out.push_back(t);
  }
  return out;
}

// --- A typical page recorded through the canvas.

TMetafile RecordPage(int w, int h) {
  TMetafile mf;
  mf.SetWidth(w);
  mf.SetHeight(h);
  TMetafileCanvas c(&mf);
  c.Brush().SetColor(clWhite);
  c.FillRect(TRect(0, 0, w, h));
  c.Font().SetName("Arial");
  c.Font().SetSize(10);
  c.Brush().SetStyle(bsClear);
  c.TextOut(40, 30, "Elenco prezzi");
  c.TextOut(40, 60, "Citt\xE0: Bologna");
  c.Rectangle(30, 20, 300, 90);
  c.MoveTo(30, 100);
  c.LineTo(300, 100);
  return mf;
}

}  // namespace

TEST(EmfFile, SavedPageIsAStandardFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const AnsiString name = FileSystemToAnsi(dir.filePath("pagina.emf").toStdString());
  TMetafile page = RecordPage(794, 1123);
  page.SaveToFile(name);

  const std::string b = ReadFileBytes(name);
  const Walked w = Walk(b);
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(Le32(b, 4) % 4, 0u);
  // The reference device is exactly 96 pixels per inch.
  EXPECT_EQ(int64_t(Le32(b, 72)) * 254, int64_t(Le32(b, 80)) * 960);
  EXPECT_EQ(int64_t(Le32(b, 76)) * 254, int64_t(Le32(b, 84)) * 960);
  // The handle table covers every object index a record uses.
  const uint16_t nHandles = Le16(b, 56);
  for (const WalkedRecord& r : w.records) {
    if (r.type == 82 || r.type == 38 || r.type == 39) {
      EXPECT_LT(Le32(b, r.offset + 8), nHandles);
    }
  }
  // The texts, at the points they were drawn.
  const std::vector<FoundText> expected = {{u"Elenco prezzi", 40, 30}, {u"Citt\u00e0: Bologna", 40, 60}};
  EXPECT_EQ(Texts(b), expected);

  TMetafile back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.Bytes(), page.Bytes());
  EXPECT_EQ(back.Width(), 794);
  EXPECT_EQ(back.Height(), 1123);
}

// Pixel sizes survive a save and a load exactly, and the bytes do too.
TEST(EmfFile, SaveLoadKeepsBytesAndSize) {
  const std::pair<int, int> sizes[] = {{794, 1123}, {1123, 794}, {1, 1}, {333, 777}, {1000, 7}, {96, 97}, {4961, 7016}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    TMetafile page = RecordPage(w, h);
    EXPECT_EQ(page.Width(), w);
    EXPECT_EQ(page.Height(), h);
    TMemoryStream s;
    page.SaveToStream(s);
    s.SetPosition(0);
    TMetafile back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Bytes(), page.Bytes());
    EXPECT_EQ(back.Width(), w);
    EXPECT_EQ(back.Height(), h);
    EXPECT_TRUE(back.Enhanced());
    TMemoryStream again;
    back.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), s.Bytes());
  }
}

// A resized picture keeps its new size through a save and a load.
TEST(EmfFile, ResizedPictureKeepsItsSize) {
  TMetafile page = RecordPage(200, 100);
  page.SetWidth(401);
  page.SetHeight(33);
  TMemoryStream s;
  page.SaveToStream(s);
  s.SetPosition(0);
  TMetafile back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Width(), 401);
  EXPECT_EQ(back.Height(), 33);
}

// A metafile inside a larger stream: only the bytes its header claims are
// taken, and the stream is left right after them.
TEST(EmfFile, LoadTakesOnlyItsOwnBytes) {
  TMetafile page = RecordPage(100, 50);
  TMemoryStream s;
  s.WriteBytes("PREFIX");
  page.SaveToStream(s);
  s.WriteBytes("TRAILER");
  s.SetPosition(6);
  TMetafile back;
  back.LoadFromStream(s);
  EXPECT_EQ(s.Position(), int64_t(6 + page.Bytes().size()));
  EXPECT_EQ(back.Bytes(), page.Bytes());

  TMemoryStream empty;
  TMetafile none;
  none.LoadFromStream(empty);
  EXPECT_TRUE(none.Empty());
  TMemoryStream out;
  none.SaveToStream(out);
  EXPECT_EQ(out.Size(), 0);
}

// Damaged input of every kind raises EInvalidGraphic, leaves the picture as
// it was and the stream where it stood.
TEST(EmfFile, DamagedInputsAreRefused) {
  const std::string good = RecordPage(120, 80).Bytes();
  const Walked w = Walk(good);
  ASSERT_EQ(w.error, "");
  auto recordOf = [&](uint32_t type) {
    for (const WalkedRecord& r : w.records)
      if (r.type == type) return r;
    ADD_FAILURE() << "no record of type " << type;
    return w.records[0];
  };
  auto put32 = [](std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };

  // A page with a picture, for the bitmap cases.
  TMetafile pic;
  {
    pic.SetWidth(50);
    pic.SetHeight(50);
    TMetafileCanvas c(&pic);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    TDib dib = EncodeDib(img, 24);
    c.StretchDIBits(TRect(0, 0, 4, 4), TRect(0, 0, 4, 4), dib.View());
  }
  const std::string goodPic = pic.Bytes();
  size_t dibAt = 0;
  for (const WalkedRecord& r : Walk(goodPic).records)
    if (r.type == 81) dibAt = r.offset;
  ASSERT_NE(dibAt, 0u);

  const WalkedRecord text = recordOf(84);
  const WalkedRecord second = w.records[1];
  struct Case {
    const char* name;
    std::function<std::string()> make;
  } cases[] = {
      {"truncated header", [&] { return good.substr(0, 60); }},
      {"truncated file", [&] { return good.substr(0, good.size() - 20); }},
      {"wrong signature", [&] { std::string b = good; b[40] = 'X'; return b; }},
      {"not a metafile", [&] { return std::string(200, 'z'); }},
      {"huge nBytes", [&] { std::string b = good; put32(b, 48, 0x7FFFFFF0); return b; }},
      {"nBytes not the data", [&] { std::string b = good; put32(b, 48, uint32_t(good.size() - 4)); return b; }},
      {"nRecords wrong", [&] { std::string b = good; put32(b, 52, Le32(good, 52) + 1); return b; }},
      {"record size 0", [&] { std::string b = good; put32(b, second.offset + 4, 0); return b; }},
      {"record size not a multiple of 4", [&] { std::string b = good; put32(b, second.offset + 4, second.size + 2); return b; }},
      {"record size past the end", [&] { std::string b = good; put32(b, second.offset + 4, uint32_t(good.size())); return b; }},
      {"header size past the end", [&] { std::string b = good; put32(b, 4, uint32_t(good.size() + 8)); return b; }},
      {"text offset outside the record", [&] { std::string b = good; put32(b, text.offset + 48, text.size + 100); return b; }},
      {"text count too large", [&] { std::string b = good; put32(b, text.offset + 44, 0x40000000); return b; }},
      {"advances offset outside the record", [&] { std::string b = good; put32(b, text.offset + 72, text.size - 2); return b; }},
      {"text offset inside the fixed part", [&] { std::string b = good; put32(b, text.offset + 48, 8); return b; }},
      {"bitmap header offset outside", [&] { std::string b = goodPic; put32(b, dibAt + 48, 0xFFFFFF00); return b; }},
      {"bitmap bits size beyond the record", [&] { std::string b = goodPic; put32(b, dibAt + 60, 0x10000000); return b; }},
      {"bitmap forged width", [&] { std::string b = goodPic; put32(b, dibAt + 80 + 4, 0x00FFFFFF); return b; }},
      {"bitmap bit depth", [&] { std::string b = goodPic; b[dibAt + 80 + 14] = 7; return b; }},
      {"object index outside the table", [&] {
         std::string b = good;
         const WalkedRecord sel = recordOf(37);
         put32(b, sel.offset + 8, 5000);
         return b;
       }},
      {"no end record", [&] {
         std::string b = good.substr(0, good.size() - 20);
         put32(b, 48, uint32_t(b.size()));
         put32(b, 52, Le32(good, 52) - 1);
         return b;
       }},
  };
  TMetafile keep = RecordPage(30, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s;
    s.WriteBytes("ab");
    s.WriteBytes(c.make());
    s.SetPosition(2);
    TMetafile mf = keep;
    EXPECT_THROW(mf.LoadFromStream(s), EInvalidGraphic);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(mf.Bytes(), keep.Bytes());
    EXPECT_EQ(mf.Width(), 30);
  }
}

namespace {

// A small placeable Windows metafile written by hand: a red filled
// rectangle with a black pen over a 1000 x 500 box at 1000 units per inch.
std::string PlaceableWmf() {
  std::string rec;
  auto w16 = [&](uint16_t v) { rec.push_back(char(v & 0xFF)); rec.push_back(char(v >> 8)); };
  auto record = [&](uint16_t fn, std::initializer_list<uint16_t> params) {
    const uint32_t words = 3 + uint32_t(params.size());
    w16(uint16_t(words & 0xFFFF));
    w16(uint16_t(words >> 16));
    w16(fn);
    for (uint16_t p : params) w16(p);
  };
  record(0x020B, {0, 0});              // SETWINDOWORG y, x
  record(0x020C, {500, 1000});         // SETWINDOWEXT y, x
  record(0x02FC, {0, 0x00FF, 0, 0});   // CREATEBRUSHINDIRECT solid red
  record(0x012D, {0});                 // SELECTOBJECT 0
  record(0x041B, {400, 800, 100, 200});  // RECTANGLE bottom, right, top, left
  // CREATEFONTINDIRECT: height -100, width, escapement, orientation, weight,
  // then the style bytes and the face "Arial".
  record(0x02FB, {uint16_t(-100), 0, 0, 0, 400, 0, 0, 0, 0, 'A' | 'r' << 8, 'i' | 'a' << 8, 'l', 0});
  record(0x012D, {1});                 // SELECTOBJECT 1
  record(0x0521, {5, 'P' | 'r' << 8, 'o' | 'v' << 8, 'a', 410, 300});  // TEXTOUT "Prova" at (300, 410)
  record(0x01F0, {1});                 // DELETEOBJECT 1
  record(0x0000, {});                  // EOF
  std::string meta;
  auto m16 = [&](uint16_t v) { meta.push_back(char(v & 0xFF)); meta.push_back(char(v >> 8)); };
  const uint32_t total = 9 + uint32_t(rec.size() / 2);
  m16(1); m16(9); m16(0x0300); m16(uint16_t(total & 0xFFFF)); m16(uint16_t(total >> 16)); m16(2); m16(16); m16(0); m16(0);
  std::string head;
  auto h16 = [&](uint16_t v) { head.push_back(char(v & 0xFF)); head.push_back(char(v >> 8)); };
  h16(0xCDD7); h16(0x9AC6); h16(0);
  h16(0); h16(0); h16(1000); h16(500);  // bounding box
  h16(1000);                             // units per inch
  h16(0); h16(0);
  uint16_t sum = 0;
  for (size_t i = 0; i < head.size(); i += 2) sum ^= uint16_t(uint8_t(head[i]) | uint8_t(head[i + 1]) << 8);
  h16(sum);
  return head + meta + rec;
}

}  // namespace

TEST(EmfFile, PlaceableWmfLoadsPlaysAndSavesAsLoaded) {
  const std::string wmf = PlaceableWmf();
  TMemoryStream s(wmf + "tail");
  TMetafile mf;
  mf.LoadFromStream(s);
  EXPECT_EQ(s.Position(), int64_t(wmf.size()));
  EXPECT_FALSE(mf.Enhanced());
  EXPECT_EQ(mf.Width(), 96);
  EXPECT_EQ(mf.Height(), 48);

  QImage img(96, 48, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    mf.Play(p, QRectF(0, 0, 96, 48));
  }
  // The rectangle spans x 200..800 and y 100..400 of 1000 x 500 units.
  EXPECT_EQ(img.pixel(48, 24), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(90, 45), qRgb(255, 255, 255));

  // The text, converted with its place in the picture's own units.
  const std::vector<FoundText> expected = {{u"Prova", 300, 410}};
  EXPECT_EQ(Texts(mf.Bytes()), expected);

  TMemoryStream out;
  mf.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), wmf);

  // Resized, the content stretches with it, before and after a reload.
  TMetafile wide = mf;
  wide.SetWidth(192);
  TMemoryStream ws;
  wide.SaveToStream(ws);
  ws.SetPosition(0);
  TMetafile wideBack;
  wideBack.LoadFromStream(ws);
  for (const TMetafile* m : {&wide, &wideBack}) {
    EXPECT_EQ(m->Width(), 192);
    QImage wi(192, 48, QImage::Format_RGB32);
    wi.fill(Qt::white);
    {
      QPainter p(&wi);
      m->Play(p, QRectF(0, 0, 192, 48));
    }
    EXPECT_EQ(wi.pixel(45, 20), qRgb(255, 0, 0));   // x 200 of 1000 units is pixel 38.4 now
    EXPECT_EQ(wi.pixel(150, 20), qRgb(255, 0, 0));
    EXPECT_EQ(wi.pixel(160, 20), qRgb(255, 255, 255));
  }

  // Damaged: a record claiming more words than there are, a cut file.
  std::string bad = wmf;
  bad[22 + 18] = char(0xFF);
  TMemoryStream bs(bad);
  TMetafile m2;
  EXPECT_THROW(m2.LoadFromStream(bs), EInvalidGraphic);
  TMemoryStream cut(wmf.substr(0, wmf.size() - 8));
  EXPECT_THROW(m2.LoadFromStream(cut), EInvalidGraphic);
}
