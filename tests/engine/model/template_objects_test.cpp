/*
 * Checks how single report objects are written to a template stream and read back. It covers the
 * text object's font and highlight fields, the picture object's graphic kinds and end position,
 * Assign between objects, and how a text object's lines become its working text. Most tests save
 * an object with Saved, load the bytes into a fresh object, and compare fields or saved bytes
 * again, so a field lost or misread on either side shows. The fixture sets the engine's loaded
 * version to 29 for every test, and the last test drives text expansion through the engine's
 * current report and view.
 */
#include <QImage>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "engine/model/BandView.h"
#include "engine/model/MemoView.h"
#include "engine/model/PictureView.h"
#include "engine/component/Report.h"
#include "engine/model/TemplateIO.h"
#include "engine/core/Values.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "template_fixture.h"

namespace {

class ObjectRecordTest : public TemplateTest {
 protected:
  void SetUp() override {
    TemplateTest::SetUp();
    // Set before any record is loaded, so every test reads with the same loaded version.
    Engine().LoadedVersion = 29;
  }
};

// Prefixes the object's record with before, so a test can check that positions stored in the
// record count from the stream's start and not from the record's.
std::string Saved(const TkdView& view, const std::string& before = "") {
  TMemoryStream out;
  out.WriteBytes(before);
  view.SaveToStream(out);
  return out.Bytes();
}

TEST_F(ObjectRecordTest, NewTextObjectDefaults) {
  TkdMemoView memo(nullptr);
  EXPECT_EQ(memo.Name, "Memo1");
  EXPECT_EQ(memo.ObjectKind, okMemo);
  EXPECT_EQ(memo.Font.Name(), "Arial");
  EXPECT_EQ(memo.Font.Size(), 10);
  EXPECT_EQ(memo.Font.Style(), 0);
  EXPECT_EQ(memo.Font.Color(), clBlack);
  EXPECT_EQ(memo.LineHeight, 15);
  EXPECT_EQ(memo.HighlightStyle, fsBold);
  EXPECT_EQ(memo.HighlightFontColor, clBlack);
  EXPECT_EQ(memo.HighlightFillColor, clWhite);
  EXPECT_EQ(memo.HighlightEnabled, 0);
  EXPECT_EQ(memo.Alignment, 0);
}

TEST_F(ObjectRecordTest, TextRecordKeepsFontAndHighlightStylesButNotStrikeOut) {
  struct Case {
    TFontStyles font, highlight;
    uint16_t fontWord, highlightWord;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {fsItalic, fsBold | fsItalic, 1, 3},
      {fsBold | fsUnderline, fsUnderline, 6, 4},
      {fsBold | fsItalic | fsUnderline | fsStrikeOut, fsStrikeOut | fsBold, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.font));
    TkdMemoView memo(nullptr);
    memo.Font.SetStyle(c.font);
    memo.HighlightStyle = c.highlight;
    const std::string bytes = Saved(memo);
    // The font name list of one line ("Arial") follows the base record; the
    // style word comes after the 4-byte size, the highlight word after the
    // font colour and the alignment.
    const size_t font = bytes.find(std::string("\x01\x00\x05\x00" "Arial", 9));
    ASSERT_NE(font, std::string::npos);
    uint16_t fontWord = 0, highlightWord = 0;
    // Worked offsets: the list takes 9 bytes from font and the size 4 more, so the style word
    // starts 13 bytes in. The highlight word skips that 2-byte word, the 4-byte colour and the
    // 4-byte alignment, landing at 23.
    std::memcpy(&fontWord, bytes.data() + font + 9 + 4, 2);
    std::memcpy(&highlightWord, bytes.data() + font + 9 + 4 + 2 + 4 + 4, 2);
    // Italic is written as 1, bold as 2 and underline as 4, so bold, italic and underline together
    // give 7 and the strike-out bit is dropped, as the last case shows.
    EXPECT_EQ(fontWord, c.fontWord);
    EXPECT_EQ(highlightWord, c.highlightWord);

    TMemoryStream in(bytes);
    TkdMemoView back(nullptr);
    back.LoadFromStream(in);
    // Strike-out was never written, so it is cleared from both expected style sets.
    EXPECT_EQ(back.Font.Style(), c.font & ~fsStrikeOut);
    EXPECT_EQ(back.HighlightStyle, c.highlight & ~fsStrikeOut);
    // Reading must consume the whole record, no more and no less.
    EXPECT_EQ(in.Position(), in.Size());
  }
}

TEST_F(ObjectRecordTest, TextRecordWithoutFontNameIsUnreadable) {
  TkdMemoView memo(nullptr);
  std::string bytes = Saved(memo);
  const size_t font = bytes.find(std::string("\x01\x00\x05\x00" "Arial", 9));
  ASSERT_NE(font, std::string::npos);
  // The one-line font list is replaced by a list of no lines, so the reader finds no font name to
  // take.
  bytes = bytes.substr(0, font) + std::string("\x00\x00", 2) + bytes.substr(font + 9);
  TMemoryStream in(bytes);
  TkdMemoView back(nullptr);
  // Reading fails with EListError instead of falling back to a default font.
  EXPECT_THROW(back.LoadFromStream(in), EListError);
}

TEST_F(ObjectRecordTest, TextRecordWithoutHighlightConditionLineReadsEmpty) {
  TkdMemoView memo(nullptr);
  memo.HighlightCondition = "vecchia";
  std::string bytes = Saved(memo);
  // The condition is the record's last list: make it a list of no lines.
  bytes.resize(bytes.size() - (2 + 2 + 7));
  bytes += std::string("\x00\x00", 2);
  TMemoryStream in(bytes);
  TkdMemoView back(nullptr);
  // Set before loading so the test sees that an empty list clears the field instead of leaving
  // what was there.
  back.HighlightCondition = "vecchia";
  back.LoadFromStream(in);
  EXPECT_EQ(back.HighlightCondition, "");
}

TEST_F(ObjectRecordTest, AssignCopiesTextFieldsAndRefusesOtherKinds) {
  TkdMemoView source(nullptr);
  source.Left = 7;
  source.Font.SetName("Courier New");
  source.Font.SetSize(9);
  source.Font.SetStyle(fsItalic);
  source.Font.SetColor(0x123456);
  source.Alignment = maRight | maRotated;
  source.HighlightStyle = fsUnderline;
  source.HighlightFontColor = 1;
  source.HighlightFillColor = 2;
  source.HighlightCondition = "[A] > 1";
  source.HighlightEnabled = -1;
  TkdMemoView copy(nullptr);
  copy.Assign(source);
  // Comparing saved bytes checks every stored field at once: the base fields as well as font,
  // alignment and highlight.
  EXPECT_EQ(Saved(copy), Saved(source));

  TkdBandView band(nullptr);
  band.Left = 99;
  TkdMemoView target(nullptr);
  EXPECT_THROW(target.Assign(band), EInvalidCast);
  // The base fields were copied before the kind was checked.
  EXPECT_EQ(target.Left, 99);
  // The text fields keep their defaults; only the base fields arrived.
  EXPECT_EQ(target.Font.Name(), "Arial");
}

TEST_F(ObjectRecordTest, ExpandTextCopiesLinesWhileDesigning) {
  TkdMemoView memo(nullptr);
  memo.Lines.Add("[Pagina] di [Pagine]");
  memo.Lines.Add("");
  memo.WorkText.Add("vecchio");
  // Render mode 0 is designing: WorkText is replaced by Lines as written, the earlier line dropped
  // and the brackets left unexpanded.
  Engine().RenderMode = 0;
  memo.ExpandText();
  ASSERT_EQ(memo.WorkText.Count(), 2);
  EXPECT_EQ(memo.WorkText.Strings(0), "[Pagina] di [Pagine]");
  EXPECT_EQ(memo.WorkText.Strings(1), "");
}

// A 1 x 1 icon file: directory, one entry, a 32-bit DIB with its mask.
std::string IconFile() {
  ByteBuilder b;
  b.U16(0).U16(1).U16(1);
  b.U8(1).U8(1).U8(0).U8(0).U16(1).U16(32).I32(48).I32(22);
  b.I32(40).I32(1).I32(2).U16(1).U16(32).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
  b.U8(0x00).U8(0x00).U8(0xFF).U8(0xFF);
  b.I32(0);
  return b.Bytes();
}

std::unique_ptr<TGraphic> MakeBitmap() {
  // Five by three, so the loaded width and height show the bitmap survived the round trip.
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(0xFF336699u);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  return bitmap;
}

TEST_F(ObjectRecordTest, PictureRecordStoresEachGraphicKindWithItsEndPosition) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TGraphic>()> make;
    uint8_t kind;
    int width, height;
  };
  const Case cases[] = {
      {"bitmap", MakeBitmap, gkBitmap, 5, 3},
      {"metafile",
       [] {
         auto metafile = std::make_unique<TMetafile>();
         metafile->SetWidth(40);
         metafile->SetHeight(20);
         {
           TMetafileCanvas canvas(metafile.get());
           canvas.Rectangle(0, 0, 40, 20);
         }
         return std::unique_ptr<TGraphic>(std::move(metafile));
       },
       gkMetafile, 40, 20},
      {"icon",
       [] {
         auto icon = std::make_unique<TIcon>();
         TMemoryStream in(IconFile());
         icon->LoadFromStream(in);
         return std::unique_ptr<TGraphic>(std::move(icon));
       },
       gkIcon, 1, 1},
      {"jpeg",
       [] {
         auto jpeg = std::make_unique<TJPEGImage>();
         auto bitmap = MakeBitmap();
         // The JPEG is made from the bitmap, so it keeps its 5 x 3 size.
         jpeg->Assign(static_cast<TBitmap&>(*bitmap));
         return std::unique_ptr<TGraphic>(std::move(jpeg));
       },
       gkJpeg, 5, 3},
      {"empty metafile", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); }, gkMetafile, 0, 0},
  };
  // Written after other bytes: the end position is absolute.
  const std::string before = "0123456789";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkdPictureView picture(nullptr);
    picture.Picture.SetGraphic(c.make());
    // "next" follows the record so the test can see that reading stops at the stored end and takes
    // none of it.
    const std::string bytes = Saved(picture, before) + "next";

    TMemoryStream in(bytes);
    // Reading starts after the 10 prefix bytes, as a record inside a larger template would.
    in.SetPosition(int64_t(before.size()));
    TkdPictureView back(nullptr);
    back.LoadFromStream(in);
    ASSERT_NE(back.Picture.Graphic(), nullptr);
    EXPECT_EQ(GraphicKindOf(back.Picture.Graphic()), c.kind);
    EXPECT_EQ(back.Picture.Width(), c.width);
    EXPECT_EQ(back.Picture.Height(), c.height);
    // Reading stops exactly at the stored end position.
    EXPECT_EQ(in.Position(), int64_t(bytes.size() - 4));
    // Saving the loaded picture again must give the same bytes, graphic included.
    EXPECT_EQ(Saved(back, before) + "next", bytes);
  }
}

// A picture class the record does not know.
class OtherGraphic : public TGraphic {
 public:
  int Width() const override { return 4; }
  int Height() const override { return 4; }
  bool Empty() const override { return false; }
  void Draw(TCanvas&, const TRect&) const override {}
  void LoadFromStream(TStream&) override {}
  // Writes bytes of its own, yet the picture record for it must come out like that of a picture
  // with no graphic.
  void SaveToStream(TStream& s) const override { s.WriteBytes("other"); }
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<OtherGraphic>(); }
  const char* ClassName() const override { return "TOther"; }
  const char* DefaultExtension() const override { return "oth"; }
};

TEST_F(ObjectRecordTest, PictureOfAnotherClassIsStoredAsNone) {
  TkdPictureView picture(nullptr);
  picture.Picture.SetGraphic(std::make_unique<OtherGraphic>());
  const std::string bytes = Saved(picture);
  TkdPictureView bare(nullptr);
  // The graphic is neither written nor marked: the record matches that of an empty picture byte
  // for byte.
  EXPECT_EQ(bytes, Saved(bare));
  TMemoryStream in(bytes);
  TkdPictureView back(nullptr);
  back.LoadFromStream(in);
  EXPECT_EQ(back.Picture.Graphic(), nullptr);
}

TEST_F(ObjectRecordTest, PictureEndPositionIsCheckedAgainstTheStream) {
  TkdPictureView empty(nullptr);
  // An empty picture's record ends with a kind byte and a 4-byte end position. base is the record
  // without those 5 bytes, and start, base size plus 5, is where graphic bytes would begin.
  const std::string base = Saved(empty).substr(0, Saved(empty).size() - 5);
  const int32_t start = int32_t(base.size()) + 5;
  struct Case {
    const char* what;
    std::string tail;
    bool raises;
    int64_t endPos;  // where reading leaves the stream when it does not raise
  };
  const Case cases[] = {
      {"end before the graphic bytes", ByteBuilder().U8(gkBitmap).I32(start - 1).Bytes(), true, 0},
      {"end before the graphic bytes, no graphic", ByteBuilder().U8(gkNone).I32(start - 5).Bytes(), true, 0},
      {"end past the stream", ByteBuilder().U8(gkJpeg).I32(start + 100).Raw("abc").Bytes(), true, 0},
      {"damaged graphic bytes", ByteBuilder().U8(gkBitmap).I32(start + 3).Raw("xyz").Bytes(), true, 0},
      {"unknown kind: skipped to its end", ByteBuilder().U8(7).I32(start + 3).Raw("xyzrest").Bytes(), false, start + 3},
      {"no bytes: an empty graphic", ByteBuilder().U8(gkIcon).I32(start).Raw("rest").Bytes(), false, start},
      {"stream ends inside the end position", ByteBuilder().U8(gkBitmap).U16(9).Bytes(), false, start - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream in(base + c.tail);
    TkdPictureView back(nullptr);
    if (c.raises) {
      EXPECT_THROW(back.LoadFromStream(in), Exception);
      continue;
    }
    back.LoadFromStream(in);
    // In the last case the tail is a kind byte and a 2-byte value, so the stream ends at base size
    // + 3, which is start - 2; the unknown kind 7 instead stops at start + 3, leaving "rest"
    // unread.
    EXPECT_EQ(in.Position(), c.endPos);
    // Every case that does not raise, the unknown kind included, leaves the picture empty.
    EXPECT_TRUE(back.Picture.Empty());
  }
}

TEST_F(ObjectRecordTest, PictureDefaultsAndAssign) {
  TkdPictureView picture(nullptr);
  EXPECT_EQ(picture.Name, "Picture1");
  EXPECT_EQ(picture.ObjectKind, okPicture);
  EXPECT_EQ(picture.Options, poStretch | poKeepAspect);
  EXPECT_TRUE(picture.Picture.Empty());

  picture.Picture.SetGraphic(MakeBitmap());
  TkdPictureView copy(nullptr);
  copy.Assign(picture);
  ASSERT_NE(copy.Picture.Graphic(), nullptr);
  // Assign gives the copy a graphic object of its own, not a shared pointer, holding the same
  // image.
  EXPECT_NE(copy.Picture.Graphic(), picture.Picture.Graphic());
  EXPECT_EQ(Saved(copy), Saved(picture));

  TkdMemoView memo(nullptr);
  // Like the text object, the picture refuses an object of another kind with EInvalidCast.
  EXPECT_THROW(copy.Assign(memo), EInvalidCast);
}

TEST_F(ObjectRecordTest, BracketedPartsAreReplacedOnceWhilePrinting) {
  // Values whose text the application supplies: "n" gives N, "x[y]" gives
  // V(x[y]), "q" gives a text that itself holds a bracketed part.
  TkdReport report;
  // Each value is given only a name; its text comes from OnGetValue below.
  for (const char* name : {"n", "x[y]", "q"}) report.Values->SetName(report.Values->AddValue(), name);
  report.OnGetValue = [](const AnsiString& name, Variant& value) {
    if (name == "n") value = Variant("N");
    if (name == "x[y]") value = Variant("V(x[y])");
    if (name == "q") value = Variant("[n]");
  };
  struct Case {
    const char* line;
    const char* want;
  };
  const Case cases[] = {
      {"Totale: [n] euro", "Totale: N euro"},
      {"[n][n]", "NN"},
      {"a[x[y]]b", "aV(x[y])b"},  // nested brackets are passed whole
      {"[q] e [n]", "[n] e N"},   // a value's text is not expanded again
      {"a[nz", "aN"},             // never closed: the last character closes it
      {"fine[", "fine["},         // a "[" that is the last character stays
      {"", ""},
  };
  TkdMemoView memo(&report);
  for (const Case& c : cases) memo.Lines.Add(c.line);
  EngineState& engine = Engine();
  // Expansion looks names up through the engine's current report and view, so both are set for the
  // call and the view is cleared afterwards, keeping this state from reaching later tests.
  engine.CurrentReport = &report;
  engine.CurrentView = &memo;
  // Render mode 1 is printing, where bracketed parts are replaced; mode 0 would copy the lines
  // unchanged.
  engine.RenderMode = 1;
  memo.ExpandText();
  engine.RenderMode = 0;
  engine.CurrentView = nullptr;
  // Names the application answers record no build error.
  EXPECT_EQ(engine.BuildErrorFlag, 0);
  // One working line per source line, the empty one included.
  ASSERT_EQ(memo.WorkText.Count(), int(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(memo.WorkText.Strings(int(i)), cases[i].want) << cases[i].line;
}

}  // namespace
