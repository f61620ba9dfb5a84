// Filler rows of a data band with FillList, built for real and read back from
// what the prepared page shows: the empty framed rows run down to the room
// the footers after them need, the column footer among them, so that every
// footer prints once and whole directly below the rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
