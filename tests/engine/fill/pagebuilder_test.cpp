#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/model/PictureView.h"
#include "pagebuilder_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class PageBuilderTest : public PageBuildTest {};

TEST_F(PageBuilderTest, PageWithoutDataPrintsItsFixedBandsOnceOneBelowTheOther) {
  struct Case {
    bool footerOnLast;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {false, {"title", "header", "colhead", "colfoot", "footer"}},
      {true, {"title", "header", "colhead", "colfoot", "footer", "pagefoot"}},
  };
  for (const Case& c : cases) {
    SetUp();
    TkdPage& page = Page();
    page.PageFooterOnLast = c.footerOnLast ? -1 : 0;
    Band(page, bkReportTitle, 100, 30, "Title");
    Memo(page, "title", 40, 100);
    Band(page, bkPageHeader, 200, 40, "Header");
    Memo(page, "header", 40, 200);
    Band(page, bkColumnHeader, 300, 25, "ColHead");
    Memo(page, "colhead", 40, 300);
    Band(page, bkColumnFooter, 400, 25, "ColFoot");
    Memo(page, "colfoot", 40, 400);
    Band(page, bkReportFooter, 500, 35, "Footer");
    Memo(page, "footer", 40, 500);
    Band(page, bkPageFooter, 600, 30, "PageFoot");
    Memo(page, "pagefoot", 40, 600);
    Build();
    EXPECT_EQ(PreparedCount(), 1);
    ASSERT_EQ(DrawnNames(), c.expected) << "footer on last " << c.footerOnLast;
    const int t = topEdge_;
    EXPECT_EQ(Find("title")->top, t);
    EXPECT_EQ(Find("header")->top, t + 30);
    EXPECT_EQ(Find("colhead")->top, t + 70);
    EXPECT_EQ(Find("colfoot")->top, t + 95);
    EXPECT_EQ(Find("footer")->top, t + 120);
    if (c.footerOnLast) {
      EXPECT_EQ(Find("pagefoot")->top, bottomEdge_);
    }
    TearDown();
  }
}

TEST_F(PageBuilderTest, EmptyMasterSourcePrintsNothingOfItsLevelEvenWhenPrintIfEmpty) {
  TkdPage& page = Page();
  CountedSource("Src", 0);
  Band(page, bkMasterHeader, 100, 20, "MH");
  Memo(page, "mh", 0, 100);
  TkdBandView* data = Band(page, bkMasterData, 200, 20, "MD", "Src");
  data->Options = boPrintIfEmpty;
  Memo(page, "md", 0, 200);
  Band(page, bkMasterFooter, 300, 20, "MF");
  Memo(page, "mf", 0, 300);
  Band(page, bkReportFooter, 400, 20, "RF");
  Memo(page, "rf", 0, 400);
  Build();
  EXPECT_THAT(DrawnNames(), ElementsAre("rf"));
}

// Master records 0..2; the detail source has records only for masters 0 and 2.
class MasterDetailTest : public PageBuilderTest {
 protected:
  void Make(bool printIfEmpty) {
    TkdPage& page = Page();
    master_ = CountedSource("M", 3);
    LoggingSource* detail = CountedSource("D", 2);
    detail->OnCheckEOF = [this](TkdDataset* d, bool& eof) {
      if (master_->RecordIndex == 1) eof = true;
      (void)d;
    };
    Band(page, bkMasterHeader, 100, 20, "MH");
    Memo(page, "mh", 0, 100);
    TkdBandView* md = Band(page, bkMasterData, 200, 20, "MD", "M");
    if (printIfEmpty) md->Options = boPrintIfEmpty;
    Memo(page, "md", 0, 200);
    Band(page, bkDetailData, 300, 20, "DD", "D");
    Memo(page, "dd", 0, 300);
  }
  LoggingSource* master_ = nullptr;
};

TEST_F(MasterDetailTest, MasterWithoutDetailsIsNotPrintedAndItsHeaderWaits) {
  Make(false);
  Build();
  EXPECT_THAT(DrawnNames(), ElementsAre("mh", "md", "dd", "dd", "md", "dd", "dd"));
  // CURRENT# counts printed data records of every level: the masters 0 and 2
  // and their four details.
  EXPECT_EQ(Page().CurrentNo, 1 + 6);
}

TEST_F(MasterDetailTest, PrintIfEmptyPrintsTheMasterWithoutDetails) {
  Make(true);
  Build();
  EXPECT_THAT(DrawnNames(), ElementsAre("mh", "md", "dd", "dd", "md", "md", "dd", "dd"));
}

// Three records with the group values a, a, b.
class GroupTest : public PageBuilderTest {
 protected:
  void Make(bool withMasterBands, bool newPageAfterGroup = false) {
    TkdPage& page = Page();
    master_ = CountedSource("M", 3);
    report_->OnUserFunction = [this](const AnsiString& name, const Variant&, const Variant&, const Variant&,
                                     Variant& val) {
      if (name == "KEY") val = Variant(AnsiString(master_->RecordIndex < 2 ? "a" : "b"));
    };
    TkdBandView* gh = Band(page, bkGroupHeader, 100, 20, "GH", "KEY");
    if (newPageAfterGroup) gh->Options = boNewPage;
    Memo(page, "gh", 0, 100);
    if (withMasterBands) {
      Band(page, bkMasterHeader, 150, 20, "MH");
      Memo(page, "mh", 0, 150);
    }
    Band(page, bkMasterData, 200, 20, "MD", "M");
    Memo(page, "md", 0, 200);
    if (withMasterBands) {
      Band(page, bkMasterFooter, 250, 20, "MF");
      Memo(page, "mf", 0, 250);
    }
    Band(page, bkGroupFooter, 300, 20, "GF");
    Memo(page, "gf", 0, 300);
    report_->OnDataSetWork = [this](const AnsiString&, TDataSet*, int&, TkdDataSetOperation op) {
      if (op == dwoPrior || op == dwoNext) ops_.push_back(op);
    };
    footerRecords_.clear();
    auto draw = report_->OnDrawObject;
    report_->OnDrawObject = [this, draw](TkdView* view) {
      if (view->Name == "gf") footerRecords_.push_back(master_->RecordIndex);
      draw(view);
    };
  }
  LoggingSource* master_ = nullptr;
  std::vector<int> footerRecords_;
  std::vector<TkdDataSetOperation> ops_;
};

TEST_F(GroupTest, GroupsPrintHeadersFootersAndLineNumbers) {
  Make(false);
  Build();
  EXPECT_THAT(DrawnNames(), ElementsAre("gh", "md", "md", "gf", "gh", "md", "gf"));
  // LINE# of the group headers counts groups, of the data band records within the group.
  EXPECT_THAT(lineNo_, ElementsAre(1, 1, 2, 1, 2, 1, 1));
  // The footer of the first group shows the group's last record (stepped
  // back from the first record of the next group); at the end of the data
  // there is no step back.
  EXPECT_THAT(footerRecords_, ElementsAre(1, 3));
  EXPECT_THAT(ops_, ::testing::Contains(dwoPrior));
  EXPECT_EQ(master_->RecordIndex, 3);
}

TEST_F(GroupTest, GroupBreakOrderWithMasterHeaderAndFooter) {
  Make(true);
  Build();
  EXPECT_THAT(DrawnNames(), ElementsAre("gh", "mh", "md", "md", "mf", "gf", "gh", "mh", "md", "mf", "gf", "mf"));
}

TEST_F(GroupTest, NewPageAfterGroupHeaderStartsEachFurtherGroupOnANewPage) {
  Make(false, true);
  Build();
  EXPECT_EQ(PreparedCount(), 2);
  EXPECT_EQ(Find("gh", 0)->page, 0);
  EXPECT_EQ(Find("gh", 1)->page, 1);
  EXPECT_EQ(Find("gf", 1)->page, 1);
}

// A master record that asks for a new page gets it only when a further
// record prints: masters dropped for want of details leave no page behind
// that holds nothing but the page header and the footer.
TEST_F(PageBuilderTest, NewPageAfterMasterRecordOnlyBeforeTheNextPrintedOne) {
  struct Case {
    const char* name;
    int masters;
    int withoutDetails;  // the master record (0-based) with no details, -1 for none
    std::vector<std::string> drawn;
    std::vector<int> mdPages;  // the page of each printed master record
  };
  const Case cases[] = {
      {"every record prints", 3, -1, {"ph", "md", "dd", "ph", "md", "dd", "ph", "md", "dd", "mf"}, {0, 1, 2}},
      {"the last record has no details", 2, 1, {"ph", "md", "dd", "mf"}, {0}},
      {"a middle record has no details", 3, 1, {"ph", "md", "dd", "ph", "md", "dd", "mf"}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TkdPage& page = Page();
    LoggingSource* master = CountedSource("M", c.masters);
    LoggingSource* detail = CountedSource("D", 1);
    detail->OnCheckEOF = [master, &c](TkdDataset*, bool& eof) {
      if (master->RecordIndex == c.withoutDetails) eof = true;
    };
    Band(page, bkPageHeader, 50, 20, "PH");
    Memo(page, "ph", 0, 50);
    TkdBandView* md = Band(page, bkMasterData, 200, 20, "MD", "M");
    md->Options = boNewPage;
    Memo(page, "md", 0, 200);
    Band(page, bkDetailData, 300, 20, "DD", "D");
    Memo(page, "dd", 0, 300);
    Band(page, bkMasterFooter, 400, 20, "MF");
    Memo(page, "mf", 0, 400);
    Build();
    EXPECT_EQ(PreparedCount(), int(c.mdPages.size()));
    EXPECT_EQ(DrawnNames(), c.drawn);
    for (size_t i = 0; i < c.mdPages.size(); ++i) EXPECT_EQ(Find("md", int(i))->page, c.mdPages[i]);
    TearDown();
  }
}

// A page that overflows: 60 records of 20 pixels do not fit on one A4 page.
TEST_F(PageBuilderTest, OverflowStartsPagesWithBackgroundHeaderAndColumnHeader) {
  struct Case {
    bool headerOnFirst;
    bool footerOnLast;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SetUp();
    TkdPage& page = Page();
    page.PageHeaderOnFirst = c.headerOnFirst ? -1 : 0;
    page.PageFooterOnLast = c.footerOnLast ? -1 : 0;
    CountedSource("M", 60);
    Band(page, bkPageHeader, 50, 20, "PH");
    Memo(page, "ph", 0, 50);
    Band(page, bkColumnHeader, 100, 20, "CH");
    Memo(page, "ch", 0, 100);
    Band(page, bkMasterData, 200, 20, "MD", "M");
    Memo(page, "md", 0, 200);
    Band(page, bkColumnFooter, 300, 20, "CF");
    Memo(page, "cf", 0, 300);
    Band(page, bkPageFooter, 400, 20, "PF");
    Memo(page, "pf", 0, 400);
    Band(page, bkBackground, 500, 30, "BG");
    Memo(page, "bg", 100, 500);
    Build();
    ASSERT_EQ(PreparedCount(), 2);
    // The background stands at its template place on every page, the first
    // one included.
    for (int p = 0; p < 2; ++p) EXPECT_EQ(*Find("bg", p), (DrawnObject{"bg", p, 100, 500, 20}));
    // Every record is printed once and whole above the page footer.
    int records = 0;
    for (const DrawnObject& d : drawn_)
      if (d.name == "md") {
        ++records;
        EXPECT_LE(d.top + 20 + 20, bottomEdge_) << d;
      }
    EXPECT_EQ(records, 60);
    // The second page starts with the page header (whatever PageHeaderOnFirst
    // says) and the column header, then the records.
    const DrawnObject* ph = c.headerOnFirst ? Find("ph", 1) : Find("ph", 0);
    ASSERT_NE(ph, nullptr);
    EXPECT_EQ(ph->page, 1);
    EXPECT_EQ(ph->top, topEdge_);
    EXPECT_EQ(Find("ch", 1)->page, 1);
    EXPECT_EQ(Find("ch", 1)->top, topEdge_ + 20);
    // The first page got its column footer and its page footer at the bottom limit.
    EXPECT_EQ(Find("cf", 0)->page, 0);
    EXPECT_EQ(Find("pf", 0)->page, 0);
    EXPECT_EQ(Find("pf", 0)->top, bottomEdge_);
    // The last page gets its page footer only with PageFooterOnLast.
    EXPECT_EQ(Find("pf", 1) != nullptr, c.footerOnLast);
    EXPECT_EQ(Find("cf", 1)->page, 1);
    TearDown();
  }
}

TEST_F(PageBuilderTest, CurrentCountsPrintedRecordsAcrossPreparedPages) {
  TkdPage& page = Page();
  CountedSource("M", 70);
  Band(page, bkMasterData, 200, 20, "MD", "M");
  Memo(page, "md", 0, 200);
  Build();
  ASSERT_GE(PreparedCount(), 2);
  for (size_t i = 0; i < current_.size(); ++i) {
    EXPECT_EQ(current_[i], int(i) + 1);
    EXPECT_EQ(lineNo_[i], int(i) + 1);
  }
}

TEST_F(PageBuilderTest, FillListFillsThePageDownToTheFooterRoom) {
  TkdPage& page = Page();
  CountedSource("M", 2);
  TkdBandView* md = Band(page, bkMasterData, 200, 20, "MD", "M");
  md->Options = boFillList;
  TkdMemoView* cell = Memo(page, "md", 0, 200);
  cell->BorderLines = frAll;
  Band(page, bkMasterFooter, 300, 30, "MF");
  Memo(page, "mf", 0, 300);
  Build();
  EXPECT_EQ(PreparedCount(), 1);
  const DrawnObject* footer = Find("mf");
  ASSERT_NE(footer, nullptr);
  // Filler rows of 20 pixels leave less than one row above the footer's room.
  EXPECT_GT(footer->top + 30 + 20, bottomEdge_);
  EXPECT_LE(footer->top + 30, bottomEdge_);
}

TEST_F(PageBuilderTest, SecondTemplatePageContinuesBelowTheFirst) {
  TkdPage& first = Page();
  Band(first, bkReportFooter, 100, 40, "RF1");
  Memo(first, "rf1", 0, 100);
  TkdPage& second = *Pages().Add();
  second.ContinuePrevPage = -1;
  second.PageHeaderOnFirst = -1;
  Band(second, bkReportTitle, 100, 30, "T2");
  Memo(second, "t2", 0, 100);
  Band(second, bkBackground, 500, 30, "BG2");
  Memo(second, "bg2", 0, 500);
  Memo(second, "outside2", 0, 900);
  Build();
  EXPECT_EQ(PreparedCount(), 1);
  EXPECT_THAT(DrawnNames(), ElementsAre("rf1", "t2"));
  EXPECT_EQ(Find("t2")->top, Find("rf1")->top + 40);
  EXPECT_EQ(Find("t2")->page, 0);
}

TEST_F(PageBuilderTest, ContinuationEndingInALaterColumnStartsANewPage) {
  // The first page ends exactly at its bottom limit: the second starts anew.
  TkdPage& first = Page();
  CountedSource("M", 1);
  Band(first, bkMasterData, 100, 20, "MD", "M");
  Memo(first, "md", 0, 100);
  TkdPage& second = *Pages().Add();
  second.ContinuePrevPage = -1;
  Band(second, bkReportTitle, 100, 30, "T2");
  Memo(second, "t2", 0, 100);
  Pages().CreateBands();
  const int room = Page().BottomEdge() - Page().TopEdge();
  Pages().FreeBands();
  for (int i = 0; i < first.ObjectCount(); ++i)
    if (first.Object(i)->Name == "MD") first.Object(i)->Height = room;
  for (int i = 0; i < first.ObjectCount(); ++i)
    if (first.Object(i)->Name == "md") first.Object(i)->Height = room;
  Build();
  EXPECT_EQ(PreparedCount(), 2);
  EXPECT_EQ(Find("t2")->page, 1);
  EXPECT_EQ(Find("t2")->top, topEdge_);
}

// Bands that a break prints itself are placed without a fit test of their
// own: a page header taller than the page cannot ask for the same break again
// and again (it prints once on the next page, and the record after the break,
// which no page after the first has room for, ends the build with an error),
// and an object that can never fit in a split band is printed whole on a page
// of its own instead of opening pages without end.
TEST_F(PageBuilderTest, BandsThatCanNeverFitDoNotBreakWithoutEnd) {
  for (const bool splitPicture : {false, true}) {
    SetUp();
    TkdPage& page = Page();
    page.PageHeaderOnFirst = 0;
    Pages().CreateBands();
    const int room = Page().BottomEdge() - Page().TopEdge();
    Pages().FreeBands();
    CountedSource("M", 2);
    // Below the tall page header of the second case.
    const int y = room + 100;
    TkdBandView* md = Band(page, bkMasterData, y, 20, "MD", "M");
    Memo(page, "md", 0, y);
    if (splitPicture) {
      md->Options = boSplit;
      md->Height = room + 100;
      auto* picture = page.Objects.Add(std::make_unique<TkdPictureView>(report_.get()));
      picture->Name = "picture";
      picture->Top = y;
      picture->Height = room + 100;
      picture->Width = 50;
      picture->Left = 100;
    } else {
      md->Options = boNewPage;
      Band(page, bkPageHeader, 10, room + 50, "PH");
      Memo(page, "ph", 0, 10);
    }
    Build();
    ASSERT_FALSE(drawn_.empty());
    ::testing::Message drawn;
    for (const DrawnObject& d : drawn_) drawn << d << " ";
    SCOPED_TRACE(drawn);
    if (splitPicture) {
      // The build ends with both records printed; the picture gets a page
      // of its own, from its top.
      ASSERT_TRUE(Find("md", 1));
      ASSERT_TRUE(Find("picture", 0));
      EXPECT_EQ(Find("picture", 0)->page, 1);
      EXPECT_EQ(Find("picture", 0)->top, topEdge_);
      EXPECT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
    } else {
      // The first record on the first page, then the page header once on
      // the second page, which has no room left for the second record.
      EXPECT_THAT(drawn_, ::testing::ElementsAre(DrawnObject{"md", 0, 0, topEdge_, 20},
                                                 DrawnObject{"ph", 1, 0, topEdge_, 20}));
      EXPECT_EQ(PreparedCount(), 2);
      ASSERT_EQ(Engine().BuildErrorFlag, 1);
      EXPECT_THAT(Engine().BuildErrorText, ::testing::HasSubstr("\rNessuna pagina ha spazio per la banda: MD\r"));
    }
    TearDown();
  }
}

}  // namespace
