// Where a band meets the end of a page or column: small list reports built
// for real through PrepareReport and read back from what their prepared
// pages show. Whatever meets the end (a plain, stretched or split band, a
// band holding a sub-report or a table row, a header or column footer with
// a sub-report, filler rows), the pages hold no text over another, nothing
// of a flowing band below the bottom limit, every row once, totals that add
// up, and the page and column footers where they belong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/fill/BandPrinting.h"
#include "engine/fill/ProgressForm.h"
#include "listreport_fixture.h"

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

// What a report of the tests below should show beyond the invariants every
// report keeps.
struct Expected {
  int records = 0;        // "R" rows, numbered 1..records by their price
  int subRows = 0;        // "S" rows a record prints through its sub-report
  // Or, for a sub-report with groups, what it prints after each row, in
  // order ("GH=1", "S1", "GC=2" ...).
  std::vector<std::string> subTexts;
  // What the column footer's own sub-report prints below it, in order, where
  // it prints the rows' sub-report page too (keys as for subTexts).
  std::vector<std::string> footerTexts;
  // The sub-report texts print before each row instead (a group header's).
  bool subBeforeRow = false;
  int splitLines = 0;     // lines "L2".."Ln" of a split text after its "R" line
  int tableCells = 0;     // "C" cells of each record's table row
  bool cellsBesideRow = false;  // on the row's page, level with it
  bool pageHeader = false;
  bool columnFooter = false;
  bool pageFooter = false;
  bool reportFooter = false;
};

class PageEndTest : public ListReportTest {
 protected:
  void SetUp() override {
    ListReportTest::SetUp();
    edgesTaken_ = false;
    left_ = Page().LeftEdge();
    top_ = Page().TopEdge();
    // With the page footer of 20 pixels of the reports here (TakeEdges takes
    // it again once the report is made).
    limit_ = Page().BottomEdge() - 20;
  }
  void TearDown() override {
    ListReportTest::TearDown();
    subData_.reset();
  }
  // An x on the template page, dx to the right of the left margin.
  int X(int dx) const { return left_ + dx; }

  // The page's edges as a build sees them (its page footer counted).
  void TakeEdges() {
    Pages().CreateBands();
    limit_ = Page().BottomEdge();
    columnWidth_ = Page().ColumnWidth;
    Pages().FreeBands();
    edgesTaken_ = true;
  }

  // Records priced 1..count: a row's price names it.
  void Numbered(int count) {
    std::vector<int> prices;
    for (int k = 1; k <= count; ++k) prices.push_back(k);
    Rows(prices);
  }

  // A template page printed as a sub-report: a master data band of 20
  // pixels a row over a counted source of rows records, "key=[LINE#]" in a
  // frame; with fillList, filler rows follow its records.
  int SubPage(int rows, bool fillList = false, const std::string& key = "S") {
    TkdPage& sub = *Pages().Add();
    const AnsiString name = "Sotto" + std::to_string(Pages().Count());
    LoggingSource* source = AddSource(name);
    source->RangeEnd = reCount;
    source->RangeEndCount = rows;
    TkdBandView* band = AddBand(sub, bkMasterData, 50, 20, name);
    if (fillList) band->Options = boFillList;
    TkdMemoView* memo = AddMemo(sub, sub.LeftEdge(), 50, 60, 20);
    memo->Lines.Add(key + "=[LINE#]");
    memo->BorderLines = frAll;
    return Pages().Count() - 1;
  }

  // The data of the sub-reports with groups: "Sotto" (Gruppo, Prezzo),
  // four records in three groups, the first of two.
  void SubData() {
    subData_ = std::make_unique<TClientDataSet>();
    subData_->SetName("Sotto");
    subData_->FieldDefs().Add("Gruppo", ftInteger);
    subData_->FieldDefs().Add("Prezzo", ftInteger);
    subData_->CreateDataSet();
    for (const auto& [group, price] : {std::pair{1, 1}, {1, 2}, {2, 3}, {3, 4}}) {
      subData_->Append();
      subData_->FieldByName("Gruppo")->SetAsInteger(group);
      subData_->FieldByName("Prezzo")->SetAsInteger(price);
      subData_->Post();
    }
    subData_->First();
    auto held = std::make_unique<TkdDBDataSet>();
    held->SetName("Sotto");
    held->SetDataSet(subData_.get());
    report_->DataSources->AddObject("Sotto", std::move(held));
  }
  // A page of groups over "Sotto": group header "GH=[Gruppo]", rows
  // "S=[Prezzo]" in a frame (with fillList followed by filler rows), group
  // footer "GC=[COUNT()]" and "GS=[SUM([Prezzo])]", master footer
  // "MS=[SUM([Prezzo])]".
  void GroupedPage(TkdPage& page, bool fillList) {
    const int x = page.LeftEdge();
    AddBand(page, bkGroupHeader, 20, 20)->FormatText = "[Gruppo]";
    Text(page, 20, x, 60, "GH", "Gruppo");
    TkdBandView* rows = AddBand(page, bkMasterData, 50, 20, "Sotto");
    if (fillList) rows->Options = boFillList;
    Text(page, 50, x, 60, "S", "Prezzo")->BorderLines = frAll;
    AddBand(page, bkGroupFooter, 80, 20);
    Text(page, 80, x, 60, "GC", "COUNT()");
    Text(page, 80, x + 65, 60, "GS", "SUM([Prezzo])");
    AddBand(page, bkMasterFooter, 110, 20);
    Text(page, 110, x, 60, "MS", "SUM([Prezzo])");
  }
  // What the page of groups shows built as the report itself, in order.
  std::vector<std::string> GroupedPageAsReport(bool fillList) {
    SetUp();
    SubData();
    GroupedPage(Page(), fillList);
    Build();
    std::vector<std::string> shown;
    for (int p = 0; p < PageCount(); ++p)
      for (const auto& [key, value] : Values(p)) shown.push_back(SubText(key, value));
    TearDown();
    return shown;
  }
  static std::string SubText(const std::string& key, long long value) {
    return key == "S" ? "S" + std::to_string(value) : key + "=" + std::to_string(value);
  }
  static bool IsSubKey(const std::string& key) {
    return key == "S" || key == "GH" || key == "GC" || key == "GS" || key == "MS";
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

  int ColumnOf(const PageText& t) const {
    return columnWidth_ > 0 ? std::max(0, (t.bounds.Left - left_) / columnWidth_) : 0;
  }

  // The invariants of every report here, and what e expects of it.
  void ExpectPagesRight(const Expected& e) {
    ASSERT_TRUE(edgesTaken_);
    const std::vector<PageText> texts = Texts();
    std::ostringstream all;
    for (const PageText& t : texts) all << t << " ";
    SCOPED_TRACE("shown: " + all.str());

    // No text over another.
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const PageText& a = texts[i];
        const PageText& b = texts[j];
        if (a.page != b.page) continue;
        const bool apart = a.bounds.Right < b.bounds.Left || b.bounds.Right < a.bounds.Left ||
                           a.bounds.Bottom < b.bounds.Top || b.bounds.Bottom < a.bounds.Top;
        EXPECT_TRUE(apart) << a << " over " << b;
      }
    // Nothing but the page footer below the bottom limit, and nothing cut
    // off: every text here is one line of the same font.
    for (const PageText& t : texts) {
      if (t.key != "PF") { EXPECT_LT(t.bounds.Bottom, limit_) << t << " below the limit " << limit_; }
      EXPECT_EQ(t.bounds.Height(), texts.front().bounds.Height()) << t << " cut off";
    }

    // Every row once, in order; its sub-report rows, split lines and table
    // cells with it.
    long long sum = 0;
    int rows = 0;
    std::map<std::pair<int, int>, int> columnFooters;  // per page and column
    std::map<std::pair<int, int>, int> lowestFlow;     // per page and column
    std::set<std::pair<int, int>> rowColumns;          // the columns that show rows
    std::map<int, int> pageFooters, pageHeaders;
    std::vector<std::string> afterRow;  // what followed the current row
    // Per page and column: where its column footer stands, and what the
    // footer's sub-report printed below it.
    std::map<std::pair<int, int>, int> footerTop;
    std::map<std::pair<int, int>, std::vector<std::string>> footerTexts;
    PageText rowText{};
    auto closeRow = [&] {
      if (rows > 0) {
        // Lines of a split text and rows of a sub-report in order, table
        // cells wherever the row's page put them among them.
        std::vector<std::string> lines, subRows;
        int cells = 0;
        for (const std::string& item : afterRow) {
          if (item == "C")
            ++cells;
          else if (item[0] == 'L')
            lines.push_back(item);
          else
            subRows.push_back(item);
        }
        std::vector<std::string> expectedLines, expectedRows = e.subTexts;
        // What a row's group header prints comes after the row before it.
        if (e.subBeforeRow && rows == e.records) expectedRows.clear();
        for (int l = 2; l <= e.splitLines + 1; ++l) expectedLines.push_back("L" + std::to_string(l));
        for (int r = 1; r <= e.subRows; ++r) expectedRows.push_back("S" + std::to_string(r));
        EXPECT_EQ(lines, expectedLines) << "after row " << rows;
        EXPECT_EQ(subRows, expectedRows) << "after row " << rows;
        EXPECT_EQ(cells, e.tableCells) << "after row " << rows;
      }
      afterRow.clear();
    };
    for (const PageText& t : texts) {
      const std::pair<int, int> where{t.page, ColumnOf(t)};
      if (t.key == "R") {
        if (rows == 0 && e.subBeforeRow) { EXPECT_EQ(afterRow, e.subTexts) << "before the first row"; }
        closeRow();
        rowText = t;
        ++rows;
        EXPECT_EQ(t.value, rows) << t;
        sum += t.value;
      } else if (IsSubKey(t.key) && footerTop.count(where) && t.bounds.Top >= footerTop[where]) {
        // Printed by the column footer's sub-report.
        footerTexts[where].push_back(SubText(t.key, t.value));
        continue;
      } else if (IsSubKey(t.key)) {
        afterRow.push_back(SubText(t.key, t.value));
      } else if (t.key.size() >= 2 && t.key[0] == 'L' && t.hasValue) {
        afterRow.push_back(t.key);
      } else if (t.key == "C") {
        afterRow.push_back("C");
        if (e.cellsBesideRow) {
          EXPECT_EQ(t.page, rowText.page) << t << " beside " << rowText;
          EXPECT_EQ(t.bounds.Top, rowText.bounds.Top) << t << " beside " << rowText;
        }
      } else if (t.key == "CF") {
        EXPECT_EQ(t.value, sum) << t << ": the rows printed before it";
        ++columnFooters[where];
        // Below what its column shows.
        EXPECT_LE(lowestFlow[where], t.bounds.Top) << t;
        footerTop[where] = t.bounds.Top;
        continue;
      } else if (t.key == "PF") {
        EXPECT_EQ(t.value, t.page + 1) << t;
        ++pageFooters[t.page];
        continue;
      } else if (t.key == "PH") {
        EXPECT_EQ(t.value, t.page + 1) << t;
        ++pageHeaders[t.page];
      } else if (t.key == "F") {
        EXPECT_EQ(t.value, sum) << t;
        EXPECT_EQ(t.page, PageCount() - 1) << t;
      }
      if (t.key != "F" && t.key != "C") lowestFlow[where] = std::max(lowestFlow[where], t.bounds.Bottom);
      if (t.key == "R" || IsSubKey(t.key) || t.key[0] == 'L') rowColumns.insert(where);
    }
    closeRow();
    EXPECT_EQ(rows, e.records);
    for (int p = 0; p < PageCount(); ++p) {
      if (e.pageFooter) { EXPECT_EQ(pageFooters[p], 1) << "page footers on page " << p + 1; }
      if (e.pageHeader) { EXPECT_EQ(pageHeaders[p], 1) << "page headers on page " << p + 1; }
    }
    if (e.columnFooter) {
      // One column footer in every column that shows rows.
      for (const auto& where : rowColumns)
        EXPECT_EQ(columnFooters[where], 1) << "page " << where.first + 1 << " column " << where.second;
      for (const auto& [where, count] : columnFooters) EXPECT_EQ(count, 1) << "page " << where.first + 1;
    }
    if (!e.footerTexts.empty()) {
      for (const auto& [where, count] : columnFooters)
        EXPECT_EQ(footerTexts[where], e.footerTexts) << "below the column footer of page " << where.first + 1
                                                     << " column " << where.second;
    }
    if (e.reportFooter) {
      EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const PageText& t) { return t.key == "F"; }), 1);
    }
  }

  // The kinds of band that meet the end of a page in the reports below:
  // each record prints "R=[Prezzo]" at the band's top, and
  enum class RowKind {
    Plain,           // a band of 30 pixels
    Stretched,       // a stretched band: a stretched text of three lines (R, L2, L3)
    Split,           // a stretched band that splits: a text of splitLines lines (R, L2, ...)
    SubReport,       // a band holding a sub-report of subRows rows ("S") beside R
    TableRow,        // a band whose table row prints three cells ("C") beside R
    SplitTable,      // a band that splits, holding a table row
    SplitSubReport,  // a band that splits, holding a sub-report
    GroupSubReport,  // a band holding a sub-report whose page has groups (GroupedPage)
    // A group footer after every row ("G=[Prezzo]" heads each row's group)
    // holding a sub-report whose page has groups.
    GroupFooterSubReport,
    // A group header before every row holding a sub-report whose page has
    // groups.
    GroupHeaderSubReport,
    // A band holding a sub-report whose page of two records prints, in each,
    // a sub-report whose page has groups.
    NestedGroupSubReport,
  };
  struct ListTemplate {
    RowKind kind = RowKind::Plain;
    int records = 3;
    int columns = 1;
    int titleHeight = 0;   // none when 0
    int columnFooter = 0;  // its height, none when 0
    int splitLines = 8;
    int subRows = 4;
    bool subFill = false;  // the sub-report's rows are followed by filler rows
    bool pageFooter = true;
    // The column footer holds a sub-report of the rows' own sub-report page.
    bool footerSharesSubPage = false;
    // What the page of groups shows as a report (the kinds with groups).
    std::vector<std::string> groupedTexts;
  };

  // A text "key=[expression]" of the given width at x, y on page.
  TkdMemoView* Text(TkdPage& page, int top, int x, int width, const std::string& key, const std::string& expression) {
    TkdMemoView* memo = AddMemo(page, x, top, width, 20);
    memo->Lines.Add(key + "=[" + expression + "]");
    return memo;
  }
  using ListReportTest::Text;

  // A list report of numbered records: page header "PH", the rows, column
  // footer "CF" and report footer "F" with the total, page footer "PF".
  Expected MakeList(const ListTemplate& t) {
    TkdPage& page = Page();
    page.ColumnCount = t.columns;
    Numbered(t.records);
    Expected e;
    e.records = t.records;
    e.pageHeader = e.pageFooter = e.reportFooter = true;
    if (t.titleHeight > 0) {
      Band(bkReportTitle, 3000, t.titleHeight)->Name = "Titolo";
      Text(page, 3000, X(0), 60, "T", "PAGE#");
    }
    Band(bkPageHeader, 20, 20)->Name = "Testata";
    Text(page, 20, X(0), 60, "PH", "PAGE#");
    TkdBandView* rows = Band(bkMasterData, 100, t.kind == RowKind::Plain ? 30 : 20, "Dati");
    rows->Name = "Righe";
    TkdMemoView* row = Text(page, 100, X(0), 60, "R", "Prezzo");
    // A text of splitLines lines (R, L2, ...) in a stretched band that
    // splits.
    auto splitText = [&] {
      rows->Options = boStretch | boSplit;
      row->Options = moStretch;
      for (int l = 2; l <= t.splitLines; ++l) row->Lines.Add("L" + std::to_string(l) + "=[Prezzo]");
      e.splitLines = t.splitLines - 1;
    };
    int subPage = -1;
    auto subReport = [&] {
      subPage = SubPage(t.subRows, t.subFill);
      AddSubReport(page, subPage, X(70), 100);
      e.subRows = t.subRows;
    };
    // Beside the row: at the right of a page of one column, within the
    // row's column on a page of more.
    auto tableRow = [&] {
      LoggingSource* source = AddSource("Tabella");
      source->RangeEnd = reCount;
      source->RangeEndCount = 1;
      const int x = X(t.columns > 1 ? 100 : 600);
      AddTableBand(page, bkTableHeader, x, 35);
      AddTableBand(page, bkTableData, x + 35, 35, "Tabella");
      AddTableBand(page, bkTableFooter, x + 70, 35);
      for (int c = 0; c < 3; ++c) AddMemo(page, x + 35 * c + 2, 100, 30, 20)->Lines.Add("C");
      e.tableCells = 3;
    };
    switch (t.kind) {
      case RowKind::Plain:
        break;
      case RowKind::Stretched:
        rows->Options = boStretch;
        row->Options = moStretch;
        row->Lines.Add("L2=[Prezzo]");
        row->Lines.Add("L3=[Prezzo]");
        e.splitLines = 2;
        break;
      case RowKind::Split:
        splitText();
        break;
      case RowKind::SubReport:
        rows->Height = 40;
        subReport();
        break;
      case RowKind::SplitSubReport:
        splitText();
        subReport();
        break;
      case RowKind::TableRow:
        tableRow();
        e.cellsBesideRow = true;
        break;
      case RowKind::SplitTable:
        splitText();
        tableRow();
        break;
      case RowKind::GroupSubReport:
        rows->Height = 40;
        SubData();
        GroupedPage(*Pages().Add(), t.subFill);
        subPage = Pages().Count() - 1;
        AddSubReport(page, subPage, X(70), 100);
        e.subTexts = t.groupedTexts;
        break;
      case RowKind::GroupFooterSubReport:
      case RowKind::GroupHeaderSubReport: {
        const bool footer = t.kind == RowKind::GroupFooterSubReport;
        Band(bkGroupHeader, 70, footer ? 20 : 25)->FormatText = "[Prezzo]";
        if (footer) {
          Text(page, 70, X(200), 60, "G", "Prezzo");
          Band(bkGroupFooter, 130, 25);
        }
        SubData();
        GroupedPage(*Pages().Add(), t.subFill);
        subPage = Pages().Count() - 1;
        AddSubReport(page, subPage, X(70), footer ? 130 : 70);
        e.subTexts = t.groupedTexts;
        e.subBeforeRow = !footer;
        break;
      }
      case RowKind::NestedGroupSubReport: {
        rows->Height = 40;
        TkdPage& middle = *Pages().Add();
        LoggingSource* source = AddSource("Medio");
        source->RangeEnd = reCount;
        source->RangeEndCount = 2;
        AddBand(middle, bkMasterData, 50, 20, "Medio");
        const int middleIndex = Pages().Count() - 1;
        SubData();
        GroupedPage(*Pages().Add(), t.subFill);
        subPage = Pages().Count() - 1;
        // At the left of the middle page's rows: its x adds to theirs.
        AddSubReport(middle, subPage, 0, 50);
        AddSubReport(page, middleIndex, X(70), 100);
        e.subTexts = t.groupedTexts;
        e.subTexts.insert(e.subTexts.end(), t.groupedTexts.begin(), t.groupedTexts.end());
        break;
      }
    }
    if (t.columnFooter > 0) {
      Band(bkColumnFooter, 400, t.columnFooter)->Name = "PiedeColonna";
      Text(page, 400, X(0), 60, "CF", "SUM([Prezzo])");
      e.columnFooter = true;
      if (t.footerSharesSubPage) {
        AddSubReport(page, subPage, X(70), 400);
        e.footerTexts = t.groupedTexts;
        for (int r = 1; r <= e.subRows; ++r) e.footerTexts.push_back("S" + std::to_string(r));
      }
    }
    Band(bkReportFooter, 450, 20)->Name = "Chiusura";
    Text(page, 450, X(0), 60, "F", "SUM([Prezzo])");
    if (t.pageFooter) {
      Band(bkPageFooter, 500, 20)->Name = "PiedePagina";
      Text(page, 500, X(0), 60, "PF", "PAGE#");
    }
    e.pageFooter = t.pageFooter;
    TakeEdges();
    return e;
  }
  int Room() const { return limit_ - top_; }
  // The texts of a key, in the order shown.
  std::vector<PageText> All(const std::string& key) const {
    std::vector<PageText> found;
    for (const PageText& t : Texts())
      if (t.key == key) found.push_back(t);
    return found;
  }

  bool edgesTaken_ = false;
  int top_ = 0, limit_ = 0, left_ = 0, columnWidth_ = 0;
  std::unique_ptr<TClientDataSet> subData_;
};

}  // namespace

namespace {

// The faults where a band meets the end of a page, one case each: what the
// report must show, beyond the invariants every report keeps.
TEST_F(PageEndTest, EachBandThatMeetsTheEndOfAPagePrintsWholeAndInItsPlace) {
  struct Case {
    const char* name;
    // Makes the template; returns what the report should show.
    std::function<Expected()> make;
    // Further checks of the pages.
    std::function<void()> check;
  };
  // A header of 30 pixels holding a sub-report of five rows "HS", below a
  // title that leaves 40 pixels: it goes whole to the next page.
  auto headerBelowATallTitle = [this](int kind) {
    return [this, kind] {
      ListTemplate list;
      // 40 pixels are left below the title and the page header before it.
      list.titleHeight = Room() - (kind == bkPageHeader ? 40 : 60);
      Expected e = MakeList(list);
      TkdPage& page = Page();
      if (kind == bkPageHeader) {
        // The list's page header, 30 pixels tall.
        for (int i = 0; i < page.ObjectCount(); ++i)
          if (auto* band = dynamic_cast<TkdBandView*>(page.Object(i)); band && band->BandKind() == bkPageHeader)
            band->Height = 30;
        e.pageHeader = false;
        AddSubReport(page, SubPage(5, false, "HS"), X(70), 20);
      } else {
        Band(bkColumnHeader, 40, 30)->Name = "TestataColonna";
        Text(page, 40, X(0), 60, "H", "PAGE#");
        AddSubReport(page, SubPage(5, false, "HS"), X(70), 40);
      }
      return e;
    };
  };
  auto headerOnThePageAfterTheTitle = [this] {
    ASSERT_EQ(PageCount(), 2);
    const auto rows = All("HS");
    ASSERT_EQ(rows.size(), 5u);
    for (const PageText& r : rows) EXPECT_EQ(r.page, 1) << r;
    const auto headers = All(All("H").empty() ? "PH" : "H");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].page, 1);
  };
  // Every page shows its column footer's three rows "FS" below it.
  auto footerRowsOnEveryPage = [this] {
    ASSERT_GE(PageCount(), 2);
    std::map<std::pair<int, int>, int> perColumn;
    for (const PageText& r : All("FS")) ++perColumn[{r.page, ColumnOf(r)}];
    for (const PageText& f : All("CF")) EXPECT_EQ((perColumn[{f.page, ColumnOf(f)}]), 3) << f;
  };
  auto columnFooterHolding = [this](int columns) {
    return [this, columns] {
      ListTemplate list;
      list.records = 150;
      list.columns = columns;
      list.columnFooter = 25;
      Expected e = MakeList(list);
      AddSubReport(Page(), SubPage(3, false, "FS"), X(70), 400);
      return e;
    };
  };
  const Case cases[] = {
      {"page header with a sub-report, below a tall title", headerBelowATallTitle(bkPageHeader),
       headerOnThePageAfterTheTitle},
      {"column header with a sub-report, below a tall title", headerBelowATallTitle(bkColumnHeader),
       headerOnThePageAfterTheTitle},
      {"column footer with a sub-report", columnFooterHolding(1), footerRowsOnEveryPage},
      {"column footer with a sub-report, three columns", columnFooterHolding(3), footerRowsOnEveryPage},
      {"sub-report rows in a data band, with a column footer",
       [this] {
         ListTemplate list;
         list.kind = RowKind::SubReport;
         list.records = 2;
         list.subRows = 60;
         list.columnFooter = 40;
         return MakeList(list);
       },
       nullptr},
      {"filler rows of a sub-report, with a column footer",
       [this] {
         ListTemplate list;
         list.kind = RowKind::SubReport;
         list.records = 1;
         list.subRows = 2;
         list.subFill = true;
         list.columnFooter = 40;
         list.pageFooter = false;
         return MakeList(list);
       },
       [this] { EXPECT_LT(LowestInk(0), limit_); }},
      {"a sub-report outside every band going on to the next page",
       [this] {
         ListTemplate list;
         list.records = 2;
         list.columnFooter = 30;
         Expected e = MakeList(list);
         AddSubReport(Page(), SubPage(70, false, "OS"), X(70), 600);
         // What lies outside every band prints before the page header.
         e.pageHeader = false;
         return e;
       },
       [this] { EXPECT_EQ(All("OS").size(), 70u); }},
      {"a split band across a page break, with a column footer",
       [this] {
         ListTemplate list;
         list.kind = RowKind::Split;
         list.records = 2;
         list.splitLines = 70;
         list.columnFooter = 30;
         return MakeList(list);
       },
       nullptr},
      {"a split band across column breaks, with a column footer",
       [this] {
         ListTemplate list;
         list.kind = RowKind::Split;
         list.records = 2;
         list.columns = 3;
         list.splitLines = 150;
         list.columnFooter = 30;
         return MakeList(list);
       },
       nullptr},
      {"a table row in a split band that fits",
       [this] {
         ListTemplate list;
         list.kind = RowKind::SplitTable;
         list.records = 2;
         list.splitLines = 3;
         return MakeList(list);
       },
       nullptr},
      {"a table row in a split band across a page break",
       [this] {
         ListTemplate list;
         list.kind = RowKind::SplitTable;
         list.records = 3;
         list.splitLines = 40;
         list.columnFooter = 30;
         return MakeList(list);
       },
       nullptr},
      {"a table row in a band whose sub-report goes on to the next page",
       [this] {
         ListTemplate list;
         list.kind = RowKind::TableRow;
         list.records = 2;
         list.columnFooter = 30;
         Expected e = MakeList(list);
         AddSubReport(Page(), SubPage(60), X(70), 100);
         e.subRows = 60;
         return e;
       },
       nullptr},
      {"a last page shared with a page that continues it, whose footer it asks for",
       [this] {
         ListTemplate list;
         Expected e = MakeList(list);
         Page().PageFooterOnLast = 0;
         TkdPage& next = *Pages().Add();
         next.ContinuePrevPage = -1;
         next.PageFooterOnLast = -1;
         AddBand(next, bkReportTitle, 20, 20);
         Text(next, 20, X(0), 60, "T", "PAGE#");
         AddBand(next, bkPageFooter, 500, 20);
         Text(next, 500, X(0), 60, "PF", "PAGE#");
         return e;
       },
       [this] {
         ASSERT_EQ(PageCount(), 1);
         EXPECT_EQ(All("T").size(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const Expected e = c.make();
    Build();
    ExpectPagesRight(e);
    if (c.check) c.check();
    TearDown();
  }
}

}  // namespace

namespace {

// A build that ends early, in any way, leaves nothing that changes the next
// one: a table row under way, a sub-report whose rows wait for the next
// page. Each case builds a report whole, then once more ending early inside
// such a print, then whole again: the last build shows what the first did.
TEST_F(PageEndTest, ABuildEndedEarlyLeavesNothingForTheNext) {
  struct Case {
    const char* name;
    RowKind kind;
    // Ends the build at the n-th text drawn; how it ends.
    enum class End { PageLimit, OutOfMemory, HandlerThrows, Cancel } end;
  };
  const Case cases[] = {
      {"a table row meeting the page limit on its continuation page", RowKind::TableRow, Case::End::PageLimit},
      {"memory running out in a table row", RowKind::TableRow, Case::End::OutOfMemory},
      {"a handler failing in a table row", RowKind::TableRow, Case::End::HandlerThrows},
      {"Cancel in a table row", RowKind::TableRow, Case::End::Cancel},
      {"a handler failing while nested sub-report rows wait for the next page", RowKind::SubReport,
       Case::End::HandlerThrows},
      {"memory running out while nested sub-report rows wait for the next page", RowKind::SubReport,
       Case::End::OutOfMemory},
      // The column footer prints the page whose rows wait for the next page.
      {"a handler failing while the column footer prints the waiting sub-report page", RowKind::GroupSubReport,
       Case::End::HandlerThrows},
      {"memory running out while the column footer prints the waiting sub-report page", RowKind::GroupSubReport,
       Case::End::OutOfMemory},
      {"Cancel while the column footer prints the waiting sub-report page", RowKind::GroupSubReport,
       Case::End::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ListTemplate list;
    list.kind = c.kind;
    list.records = 2;
    list.columnFooter = 20;
    const bool shared = c.kind == RowKind::GroupSubReport;
    if (shared) {
      // The first row's sub-report of 14 rows of 20 meets the room kept for
      // the column footer, which prints as many, halfway.
      list.footerSharesSubPage = true;
      list.titleHeight = Room() - 2 * 280 + 140 - 20;
    }
    MakeList(list);
    std::string failOn;
    if (shared) {
      failOn = "GH";
    } else if (c.kind == RowKind::TableRow) {
      // A table of four records: wider than the page, the row goes on on a
      // page of its own.
      const TkdDataSourceList& sources = *report_->DataSources;
      static_cast<TkdDataset*>(sources.Objects(sources.IndexOf("Tabella")))->RangeEndCount = 4;
      failOn = "C";
    } else {
      // The sub-report's page holds a band whose own sub-report has more
      // rows than a page: they wait for the next page while the page breaks.
      TkdPage& middle = Page(1);
      AddSubReport(middle, SubPage(80, false, "N"), middle.LeftEdge() + 70, 50);
      failOn = "PH";
    }
    int drawn = 0;
    int failAt = 0;
    report_->OnDrawObject = [&](TkdView* view) {
      const auto* memo = dynamic_cast<const TkdMemoView*>(view);
      if (!memo || memo->RenderPass == 1 || memo->Lines.Count() == 0) return;
      if (memo->Lines.Strings(0).rfind(failOn, 0) != 0 || ++drawn != failAt) return;
      switch (c.end) {
        case Case::End::OutOfMemory:
          throw std::bad_alloc();
        case Case::End::HandlerThrows:
          throw std::runtime_error("gestore guasto");
        case Case::End::Cancel:
          Engine().ProgressForm->Button1()->click();
          break;
        case Case::End::PageLimit:
          break;
      }
    };
    auto pages = [this] {
      std::vector<std::string> shown;
      for (const PageText& t : Texts()) {
        std::ostringstream os;
        os << t;
        shown.push_back(os.str());
      }
      return shown;
    };

    Build();
    const std::vector<std::string> whole = pages();
    ASSERT_GE(PageCount(), 2);

    drawn = 0;
    failAt = 2;
    if (shared) {
      // The footer's first group header; the first row's rows go on on the
      // next page.
      const std::vector<PageText> texts = Texts();
      const auto footer = std::find_if(texts.begin(), texts.end(), [](const PageText& t) { return t.key == "CF"; });
      ASSERT_NE(footer, texts.end());
      failAt = 1 + int(std::count_if(texts.begin(), footer, [](const PageText& t) { return t.key == "GH"; }));
      const auto next = std::find_if(footer, texts.end(), [](const PageText& t) { return t.page == 1; });
      ASSERT_NE(next, texts.end());
      ASSERT_NE(next + 1, texts.end());
      EXPECT_EQ(next->key, "PH");
      EXPECT_TRUE(IsSubKey((next + 1)->key)) << *(next + 1);
    }
    const TkdBuildLimits limits = Engine().BuildLimits;
    if (c.end == Case::End::PageLimit) Engine().BuildLimits.Pages = 1;
    report_->ShowProgress = c.end == Case::End::Cancel;
    if (c.end == Case::End::HandlerThrows) {
      EXPECT_THROW(report_->PrepareReport(), std::runtime_error);
    } else {
      bool built = true;
      EXPECT_NO_THROW(built = report_->PrepareReport());
      EXPECT_FALSE(built);
    }
    Engine().BuildLimits = limits;
    report_->ShowProgress = false;
    Engine().BuildErrorFlag = 0;

    drawn = 0;
    failAt = 0;
    Build();
    EXPECT_EQ(pages(), whole);
    TearDown();
  }
}

}  // namespace

namespace {

// Each kind of band that can meet the end of a page, moved across the
// bottom limit one pixel at a time (a title above it grows by a pixel a
// build), in one and in three columns, with and without a column footer
// (with and without rows of its own, or with rows of the very sub-report
// page the band prints): every position keeps the invariants, and a
// sub-report with groups prints after every row, and below every column
// footer, what its page shows built as the report.
TEST_F(PageEndTest, ABandMovedAcrossTheBottomLimitPixelByPixelKeepsEveryPageRight) {
  struct Kind {
    const char* name;
    RowKind kind;
    int reach;  // how far below its top the first record prints, at most
    bool subFill = false;
  };
  const Kind kinds[] = {
      {"plain", RowKind::Plain, 30},
      {"stretched", RowKind::Stretched, 50},
      {"split", RowKind::Split, 90},
      {"holding a sub-report", RowKind::SubReport, 80},
      {"holding a table row", RowKind::TableRow, 20},
      {"split, holding a table row", RowKind::SplitTable, 90},
      {"split, holding a sub-report", RowKind::SplitSubReport, 90},
      {"holding a sub-report with groups", RowKind::GroupSubReport, 280},
      {"holding a sub-report with groups and filler rows", RowKind::GroupSubReport, 280, true},
      {"a group footer holding a sub-report with groups", RowKind::GroupFooterSubReport, 300},
      {"a group header holding a sub-report with groups", RowKind::GroupHeaderSubReport, 300},
      {"holding a sub-report whose rows hold sub-reports with groups", RowKind::NestedGroupSubReport, 300},
  };
  for (const Kind& k : kinds) {
    const bool grouped = k.kind == RowKind::GroupSubReport || k.kind == RowKind::GroupFooterSubReport ||
                         k.kind == RowKind::GroupHeaderSubReport || k.kind == RowKind::NestedGroupSubReport;
    const std::vector<std::string> groupedTexts = grouped ? GroupedPageAsReport(k.subFill) : std::vector<std::string>{};
    const bool holdsSubReport = grouped || k.kind == RowKind::SubReport || k.kind == RowKind::SplitSubReport;
    for (const int columns : {1, 3}) {
      // No column footer, one of 25 pixels, one of 25 pixels whose
      // sub-report prints two rows of 20 below its text, and one whose
      // sub-report prints the rows' own sub-report page.
      struct Footer {
        int height, rows;
        bool shared;
      };
      for (const Footer footer : {Footer{0, 0, false}, Footer{25, 0, false}, Footer{25, 2, false}, Footer{25, 0, true}}) {
        if (footer.shared && !holdsSubReport) continue;
        if (footer.shared && k.subFill) {
          // A column footer has room for one column of rows: filler rows that
          // fill it before the first group's footer leave the next group
          // none, and the build says so.
          SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(columns) + " columns, shared column footer");
          SetUp();
          ListTemplate list;
          list.kind = k.kind;
          list.columns = columns;
          list.columnFooter = footer.height;
          list.footerSharesSubPage = true;
          list.subFill = true;
          list.groupedTexts = groupedTexts;
          MakeList(list);
          EXPECT_FALSE(report_->PrepareReport());
          EXPECT_THAT(std::string(Engine().BuildErrorText),
                      ::testing::HasSubstr(std::string(NoRoomForBandText) + ": PiedeColonna"));
          TearDown();
          continue;
        }
        SetUp();
        ListTemplate list;
        list.kind = k.kind;
        list.columns = columns;
        list.columnFooter = footer.height;
        list.footerSharesSubPage = footer.shared;
        list.splitLines = 5;
        list.subRows = 4;
        list.subFill = k.subFill;
        list.groupedTexts = groupedTexts;
        MakeList(list);
        // The room the column footer keeps.
        // The room the column footer keeps: its rows of 20 (a group footer's
        // two texts stand side by side).
        int footerRows = footer.rows;
        if (footer.shared)
          footerRows = grouped ? int(std::count_if(groupedTexts.begin(), groupedTexts.end(),
                                                   [](const std::string& t) { return t.rfind("GS=", 0) != 0; }))
                               : list.subRows;
        const int footerRoom = std::max(footer.height, 20 * footerRows);
        TearDown();
        // The first record starts at y: from where all of it fits above
        // the column footer to where none of it does.
        const int lowest = limit_ - footerRoom;
        for (int y = lowest - k.reach - 1; y <= lowest; ++y) {
          // Everything a sub-report with groups prints is 20 pixels tall:
          // where one of its rows ends at the limit, a pixel either side of
          // that, and midway, tell all the positions apart.
          if (grouped && (lowest - y) % 20 != 0 && (lowest - y) % 20 != 1 && (lowest - y) % 20 != 10 &&
              (lowest - y) % 20 != 19)
            continue;
          SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(columns) + " columns, column footer " +
                       std::to_string(footer.height) + " with " + std::to_string(footer.rows) + " rows" +
                       (footer.shared ? " of the rows' sub-report page" : "") + ", first record at " +
                       std::to_string(y));
          SetUp();
          list.titleHeight = y - top_ - 20;
          const Expected e = MakeList(list);
          if (footer.rows > 0) AddSubReport(Page(), SubPage(footer.rows, false, "FS"), X(70), 400);
          Build();
          ExpectPagesRight(e);
          const bool failed = HasFailure();
          TearDown();
          if (failed) return;
        }
      }
    }
  }
}

}  // namespace
