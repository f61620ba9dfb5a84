/*
 * Tests the text object's layout, measuring and recorded output against the MemoTest fixture's
 * 8-pixel-wide, 15-pixel-high font and its recording device. Draw(pass) sets RenderPass before
 * drawing. Pass 1 only measures: it fills WorkText, sets heights and records no text. Pass 2
 * paints the lines measured in pass 1, pass 0 is a full draw from the first line, and pass 3 goes
 * on from ResumeLine. The parameterised suites give each case a what text that names it in
 * failures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Band.h"
#include "memo_fixture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// ---------------------------------------------------------------------------
// Wrapping

struct WrapCase {
  const char* what;
  const char* line;
  // Width is set to avail + 4 because InsetX is 2 on each side.
  int avail;  // usable width: Width - 2 x InsetX
  std::vector<std::string> expected;
};

// Lets googletest name a failing parameter by its what text rather than by a dump of the struct's
// bytes.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.what; }

class Wrapping : public MemoTest, public ::testing::WithParamInterface<WrapCase> {};

// Pass 1 only measures, so the wrapped lines are read back from WorkText, not from the device. At
// 48 the line splits after "aa " even though "aa bb " is exactly 48 wide, while the whole line at
// 64 stays whole.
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
        WrapCase{"blanks are kept and break like any other", "  aa bb", 40, {"  ", "aa ", "bb"}}));

// Width 20 is far less than the 160 pixels of the line, but without moWordWrap the line is not
// split.
TEST_F(MemoTest, WithoutWordWrapLinesStayWholeHoweverWide) {
  SetLines({"aa bb cc dd ee ff gg"});
  memo_->Width = 20;
  Draw(1);
  EXPECT_THAT(WorkLines(), ElementsAre("aa bb cc dd ee ff gg"));
}

// The widest line, "aa bb cc", is 8 x 8 = 64 pixels, so the automatic width becomes 64 + 4 for the
// insets. That width is set before wrapping, so nothing is left too wide to fit.
TEST_F(MemoTest, AutomaticWidthComesBeforeWrappingSoNothingWraps) {
  SetLines({"abc", "aa bb cc"});
  memo_->Options = moWordWrap | moAutoWidth;
  memo_->Width = 20;
  Draw(1);
  EXPECT_EQ(memo_->Width, 64 + 4);
  EXPECT_THAT(WorkLines(), ElementsAre("abc", "aa bb cc"));
}

// "\r\n" splits a value, and a trailing one leaves an empty line. A lone "\r" stays inside the
// line.
TEST_F(MemoTest, ValuesWithLineBreaksSplitIntoLines) {
  SetLines({"uno\r\ndue\r\n", "tre\rquattro"});
  memo_->HasLineBreaks = 1;
  Draw(1);
  EXPECT_THAT(WorkLines(), ElementsAre("uno", "due", "", "tre\rquattro"));
}

// ---------------------------------------------------------------------------
// Heights

TEST_F(MemoTest, LineHeightIsFifteenForArialTen) {
  // A fresh object starts with LineHeight 15. Setting LineHeight to 0 before drawing makes the
  // draw measure it again, and it gives 15 once more.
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
  // Copied into the band's Stretch; nonzero lets the band stretch.
  uint8_t bandStretches;
  int expectedHeight;
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.what; }

class Stretching : public MemoTest, public ::testing::WithParamInterface<StretchCase> {};

// Three lines measure 3 x 15 + 2 = 47. Height shrinks from 60 to 47 only when the object has
// moStretch and its band stretches. MeasuredBottom expects 20 (Top) + 47 + 2 = 69 whenever
// moStretch is set, fixed band included.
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
  // The band is a local of this test, so the memo, which the fixture keeps, must not go on
  // pointing at it.
  memo_->ParentBand = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Bands, Stretching,
                         ::testing::Values(StretchCase{"stretched in a stretching band", true, 1, 47},
                                           StretchCase{"stretched in a fixed band", true, 0, 60},
                                           StretchCase{"not stretched", false, 1, 60}));

// Turned text lays its lines out as columns: two lines take 2 x 15 pixels plus 2 x 2 for the
// insets, so Width becomes 34. Height stays 60 even though no stretching band is present.
TEST_F(MemoTest, TurnedStretchedTextTakesItsWidthFromTheTextInAnyBand) {
  memo_->Alignment = maRotated;
  memo_->Options = moStretch;
  SetLines({"uno", "due"});
  Draw(1);
  EXPECT_EQ(memo_->Width, 2 * 15 + 2 * 2);
  EXPECT_EQ(memo_->Height, 60);
}

// A positive font height is a cell height, not a character height, so no room for a line is left.
// The draw throws Exception, puts HighlightEnabled back as it was, and writes no text.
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
  // The clip bottom is 20 + 45 = 65. The lines start at 21 and 36, and a third at 51 would end at
  // 66, below the clip, so it becomes the resume line.
  memo_->Height = 45;  // lines at 21 and 36 fit above 65; the third does not
  Draw(0);
  EXPECT_EQ(memo_->ResumeLine, 2);
  EXPECT_EQ(device_.Texts.size(), 2u);

  device_.Texts.clear();
  memo_->Height = 60;
  // Pass 3 starts at ResumeLine 2 and places "tre" and "quattro" at the first two line positions,
  // 21 and 36.
  Draw(3);
  EXPECT_THAT(device_.Texts, ElementsAre("text 12,21 'tre' h-13 e0 #000000", "text 12,36 'quattro' h-13 e0 #000000"));
  EXPECT_EQ(memo_->ResumeLine, 2);  // everything left fitted

  // A full draw starts from the first line again.
  device_.Texts.clear();
  memo_->Height = 80;
  // A pass 0 draw ignores the earlier ResumeLine, draws all four lines and sets ResumeLine back to
  // 0.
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

// Each case compares the device's whole text log, so order, clipping flags, font height,
// escapement and colour all count. With maRight, x = 10 + 100 - 1 - 2 - 24 = 83. With maBottom, a
// one-line block of 15 + 2 in 60 moves the line from 21 to 64.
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

// The draw records escapement 900 for turned text, but afterwards both the device and the canvas
// are back at escapement and orientation 0.
TEST_F(MemoTest, TheTurnedFontIsOnlyLentToTheDevice) {
  SetLines({"abc"});
  memo_->Alignment = maRotated;
  Draw(0);
  ASSERT_EQ(device_.Texts.size(), 1u);
  EXPECT_EQ(device_.Font().lfEscapement, 0);
  EXPECT_EQ(canvas_.Font().Orientation(), 0);
}

// At 120 pixels per inch the font and line height scale by 1.25. 15 x 1.25 = 18.75, and the
// expected LineHeight is 18.
TEST_F(MemoTest, ScaledReportsScaleTheFontByTheirPixelsPerInch) {
  SetLines({"abc"});
  report_->SetPixelsPerInch(120);
  Draw(0);
  ASSERT_EQ(device_.Texts.size(), 1u);
  EXPECT_THAT(device_.Texts[0], testing::HasSubstr(" h-16 "));  // -13 x 1.25 = -16.25
  EXPECT_EQ(memo_->LineHeight, 18);

  device_.Texts.clear();
  // Once Scaled is off, the same report draws at the unscaled height again.
  report_->Scaled = false;
  Draw(0);
  EXPECT_THAT(device_.Texts[0], testing::HasSubstr(" h-13 "));
}

// ---------------------------------------------------------------------------
// Vertical alignment after a measure

TEST_F(MemoTest, AMeasuredTextIsAlignedByItsOwnBlockWhenDrawnInPassTwo) {
  SetLines({"abc", "de"});
  memo_->Alignment = maLeft | maMiddle;
  // Pass 1 only measures, so nothing reaches the device yet.
  Draw(1);
  EXPECT_TRUE(device_.Texts.empty());
  Draw(2);
  // Block 2 x 15 + 2 = 32 in 60: shifted by 14, as a full draw does.
  EXPECT_THAT(device_.Texts, ElementsAre("text 12,35 'abc' h-13 e0 #000000", "text 12,50 'de' h-13 e0 #000000"));
}

// Pass 2 paints the WorkText that pass 1 built. A change to Lines in between does not show, so the
// old "prima" is drawn.
TEST_F(MemoTest, PassTwoPaintsTheMeasuredLinesWithoutExpandingAgain) {
  SetLines({"prima"});
  Draw(1);
  memo_->Lines.SetString(0, "dopo");
  Draw(2);
  EXPECT_THAT(device_.Texts, ElementsAre(testing::HasSubstr("'prima'")));
}

}  // namespace
