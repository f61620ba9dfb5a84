// Bands that hold sub-reports, in small list reports built in code and read
// back from what their prepared pages show: nothing printed over the band or
// its rows, every record of the list and of each sub-report once and in
// order, totals and counters as the same rows printed anywhere else show
// them, and a template whose sub-report pages lead back to themselves ending
// the build with an error instead of taking the program down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "listreport_fixture.h"
#include "platform/graphics/emf/EmfFormat.h"

namespace {

// One text a prepared page shows: "key=value" (value only when it is a
// whole number), where, and on which page.
struct PageText {
  int page;
  std::string key;
  bool hasValue;
  long long value;
  TRect bounds;
};

std::ostream& operator<<(std::ostream& os, const PageText& t) {
  os << t.key;
  if (t.hasValue) os << "=" << t.value;
  return os << "@" << t.page + 1 << "(" << t.bounds.Left << "," << t.bounds.Top << "-" << t.bounds.Right << ","
            << t.bounds.Bottom << ")";
}

class SubReportBandsTest : public ListReportTest {
 protected:
  // Records priced 1..count, in groups of groupSize records ("A", "B" ...).
  void Numbered(int count, int groupSize = 1000) {
    std::vector<int> prices;
    std::vector<std::string> names;
    for (int k = 1; k <= count; ++k) {
      prices.push_back(k);
      names.push_back(std::string(1, char('A' + (k - 1) / groupSize)));
    }
    std::vector<const char*> groups;
    for (const std::string& name : names) groups.push_back(name.c_str());
    Rows(prices, groups);
  }
  int X(int dx) { return Page().LeftEdge() + dx; }

  // A text "key=[expression]" of 60 pixels on page at x, top.
  TkdMemoView* TextAt(TkdPage& page, int top, int x, const std::string& key, const std::string& expression) {
    TkdMemoView* memo = AddMemo(page, x, top, 60, 20);
    memo->Lines.Add(key + "=[" + expression + "]");
    return memo;
  }
  // A counted source of count records.
  LoggingSource* Counted(const AnsiString& name, int count) {
    LoggingSource* source = AddSource(name);
    source->RangeEnd = reCount;
    source->RangeEndCount = count;
    return source;
  }
  // A template page printed as a sub-report: a master data band of 20
  // pixels a row over source, "key=[expression]" at its left edge. Its
  // index.
  int SubPage(const AnsiString& source, const std::string& key, const std::string& expression = "LINE#") {
    TkdPage& sub = *Pages().Add();
    AddBand(sub, bkMasterData, 50, 20, source);
    TextAt(sub, 50, sub.LeftEdge(), key, expression);
    return Pages().Count() - 1;
  }
  // The same over a counted source of its own with rows records.
  int CountedSubPage(int rows, const std::string& key, const std::string& expression = "LINE#") {
    const AnsiString name = "Sotto" + std::to_string(Pages().Count());
    Counted(name, rows);
    return SubPage(name, key, expression);
  }
  // A sub-report page 400 pixels wide (of the given orientation) whose one
  // row holds a table row of `columns` columns, 140 pixels from x 100 each,
  // "C=[LINE#]": two fit, a third goes on. Its index.
  int WideTableSubPage(int columns, uint8_t orientation = 0) {
    TkdPage& sub = *Pages().Add();
    sub.ChangePaper(9, 0, 0, orientation);
    sub.Margins.Right = sub.PrintArea.PageWidth - sub.LeftEdge() - 400;
    const int x = sub.LeftEdge();
    Counted("Riga", 1);
    AddBand(sub, bkMasterData, 50, 20, "Riga");
    Counted("Colonne", columns);
    AddTableBand(sub, bkTableData, x + 100, 140, "Colonne");
    AddMemo(sub, x + 105, 50, 100, 20)->Lines.Add("C=[LINE#]");
    return Pages().Count() - 1;
  }
  // A second source over the list's own table, as a template may name it.
  TkdDBDataSet* SecondSource(const AnsiString& name) {
    auto held = std::make_unique<TkdDBDataSet>();
    TkdDBDataSet* source = held.get();
    source->SetName(name);
    source->SetDataSet(data_.get());
    report_->DataSources->AddObject(name, std::move(held));
    return source;
  }
  // The counted source's run has as many records as the list's record it
  // starts on asks for (counts by the list's price; others as they are).
  void CountsByListRecord(const AnsiString& bandName, std::map<int, int> counts) {
    report_->OnDataSetWork = [this, bandName, counts](const AnsiString& band, TDataSet*, int& count,
                                                        TkdDataSetOperation operation) {
      if (band != bandName || operation != dwoFirst) return;
      const auto found = counts.find(data_->FieldByName("Prezzo")->AsInteger());
      if (found != counts.end()) count = found->second;
    };
  }

  // Every text of every prepared page, page by page in the order drawn.
  std::vector<PageText> Texts() const {
    std::vector<PageText> texts;
    for (int p = 0; p < PageCount(); ++p)
      for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(p))) {
        if (emf::IsEmptyBounds(t.bounds)) continue;
        PageText shown{p, t.text, false, 0, t.bounds};
        const size_t eq = t.text.find('=');
        if (eq != std::string::npos) {
          shown.key = t.text.substr(0, eq);
          char* end = nullptr;
          const std::string rest = t.text.substr(eq + 1);
          shown.value = std::strtoll(rest.c_str(), &end, 10);
          shown.hasValue = !rest.empty() && *end == '\0';
        }
        texts.push_back(shown);
      }
    return texts;
  }
  static std::string Listed(const std::vector<PageText>& texts) {
    std::ostringstream all;
    for (const PageText& t : texts) all << t << " ";
    return all.str();
  }
  // The values of a key, in the order shown.
  std::vector<long long> ValuesOf(const std::string& key) const {
    std::vector<long long> values;
    for (const PageText& t : Texts())
      if (t.key == key) values.push_back(t.value);
    return values;
  }
  // What follows each text of key, up to the next one: the texts of the
  // other keys, "key=value" each.
  std::vector<std::vector<std::string>> After(const std::string& key, const std::vector<std::string>& keys) const {
    std::vector<std::vector<std::string>> after;
    for (const PageText& t : Texts()) {
      if (t.key == key) {
        after.emplace_back();
      } else if (!after.empty() && std::find(keys.begin(), keys.end(), t.key) != keys.end()) {
        after.back().push_back(t.key + "=" + std::to_string(t.value));
      }
    }
    return after;
  }
  // No two texts of a prepared page cover each other.
  void ExpectNothingPrintedOver() const {
    const std::vector<PageText> texts = Texts();
    int over = 0;
    std::ostringstream first;
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const PageText& a = texts[i];
        const PageText& b = texts[j];
        if (a.page != b.page) continue;
        const bool apart = a.bounds.Right < b.bounds.Left || b.bounds.Right < a.bounds.Left ||
                           a.bounds.Bottom < b.bounds.Top || b.bounds.Bottom < a.bounds.Top;
        if (!apart && ++over <= 3) first << a << " over " << b << "; ";
      }
    EXPECT_EQ(over, 0) << first.str();
  }
  // Every prepared page shows something.
  void ExpectNoBlankPage() const {
    std::vector<int> perPage(size_t(PageCount()), 0);
    for (const PageText& t : Texts()) ++perPage[size_t(t.page)];
    for (int p = 0; p < PageCount(); ++p) EXPECT_GT(perPage[size_t(p)], 0) << "page " << p + 1 << " is blank";
  }
  static std::vector<long long> Range(long long from, long long to) {
    std::vector<long long> values;
    for (long long v = from; v <= to; ++v) values.push_back(v);
    return values;
  }
  static std::vector<std::string> Keyed(const std::string& key, const std::vector<long long>& values) {
    std::vector<std::string> texts;
    for (long long v : values) texts.push_back(key + "=" + std::to_string(v));
    return texts;
  }
};

// After a band that holds sub-reports the next band starts below both the
// band's own objects and the rows its sub-reports printed, whichever reaches
// lower; a sub-report without rows takes no room, the band's own texts do.
// Three records a case, each a row "R" with what the case puts beside it, a
// report footer "F" after them, a title "T" before.
TEST_F(SubReportBandsTest, TheNextBandStartsBelowTheBandAndItsSubReportRows) {
  struct Case {
    const char* name;
    std::function<void(TkdBandView& rows, TkdMemoView& row)> make;
  };
  const Case cases[] = {
      {"a split band whose ten lines reach below its two sub-report rows",
       [this](TkdBandView& rows, TkdMemoView& row) {
         rows.Options = boStretch | boSplit;
         row.Options = moStretch;
         for (int l = 2; l <= 10; ++l) row.Lines.Add("L" + std::to_string(l) + "=[Prezzo]");
         AddSubReport(Page(), CountedSubPage(2, "S"), X(300), 100);
       }},
      {"a stretched band whose three lines reach below its sub-report row",
       [this](TkdBandView& rows, TkdMemoView& row) {
         rows.Options = boStretch;
         row.Options = moStretch;
         row.Lines.Add("L2=[Prezzo]");
         row.Lines.Add("L3=[Prezzo]");
         AddSubReport(Page(), CountedSubPage(1, "S"), X(300), 100);
       }},
      {"a band of 60 pixels whose second text lies below its sub-report row",
       [this](TkdBandView& rows, TkdMemoView&) {
         rows.Height = 60;
         TextAt(Page(), 140, X(0), "B", "Prezzo");
         AddSubReport(Page(), CountedSubPage(1, "S"), X(300), 100);
       }},
      {"a sub-report without records",
       [this](TkdBandView&, TkdMemoView&) { AddSubReport(Page(), CountedSubPage(0, "S"), X(300), 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(3);
    Band(bkReportTitle, 20, 20);
    TextAt(Page(), 20, X(0), "T", "PAGE#");
    TkdBandView* rows = Band(bkMasterData, 100, 20, "Dati");
    TkdMemoView* row = TextAt(Page(), 100, X(0), "R", "Prezzo");
    c.make(*rows, *row);
    Band(bkReportFooter, 300, 20);
    TextAt(Page(), 300, X(0), "F", "SUM([Prezzo])");
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(ValuesOf("R"), Range(1, 3));
    EXPECT_EQ(ValuesOf("F"), std::vector<long long>{6});
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// A sub-report's stretched row whose grown text pushes the text below it
// down is as tall as printed with the pushed text: the rows go on on the
// next page before one of them would run past the page's bottom.
TEST_F(SubReportBandsTest, ASubReportsStretchedRowsStayAboveThePagesBottomWithTheTextsTheirGrowthPushesDown) {
  struct Case {
    const char* name;
    int grownLines;  // lines added to a text of one line's height
    int below;       // the pushed text's top in the row
  };
  const Case cases[] = {
      {"a text grown by two lines over a text at the row's bottom", 2, 30},
      {"a text grown by five lines over a text well inside the row", 5, 25},
  };
  // The sub-report starts at tops 10 pixels apart, so that some row of each
  // case ends up within its growth of the page's bottom.
  for (const Case& c : cases)
    for (int top = 100; top < 180; top += 10) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE("sub-report at " + std::to_string(top));
      SetUp();
      Numbered(1);
      const int bottom = BottomLimit();
      Counted("Sotto", 60);
      TkdPage& sub = *Pages().Add();
      TkdBandView* rows = AddBand(sub, bkMasterData, 50, 52, "Sotto");
      rows->Options = boStretch;
      TkdMemoView* grown = TextAt(sub, 50, sub.LeftEdge(), "L", "LINE#");
      grown->Options = moStretch;
      for (int l = 0; l < c.grownLines; ++l) grown->Lines.Add("M" + std::to_string(l) + "=[LINE#]");
      TextAt(sub, 50 + c.below, sub.LeftEdge(), "B", "LINE#");
      Band(bkMasterData, 100, 100, "Dati");
      TextAt(Page(), 100, X(0), "R", "Prezzo");
      AddSubReport(Page(), Pages().Count() - 1, X(100), top);
      Build();
      SCOPED_TRACE(Listed(Texts()));
      EXPECT_EQ(ValuesOf("B"), Range(1, 60));
      for (const PageText& t : Texts()) EXPECT_LE(t.bounds.Bottom, bottom) << t;
      ExpectNothingPrintedOver();
      TearDown();
    }
}

// A sub-report of several columns in a list of several: the first record's
// 60 rows fill the sub-report's first column and go on in its second, where
// the list's own next column stands. The list goes on below them or in a
// column where nothing stands yet, never over them: on the next page when
// the rows took every column left, else in the first free one.
TEST_F(SubReportBandsTest, ASubReportOfSeveralColumnsLeavesTheListsColumnsBelowItsRowsToThem) {
  struct Case {
    const char* name;
    int listColumns, subColumns;
    int secondRecordPage, secondRecordColumn;  // from 0
  };
  const Case cases[] = {
      {"two columns in a list of two", 2, 2, 1, 0},
      {"four narrow columns in a list of three", 3, 4, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(3);
    Page().ColumnCount = c.listColumns;
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    const int sub = CountedSubPage(3, "D");
    Page(sub).ColumnCount = c.subColumns;
    for (int i = 0; i < Page(sub).ObjectCount(); ++i)
      if (Page(sub).Object(i)->ObjectKind == okBand) Page(sub).Object(i)->Name = "Dettagli";
    CountsByListRecord("Dettagli", {{1, 60}, {2, 3}, {3, 3}});
    AddSubReport(Page(), sub, X(70), 100);
    Pages().CreateBands();
    const int columnWidth = Page().ColumnWidth;
    Pages().FreeBands();
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(ValuesOf("R"), Range(1, 3));
    const std::vector<std::vector<std::string>> expected = {Keyed("D", Range(1, 60)), Keyed("D", Range(1, 3)),
                                                            Keyed("D", Range(1, 3))};
    EXPECT_EQ(After("R", {"D"}), expected);
    std::vector<PageText> rows;
    for (const PageText& t : Texts())
      if (t.key == "R") rows.push_back(t);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].page, c.secondRecordPage) << rows[1];
    EXPECT_EQ(rows[1].bounds.Left, rows[0].bounds.Left + c.secondRecordColumn * columnWidth) << rows[1];
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// A sub-report printed inside a sub-report, in a list of two columns: the
// second record stands in the list's second column, and its inner rows go on
// on the next page. They go on where the record's middle rows go on, in the
// first column there, as the first record's stood; not in the column the
// record left.
TEST_F(SubReportBandsTest, ANestedSubReportGoesOnInItsParentsColumnOnTheNextPage) {
  Numbered(2);
  Page().ColumnCount = 2;
  // A title that leaves the first record the room of one row.
  Pages().CreateBands();
  const int room = Page().BottomEdge() - Page().TopEdge();
  Pages().FreeBands();
  Band(bkReportTitle, 3000, room - 30);
  TextAt(Page(), 3000, X(0), "T", "PAGE#");
  Band(bkMasterData, 100, 20, "Dati");
  TextAt(Page(), 100, X(0), "R", "Prezzo");
  TkdPage& middle = *Pages().Add();
  Counted("Medio", 1);
  AddBand(middle, bkMasterData, 50, 20, "Medio");
  TextAt(middle, 50, middle.LeftEdge(), "M", "LINE#");
  const int inner = CountedSubPage(1, "I");
  AddSubReport(middle, inner, 70, 50);
  for (int i = 0; i < Page(inner).ObjectCount(); ++i)
    if (Page(inner).Object(i)->ObjectKind == okBand) Page(inner).Object(i)->Name = "Interno";
  CountsByListRecord("Interno", {{1, 1}, {2, 80}});
  AddSubReport(Page(), 1, X(70), 100);
  Build();
  SCOPED_TRACE(Listed(Texts()));
  std::vector<PageText> rows, inners;
  for (const PageText& t : Texts()) {
    if (t.key == "R") rows.push_back(t);
    if (t.key == "I") inners.push_back(t);
  }
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(inners.size(), 81u);
  EXPECT_EQ(rows[1].page, 0);
  EXPECT_GT(rows[1].bounds.Left, rows[0].bounds.Left);
  EXPECT_EQ(ValuesOf("I"), [] {
    std::vector<long long> values = {1};
    for (long long v = 1; v <= 80; ++v) values.push_back(v);
    return values;
  }());
  // On the next page, where the first record's inner row stood.
  int onNext = 0;
  for (const PageText& t : inners)
    if (t.page == 1) {
      ++onNext;
      EXPECT_EQ(t.bounds.Left, inners[0].bounds.Left) << t;
    }
  EXPECT_GT(onNext, 0);
  ExpectNothingPrintedOver();
}

// A page of masters with filler rows, their details and a master footer
// prints as a sub-report what it prints as the report: the filler rows once,
// after the last record's details, and the footer below them on the one
// page; or, filling after each master's details, a page per master.
TEST_F(SubReportBandsTest, FillerRowsOfASubReportWithDetailsComeOnceAfterTheLastRecord) {
  struct Case {
    const char* name;
    bool masterFill, detailFill;
  };
  const Case cases[] = {
      {"filler rows after the masters", true, false},
      {"filler rows after each master's details", false, true},
  };
  auto makePage = [this](TkdPage& page, const Case& c) {
    const int x = page.LeftEdge();
    AddBand(page, bkMasterData, 50, 20, "Dati")->Options = c.masterFill ? boFillList : 0;
    TextAt(page, 50, x, "M", "Prezzo")->BorderLines = frAll;
    Counted("Dettagli", 2);
    AddBand(page, bkDetailData, 80, 20, "Dettagli")->Options = c.detailFill ? boFillList : 0;
    TextAt(page, 80, x + 20, "D", "LINE#")->BorderLines = frAll;
    AddBand(page, bkMasterFooter, 110, 20);
    TextAt(page, 110, x, "MS", "SUM([Prezzo])");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(3);
    makePage(Page(), c);
    Build();
    const std::vector<PageText> report = Texts();
    const int reportPages = PageCount();
    TearDown();

    SetUp();
    Numbered(3);
    // Outside every band, at the top of the page: its rows stand where the
    // report's do.
    Pages().CreateBands();
    const int top = Page().TopEdge();
    Pages().FreeBands();
    AddSubReport(Page(), 1, 0, top);
    makePage(*Pages().Add(), c);
    Build();
    const std::vector<PageText> sub = Texts();
    SCOPED_TRACE("report: " + Listed(report) + "\nsub-report: " + Listed(sub));
    EXPECT_EQ(PageCount(), reportPages);
    ASSERT_EQ(sub.size(), report.size());
    for (size_t i = 0; i < sub.size(); ++i) {
      std::ostringstream a, b;
      a << sub[i];
      b << report[i];
      EXPECT_EQ(a.str(), b.str());
    }
    TearDown();
  }
}

// Two sub-reports side by side in a list of two columns, the right one
// shorter than the left: in the second column, as in the first, the next
// record starts below the left one's rows, whatever the right one printed.
TEST_F(SubReportBandsTest, SideBySideSubReportsInALaterColumnLeaveTheNextRecordBelowTheLongerOne) {
  struct Case {
    const char* name;
    int rightRows;  // -1: a page without bands
  };
  const Case cases[] = {
      {"the right one with one row", 1},
      {"the right one without records", 0},
      {"the right one of a page without bands", -1},
  };
  constexpr int kRecords = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(kRecords);
    Page().ColumnCount = 2;
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    AddSubReport(Page(), CountedSubPage(3, "L"), X(70), 100);
    int right = 0;
    if (c.rightRows < 0) {
      Pages().Add();
      right = Pages().Count() - 1;
    } else {
      right = CountedSubPage(c.rightRows, "Q");
    }
    AddSubReport(Page(), right, X(200), 100);
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(ValuesOf("R"), Range(1, kRecords));
    std::vector<long long> left;
    for (int r = 0; r < kRecords; ++r)
      for (long long v : Range(1, 3)) left.push_back(v);
    EXPECT_EQ(ValuesOf("L"), left);
    int inSecondColumn = 0;
    for (const PageText& t : Texts()) inSecondColumn += t.key == "R" && t.bounds.Left > X(300);
    EXPECT_GT(inSecondColumn, 0);
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// Two sub-reports side by side, the left one of two columns, the right one
// of one that runs past the page's end: the right one goes on on the next
// page, not again level with its object over its own rows; one that has a
// next column goes on there.
TEST_F(SubReportBandsTest, SideBySideSubReportsGoOnWhereEachHasRoom) {
  struct Case {
    const char* name;
    int leftRows;  // -1: a page without bands
    int rightColumns;
    int rightPages;  // the pages the right one's rows reach
  };
  const Case cases[] = {
      {"the left one without bands, the right one of one column", -1, 1, 2},
      {"the left one with a row, the right one of one column", 1, 1, 2},
      {"both of two columns", 1, 2, 1},
  };
  constexpr int kRows = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(1);
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    int left = 0;
    if (c.leftRows < 0) {
      Pages().Add();
      left = Pages().Count() - 1;
    } else {
      left = CountedSubPage(c.leftRows, "L");
    }
    Page(left).ColumnCount = 2;
    AddSubReport(Page(), left, X(70), 100);
    const int right = CountedSubPage(kRows, "Q");
    Page(right).ColumnCount = c.rightColumns;
    AddSubReport(Page(), right, X(200), 100);
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(ValuesOf("R"), Range(1, 1));
    EXPECT_EQ(ValuesOf("Q"), Range(1, kRows));
    if (c.leftRows > 0) {
      EXPECT_EQ(ValuesOf("L"), Range(1, c.leftRows));
    }
    EXPECT_EQ(PageCount(), c.rightPages);
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// Two sub-reports side by side whose rows go on past the page or column the
// band began in: the list goes on below every row either printed, never over
// them. One of several columns beside the first, in the list's second
// column, goes on on the next page from that page's first column at its
// object's x, as the list does; where the first goes on in its next column,
// the rows of the other that ended lower on the page still stand below the
// band.
TEST_F(SubReportBandsTest, SideBySideSubReportsThatGoOnLeaveTheListBelowEveryRow) {
  struct Case {
    const char* name;
    int records, listColumns;
    int leftRows, leftColumns, leftRowHeight;
    int rightRows, rightColumns;  // rightRows -1: as many as fill the page
    std::map<int, int> rightRowsOf;  // by the list's record
  };
  const Case cases[] = {
      {"the right one of two columns going on from the list's second column", 40, 2, 1, 1, 20, 3, 2, {{20, 60}}},
      {"the left one going on in its next column, the right one ending lower", 2, 1, 40, 2, 40, -1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(c.records);
    Page().ColumnCount = c.listColumns;
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    // The right one's rows of 20 pixels from the band's top reach as near
    // the page's bottom as they can.
    const int rightRows = c.rightRows >= 0 ? c.rightRows : (BottomLimit() - Page().TopEdge()) / 20;
    auto shape = [&](int sub, int columns, int rowHeight, const char* bandName) {
      Page(sub).ColumnCount = columns;
      for (int i = 0; i < Page(sub).ObjectCount(); ++i)
        if (TkdView* o = Page(sub).Object(i); o->ObjectKind == okBand) {
          o->Height = rowHeight;
          o->Name = bandName;
        }
    };
    const int left = CountedSubPage(c.leftRows, "L");
    shape(left, c.leftColumns, c.leftRowHeight, "Sinistra");
    AddSubReport(Page(), left, X(70), 100);
    const int right = CountedSubPage(rightRows, "Q");
    shape(right, c.rightColumns, 20, "Destra");
    AddSubReport(Page(), right, X(200), 100);
    std::map<int, int> rightRowsOf;
    for (int r = 1; r <= c.records; ++r) {
      const auto found = c.rightRowsOf.find(r);
      rightRowsOf[r] = found != c.rightRowsOf.end() ? found->second : rightRows;
    }
    CountsByListRecord("Destra", rightRowsOf);
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(ValuesOf("R"), Range(1, c.records));
    std::vector<long long> rows;
    for (const auto& [record, count] : rightRowsOf)
      for (long long v : Range(1, count)) rows.push_back(v);
    EXPECT_EQ(ValuesOf("Q"), rows);
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// Two sub-reports side by side over the list's data, each with its groups:
// each lists every record once with its own group totals, going on from its
// own record on the next page whatever the other one moved.
TEST_F(SubReportBandsTest, SideBySideSubReportsOverOneSourceEachListEveryRecordOnce) {
  Numbered(70, 10);
  Band(bkReportTitle, 20, 20);
  AddSubReport(Page(), 1, X(0), 20);
  AddSubReport(Page(), 2, X(350), 20);
  for (const std::string key : {"L", "Q"}) {
    TkdPage& sub = *Pages().Add();
    const int x = sub.LeftEdge();
    AddBand(sub, bkGroupHeader, 20, 20)->FormatText = "[Gruppo]";
    TextAt(sub, 20, x, key + "G", "Prezzo");
    AddBand(sub, bkMasterData, 50, 20, "Dati");
    TextAt(sub, 50, x, key, "Prezzo");
    AddBand(sub, bkGroupFooter, 80, 20);
    TextAt(sub, 80, x, key + "S", "SUM([Prezzo])");
  }
  Build();
  SCOPED_TRACE(Listed(Texts()));
  ASSERT_GE(PageCount(), 2);
  std::vector<long long> sums;
  for (int g = 0; g < 7; ++g) sums.push_back(100 * g + 55);
  for (const std::string key : {"L", "Q"}) {
    EXPECT_EQ(ValuesOf(key), Range(1, 70)) << key;
    EXPECT_EQ(ValuesOf(key + "G"), (std::vector<long long>{1, 11, 21, 31, 41, 51, 61})) << key;
    EXPECT_EQ(ValuesOf(key + "S"), sums) << key;
  }
  ExpectNothingPrintedOver();
}

// A sub-report over the list's own source, or over a second source on the
// list's table, in each band that can hold it: the list prints its records
// once and in order with its group totals, and each print of the sub-report
// shows all of its records. The list's record is where it stood after the
// sub-report.
TEST_F(SubReportBandsTest, ASubReportOverTheListsOwnTableKeepsTheListsRecord) {
  struct Place {
    const char* name;
    int kind;
  };
  const Place places[] = {
      {"page header", bkPageHeader},
      {"column footer", bkColumnFooter},
      {"group footer", bkGroupFooter},
      {"master band", bkMasterData},
  };
  constexpr int kRecords = 12;
  for (const bool ownSource : {true, false}) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.name) + (ownSource ? ", the list's own source" : ", a second source"));
      SetUp();
      Numbered(kRecords, 4);
      if (!ownSource) {
        TkdDBDataSet* second = SecondSource("Dati2");
        second->RangeEnd = reCount;
        second->RangeEndCount = 2;
      }
      const int sub = SubPage(ownSource ? "Dati" : "Dati2", "X", "Prezzo");
      // The list: rows of 100 pixels, so that it takes two pages.
      Band(bkGroupHeader, 60, 20)->FormatText = "[Gruppo]";
      TextAt(Page(), 60, X(0), "G", "Prezzo");
      Band(bkMasterData, 100, 100, "Dati");
      TextAt(Page(), 100, X(0), "R", "Prezzo");
      Band(bkGroupFooter, 250, 20);
      TextAt(Page(), 250, X(0), "GS", "SUM([Prezzo])");
      const std::map<int, int> holderTop = {
          {bkPageHeader, 20}, {bkColumnFooter, 400}, {bkGroupFooter, 250}, {bkMasterData, 100}};
      const int top = holderTop.at(place.kind);
      if (place.kind == bkPageHeader || place.kind == bkColumnFooter) Band(place.kind, top, 20);
      AddSubReport(Page(), sub, X(300), top);
      Build();
      const std::string shownFirst = Listed(Texts());
      SCOPED_TRACE(shownFirst);
      // (A master band holding sub-reports takes the room its objects and
      // rows take, less than its height.)
      if (place.kind != bkMasterData) { EXPECT_GE(PageCount(), 2); }
      EXPECT_EQ(ValuesOf("R"), Range(1, kRecords));
      EXPECT_EQ(ValuesOf("G"), (std::vector<long long>{1, 5, 9}));
      EXPECT_EQ(ValuesOf("GS"), (std::vector<long long>{10, 26, 42}));
      const std::vector<long long> rows = ownSource ? Range(1, kRecords) : Range(1, 2);
      const std::vector<long long> shown = ValuesOf("X");
      ASSERT_FALSE(shown.empty());
      ASSERT_EQ(shown.size() % rows.size(), 0u);
      for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], rows[k % rows.size()]) << k;
      ExpectNothingPrintedOver();
      // A second build shows the same.
      Build();
      EXPECT_EQ(Listed(Texts()), shownFirst);
      TearDown();
    }
  }
}

// A sub-report that prints LINETHROUGH# and CURRENT# counts its rows through
// the pass, as it does in a report title: measuring the room of a band that
// every page or column repeats, which lays its rows out, counts none of
// them. Over a list of two pages, with DoublePass off and on.
TEST_F(SubReportBandsTest, MeasuringARepeatedBandCountsNoneOfItsSubReportRows) {
  struct Place {
    const char* name;
    int kind;
    int top;
    int prints;  // of the sub-report over the two pages
  };
  const Place places[] = {
      {"report title", bkReportTitle, 20, 1},
      {"page header", bkPageHeader, 20, 2},
      {"column header", bkColumnHeader, 20, 2},
      {"column footer", bkColumnFooter, 400, 2},
  };
  for (const int doublePass : {0, 1}) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.name) + (doublePass ? ", two passes" : ", one pass"));
      SetUp();
      report_->DoublePass = int16_t(doublePass);
      Numbered(15);
      Band(bkMasterData, 100, 100, "Dati");
      TextAt(Page(), 100, X(0), "R", "Prezzo");
      Band(place.kind, place.top, 20);
      TkdPage& sub = Page(CountedSubPage(3, "N", "LINETHROUGH#"));
      TextAt(sub, 50, sub.LeftEdge() + 70, "C", "CURRENT#");
      AddSubReport(Page(), Pages().Count() - 1, X(300), place.top);
      Build();
      SCOPED_TRACE(Listed(Texts()));
      ASSERT_EQ(PageCount(), 2);
      EXPECT_EQ(ValuesOf("R"), Range(1, 15));
      EXPECT_EQ(ValuesOf("N"), Range(1, 3 * place.prints));
      EXPECT_EQ(ValuesOf("C"), Range(1, 3 * place.prints));
      TearDown();
    }
  }
}

// A column footer whose sub-report prints a table row wider than the page:
// measuring the footer's room lays the row out and opens no page. The report
// starts on its first page, and no page is blank.
TEST_F(SubReportBandsTest, MeasuringAColumnFooterOpensNoPage) {
  Numbered(3);
  Band(bkPageHeader, 20, 20);
  TextAt(Page(), 20, X(0), "PH", "PAGE#");
  Band(bkMasterData, 100, 20, "Dati");
  TextAt(Page(), 100, X(0), "R", "Prezzo");
  Band(bkColumnFooter, 400, 20);
  TextAt(Page(), 400, X(0), "CF", "SUM([Prezzo])");
  // The sub-report: one row holding a table of six data columns of 150
  // pixels, more than the page's width.
  TkdPage& sub = *Pages().Add();
  const int x = sub.LeftEdge();
  Counted("Riga", 1);
  AddBand(sub, bkMasterData, 50, 20, "Riga");
  Counted("Colonne", 6);
  AddTableBand(sub, bkTableData, x, 150, "Colonne");
  AddMemo(sub, x + 5, 50, 100, 20)->Lines.Add("T=[LINE#]");
  AddSubReport(Page(), 1, X(100), 400);
  Build();
  SCOPED_TRACE(Listed(Texts()));
  EXPECT_EQ(ValuesOf("PH").front(), 1);
  EXPECT_EQ(ValuesOf("R"), Range(1, 3));
  const std::vector<PageText> texts = Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front().key, "PH");
  EXPECT_EQ(texts.front().page, 0);
  ExpectNoBlankPage();
}

// A table row in a sub-report goes on on the next page only where it passes
// the sub-report page's right edge as the page stands at its object: the
// row and the edge move along together. The sub-report page is 400 pixels
// wide, its table columns 140 from x 100: two fit, the third goes on.
TEST_F(SubReportBandsTest, ASubReportsTableRowGoesOnWhereItPassesItsPagesRightEdge) {
  struct Case {
    const char* name;
    int kind, top;
    int columns;
    int pages;
  };
  const Case cases[] = {
      {"two columns, in the title", bkReportTitle, 20, 2, 1},
      {"two columns, in the page header", bkPageHeader, 20, 2, 1},
      {"three columns, in the title", bkReportTitle, 20, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(1);
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    Band(c.kind, c.top, 20);
    AddSubReport(Page(), WideTableSubPage(c.columns), X(150), c.top);
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(PageCount(), c.pages);
    int cells = 0;
    for (const PageText& t : Texts())
      if (t.key == "C") {
        ++cells;
        EXPECT_EQ(t.page, cells <= 2 ? 0 : 1) << t;
      }
    EXPECT_EQ(cells, c.columns);
    EXPECT_EQ(ValuesOf("R"), Range(1, 1));
    ExpectNoBlankPage();
    TearDown();
  }
}

// The page a sub-report's table row goes on to belongs to the report the
// row prints in: it takes the sheet of the host's page, never the sub-report
// page's own paper, and the host's page footer printed on it stays on that
// sheet. The sub-report page is 400 pixels wide, its columns 140 from x 100:
// the third goes on.
TEST_F(SubReportBandsTest, ThePageASubReportsTableRowGoesOnToHasItsHostsPaper) {
  struct Case {
    const char* name;
    uint8_t host, sub;  // orientations
  };
  const Case cases[] = {
      {"a landscape host, a portrait sub-report page", 1, 0},
      {"a portrait host, a landscape sub-report page", 0, 1},
      {"both of one paper", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Page().ChangePaper(9, 0, 0, c.host);
    Numbered(1);
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    Band(bkPageFooter, Page().BottomEdge() - 40, 20);
    TextAt(Page(), Page().BottomEdge() - 40, Page().RightEdge() - 60, "PF", "PAGE#");
    AddSubReport(Page(), WideTableSubPage(3, c.sub), X(150), 100);
    Build();
    SCOPED_TRACE(Listed(Texts()));
    ASSERT_EQ(PageCount(), 2);
    for (int p = 0; p < PageCount(); ++p)
      EXPECT_TRUE(report_->EMFPages->Pages(p)->HoldsPaperOf(Page())) << "page " << p + 1;
    EXPECT_EQ(ValuesOf("C").size(), 3u);
    EXPECT_EQ(ValuesOf("PF"), Range(1, 2));
    for (const PageText& t : Texts()) {
      if (t.key != "PF") continue;
      EXPECT_LE(t.bounds.Bottom, Page().BottomEdge()) << t;
      EXPECT_LE(t.bounds.Right, Page().RightEdge()) << t;
    }
    TearDown();
  }
}

// A column footer whose sub-report rows each print a nested sub-report of
// fewer rows than the row's band is tall: what follows such a row starts
// below its text and nested rows, but the row still asks for its band's
// whole height when it is placed. The room kept for the footer holds that,
// on a list whose rows end right above it.
TEST_F(SubReportBandsTest, AColumnFooterKeepsTheRoomItsSubReportRowsAskFor) {
  struct Case {
    const char* name;
    int nestedRows;  // -1: a nested page without bands
  };
  const Case cases[] = {
      {"a nested sub-report page without bands", -1},
      {"a nested sub-report without records", 0},
      {"a nested sub-report of one row", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(60);
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    Band(bkColumnFooter, 400, 20);
    TextAt(Page(), 400, X(0), "CF", "PAGE#");
    Counted("Sotto", 2);
    TkdPage& sub = *Pages().Add();
    AddBand(sub, bkMasterData, 50, 60, "Sotto");
    TextAt(sub, 50, sub.LeftEdge(), "S", "LINE#");
    const int nested = c.nestedRows < 0 ? (Pages().Add(), Pages().Count() - 1) : CountedSubPage(c.nestedRows, "N");
    AddSubReport(sub, nested, sub.LeftEdge() + 100, 50);
    AddSubReport(Page(), 1, X(300), 400);
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(ValuesOf("R"), Range(1, 60));
    EXPECT_EQ(ValuesOf("CF"), Range(1, PageCount()));
    std::vector<long long> rows;
    for (int p = 0; p < PageCount(); ++p) rows.insert(rows.end(), {1, 2});
    EXPECT_EQ(ValuesOf("S"), rows);
    EXPECT_EQ(ValuesOf("N").size(), size_t(std::max(c.nestedRows, 0)) * rows.size());
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// A sub-report row whose text grows over three lines pushes the text below it
// down: the row takes that whole height when the sub-report asks whether it
// still fits above the page footer, never only as far as the grown text
// reaches. Page footers of several heights bring the rows to the footer at
// every offset; wherever the sub-report stands, no row prints over it.
TEST_F(SubReportBandsTest, ASubReportsRowsPushedDownByAGrownTextKeepOffThePageFooter) {
  struct Case {
    const char* name;
    int kind;  // the band of the list that holds the sub-report
    int records;
  };
  const Case cases[] = {
      {"in the title", bkReportTitle, 1},
      {"in each record of the list", bkMasterData, 3},
      {"in the report footer", bkReportFooter, 1},
  };
  for (const Case& c : cases) {
    for (int footer = 20; footer <= 90; footer += 5) {
      SCOPED_TRACE(std::string(c.name) + ", page footer of " + std::to_string(footer));
      SetUp();
      Numbered(c.records);
      Band(bkReportTitle, 20, 20);
      TextAt(Page(), 20, X(0), "T", "PAGE#");
      Band(bkMasterData, 200, 20, "Dati");
      TextAt(Page(), 200, X(0), "R", "Prezzo");
      Band(bkReportFooter, 300, 20);
      TextAt(Page(), 300, X(0), "F", "SUM([Prezzo])");
      Counted("Sotto", 40);
      TkdPage& sub = *Pages().Add();
      // Right below the sub-report's rows.
      Band(bkPageFooter, 400, footer);
      TextAt(Page(), 400, X(300) + sub.LeftEdge(), "PF", "PAGE#");
      TkdBandView* rows = AddBand(sub, bkMasterData, 50, 40, "Sotto");
      rows->Options = boStretch;
      TkdMemoView* grown = TextAt(sub, 50, sub.LeftEdge(), "S", "LINE#");
      grown->Options = moStretch;
      grown->Lines.Add("S2=[LINE#]");
      grown->Lines.Add("S3=[LINE#]");
      TextAt(sub, 72, sub.LeftEdge(), "P", "LINE#");
      const int top = c.kind == bkReportTitle ? 20 : c.kind == bkMasterData ? 200 : 300;
      AddSubReport(Page(), 1, X(300), top);
      Build();
      SCOPED_TRACE(Listed(Texts()));
      EXPECT_EQ(ValuesOf("R"), Range(1, c.records));
      EXPECT_EQ(ValuesOf("P").size(), size_t(40 * c.records));
      EXPECT_EQ(ValuesOf("PF"), Range(1, PageCount()));
      ExpectNothingPrintedOver();
      TearDown();
    }
  }
}

// A title's sub-report of several columns whose rows run past the first
// page: on the next page every column of its rows starts below what that
// page prints at its top (the page header, the column header), as its first
// column there does and as any band on a new page starts.
TEST_F(SubReportBandsTest, ATitlesSubReportColumnsGoOnBelowTheNextPagesHeaders) {
  struct Case {
    const char* name;
    int subColumns;
    bool pageHeader, columnHeader;
  };
  const Case cases[] = {
      {"two columns under a column header", 2, false, true},
      {"two columns under a page header", 2, true, false},
      {"three columns under a page header and a column header", 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(3);
    Band(bkReportTitle, 20, 20);
    TextAt(Page(), 20, X(0), "T", "PAGE#");
    const int sub = CountedSubPage(400, "S");
    Page(sub).ColumnCount = c.subColumns;
    Pages().CreateBands();
    const int stride = Page(sub).ColumnWidth + Page(sub).ColumnGap;
    Pages().FreeBands();
    AddSubReport(Page(), sub, X(100), 20);
    // The headers' texts stand where each of the sub-report's columns goes
    // on on a later page: from the page's left edge.
    for (int k = 0; k < c.subColumns; ++k) {
      if (c.pageHeader) TextAt(Page(), 60, X(k * stride), "PH", "PAGE#");
      if (c.columnHeader) TextAt(Page(), 80, X(k * stride), "CH", "PAGE#");
    }
    if (c.pageHeader) Band(bkPageHeader, 60, 20);
    if (c.columnHeader) Band(bkColumnHeader, 80, 20);
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    Build();
    SCOPED_TRACE(Listed(Texts()));
    ASSERT_GT(PageCount(), 2);
    EXPECT_EQ(ValuesOf("S"), Range(1, 400));
    EXPECT_EQ(ValuesOf("R"), Range(1, 3));
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// A column header whose sub-report rows leave it taller than the room below
// where the page's columns start (a title's rows ran far down the page)
// sends the list to a new page instead of to a next column too low for it:
// the build goes on, every row printed once, nothing over anything else.
// The title's rows end at heights 40 pixels apart on the second page, one
// of them within the column header's rows of its bottom.
TEST_F(SubReportBandsTest, AColumnHeaderWithSubReportRowsGoesToANewPageWhenTheNextColumnIsTooLow) {
  for (int titleRows = 86; titleRows <= 110; titleRows += 2) {
    SCOPED_TRACE("title rows " + std::to_string(titleRows));
    SetUp();
    Numbered(80);
    Page().ColumnCount = 2;
    Band(bkReportTitle, 20, 20);
    TextAt(Page(), 20, X(0), "T", "PAGE#");
    AddSubReport(Page(), CountedSubPage(titleRows, "S"), X(100), 20);
    Band(bkColumnHeader, 60, 20);
    TextAt(Page(), 60, X(0), "CH", "PAGE#");
    AddSubReport(Page(), CountedSubPage(3, "C"), X(100), 60);
    Band(bkMasterData, 100, 20, "Dati");
    TextAt(Page(), 100, X(0), "R", "Prezzo");
    Build();
    SCOPED_TRACE(Listed(Texts()));
    EXPECT_EQ(ValuesOf("S"), Range(1, titleRows));
    EXPECT_EQ(ValuesOf("R"), Range(1, 80));
    ExpectNothingPrintedOver();
    TearDown();
  }
}

// Sub-report pages that lead back to themselves would print each other
// without end: the build ends with an error naming the page, and the next
// build of the same report, or of the report put right, is as a fresh one.
// A page that only prints itself is never built, and a sub-report naming no
// page ends the build with the list-index error, as they always have.
TEST_F(SubReportBandsTest, SubReportPagesThatLeadBackToThemselvesEndTheBuild) {
  struct Case {
    const char* name;
    // Where the sub-report objects point: (page, page it prints) pairs.
    std::vector<std::pair<int, int>> links;
    const char* error;  // in the build error; none: built
  };
  const Case cases[] = {
      {"a sub-report page printing itself", {{0, 1}, {1, 1}}, "\rLa pagina del sottoreport stampa se stessa: 2"},
      {"two sub-report pages printing each other",
       {{0, 1}, {1, 2}, {2, 1}},
       "\rLa pagina del sottoreport stampa se stessa: 2"},
      {"a page that only prints itself", {{0, 0}}, nullptr},
      {"a sub-report naming no page", {{0, 5}}, "\rErrore. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Numbered(2);
    int pages = 1;
    for (const auto& [from, to] : c.links) pages = std::max({pages, from + 1, to + 1});
    if (pages > 5) pages = 1;
    while (Pages().Count() < pages) Pages().Add();
    for (int p = 0; p < Pages().Count(); ++p) {
      AddBand(Page(p), p == 0 ? bkReportTitle : bkMasterData, 20, 20, p == 0 ? "" : "Dati");
      TextAt(Page(p), 20, Page(p).LeftEdge(), "P" + std::to_string(p), "LINE#");
    }
    for (const auto& [from, to] : c.links) AddSubReport(Page(from), to, 100, 20);
    for (int build = 0; build < 2; ++build) {
      const bool built = report_->PrepareReport();
      if (c.error) {
        EXPECT_FALSE(built);
        EXPECT_THAT(std::string(Engine().BuildErrorText), ::testing::HasSubstr(c.error));
      } else {
        EXPECT_TRUE(built) << Engine().BuildErrorText;
        EXPECT_EQ(PageCount(), 0);
      }
    }
    if (c.links.size() > 1) {
      // Put right: the last sub-report page prints a page of its own.
      TkdPage& leaf = *Pages().Add();
      AddBand(leaf, bkMasterData, 20, 20, "Dati");
      TextAt(leaf, 20, leaf.LeftEdge(), "Z", "LINE#");
      TkdPage& last = Page(c.links.back().first);
      for (int i = 0; i < last.ObjectCount(); ++i)
        if (auto* view = dynamic_cast<TkdSubReportView*>(last.Object(i))) view->SubPage = Pages().Count() - 1;
      Build();
      EXPECT_EQ(ValuesOf("P0"), std::vector<long long>{1});
      EXPECT_FALSE(ValuesOf("Z").empty());
    }
    TearDown();
  }
}

}  // namespace
