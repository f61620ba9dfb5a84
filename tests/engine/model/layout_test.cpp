#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "build_fixture.h"
#include "engine/model/Band.h"
#include "memo_fixture.h"
#include "pagebuilder_fixture.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "shown_texts.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// ---------------------------------------------------------------------------
// Wrapping

struct WrapCase {
  const char* what;
  const char* line;
  int avail;  // usable width: Width - 2 x InsetX
  std::vector<std::string> expected;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.what; }

class Wrapping : public MemoTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(Wrapping, LinesAfterLayout) {
  const WrapCase& c = GetParam();
  SetLines({c.line});
  memo_->Options = moWordWrap;
  memo_->Width = c.avail + 4;
  Draw(1);
  EXPECT_EQ(WorkLines(), c.expected) << c.what;
}

// Every character is 8 pixels wide: "aa bb cc" is 64.
INSTANTIATE_TEST_SUITE_P(
    FixedWidthFont, Wrapping,
    ::testing::Values(
        WrapCase{"a line exactly as wide as the room stays whole", "aa bb cc", 64, {"aa bb cc"}},
        WrapCase{"room for two words: the blank stays at the cut", "aa bb cc", 56, {"aa bb ", "cc"}},
        WrapCase{"a piece exactly as wide as the room is already cut", "aa bb cc", 48, {"aa ", "bb cc"}},
        WrapCase{"words wider than the room are cut and nothing is lost", "aa bb cc", 20, {"aa ", "bb ", "cc"}},
        WrapCase{"a long word goes on over several lines", "abcdefgh", 20, {"abc", "def", "gh"}},
        WrapCase{"comma, hyphen and full stop are break characters too", "ab,cd-ef.gh", 40,
                 {"ab,", "cd-", "ef.", "gh"}},
        WrapCase{"one character is never wrapped", "W", 0, {"W"}},
        WrapCase{"blanks are kept and break like any other", "  aa bb", 40, {"  ", "aa ", "bb"}},
        // Blanks right after a cut end the cut line: alone they would make
        // a line of nothing.
        WrapCase{"a trailing blank after a word that fills the room makes no line", "abc ", 24, {"abc "}},
        WrapCase{"trailing blanks after a cut at a break character make no line", "a,bc  ", 44, {"a,bc  "}},
        WrapCase{"a blank after a cut word does not start the next line", "abc def", 24, {"abc ", "def"}},
        WrapCase{"a run of blanks after a cut stays on the cut line", "abc    def", 24, {"abc    ", "def"}}));

TEST_F(MemoTest, WithoutWordWrapLinesStayWholeHoweverWide) {
  SetLines({"aa bb cc dd ee ff gg"});
  memo_->Width = 20;
  Draw(1);
  EXPECT_THAT(WorkLines(), ElementsAre("aa bb cc dd ee ff gg"));
}

TEST_F(MemoTest, AutomaticWidthComesBeforeWrappingSoNothingWraps) {
  SetLines({"abc", "aa bb cc"});
  memo_->Options = moWordWrap | moAutoWidth;
  memo_->Width = 20;
  Draw(1);
  EXPECT_EQ(memo_->Width, 64 + 4);
  EXPECT_THAT(WorkLines(), ElementsAre("abc", "aa bb cc"));
}

TEST_F(MemoTest, ValuesWithLineBreaksSplitIntoLines) {
  SetLines({"uno\r\ndue\r\n", "tre\rquattro"});
  memo_->HasLineBreaks = 1;
  Draw(1);
  EXPECT_THAT(WorkLines(), ElementsAre("uno", "due", "", "tre\rquattro"));
}

// ---------------------------------------------------------------------------
// Heights

TEST_F(MemoTest, LineHeightIsFifteenForArialTen) {
  TkdMemoView fresh(report_.get());
  EXPECT_EQ(fresh.LineHeight, 15);
  fresh.Lines.Add("x");
  fresh.Width = 50;
  fresh.Height = 20;
  fresh.LineHeight = 0;
  fresh.RenderPass = 1;
  fresh.Draw(&canvas_);
  EXPECT_EQ(fresh.LineHeight, 15);
  EXPECT_EQ(fresh.GetLineHeight(), 15);
}

struct StretchCase {
  const char* what;
  bool stretchOption;
  uint8_t bandStretches;
  int expectedHeight;
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.what; }

class Stretching : public MemoTest, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(Stretching, HeightFollowsTheTextOnlyInAStretchingBand) {
  const StretchCase& c = GetParam();
  TkdBand band(bkMasterData, &Page());
  band.Stretch = c.bandStretches;
  memo_->ParentBand = &band;
  memo_->Options = c.stretchOption ? moStretch : 0;
  SetLines({"uno", "due", "tre"});
  Draw(1);
  EXPECT_EQ(memo_->Height, c.expectedHeight) << c.what;
  EXPECT_EQ(memo_->MeasuredHeight, 3 * 15 + 2) << c.what;
  // The measure raises the band's running bottom by a stretching object only.
  EXPECT_EQ(Engine().MeasuredBottom, c.stretchOption ? 20 + 47 + 2 : 0) << c.what;
  memo_->ParentBand = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Bands, Stretching,
                         ::testing::Values(StretchCase{"stretched in a stretching band", true, 1, 47},
                                           StretchCase{"stretched in a fixed band", true, 0, 60},
                                           StretchCase{"not stretched", false, 1, 60}));

// A stretching object's frame takes its bottom line inside: however wide
// that line, the height the measure gives holds every line, and a text
// aligned to the bottom of a frame of any width keeps its last line.
struct FrameCase {
  const char* what;
  int32_t borderWidth;
  uint16_t borderLines;
  int32_t alignment;
  bool stretch;
  int expectedHeight;  // after the measure
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.what; }

class FrameLines : public MemoTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameLines, EveryLineIsPaintedAboveTheBottomLine) {
  const FrameCase& c = GetParam();
  TkdBand band(bkMasterData, &Page());
  band.Stretch = 1;
  memo_->ParentBand = &band;
  memo_->Options = c.stretch ? moStretch : 0;
  memo_->BorderWidth = c.borderWidth;
  memo_->BorderLines = c.borderLines;
  memo_->Alignment = c.alignment;
  SetLines({"uno", "due", "tre"});
  Draw(1);
  EXPECT_EQ(memo_->Height, c.expectedHeight) << c.what;
  Draw(2);
  EXPECT_EQ(memo_->ResumeLine, 0) << c.what;
  EXPECT_THAT(device_.Texts, ElementsAre(testing::HasSubstr("'uno'"), testing::HasSubstr("'due'"),
                                         testing::HasSubstr("'tre'")))
      << c.what;
  memo_->ParentBand = nullptr;
}

// Three lines of 15. Width w: the bottom line takes w / 2 off the inner
// rectangle, InsetY is w / 4 + 1.
INSTANTIATE_TEST_SUITE_P(
    Widths, FrameLines,
    ::testing::Values(FrameCase{"thin frame: two insets", 1, frAll, maLeft, true, 45 + 2},
                      FrameCase{"4 px: the line fits in the inset", 4, frAll, maLeft, true, 45 + 2 + 2},
                      FrameCase{"6 px bottom line", 6, frBottom, maLeft, true, 45 + 2 + 3},
                      FrameCase{"10 px frame", 10, frAll, maLeft, true, 45 + 3 + 5},
                      FrameCase{"24 px frame", 24, frAll, maLeft, true, 45 + 7 + 12},
                      FrameCase{"10 px top line only: two insets", 10, frTop, maLeft, true, 45 + 3 + 3},
                      FrameCase{"bottom aligned in a fixed frame", 10, frAll, maLeft | maBottom, false, 60},
                      FrameCase{"middle of a stretched frame", 12, frAll, maLeft | maMiddle, true, 45 + 4 + 6}));

TEST_F(MemoTest, TurnedStretchedTextTakesItsWidthFromTheTextInAnyBand) {
  memo_->Alignment = maRotated;
  memo_->Options = moStretch;
  SetLines({"uno", "due"});
  Draw(1);
  EXPECT_EQ(memo_->Width, 2 * 15 + 2 * 2);
  EXPECT_EQ(memo_->Height, 60);
}

TEST_F(MemoTest, AFontWithoutRoomForALineIsAnErrorNotACrash) {
  SetLines({"testo"});
  memo_->Font.SetHeight(20);  // a cell height: 2 - 20 leaves no line height
  const int16_t enabled = memo_->HighlightEnabled;
  EXPECT_THROW(Draw(0), Exception);
  EXPECT_EQ(memo_->HighlightEnabled, enabled);
  EXPECT_TRUE(device_.Texts.empty());
}

// ---------------------------------------------------------------------------
// Cut text

TEST_F(MemoTest, ALineBelowTheClipSetsResumeLineAndPassThreeGoesOnFromIt) {
  SetLines({"uno", "due", "tre", "quattro"});
  memo_->Height = 45;  // lines at 21 and 36 fit above 65; the third does not
  Draw(0);
  EXPECT_EQ(memo_->ResumeLine, 2);
  EXPECT_EQ(device_.Texts.size(), 2u);

  device_.Texts.clear();
  memo_->Height = 60;
  Draw(3);
  EXPECT_THAT(device_.Texts, ElementsAre("text 12,21 'tre' h-13 e0 #000000", "text 12,36 'quattro' h-13 e0 #000000"));
  EXPECT_EQ(memo_->ResumeLine, 2);  // everything left fitted

  // A full draw starts from the first line again.
  device_.Texts.clear();
  memo_->Height = 80;
  Draw(0);
  EXPECT_THAT(device_.Texts, ElementsAre(testing::HasSubstr("'uno'"), testing::HasSubstr("'due'"),
                                         testing::HasSubstr("'tre'"), testing::HasSubstr("'quattro'")));
  EXPECT_EQ(memo_->ResumeLine, 0);
}

// ---------------------------------------------------------------------------
// Recorded text

struct RecordCase {
  const char* what;
  int32_t alignment;
  uint16_t options;
  std::vector<const char*> lines;
  std::vector<std::string> expected;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

class TextRecords : public MemoTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(TextRecords, PositionClipAndFont) {
  const RecordCase& c = GetParam();
  memo_->Lines.Clear();
  for (const char* l : c.lines) memo_->Lines.Add(l);
  memo_->Alignment = c.alignment;
  memo_->Options = c.options;
  Draw(0);
  EXPECT_EQ(device_.Texts, c.expected) << c.what;
}

// Object (10, 20) 100 x 60; clip (11, 20, 109, 80); "abc" is 24 wide.
INSTANTIATE_TEST_SUITE_P(
    Alignments, TextRecords,
    ::testing::Values(
        RecordCase{"left, inside the clip: plain output", maLeft, 0, {"abc", "de"},
                   {"text 12,21 'abc' h-13 e0 #000000", "text 12,36 'de' h-13 e0 #000000"}},
        RecordCase{"right: x = Left + Width - 1 - InsetX - width", maRight, 0, {"abc"},
                   {"text 83,21 'abc' h-13 e0 #000000"}},
        RecordCase{"centre", maCenter, 0, {"abc"}, {"text 48,21 'abc' h-13 e0 #000000"}},
        RecordCase{"wrapped text is always clipped", maLeft, moWordWrap, {"abc"},
                   {"text 12,21 'abc' clip 11,20,109,80 h-13 e0 #000000"}},
        RecordCase{"a line wider than the clip is clipped", maLeft, 0, {"abcdefghijklmn"},
                   {"text 12,21 'abcdefghijklmn' clip 11,20,109,80 h-13 e0 #000000"}},
        // Each blank becomes 8 + (95 - 64) / 2 = 23.5 pixels: the words sit
        // at 12, 51.5 and 91 (rounded half to even), the last ending at 107.
        RecordCase{"justified: word by word, clipped",
                   maJustify,
                   0,
                   {"aa bb cc", "solo", " lead"},
                   {"text 12,21 'aa' clip 11,20,109,80 h-13 e0 #000000",
                    "text 52,21 'bb' clip 11,20,109,80 h-13 e0 #000000",
                    "text 91,21 'cc' clip 11,20,109,80 h-13 e0 #000000",
                    "text 12,36 'solo' h-13 e0 #000000", "text 12,51 ' lead' h-13 e0 #000000"}},
        RecordCase{"justified with trailing blanks spreads as if they were absent",
                   maJustify,
                   0,
                   {"aa bb cc  "},
                   {"text 12,21 'aa' clip 11,20,109,80 h-13 e0 #000000",
                    "text 52,21 'bb' clip 11,20,109,80 h-13 e0 #000000",
                    "text 91,21 'cc' clip 11,20,109,80 h-13 e0 #000000"}},
        RecordCase{"middle: shifted by half the free height", maLeft | maMiddle, 0, {"abc", "de"},
                   {"text 12,35 'abc' h-13 e0 #000000", "text 12,50 'de' h-13 e0 #000000"}},
        RecordCase{"bottom", maRight | maBottom, 0, {"abc"}, {"text 83,64 'abc' h-13 e0 #000000"}},
        RecordCase{"both vertical bits act as top", maLeft | maVerticalMask, 0, {"abc"},
                   {"text 12,21 'abc' h-13 e0 #000000"}},
        // Turned text runs upwards from the bottom, one column per line.
        RecordCase{"turned, left: from the bottom", maRotated, 0, {"abc", "de"},
                   {"text 12,79 'abc' h-13 e900 #000000", "text 27,79 'de' h-13 e900 #000000"}},
        RecordCase{"turned, right: ends at the top", maRotated | maRight, 0, {"abc"},
                   {"text 12,45 'abc' h-13 e900 #000000"}},
        RecordCase{"turned, centre", maRotated | maCenter, 0, {"abc"}, {"text 12,61 'abc' h-13 e900 #000000"}},
        // Upwards from 79: "aa" at 79, then 79 - 16 - gap, the gap spread
        // over the clip's height |20 - 80 + 1 + 1| = 58.
        RecordCase{"turned, justified: words upwards", maRotated | maJustify, 0, {"aa bb"},
                   {"text 12,79 'aa' clip 11,20,109,80 h-13 e900 #000000",
                    "text 12,37 'bb' clip 11,20,109,80 h-13 e900 #000000"}}));

// A wide top frame line takes more off the text area (half its width) than
// the inset the text keeps below the top (a quarter of it): the clip still
// reaches up to the first line, for every frame width, so the top of the
// line is never cut. The bottom keeps room for the line as before.
TEST_F(MemoTest, TheClipNeverCutsTheFirstLineWhateverTheFrameWidth) {
  struct Case {
    const char* what;
    int32_t alignment;
    uint16_t options;
  } cases[] = {
      {"left", maLeft, 0},
      {"left, wrapped: always clipped", maLeft, moWordWrap},
      {"right, wrapped", maRight, moWordWrap},
      {"bottom, wrapped", maLeft | maBottom, moWordWrap},
      {"turned right, wrapped: the line ends at the top", maRotated | maRight, moWordWrap},
  };
  for (const Case& c : cases) {
    for (int32_t width = 1; width <= 40; ++width) {
      SCOPED_TRACE(std::string(c.what) + ", frame " + std::to_string(width));
      SetLines({"\xC8"});  // one character, 8 pixels wide
      memo_->Height = 100;
      memo_->BorderWidth = width;
      memo_->BorderLines = frAll;
      memo_->Alignment = c.alignment;
      memo_->Options = c.options;
      device_.Texts.clear();
      Draw(0);
      ASSERT_EQ(device_.Texts.size(), 1u);
      const std::string& record = device_.Texts[0];
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(record.c_str(), "text %d,%d", &x, &y), 2) << record;
      const size_t at = record.find(" clip ");
      if (c.options & moWordWrap) { ASSERT_NE(at, std::string::npos) << record; }
      if (at == std::string::npos) continue;  // drawn whole, unclipped
      int left = 0, top = 0, right = 0, bottom = 0;
      ASSERT_EQ(std::sscanf(record.c_str() + at, " clip %d,%d,%d,%d", &left, &top, &right, &bottom), 4) << record;
      const bool turned = (c.alignment & maRotated) != 0;
      EXPECT_LE(top, turned ? y - 8 : y) << record;
      if (!turned) { EXPECT_GE(bottom, y + 15) << record; }
    }
  }
}

TEST_F(MemoTest, TheTurnedFontIsOnlyLentToTheDevice) {
  SetLines({"abc"});
  memo_->Alignment = maRotated;
  Draw(0);
  ASSERT_EQ(device_.Texts.size(), 1u);
  EXPECT_EQ(device_.Font().lfEscapement, 0);
  EXPECT_EQ(canvas_.Font().Orientation(), 0);
}

TEST_F(MemoTest, ScaledReportsScaleTheFontByTheirPixelsPerInch) {
  SetLines({"abc"});
  report_->SetPixelsPerInch(120);
  Draw(0);
  ASSERT_EQ(device_.Texts.size(), 1u);
  EXPECT_THAT(device_.Texts[0], testing::HasSubstr(" h-16 "));  // -13 x 1.25 = -16.25
  EXPECT_EQ(memo_->LineHeight, 18);

  device_.Texts.clear();
  report_->Scaled = false;
  Draw(0);
  EXPECT_THAT(device_.Texts[0], testing::HasSubstr(" h-13 "));
}

// ---------------------------------------------------------------------------
// Vertical alignment after a measure

TEST_F(MemoTest, AMeasuredTextIsAlignedByItsOwnBlockWhenDrawnInPassTwo) {
  SetLines({"abc", "de"});
  memo_->Alignment = maLeft | maMiddle;
  Draw(1);
  EXPECT_TRUE(device_.Texts.empty());
  Draw(2);
  // Block 2 x 15 + 2 = 32 in 60: shifted by 14, as a full draw does.
  EXPECT_THAT(device_.Texts, ElementsAre("text 12,35 'abc' h-13 e0 #000000", "text 12,50 'de' h-13 e0 #000000"));
}

TEST_F(MemoTest, PassTwoPaintsTheMeasuredLinesWithoutExpandingAgain) {
  SetLines({"prima"});
  Draw(1);
  memo_->Lines.SetString(0, "dopo");
  Draw(2);
  EXPECT_THAT(device_.Texts, ElementsAre(testing::HasSubstr("'prima'")));
}

// ---------------------------------------------------------------------------
// The same through a report built in code

class LayoutInReport : public PageBuildTest {
 protected:
  // The texts recorded on each prepared page, in order.
  std::vector<std::vector<std::string>> PageTexts() const {
    std::vector<std::vector<std::string>> pages;
    for (int p = 0; p < PreparedCount(); ++p) {
      std::vector<std::string>& texts = pages.emplace_back();
      EnumerateMetafile(*report_->EMFPages->Pages(p)->Metafile, [&](TEmfEnumContext&, const TEmfRecord& r) {
        if (r.text) texts.push_back(r.text->AnsiText());
        return true;
      });
    }
    return pages;
  }
  TkdMemoView* FixedWidthMemo(const AnsiString& name, int left, int top, int width, int height) {
    TkdMemoView* memo = Memo(Page(), name, left, top, width, height);
    memo->Font.SetName("Courier New");
    return memo;
  }
};

// Two records of a stretching band: a text in a 10 px frame keeps all four
// of its lines, and a wrapped "abc " in a width that holds "abc" takes one
// line, so the band of each record is as high as the framed text.
TEST_F(LayoutInReport, StretchedRowsKeepEveryLineAndWrapInventsNone) {
  CountedSource("M", 2);
  Band(Page(), bkMasterData, 100, 30, "MD", "M")->Options = boStretch;
  TkdMemoView* framed = FixedWidthMemo("framed", 0, 100, 200, 20);
  framed->Options = moStretch;
  framed->BorderWidth = 10;
  framed->BorderLines = frAll;
  for (const char* line : {"uno", "due", "tre", "quattro"}) framed->Lines.Add(line);
  TkdMemoView* wrapped = FixedWidthMemo("wrapped", 300, 100, 24 + 4, 20);
  wrapped->Options = moStretch | moWordWrap;
  wrapped->Lines.Add("abc ");
  Build();
  ASSERT_EQ(PreparedCount(), 1);
  const std::vector<std::string> row = {"uno", "due", "tre", "quattro", "abc "};
  std::vector<std::string> both = row;
  both.insert(both.end(), row.begin(), row.end());
  EXPECT_EQ(PageTexts()[0], both);
  const DrawnObject* first = Find("framed", 0);
  const DrawnObject* second = Find("framed", 1);
  const DrawnObject* abc = Find("wrapped", 0);
  ASSERT_TRUE(first && second && abc);
  // Four lines of 15, the inset of 3 above and the 5 px line below.
  EXPECT_EQ(first->height, 4 * 15 + 3 + 5);
  EXPECT_GE(second->top - first->top, first->height);  // the rows do not overlap
  EXPECT_EQ(abc->height, 15 + 2);
}

// A split band that goes on over the page end: a text in a wide frame is
// printed whole, every line once, in its parts on the two pages.
TEST_F(LayoutInReport, ASplitTextInAWideFramePrintsEveryLineOnce) {
  CountedSource("M", 1);
  Pages().CreateBands();
  const int room = Page().BottomEdge() - Page().TopEdge();
  Pages().FreeBands();
  Band(Page(), bkReportTitle, 100, room - 200, "T");
  Memo(Page(), "t", 0, 100);  // a band prints only with objects
  Band(Page(), bkMasterData, 100 + room - 200, 30, "MD", "M")->Options = boStretch | boSplit;
  TkdMemoView* text = FixedWidthMemo("text", 0, 100 + room - 200, 300, 30);
  text->Options = moStretch;
  text->BorderWidth = 10;
  text->BorderLines = frAll;
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) {
    lines.push_back("riga " + std::to_string(i));
    text->Lines.Add(lines.back());
  }
  Build();
  ASSERT_EQ(PreparedCount(), 2);
  std::vector<std::string> printed;
  for (const std::vector<std::string>& page : PageTexts()) printed.insert(printed.end(), page.begin(), page.end());
  EXPECT_EQ(printed, lines);
}

// "\xC8" in Arial 10 in a 20 px frame, printed and played as the preview
// plays it: the glyph, accent included, shows exactly as the same text with
// the same insets and no frame line. Frame and background share one colour,
// so that the box of either object shows nothing else but the glyph.
TEST_F(LayoutInReport, AnAccentedCapitalInAWideFrameIsPrintedWhole) {
  Band(Page(), bkReportTitle, 100, 80, "T");
  TkdMemoView* framed = Memo(Page(), "framed", 0, 100, 120, 60);
  TkdMemoView* plain = Memo(Page(), "plain", 200, 100, 120, 60);
  for (TkdMemoView* memo : {framed, plain}) {
    memo->Lines.Add("\xC8");
    memo->BorderWidth = 20;
    memo->BorderColor = 0xC0C0C0;
    memo->BackColor = 0xC0C0C0;
  }
  framed->BorderLines = frAll;
  Build();
  ASSERT_EQ(PreparedCount(), 1);
  const TMetafile& mf = *report_->EMFPages->Pages(0)->Metafile;
  QImage image(mf.Width(), mf.Height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    mf.Play(painter, QRectF(0, 0, mf.Width(), mf.Height()));
  }
  ASSERT_TRUE(Find("framed") && Find("plain"));
  auto box = [&image](const DrawnObject& at) { return image.copy(at.left, at.top, 120, at.height); };
  const QImage shown = box(*Find("framed"));
  const QImage whole = box(*Find("plain"));
  EXPECT_TRUE(shown == whole);
  // The glyph's rows, from the accent's top to the capital's foot.
  int highest = -1, lowest = -1;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x)
      if (qGray(whole.pixel(x, y)) < 96) {
        if (highest < 0) highest = y;
        lowest = y;
      }
  ASSERT_GE(highest, 0);
  EXPECT_GE(lowest - highest, 10);
}

// A stretched text in a band that may split, long enough to go on over two
// ends of a page or column, built through PrepareReport: whatever its
// alignment, every word shows exactly once over the prepared pages, in
// order, on a line that lies whole inside a part of the text's frame.
class SplitTextInReport : public BuildDriverFixture {
 protected:
  // Where the text object was drawn: its frame on each prepared page.
  struct Part {
    int page;
    TRect frame;
  };
  std::vector<Part> parts_;
};

TEST_F(SplitTextInReport, EveryWordPrintsOnceWhateverTheAlignment) {
  const struct {
    const char* name;
    int32_t alignment;
  } alignments[] = {
      {"top", maLeft | maTop},
      {"middle", maMiddle},
      {"bottom", maBottom},
      {"right and bottom", maRight | maBottom},
  };
  for (const bool lineBreaks : {false, true}) {
    for (const int columns : {1, 3}) {
      for (const auto& a : alignments) {
        SCOPED_TRACE(std::string(a.name) + (lineBreaks ? ", lines joined by CR LF" : ", wrapped words") + ", " +
                     std::to_string(columns) + " column(s)");
        SetUp();
        parts_.clear();
        // 400 words wrapped four to a line, or 100 lines that a
        // value brings in joined by CR LF: over 1300 pixels of text.
        std::vector<std::string> words;
        AnsiString text;
        for (int i = 1; i <= (lineBreaks ? 100 : 400); ++i) {
          const std::string number = std::to_string(i);
          words.push_back("w" + std::string(3 - number.size(), '0') + number);
          text += (i > 1 ? (lineBreaks ? "\r\n" : " ") : "") + AnsiString(words.back());
        }
        report_->OnUserFunction = [text](const AnsiString& name, const Variant&, const Variant&, const Variant&,
                                         Variant& v) {
          if (name == "RIGHE") v = Variant(text);
        };
        TkdPage& page = Page();
        page.ColumnCount = columns;
        Pages().CreateBands();
        const int room = page.BottomEdge() - page.TopEdge();
        Pages().FreeBands();
        // The text starts 200 pixels above the foot of the first column.
        AddBand(page, bkReportTitle, 20, room - 200);
        AddMemo(page, 0, 20)->Lines.Add("Titolo");
        Counted("Dati", 1);
        AddBand(page, bkMasterData, room, 20, "Dati")->Options = boStretch | boSplit;
        TkdMemoView* memo = AddMemo(page, 0, room, 150, 20);
        memo->Name = "Testo";
        memo->Options = lineBreaks ? moStretch : moStretch | moWordWrap;
        memo->Alignment = a.alignment;
        memo->Lines.Add(lineBreaks ? "[RIGHE]" : text);
        report_->OnDrawObject = [this](TkdView* view) {
          const auto* m = dynamic_cast<const TkdMemoView*>(view);
          if (!m || m->Name != "Testo" || m->RenderPass == 1) return;
          parts_.push_back({report_->EMFPages->Count() - 1,
                            TRect(view->Left, view->Top, view->Left + view->Width, view->Top + view->Height)});
        };
        ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
        // The first part, at least one part that fills a column, the last.
        EXPECT_GE(parts_.size(), 3u);

        std::vector<std::string> shown;
        std::vector<std::pair<std::string, int>> heights;
        int lineHeight = 0;
        for (int p = 0; p < report_->EMFPages->Count(); ++p) {
          for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(p))) {
            if (t.text == "Titolo") continue;
            const TRect& b = t.bounds;
            EXPECT_FALSE(b.Right < b.Left || b.Bottom < b.Top) << "'" << t.text << "' cut away";
            lineHeight = std::max(lineHeight, b.Bottom - b.Top);
            heights.emplace_back(t.text, b.Bottom - b.Top);
            const bool inAPart = std::any_of(parts_.begin(), parts_.end(), [&](const Part& part) {
              return part.page == p && b.Left >= part.frame.Left && b.Right < part.frame.Right &&
                     b.Top >= part.frame.Top && b.Bottom < part.frame.Bottom;
            });
            EXPECT_TRUE(inAPart) << "'" << t.text << "' outside the frame on page " << p;
            for (size_t from = 0; from < t.text.size();) {
              const size_t blank = std::min(t.text.find(' ', from), t.text.size());
              if (blank > from) shown.push_back(t.text.substr(from, blank - from));
              from = blank + 1;
            }
          }
        }
        EXPECT_EQ(shown, words);
        // No line is cut at the top or the foot of its part.
        for (const auto& [line, height] : heights) EXPECT_EQ(height, lineHeight) << line;
        TearDown();
      }
    }
  }
}

}  // namespace
