#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pagebuilder_fixture.h"

using ::testing::ElementsAre;

namespace {

class BandPrintTest : public PageBuildTest {
 protected:
  // The bands of the report exist and a prepared page is open, as during a
  // build.
  void StartPass() {
    Pages().CreateBands();
    report_->EMFPages->Add(&Page());
    Engine().CurrentPage = &Page();
  }
  void EndPass() {
    report_->EMFPages->Pages(0)->CloseRecording();
    Engine().CurrentCanvas = nullptr;
    Pages().FreeBands();
  }
};

TEST_F(BandPrintTest, FitTestCountsTheColumnFooterAndAcceptsAnExactFit) {
  struct Case {
    int y, height, footer;
    bool breaks;
  };
  const Case cases[] = {
      {400, 80, 20, false},  // bottom plus footer lands on the limit
      {400, 81, 20, true},   // one pixel more
      {400, 100, 0, false},  // a column footer without band object takes no room
      {400, 101, 0, true},
      {0, 10000, 0, true},   // the forced break
  };
  Band(Page(), bkMasterData, 100, 20, "MD");
  Memo(Page(), "md", 0, 100);
  StartPass();
  TkdPage& page = Page();
  page.BottomLimit = 500;
  for (const Case& c : cases) {
    page.Bands[bkColumnFooter]->Height = c.footer;
    EXPECT_EQ(CheckPageBreak(*page.Bands[bkMasterData], c.y, c.height, true), c.breaks)
        << c.y << "+" << c.height << "+" << c.footer;
  }
  EXPECT_EQ(PreparedCount(), 1);  // a test only never breaks
  EndPass();
}

TEST_F(BandPrintTest, FillerRowPaintsNoTextMovesDownAndAnswersTrue) {
  Band(Page(), bkMasterData, 100, 20, "MD");
  Memo(Page(), "md", 0, 100)->BorderLines = frAll;
  StartPass();
  TkdBand& band = *Page().Bands[bkMasterData];
  Page().CurY = 300;
  band.FillingEmpty = 1;
  EXPECT_TRUE(DrawBand(band));
  band.FillingEmpty = 0;
  EXPECT_EQ(Page().CurY, 320);
  EXPECT_TRUE(drawn_.empty());
  // The object is back at its band-relative place.
  EXPECT_EQ(band.Objects.Get(0)->Top, 0);
  EndPass();
}

TEST_F(BandPrintTest, HiddenBandRaisesBothEventsAndPrintsNothing) {
  TkdPage& page = Page();
  CountedSource("M", 3);
  Band(page, bkMasterData, 100, 20, "MD", "M");
  Memo(page, "md", 0, 100);
  Band(page, bkMasterHeader, 50, 20, "Empty");
  Band(page, bkReportFooter, 200, 20, "RF");
  Memo(page, "rf", 0, 200);
  hide_["MD"] = 1;
  Build();
  EXPECT_THAT(DrawnNames(), ElementsAre("rf"));
  EXPECT_EQ(Find("rf")->top, topEdge_);  // CurY never moved
  // A band without objects raises no events at all.
  EXPECT_THAT(bandEvents_, ElementsAre("draw MD", "drawed MD", "draw MD", "drawed MD", "draw MD", "drawed MD",
                                       "draw RF", "drawed RF"));
}

TEST_F(BandPrintTest, SecondDataBandWithoutSourcePrintsWithEveryRecord) {
  TkdPage& page = Page();
  CountedSource("M", 2);
  TkdBandView* md = Band(page, bkMasterData, 100, 20, "MD", "M");
  md->Options = boNewPage;  // applied by the record loop, not by the chain print
  Memo(page, "md", 0, 100);
  Band(page, bkMasterData, 200, 30, "MD2");
  Memo(page, "md2", 0, 200);
  Build();
  EXPECT_THAT(DrawnNames(), ElementsAre("md", "md2", "md", "md2"));
  EXPECT_EQ(Find("md2")->top, Find("md")->top + 20);
  // The record loop starts a new page after the first record only.
  EXPECT_EQ(PreparedCount(), 2);
  EXPECT_EQ(Find("md2", 1)->page, 1);
}

TEST_F(BandPrintTest, TwoColumnsContinueAtColumnTopShiftedRight) {
  TkdPage& page = Page();
  page.ColumnCount = 2;
  page.ColumnGap = 10;
  CountedSource("M", 60);
  Band(page, bkReportTitle, 50, 30, "T");
  Memo(page, "t", 0, 50);
  Band(page, bkColumnHeader, 90, 20, "CH");  // holds no object: still sets ColumnTop
  TkdMemoView* md = Memo(page, "md", 40, 200);
  Band(page, bkMasterData, 200, 20, "MD", "M");
  (void)md;
  Band(page, bkColumnFooter, 300, 20, "CF");
  Memo(page, "cf", 40, 300);
  Memo(page, "outside", 700, 900);
  Build();
  EXPECT_EQ(PreparedCount(), 1);
  const int shift = page.ColumnWidth + page.ColumnGap;
  const DrawnObject* first = Find("md", 0);
  const DrawnObject* firstOfColumn1 = nullptr;
  for (const DrawnObject& d : drawn_)
    if (d.name == "md" && d.left != first->left) {
      firstOfColumn1 = &d;
      break;
    }
  ASSERT_NE(firstOfColumn1, nullptr);
  EXPECT_EQ(firstOfColumn1->left, first->left + shift);
  EXPECT_EQ(firstOfColumn1->top, topEdge_ + 30);  // the column top, below the title
  // The column footer closes column 0 and, at the end, column 1.
  EXPECT_EQ(Find("cf", 0)->left, 40);
  EXPECT_EQ(Find("cf", 1)->left, 40 + shift);
  EXPECT_EQ(Find("outside")->left, 700);
  EXPECT_EQ(Find("outside")->top, 900);
}

// A stretched band whose text object grows: the object below it moves down
// with it, CurY advances by the lowest bottom, and the next record starts
// again from the template positions.
TEST_F(BandPrintTest, StretchedTextPushesObjectsBelowAndRestoresThem) {
  TkdPage& page = Page();
  CountedSource("M", 2);
  TkdBandView* md = Band(page, bkMasterData, 100, 50, "MD", "M");
  md->Options = boStretch;
  TkdMemoView* grow = Memo(page, "grow", 0, 100, 200, 20);
  grow->Font.SetName("Courier New");
  grow->Options = moStretch;
  for (int i = 0; i < 5; ++i) grow->Lines.Add("riga");
  Memo(page, "below", 10, 125, 50, 20);
  Memo(page, "aside", 300, 125, 50, 20);
  Build();
  const DrawnObject* g0 = Find("grow", 0);
  const DrawnObject* b0 = Find("below", 0);
  const DrawnObject* a0 = Find("aside", 0);
  const DrawnObject* g1 = Find("grow", 1);
  const DrawnObject* b1 = Find("below", 1);
  ASSERT_TRUE(g0 && b0 && a0 && g1 && b1);
  const int growth = g0->height - 20;
  ASSERT_GT(growth, 0);
  EXPECT_EQ(b0->top, g0->top + 25 + growth);
  EXPECT_EQ(a0->top, g0->top + 25);  // no horizontal overlap: not pushed
  // The band took the lowest bottom reached: below's bottom.
  EXPECT_EQ(g1->top, b0->top + b0->height);
  EXPECT_EQ(b1->top - g1->top, b0->top - g0->top);
}

// A split band with 50 text lines started near the page end: the lines that
// fit print on the first page, the rest at the top of the next page below its
// page header, and the report footer follows below the last part.
TEST_F(BandPrintTest, SplitBandContinuesOnTheNextPageBelowThePageHeader) {
  TkdPage& page = Page();
  page.PageHeaderOnFirst = 0;
  CountedSource("M", 1);
  Band(page, bkPageHeader, 20, 25, "PH");
  Memo(page, "ph", 0, 20);
  Pages().CreateBands();
  const int room = Page().BottomEdge() - Page().TopEdge();
  Pages().FreeBands();
  Band(page, bkReportTitle, 100, room - 200, "T");
  Memo(page, "t", 0, 100);
  TkdBandView* md = Band(page, bkMasterData, 100 + room - 200, 30, "MD", "M");
  md->Options = boStretch | boSplit;
  TkdMemoView* text = Memo(page, "text", 0, 100 + room - 200, 300, 30);
  text->Font.SetName("Courier New");
  text->Options = moStretch;
  for (int i = 0; i < 50; ++i) text->Lines.Add("riga");
  Band(page, bkReportFooter, 100 + room, 20, "RF");
  Memo(page, "rf", 0, 100 + room);
  Build();
  ASSERT_EQ(PreparedCount(), 2);
  const DrawnObject* part0 = Find("text", 0);
  const DrawnObject* part1 = Find("text", 1);
  ASSERT_TRUE(part0 && part1);
  EXPECT_EQ(part0->page, 0);
  EXPECT_EQ(part0->top, topEdge_ + room - 200);
  EXPECT_LE(part0->top + part0->height, bottomEdge_);
  EXPECT_EQ(part1->page, 1);
  EXPECT_EQ(part1->top, topEdge_ + 25);
  const DrawnObject* rf = Find("rf");
  EXPECT_EQ(rf->page, 1);
  EXPECT_GE(rf->top, part1->top + part1->height - 1);
  // Both parts together hold the 50 lines of 15 pixels.
  EXPECT_GE(part0->height + part1->height, 50 * 15);
}

// A footer steps back the data band of its own page, whatever page the
// engine drew on last, and steps forward again after the print; at the end
// of the data it does not step at all.
TEST_F(BandPrintTest, FooterStepsItsOwnPagesSourceBackAroundItsPrint) {
  LoggingSource* own = CountedSource("Own", 3);
  LoggingSource* other = CountedSource("Other", 3);
  Band(Page(), bkMasterData, 100, 20, "MD", "Own");
  Memo(Page(), "md", 0, 100);
  Band(Page(), bkMasterFooter, 200, 20, "MF");
  Memo(Page(), "mf", 0, 200);
  TkdPage& second = *Pages().Add();
  Band(second, bkMasterData, 100, 20, "MD2", "Other");
  Memo(second, "md2", 0, 100);
  std::vector<int> seen;
  auto draw = report_->OnDrawObject;
  report_->OnDrawObject = [&, draw](TkdView* view) {
    if (view->Name == "mf") seen.push_back(own->RecordIndex * 10 + other->RecordIndex);
    draw(view);
  };
  StartPass();
  own->First();
  other->First();
  own->Next();
  other->Next();
  Engine().CurrentPage = &second;
  Page().CurY = 300;
  DrawBand(*Page().Bands[bkMasterFooter]);
  own->Next();
  own->Next();  // at its end
  DrawBand(*Page().Bands[bkMasterFooter]);
  EXPECT_THAT(seen, ElementsAre(0 * 10 + 1, 3 * 10 + 1));
  EXPECT_EQ(own->RecordIndex, 3);
  EXPECT_EQ(other->RecordIndex, 1);
  EndPass();
}

// The counting pass draws no object but still raises the band objects'
// events, and still lays the pages out so that they can be counted.
TEST_F(BandPrintTest, CountingPassRaisesOnlyBandEventsAndStillBreaksPages) {
  TkdPage& page = Page();
  CountedSource("M", 2);
  TkdBandView* md = Band(page, bkMasterData, 100, 20, "MD", "M");
  md->Options = boNewPage;
  Memo(page, "md", 0, 100);
  Engine().SuppressOutput = 1;
  Build();
  EXPECT_TRUE(drawn_.empty());
  EXPECT_THAT(bandEvents_, ElementsAre("draw MD", "drawed MD", "draw MD", "drawed MD"));
  EXPECT_EQ(PreparedCount(), 2);
}

// A failure while an object draws is recorded once, with the object, and
// ends the build: no later object is drawn and the record loop stops.
TEST_F(BandPrintTest, DrawFailureIsRecordedWithTheObjectAndEndsTheBuild) {
  TkdPage& page = Page();
  CountedSource("M", 5);
  Band(page, bkMasterData, 100, 20, "MD", "M");
  Memo(page, "md", 0, 100);
  Memo(page, "second", 100, 100);
  auto draw = report_->OnDrawObject;
  report_->OnDrawObject = [draw](TkdView* view) {
    draw(view);
    if (view->Name == "md") throw Exception("guasto");
  };
  Build();
  EXPECT_TRUE(report_->Terminated);
  ASSERT_EQ(Engine().BuildErrorFlag, 1);
  EXPECT_NE(Engine().BuildErrorText.find("Errore. guasto"), std::string::npos) << Engine().BuildErrorText;
  EXPECT_NE(Engine().BuildErrorText.find("Oggetto: md"), std::string::npos) << Engine().BuildErrorText;
  EXPECT_THAT(DrawnNames(), ElementsAre("md"));
}

}  // namespace
