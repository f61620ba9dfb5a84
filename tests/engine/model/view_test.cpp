/*
 * Exercises the report object base class and the helpers around it. The base record is checked
 * byte for byte and round-tripped with every field set. It is also loaded from older layouts,
 * whose shape and geometry depend on Engine().LoadedVersion. Painting goes through a device
 * context that logs each drawing call, after ComputeInnerRect has set the insets and the inner
 * box. The rest covers unique names across a report, Assign, the release of data sources when a
 * band is deleted, the object factory with its add-in registry, and the rotated font helper.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bands_fixture.h"
#include "engine/model/ObjectFactory.h"
#include "engine/model/PictureView.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/system/Streams.h"

namespace {

using testing::ElementsAre;

// ---------------------------------------------------------------------------
// The base record

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  // char(b) keeps the low byte, so values up to 0xFF come out as that raw byte.
  for (int b : bytes) s.push_back(char(b));
  return s;
}

std::string SavedRecord(const TkdView& view) {
  TMemoryStream stream;
  view.SaveToStream(stream);
  return stream.Bytes();
}

class BaseRecord : public BuildStateTest {};

TEST_F(BaseRecord, ANewBandObjectWritesTheBaseRecordExactly) {
  TkdBandView band(report_.get());
  // Fields are little-endian. FormatText and Lines use the counted list form, and the name a
  // length byte, so a fresh band writes 51 bytes.
  const std::string expected = Bytes({
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Left, Top, Width, Height
      0, 0,                                            // Options
      0, 0,                                            // BorderLines
      1, 0, 0, 0,                                      // BorderWidth
      0, 0, 0, 0,                                      // BorderColor
      0,                                               // BorderStyle
      0,                                               // reserved
      0xFF, 0xFF, 0xFF, 0x1F,                          // BackColor: none
      0, 0, 0, 0,                                      // DisplayFormat
      1, 0, 0, 0,                                      // FormatText: one empty line
      0, 0,                                            // Lines: none
      1,                                               // Visible
      5, 'B', 'a', 'n', 'd', '1'});                    // Name
  EXPECT_EQ(SavedRecord(band), expected);
}

// Every stored field set to a value of its own.
void FillStoredFields(TkdView& v) {
  // Each value differs from its default and from the others, and Lines holds an empty entry and a
  // non-ASCII byte, so a dropped, swapped or shortened field shows.
  v.Left = -12;
  v.Top = 345678;
  v.Width = 901;
  v.Height = 23;
  v.Options = 0xA5C3;
  v.BorderLines = 0x0F0B;
  v.BorderWidth = 7;
  v.BorderColor = 0x00123456;
  v.BorderStyle = 3;
  v.BackColor = 0x00ABCDEF;
  v.DisplayFormat = 0x01040A2Cu;
  v.FormatText = "Clienti filtrati";
  v.Lines.Add("Totale: [SUM([Prezzo])]");
  v.Lines.Add("");
  v.Lines.Add("Citt\xE0");
  v.Visible = 0;
  v.Name = "Oggetto_\xE8";
}

void ExpectSameStoredFields(const TkdView& a, const TkdView& b) {
  EXPECT_EQ(a.Left, b.Left);
  EXPECT_EQ(a.Top, b.Top);
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  EXPECT_EQ(a.Options, b.Options);
  EXPECT_EQ(a.BorderLines, b.BorderLines);
  EXPECT_EQ(a.BorderWidth, b.BorderWidth);
  EXPECT_EQ(a.BorderColor, b.BorderColor);
  EXPECT_EQ(a.BorderStyle, b.BorderStyle);
  EXPECT_EQ(a.BackColor, b.BackColor);
  EXPECT_EQ(a.DisplayFormat, b.DisplayFormat);
  EXPECT_EQ(a.FormatText, b.FormatText);
  EXPECT_EQ(a.Lines.Text(), b.Lines.Text());
  EXPECT_EQ(a.Lines.Count(), b.Lines.Count());
  EXPECT_EQ(a.Visible, b.Visible);
  EXPECT_EQ(a.Name, b.Name);
}

TEST_F(BaseRecord, EveryFieldReadsBackAtTheCurrentVersion) {
  // A subreport is used so the SubPage field after the base record is covered as well.
  TkdSubReportView written(report_.get());
  FillStoredFields(written);
  written.SubPage = 4;
  TMemoryStream stream;
  written.SaveToStream(stream);
  stream.SetPosition(0);
  TkdSubReportView read(report_.get());
  read.LoadFromStream(stream);
  ExpectSameStoredFields(read, written);
  EXPECT_EQ(read.SubPage, 4);
  // The reader must consume exactly what was written.
  EXPECT_EQ(stream.Position(), stream.Size());
}

// A base record in the layout of an older template: string lists in the
// legacy form before version 26, no Visible and no name before version 23.
std::string OldRecord(int version, int32_t left, int32_t top, int32_t width, int32_t height) {
  TMemoryStream s;
  // The four geometry values come first, each as a 32-bit integer.
  for (int32_t v : {left, top, width, height}) s.WriteValue(v);
  s.WriteValue(uint16_t(0));   // Options
  s.WriteValue(uint16_t(5));   // BorderLines
  s.WriteValue(int32_t(2));    // BorderWidth
  s.WriteValue(int32_t(0));    // BorderColor
  s.WriteValue(uint8_t(0));    // BorderStyle
  s.WriteValue(uint8_t(0));    // reserved
  // BackColor, then a zero DisplayFormat.
  s.WriteValue(int32_t(clNoColor));
  s.WriteValue(uint32_t(0));
  if (version < 26) {
    // Legacy form: one line closed by CR, then the NUL that closes the list.
    s.WriteBytes(std::string("Clienti\r") + '\0');  // FormatText
    s.WriteBytes(std::string("riga\r") + '\0');     // Lines
  } else {
    // Counted form: count 1 and length 7, both 16-bit little-endian, then the text.
    s.WriteBytes(Bytes({1, 0, 7, 0}) + "Clienti");
    s.WriteBytes(Bytes({1, 0, 4, 0}) + "riga");
  }
  if (version >= 23) {
    // Visible as 0, then Name as a length byte and six characters.
    s.WriteValue(uint8_t(0));
    s.WriteBytes(Bytes({6}) + "Banda9");
  }
  return s.Bytes();
}

struct VersionCase {
  int version;
  int32_t stored, expected;
};

class OldVersions : public BuildStateTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(OldVersions, GeometryBeforeVersion24IsScaledWithTiesToEven) {
  const VersionCase& c = GetParam();
  // LoadFromStream reads the layout this version selects.
  Engine().LoadedVersion = uint8_t(c.version);
  TMemoryStream stream(OldRecord(c.version, c.stored, c.stored, c.stored, c.stored));
  TkdBandView band(report_.get());
  band.LoadFromStream(stream);
  EXPECT_EQ(band.Left, c.expected);
  EXPECT_EQ(band.Top, c.expected);
  EXPECT_EQ(band.Width, c.expected);
  EXPECT_EQ(band.Height, c.expected);
  EXPECT_EQ(band.FormatText, "Clienti");
  // Each line in Text ends in CR LF.
  EXPECT_EQ(band.Lines.Text(), "riga\r\n");
  if (c.version >= 23) {
    EXPECT_EQ(band.Visible, 0);
    EXPECT_EQ(band.Name, "Banda9");
  } else {
    // Older records keep the constructor's flag and name.
    EXPECT_EQ(band.Visible, 1);
    // The constructor's own values, Visible 1 and Name Band1, remain.
    EXPECT_EQ(band.Name, "Band1");
  }
  EXPECT_EQ(stream.Position(), stream.Size());
}

// Every case below 24 fits one ratio, 1123/1088. 1088 gives 1123 exactly, 100 gives 103.2 and so
// 103, and 57 gives 58.9 and so 59. From version 24 on the stored value is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Versions, OldVersions,
    ::testing::Values(VersionCase{23, 1632, 1684},   // 1684.5: ties go to the even neighbour
                      VersionCase{23, 544, 562},     // 561.5
                      VersionCase{23, -1632, -1684}, VersionCase{23, 1088, 1123}, VersionCase{23, 100, 103},
                      VersionCase{23, 57, 59}, VersionCase{22, 1088, 1123}, VersionCase{21, 0, 0},
                      VersionCase{24, 1632, 1632}, VersionCase{26, 1088, 1088}, VersionCase{29, 544, 544}));

TEST_F(BaseRecord, AStreamThatEndsInsideTheRecordLeavesTheRestAsItWas) {
  TkdBandView band(report_.get());
  band.Height = 77;
  band.BackColor = 0x112233;
  band.Visible = 1;
  // Left and Top arrive whole, but only two of Width's four bytes come. Width becomes 30, and
  // reading stops without raising, so Height, BackColor and Visible keep the values set above.
  TMemoryStream stream(Bytes({10, 0, 0, 0, 20, 0, 0, 0, 30, 0}));  // Width cut short
  band.LoadFromStream(stream);
  EXPECT_EQ(band.Left, 10);
  EXPECT_EQ(band.Top, 20);
  EXPECT_EQ(band.Width, 30);  // the two bytes that came
  EXPECT_EQ(band.Height, 77);
  EXPECT_EQ(band.BackColor, 0x112233);
  EXPECT_EQ(band.Visible, 1);
}

TEST_F(BaseRecord, ASubReportRecordCarriesItsPageAfterTheBase) {
  TkdSubReportView subReport(report_.get());
  subReport.SubPage = 0x01020304;
  const std::string record = SavedRecord(subReport);
  TMemoryStream baseOnly;
  // The qualified call writes only the base record, so the difference is exactly SubPage's four
  // bytes, lowest first.
  subReport.TkdView::SaveToStream(baseOnly);
  EXPECT_EQ(record, baseOnly.Bytes() + Bytes({4, 3, 2, 1}));
  // Without its four bytes the page stays as it was.
  TMemoryStream cut(record.substr(0, record.size() - 4));
  TkdSubReportView read(report_.get());
  read.SubPage = 9;
  read.LoadFromStream(cut);
  EXPECT_EQ(read.SubPage, 9);
}

// ---------------------------------------------------------------------------
// Inner rectangle and painting

struct InnerCase {
  int32_t width;
  uint16_t lines;
  int32_t insetX, insetY;
  TRect rect;  // relative to Left, Top, Left + Width, Top + Height
};

void PrintTo(const InnerCase& c, std::ostream* os) { *os << "width " << c.width << ", lines " << c.lines; }

class InnerRect : public ::testing::TestWithParam<InnerCase> {};

TEST_P(InnerRect, DependsOnThePenWidthAndTheLinesDrawn) {
  const InnerCase& c = GetParam();
  // The geometry here needs no owning report.
  TkdBandView view(nullptr);
  view.Left = 100;
  view.Top = 50;
  view.Width = 80;
  view.Height = 40;
  view.BorderWidth = c.width;
  view.BorderLines = c.lines;
  view.ComputeInnerRect();
  EXPECT_EQ(view.InsetX, c.insetX);
  EXPECT_EQ(view.InsetY, c.insetY);
  EXPECT_EQ(view.InnerRect, TRect(100 + c.rect.Left, 50 + c.rect.Top, 180 + c.rect.Right, 90 + c.rect.Bottom));
}

// The insets follow the pen width: 0 or 1 gives 2 and 1, 3 gives 3 and 1, and 4 gives 4 and 2.
// With width 4 and all lines, the inner box starts one inside Left and Top and ends one inside the
// far edges. A side with no line sits at 0 on the left or top and at +1 on the right or bottom.
INSTANTIATE_TEST_SUITE_P(Frames, InnerRect,
                         ::testing::Values(InnerCase{1, frAll, 2, 1, {0, 0, 1, 1}},
                                           InnerCase{3, frAll, 3, 1, {1, 1, 0, 0}},
                                           InnerCase{4, frAll, 4, 2, {1, 1, -1, -1}},
                                           InnerCase{4, frRight | frBottom, 4, 2, {0, 0, -1, -1}},
                                           InnerCase{4, frLeft | frTop, 4, 2, {1, 1, 1, 1}},
                                           InnerCase{4, 0, 4, 2, {0, 0, 1, 1}},
                                           InnerCase{0, frAll, 2, 1, {0, 0, 1, 1}}));

// A device that writes down what is drawn on it.
class RecordingDevice : public TDeviceContext {
 public:
  void LineTo(int x, int y) override {
    // The start comes from the current position. st_.pos moves to the end, so a following LineTo
    // continues from there.
    const TPoint from = GetCurrentPosition();
    Log.push_back(Format("line %d,%d-%d,%d", from.x, from.y, x, y) + PenText());
    st_.pos = TPoint(x, y);
  }
  void Rectangle(int l, int t, int r, int b) override {
    // A BS_NULL brush means only the outline was drawn, and it is logged as hollow.
    Log.push_back(Format("rect %d,%d,%d,%d", l, t, r, b) + PenText() +
                  (Brush().lbStyle == BS_NULL ? " hollow" : " filled"));
  }
  void FillRect(const TRect& r, const LOGBRUSH& brush, std::shared_ptr<const TDib>) override {
    Log.push_back(Format("fill %d,%d,%d,%d", r.Left, r.Top, r.Right, r.Bottom) + Format(" #%06x", int(brush.lbColor)));
  }
  void Ellipse(int, int, int, int) override { Log.push_back("ellipse"); }
  void Polyline(std::span<const TPoint>) override { Log.push_back("polyline"); }
  void Polygon(std::span<const TPoint>) override { Log.push_back("polygon"); }
  void ExtTextOut(int, int, uint32_t, const TRect*, std::u16string_view, const int32_t*) override {
    Log.push_back("text");
  }
  void StretchDIBits(const TRect&, const TRect&, const TDibView&, uint32_t, uint32_t) override {
    Log.push_back("dib");
  }
  std::vector<std::string> Log;

 private:
  template <typename... A>
  static std::string Format(const char* pattern, A... args) {
    // snprintf cuts an entry longer than 95 characters.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
  }
  // Appends the pen's width and colour, so each stroke shows which pen drew it.
  std::string PenText() const { return Format(" w%d #%06x", Pen().lopnWidth.x, int(Pen().lopnColor)); }
};

struct PaintCase {
  const char* what;
  uint8_t renderMode;
  uint8_t suppress;
  TColor back;
  uint16_t lines;
  std::vector<std::string> expected;
};

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.what; }

class Painting : public BuildStateTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(Painting, BackgroundThenFrame) {
  const PaintCase& c = GetParam();
  // In these cases RenderMode 1 takes the printing path and 0 the designing path. SuppressOutput 1
  // stops all painting.
  Engine().RenderMode = c.renderMode;
  Engine().SuppressOutput = c.suppress;
  RecordingDevice device;
  TCanvas canvas(&device);
  TkdBandView view(nullptr);
  view.Left = 10;
  view.Top = 20;
  view.Width = 30;
  view.Height = 40;
  view.BorderWidth = 3;
  view.BorderColor = 0x0000FF;
  view.BackColor = c.back;
  view.BorderLines = c.lines;
  view.AttachCanvas(&canvas);
  // Attaching the canvas also makes this view the engine's current view.
  EXPECT_EQ(Engine().CurrentView, &view);
  // The designing fill uses the inner box, so it must be computed before painting.
  view.ComputeInnerRect();
  view.PaintBackground();
  view.PaintBorder();
  EXPECT_EQ(device.Log, c.expected) << c.what;
}

// With Left 10, Top 20, Width 30, Height 40 and pen width 3, the printing fill covers 10,20 to
// 40,60 and the frame rectangle reaches 41,61. The designing fill is the inner box, 11,21 to
// 40,60. Top, left and right lines are drawn right first, then left, then top. The corner marks
// use a black pen of width 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, Painting,
    ::testing::Values(
        PaintCase{"printing, no colour, no lines", 1, 0, clNoColor, 0, {}},
        PaintCase{"printing with colour fills the whole box",
                  1,
                  0,
                  0x00FF00,
                  frAll,
                  {"fill 10,20,40,60 #00ff00", "rect 10,20,41,61 w3 #0000ff hollow"}},
        PaintCase{"printing, some lines in their order",
                  1,
                  0,
                  clNoColor,
                  frTop | frLeft | frRight,
                  {"line 40,20-40,60 w3 #0000ff", "line 10,20-10,60 w3 #0000ff", "line 10,20-40,20 w3 #0000ff"}},
        PaintCase{"printing, bottom line",
                  1,
                  0,
                  clNoColor,
                  frBottom,
                  {"line 10,60-40,60 w3 #0000ff"}},
        PaintCase{"designing, no colour: white inner area and corner marks",
                  0,
                  0,
                  clNoColor,
                  0,
                  {"fill 10,20,41,61 #ffffff", "line 10,23-10,20 w1 #000000", "line 10,20-14,20 w1 #000000",
                   "line 10,56-10,59 w1 #000000", "line 10,59-14,59 w1 #000000", "line 36,20-39,20 w1 #000000",
                   "line 39,20-39,24 w1 #000000", "line 36,59-39,59 w1 #000000", "line 39,59-39,55 w1 #000000"}},
        PaintCase{"designing with colour fills the inner area",
                  0,
                  0,
                  0x00FF00,
                  frAll,
                  {"fill 11,21,40,60 #00ff00", "rect 10,20,41,61 w3 #0000ff hollow"}},
        PaintCase{"suppressed output paints nothing", 1, 1, 0x00FF00, frAll, {}}));

// ---------------------------------------------------------------------------
// Names

struct NameCase {
  std::vector<std::string> existing;
  std::string base;
  std::string expected;
};

// Only the length is printed, since a name can run to 255 repeats of one letter.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.expected.size() << " characters"; }

class UniqueNames : public BuildStateTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(UniqueNames, TheFirstNumberNoObjectOnAPageCarries) {
  for (const std::string& name : GetParam().existing) {
    // Each memo is renamed after it is added, so the page holds exactly the listed names.
    TkdMemoView* memo = AddMemo(Page(), 0, 0);
    memo->Name = name;
  }
  const std::string got = UniqueObjectName(report_.get(), GetParam().base, nullptr);
  EXPECT_EQ(got, GetParam().expected);
  EXPECT_LE(got.size(), MaxObjectNameLength);
  // The result must match no object in the report.
  EXPECT_EQ(FindObjectByName(report_.get(), got, nullptr), nullptr);
}

const std::string kLongBase(254, 'A');

// The smallest free number wins. "memo1" and "MEMO2" block 1 and 2, so ASCII case is ignored. Only
// the base directly followed by a number counts, so "Memo01" does not hold 1. A 254-character base
// with 1 to 9 makes 255 characters; "10" would go past the limit, so the base is cut to 253.
INSTANTIATE_TEST_SUITE_P(
    Names, UniqueNames,
    ::testing::Values(NameCase{{}, "Memo", "Memo1"}, NameCase{{"Memo1", "Memo3"}, "Memo", "Memo2"},
                      NameCase{{"Memo3", "Memo1", "Memo2"}, "Memo", "Memo4"},
                      NameCase{{"memo1", "MEMO2"}, "Memo", "Memo3"},
                      // Other names that merely look alike do not count.
                      NameCase{{"Memo01", "Memo1x", "Mem1", "Memo", "Band1"}, "Memo", "Memo1"},
                      NameCase{{"Memo2"}, "Memo", "Memo1"},
                      NameCase{{"Band12", "Band1", "Band2"}, "Band", "Band3"},
                      // Accented letters keep their case.
                      NameCase{{"\xC0" "1"}, "\xE0", "\xE0" "1"},
                      NameCase{{kLongBase + "1"}, kLongBase, kLongBase + "2"},
                      // No room left for two digits: the base gives way.
                      NameCase{{kLongBase + "1", kLongBase + "2", kLongBase + "3", kLongBase + "4", kLongBase + "5",
                                kLongBase + "6", kLongBase + "7", kLongBase + "8", kLongBase + "9"},
                               kLongBase,
                               kLongBase.substr(0, 253) + "10"}));

TEST_F(BuildStateTest, NewObjectsOfEachKindAreNamedAfterTheirClass) {
  TkdSubReportView subReport(report_.get());
  TkdBandView band(report_.get());
  TkdMemoView memo(report_.get());
  EXPECT_EQ(subReport.Name, "SubReport1");
  EXPECT_EQ(band.Name, "Band1");
  EXPECT_EQ(memo.Name, "Memo1");
  EXPECT_EQ(subReport.ObjectKind, okSubReport);
  EXPECT_EQ(subReport.PageDeleted, 0);
  EXPECT_EQ(subReport.SubPage, 0);
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(BuildStateTest, AssignCopiesTheStoredFieldsAndTheNameOnlyWhereItIsFree) {
  TkdBandView* source = AddBand(Page(), bkMasterData, 0, 0);
  FillStoredFields(*source);
  source->Name = "Sorgente";
  source->Selected = 1;
  source->HostBandKind = 7;
  source->SavedTop = 99;

  TkdBandView sameReport(report_.get());
  const AnsiString ownName = sameReport.Name;
  sameReport.Assign(*source);
  // Assign keeps the copy's own name because "Sorgente" already names an object in this report.
  EXPECT_EQ(sameReport.Name, ownName);
  // Giving the source the copy's name lets the helper compare every other field.
  source->Name = ownName;  // compare everything else
  ExpectSameStoredFields(sameReport, *source);
  source->Name = "Sorgente";
  EXPECT_EQ(sameReport.Selected, 1);
  EXPECT_EQ(sameReport.ObjectKind, okBand);
  // Build-time fields are not part of a copy.
  EXPECT_EQ(sameReport.HostBandKind, 0);
  EXPECT_EQ(sameReport.SavedTop, 0);
  EXPECT_EQ(sameReport.OwnerReport, report_.get());

  TkdReport other;
  TkdBandView otherReport(&other);
  otherReport.Assign(*source);
  // In another report "Sorgente" is free, so the copy takes it, while OwnerReport stays the copy's
  // own report.
  EXPECT_EQ(otherReport.Name, "Sorgente");
  EXPECT_EQ(otherReport.OwnerReport, &other);
  // Points the engine back at the fixture's report for the steps that follow.
  Engine().CurrentReport = report_.get();
}

TEST_F(BuildStateTest, ASubReportCopiesOnlyFromASubReport) {
  TkdSubReportView source(report_.get());
  source.SubPage = 3;
  source.Left = 44;
  TkdSubReportView copy(report_.get());
  copy.Assign(source);
  EXPECT_EQ(copy.SubPage, 3);
  EXPECT_EQ(copy.Left, 44);
  EXPECT_EQ(copy.PageDeleted, 0);

  TkdBandView band(report_.get());
  band.Left = 500;
  // A band is not a subreport, so Assign raises EInvalidCast before any field changes.
  EXPECT_THROW(copy.Assign(band), EInvalidCast);
  EXPECT_EQ(copy.Left, 44);
  EXPECT_EQ(copy.SubPage, 3);
}

// ---------------------------------------------------------------------------
// Releasing data sources

TEST_F(BuildStateTest, AFreedDataBandReleasesASourceOfItsOwnReportOnly) {
  report_->DataSources->AddObject("Clienti", std::make_unique<LoggingSource>("Clienti", nullptr));
  TkdReport other;
  auto othersSource = std::make_unique<LoggingSource>("Clienti", nullptr);
  auto* others = othersSource.get();
  other.DataSources->AddObject("Clienti", std::move(othersSource));
  // Making the other report current shows that release follows the band's own report, not the
  // current one.
  Engine().CurrentReport = &other;  // the other report is the current one

  // The band names its source in upper case, and it still releases "Clienti".
  TkdBandView* band = AddBand(Page(), bkDetailData, 0, 10, "CLIENTI");
  Page().DeleteObject(Page().Objects.IndexOf(band));
  EXPECT_EQ(report_->DataSources->Count(), 0);
  ASSERT_EQ(other.DataSources->Count(), 1);
  EXPECT_EQ(other.DataSources->Objects(0), others);

  // A band that is no data band, and a data band without a report, release
  // nothing.
  TkdBandView* title = AddBand(Page(), bkReportTitle, 0, 10, "Clienti");
  Page().DeleteObject(Page().Objects.IndexOf(title));
  // A band with no report is created and deleted at once.
  delete new TkdBandView(nullptr);
  EXPECT_EQ(other.DataSources->Count(), 1);
  Engine().CurrentReport = report_.get();
}

// ---------------------------------------------------------------------------
// The factory

class Factory : public BuildStateTest {
 protected:
  void SetUp() override {
    BuildStateTest::SetUp();
    // The UI services are swapped for a recorder so that message boxes are captured. The registry
    // is emptied at both ends so registrations do not carry over between tests.
    saved_ = SetUiServices(std::make_unique<RecordingUiServices>());
    Engine().AddInRegistry.clear();
  }
  void TearDown() override {
    Engine().AddInRegistry.clear();
    SetUiServices(std::move(saved_));
    BuildStateTest::TearDown();
  }
  RecordingUiServices& Ui() { return static_cast<RecordingUiServices&>(::Ui()); }
  std::unique_ptr<UiServices> saved_;
};

// An application's own object class.
class ChartView : public TkdView {
 public:
  // "Chart" is the base name, which gives "Chart1" below.
  explicit ChartView(TkdReportHost* report) : TkdView(report, "Chart") {}
  void Draw(TCanvas*) override {}
  AnsiString ClassName() const override { return "TkdChartView"; }
};

TEST_F(Factory, MakesTheBuiltInKindsForTheCurrentReport) {
  struct Case {
    uint8_t kind;
    bool (*is)(const TkdView*);
  };
  const Case cases[] = {
      {okMemo, [](const TkdView* v) { return dynamic_cast<const TkdMemoView*>(v) != nullptr; }},
      {okPicture, [](const TkdView* v) { return dynamic_cast<const TkdPictureView*>(v) != nullptr; }},
      {okBand, [](const TkdView* v) { return dynamic_cast<const TkdBandView*>(v) != nullptr; }},
      {okSubReport, [](const TkdView* v) { return dynamic_cast<const TkdSubReportView*>(v) != nullptr; }},
  };
  for (const Case& c : cases) {
    // For the built-in kinds the class name is ignored.
    std::unique_ptr<TkdView> view = CreateObjectByKind(c.kind, "ignorato");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(c.is(view.get())) << int(c.kind);
    EXPECT_EQ(view->ObjectKind, c.kind);
    EXPECT_EQ(view->OwnerReport, report_.get());
  }
  // Other kind numbers give nullptr and show no message box.
  for (int kind : {4, 9, 11, 254, 255}) EXPECT_EQ(CreateObjectByKind(uint8_t(kind), "TkdChartView"), nullptr);
  EXPECT_TRUE(Ui().boxes.empty());
}

TEST_F(Factory, AddInObjectsComeFromTheRegistryByExactClassName) {
  ASSERT_TRUE(RegisterAddInObject("TkdChartView", [](TkdReportHost* r) -> std::unique_ptr<TkdView> { return std::make_unique<ChartView>(r); }));
  std::unique_ptr<TkdView> view = CreateObjectByKind(okAddIn, "TkdChartView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ObjectKind, okAddIn);
  EXPECT_EQ(view->OwnerReport, report_.get());
  EXPECT_EQ(view->Name, "Chart1");
  EXPECT_EQ(AddInClassName(*view), "TkdChartView");

  // Lookup is exact, so the upper-case name finds nothing. The factory then shows an error box and
  // raises EAbort.
  EXPECT_THROW(CreateObjectByKind(okAddIn, "TKDCHARTVIEW"), EAbort);
  ASSERT_EQ(Ui().boxes.size(), 1u);
  EXPECT_EQ(Ui().boxes[0].caption, "Errore");
  EXPECT_EQ(Ui().boxes[0].text,
            "Oggetto non trovato : TKDCHARTVIEW.\n\rUn componente avanzato presente nel report, \n\r"
            "non \xE8 stato inserito nel programma che ne fa uso.");
  EXPECT_EQ(Ui().boxes[0].flags & MB_ICONERROR, unsigned(MB_ICONERROR));
}

TEST_F(Factory, TheRegistryHoldsThirtyTwoClasses) {
  // Registration succeeds up to MaxRegistryEntries, even with nullptr creators. The next one is
  // refused with false.
  for (int i = 0; i < MaxRegistryEntries; ++i)
    EXPECT_TRUE(RegisterAddInObject("TkdClasse" + IntToStr(i) + "View", nullptr));
  EXPECT_FALSE(RegisterAddInObject("TkdUltimaView", nullptr));
}

// ---------------------------------------------------------------------------
// Turned fonts

TEST(RotatedFont, IsTheFontTurnedUpwardsAndLeavesItAlone) {
  TFont font;
  font.SetName("Arial");
  font.SetSize(12);
  font.SetStyle(fsBold);
  const LOGFONTW before = font.GetLogFont();
  // LOGFONT angles are in tenths of a degree, so 900 turns the text a quarter turn upward. Every
  // other field matches the source, and the source stays unchanged.
  const LOGFONTW turned = CreateRotatedFont(font);
  EXPECT_EQ(turned.lfEscapement, 900);
  EXPECT_EQ(turned.lfOrientation, 900);
  LOGFONTW expected = before;
  expected.lfEscapement = 900;
  expected.lfOrientation = 900;
  EXPECT_TRUE(turned == expected);
  EXPECT_TRUE(font.GetLogFont() == before);
}

}  // namespace
