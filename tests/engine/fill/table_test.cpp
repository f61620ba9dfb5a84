#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/fill/FillState.h"
#include "engine/fill/SubReports.h"
#include "pagebuilder_fixture.h"

using ::testing::ElementsAre;

namespace {

// A master data band of 30 pixels whose row crosses a table header, a table
// data and a table footer band. The page is wide enough for the header and
// three data columns.
class TableRowTest : public PageBuildTest {
 protected:
  struct Cell {
    std::string name;
    int page, left, top, columnNo, tableColumn;
    bool operator==(const Cell&) const = default;
  };

  // The row band stands at dataTop on the template, its cells 5 below.
  void Make(int masterRecords, int tableRecords, bool repeatHeader, bool withFooter = true, int dataTop = 100) {
    TkdPage& page = Page();
    page.RepeatTableHeader = repeatHeader ? -1 : 0;
    left_ = page.LeftEdge();
    const int span = page.RightEdge() - left_;
    headerWidth_ = span / 4 - 10;
    dataWidth_ = (span - headerWidth_) / 3 - 1;  // three fit, a fourth does not
    Band(page, bkBackground, 0, 10, "BG");
    Memo(page, "bg", 10, 0, 10, 5);
    Band(page, bkPageHeader, 40, 30, "PH");
    Memo(page, "ph", 10, 40);
    CountedSource("M", masterRecords);
    CountedSource("T", tableRecords);
    Band(page, bkMasterData, dataTop, 30, "MD", "M");
    AddTableBand(page, bkTableHeader, left_, headerWidth_)->Name = "TH";
    AddTableBand(page, bkTableData, left_ + headerWidth_, dataWidth_, "T")->Name = "TD";
    Memo(page, "h", left_ + 2, dataTop + 5, 20, 20);
    Memo(page, "d", left_ + headerWidth_ + 3, dataTop + 5, 20, 20);
    if (withFooter) {
      AddTableBand(page, bkTableFooter, left_ + headerWidth_ + dataWidth_, 60)->Name = "TF";
      Memo(page, "f", left_ + headerWidth_ + dataWidth_ + 4, dataTop + 5, 20, 20);
    }
    auto log = report_->OnDrawObject;
    report_->OnDrawObject = [this, log](TkdView* view) {
      log(view);
      if (view->ObjectKind == okBand || view->Name == "bg" || view->Name == "ph") return;
      const TkdPage* p = Engine().CurrentPage;
      // TableColumn counts the data columns only.
      cells_.push_back({view->Name, Engine().PageNo, view->Left, view->Top, p ? p->ColumnNo : -1,
                        view->Name == "d" ? Engine().TableColumn : 0});
    };
  }

  std::vector<Cell> cells_;
  int left_ = 0;
  int headerWidth_ = 0;
  int dataWidth_ = 0;
};

TEST_F(TableRowTest, WideRowContinuesOnTheNextPageAtTheSameY) {
  for (const bool repeat : {false, true}) {
    SetUp();
    cells_.clear();
    Make(1, 5, repeat);
    Build();
    ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
    const int y = topEdge_ + 30 + 5;  // below the page header
    const int d0 = left_ + headerWidth_;
    const int next = left_ + (repeat ? headerWidth_ : 0);
    std::vector<Cell> expected = {
        {"h", 0, left_ + 2, y, 1, 0},
        {"d", 0, d0 + 3, y, 1, 1},
        {"d", 0, d0 + dataWidth_ + 3, y, 2, 2},
        {"d", 0, d0 + 2 * dataWidth_ + 3, y, 3, 3},
    };
    if (repeat) expected.push_back({"h", 1, left_ + 2, y, 4, 0});
    expected.push_back({"d", 1, next + 3, y, 4, 4});
    expected.push_back({"d", 1, next + dataWidth_ + 3, y, 5, 5});
    expected.push_back({"f", 1, next + 2 * dataWidth_ + 4, y, 6, 0});
    EXPECT_EQ(cells_.size(), expected.size()) << "repeat " << repeat;
    for (size_t i = 0; i < std::min(cells_.size(), expected.size()); ++i) {
      const Cell& c = cells_[i];
      EXPECT_EQ(c, expected[i]) << "cell " << i << " repeat " << repeat << ": " << c.name << "@" << c.page << "("
                                << c.left << "," << c.top << ") col " << c.columnNo << " tc " << c.tableColumn;
    }
    // The continuation page got its background and page header once.
    EXPECT_EQ(PreparedCount(), 2);
    std::vector<std::pair<std::string, int>> fixed;
    for (const DrawnObject& d : drawn_)
      if (d.name == "bg" || d.name == "ph") fixed.push_back({d.name, d.page});
    EXPECT_THAT(fixed, ElementsAre(std::pair<std::string, int>{"bg", 0}, std::pair<std::string, int>{"ph", 0},
                                   std::pair<std::string, int>{"bg", 1}, std::pair<std::string, int>{"ph", 1}));
    EXPECT_EQ(Find("ph", 1)->top, topEdge_);
    EXPECT_FALSE(FillState().InTableRow);
    TearDown();
  }
}

// A row printed in the second column of a page stands in that column; the
// page its row goes on to gets its background and page header at the left
// margin, as every page does, not shifted by the column the row came from.
TEST_F(TableRowTest, ARowInALaterColumnStandsThereAndItsContinuationPageStartsAtTheMargin) {
  Page().ColumnCount = 2;
  Make(1, 5, false, true, 2000);
  // A master header that leaves the first column no room for the row.
  const int room = Page().BottomEdge() - Page().TopEdge();
  Band(Page(), bkMasterHeader, 80, room - 40, "MH");
  Memo(Page(), "mh", 10, 80);
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  const int columnWidth = (Page().RightEdge() - left_) / 2;
  const auto header = std::find_if(cells_.begin(), cells_.end(), [](const Cell& c) { return c.name == "h"; });
  ASSERT_NE(header, cells_.end());
  EXPECT_EQ(header->page, 0);
  EXPECT_EQ(header->left, left_ + 2 + columnWidth);
  EXPECT_EQ(header->top, topEdge_ + 30 + 5);
  ASSERT_GE(PreparedCount(), 2);
  for (const char* name : {"bg", "ph"}) {
    for (int p = 0; p < PreparedCount(); ++p) {
      const DrawnObject* d = Find(name, p);
      ASSERT_NE(d, nullptr) << name << " on page " << p;
      EXPECT_EQ(d->page, p) << name;
      EXPECT_EQ(d->left, Find(name, 0)->left) << name << " on page " << p;
    }
  }
}

TEST_F(TableRowTest, LaterRowsUseTheSameContinuationPage) {
  Make(2, 5, false);
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  EXPECT_EQ(PreparedCount(), 2);
  std::vector<std::pair<int, int>> footers;
  for (const Cell& c : cells_)
    if (c.name == "f") footers.push_back({c.page, c.top});
  const int y = topEdge_ + 35;
  EXPECT_THAT(footers, ElementsAre(std::pair<int, int>{1, y}, std::pair<int, int>{1, y + 30}));
  // The row band moves the row's page on: the second row lies on page 0.
  std::vector<int> headerPages;
  for (const Cell& c : cells_)
    if (c.name == "h") headerPages.push_back(c.page);
  EXPECT_THAT(headerPages, ElementsAre(0, 0));
}

TEST_F(TableRowTest, NarrowRowStaysOnItsPageWithOneColumnPerRecord) {
  Make(1, 2, false);
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  EXPECT_EQ(PreparedCount(), 1);
  std::vector<std::string> names;
  std::vector<int> columns;
  for (const Cell& c : cells_) {
    names.push_back(c.name);
    columns.push_back(c.columnNo);
  }
  EXPECT_THAT(names, ElementsAre("h", "d", "d", "f"));
  EXPECT_THAT(columns, ElementsAre(1, 1, 2, 3));
  EXPECT_EQ(cells_.back().left, left_ + headerWidth_ + 2 * dataWidth_ + 4);
}

TEST_F(TableRowTest, EmptyTableSourcePrintsHeaderAndFooterOnly) {
  Make(1, 0, false);
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  ASSERT_EQ(cells_.size(), 2u);
  EXPECT_EQ(cells_[0].name, "h");
  EXPECT_EQ(cells_[1].name, "f");
  // With no data column the footer starts where the header ends.
  EXPECT_EQ(cells_[1].left, left_ + headerWidth_ + 4);
}

TEST_F(TableRowTest, AFailingCellObjectIsRecordedAsBuildError) {
  Make(1, 2, false);
  report_->OnDrawObject = [](TkdView* view) {
    if (view->Name == "d") throw Exception("guasto");
  };
  Build();
  ASSERT_TRUE(Engine().BuildErrorFlag);
  EXPECT_NE(Engine().BuildErrorText.find("Errore. guasto"), AnsiString::npos);
  EXPECT_FALSE(FillState().InTableRow);
}

}  // namespace
