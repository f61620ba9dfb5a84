// Reports of several template pages, the later ones going on on the last
// prepared page of the one before: small templates built in code through
// PrepareReport and read back from what their prepared pages show. Along a
// chain of pages of mixed columns, papers and footers, no text prints over
// another, above the top margin or off its sheet; every record prints once,
// in order, with its own values; a page carries at most one page footer; no
// build fails for want of room a page has; a title that goes on over a
// break leaves the page and column headers to it; and a second build, or one
// in two passes, gives the same pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bands_fixture.h"
#include "engine/pages/PreparedPages.h"
#include "platform/data/ClientDataSet.h"
#include "shown_texts.h"

namespace {

// One text a prepared page shows, "key=value", and where.
struct ChainText {
  int page = 0;
  std::string key, value;
  TRect bounds;
  bool operator==(const ChainText& o) const {
    return page == o.page && key == o.key && value == o.value && bounds.Left == o.bounds.Left &&
           bounds.Top == o.bounds.Top && bounds.Right == o.bounds.Right && bounds.Bottom == o.bounds.Bottom;
  }
};

std::ostream& operator<<(std::ostream& os, const ChainText& t) {
  return os << t.key << "=" << t.value << "@" << t.page + 1 << "(" << t.bounds.Left << "," << t.bounds.Top << "-"
            << t.bounds.Right << "," << t.bounds.Bottom << ")";
}

std::string Shown(const std::vector<ChainText>& texts) {
  std::ostringstream all;
  for (const ChainText& t : texts) all << t << " ";
  return all.str();
}

class PageChainTest : public BuildStateTest {
 protected:
  void SetUp() override {
    BuildStateTest::SetUp();
    report_->ShowProgress = false;
  }
  void TearDown() override {
    BuildStateTest::TearDown();
    data_.clear();
  }

  // A data source of records 1..count over a client data set of the same
  // name: Id, Nota ("<prefix>1.<Id>") and, withPrice, Prezzo (Id * 10).
  void Source(const std::string& name, int count, const std::string& prefix, bool withPrice = true) {
    auto data = std::make_unique<TClientDataSet>();
    data->SetName(name);
    data->FieldDefs().Add("Id", ftInteger);
    data->FieldDefs().Add("Nota", ftString, 400);
    if (withPrice) data->FieldDefs().Add("Prezzo", ftInteger);
    data->CreateDataSet();
    for (int k = 1; k <= count; ++k) {
      data->Append();
      data->FieldByName("Id")->SetAsInteger(k);
      data->FieldByName("Nota")->SetAsString(prefix + "1." + std::to_string(k));
      if (withPrice) data->FieldByName("Prezzo")->SetAsInteger(k * 10);
      data->Post();
    }
    data->First();
    auto source = std::make_unique<TkdDBDataSet>();
    source->SetName(name);
    source->SetDataSet(data.get());
    report_->DataSources->AddObject(name, std::move(source));
    data_.push_back(std::move(data));
  }

  // A further template page; continues: it goes on on the page before.
  TkdPage& NextPage(bool continues, int columns = 1) {
    TkdPage& page = *Pages().Add();
    page.ContinuePrevPage = continues ? -1 : 0;
    page.ColumnCount = columns;
    return page;
  }
  // A band with one text "key=[expression]" at its top, dx right of the
  // page's left margin.
  TkdMemoView* Band(TkdPage& page, int kind, int top, int height, const std::string& key,
                    const std::string& expression, const AnsiString& source = "", int dx = 0) {
    AddBand(page, kind, top, height, source);
    return Text(page, top, dx, key, expression);
  }
  TkdMemoView* Text(TkdPage& page, int top, int dx, const std::string& key, const std::string& expression) {
    TkdMemoView* memo = AddMemo(page, page.LeftEdge() + dx, top, 60, 20);
    memo->Lines.Add(key + "=[" + expression + "]");
    return memo;
  }
  // A template page printed as a sub-report: a row "S=[LINE#]" of 20
  // pixels in a frame for each of rows records of a source without fields.
  // With fillList, filler rows follow them.
  int SubPage(int rows, bool fillList = false) {
    TkdPage& sub = *Pages().Add();
    const AnsiString name = "Sotto" + std::to_string(Pages().Count());
    LoggingSource* source = AddSource(name);
    source->RangeEnd = reCount;
    source->RangeEndCount = rows;
    Band(sub, bkMasterData, 50, 20, "S", "LINE#", name)->BorderLines = frAll;
    if (fillList) sub.Objects.Get(0)->Options = boFillList;
    return Pages().Count() - 1;
  }

  // The room between a page's top and bottom edges as a build sees them
  // (its page footer counted).
  int Room(int pageIndex) {
    Pages().CreateBands();
    const int room = Page(pageIndex).BottomEdge() - Page(pageIndex).TopEdge();
    Pages().FreeBands();
    return room;
  }

  // Builds the report; every text of every prepared page, page by page in
  // the order drawn.
  std::vector<ChainText> Build() {
    EXPECT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
    EXPECT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
    std::vector<ChainText> texts;
    const TkdEMFPages& pages = *report_->EMFPages;
    for (int p = 0; p < pages.Count(); ++p)
      for (const ShownText& t : ShownTexts(*pages.Pages(p))) {
        ChainText shown{p, t.text, "", t.bounds};
        if (const size_t eq = t.text.find('='); eq != std::string::npos) {
          shown.key = t.text.substr(0, eq);
          shown.value = t.text.substr(eq + 1);
        }
        texts.push_back(shown);
      }
    return texts;
  }
  int PageCount() const { return report_->EMFPages->Count(); }

  // The invariants of every report here: each text whole and on its sheet,
  // within its margins and clear of every other; the records of each key
  // of rows (key -> count) once each and in order; at most one page footer
  // "PF" on a page, and that page's number.
  void ExpectSound(const std::vector<ChainText>& texts, const std::map<std::string, int>& rows) {
    const TkdEMFPages& pages = *report_->EMFPages;
    for (const ChainText& t : texts) {
      EXPECT_FALSE(emf::IsEmptyBounds(t.bounds)) << t << " has no room";
      // Every text here is one line of the same font.
      EXPECT_EQ(t.bounds.Height(), texts.front().bounds.Height()) << t << " cut off";
      const TMetafile& sheet = *pages.Pages(t.page)->Metafile;
      EXPECT_GE(t.bounds.Left, 0) << t << " off the sheet";
      EXPECT_LE(t.bounds.Right, sheet.Width()) << t << " off the sheet " << sheet.Width();
      EXPECT_LE(t.bounds.Bottom, sheet.Height()) << t << " off the sheet " << sheet.Height();
      // Every page here has the default margins.
      EXPECT_GE(t.bounds.Top, Page().Margins.Top) << t << " above the top margin";
      EXPECT_LE(t.bounds.Bottom, sheet.Height() - Page().Margins.Bottom) << t << " below the bottom margin";
    }
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const ChainText& a = texts[i];
        const ChainText& b = texts[j];
        if (a.page != b.page || emf::IsEmptyBounds(a.bounds) || emf::IsEmptyBounds(b.bounds)) continue;
        const bool apart = a.bounds.Right < b.bounds.Left || b.bounds.Right < a.bounds.Left ||
                           a.bounds.Bottom < b.bounds.Top || b.bounds.Bottom < a.bounds.Top;
        EXPECT_TRUE(apart) << a << " over " << b;
      }
    for (const auto& [key, count] : rows) {
      std::vector<std::string> shown, expected;
      for (const ChainText& t : texts)
        if (t.key == key) shown.push_back(t.value);
      for (int k = 1; k <= count; ++k) expected.push_back(std::to_string(k));
      EXPECT_EQ(shown, expected) << "the records of " << key;
    }
    std::map<int, int> footers;
    for (const ChainText& t : texts)
      if (t.key == "PF") {
        ++footers[t.page];
        EXPECT_EQ(t.value, std::to_string(t.page + 1)) << t;
      }
    for (const auto& [page, count] : footers) EXPECT_EQ(count, 1) << "page footers on page " << page + 1;
  }

  static std::vector<ChainText> Keyed(const std::vector<ChainText>& texts, const std::string& key) {
    std::vector<ChainText> keyed;
    for (const ChainText& t : texts)
      if (t.key == key) keyed.push_back(t);
    return keyed;
  }

  std::vector<std::unique_ptr<TClientDataSet>> data_;
};

// What a case expects beyond the invariants: the records of each row key,
// and a check of its own.
struct ChainCase {
  const char* name;
  std::function<std::map<std::string, int>()> make;
  std::function<void(const std::vector<ChainText>&)> check;
};

TEST_F(PageChainTest, ChainsOfPagesPrintWithinTheirSheetsOnceAndAlike) {
  // Page A: a page header, a title of the height that leaves `left` pixels
  // below its 3 rows of 30 on its only page.
  auto pageA = [this](int left, bool footer = false) {
    Source("Dati", 3, "a");
    TkdPage& a = Page();
    Band(a, bkPageHeader, 20, 20, "PA", "PAGE#");
    if (footer) Band(a, bkPageFooter, 900, 20, "PF", "PAGE#");
    const int room = Room(0);
    Band(a, bkMasterData, 60, 30, "A", "Id", "Dati");
    Band(a, bkReportTitle, 100, room - 20 - 3 * 30 - left, "AT", "PAGE#");
  };
  // A with its page footer on its last page, then B and C going on on it,
  // 3 records each but c of C (rows of 20 pixels, which meet A's footer);
  // B with no page footer or one it does not print on its last page; C
  // with one of its own or none.
  enum class Footer { None, NotOnLast };
  auto chainOfThree = [this](Footer middle, int c, bool lastFooter) {
    Source("Dati", 3, "a");
    Band(Page(), bkMasterData, 60, 30, "A", "Id", "Dati");
    Band(Page(), bkPageFooter, 900, 20, "PF", "PAGE#");
    TkdPage& b = NextPage(true);
    Source("Altri", 3, "b");
    Band(b, bkMasterData, 60, 30, "B", "Id", "Altri");
    if (middle == Footer::NotOnLast) {
      Band(b, bkPageFooter, 900, 40, "PF", "PAGE#");
      b.PageFooterOnLast = 0;
    }
    TkdPage& third = NextPage(true);
    Source("Terzi", c, "c");
    Band(third, bkMasterData, 60, 20, "C", "Id", "Terzi");
    if (lastFooter) Band(third, bkPageFooter, 900, 30, "PF", "PAGE#");
  };
  // A of 5 records on A4 in one orientation, B of 40 going on on it in the
  // other, with a text at each side of its rows.
  auto otherPaper = [this](uint8_t first, uint8_t second) {
    Page().ChangePaper(9, 0, 0, first);
    Source("Dati", 5, "a");
    Band(Page(), bkMasterData, 60, 30, "A", "Id", "Dati");
    TkdPage& b = NextPage(true);
    b.ChangePaper(9, 0, 0, second);
    Source("Altri", 40, "b");
    Band(b, bkMasterData, 60, 30, "BL", "Id", "Altri");
    Text(b, 60, b.RightEdge() - b.LeftEdge() - 60, "BR", "Id");
  };
  const std::vector<ChainCase> cases = {
      {"a title in columns that the room left on the shared page cannot hold",
       [&] {
         pageA(18);
         TkdPage& b = NextPage(true, 3);
         Source("Altri", 40, "b");
         Band(b, bkReportTitle, 20, 60, "BT", "PAGE#");
         Band(b, bkColumnHeader, 100, 20, "CH", "PAGE#");
         Band(b, bkMasterData, 200, 30, "B", "Id", "Altri");
         return std::map<std::string, int>{{"A", 3}, {"B", 40}};
       },
       [&](const std::vector<ChainText>& texts) {
         // Once at the head of every column that shows B's rows, below the
         // title.
         const int columnWidth = (Page(1).RightEdge() - Page(1).LeftEdge()) / 3;
         std::map<std::pair<int, int>, std::vector<ChainText>> headers, rows;
         auto column = [&](const ChainText& t) {
           return std::pair{t.page, (t.bounds.Left - Page(1).LeftEdge()) / columnWidth};
         };
         for (const ChainText& t : Keyed(texts, "CH")) headers[column(t)].push_back(t);
         for (const ChainText& t : Keyed(texts, "B")) rows[column(t)].push_back(t);
         EXPECT_EQ(headers.size(), rows.size());
         for (const auto& [where, shown] : rows) {
           ASSERT_EQ(headers[where].size(), 1u) << "page " << where.first + 1 << " column " << where.second;
           EXPECT_LT(headers[where][0].bounds.Bottom, shown[0].bounds.Top);
         }
         const std::vector<ChainText> title = Keyed(texts, "BT");
         ASSERT_EQ(title.size(), 1u);
         EXPECT_LT(title[0].bounds.Bottom, headers.begin()->second[0].bounds.Top);
       }},
      {"a title in one column, with a page header on its first page, that the room left cannot hold",
       [&] {
         pageA(18);
         TkdPage& b = NextPage(true);
         Source("Altri", 40, "b");
         Band(b, bkReportTitle, 20, 60, "BT", "PAGE#");
         Band(b, bkPageHeader, 100, 20, "PB", "PAGE#");
         Band(b, bkColumnHeader, 140, 20, "CH", "PAGE#");
         Band(b, bkMasterData, 200, 30, "B", "Id", "Altri");
         return std::map<std::string, int>{{"A", 3}, {"B", 40}};
       },
       [&](const std::vector<ChainText>& texts) {
         // Page and column header once on every page of B's rows.
         std::set<int> rowPages;
         for (const ChainText& t : Keyed(texts, "B")) rowPages.insert(t.page);
         for (const char* key : {"PB", "CH"}) {
           std::map<int, int> perPage;
           for (const ChainText& t : Keyed(texts, key)) ++perPage[t.page];
           for (int page : rowPages) EXPECT_EQ(perPage[page], 1) << key << " on page " << page + 1;
         }
       }},
      {"a column footer whose sub-report rows the room left cannot hold",
       [&] {
         pageA(108);
         TkdPage& b = NextPage(true);
         Source("Altri", 5, "b");
         Band(b, bkMasterData, 200, 30, "B", "Id", "Altri");
         Band(b, bkColumnFooter, 300, 20, "CF", "PAGE#");
         AddSubReport(b, SubPage(6), b.LeftEdge() + 70, 300);
         return std::map<std::string, int>{{"A", 3}, {"B", 5}};
       },
       [&](const std::vector<ChainText>& texts) {
         // Every column footer with its six rows.
         EXPECT_EQ(Keyed(texts, "S").size(), 6 * Keyed(texts, "CF").size());
         EXPECT_FALSE(Keyed(texts, "CF").empty());
       }},
      {"a column header that the room left on the shared page cannot hold",
       [&] {
         // A leaves 50 pixels: B's column footer fits there, its column
         // header above it does not.
         pageA(50);
         TkdPage& b = NextPage(true);
         Source("Altri", 5, "b");
         Band(b, bkColumnHeader, 100, 40, "CH", "PAGE#");
         Band(b, bkMasterData, 200, 30, "B", "Id", "Altri");
         Band(b, bkColumnFooter, 300, 20, "CF", "PAGE#");
         return std::map<std::string, int>{{"A", 3}, {"B", 5}};
       },
       [&](const std::vector<ChainText>& texts) {
         // B's footer only below B's header and rows: none on A's page.
         const std::vector<ChainText> footers = Keyed(texts, "CF");
         ASSERT_EQ(footers.size(), 1u);
         ASSERT_EQ(Keyed(texts, "CH").size(), 1u);
         EXPECT_EQ(footers[0].page, Keyed(texts, "CH")[0].page);
         EXPECT_EQ(footers[0].page, Keyed(texts, "B")[0].page);
       }},
      {"a plain column footer taller than the room left",
       [&] {
         pageA(40);
         TkdPage& b = NextPage(true);
         Source("Altri", 5, "b");
         Band(b, bkMasterData, 200, 30, "B", "Id", "Altri");
         AddBand(b, bkColumnFooter, 300, 60);
         Text(b, 300, 0, "CF", "PAGE#");
         Text(b, 335, 0, "CF2", "PAGE#");
         return std::map<std::string, int>{{"A", 3}, {"B", 5}};
       },
       [&](const std::vector<ChainText>& texts) {
         EXPECT_EQ(Keyed(texts, "CF").size(), Keyed(texts, "CF2").size());
       }},
      {"a page footer of the page that goes on, below where the page before ended",
       [&] {
         // A fills its page with filler rows down to its group footer at its
         // bottom limit (it has no page footer); B's page footer would stand
         // above that.
         Source("Dati", 3, "a");
         TkdPage& a = Page();
         TkdBandView* rows = AddBand(a, bkMasterData, 100, 20, "Dati");
         rows->Options = boFillList;
         Text(a, 100, 0, "A", "Id")->BorderLines = frAll;
         Band(a, bkMasterFooter, 200, 25, "AF", "PAGE#");
         TkdPage& b = NextPage(true);
         Source("Altri", 5, "b");
         Band(b, bkMasterData, 200, 30, "B", "Id", "Altri");
         Band(b, bkColumnFooter, 300, 20, "CF", "PAGE#");
         Band(b, bkPageFooter, 900, 35, "PF", "PAGE#");
         return std::map<std::string, int>{{"A", 3}, {"B", 5}};
       },
       [&](const std::vector<ChainText>& texts) {
         EXPECT_EQ(Keyed(texts, "CF").size(), 1u);
         for (const ChainText& t : Keyed(texts, "PF")) EXPECT_GT(t.page, 0) << t << " on A's page";
       }},
      {"a chain of three whose middle page has no page footer",
       [&] {
         chainOfThree(Footer::None, 60, false);
         return std::map<std::string, int>{{"A", 3}, {"B", 3}, {"C", 60}};
       },
       [&](const std::vector<ChainText>& texts) { EXPECT_EQ(Keyed(texts, "PF").size(), 1u); }},
      {"a chain of three whose middle page prints no page footer on its last page",
       [&] {
         chainOfThree(Footer::NotOnLast, 60, false);
         return std::map<std::string, int>{{"A", 3}, {"B", 3}, {"C", 60}};
       },
       [&](const std::vector<ChainText>& texts) { EXPECT_EQ(Keyed(texts, "PF").size(), 1u); }},
      {"a chain of three whose last page has a page footer of its own",
       [&] {
         chainOfThree(Footer::None, 3, true);
         return std::map<std::string, int>{{"A", 3}, {"B", 3}, {"C", 3}};
       },
       [&](const std::vector<ChainText>& texts) {
         ASSERT_EQ(PageCount(), 1);
         EXPECT_EQ(Keyed(texts, "PF").size(), 1u);
       }},
      {"a page after one that ended in its second column, below the page before's short footer",
       [&] {
         // B goes on on A's page down to A's short page footer, fills its
         // first column there and ends in its second; its own page footer
         // is taller than A's, so its own bottom edge stands above the foot
         // of its first column. C must not start in that column there.
         const int room = Room(0);
         Source("Dati", 3, "a");
         Band(Page(), bkMasterData, 60, 30, "A", "Id", "Dati");
         Band(Page(), bkPageFooter, 900, 20, "PF", "PAGE#");
         TkdPage& b = NextPage(true, 2);
         Source("Altri", room / 30 + 3, "b");
         Band(b, bkMasterData, 60, 30, "B", "Id", "Altri");
         Band(b, bkPageFooter, 900, 100, "BF", "PAGE#");
         TkdPage& c = NextPage(true);
         Source("Terzi", 3, "c");
         Band(c, bkMasterData, 60, 30, "C", "Id", "Terzi");
         return std::map<std::string, int>{{"A", 3}, {"B", room / 30 + 3}, {"C", 3}};
       },
       [&](const std::vector<ChainText>& texts) {
         const std::vector<ChainText> b = Keyed(texts, "B");
         ASSERT_FALSE(b.empty());
         for (const ChainText& t : Keyed(texts, "C")) EXPECT_GT(t.page, b.back().page) << t;
       }},
      {"a landscape page that goes on on a portrait one",
       [&] {
         otherPaper(0, 1);
         return std::map<std::string, int>{{"A", 5}, {"BL", 40}, {"BR", 40}};
       },
       nullptr},
      {"a portrait page that goes on on a landscape one",
       [&] {
         otherPaper(1, 0);
         return std::map<std::string, int>{{"A", 5}, {"BL", 40}, {"BR", 40}};
       },
       nullptr},
      {"a stretched band measured after another page's band",
       [&] {
         Source("Dati", 1, "a");
         Band(Page(), bkMasterData, 60, 30, "AN", "Nota", "Dati");
         TkdPage& b = NextPage(true);
         Source("Altri", 1, "b");
         AddBand(b, bkMasterData, 60, 30, "Altri")->Options = boStretch;
         Text(b, 60, 0, "BN", "Nota")->Options = moStretch;
         return std::map<std::string, int>{};
       },
       [&](const std::vector<ChainText>& texts) {
         ASSERT_EQ(Keyed(texts, "AN").size(), 1u);
         ASSERT_EQ(Keyed(texts, "BN").size(), 1u);
         EXPECT_EQ(Keyed(texts, "AN")[0].value, "a1.1");
         EXPECT_EQ(Keyed(texts, "BN")[0].value, "b1.1");
       }},
      {"a stretched band printed first, reading a field only its own source has",
       [&] {
         Source("Dati", 2, "a");
         AddBand(Page(), bkMasterData, 60, 30, "Dati")->Options = boStretch;
         Text(Page(), 60, 0, "A", "Id")->Options = moStretch;
         Text(Page(), 60, 70, "AP", "Prezzo");
         TkdPage& b = NextPage(true);
         Source("Altri", 2, "b", false);
         Band(b, bkMasterData, 60, 30, "B", "Id", "Altri");
         return std::map<std::string, int>{{"A", 2}, {"B", 2}};
       },
       [&](const std::vector<ChainText>& texts) {
         std::vector<std::string> prices;
         for (const ChainText& t : Keyed(texts, "AP")) prices.push_back(t.value);
         EXPECT_THAT(prices, ::testing::ElementsAre("10", "20"));
       }},
      {"a stretched band before a report footer that holds a sub-report",
       [&] {
         Source("Dati", 1, "a");
         AddBand(Page(), bkMasterData, 60, 30, "Dati")->Options = boStretch;
         Text(Page(), 60, 0, "A", "Id")->Options = moStretch;
         AddBand(Page(), bkReportFooter, 200, 30);
         AddSubReport(Page(), SubPage(1), Page().LeftEdge(), 200);
         return std::map<std::string, int>{{"A", 1}, {"S", 1}};
       },
       nullptr},
      {"a page after one whose table row went on to a page of its own",
       [&] {
         // A's one row holds a table of two columns, the second past the
         // right margin: it goes on on a second page.
         Source("Dati", 1, "a");
         TkdPage& a = Page();
         Band(a, bkMasterData, 60, 30, "A", "Id", "Dati");
         Source("Colonne", 2, "t");
         const int width = (a.RightEdge() - a.LeftEdge()) / 2;
         AddTableBand(a, bkTableData, a.LeftEdge() + width / 2, width, "Colonne");
         Text(a, 60, width / 2 + 5, "T", "Id");
         Band(a, bkPageFooter, 900, 20, "PF", "PAGE#");
         TkdPage& b = NextPage(true);
         Source("Altri", 3, "b");
         Band(b, bkPageHeader, 20, 20, "PB", "PAGE#");
         Band(b, bkMasterData, 60, 30, "B", "Id", "Altri");
         return std::map<std::string, int>{{"A", 1}, {"T", 2}, {"B", 3}};
       },
       [&](const std::vector<ChainText>& texts) {
         ASSERT_FALSE(Keyed(texts, "PB").empty());
         for (const ChainText& t : Keyed(texts, "PB")) EXPECT_EQ(t.value, std::to_string(t.page + 1)) << t;
       }},
      {"a title whose text stands in the table column over a master list",
       [&] {
         // A master list of one record below a title whose text stands in
         // the table column: the title prints a table row.
         Source("Dati", 1, "a");
         TkdPage& a = Page();
         AddBand(a, bkReportTitle, 20, 40);
         Text(a, 22, 240, "T", "Id");
         Band(a, bkMasterData, 80, 30, "A", "Id", "Dati");
         Source("Colonne", 1, "t");
         AddTableBand(a, bkTableData, a.LeftEdge() + 235, 120, "Colonne");
         return std::map<std::string, int>{{"A", 1}};
       },
       [&](const std::vector<ChainText>& texts) {
         // The title's one cell, showing the table's record; a rebuild or
         // a second pass found the master's one record used up and lost it.
         std::vector<std::string> cells;
         for (const ChainText& t : Keyed(texts, "T")) cells.push_back(t.value);
         EXPECT_THAT(cells, ::testing::ElementsAre("1"));
       }},
      {"a split band measured after another page's band",
       [&] {
         Source("Dati", 5, "a");
         Band(Page(), bkMasterData, 60, 30, "A", "Id", "Dati");
         TkdPage& b = NextPage(true);
         Source("Altri", 3, "b");
         AddBand(b, bkMasterData, 60, 30, "Altri")->Options = boSplit;
         Text(b, 60, 0, "B", "Id");
         return std::map<std::string, int>{{"A", 5}, {"B", 3}};
       },
       nullptr},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::map<std::string, int> rows = c.make();
    const std::vector<ChainText> texts = Build();
    SCOPED_TRACE("shown: " + Shown(texts));
    ExpectSound(texts, rows);
    if (c.check) c.check(texts);
    // The same pages again, and in two passes.
    EXPECT_EQ(Build(), texts) << "second build";
    report_->DoublePass = -1;
    EXPECT_EQ(Build(), texts) << "in two passes";
    TearDown();
  }
}

}  // namespace

namespace {

// A title that goes on over a page or column break (split, or by the rows of
// its sub-report), on a page of its own or one that goes on on the page
// before: the break prints the page and column headers where the next page
// or column starts, they do not print a second time below the title's end,
// and the rows and columns after the title start below it.
TEST_F(PageChainTest, ATitleThatBreaksLeavesTheHeadersToTheBreak) {
  struct Case {
    bool continues;
    int columns;
    bool subReport;  // the title's sub-report goes on to the next page, else its split text
    bool fillList;   // filler rows follow the sub-report's rows down to the page's end
  };
  for (const Case c : {Case{false, 1, false, false}, Case{false, 3, false, false}, Case{true, 1, false, false},
                       Case{true, 3, false, false}, Case{false, 2, true, false}, Case{false, 2, true, true}}) {
    SCOPED_TRACE(std::string(c.continues ? "going on on the page before, " : "") + std::to_string(c.columns) +
                 " columns" + (c.subReport ? ", sub-report" : "") + (c.fillList ? " with filler rows" : ""));
    SetUp();
    TkdPage* page = &Page();
    if (c.continues) {
      Source("Dati", 3, "a");
      Band(Page(), bkMasterData, 60, 30, "A", "Id", "Dati");
      page = &NextPage(true, c.columns);
    }
    page->ColumnCount = c.columns;
    const int columnWidth = (page->RightEdge() - page->LeftEdge()) / c.columns;
    std::string last = "T70";
    int records = 3;
    if (c.subReport) {
      // 60 rows of 20 pixels, each across the line between the columns
      // (with filler rows, in the first column, which the rows of the
      // second start beside), then rows that fill both columns of the next
      // page.
      AddBand(*page, bkReportTitle, 100, 40);
      AddSubReport(*page, SubPage(60, c.fillList), page->LeftEdge() + (c.fillList ? 0 : columnWidth - 30), 100);
      last = "S";
      records = 80;
    } else {
      // 70 lines: more than a column holds.
      AddBand(*page, bkReportTitle, 100, 40)->Options = boStretch | boSplit;
      TkdMemoView* title = AddMemo(*page, page->LeftEdge(), 100, 60, 20);
      title->Options = moStretch;
      for (int l = 1; l <= 70; ++l) title->Lines.Add("T" + std::to_string(l));
    }
    Band(*page, bkPageHeader, 20, 20, "PH", "PAGE#");
    Band(*page, bkColumnHeader, 50, 20, "CH", "PAGE#");
    Source("Altri", records, "b");
    Band(*page, bkMasterData, 200, 20, "B", "Id", "Altri");
    const std::vector<ChainText> texts = Build();
    SCOPED_TRACE("shown: " + Shown(texts));
    std::map<std::string, int> rows{{"B", records}};
    if (c.subReport) rows["S"] = 60;
    ExpectSound(texts, rows);
    // At most one page header a page, one column header a column.
    auto column = [&](const ChainText& t) { return (t.bounds.Left - page->LeftEdge()) / columnWidth; };
    std::map<std::pair<int, int>, int> pageHeaders, columnHeaders;
    for (const ChainText& t : Keyed(texts, "PH")) ++pageHeaders[{t.page, 0}];
    for (const ChainText& t : Keyed(texts, "CH")) ++columnHeaders[{t.page, column(t)}];
    for (const auto& headers : {pageHeaders, columnHeaders})
      for (const auto& [where, count] : headers)
        EXPECT_EQ(count, 1) << "page " << where.first + 1 << " column " << where.second;
    // The rows of the title's page and column below its last line.
    const ChainText end = Keyed(texts, last).back();
    for (const ChainText& t : Keyed(texts, "B")) {
      EXPECT_GE(t.page, end.page) << t;
      if (t.page == end.page && column(t) == column(end)) { EXPECT_GT(t.bounds.Top, end.bounds.Bottom) << t; }
    }
    EXPECT_EQ(Build(), texts) << "second build";
    TearDown();
  }
}

}  // namespace
