// Filler rows of a data band with FillList, built for real and read back from
// what the prepared page shows: the empty framed rows run down to the room
// the footers after them need, the column footer among them, so that every
// footer prints once and whole directly below the rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "listreport_fixture.h"

namespace {

class FillerRowsTest : public ListReportTest {
 protected:
  // Where each text with the key shows on the page, top to bottom.
  std::vector<TRect> Shown(int page, const std::string& key) const {
    std::vector<TRect> found;
    for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(page)))
      if (t.text.rfind(key + "=", 0) == 0) found.push_back(t.bounds);
    return found;
  }
};

TEST_F(FillerRowsTest, TheColumnFooterPrintsOnceAndWholeDirectlyBelowTheRows) {
  struct Case {
    const char* name;
    bool masterFooter;
    bool reportFooter;
    bool groups;  // the rows fill before the group footer instead
  };
  const Case cases[] = {
      {"column footer alone", false, false, false},
      {"with the master footer", true, false, false},
      {"with the report footer", false, true, false},
      {"with groups", false, false, true},
  };
  constexpr int kRow = 20, kColumnFooter = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Rows({10, 20, 30}, {"a", "a", "a"});
    const int limit = BottomLimit();
    if (c.groups) {
      TkdBandView* header = Band(bkGroupHeader, 60, 20);
      header->FormatText = "[Gruppo]";
      Text(60, 0, "G", "LINE#");
      Band(bkGroupFooter, 160, 20);
      Text(160, 0, "GF", "SUM([Prezzo])");
    }
    TkdBandView* data = Band(bkMasterData, 100, kRow, "Dati");
    data->Options = boFillList;
    Text(100, 0, "R", "Prezzo")->BorderLines = frAll;
    if (c.masterFooter) {
      Band(bkMasterFooter, 130, 30);
      Text(130, 0, "MF", "SUM([Prezzo])");
    }
    Band(bkColumnFooter, 200, kColumnFooter);
    Text(200, 0, "CF", "SUM([Prezzo])")->BorderLines = frAll;
    if (c.reportFooter) {
      Band(bkReportFooter, 300, 20);
      Text(300, 0, "F", "SUM([Prezzo])");
    }
    Pages().CreateBands();
    const int top = Page().TopEdge();
    Pages().FreeBands();
    Build();

    int shown = 0;
    for (int p = 0; p < PageCount(); ++p) shown += int(Shown(p, "CF").size());
    ASSERT_EQ(shown, 1);
    const std::vector<TRect> columnFooters = Shown(0, "CF");
    ASSERT_EQ(columnFooters.size(), 1u);
    // The first row's text tells where a text stands in its band.
    const TRect first = Shown(0, c.groups ? "G" : "R").at(0);
    const TRect cf = columnFooters[0];
    EXPECT_EQ(cf.Bottom - cf.Top, first.Bottom - first.Top) << "the footer's text is cut off";
    const int cfTop = cf.Top - (first.Top - top);
    // Whole above the bottom limit, with less than a row's room left below:
    // the rows and the footers before it took the rest.
    EXPECT_LE(cfTop + kColumnFooter, limit);
    EXPECT_GT(cfTop + kColumnFooter + kRow, limit);
    EXPECT_LE(LowestInk(0), limit);
    EXPECT_EQ(Values(0).back(), std::make_pair(std::string("CF"), 60LL));
    // The report footer goes to a page of its own: the rows took the room.
    EXPECT_EQ(PageCount(), c.reportFooter ? 2 : 1);
    if (c.reportFooter) { EXPECT_EQ(Values(1).back(), std::make_pair(std::string("F"), 60LL)); }
    TearDown();
  }
}

// A master record whose details hold nothing (and that does not print when
// empty) is dropped; a level, or a group, none of whose records printed has
// no rows to fill below, so the footers after it stay on the page.
TEST_F(FillerRowsTest, NoFillerRowsBelowALevelOrGroupThatPrintedNothing) {
  struct Case {
    const char* name;
    int details;  // records of the detail source per master record
    bool groups;
    int pages;
  };
  const Case cases[] = {
      {"details print: the rows fill the page", 1, false, 2},
      {"every master record dropped", 0, false, 1},
      {"details print, with groups", 1, true, 2},
      {"every master record of the group dropped", 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Rows({10, 20}, {"a", "a"});
    auto righe = std::make_unique<TkdDataset>();
    righe->SetName("Righe");
    righe->RangeEnd = reCount;
    righe->RangeEndCount = c.details;
    report_->DataSources->AddObject("Righe", std::move(righe));
    if (c.groups) {
      Band(bkGroupHeader, 60, 20)->FormatText = "[Gruppo]";
      Text(60, 0, "G", "LINE#");
      Band(bkGroupFooter, 160, 20);
      Text(160, 0, "GF", "COUNT()");
    }
    Band(bkMasterData, 100, 20, "Dati")->Options = boFillList;
    Text(100, 0, "R", "Prezzo")->BorderLines = frAll;
    Band(bkDetailData, 130, 20, "Righe");
    Text(130, 0, "D", "LINE#");
    Band(bkReportFooter, 300, 20);
    Text(300, 0, "F", "COUNT()");
    Build();

    EXPECT_EQ(PageCount(), c.pages);
    EXPECT_EQ(Shown(PageCount() - 1, "F").size(), 1u);
    if (c.groups) { EXPECT_EQ(Shown(0, "GF").size(), 1u); }
    if (c.details == 0) { EXPECT_TRUE(Shown(0, "R").empty()); }
    TearDown();
  }
}

}  // namespace
