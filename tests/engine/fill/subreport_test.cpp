#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/model/SubReportView.h"
#include "engine/fill/SubReports.h"
#include "engine/core/Values.h"
#include "pagebuilder_fixture.h"

using ::testing::Each;
using ::testing::ElementsAre;

namespace {

// Page 0 prints a report title whose band holds the sub-report object; page 1
// is the sub-report page, one master data band of 20 pixels per record.
class SubReportTest : public PageBuildTest {
 protected:
  static constexpr int kObjLeft = 200;
  static constexpr int kObjTop = 20;  // below the band's top

  TkdPage& MakeSubPage(const AnsiString& source, int records, const AnsiString& memo) {
    TkdPage& sub = *Pages().Add();
    CountedSource(source, records);
    Band(sub, bkMasterData, 50, 20, "SD" + source, source);
    Memo(sub, memo, sub.LeftEdge(), 50);
    return sub;
  }
  // Title band at 100 of the given height holding memo "t" and the
  // sub-report object; a report footer with "after" below it.
  // With a source, the band is a master data band of one record.
  void MakeParent(int titleHeight, int subPage = 1, const AnsiString& source = "") {
    TkdPage& page = Page();
    if (source.empty()) {
      Band(page, bkReportTitle, 100, titleHeight, "Title");
    } else {
      CountedSource(source, 1);
      Band(page, bkMasterData, 100, titleHeight, "Parent", source);
    }
    Memo(page, "t", 40, 100);
    AddSubReport(page, subPage, kObjLeft, 100 + kObjTop);
    Band(page, bkReportFooter, 100 + titleHeight + 50, 20, "RF");
    Memo(page, "after", 40, 100 + titleHeight + 50);
  }
  // The page's edges as a build sees them, for a build through PrepareReport.
  void NoteEdges() {
    Pages().CreateBands();
    topEdge_ = Page().TopEdge();
    bottomEdge_ = Page().BottomEdge();
    leftEdge_ = Page().LeftEdge();
    Pages().FreeBands();
  }
  int leftEdge_ = 0;
  std::vector<const DrawnObject*> All(const std::string& name) const {
    std::vector<const DrawnObject*> found;
    for (const DrawnObject& d : drawn_)
      if (d.name == name) found.push_back(&d);
    return found;
  }
};

TEST_F(SubReportTest, RecordsThatFitPrintFromTheObjectDownAndTheParentGoesOnAtTheirEnd) {
  MakeParent(200);
  MakeSubPage("S", 3, "s");
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  const int y = topEdge_ + kObjTop;
  const int x = Page().LeftEdge() + kObjLeft;
  EXPECT_THAT(DrawnNames(), ElementsAre("t", "s", "s", "s", "after"));
  EXPECT_EQ(*Find("s", 0), (DrawnObject{"s", 0, x, y, 20}));
  EXPECT_EQ(*Find("s", 2), (DrawnObject{"s", 0, x, y + 40, 20}));
  // The lowest y the sub-report reached, not the bottom of the taller band.
  EXPECT_EQ(Find("after")->top, y + 60);
  EXPECT_EQ(PreparedCount(), 1);
  // The replay's record moves count as the recording's did.
  EXPECT_THAT(lineNo_, ElementsAre(1, 1, 2, 3, 1));
}

TEST_F(SubReportTest, LongSubReportContinuesBelowThePageHeaderOfTheNextPage) {
  TkdPage& page = Page();
  Band(page, bkPageHeader, 20, 30, "PH");
  Memo(page, "ph", 40, 20);
  Band(page, bkPageFooter, 900, 25, "PF");
  Memo(page, "pf", 40, 900);
  MakeParent(40, 1, "P");
  const int room = Page().BottomEdge() - Page().TopEdge();
  const int records = room / 20 + 10;
  MakeSubPage("S", records, "s");
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  const auto subs = All("s");
  ASSERT_EQ(int(subs.size()), records);
  const int x = Page().LeftEdge() + kObjLeft;
  EXPECT_EQ(subs[0]->top, topEdge_ + 30 + kObjTop);
  int firstOnNext = -1;
  for (int i = 0; i < records; ++i) {
    EXPECT_EQ(subs[i]->left, x) << i;
    EXPECT_LE(subs[i]->top + 20, bottomEdge_) << i;
    if (subs[i]->page == 1 && firstOnNext < 0) firstOnNext = i;
  }
  ASSERT_GT(firstOnNext, 0);
  EXPECT_EQ(subs[firstOnNext]->top, topEdge_ + 30);  // below the page header
  EXPECT_EQ(subs[firstOnNext - 1]->page, 0);
  // The parent band's own objects are not printed again.
  EXPECT_EQ(All("t").size(), 1u);
  EXPECT_EQ(All("ph").size(), 2u);
  EXPECT_EQ(All("pf").size(), 2u);
  EXPECT_EQ(Find("pf", 0)->page, 0);
  EXPECT_EQ(Find("ph", 1)->page, 1);
  EXPECT_EQ(Find("after")->top, subs.back()->top + 20);
  EXPECT_EQ(Find("after")->page, 1);
}

TEST_F(SubReportTest, TwoColumnSubReportFillsItsSecondColumnThenBreaksThePage) {
  MakeParent(40);
  const int room = Page().BottomEdge() - Page().TopEdge();
  const int perColumn = (room - kObjTop) / 20;
  const int records = 2 * perColumn + 3;
  TkdPage& sub = MakeSubPage("S", records, "s");
  sub.ColumnCount = 2;
  sub.ColumnGap = 10;
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  const auto subs = All("s");
  ASSERT_EQ(int(subs.size()), records);
  const int x = Page().LeftEdge() + kObjLeft;
  const int y = topEdge_ + kObjTop;
  const int step = Page(1).ColumnWidth + 10;
  struct Case {
    int index, page, left, top;
  };
  const Case cases[] = {
      {0, 0, x, y},
      {perColumn - 1, 0, x, y + 20 * (perColumn - 1)},
      {perColumn, 0, x + step, y},  // second column, level with the object
      {2 * perColumn - 1, 0, x + step, y + 20 * (perColumn - 1)},
      {2 * perColumn, 1, Page(1).LeftEdge(), topEdge_},  // first column of the next page
      {records - 1, 1, Page(1).LeftEdge(), topEdge_ + 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*subs[c.index], (DrawnObject{"s", c.page, c.left, c.top, 20})) << "record " << c.index;
  }
}

// On the page the rows went on to, every column starts below what the break
// printed there, where the first column started, not level with the object
// on the page before (above the headers of this one).
TEST_F(SubReportTest, TwoColumnSubReportOnTheNextPageStartsBothColumnsBelowItsHeaders) {
  struct Case {
    const char* name;
    int columnHeader;  // height, 0 for none
  };
  const Case cases[] = {
      {"page header", 0},
      {"page and column header", 24},
  };
  constexpr int kPageHeader = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TkdPage& page = Page();
    Band(page, bkPageHeader, 20, kPageHeader, "PH");
    Memo(page, "ph", 40, 20);
    if (c.columnHeader > 0) {
      Band(page, bkColumnHeader, 60, c.columnHeader, "CH");
      Memo(page, "ch", 40, 60, 50, c.columnHeader);
    }
    // The title prints above the headers; its rows break the page before
    // they print on the first one.
    MakeParent(40);
    const int room = Page().BottomEdge() - Page().TopEdge();
    const int headers = kPageHeader + c.columnHeader;
    const int perFirst = (room - kObjTop) / 20;
    const int perNext = (room - headers) / 20;
    const int records = 2 * perFirst + perNext + 3;
    TkdPage& sub = MakeSubPage("S", records, "s");
    sub.ColumnCount = 2;
    sub.ColumnGap = 10;
    Build();
    ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
    const auto subs = All("s");
    ASSERT_EQ(int(subs.size()), records);
    const int left = Page(1).LeftEdge();
    const int step = Page(1).ColumnWidth + 10;
    const auto firstIn = [&subs](int page, int x) -> const DrawnObject* {
      for (const DrawnObject* d : subs)
        if (d->page == page && d->left == x) return d;
      return nullptr;
    };
    const DrawnObject* first = firstIn(1, left);
    const DrawnObject* second = firstIn(1, left + step);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->top, topEdge_ + headers);
    EXPECT_EQ(second->top, topEdge_ + headers);
    EXPECT_EQ(subs.back()->page, 1);
    TearDown();
  }
}

TEST_F(SubReportTest, SideBySideSubReportsBothStartAtTheirObjectsAndTheLowerEndCounts) {
  struct Case {
    int first, second;
  };
  for (const Case c : {Case{2, 4}, Case{5, 1}}) {
    SetUp();
    TkdPage& page = Page();
    Band(page, bkReportTitle, 100, 40, "Title");
    AddSubReport(page, 1, 100, 100);
    AddSubReport(page, 2, 400, 100);
    Band(page, bkReportFooter, 300, 20, "RF");
    Memo(page, "after", 40, 300);
    MakeSubPage("A", c.first, "a");
    MakeSubPage("B", c.second, "b");
    Build();
    ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
    ASSERT_EQ(int(All("a").size()), c.first);
    ASSERT_EQ(int(All("b").size()), c.second);
    EXPECT_EQ(Find("a")->top, topEdge_);
    EXPECT_EQ(Find("b")->top, topEdge_);
    EXPECT_EQ(Find("b")->left, Page().LeftEdge() + 400);
    EXPECT_EQ(Find("after")->top, topEdge_ + 20 * std::max(c.first, c.second)) << c.first << "/" << c.second;
    TearDown();
  }
}

// No two texts drawn on one prepared page cover each other.
void ExpectNothingPrintedOver(const std::vector<DrawnObject>& drawn, int width = 50) {
  for (size_t i = 0; i < drawn.size(); ++i)
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      const DrawnObject& a = drawn[i];
      const DrawnObject& b = drawn[j];
      if (a.page != b.page || a.left + width <= b.left || b.left + width <= a.left) continue;
      EXPECT_TRUE(a.top + a.height <= b.top || b.top + b.height <= a.top) << a << " and " << b;
    }
}

// A sub-report in a band that the page flow prints by itself (page header,
// column header, column footer) or in no band at all prints every row of its
// page from the object down, towards the page's bottom limit, and the band
// that follows starts below its lowest row. Built through PrepareReport: a
// holder band of 45 pixels whose object, 18 pixels below its top, prints five
// rows of 20; "h" is the holder's own text, "next" the band that follows it.
TEST_F(SubReportTest, SubReportInAHolderBandPrintsEveryRowAndWhatFollowsStartsBelowIt) {
  struct Case {
    const char* name;
    int kind;
    int records;  // of the parent's data
    int columns;
  };
  const Case cases[] = {
      {"page header", bkPageHeader, 3, 1},
      {"page header, every page", bkPageHeader, 70, 1},
      {"column header", bkColumnHeader, 3, 1},
      {"column header, every column", bkColumnHeader, 70, 2},
      {"column footer", bkColumnFooter, 3, 1},
      {"outside every band", bkNone, 3, 1},
  };
  constexpr int kRows = 5, kObjectTop = 18, kHolderHeight = 45;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TkdPage& page = Page();
    page.ColumnCount = c.columns;
    // The holder stands above the data band, except the column footer, which
    // closes the page's data and is followed by the report footer.
    const int holderTop = c.kind == bkColumnFooter ? 200 : 20;
    const int dataTop = c.kind == bkColumnFooter ? 100 : 120;
    if (c.kind != bkNone) Band(page, c.kind, holderTop, kHolderHeight, "Holder");
    Memo(page, "h", 40, holderTop);
    AddSubReport(page, 1, 300, holderTop + kObjectTop);
    CountedSource("M", c.records);
    Band(page, bkMasterData, dataTop, 20, "MD", "M");
    Memo(page, c.kind == bkColumnFooter ? "md" : "next", 40, dataTop);
    Band(page, bkReportFooter, 300, 20, "RF");
    Memo(page, c.kind == bkColumnFooter ? "next" : "rf", 40, 300);
    MakeSubPage("S", kRows, "s");
    NoteEdges();

    ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
    ASSERT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
    EXPECT_EQ(All("md").size() + (c.kind == bkColumnFooter ? 0u : All("next").size()), size_t(c.records));
    const auto holders = All("h");
    ASSERT_FALSE(holders.empty());
    if (c.records > 20) { EXPECT_GE(holders.size(), 2u); }
    const auto rows = All("s");
    ASSERT_EQ(rows.size(), holders.size() * kRows);
    // Outside every band the object stands at its template place.
    const int base = c.kind == bkNone ? holderTop : topEdge_;
    for (size_t k = 0; k < holders.size(); ++k) {
      SCOPED_TRACE("holder " + std::to_string(k + 1));
      const DrawnObject& holder = *holders[k];
      if (c.kind != bkColumnFooter) { EXPECT_EQ(holder.top, base); }
      for (int r = 0; r < kRows; ++r) {
        const DrawnObject& row = *rows[k * kRows + size_t(r)];
        EXPECT_EQ(row.page, holder.page);
        EXPECT_EQ(row.left, holder.left - 40 + leftEdge_ + 300);
        EXPECT_EQ(row.top, holder.top + kObjectTop + 20 * r);
      }
      // What follows on the same page and column starts at the lowest row.
      const DrawnObject* next = nullptr;
      for (const DrawnObject& d : drawn_)
        if (d.name == "next" && d.page == holder.page && d.left == holder.left && d.top > holder.top) {
          next = &d;
          break;
        }
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->top, holder.top + kObjectTop + 20 * kRows);
    }
    ExpectNothingPrintedOver(drawn_);
    TearDown();
  }
}

// The rows of a sub-report in a band that every page or column repeats go
// nowhere else: the next page or column would print that band, and its rows,
// again. More rows than the page holds end the build naming the band. A page
// footer keeps what fits above the page's bottom margin and drops the rest,
// every page alike.
TEST_F(SubReportTest, SubReportRowsThatNoPageHoldsEndTheBuildInARepeatedBand) {
  struct Case {
    const char* name;
    int kind;
    int top;
    const char* caption;  // none: built
  };
  const Case cases[] = {
      {"page header", bkPageHeader, 20, "Instestazione pagina"},
      {"column header", bkColumnHeader, 20, "Intestazione colonna"},
      {"column footer", bkColumnFooter, 700, "Pi\xE8 di pagina colonna"},
      {"page footer", bkPageFooter, 900, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TkdPage& page = Page();
    Band(page, c.kind, c.top, 45, "Holder");
    Memo(page, "h", 40, c.top);
    AddSubReport(page, 1, 300, c.top + 18);
    CountedSource("M", 70);
    Band(page, bkMasterData, 400, 20, "MD", "M");
    Memo(page, "md", 40, 400);
    MakeSubPage("S", 100, "s");  // more than any page holds

    if (c.caption) {
      EXPECT_FALSE(report_->PrepareReport());
      EXPECT_THAT(std::string(Engine().BuildErrorText),
                  ::testing::HasSubstr(std::string("\rNessuna pagina ha spazio per la banda: Holder\rBanda: ") +
                                       c.caption + "\rPagina: 1"));
    } else {
      ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
      ASSERT_GE(PreparedCount(), 2);
      EXPECT_EQ(All("md").size(), 70u);
      // Every page shows the same rows of the footer, inside its band.
      const auto holders = All("h");
      const auto rows = All("s");
      ASSERT_EQ(holders.size(), size_t(PreparedCount()));
      ASSERT_EQ(rows.size() % holders.size(), 0u);
      const size_t perPage = rows.size() / holders.size();
      EXPECT_GE(perPage, 1u);
      for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k]->page, holders[k / perPage]->page);
        EXPECT_EQ(rows[k]->top, holders[k / perPage]->top + 18 + 20 * int(k % perPage));
        EXPECT_LE(rows[k]->top + 20, holders[k / perPage]->top + 45);
      }
    }
    TearDown();
  }
}

// A sub-report outside every band is printed once, on the first page: rows
// that do not fit there go on on the next page, below its page header, and
// the page's own bands follow the last of them.
TEST_F(SubReportTest, SubReportOutsideEveryBandGoesOnOnTheNextPage) {
  TkdPage& page = Page();
  Band(page, bkPageHeader, 0, 30, "PH");
  Memo(page, "ph", 40, 0);
  page.PageHeaderOnFirst = 0;
  AddSubReport(page, 1, 300, 100);
  CountedSource("M", 3);
  Band(page, bkMasterData, 40, 20, "MD", "M");
  Memo(page, "md", 40, 40);
  const int records = 80;
  MakeSubPage("S", records, "s");
  NoteEdges();
  const int bottom = bottomEdge_;

  ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
  const auto rows = All("s");
  ASSERT_EQ(int(rows.size()), records);
  const int firstPage = (bottom - 100) / 20;
  for (int i = 0; i < records; ++i) {
    const bool onFirst = i < firstPage;
    EXPECT_EQ(rows[size_t(i)]->page, onFirst ? 0 : 1) << i;
    EXPECT_EQ(rows[size_t(i)]->top, onFirst ? 100 + 20 * i : topEdge_ + 30 + 20 * (i - firstPage)) << i;
  }
  EXPECT_EQ(All("ph").size(), 1u);
  const auto data = All("md");
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0]->page, 1);
  EXPECT_EQ(data[0]->top, rows.back()->top + 20);
  ExpectNothingPrintedOver(drawn_);
}

TEST_F(SubReportTest, FillerRowsFollowTheLastRecordOfTheSubReport) {
  MakeParent(40);
  TkdPage& sub = MakeSubPage("S", 2, "s");
  static_cast<TkdBandView*>(sub.Object(0))->Options = boFillList;
  Band(sub, bkMasterFooter, 100, 20, "SF");
  Memo(sub, "sf", sub.LeftEdge(), 100);
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  // Filler rows paint no text: the records, then the footer after the
  // empty rows, down at the page's end.
  const auto subs = All("s");
  ASSERT_EQ(subs.size(), 2u);
  const DrawnObject* footer = Find("sf");
  ASSERT_NE(footer, nullptr);
  EXPECT_GT(footer->top, subs.back()->top + 20);
  EXPECT_LE(footer->top + 20, bottomEdge_);
  EXPECT_GT(footer->top + 40, bottomEdge_);
}

// A sub-report page whose band itself holds a sub-report object: the inner
// one runs out of room, the outer parent breaks the page and the inner one
// goes on where it stopped; the middle band is not printed a second time.
TEST_F(SubReportTest, InterruptedNestedSubReportGoesOnWithoutRepeatingItsBand) {
  MakeParent(40);
  TkdPage& middle = *Pages().Add();
  CountedSource("M", 1);
  Band(middle, bkMasterData, 50, 20, "MD", "M");
  Memo(middle, "m", middle.LeftEdge(), 50);
  AddSubReport(middle, 2, 0, 55);
  const int room = Page().BottomEdge() - Page().TopEdge();
  const int records = room / 20 + 5;
  MakeSubPage("I", records, "i");
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  EXPECT_EQ(All("m").size(), 1u);
  const auto inner = All("i");
  ASSERT_EQ(int(inner.size()), records);
  for (size_t k = 1; k < inner.size(); ++k) {
    if (inner[k]->page == inner[k - 1]->page)
      EXPECT_EQ(inner[k]->top, inner[k - 1]->top + 20) << k;
    else
      EXPECT_EQ(inner[k]->top, topEdge_) << k;
  }
  EXPECT_EQ(inner.back()->page, 1);
}

TEST_F(SubReportTest, AnObjectAfterASubReportIsRefused) {
  MakeParent(40);
  MakeSubPage("S", 1, "s");
  Pages().CreateBands();
  TkdBand& title = *Page().Bands[bkReportTitle];
  TkdMemoView intruder(report_.get());
  title.Objects.Add(&intruder);
  title.FirstSubReport = title.Objects.Count() - 2;
  EXPECT_THROW(StartSubReports(title), EInvalidCast);
  title.Objects.Remove(&intruder);
  for (int i = 1; i < Pages().Count(); ++i) ClearSteps(Page(i));
  Pages().FreeBands();
}

}  // namespace

namespace {

// A sub-report band taller than a whole page cannot be helped by any break:
// it is drawn once at the top of the fresh page instead of opening page
// after page, also where the page printing it is itself printed by a band of
// a sub-report (its rows wait for the outer page's break, then have all the
// room a page gives them).
struct TallSubReportBandCase {
  const char* what;
  int between;  // sub-report pages between the title's and the tall band's
};

void PrintTo(const TallSubReportBandCase& c, std::ostream* os) { *os << c.what; }

class TallSubReportBand : public SubReportTest, public ::testing::WithParamInterface<TallSubReportBandCase> {};

TEST_P(TallSubReportBand, IsDrawnOnceOnTheFreshPage) {
  const int between = GetParam().between;
  MakeParent(40);
  for (int k = 0; k < between; ++k) {
    TkdPage& middle = *Pages().Add();
    const AnsiString source = "M" + std::to_string(k);
    CountedSource(source, 1);
    Band(middle, bkMasterData, 50, 20, "MD" + source, source);
    Memo(middle, "m", middle.LeftEdge(), 50);
    AddSubReport(middle, k + 2, 0, 55);
  }
  TkdPage& sub = *Pages().Add();
  CountedSource("S", 1);
  const int room = Page().BottomEdge() - Page().TopEdge();
  Band(sub, bkMasterData, 50, room + 50, "Tall", "S");
  Memo(sub, "s", sub.LeftEdge(), 50);
  Build();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  EXPECT_EQ(int(All("m").size()), between);
  ASSERT_EQ(All("s").size(), 1u);
  EXPECT_EQ(Find("s")->page, 1);
  EXPECT_EQ(Find("s")->top, topEdge_);
  EXPECT_LE(PreparedCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(SubReports, TallSubReportBand,
                         ::testing::Values(TallSubReportBandCase{"own band of the sub-report", 0},
                                           TallSubReportBandCase{"band of a nested sub-report", 1},
                                           TallSubReportBandCase{"two sub-reports deep", 2}));

}  // namespace

namespace {

// An application handler that fails while a sub-report runs: while its page
// is recorded (OnDataSetWork as its records move) or while its records are
// replayed (OnDrawObject as a record is drawn, OnGetValue and OnUserFunction
// as a record's text is expanded). The build stops, with the failure
// recorded or passed to the caller; the steps the sub-report page holds,
// the bands and everything else are freed with the report (the sanitizer
// build reports anything left behind), and the next build of the same
// report prints what a build without the failure prints.
struct FailingHandlerCase {
  const char* what;
  // Sets the handler up; it calls the given routine where it may fail.
  std::function<void(TkdReport&, std::function<void()>)> install;
  // The failure passes to the caller rather than being recorded.
  bool throws;
};

void PrintTo(const FailingHandlerCase& c, std::ostream* os) { *os << c.what; }

class FailingHandlerInSubReport : public SubReportTest, public ::testing::WithParamInterface<FailingHandlerCase> {
 protected:
  // A parent page of two master records, each printing a sub-report of four
  // records whose text asks the report for a value and a function.
  void MakeReport() {
    MakeParent(40, 1, "P");
    Source("P")->RangeEndCount = 2;
    TkdPage& sub = MakeSubPage("S", 4, "s");
    auto& memo = static_cast<TkdMemoView&>(*sub.Object(sub.ObjectCount() - 1));
    memo.Lines.Add("[Valore] [Funzione]");
    const int i = report_->Values->AddValue();
    report_->Values->SetName(i, "Valore");
    report_->Values->Items(i)->Kind = vkSpecial;
    report_->Values->Items(i)->SpecialIndex = svLineNo;
    report_->OnUserFunction = [](const AnsiString&, const Variant&, const Variant&, const Variant&, Variant& value) {
      value = Variant(1);
    };
  }
  LoggingSource* Source(const AnsiString& name) {
    const TkdDataSourceList& sources = *report_->DataSources;
    return static_cast<LoggingSource*>(sources.Objects(sources.IndexOf(name)));
  }
  void Call() {
    ++calls_;
    if (calls_ == failAt_) throw std::runtime_error("gestore guasto");
  }
  std::vector<std::string> Drawn() {
    drawn_.clear();
    calls_ = 0;
    EXPECT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
    return DrawnNames();
  }
  int calls_ = 0;
  int failAt_ = 0;
};

TEST_P(FailingHandlerInSubReport, StopsTheBuildAndLeavesNothingBehind) {
  const FailingHandlerCase& c = GetParam();
  for (const bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "built again" : "report destroyed");
    SetUp();
    failAt_ = 0;
    MakeReport();
    c.install(*report_, [this] { Call(); });
    const std::vector<std::string> clean = Drawn();
    ASSERT_EQ(std::count(clean.begin(), clean.end(), "s"), 8);
    ASSERT_GE(calls_, 2);

    // The first call of the second sub-report run fails: the steps of the
    // first run have been replayed, those of the second are in hand.
    failAt_ = calls_ / 2 + 1;
    calls_ = 0;
    if (c.throws) {
      EXPECT_THROW(report_->PrepareReport(), std::runtime_error);
    } else {
      EXPECT_FALSE(report_->PrepareReport());
      EXPECT_EQ(Engine().BuildErrorFlag, 1);
      EXPECT_NE(Engine().BuildErrorText.find("gestore guasto"), AnsiString::npos) << Engine().BuildErrorText;
    }
    EXPECT_EQ(calls_, failAt_);
    for (int i = 0; i < Pages().Count(); ++i) EXPECT_EQ(Page(i).BandsReady, 0) << "page " << i;
    EXPECT_EQ(Engine().DesignBackup, nullptr);
    EXPECT_FALSE(EngineJobRunning());

    if (rebuilt) {
      failAt_ = 0;
      EXPECT_EQ(Drawn(), clean);
    }
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, FailingHandlerInSubReport,
    ::testing::Values(
        FailingHandlerCase{"OnDrawObject, a record drawn",
                           [](TkdReport& report, std::function<void()> call) {
                             auto log = report.OnDrawObject;
                             report.OnDrawObject = [log, call](TkdView* view) {
                               log(view);
                               if (view->Name == "s") call();
                             };
                           },
                           true},
        FailingHandlerCase{"OnDataSetWork, the records recorded",
                           [](TkdReport& report, std::function<void()> call) {
                             report.OnDataSetWork = [call](const AnsiString& band, TDataSet*, int&,
                                                           TkdDataSetOperation operation) {
                               if (band == "SDS" && operation == dwoNext) call();
                             };
                           },
                           true},
        FailingHandlerCase{"OnGetValue, a record's text",
                           [](TkdReport& report, std::function<void()> call) {
                             report.OnGetValue = [call](const AnsiString&, Variant&) { call(); };
                           },
                           false},
        FailingHandlerCase{"OnUserFunction, a record's text",
                           [](TkdReport& report, std::function<void()> call) {
                             report.OnUserFunction = [call](const AnsiString&, const Variant&, const Variant&,
                                                            const Variant&, Variant& value) {
                               call();
                               value = Variant(1);
                             };
                           },
                           false}));

}  // namespace
