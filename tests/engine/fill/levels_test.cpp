// Data levels and table rows in reports built for real through PrepareReport
// and read back from their prepared pages: a master record is printed once
// whatever its details and sub-details print, a table row prints the same
// columns in every build and in both passes of a double pass, and a table
// row that goes on over a further page starts below what that page prints at
// its top. Each report is built twice in a row, with DoublePass off and on,
// and must show the same pages every time, with no text over another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "listreport_fixture.h"

namespace {

class LevelsTest : public ListReportTest {
 protected:
  struct Case {
    const char* name;
    std::function<void()> make;
    // The texts of each prepared page, top to bottom and left to right.
    std::vector<std::string> pages;
    // Or, for pages of many rows, what checks them.
    std::function<void()> check = nullptr;
  };

  // How often each text shows, over all pages.
  std::map<std::string, int> Counts() const {
    std::map<std::string, int> counts;
    for (int p = 0; p < report_->EMFPages->Count(); ++p)
      for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(p))) ++counts[t.text];
    return counts;
  }

  LoggingSource* Counted(const AnsiString& name, int count) {
    LoggingSource* source = AddSource(name);
    source->RangeEnd = reCount;
    source->RangeEndCount = count;
    return source;
  }
  // A band of the page whose top is top, and a text in a band at x.
  TkdBandView* BandAt(int kind, int top, int height, const AnsiString& source = "") {
    return AddBand(Page(), kind, top, height, source);
  }
  TkdMemoView* Label(int top, int x, const std::string& text, int width = 40) {
    TkdMemoView* memo = AddMemo(Page(), Page().LeftEdge() + x, top, width, 20);
    memo->Lines.Add(text);
    return memo;
  }

  // Each text that stands over another, or below the page footer ("PF="),
  // page by page.
  std::string Misplaced() const {
    std::ostringstream out;
    const TkdEMFPages& pages = *report_->EMFPages;
    for (int p = 0; p < pages.Count(); ++p) {
      const std::vector<ShownText> texts = ShownTexts(*pages.Pages(p));
      for (const ShownText& footer : texts) {
        if (footer.text.rfind("PF=", 0) != 0) continue;
        for (const ShownText& t : texts)
          if (&t != &footer && t.bounds.Bottom > footer.bounds.Top)
            out << "page " << p + 1 << ": " << t.text << " (" << t.bounds.Left << "," << t.bounds.Top
                << ") below the page footer\n";
      }
      for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
          const TRect& a = texts[i].bounds;
          const TRect& b = texts[j].bounds;
          if (emf::IsEmptyBounds(a) || emf::IsEmptyBounds(b)) continue;
          if (a.Right < b.Left || b.Right < a.Left || a.Bottom < b.Top || b.Bottom < a.Top) continue;
          out << "page " << p + 1 << ": " << texts[i].text << " (" << a.Left << "," << a.Top << ") over "
              << texts[j].text << " (" << b.Left << "," << b.Top << ")\n";
        }
    }
    return out.str();
  }

  // Builds each case twice in a row with DoublePass off, then twice with it
  // on: every build shows the case's pages, with no text over another nor
  // below the page footer.
  void ExpectPages(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SetUp();
      c.make();
      for (const bool doublePass : {false, true}) {
        report_->DoublePass = doublePass ? -1 : 0;
        for (int build = 1; build <= 2; ++build) {
          SCOPED_TRACE(std::string(c.name) + (doublePass ? ", double pass" : ", one pass") + ", build " +
                       std::to_string(build));
          ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
          if (c.check)
            c.check();
          else
            EXPECT_EQ(PreparedPageTexts(*report_->EMFPages), c.pages);
          EXPECT_EQ(Misplaced(), "");
        }
      }
      TearDown();
    }
  }
};

// Three data levels over counted sources: master "M" (LINE#), detail "D",
// sub-detail "S", with headers as asked, the master footer and, with
// PrintIfEmpty, COUNT() of the master records in the report footer.
TEST_F(LevelsTest, AMasterRecordPrintsOnceWhateverItsDetailsAndSubDetailsPrint) {
  struct Levels {
    int masters = 1;
    bool printIfEmpty = true;
    bool masterHeader = false;
    int detailHeaders = 0;
    // The sub-detail records of each master record.
    std::vector<int> subDetails = {0};
  };
  auto make = [this](const Levels& l) {
    return [this, l] {
      LoggingSource* master = Counted("M", l.masters);
      Counted("D", 1);
      LoggingSource* sub = Counted("S", 1);
      sub->OnCheckEOF = [master, l](TkdDataset* s, bool& eof) {
        eof = s->RecordIndex >= l.subDetails[size_t(master->RecordIndex) % l.subDetails.size()];
      };
      if (l.masterHeader) {
        BandAt(bkMasterHeader, 60, 20);
        Label(60, 0, "MH");
      }
      TkdBandView* m = BandAt(bkMasterData, 100, 20, "M");
      if (l.printIfEmpty) m->Options = boPrintIfEmpty;
      Label(100, 0, "M=[LINE#]");
      for (int h = 1; h <= l.detailHeaders; ++h) {
        BandAt(bkDetailHeader, 100 + 30 * h, 20);
        Label(100 + 30 * h, 0, "DH" + std::to_string(h));
      }
      BandAt(bkDetailData, 200, 20, "D");
      Label(200, 40, "D");
      BandAt(bkSubDetailData, 250, 20, "S");
      Label(250, 80, "S");
      BandAt(bkMasterFooter, 300, 20);
      Label(300, 0, "MF");
      if (l.printIfEmpty) {
        BandAt(bkReportFooter, 350, 20);
        Label(350, 0, "N=[COUNT()]", 80);
      }
    };
  };
  ExpectPages({
      {"no header", make({}), {"M=1 MF N=1"}},
      {"a master header", make({.masterHeader = true}), {"MH M=1 MF N=1"}},
      {"a detail header", make({.detailHeaders = 1}), {"M=1 MF N=1"}},
      {"two detail headers", make({.detailHeaders = 2}), {"M=1 MF N=1"}},
      {"sub-details for the second master", make({.masters = 2, .subDetails = {0, 1}}),
       {"M=1 M=2 D S MF N=2"}},
      {"without PrintIfEmpty", make({.masters = 2, .printIfEmpty = false, .detailHeaders = 2, .subDetails = {0, 1}}),
       {"M=1 DH1 DH2 D S MF"}},
  });
}

// A report title holding a table row: a column per record of the table's
// source while the master data have not begun.
TEST_F(LevelsTest, ATitlesTableRowPrintsItsColumnsInEveryBuildAndPass) {
  auto make = [this](bool masterOverDati) {
    return [this, masterOverDati] {
      Counted("T", 2);
      BandAt(bkReportTitle, 20, 20);
      AddTableBand(Page(), bkTableData, Page().LeftEdge() + 100, 50, "T");
      Label(20, 0, "TITLE");
      Label(20, 102, "C=[COLUMN#]");
      if (masterOverDati) {
        Rows({7});
        TkdDBDataSet* dati = static_cast<TkdDBDataSet*>(report_->DataSources->Objects(0));
        dati->RangeEnd = reCount;
        dati->RangeEndCount = 1;
      } else {
        Counted("M", 1);
      }
      BandAt(bkMasterData, 100, 20, masterOverDati ? "Dati" : "M");
      Label(100, 0, "M=[LINE#]");
      BandAt(bkPageFooter, 500, 20);
      Label(500, 0, "P=[PAGE#]");
    };
  };
  ExpectPages({
      {"a counted master", make(false), {"TITLE C=1 C=2 M=1 P=1"}},
      {"a master over a data set", make(true), {"TITLE C=1 C=2 M=1 P=1"}},
  });
}

// A title's table row prints its data columns while the master list has a
// record to start from: with no master list, or one with no records, the
// row holds its header and footer columns only. A sub-report page prints
// neither its title nor what that title holds, its table row and its own
// sub-reports included; its list prints below the object as ever.
TEST_F(LevelsTest, ATitlesTableRowHasDataColumnsOnlyOverAMasterListThatHasRecords) {
  // The title's row: header "H", data "C=[COLUMN#]" over two records, footer "F".
  auto titleRow = [this](TkdPage& page, int top) {
    Counted("T", 2);
    const int left = page.LeftEdge();
    AddBand(page, bkReportTitle, top, 20);
    AddTableBand(page, bkTableHeader, left + 50, 50);
    AddTableBand(page, bkTableData, left + 100, 50, "T");
    AddTableBand(page, bkTableFooter, left + 150, 50);
    AddMemo(page, left, top, 40, 20)->Lines.Add("TITLE");
    AddMemo(page, left + 52, top, 40, 20)->Lines.Add("H");
    AddMemo(page, left + 102, top, 40, 20)->Lines.Add("C=[COLUMN#]");
    AddMemo(page, left + 152, top, 40, 20)->Lines.Add("F");
  };
  auto onPage = [this, titleRow](int masters) {
    return [this, titleRow, masters] {
      titleRow(Page(), 20);
      if (masters < 0) return;
      Counted("M", masters);
      BandAt(bkMasterData, 100, 20, "M");
      Label(100, 0, "M=[LINE#]");
    };
  };
  // A master band "M=" whose sub-report page has the title's row (and, when
  // asked, a sub-report of a third page in its title) and a list "S=".
  auto inSubReport = [this, titleRow](bool titleSubReport) {
    return [this, titleRow, titleSubReport] {
      Counted("M", 1);
      BandAt(bkMasterData, 100, 20, "M");
      Label(100, 0, "M=[LINE#]");
      AddSubReport(Page(), 1, Page().LeftEdge() + 50, 100);
      TkdPage& sub = *Pages().Add();
      titleRow(sub, 20);
      Counted("S", 2);
      AddBand(sub, bkMasterData, 60, 20, "S");
      AddMemo(sub, sub.LeftEdge(), 60, 40, 20)->Lines.Add("S=[LINE#]");
      if (!titleSubReport) return;
      AddSubReport(sub, 2, sub.LeftEdge() + 200, 20);
      TkdPage& third = *Pages().Add();
      Counted("X", 1);
      AddBand(third, bkMasterData, 60, 20, "X");
      AddMemo(third, third.LeftEdge(), 60, 40, 20)->Lines.Add("X=[LINE#]");
    };
  };
  ExpectPages({
      {"a master list with a record", onPage(1), {"TITLE H C=1 C=2 F M=1"}},
      {"a master list with no records", onPage(0), {"TITLE H F"}},
      {"no master list", onPage(-1), {"TITLE H F"}},
      {"in a sub-report page's title", inSubReport(false), {"M=1 S=1 S=2"}},
      {"with a sub-report in that title", inSubReport(true), {"M=1 S=1 S=2"}},
  });
}

// A table row wider than the page goes on over a further page: there it
// starts below the page header that page prints at its top, and below the
// rows that went on there before it; a row that finds no room left there
// goes on over the next page.
TEST_F(LevelsTest, ATableRowGoingOnOverAFurtherPageStartsBelowWhatThatPageHolds) {
  struct Rows {
    int masters = 1;
    bool rowsHaveTable = false;
    bool headerOnFirst = false;
    int columns = 1;
  };
  // A title of 20 pixels with a table row of seven columns, four of which
  // fit on the page; a page header of 22 pixels; rows of 20 pixels, with
  // such a table row each when asked; a page footer.
  auto make = [this](const Rows& r) {
    return [this, r] {
      Page().PageHeaderOnFirst = r.headerOnFirst ? -1 : 0;
      Page().ColumnCount = r.columns;
      Counted("T", 7);
      const int span = Page().RightEdge() - Page().LeftEdge();
      BandAt(bkReportTitle, 20, 20);
      AddTableBand(Page(), bkTableData, Page().LeftEdge() + 40, span / 5, "T");
      Label(20, 0, "TITLE");
      Label(20, 42, "C=[COLUMN#]");
      BandAt(bkPageHeader, 60, 22);
      Label(60, 0, "PH=[PAGE#]");
      Counted("M", r.masters);
      BandAt(bkMasterData, 100, 20, "M");
      Label(100, 0, "M=[LINE#]");
      if (r.rowsHaveTable) Label(100, 42, "R=[COLUMN#]");
      BandAt(bkPageFooter, 500, 20);
      Label(500, 0, "PF=[PAGE#]");
    };
  };
  // Every row and every cell once, over the given number of prepared pages.
  auto once = [this](const Rows& r, int pages) {
    return [this, r, pages] {
      EXPECT_EQ(report_->EMFPages->Count(), pages);
      std::map<std::string, int> expected;
      for (int c = 1; c <= 7; ++c) {
        expected["C=" + std::to_string(c)] = 1;
        if (r.rowsHaveTable) expected["R=" + std::to_string(c)] = r.masters;
      }
      for (int m = 1; m <= r.masters; ++m) ++expected["M=" + std::to_string(m)];
      for (int p = 1; p <= pages; ++p) expected["PF=" + std::to_string(p)] = expected["PH=" + std::to_string(p)] = 1;
      expected["TITLE"] = 1;
      if (!r.headerOnFirst) expected.erase("PH=1");
      EXPECT_EQ(Counts(), expected);
    };
  };
  // The rows that fill the first page below the title.
  const int top = Page().TopEdge();
  const int full = (Page().BottomEdge() - 20 - top - 20) / 20;
  const Rows down = {.masters = full, .rowsHaveTable = true};
  const Rows twoColumns = {.masters = full + 10, .rowsHaveTable = true, .columns = 2};
  ExpectPages({
      {"the title's row", make({}), {"TITLE C=1 C=2 C=3 C=4 M=1 PF=1", "PH=2 C=5 C=6 C=7 PF=2"}},
      {"the title's row, the header on the first page", make({.headerOnFirst = true}),
       {"TITLE C=1 C=2 C=3 C=4 PH=1 M=1 PF=1", "PH=2 C=5 C=6 C=7 PF=2"}},
      {"the rows after it", make({.masters = 2, .rowsHaveTable = true}),
       {"TITLE C=1 C=2 C=3 C=4 M=1 R=1 R=2 R=3 R=4 M=2 R=1 R=2 R=3 R=4 PF=1",
        "PH=2 C=5 C=6 C=7 R=5 R=6 R=7 R=5 R=6 R=7 PF=2"}},
      // Below the header and the title's row the second page has no room
      // for the last row: it goes on over a third.
      {"rows down to the bottom", make(down), {}, once(down, 3)},
      // The rows of the second column go on below those of the first.
      {"two columns", make(twoColumns), {}, once(twoColumns, 3)},
  });
}

}  // namespace
