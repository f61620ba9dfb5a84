// Small list reports built in code and built for real, read back from what
// their prepared pages show: totals in the footers printed at page and
// column breaks, COUNT() in the footers, and bands that never fit a page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "listreport_fixture.h"

namespace {

// Prices that alternate around 100, each record a new lowest or highest, so
// that whichever record follows a break, MIN or MAX would show it.
std::vector<int> Alternating(int count) {
  std::vector<int> prices;
  for (int k = 0; k < count; ++k) prices.push_back(k % 2 == 0 ? 100 + k / 2 : 100 - (k + 1) / 2);
  return prices;
}

// Every total a footer shows at a break covers the rows printed before it,
// in the order the pages show them; a row's own band includes the row, and
// the report footer's totals cover all rows.
TEST_F(ListReportTest, TotalsAtABreakCoverTheRowsPrintedBeforeIt) {
  struct Case {
    const char* name;
    int columns;
    bool newPageAfterRow;
    int records;
    int minPages;
    int minBreakFooters;
  } cases[] = {
      {"page overflow", 1, false, 130, 3, 2},
      {"two columns, column and page footers", 2, false, 230, 2, 4},
      {"new page after every row", 1, true, 4, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Page().ColumnCount = c.columns;
    Rows(Alternating(c.records));
    Band(bkPageHeader, 20, 20);
    Text(20, 0, "H", "PAGE#");
    TkdBandView* data = Band(bkMasterData, 100, 20, "Dati");
    if (c.newPageAfterRow) data->Options = boNewPage;
    Text(100, 0, "R", "Prezzo");
    Text(100, 120, "T", "SUM([Prezzo])");
    for (int top : {200, 300}) {
      Band(top == 200 ? bkColumnFooter : bkPageFooter, top, 20);
      Text(top, 0, "S", "SUM([Prezzo])");
      Text(top, 120, "N", "COUNT()");
      Text(top, 240, "A", "MIN([Prezzo])");
      Text(top, 360, "Z", "MAX([Prezzo])");
    }
    Band(bkReportFooter, 400, 20);
    Text(400, 0, "F", "SUM([Prezzo])");
    Text(400, 120, "C", "COUNT()");
    Build();
    ASSERT_GE(PageCount(), c.minPages);

    long long sum = 0, low = LLONG_MAX, high = LLONG_MIN;
    int rows = 0, footers = 0;
    for (int p = 0; p < PageCount(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      for (const auto& [key, value] : Values(p)) {
        if (key == "R") {
          sum += value;
          ++rows;
          low = std::min(low, value);
          high = std::max(high, value);
        } else if (key == "T" || key == "F") {
          EXPECT_EQ(value, sum) << key << " after row " << rows;
        } else if (key == "S") {
          EXPECT_EQ(value, sum) << "after row " << rows;
          if (p + 1 < PageCount()) ++footers;
        } else if (key == "N" || key == "C") {
          EXPECT_EQ(value, rows) << key;
        } else if (key == "A") {
          EXPECT_EQ(value, low) << "after row " << rows;
        } else if (key == "Z") {
          EXPECT_EQ(value, high) << "after row " << rows;
        }
      }
    }
    EXPECT_EQ(rows, c.records);
    EXPECT_GE(footers, c.minBreakFooters);
    TearDown();
  }
}

// COUNT() in the report, page, column and master footers counts every record
// of the run, as SUM does there; a group footer counts its group.
TEST_F(ListReportTest, CountInTheRunFootersIsNotResetByGroups) {
  Rows({1, 2, 3, 4, 5, 6}, {"A", "A", "B", "B", "C", "C"});
  TkdBandView* groupHeader = Band(bkGroupHeader, 60, 20);
  groupHeader->FormatText = "Gruppo";
  AddMemo(Page(), 0, 60, 110, 20)->Lines.Add("Gruppo [Gruppo]");
  Band(bkMasterData, 100, 20, "Dati");
  Text(100, 0, "R", "Prezzo");
  Band(bkMasterFooter, 140, 20);
  Text(140, 0, "M", "COUNT()");
  Text(140, 120, "MS", "SUM([Prezzo])");
  Band(bkGroupFooter, 180, 20);
  Text(180, 0, "G", "COUNT()");
  Text(180, 120, "GS", "SUM([Prezzo])");
  Band(bkColumnFooter, 220, 20);
  Text(220, 0, "K", "COUNT()");
  Band(bkPageFooter, 300, 20);
  Text(300, 0, "P", "COUNT()");
  Band(bkReportFooter, 400, 20);
  Text(400, 0, "C", "COUNT()");
  Text(400, 120, "CS", "SUM([Prezzo])");
  Build();
  ASSERT_EQ(PageCount(), 1);
  std::map<std::string, std::vector<long long>> shown;
  for (const auto& [key, value] : Values(0)) shown[key].push_back(value);
  EXPECT_THAT(shown["R"], ::testing::ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(shown["G"], ::testing::ElementsAre(2, 2, 2));
  EXPECT_THAT(shown["GS"], ::testing::ElementsAre(3, 7, 11));
  // The master footer closes every group and the run: a running count, as
  // its running sum.
  EXPECT_THAT(shown["M"], ::testing::ElementsAre(2, 4, 6, 6));
  EXPECT_THAT(shown["MS"], ::testing::ElementsAre(3, 10, 21, 21));
  EXPECT_THAT(shown["K"], ::testing::ElementsAre(6));
  EXPECT_THAT(shown["P"], ::testing::ElementsAre(6));
  EXPECT_THAT(shown["C"], ::testing::ElementsAre(6));
  EXPECT_THAT(shown["CS"], ::testing::ElementsAre(21));
}

// A band taller than the page prints once per record, each on a page of its
// own with its page header, cut off at the bottom limit; no page is left
// with nothing but its header.
TEST_F(ListReportTest, BandTallerThanThePagePrintsOncePerRecordCutAtTheBottomLimit) {
  for (const bool stretch : {false, true}) {
    SCOPED_TRACE(stretch ? "stretched band" : "fixed band");
    SetUp();
    Rows({1, 2, 3});
    const int limit = BottomLimit();
    Band(bkPageHeader, 20, 20);
    Text(20, 0, "H", "PAGE#");
    TkdBandView* data = Band(bkMasterData, 100, 1300, "Dati");
    if (stretch) data->Options = boStretch;
    TkdMemoView* tall = Text(100, 0, "R", "Prezzo");
    tall->Height = 1290;
    tall->BorderLines = frAll;
    Text(100 + 1250, 200, "B", "Prezzo");  // at the band's foot, below the page
    Build();
    ASSERT_EQ(PageCount(), 3);
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const std::vector<std::pair<std::string, long long>> values = Values(p);
      EXPECT_EQ(values.front(), (std::pair<std::string, long long>("H", p + 1)));
      EXPECT_THAT(Keys(p), ::testing::Contains("R"));
      for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(p)))
        if (!emf::IsEmptyBounds(t.bounds)) { EXPECT_LE(t.bounds.Bottom, limit) << t.text; }
      EXPECT_LE(LowestInk(p), limit);
      // The frame shows down to the cut.
      EXPECT_GE(LowestInk(p), limit - 2);
    }
    TearDown();
  }
}

// A split band holding text whose one line is taller than any page: no empty
// page before it, nothing below the bottom limit, and a text below the giant
// one (which a page break can never make room for) still prints.
TEST_F(ListReportTest, SplitBandWithALineTallerThanThePageIsCutWhereItStands) {
  for (const bool textBelow : {false, true}) {
    SCOPED_TRACE(textBelow ? "with a text below" : "alone");
    SetUp();
    Rows({7, 8});
    const int limit = BottomLimit();
    Band(bkPageHeader, 20, 20);
    Text(20, 0, "H", "PAGE#");
    TkdBandView* data = Band(bkMasterData, 100, 1400, "Dati");
    data->Options = boSplit;
    TkdMemoView* giant = Text(100, 0, "R", "Prezzo");
    giant->Font.SetSize(900);
    giant->Width = 600;
    giant->Height = 1300;
    if (textBelow) Text(100 + 1350, 0, "B", "Prezzo");
    Build();
    ASSERT_GE(PageCount(), 2);
    ASSERT_LE(PageCount(), textBelow ? 4 : 2);
    std::vector<std::string> shown;
    for (int p = 0; p < PageCount(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const std::vector<std::string> keys = Keys(p);
      // Every page shows something besides its header.
      EXPECT_GT(keys.size(), 1u);
      shown.insert(shown.end(), keys.begin(), keys.end());
      EXPECT_LE(LowestInk(p), limit);
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "R"), 2);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "B"), textBelow ? 2 : 0);
    EXPECT_EQ(Keys(0)[1], "R");
    TearDown();
  }
}

// A split band's text whose frame is taller than its lines and crosses the
// bottom limit: the lines all fit on the first page and print once there,
// and the rest of the frame, which shows none of them, opens no page that
// would show nothing.
TEST_F(ListReportTest, SplitTextWhoseLinesAllFitPrintsEachLineOnce) {
  Rows({1});
  const int limit = BottomLimit();
  TkdBandView* data = Band(bkMasterData, 100, limit + 100, "Dati");
  data->Options = boSplit;
  TkdMemoView* memo = AddMemo(Page(), 0, limit - 50, 200, 300);
  for (const char* line : {"uno", "due", "tre"}) memo->Lines.Add(line);
  Build();
  ASSERT_EQ(PageCount(), 1);
  std::vector<std::string> shown;
  for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(0))) shown.push_back(t.text);
  EXPECT_THAT(shown, ::testing::ElementsAre("uno", "due", "tre"));
}

}  // namespace
