// Filler rows over a run that a range or a filter ends before the data set's
// last record, built for real and read back from the prepared pages: the
// rows stop where the run ends and leave the master footer its room, so
// that it prints below them on the same page with the run's total.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "listreport_fixture.h"

namespace {

// How the run over the prices 1..5, standing on record 3, is bounded.
struct RangeCase {
  const char* name;
  TRangeBegin begin;
  TRangeEnd end;
  int count;           // steps of a counted range
  const char* filter;  // empty: none
  std::vector<long long> rows;
};

class FillerRangesTest : public ListReportTest {
 protected:
  TkdDBDataSet& Source() {
    const TkdDataSourceList& sources = *report_->DataSources;
    return *dynamic_cast<TkdDBDataSet*>(sources.Objects(sources.IndexOf("Dati")));
  }
  // The prices 1..5 standing on record 3, the run bounded as the case says;
  // with lines, a detail source "Righe" of two records per master record.
  void StandOnThird(const RangeCase& c, bool lines);
  // Where each text with the key shows on the page, top to bottom.
  std::vector<TRect> Shown(int page, const std::string& key) const {
    std::vector<TRect> found;
    for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(page)))
      if (t.text.rfind(key + "=", 0) == 0) found.push_back(t.bounds);
    return found;
  }
};

std::vector<RangeCase> RangeCases() {
  return {
      {"every record", rbFirst, reLast, 0, "", {1, 2, 3, 4, 5}},
      {"a counted range", rbFirst, reCount, 3, "", {1, 2, 3}},
      {"a counted range longer than the data", rbFirst, reCount, 9, "", {1, 2, 3, 4, 5}},
      {"from the current record to the last", rbCurrent, reLast, 0, "", {3, 4, 5}},
      {"from the first record to the current", rbFirst, reCurrent, 0, "", {1, 2, 3}},
      {"the current record only", rbCurrent, reCurrent, 0, "", {3}},
      {"a filter the last records pass", rbFirst, reLast, 0, "[Prezzo] > 2", {3, 4, 5}},
      {"a filter the last records fail", rbFirst, reLast, 0, "[Prezzo] < 3", {1, 2}},
      {"from the first record to the current, which the filter rejects", rbFirst, reCurrent, 0, "[Prezzo] <> 3",
       {1, 2}},
  };
}

void Bound(TkdDBDataSet& source, const RangeCase& c) {
  source.RangeBegin = c.begin;
  source.RangeEnd = c.end;
  source.RangeEndCount = c.count;
  source.Filter = c.filter;
  source.Filtered = *c.filter != '\0';
}

long long Total(const std::vector<long long>& rows) {
  long long total = 0;
  for (long long r : rows) total += r;
  return total;
}

void FillerRangesTest::StandOnThird(const RangeCase& c, bool lines) {
  Rows({1, 2, 3, 4, 5});
  data_->SetRecNo(3);
  Bound(Source(), c);
  if (!lines) return;
  auto righe = std::make_unique<TkdDataset>();
  righe->SetName("Righe");
  righe->RangeEnd = reCount;
  righe->RangeEndCount = 2;
  report_->DataSources->AddObject("Righe", std::move(righe));
}

TEST_F(FillerRangesTest, MasterFooterPrintsBelowTheRowsWhereTheRangeEnds) {
  constexpr int kRow = 20, kFooter = 30;
  auto check = [&](const RangeCase& c) {
    StandOnThird(c, false);
    const int limit = BottomLimit();
    TkdBandView* data = Band(bkMasterData, 100, kRow, "Dati");
    data->Options = boFillList;
    Text(100, 0, "R", "Prezzo")->BorderLines = frAll;
    Band(bkMasterFooter, 140, kFooter);
    Text(140, 0, "MS", "SUM([Prezzo])");
    Text(140, 120, "MC", "COUNT()");
    Pages().CreateBands();
    const int top = Page().TopEdge();
    Pages().FreeBands();
    Build();

    ASSERT_EQ(PageCount(), 1);
    std::vector<long long> rows;
    for (const auto& [key, value] : Values(0))
      if (key == "R") rows.push_back(value);
    EXPECT_EQ(rows, c.rows);
    const auto values = Values(0);
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[values.size() - 2], std::make_pair(std::string("MS"), Total(c.rows)));
    EXPECT_EQ(values.back(), std::make_pair(std::string("MC"), static_cast<long long>(c.rows.size())));
    // The filler rows took the page down to the footer's room.
    const TRect first = Shown(0, "R").at(0);
    const int footerTop = Shown(0, "MS").at(0).Top - (first.Top - top);
    EXPECT_LE(footerTop + kFooter, limit);
    EXPECT_GT(footerTop + kFooter + kRow, limit);
  };
  for (const RangeCase& c : RangeCases()) {
    SCOPED_TRACE(c.name);
    SetUp();
    check(c);
    TearDown();
  }
}

// Filler rows of a detail band keep the master footer's room only below the
// details of the master's last record, which a range or a filter may make
// a record before the data set's last: each master record fills its page,
// and the master footer follows the last one's rows on its page.
TEST_F(FillerRangesTest, DetailRowsKeepTheMasterFooterRoomUnderTheRunsLastRecord) {
  auto check = [&](const RangeCase& c) {
    StandOnThird(c, true);
    Band(bkMasterData, 100, 20, "Dati");
    Text(100, 0, "R", "Prezzo");
    TkdBandView* detail = Band(bkDetailData, 130, 20, "Righe");
    detail->Options = boFillList;
    Text(130, 0, "D", "LINE#")->BorderLines = frAll;
    Band(bkMasterFooter, 170, 30);
    Text(170, 0, "MS", "SUM([Prezzo])");
    Build();

    ASSERT_EQ(PageCount(), int(c.rows.size()));
    for (int p = 0; p < PageCount(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const auto values = Values(p);
      ASSERT_FALSE(values.empty());
      EXPECT_EQ(values.front(), std::make_pair(std::string("R"), c.rows[size_t(p)]));
    }
    EXPECT_EQ(Values(PageCount() - 1).back(), std::make_pair(std::string("MS"), Total(c.rows)));
  };
  for (const RangeCase& c : RangeCases()) {
    SCOPED_TRACE(c.name);
    SetUp();
    check(c);
    TearDown();
  }
}

// Both pages above printed as a sub-report, from the top of the page, show
// what they show as the report, page by page: the replay's filler rows stop
// where the run ends too, above the footers that follow them.
TEST_F(FillerRangesTest, FillerRowsOfASubReportStopWhereTheRangeEnds) {
  // The page of the first test (master rows and footer) or of the second
  // (master rows, detail rows and the master footer).
  auto page = [this](TkdPage& page, bool details) {
    const int x = page.LeftEdge();
    AddBand(page, bkMasterData, 100, 20, "Dati")->Options = details ? 0 : boFillList;
    AddMemo(page, x, 100, 110, 20)->Lines.Add("R=[Prezzo]");
    if (details) {
      AddBand(page, bkDetailData, 130, 20, "Righe")->Options = boFillList;
      AddMemo(page, x, 130, 110, 20)->Lines.Add("D=[LINE#]");
    }
    AddBand(page, bkMasterFooter, 170, 30);
    AddMemo(page, x, 170, 110, 20)->Lines.Add("MS=[SUM([Prezzo])]");
    AddMemo(page, x + 120, 170, 110, 20)->Lines.Add("MC=[COUNT()]");
  };
  auto pages = [this] {
    std::vector<std::vector<std::pair<std::string, long long>>> shown;
    for (int p = 0; p < PageCount(); ++p) shown.push_back(Values(p));
    return shown;
  };
  for (const bool details : {false, true}) {
    for (const RangeCase& c : RangeCases()) {
      SCOPED_TRACE(std::string(c.name) + (details ? ", detail rows" : ", master rows"));
      SetUp();
      StandOnThird(c, true);
      page(Page(), details);
      Build();
      const auto report = pages();
      TearDown();

      SetUp();
      StandOnThird(c, true);
      Band(bkReportTitle, 20, 20);
      AddSubReport(Page(), 1, 0, 20);
      page(*Pages().Add(), details);
      Build();
      EXPECT_EQ(pages(), report);
      TearDown();
    }
  }
}

}  // namespace
