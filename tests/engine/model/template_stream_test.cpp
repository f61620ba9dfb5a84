/*
 * Checks that a TkdReport template survives being saved to bytes and loaded back, that each
 * template version from 21 to 29 is read by its own field rules, and how the loader reacts to cut,
 * unknown or malformed records. SaveBytes and LoadBytes run the engine's writer and reader over a
 * memory stream. EncodeTemplate, Body29 and the entry helpers build bodies with ByteBuilder
 * without using that writer, so the reader is checked against bytes laid out by hand. The fixture
 * puts a form "Form1" holding the data set "Dati" on the screen so bound sources can be resolved,
 * and takes it off again afterwards. Messages are seen through Boxes(), through a handler
 * installed with SetDiagnosticsHandler, or through a logging UI, and Engine().LoadedVersion shows
 * the version a load or a successful save settled on.
 */
#include <string>
#include <vector>

#include "engine/core/Diagnostics.h"
#include "engine/model/BandView.h"
#include "engine/model/DataSources.h"
#include "engine/model/MemoView.h"
#include "engine/model/ObjectFactory.h"
#include "engine/model/Pages.h"
#include "engine/model/PictureView.h"
#include "engine/component/Report.h"
#include "engine/model/SubReportView.h"
#include "engine/model/TemplateIO.h"
#include "engine/core/Values.h"
#include "platform/data/ClientDataSet.h"
#include "platform/graphics/Bitmap.h"
#include "template_fixture.h"

#include <QImage>

namespace {

// The template of a cleared report: one A4 portrait page with the page
// defaults, nothing else.
const std::string ClearedTemplate(
    "\x1D"
    "\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00"
    "\xFF"
    "\x09\x00\x00\x00\x34\x08\x00\x00\x9A\x0B\x00\x00"
    "\x26\x00\x00\x00\x26\x00\x00\x00\x26\x00\x00\x00\x39\x00\x00\x00"
    "\x00"
    "\xFF\xFF\xFF\xFF\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x64\x00\x00\x00\x64\x00\x00\x00"
    "\xFE"
    "\x00\x00\x00\x00"
    "\x00\x00",
    72);

// The tests compare box text to this exactly, so it has to match the engine's message byte for
// byte, including the single-byte accented character and the "\n\r" order.
const AnsiString LoadFailedText =
    "Non \xE8 stato possibile terminare la fase di caricamento del report.\n\r"
    "Probabilmente il report \xE8 corrotto, o contiene componenti non inseriti all'interno del progetto.";

// Writes the report into a fresh memory stream and returns every byte written, so whole templates
// can be compared as strings.
std::string SaveBytes(const TkdReport& report) {
  TMemoryStream out;
  report.SaveToStream(out);
  return out.Bytes();
}

// Reading starts at the stream's current position, which is the first byte here; an empty string
// gives an empty stream, a case tested on its own.
void LoadBytes(TkdReport& report, const std::string& bytes) {
  TMemoryStream in(bytes);
  report.LoadFromStream(in);
}

// A form "Form1" holding the client data set "Dati", found by the path
// "Form1.Dati".
class TemplateStreamTest : public TemplateTest {
 protected:
  // The base set-up runs first. The form is then named and put on the screen before the data set
  // is made, so that the path "Form1.Dati" resolves during loads.
  void SetUp() override {
    TemplateTest::SetUp();
    form_.SetName("Form1");
    Screen().AddForm(&form_);
    // The data set is created with form_ as its owner, and the fixture never deletes it.
    data_ = new TClientDataSet(&form_);
    data_->SetName("Dati");
    // A single string field "Nome" of size 20; CreateDataSet is called after the field definitions
    // are complete.
    data_->FieldDefs().Add("Nome", ftString, 20);
    data_->CreateDataSet();
  }
  // The form is taken off the screen before the base tear-down, so no later test can resolve paths
  // through it.
  void TearDown() override {
    Screen().RemoveForm(&form_);
    TemplateTest::TearDown();
  }
  // The state left by a cleared report and by every failed load: exactly one page with the default
  // paper, portrait orientation and no objects. ASSERT_EQ stops the helper before Pages(0) is
  // touched when the count is wrong.
  void ExpectOneEmptyA4Page(const TkdReport& report) {
    ASSERT_EQ(report.Pages->Count(), 1);
    const TkdPage& page = *report.Pages->Pages(0);
    EXPECT_EQ(page.PaperSize, 9);
    EXPECT_EQ(page.PaperWidth, 2100);
    EXPECT_EQ(page.PaperHeight, 2970);
    EXPECT_EQ(page.Orientation, 0);
    EXPECT_EQ(page.ObjectCount(), 0);
  }

  // Kept by value in the fixture, so the form lives as long as the test.
  TComponent form_;
  // Set in SetUp; tests compare loaded bound sources to this pointer to prove the path lookup
  // found this exact data set.
  TClientDataSet* data_ = nullptr;
};

// A default report must save as exactly the 72-byte ClearedTemplate, and saving leaves
// LoadedVersion at 29.
TEST_F(TemplateStreamTest, ClearedReportSavesAsItsSeventyTwoBytesAndLoadsBack) {
  TkdReport report;
  // This save is also what sets LoadedVersion, which is checked on the next line.
  EXPECT_EQ(SaveBytes(report), ClearedTemplate);
  EXPECT_EQ(Engine().LoadedVersion, 29);

  // A version byte above the current one reads as the current version.
  for (uint8_t first : {uint8_t(29), uint8_t(30), uint8_t(255)}) {
    SCOPED_TRACE(int(first));
    // The target starts with a second page, a value, a Data line and DoublePass set, so the checks
    // below can see the load throw away all of it.
    TkdReport target;
    target.Pages->Add();
    target.Pages->Pages(1)->Orientation = 1;
    target.Values->AddValue();
    target.Data->Add("Categoria1");
    target.DoublePass = -1;
    // Only the version byte is replaced; the rest of the body stays the cleared template.
    std::string bytes = ClearedTemplate;
    bytes[0] = char(first);
    LoadBytes(target, bytes);
    EXPECT_EQ(Engine().LoadedVersion, 29);
    ExpectOneEmptyA4Page(target);
    EXPECT_EQ(target.Values->Count(), 0);
    EXPECT_EQ(target.Data->Count(), 0);
    // The header in the body overwrites DoublePass, turning the -1 set above into 0.
    EXPECT_EQ(target.DoublePass, 0);
    EXPECT_TRUE(Boxes().empty());
    // Saving again writes version 29 at the front, so a larger version byte read in is never
    // written back out.
    EXPECT_EQ(SaveBytes(target), ClearedTemplate);
  }
}

// A template with three pages, every built-in object kind, a data source
// bound to the form's data set and one of its own, values, Data and the
// header flags.
void BuildFullTemplate(TkdReport& report, TDataSet* dataSet) {
  // CurrentReport is set before any view is made, the same way the other tests that add views do
  // it.
  Engine().CurrentReport = &report;
  // These header flags are read back unchanged at the start of
  // FullTemplateSavesAndLoadsBackByteForByte.
  report.DoublePass = -1;
  report.InterleavePages = -1;
  report.InterleavedPageNumbers = 1;

  TkdPage& first = *report.Pages->Pages(0);
  first.Margins = {0, 10, 20, 30};
  first.ColumnCount = 2;
  first.ColumnGap = 15;
  first.ScaleX = 95;
  first.ScaleY = 90;
  first.PageFooterOnLast = 0;
  TkdPage& second = *report.Pages->Add();
  // A paper size, width, height and orientation that are not the defaults. The print area derived
  // from them is compared after loading, because it is not read from the stream.
  second.ChangePaper(256, 1200, 1800, 1);
  second.RepeatTableHeader = -1;
  second.ContinuePrevPage = 1;
  // This third page exists only as the target of the sub-report below, whose SubPage of 2 is a
  // zero-based page index.
  report.Pages->Add();  // the sub-report's page

  // For a band, the word saved where BorderLines sits is its kind; 5 is the kind the version-22
  // test calls a master data band. FormatText holds the name of the data source the band reads,
  // which is "Clienti", added further down.
  auto* band = first.Objects.Add(std::make_unique<TkdBandView>(&report));
  band->BorderLines = 5;
  band->Top = 100;
  band->Height = 40;
  // Arbitrary option bits, there only so their round trip can be seen.
  band->Options = 4 | 16;
  band->FormatText = "Clienti";
  band->Name = "BandaDati";

  // The memo gets no Name; after loading it is expected as "Memo1".
  auto* memo = first.Objects.Add(std::make_unique<TkdMemoView>(&report));
  memo->Left = 10;
  memo->Top = 105;
  memo->Width = 200;
  memo->Height = 20;
  memo->Options = moStretch | moWordWrap;
  memo->BorderLines = frAll;
  memo->BorderWidth = 2;
  memo->BorderColor = 0x0000FF;
  memo->BorderStyle = 3;
  memo->BackColor = 0xC0C0C0;
  // The high bits are combined with the ',' character in the low byte, and the value is saved as
  // given.
  memo->DisplayFormat = 0x01040200u | ',';
  memo->FormatText = "#,##0.00";
  memo->Lines.Add("[Dati.\"Nome\"]");
  // Nine bytes with a NUL in the middle. Comparing it after loading shows that lines are stored by
  // length and not cut at the NUL.
  memo->Lines.Add(std::string("due\0righe", 9));
  // Visible 0 has to survive the round trip; the version tests show versions below 23 do not store
  // this field at all.
  memo->Visible = 0;
  memo->Font.SetName("Liberation Serif");
  memo->Font.SetSize(14);
  memo->Font.SetStyle(fsBold | fsUnderline);
  memo->Font.SetColor(0x112233);
  memo->Alignment = maCenter | maBottom;
  memo->HighlightStyle = fsBold | fsItalic;
  memo->HighlightFontColor = 0x0000FF;
  memo->HighlightFillColor = 0x00FFFF;
  memo->HighlightEnabled = -1;
  memo->HighlightCondition = "[Pagina] = 1";

  // The only object on the second page. A 3x2 bitmap with a solid fill must come back as a TBitmap
  // of the same size.
  auto* picture = second.Objects.Add(std::make_unique<TkdPictureView>(&report));
  picture->Left = 300;
  picture->Width = 64;
  picture->Height = 32;
  picture->Options = poStretch | poCenter;
  // The picture takes ownership of the bitmap through std::move.
  auto bitmap = std::make_unique<TBitmap>(3, 2);
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(0xFF00FF00u);
  bitmap->SetImage(image);
  picture->Picture.SetGraphic(std::move(bitmap));

  auto* sub = first.Objects.Add(std::make_unique<TkdSubReportView>(&report));
  sub->SubPage = 2;
  sub->Top = 110;

  // The raw pointer is kept so fields can still be set after ownership moves into DataSources on
  // AddObject.
  auto boundSource = std::make_unique<TkdDBDataSet>();
  auto* bound = boundSource.get();
  bound->SetName("Clienti");
  // The source is bound to the fixture's data set; on load this binding has to be found again
  // through its form path.
  bound->SetDataSet(dataSet);
  bound->Filtered = true;
  bound->Filter = "[Dati.Nome] <> ''";
  bound->RangeBegin = rbCurrent;
  bound->RangeEnd = reCount;
  bound->RangeEndCount = 12;
  report.DataSources->AddObject("Clienti", std::move(boundSource));
  // A plain TkdDataset with no data set behind it. After loading it must not come back as the
  // bound subtype.
  auto ownSource = std::make_unique<TkdDataset>();
  auto* own = ownSource.get();
  own->SetName("Contatore");
  own->RangeEnd = reCurrent;
  report.DataSources->AddObject("Contatore", std::move(ownSource));

  for (const char* name : {"Pagina", "Totale"}) {
    // AddValue returns the index of the new value, which SetName then uses; with an empty list the
    // indices are 0 and 1, which the Items calls below depend on.
    const int i = report.Values->AddValue();
    report.Values->SetName(i, name);
  }
  report.Values->Items(0)->Kind = vkSpecial;
  report.Values->Items(1)->Kind = vkDataField;
  report.Values->Items(1)->DataSetName = "Form1.Dati";
  report.Values->Items(1)->FieldName = "Nome";
  report.Data->Add("Categoria1");
  report.Data->Add(" Pagina");
}

// The strongest check here: a template that uses every part of the format loads without any
// message and saves again to identical bytes.
TEST_F(TemplateStreamTest, FullTemplateSavesAndLoadsBackByteForByte) {
  TkdReport source;
  BuildFullTemplate(source, data_);
  const std::string saved = SaveBytes(source);

  TkdReport loaded;
  LoadBytes(loaded, saved);
  EXPECT_TRUE(Boxes().empty());
  // The second save equals the first, so nothing is lost or reordered on the way through the
  // reader.
  EXPECT_EQ(SaveBytes(loaded), saved);

  EXPECT_EQ(loaded.DoublePass, -1);
  EXPECT_EQ(loaded.InterleavePages, -1);
  EXPECT_EQ(loaded.InterleavedPageNumbers, 1);
  ASSERT_EQ(loaded.Pages->Count(), 3);
  const TkdPage& second = *loaded.Pages->Pages(1);
  EXPECT_EQ(second.PaperSize, 256);
  EXPECT_EQ(second.PaperWidth, 1200);
  EXPECT_EQ(second.PaperHeight, 1800);
  EXPECT_EQ(second.Orientation, 1);
  EXPECT_EQ(second.ContinuePrevPage, 1);
  // The print area is worked out again from the paper.
  EXPECT_EQ(second.PrintArea, source.Pages->Pages(1)->PrintArea);

  const TkdPage& first = *loaded.Pages->Pages(0);
  ASSERT_EQ(first.ObjectCount(), 3);
  auto* memo = dynamic_cast<TkdMemoView*>(first.Object(1));
  ASSERT_NE(memo, nullptr);
  // No name was set on this memo in the builder, yet it is read back as "Memo1".
  EXPECT_EQ(memo->Name, "Memo1");
  EXPECT_EQ(memo->Font.Name(), "Liberation Serif");
  EXPECT_EQ(memo->Font.Size(), 14);
  EXPECT_EQ(memo->Font.Style(), fsBold | fsUnderline);
  EXPECT_EQ(memo->HighlightStyle, fsBold | fsItalic);
  EXPECT_EQ(memo->HighlightCondition, "[Pagina] = 1");
  // Compared as a nine-byte std::string, so the bytes after the embedded NUL are checked as well.
  EXPECT_EQ(memo->Lines.Strings(1), std::string("due\0righe", 9));
  EXPECT_EQ(memo->Visible, 0);
  auto* sub = dynamic_cast<TkdSubReportView*>(first.Object(2));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->SubPage, 2);
  auto* picture = dynamic_cast<TkdPictureView*>(second.Object(0));
  ASSERT_NE(picture, nullptr);
  auto* bitmap = dynamic_cast<TBitmap*>(picture->Picture.Graphic());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 3);
  EXPECT_EQ(bitmap->Height(), 2);

  ASSERT_EQ(loaded.DataSources->Count(), 2);
  auto* bound = dynamic_cast<TkdDBDataSet*>(loaded.DataSources->Objects(0));
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->Name(), "Clienti");
  // The bound source points at the fixture's data set again, resolved through the path
  // "Form1.Dati".
  EXPECT_EQ(bound->DataSet(), data_);
  EXPECT_TRUE(bound->Filtered);
  EXPECT_EQ(bound->Filter, "[Dati.Nome] <> ''");
  EXPECT_EQ(bound->RangeBegin, rbCurrent);
  EXPECT_EQ(bound->RangeEnd, reCount);
  EXPECT_EQ(bound->RangeEndCount, 12);
  // A source made by the loader has no owner.
  EXPECT_EQ(bound->Owner(), nullptr);
  auto* own = dynamic_cast<TkdDataset*>(loaded.DataSources->Objects(1));
  ASSERT_NE(own, nullptr);
  // The second source is the plain kind, not a TkdDBDataSet.
  EXPECT_EQ(dynamic_cast<TkdDBDataSet*>(own), nullptr);
  EXPECT_EQ(own->RangeEnd, reCurrent);

  ASSERT_EQ(loaded.Values->Count(), 2);
  EXPECT_EQ(loaded.Values->Names(1), "Totale");
  EXPECT_EQ(loaded.Values->Items(1)->DataSetName, "Form1.Dati");
  ASSERT_EQ(loaded.Data->Count(), 2);
  EXPECT_EQ(loaded.Data->Strings(1), " Pagina");
}

// What a template of an older version looks like, written here field by
// field from the version rules, independently of the engine's writer.
std::string EncodeTemplate(int version, bool versionByte = true) {
  // The bytes are added in the order the reader expects. Each version test below is tied to the
  // byte added under that version's condition.
  ByteBuilder b;
  // A stream can leave the version byte out; in that case the body starts directly with the
  // fields.
  if (versionByte) b.U8(uint8_t(version));
  // From version 23 there is a data-source block: a count of 2, then a bound entry (flag 1 and a
  // form path) and a plain entry (flag 0).
  if (version >= 23) {
    b.I32(2);
    b.U8(1).Short("Form1.Dati");
    // The filter flag and filter text exist only from version 27, so older versions are expected
    // to read Filtered false and an empty Filter.
    if (version >= 27) b.U8(1).Short("Prezzo > 0");
    // Each entry ends with its name, range begin, range end, a 16-bit word and a 32-bit count; the
    // plain entry's count of 7 is read as RangeEndCount.
    b.Short("Clienti").U8(rbFirst).U8(reCurrent).U16(0).I32(0);
    b.U8(0).Short("Libera").U8(rbCurrent).U8(reCount).U16(0).I32(7);
  }
  // Up to version 28 the header carries two bytes that the expected values never use; version 29
  // drops them.
  if (version <= 28) b.U8(0xAA).U8(0xBB);
  // DoublePass, read as -1 for every version.
  b.I16(-1);
  // The two interleave flags are present only from version 23. Before that, InterleavePages is
  // expected as 0 even though the test sets it to -1 first.
  if (version >= 23) b.I16(-1).I16(0);
  // A string list that only versions up to 28 carry; none of the checks can see its contents.
  if (version <= 28) b.List({"scartata"}, version);

  // Page record tag, then paper size, width and height.
  b.U8(255);
  b.I32(256).I32(1500).I32(2500);
  // Four margins; the test reads the first as Left and the last as Bottom.
  b.I32(10).I32(20).I32(30).I32(40);
  // Orientation, expected as 1.
  b.U8(1);
  // Four page flags; the test checks PageHeaderOnFirst 0 and RepeatTableHeader -1 from among them.
  b.I16(0).I16(-1).I16(-1).I16(0);
  // A reserved word that only versions up to 28 write.
  if (version <= 28) b.U16(0xCCDD);
  // Column count 2 and column gap 12.
  b.I32(2).I32(12);
  // Horizontal and vertical scale exist from version 25; older versions are expected to read 100
  // for both.
  if (version >= 25) b.I32(90).I32(80);

  // The fields every view record shares: the geometry, the options word and the lines word (which
  // a band uses as its kind), fixed fields, then the format text and text lists, and from version
  // 23 the Visible byte and the name.
  auto base = [&](int32_t left, int32_t top, int32_t width, int32_t height, uint16_t options, uint16_t lines,
                  const std::string& formatText, const std::vector<std::string>& text, uint8_t visible,
                  const std::string& name) {
    b.I32(left).I32(top).I32(width).I32(height).U16(options).U16(lines);
    // Fixed values that the expected results never look at; they are there only so the record has
    // its full length.
    b.I32(1).I32(0).U8(0).U8(0).I32(0x1FFFFFFF).I32(0x200 | ',');
    // Lists are encoded according to the version, so the same strings are laid out differently
    // across versions.
    b.List({formatText}, version).List(text, version);
    // Below version 23 there is no name in the record, so names are generated: "Band1" and
    // "Memo1".
    if (version >= 23) b.U8(visible).Short(name);
  };
  // A data band, then a text object.
  b.U8(2).U8(0);
  // Top 1088 and height 100 are read as 1123 and 103 below version 24, so these versions convert
  // the coordinates differently.
  base(0, 1088, 1088, 100, 1, 5, "Clienti", {}, 0, "BandaDati");
  b.U8(0).U8(0);
  // Options 1 is read as moStretch; version 21 also adds moWordWrap.
  base(100, 1090, 200, 57, 1, 0, "", {"Riga 1", "[Pagina]"}, 1, "MemoTitolo");
  // The text object's own fields: font name, size, style word, colour and alignment. The test
  // expects them as 12 points, bold and underline, the given colour, and centre-middle alignment.
  b.List({"Times New Roman"}, version).I32(12).U16(2 | 4).I32(0x0000FF).I32(2 | 8);
  // Highlight fields: the style word 1 is expected as fsItalic, then font colour, fill colour, the
  // enabled flag -1 and the condition list.
  b.U16(1).I32(0x00FF00).I32(0xEEEEEE).I16(-1).List({"[Pagina] = 1"}, version);

  // Values record tag: a count of 1, the kind byte, a 32-bit field, two empty short strings and
  // the name "Pagina", then the Data list.
  b.U8(254);
  b.I32(1).U8(2).I32(0).Short("").Short("").Short("Pagina");
  b.List({"Categoria1", " Pagina"}, version);
  return b.Bytes();
}

// Loads the hand-encoded body of each version from 21 to 29 and checks every field against the
// rule for that version.
TEST_F(TemplateStreamTest, EveryVersionReadsByItsOwnRules) {
  for (int version = 21; version <= 29; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    // Boxes collect across loads, so each iteration clears them before the count checks below.
    ui_->boxes.clear();
    TkdReport report;
    // Both flags are set first so the test can tell a value that was read apart from one the load
    // reset.
    report.InterleavePages = -1;
    report.InterleavedPageNumbers = -1;
    const std::string bytes = EncodeTemplate(version);
    LoadBytes(report, bytes);
    EXPECT_EQ(Engine().LoadedVersion, version);

    EXPECT_EQ(report.DoublePass, -1);
    EXPECT_EQ(report.InterleavePages, version >= 23 ? -1 : 0);
    // The encoder writes 0 for this flag from version 23, and older versions lack the flag, so the
    // -1 set above never survives.
    EXPECT_EQ(report.InterleavedPageNumbers, 0);

    ASSERT_EQ(report.Pages->Count(), 1);
    const TkdPage& page = *report.Pages->Pages(0);
    EXPECT_EQ(page.PaperSize, 256);
    EXPECT_EQ(page.PaperWidth, 1500);
    EXPECT_EQ(page.PaperHeight, 2500);
    EXPECT_EQ(page.Margins.Left, 10);
    EXPECT_EQ(page.Margins.Bottom, 40);
    EXPECT_EQ(page.Orientation, 1);
    EXPECT_EQ(page.PageHeaderOnFirst, 0);
    EXPECT_EQ(page.RepeatTableHeader, -1);
    EXPECT_EQ(page.ColumnCount, 2);
    EXPECT_EQ(page.ColumnGap, 12);
    EXPECT_EQ(page.ScaleX, version >= 25 ? 90 : 100);
    EXPECT_EQ(page.ScaleY, version >= 25 ? 80 : 100);

    ASSERT_EQ(page.ObjectCount(), 2);
    const TkdView& band = *page.Object(0);
    EXPECT_EQ(band.ObjectKind, okBand);
    EXPECT_EQ(band.FormatText, "Clienti");
    EXPECT_EQ(band.Top, version >= 24 ? 1088 : 1123);
    EXPECT_EQ(band.Height, version >= 24 ? 100 : 103);
    EXPECT_EQ(band.Name, version >= 23 ? "BandaDati" : "Band1");
    EXPECT_EQ(band.Visible, version >= 23 ? 0 : 1);
    auto* memo = dynamic_cast<const TkdMemoView*>(page.Object(1));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Name, version >= 23 ? "MemoTitolo" : "Memo1");
    // The oldest version wraps every text.
    EXPECT_EQ(memo->Options, version == 21 ? moStretch | moWordWrap : moStretch);
    ASSERT_EQ(memo->Lines.Count(), 2);
    EXPECT_EQ(memo->Lines.Strings(1), "[Pagina]");
    EXPECT_EQ(memo->Font.Name(), "Times New Roman");
    EXPECT_EQ(memo->Font.Size(), 12);
    EXPECT_EQ(memo->Font.Style(), fsBold | fsUnderline);
    EXPECT_EQ(memo->Font.Color(), 0x0000FF);
    EXPECT_EQ(memo->Alignment, maCenter | maMiddle);
    EXPECT_EQ(memo->HighlightStyle, fsItalic);
    EXPECT_EQ(memo->HighlightFontColor, 0x00FF00);
    EXPECT_EQ(memo->HighlightFillColor, 0xEEEEEE);
    EXPECT_EQ(memo->HighlightEnabled, -1);
    EXPECT_EQ(memo->HighlightCondition, "[Pagina] = 1");

    ASSERT_EQ(report.Values->Count(), 1);
    EXPECT_EQ(report.Values->Names(0), "Pagina");
    ASSERT_EQ(report.Data->Count(), 2);
    EXPECT_EQ(report.Data->Strings(0), "Categoria1");

    // From version 23 the data band's name "Clienti" does not appear in the block; the block's own
    // sources are loaded and no box is shown.
    if (version >= 23) {
      ASSERT_EQ(report.DataSources->Count(), 2);
      auto* bound = dynamic_cast<TkdDBDataSet*>(report.DataSources->Objects(0));
      ASSERT_NE(bound, nullptr);
      EXPECT_EQ(bound->DataSet(), data_);
      EXPECT_EQ(bound->RangeEnd, reCurrent);
      EXPECT_EQ(bound->Filtered, version >= 27);
      EXPECT_EQ(bound->Filter, version >= 27 ? "Prezzo > 0" : "");
      auto* own = dynamic_cast<TkdDataset*>(report.DataSources->Objects(1));
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(own->Name(), "Libera");
      EXPECT_EQ(own->RangeBegin, rbCurrent);
      EXPECT_EQ(own->RangeEnd, reCount);
      EXPECT_EQ(own->RangeEndCount, 7);
      EXPECT_TRUE(Boxes().empty());
    } else {
      // No data-source block: the data band's name is looked for among the
      // components, and nothing answers to it.
      EXPECT_EQ(report.DataSources->Count(), 0);
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].text, "Non \xE8 stato trovato il kdDataset: Clienti");
      EXPECT_EQ(Boxes()[0].caption, "Attenzione");
      EXPECT_EQ(Boxes()[0].flags, unsigned(MB_OK | MB_ICONWARNING));
    }
    // The current version comes back as the same bytes.
    if (version == 29) {
      EXPECT_EQ(SaveBytes(report), bytes);
    }
  }
}

// Shows that loading starts at the stream's position rather than at byte 0, and how a body without
// a version byte is taken for version 21.
TEST_F(TemplateStreamTest, StreamWithoutVersionByteIsReadFromWhereReadingStarted) {
  // The body of a version-21 template begins with two reserved bytes; the
  // first of them (0x00) is taken for a missing version byte.
  ByteBuilder b;
  // Eight bytes to skip; SetPosition(8) below puts the reader right after them.
  b.Raw("prefisso");
  // A reserved word, DoublePass -1 and an empty string list, which makes up the version-21 header.
  b.U16(0).I16(-1).List({}, 21);
  // A version-21 page record: paper fields, margins 1 to 4, orientation, four flags, a reserved
  // word and the column fields, with no scales.
  b.U8(255).I32(9).I32(0).I32(0).I32(1).I32(2).I32(3).I32(4).U8(0).I16(-1).I16(0).I16(0).I16(0).U16(0).I32(0).I32(0);
  TMemoryStream in(b.Bytes());
  in.SetPosition(8);
  TkdReport report;
  report.LoadFromStream(in);
  EXPECT_EQ(Engine().LoadedVersion, 21);
  EXPECT_EQ(report.DoublePass, -1);
  ASSERT_EQ(report.Pages->Count(), 1);
  EXPECT_EQ(report.Pages->Pages(0)->Margins.Left, 1);
  EXPECT_EQ(report.Pages->Pages(0)->Margins.Bottom, 4);
  EXPECT_EQ(report.Pages->Pages(0)->PageFooterOnLast, 0);
  EXPECT_TRUE(Boxes().empty());
}

// The header of a version-29 body followed by what a case appends.
std::string Body29(const std::string& records) {
  // The version byte, a data-source count of 0 and three 16-bit header flags, then the case's
  // records as given.
  return ByteBuilder().U8(29).I32(0).I16(0).I16(0).I16(0).Raw(records).Bytes();
}
std::string PageRecord29() {
  // Reuses the page fields that follow the page tag in ClearedTemplate, so the page read is the
  // default page.
  return ByteBuilder().U8(255).Raw(ClearedTemplate.substr(12, 53)).Bytes();
}

// Each body is made unreadable at some point after its page and values records. The load must show
// the error box, leave one default page and no sources, but keep the values already read.
TEST_F(TemplateStreamTest, UnreadableBodiesShowTheErrorBoxAndLeaveOneEmptyPage) {
  struct Case {
    const char* what;
    std::string records;
    // For the unregistered add-in class, the factory shows its own box before the load-failed box,
    // which is why that case expects 2.
    size_t boxes;  // the factory's own box comes first for an unknown add-in class
  };
  // A valid values record with one value named "Pagine" and an empty Data list; most cases put
  // their fault after it.
  const std::string values = ByteBuilder().U8(254).I32(1).U8(2).I32(8).Short("").Short("").Short("Pagine").U16(0).Bytes();
  const Case cases[] = {
      {"tag 4", PageRecord29() + values + "\x04", 1},
      {"tag 9", PageRecord29() + values + "\x09", 1},
      {"object before any page", values + std::string("\x02\x00", 2), 1},
      {"page index not read yet", PageRecord29() + values + std::string("\x02\x01", 2), 1},
      {"sub-report naming a page not read yet", PageRecord29() + values + std::string("\x03\x05", 2), 1},
      {"add-in record without a class line", PageRecord29() + values + ByteBuilder().U8(10).U16(0).Bytes(), 1},
      {"add-in class not registered", PageRecord29() + values + ByteBuilder().U8(10).List({"TkdGrafico"}, 29).U8(0).Bytes(), 2},
      {"values block cut short", PageRecord29() + values + ByteBuilder().U8(254).I32(3).U8(2).I32(8).Short("").Short("").Short("Pagine").U8(2).Bytes(), 1},
      {"Data list claiming 65535 lines with nothing after",
       PageRecord29() + ByteBuilder().U8(254).I32(1).U8(2).I32(8).Short("").Short("").Short("Pagine").U16(65535).Bytes(), 1},
      {"text record whose lines the stream ends inside",
       PageRecord29() + values + ByteBuilder().U8(0).U8(0).Raw(std::string(38, '\0')).U16(0).U16(3).U16(1).Raw("x").Bytes(), 1},
      {"text record without a font name", PageRecord29() + values + ByteBuilder().U8(0).U8(0).Raw(std::string(38, '\0')).U16(0).U16(0).U8(1).Short("M").U16(0).Bytes(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_->boxes.clear();
    TkdReport report;
    // A source is added before the load so the test can see a failed load leave DataSources empty.
    auto ownSource = std::make_unique<TkdDataset>();
    auto* own = ownSource.get();
    own->SetName("Vecchia");
    report.DataSources->AddObject("Vecchia", std::move(ownSource));
    LoadBytes(report, Body29(c.records));
    // The count is exact, so no extra box may be shown; back() is then the load-failed error in
    // every case.
    ASSERT_EQ(Boxes().size(), c.boxes);
    const auto& box = Boxes().back();
    EXPECT_EQ(box.text, LoadFailedText);
    EXPECT_EQ(box.caption, "Errore");
    EXPECT_EQ(box.flags, unsigned(MB_OK | MB_ICONERROR));
    ExpectOneEmptyA4Page(report);
    EXPECT_EQ(report.DataSources->Count(), 0);
    // Values read before the failure stay.
    ASSERT_GE(report.Values->Count(), 1);
    EXPECT_EQ(report.Values->Names(0), "Pagine");
  }
}

// An unknown tag, or the end of the stream, ends the body quietly: no box, and the pages read so
// far are kept.
TEST_F(TemplateStreamTest, BodyEndsAtAnUnknownTagOrAtTheEndOfTheStream) {
  struct Case {
    const char* what;
    std::string records;
    int pages;
  };
  const Case cases[] = {
      {"a byte 200 and arbitrary data", PageRecord29() + "\xC8" + std::string("\x04\x05\xFF\x00garbage", 11), 1},
      {"tag 11", PageRecord29() + "\x0B\x04", 1},
      {"tag 253", PageRecord29() + "\xFD", 1},
      {"no page record at all", "", 0},
      {"two pages, then the end", PageRecord29() + PageRecord29(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkdReport report;
    // A value added before the load; none of these bodies has a values record, so it must still be
    // there.
    report.Values->AddValue();
    LoadBytes(report, Body29(c.records));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(report.Pages->Count(), c.pages);
    // Without a values record the values stay.
    EXPECT_EQ(report.Values->Count(), 1);
  }
}

// An empty stream removes the template's pages but leaves the header fields alone and shows
// nothing.
TEST_F(TemplateStreamTest, EmptyStreamLeavesNoTemplatePages) {
  TkdReport report;
  report.DoublePass = -1;
  LoadBytes(report, "");
  EXPECT_EQ(report.Pages->Count(), 0);
  EXPECT_EQ(report.DoublePass, -1);
  EXPECT_TRUE(Boxes().empty());
}

// Each values record replaces all values and the Data list; nothing is merged with the earlier
// record.
TEST_F(TemplateStreamTest, ALaterValuesRecordReplacesAnEarlierOne) {
  const std::string first = ByteBuilder().U8(254).I32(1).U8(2).I32(0).Short("").Short("").Short("Pagina")
                                .List({"Uno", "Due"}, 29).Bytes();
  const std::string second = ByteBuilder().U8(254).I32(1).U8(2).I32(8).Short("").Short("").Short("Pagine")
                                 .List({"Tre"}, 29).Bytes();
  TkdReport report;
  LoadBytes(report, Body29(PageRecord29() + first + second));
  ASSERT_EQ(report.Values->Count(), 1);
  EXPECT_EQ(report.Values->Names(0), "Pagine");
  ASSERT_EQ(report.Data->Count(), 1);
  EXPECT_EQ(report.Data->Strings(0), "Tre");
}

// Starts with the version byte 29, so callers append a body without one, such as EmptyBody29. The
// count always equals the number of entries passed.
std::string DataSourceBlock(const std::vector<std::string>& entries) {
  ByteBuilder b;
  b.U8(29).I32(int32_t(entries.size()));
  for (const std::string& e : entries) b.Raw(e);
  return b.Bytes();
}
// A bound entry: flag 1, the form path, the filter flag 0 and an empty filter, the name, range
// begin 0, reCount, a zero word and the count.
std::string BoundEntry(const std::string& path, const std::string& name, int32_t count = 0) {
  return ByteBuilder().U8(1).Short(path).U8(0).Short("").Short(name).U8(0).U8(reCount).U16(0).I32(count).Bytes();
}
// The same tail as a bound entry, after flag 0 and without the path or filter.
std::string PlainEntry(const std::string& name, int32_t count = 0) {
  return ByteBuilder().U8(0).Short(name).U8(0).U8(reCount).U16(0).I32(count).Bytes();
}
// The header flags and one page record, with no version byte, meant to follow DataSourceBlock.
std::string EmptyBody29() { return ByteBuilder().I16(0).I16(0).I16(0).Raw(PageRecord29()).Bytes(); }

// Each entry whose path does not resolve is reported and dropped on its own; the others load.
TEST_F(TemplateStreamTest, DataSourceNotFoundIsShownAndOnlyItsEntryDropped) {
  TkdReport report;
  // "form1.DATI" resolves although its case differs from "Form1.Dati". "Form1.Manca" names no data
  // set on the form, and "Form2.Dati" names a form that is not on the screen.
  LoadBytes(report, DataSourceBlock({BoundEntry("Form1.Manca", "Primo"), BoundEntry("form1.DATI", "Secondo"),
                                     BoundEntry("Form2.Dati", "Terzo"), PlainEntry("Quarto")}) +
                        EmptyBody29());
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].text, "Non \xE8 stato trovato il kdDataset: Form1.Manca");
  EXPECT_EQ(Boxes()[0].caption, "Attenzione");
  EXPECT_EQ(Boxes()[0].flags, unsigned(MB_OK | MB_ICONWARNING));
  EXPECT_EQ(Boxes()[1].text, "Non \xE8 stato trovato il kdDataset: Form2.Dati");
  ASSERT_EQ(report.DataSources->Count(), 2);
  // The list comes back in name order here, "Quarto" before "Secondo", not in block order.
  EXPECT_EQ(report.DataSources->Strings(0), "Quarto");
  EXPECT_EQ(report.DataSources->Strings(1), "Secondo");
  ASSERT_EQ(report.Pages->Count(), 1);
}

// With a handler installed, messages go to it instead of to a box.
TEST_F(TemplateStreamTest, AProgramsDiagnosticsHandlerHearsWhatTheBoxesWouldSay) {
  // A missing data set (a warning), then an object class the program lacks,
  // which makes the body unreadable (two errors): all reach the handler, in
  // order, and no box opens.
  struct Heard {
    TkdDiagnosticLevel level;
    AnsiString text, caption;
  };
  std::vector<Heard> heard;
  // SetDiagnosticsHandler returns the handler it replaces; the previous one is put back right
  // after the load so other tests are not affected.
  TkdDiagnosticsHandler previous = SetDiagnosticsHandler(
      [&heard](TkdDiagnosticLevel level, const AnsiString& text, const AnsiString& caption) {
        heard.push_back({level, text, caption});
      });
  TkdReport report;
  LoadBytes(report, DataSourceBlock({BoundEntry("Form1.Manca", "Primo")}) +
                        ByteBuilder().I16(0).I16(0).I16(0).Raw(PageRecord29()).U8(10).List({"TkdGrafico"}, 29).U8(0).Bytes());
  const TkdDiagnosticsHandler ours = SetDiagnosticsHandler(std::move(previous));
  // The value handed back when restoring is the lambda installed above, so it is not empty.
  EXPECT_TRUE(ours);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].level, TkdDiagnosticLevel::Warning);
  EXPECT_EQ(heard[0].text, "Non \xE8 stato trovato il kdDataset: Form1.Manca");
  EXPECT_EQ(heard[0].caption, "Attenzione");
  EXPECT_EQ(heard[1].level, TkdDiagnosticLevel::Error);
  // rfind(..., 0) == 0 checks only that the text starts with this string; the rest of the message
  // is not fixed by the test.
  EXPECT_EQ(heard[1].text.rfind("Oggetto non trovato : TkdGrafico.", 0), 0u) << heard[1].text;
  EXPECT_EQ(heard[1].caption, "Errore");
  EXPECT_EQ(heard[2].level, TkdDiagnosticLevel::Error);
  EXPECT_EQ(heard[2].text, LoadFailedText);
  EXPECT_EQ(heard[2].caption, "Errore");
  ExpectOneEmptyA4Page(report);
}

// An existing source wins over entries in the block that share its name regardless of case, and
// within the block the first of two such names wins, without a message.
TEST_F(TemplateStreamTest, ASourceAlreadyListedStaysAndTheNewOneIsDropped) {
  TkdReport report;
  auto listedSource = std::make_unique<TkdDataset>();
  auto* listed = listedSource.get();
  listed->SetName("Clienti");
  listed->RangeEndCount = 3;
  report.DataSources->AddObject("Clienti", std::move(listedSource));
  // Named in another case, and twice in the block.
  LoadBytes(report, DataSourceBlock({PlainEntry("CLIENTI", 9), PlainEntry("Altri", 4), PlainEntry("altri", 5)}) +
                        EmptyBody29());
  ASSERT_EQ(report.DataSources->Count(), 2);
  // The kept source is the same object as before, at index 1 because "Altri" sorts before
  // "Clienti".
  EXPECT_EQ(report.DataSources->Objects(1), listed);
  EXPECT_EQ(listed->RangeEndCount, 3);
  // 4 is the count of "Altri", the first of the two, not the 5 of "altri".
  EXPECT_EQ(static_cast<TkdDataset*>(report.DataSources->Objects(0))->RangeEndCount, 4);
  EXPECT_TRUE(Boxes().empty());
}

// The space in "non valido" makes naming the source throw EComponentError, which passes out of
// LoadFromStream.
TEST_F(TemplateStreamTest, InvalidSourceNameRaisesAndLeavesOneEmptyPage) {
  TkdReport report;
  BuildFullTemplate(report, data_);
  EXPECT_THROW(LoadBytes(report, DataSourceBlock({PlainEntry("Buona"), PlainEntry("non valido")}) + EmptyBody29()),
               EComponentError);
  // Even though the load throws, the pages are already reset to the single default page.
  ExpectOneEmptyA4Page(report);
  // The old data band released its source; the one no band named stays, and
  // so does the source read before the bad one.
  ASSERT_EQ(report.DataSources->Count(), 2);
  EXPECT_EQ(report.DataSources->Strings(0), "Buona");
  EXPECT_EQ(report.DataSources->Strings(1), "Contatore");
  EXPECT_TRUE(Boxes().empty());
}

// Loads every prefix of a saved template and expects a box only for cuts that fall strictly inside
// the values block or inside one of the three string lists.
TEST_F(TemplateStreamTest, ATemplateCutBetweenItsListsAndValuesLoadsAsFarAsItGoes) {
  // A plain source, a data band naming it and a values record. Cut at every
  // length, the template loads without a message, except when the cut falls
  // inside the values block, which is read with checked reads, or inside a
  // string list (the band's two, the Data list), which is read whole.
  TkdReport source;
  auto ownSource = std::make_unique<TkdDataset>();
  auto* own = ownSource.get();
  own->SetName("Sorgente");
  source.DataSources->AddObject("Sorgente", std::move(ownSource));
  auto* band = source.Pages->Pages(0)->Objects.Add(std::make_unique<TkdBandView>(&source));
  band->BorderLines = 5;
  band->FormatText = "Sorgente";
  band->Lines.Add("riga");
  const int i = source.Values->AddValue();
  source.Values->SetName(i, "Pagina");
  source.Data->Add("Categoria1");
  // The source name, the band's line and the Data entry are chosen so that each list's encoded
  // bytes appear only once in the output.
  const std::string full = SaveBytes(source);
  // The Data list (count, length, "Categoria1") ends the template; the values
  // block of one value ("Pagina") comes before it, after its tag.
  const size_t valuesEnd = full.size() - (2 + 2 + 10);
  // The values block is a 4-byte count, a kind byte, a 4-byte field, two empty short strings of 1
  // byte each and "Pagina" as 1+6 bytes, with the tag one byte before that.
  const size_t valuesTag = valuesEnd - (4 + 1 + 4 + 1 + 1 + 7) - 1;
  ASSERT_EQ(full[valuesTag], '\xFE');
  std::vector<std::pair<size_t, size_t>> lists;
  // Each pattern is a 16-bit count of 1, a 16-bit length and the text, which is how these lists
  // are encoded.
  for (const std::string& list : {std::string("\x01\0\x08\0Sorgente", 12), std::string("\x01\0\x04\0riga", 8),
                                 std::string("\x01\0\x0A\0Categoria1", 14)}) {
    const size_t at = full.find(list);
    ASSERT_NE(at, std::string::npos);
    lists.emplace_back(at, at + list.size());
  }
  // The Data list is the last pattern and must start exactly where the values block ends, which
  // confirms the offsets worked out above.
  ASSERT_EQ(lists.back().first, valuesEnd);

  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ui_->boxes.clear();
    TkdReport report;
    LoadBytes(report, full.substr(0, cut));
    // The comparisons are strict: a cut exactly on a boundary leaves a complete record, or no
    // record at all, and loads without a message.
    bool damaged = cut > valuesTag && cut < valuesEnd;
    for (const auto& [begin, end] : lists) damaged = damaged || (cut > begin && cut < end);
    EXPECT_EQ(Boxes().size(), damaged ? 1u : 0u);
  }
}

// Versions without a data-source block check each data band's name against components,
// case-insensitively, and report the names they cannot find.
TEST_F(TemplateStreamTest, OldTemplatesCheckTheirDataBandsAgainstTheComponents) {
  // Version 22: a master data band (kind 5) and a detail data band (kind 8).
  auto encode = [](const std::string& master, const std::string& detail) {
    ByteBuilder b;
    // Version 22 header: a reserved word, DoublePass 0 and an empty list, then a page record with
    // no scales.
    b.U8(22).U16(0).I16(0).List({}, 22);
    b.U8(255).I32(9).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).U8(0).I16(-1).I16(-1).I16(0).I16(0).U16(0).I32(0).I32(0);
    const std::vector<std::pair<uint16_t, std::string>> bands = {{5, master}, {8, detail}};
    for (const auto& [kind, name] : bands) {
      // Each band record puts the kind (5 or 8) in the lines word, and the source name as its
      // format text.
      b.U8(2).U8(0).I32(0).I32(0).I32(0).I32(0).U16(0).U16(kind).I32(1).I32(0).U8(0).U8(0).I32(0).I32(0);
      b.List({name}, 22).List({}, 22);
    }
    return b.Bytes();
  };
  TComponent owner;
  owner.SetName("Modulo");
  // Both the source and the report are owned by the component "Modulo", which is where the lookup
  // finds "Righe".
  auto* source = new TkdDataset(&owner);
  source->SetName("Righe");
  auto* report = new TkdReport(&owner);

  // A source of the owner and one named by a form: only the unknown name is shown.
  LoadBytes(*report, encode("righe", "Sconosciuta"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Non \xE8 stato trovato il kdDataset: Sconosciuta");
  EXPECT_EQ(report->Pages->Pages(0)->ObjectCount(), 2);

  // A component that is no data source raises once the template is read.
  ui_->boxes.clear();
  // "Form1" names the form, which is a component but no data source. The cast fails with
  // EInvalidCast after the whole template has been read, so both bands are in place and no box is
  // shown.
  EXPECT_THROW(LoadBytes(*report, encode("Righe", "Form1")), EInvalidCast);
  EXPECT_EQ(report->Pages->Pages(0)->ObjectCount(), 2);
  EXPECT_TRUE(Boxes().empty());
}

// The writer stores objects with the index of their page, and refuses an object on page index 256,
// past index 255.
TEST_F(TemplateStreamTest, WriterRefusesObjectsBeyondTheLastPageNumberItCanStore) {
  TkdReport report;
  while (report.Pages->Count() < 257) report.Pages->Add();
  Engine().CurrentReport = &report;
  // Page index 255 is the last one whose objects can be stored.
  report.Pages->Pages(255)->Objects.Add(std::make_unique<TkdBandView>(&report));
  // Objects on the 256th page are fine; empty pages after it too.
  const std::string saved = SaveBytes(report);
  TkdReport loaded;
  LoadBytes(loaded, saved);
  ASSERT_EQ(loaded.Pages->Count(), 257);
  EXPECT_EQ(loaded.Pages->Pages(255)->ObjectCount(), 1);

  report.Pages->Pages(256)->Objects.Add(std::make_unique<TkdBandView>(&report));
  // Set to 25 before the failing save so the test can see the save leave it untouched.
  Engine().LoadedVersion = 25;
  TMemoryStream out;
  EXPECT_THROW(report.SaveToStream(out), EWriteError);
  // Nothing reaches the stream, so the check is done before anything is written.
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(Engine().LoadedVersion, 25);
}

// The block holds entries for as long as the stream lasts; the missing entries make no empty
// sources and no box.
TEST_F(TemplateStreamTest, DataSourceBlockCutShortMakesNoEntryOfNothing) {
  // Five entries announced, two present: the block ends with the stream.
  TkdReport report;
  LoadBytes(report, ByteBuilder().U8(29).I32(5).Raw(PlainEntry("Prima")).Raw(PlainEntry("Seconda")).Bytes());
  ASSERT_EQ(report.DataSources->Count(), 2);
  EXPECT_EQ(report.DataSources->Strings(0), "Prima");
  EXPECT_EQ(report.DataSources->Strings(1), "Seconda");
  // The stream ends inside the block, so no page record is read and no pages remain.
  EXPECT_EQ(report.Pages->Count(), 0);
  EXPECT_TRUE(Boxes().empty());
}

// Records into one log the boxes shown and the objects freed.
class LoggingUi : public RecordingUiServices {
 public:
  explicit LoggingUi(std::vector<std::string>* log) : log_(log) {}
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
    log_->push_back("box " + caption);
    return RecordingUiServices::MessageBox(text, caption, flags);
  }

 private:
  std::vector<std::string>* log_;
};

// An add-in view whose destructor writes "freed <Name>" into the shared log, so the test can see
// when, and how many times, the loader frees it.
class LoggedView : public TkdView {
 public:
  LoggedView(TkdReportHost* report, std::vector<std::string>* log) : TkdView(report, "Logged"), log_(log) {}
  ~LoggedView() override { log_->push_back("freed " + Name); }
  void Draw(TCanvas*) override {}
  // This class name is what the add-in record's class line carries, and what the factory
  // registered below is looked up by.
  AnsiString ClassName() const override { return "TkdLoggedView"; }

 private:
  std::vector<std::string>* log_;
};

// The failure has to be reported before the add-in object already read is freed, and that object
// is freed exactly once.
TEST_F(TemplateStreamTest, SubReportRecordForAPageNotReadIsRefusedBeforeItExists) {
  // An add-in object on page 0, then a sub-report record for page 1 of a
  // template that has one page. The record is refused before a sub-report
  // object is made for it; the add-in object read before it is freed once,
  // after the failure is reported.
  std::vector<std::string> log;
  // The logging UI replaces the current one; the services it replaces are kept in recording.
  std::unique_ptr<UiServices> recording = SetUiServices(std::make_unique<LoggingUi>(&log));
  // The factory builds a LoggedView that writes into the same log.
  ASSERT_TRUE(RegisterAddInObject("TkdLoggedView",
                                  [&log](TkdReportHost* r) { return std::make_unique<LoggedView>(r, &log); }));
  TkdReport report;
  Engine().CurrentReport = &report;
  // This local view exists only to produce its saved record. It is destroyed when the test
  // returns, after the log check, so its own "freed" entry is not part of the compared log.
  LoggedView addIn(&report, &log);
  addIn.Name = "Aggiunto";
  TMemoryStream record;
  addIn.SaveToStream(record);
  // Tag 10, the class line, a zero byte and the view's record, then a sub-report record for page
  // 1, which the one-page body does not have.
  const std::string bytes = Body29(PageRecord29() + ByteBuilder().U8(10).List({"TkdLoggedView"}, 29).U8(0).Bytes() +
                                   record.Bytes() + std::string("\x03\x01", 2));
  LoadBytes(report, bytes);
  // The registration was the last one added, so pop_back removes exactly it.
  Engine().AddInRegistry.pop_back();
  // The exact log: one error box first, then one free of the object read from the stream.
  EXPECT_EQ(log, (std::vector<std::string>{"box Errore", "freed Aggiunto"}));
  ExpectOneEmptyA4Page(report);
}

}  // namespace
