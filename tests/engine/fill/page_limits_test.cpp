// Small list reports at the limits of the page: bands that no page has room
// for, headers and footers taller than the page, long runs of columns, and
// the totals a report shows after Cancel. Each is built for real and read
// back from what its prepared pages show, with what PrepareReport answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "engine/fill/BandPrinting.h"
#include "engine/fill/ProgressForm.h"
#include "engine/model/BuildErrors.h"
#include "listreport_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What a build error reads for a band of kind caption named name on the
// first template page that no page has room for.
std::string NoRoomError(const std::string& name, const std::string& caption) {
  return "Si \xE8 verificato un errore durante la fase di preparazione\r"
         "Nessuna pagina ha spazio per la banda: " + name + "\rBanda: " + caption + "\rPagina: 1";
}

class PageLimitsTest : public ListReportTest {
 protected:
  void SetUp() override {
    ListReportTest::SetUp();
    drawn_.clear();
    report_->OnDrawObject = [this](TkdView* view) { NoteDrawn(view); };
  }
  // The keys of the texts drawn on the prepared pages, in order: what a
  // build that ends in an error had printed by then.
  void NoteDrawn(const TkdView* view) {
    const auto* memo = dynamic_cast<const TkdMemoView*>(view);
    if (!memo || memo->RenderPass == rpMeasure || !report_->FinalPass || memo->Lines.Count() == 0) return;
    const std::string& line = memo->Lines.Strings(0);
    drawn_.push_back(line.substr(0, line.find('=')));
  }
  // The height between the top margin and the bottom limit of a page.
  int Room() {
    Pages().CreateBands();
    const int room = Page().BottomEdge() - Page().TopEdge();
    Pages().FreeBands();
    return room;
  }
  // The keys the page shows, each as often as it shows it.
  int Shown(int page, const std::string& key) const {
    const std::vector<std::string> keys = Keys(page);
    return int(std::count(keys.begin(), keys.end(), key));
  }

  std::vector<std::string> drawn_;
};

// A page header that reaches the bottom limit leaves the rows no room on any
// page or column: the build stops with an error naming the data band, where
// a split band used to be left out and a plain one drawn wholly cut off,
// while the report footer's total still counted their rows.
TEST_F(PageLimitsTest, ABandThatNoPageHasRoomForEndsTheBuildNamingIt) {
  struct Case {
    const char* name;
    int options;
    int columns;
  } cases[] = {
      {"split band", boSplit, 1},
      {"plain band", 0, 1},
      {"stretched band", boStretch, 1},
      {"split band in three columns", boSplit, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Rows({5, 7, 9});
    Page().ColumnCount = c.columns;
    const int room = Room();
    Band(bkPageHeader, 20, room);
    Text(20, 0, "H", "PAGE#");
    TkdBandView* rows = Band(bkMasterData, room + 40, 20, "Dati");
    rows->Name = "Righe";
    rows->Options = uint16_t(c.options);
    Text(room + 40, 0, "R", "Prezzo");
    Band(bkReportFooter, room + 80, 20);
    Text(room + 80, 0, "F", "SUM([Prezzo])");

    EXPECT_FALSE(report_->PrepareReport());
    EXPECT_EQ(Engine().BuildErrorText, NoRoomError("Righe", "Dati principali"));
    EXPECT_EQ(PageCount(), 1);
    EXPECT_THAT(drawn_, ElementsAre("H"));
    TearDown();
  }
}

// A band that every page repeats, taller than the room of the page, prints
// once per page where it stands, cut off at the limit: no blank first page
// before it, no second copy below it. A band after it then finds no room
// and ends the build (a column footer keeps its room below every other
// band, so even a title finds none); with nothing after it the report is
// built.
TEST_F(PageLimitsTest, AHeaderOrFooterTallerThanThePagePrintsOncePerPageCutOff) {
  struct Case {
    const char* name;
    int kind;
    bool title, rows;
    const char* named;  // the band the build error names; none when built
    const char* caption;
    std::vector<std::string> drawn;
  } cases[] = {
      {"page header alone", bkPageHeader, true, false, nullptr, nullptr, {"T", "H", "B"}},
      {"page header above rows", bkPageHeader, true, true, "Righe", "Dati principali", {"T", "H", "B"}},
      {"column header alone", bkColumnHeader, true, false, nullptr, nullptr, {"T", "H", "B"}},
      {"column header above rows", bkColumnHeader, true, true, "Righe", "Dati principali", {"T", "H", "B"}},
      {"column footer alone", bkColumnFooter, false, false, nullptr, nullptr, {"H", "B"}},
      {"column footer below a title", bkColumnFooter, true, false, "Titolo", "Titolo report", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Rows({5, 7, 9});
    const int room = Room();
    const int limit = BottomLimit();
    if (c.title) {
      Band(bkReportTitle, 20, 20)->Name = "Titolo";
      Text(20, 0, "T", "PAGE#");
    }
    Band(c.kind, 60, room + 200);
    Text(60, 0, "H", "PAGE#");
    Text(60 + room + 150, 0, "B", "PAGE#");  // at its foot, below any page
    if (c.rows) {
      Band(bkMasterData, room + 300, 20, "Dati")->Name = "Righe";
      Text(room + 300, 0, "R", "Prezzo");
    }

    EXPECT_EQ(report_->PrepareReport(), c.named == nullptr) << Engine().BuildErrorText;
    if (c.named) { EXPECT_EQ(Engine().BuildErrorText, NoRoomError(c.named, c.caption)); }
    EXPECT_EQ(drawn_, c.drawn);
    ASSERT_EQ(PageCount(), 1);
    if (!c.named) {
      EXPECT_EQ(Shown(0, "H"), 1);
      EXPECT_LE(LowestInk(0), limit);
      for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(0)))
        if (!emf::IsEmptyBounds(t.bounds)) { EXPECT_LE(t.bounds.Bottom, limit) << t.text; }
    }
    TearDown();
  }
}

// A page header that does not fit below what stands on the page, but that a
// new page holds whole, goes to the new page, which prints it once: not cut
// off at the foot of this page, not twice on the next; the column header
// goes with it, once. The new page opens only for a band that follows the
// headers: with nothing after them, no page holds the headers alone.
TEST_F(PageLimitsTest, AHeaderThatANewPageHoldsWholeGoesThereOnce) {
  enum Follows { kRows, kReportFooter, kNothing };
  struct Case {
    const char* name;
    bool continuing;  // else below a title
    Follows follows;
  };
  const Case cases[] = {
      {"below a title, rows after it", false, kRows},
      {"continuing an earlier template page, rows after it", true, kRows},
      {"below a title, the report footer after it", false, kReportFooter},
      {"below a title, nothing after it", false, kNothing},
  };
  using Value = std::pair<std::string, long long>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const int room = Room();
    // The first template page leaves 30 pixels below its title.
    Band(bkReportTitle, 20, room - 30);
    Text(20, 0, "T", "PAGE#");
    TkdPage* page = &Page();
    if (c.continuing) {
      page = Pages().Add();
      page->ContinuePrevPage = -1;
    }
    AddBand(*page, bkPageHeader, room + 100, 50);
    AddMemo(*page, 0, room + 100, 110, 20)->Lines.Add("H=[PAGE#]");
    AddBand(*page, bkColumnHeader, room + 160, 20);
    AddMemo(*page, 0, room + 160, 110, 20)->Lines.Add("C=[PAGE#]");
    if (c.follows == kRows) {
      LoggingSource* source = AddSource("Righe");
      source->RangeEnd = reCount;
      source->RangeEndCount = 2;
      AddBand(*page, bkMasterData, room + 200, 20, "Righe");
      AddMemo(*page, 0, room + 200, 110, 20)->Lines.Add("R=[LINETHROUGH#]");
    } else if (c.follows == kReportFooter) {
      AddBand(*page, bkReportFooter, room + 200, 20);
      AddMemo(*page, 0, room + 200, 110, 20)->Lines.Add("F=[PAGE#]");
    }

    EXPECT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
    EXPECT_THAT(Keys(0), ElementsAre("T"));
    switch (c.follows) {
      case kRows:
        EXPECT_THAT(drawn_, ElementsAre("T", "H", "C", "R", "R"));
        ASSERT_EQ(PageCount(), 2);
        EXPECT_THAT(Values(1), ElementsAre(Value("H", 2), Value("C", 2), Value("R", 1), Value("R", 2)));
        break;
      case kReportFooter:
        EXPECT_THAT(drawn_, ElementsAre("T", "H", "C", "F"));
        ASSERT_EQ(PageCount(), 2);
        EXPECT_THAT(Values(1), ElementsAre(Value("H", 2), Value("C", 2), Value("F", 2)));
        break;
      case kNothing:
        EXPECT_THAT(drawn_, ElementsAre("T"));
        EXPECT_EQ(PageCount(), 1);
        break;
    }
    TearDown();
  }
}

// Puts the engine's build limits back when a test that lowered them ends.
class LimitsScope {
 public:
  LimitsScope(int32_t pages, int32_t columnsPerPage) : saved_(Engine().BuildLimits) {
    Engine().BuildLimits = {pages, columnsPerPage};
  }
  ~LimitsScope() { Engine().BuildLimits = saved_; }
  LimitsScope(const LimitsScope&) = delete;
  LimitsScope& operator=(const LimitsScope&) = delete;

 private:
  TkdBuildLimits saved_;
};

// A run of three columns a page, one row a column, takes two column breaks a
// page: counted over the whole build, the column limit used to stop it at
// half the page limit with a message about columns. Counted per page, the
// page limit is the one such a report meets. The limits are lowered here, as
// far as the shipped ones stand apart (both 100,000), to keep the build
// small.
TEST_F(PageLimitsTest, AThreeColumnRunReachesThePageLimitNotTheColumnLimit) {
  const TkdBuildLimits shipped;
  EXPECT_EQ(shipped.Pages, 100000);
  EXPECT_EQ(shipped.ColumnsPerPage, 100000);
  EXPECT_EQ(shipped.Columns, 1000000);

  struct Case {
    int pages;  // of rows, three a page
    bool built;
    const char* error;
  } cases[] = {
      {30, true, ""},  // past half the page limit
      {40, true, ""},  // the page limit itself
      {41, false, "\rErrore. Il report supera il limite di 40 pagine\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    SetUp();
    LimitsScope limits(40, 40);
    Page().ColumnCount = 3;
    LoggingSource* source = AddSource("Righe");
    source->RangeEnd = reCount;
    source->RangeEndCount = 3 * c.pages;
    const int room = Room();
    Band(bkMasterData, 100, room, "Righe");
    Text(100, 0, "R", "LINETHROUGH#");

    EXPECT_EQ(report_->PrepareReport(), c.built) << Engine().BuildErrorText;
    if (c.built) {
      EXPECT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
    } else {
      EXPECT_THAT(Engine().BuildErrorText, HasSubstr(c.error));
    }
    ASSERT_EQ(PageCount(), std::min(c.pages, 40));
    // Every page holds its three rows, one a column.
    for (int p = 0; p < PageCount(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const std::vector<ShownText> texts = ShownTexts(*report_->EMFPages->Pages(p));
      ASSERT_EQ(texts.size(), 3u);
      for (int col = 0; col < 3; ++col) {
        EXPECT_EQ(texts[size_t(col)].text, "R=" + std::to_string(3 * p + col + 1));
        if (col > 0) { EXPECT_GT(texts[size_t(col)].bounds.Left, texts[size_t(col - 1)].bounds.Left); }
      }
    }
    TearDown();
  }
}

// Columns are counted per prepared page: a page that asks for more columns
// than a page may hold stops at the limit, with a message naming it.
TEST_F(PageLimitsTest, APageOfEndlessColumnsStopsAtTheColumnLimit) {
  LimitsScope limits(40, 5);
  Page().ColumnCount = 1000;
  LoggingSource* source = AddSource("Righe");
  source->RangeEnd = reCount;
  source->RangeEndCount = 100;
  Band(bkMasterData, 100, Room(), "Righe");
  Text(100, 0, "R", "LINETHROUGH#");
  EXPECT_FALSE(report_->PrepareReport());
  EXPECT_THAT(Engine().BuildErrorText, HasSubstr("\rErrore. Il report supera il limite di 5 colonne per pagina\r"));
  EXPECT_EQ(PageCount(), 1);
  EXPECT_THAT(drawn_, ElementsAre("R", "R", "R", "R", "R"));
}

// Cancel while rows remain: the page footer of the last page and the report
// footer print whole and count only the rows that were printed, not the
// record the data stood on when the build stopped. A single pass under the
// dialog answers False; a double pass answers True whatever happened.
TEST_F(PageLimitsTest, TotalsPrintedAfterCancelCountOnlyThePrintedRows) {
  struct Case {
    const char* name;
    bool doublePass;
    int cancelAtRow;
  } cases[] = {
      {"single pass, first page", false, 3},
      {"single pass, later page", false, 40},
      {"double pass, later page", true, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<int> prices;
    for (int k = 1; k <= 100; ++k) prices.push_back(k * 10 + k % 7);
    Rows(prices);
    Band(bkPageHeader, 20, 20);
    Text(20, 0, "H", "PAGE#");
    Band(bkMasterData, 100, 30, "Dati");
    TkdMemoView* row = Text(100, 0, "R", "Prezzo");
    Band(bkPageFooter, 300, 20);
    Text(300, 0, "S", "SUM([Prezzo])");
    Text(300, 120, "N", "COUNT()");
    Band(bkReportFooter, 400, 20);
    Text(400, 0, "F", "SUM([Prezzo])");
    Text(400, 120, "C", "COUNT()");
    Page().PageFooterOnLast = -1;
    report_->DoublePass = c.doublePass ? -1 : 0;
    report_->ShowProgress = true;
    int drawn = 0;
    report_->OnDrawObject = [&](TkdView* view) {
      if (view == row && report_->FinalPass && ++drawn == c.cancelAtRow) Engine().ProgressForm->Button1()->click();
      NoteDrawn(view);
    };

    EXPECT_EQ(report_->PrepareReport(), c.doublePass);
    EXPECT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
    ASSERT_GE(PageCount(), 1);
    long long sum = 0;
    int rows = 0;
    for (int p = 0; p < PageCount(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      for (const auto& [key, value] : Values(p)) {
        if (key == "R") {
          sum += value;
          ++rows;
        } else if (key == "S" || key == "F") {
          EXPECT_EQ(value, sum) << key << " after row " << rows;
        } else if (key == "N" || key == "C") {
          EXPECT_EQ(value, rows) << key;
        }
      }
    }
    EXPECT_EQ(rows, c.cancelAtRow);
    // The footers printed after Cancel are whole.
    const int last = PageCount() - 1;
    for (const char* key : {"S", "N", "F", "C"}) EXPECT_EQ(Shown(last, key), 1) << key;
    TearDown();
  }
}


// A page break opens its page before the stop is seen: the band that asked
// for it, or the rows that were to go on there, print nothing more once the
// build has stopped or failed. A stopped build does not leave such a page
// when nothing but the bands every page repeats printed on it; a page that
// got anything else (the footers printed after Cancel) stays, and so does
// every page of a build that was not stopped.
TEST_F(PageLimitsTest, APageABreakOpenedBeforeTheStopStaysOnlyWithWhatPrintedOnIt) {
  enum class Stop { None, ProgressCancels, PageFooterFails, EndPageStops };
  struct Case {
    const char* name;
    int records;
    bool pagePerRecord;   // the data band asks for a new page after each record
    int subRows;          // rows of a sub-report in the data band ("S"), none when 0
    bool titleBreaks;     // a title "T" that asks for a new page after it
    bool reportFooter;    // "F" with the total
    Stop stop;
    int progressCall;     // ProgressCancels: at this call (the first is the pass's)
    std::vector<std::string> pages;  // the keys each page shows, runs of a key as key*n
  };
  const Case cases[] = {
      {"each record on a page of its own, Cancel in the progress of the break after the second", 5, true, 0,
       false, false, Stop::ProgressCancels, 3, {"H R PF", "H R PF"}},
      {"... with a report footer, which Cancel prints on the page the break opened", 5, true, 0, false, true,
       Stop::ProgressCancels, 3, {"H R PF", "H R PF", "H F PF"}},
      {"sub-report rows that go on to the next page, Cancel in the progress of that break", 1, false, 60, false,
       false, Stop::ProgressCancels, 2, {"H R S*32 PF"}},
      {"rows that fill the page, a build error recorded as the first page's footer prints", 60, false, 0, false,
       false, Stop::PageFooterFails, 0, {"H R*32"}},
      {"a title that asks for a new page, the build not stopped", 0, false, 0, true, false, Stop::None, 0,
       {"T PF", "H PF"}},
      {"... stopped by OnEndPage once the template page is whole", 0, false, 0, true, false, Stop::EndPageStops, 0,
       {"T PF", "H PF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<int> prices;
    for (int k = 1; k <= c.records; ++k) prices.push_back(k);
    Rows(prices);
    if (c.titleBreaks) {
      // The page header only on the pages after the title's.
      Page().PageHeaderOnFirst = 0;
      Band(bkReportTitle, 10, 20)->Options = boNewPage;
      Text(10, 0, "T", "PAGE#");
    }
    Band(bkPageHeader, 40, 20);
    Text(40, 0, "H", "PAGE#");
    TkdBandView* rows = Band(bkMasterData, 100, 30, "Dati");
    if (c.pagePerRecord) rows->Options = boNewPage;
    Text(100, 0, "R", "Prezzo");
    if (c.subRows > 0) {
      TkdPage& sub = *Pages().Add();
      LoggingSource* source = AddSource("Sotto");
      source->RangeEnd = reCount;
      source->RangeEndCount = c.subRows;
      AddBand(sub, bkMasterData, 50, 30, "Sotto");
      AddMemo(sub, sub.LeftEdge(), 50, 60, 20)->Lines.Add("S=[LINE#]");
      AddSubReport(Page(), 1, 200, 100);
    }
    if (c.reportFooter) {
      Band(bkReportFooter, 400, 20);
      Text(400, 0, "F", "SUM([Prezzo])");
    }
    Band(bkPageFooter, 500, 20);
    TkdMemoView* pageFooter = Text(500, 0, "PF", "PAGE#");
    Page().PageFooterOnLast = -1;
    int calls = 0;
    report_->OnProgress = [&](int) {
      if (c.stop == Stop::ProgressCancels && ++calls == c.progressCall) report_->Terminated = true;
    };
    report_->OnDrawObject = [&](TkdView* view) {
      if (c.stop == Stop::PageFooterFails && view == pageFooter) ReportBuildError("fermo");
    };
    report_->OnEndPage = [&](int) {
      if (c.stop == Stop::EndPageStops) report_->Terminated = true;
    };
    // Cancel without the dialog is no failure; an error is.
    EXPECT_EQ(report_->PrepareReport(), c.stop != Stop::PageFooterFails);

    std::vector<std::string> pages;
    for (int p = 0; p < PageCount(); ++p) {
      std::string shown;
      const std::vector<std::string> keys = Keys(p);
      for (size_t i = 0; i < keys.size();) {
        size_t run = 1;
        while (i + run < keys.size() && keys[i + run] == keys[i]) ++run;
        shown += (shown.empty() ? "" : " ") + keys[i] + (run > 1 ? "*" + std::to_string(run) : "");
        i += run;
      }
      pages.push_back(shown);
    }
    EXPECT_EQ(pages, c.pages);
    for (int p = 0; p < PageCount(); ++p) EXPECT_EQ(report_->EMFPages->Pages(p)->RecordingCanvas, nullptr);
    Engine().BuildErrorFlag = 0;
    TearDown();
  }
}

}  // namespace

namespace {

// Whether the address-space limit of a child can be set: AddressSanitizer
// reserves far more address space than any such limit allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
constexpr bool kAddressSpaceLimited = true;
#endif

// A crafted template of endless columns: nearly the most columns a page may
// hold, each with a few pixels of room below its column header, and one
// split band 2^24 pixels tall whose only object stands at its foot. Every
// column moves the object up by that room and prints a column footer and a
// column header; the pages and the columns of each page stay under their
// limits, their product (millions of columns) does not. Built in a child
// whose address space is limited to 1 GB (as far as the build allows), the
// build ends with an error naming the limit it met, and PrepareReport
// answers rather than throwing. With 3 pixels of room a column, or 1, it
// used to take 7 to 22 seconds and then run out of memory.
class EndlessColumnsTest : public PageLimitsTest {
 protected:
  // Runs in the child: builds the template and ends the process, 0 when
  // PrepareReport answered with a build error.
  [[noreturn]] void BuildInALimitedProcess(int roomPerColumn) {
    if (kAddressSpaceLimited) {
      constexpr rlim_t kLimit = 1024L * 1024 * 1024;
      const rlimit limit{kLimit, kLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    } else {
      // Unlimited and several times slower, the sanitizer build checks the
      // same way out with a tenth of the columns.
      Engine().BuildLimits.Columns = 100000;
    }
    // A hang is a failure too, not a stuck suite.
    ::alarm(120);
    Rows({1});
    const int room = Room();
    constexpr int kFooter = 10;
    Page().ColumnCount = 99999;
    Band(bkColumnHeader, 20, room - kFooter - roomPerColumn - 2);
    Text(20, 0, "C", "PAGE#");
    constexpr int32_t kTall = 1 << 24;
    TkdBandView* rows = Band(bkMasterData, room + 100, kTall, "Dati");
    rows->Options = boSplit;
    Text(room + 100 + kTall - 40, 0, "R", "Prezzo");
    Band(bkColumnFooter, room + 100 + kTall + 100, kFooter);
    Text(room + 100 + kTall + 100, 0, "F", "PAGE#");
    bool built = true;
    try {
      built = report_->PrepareReport();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "PrepareReport threw: %s\n", e.what());
      std::_Exit(2);
    }
    // The lines of the error on one line, in plain ASCII for the matcher.
    std::string error = Engine().BuildErrorText;
    for (char& ch : error)
      if (ch == '\r') ch = '|';
      else if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
    std::fprintf(stderr, "built=%d pages=%d error=%s\n", int(built), PageCount(), error.c_str());
    std::_Exit(!built && Engine().BuildErrorFlag ? 0 : 1);
  }
};

TEST_F(EndlessColumnsTest, EndsWithABuildErrorWithinTheWholeBuildsLimits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(BuildInALimitedProcess(1), ::testing::ExitedWithCode(0),
              "error=.*\\|Errore\\. Il report supera il limite di [0-9]+ colonne\\|");
}

// Memory that runs out while the pages are laid out ends the build with an
// error the user can read; PrepareReport answers, and the next build of the
// same report is whole.
TEST_F(PageLimitsTest, RunningOutOfMemoryIsABuildError) {
  Rows({5, 7, 9});
  Band(bkMasterData, 100, 20, "Dati");
  Text(100, 0, "R", "Prezzo");
  int failAt = 2;
  report_->OnDrawObject = [&](TkdView* view) {
    NoteDrawn(view);
    if (int(drawn_.size()) == failAt) throw std::bad_alloc();
  };
  bool built = true;
  EXPECT_NO_THROW(built = report_->PrepareReport());
  EXPECT_FALSE(built);
  EXPECT_THAT(std::string(Engine().BuildErrorText),
              HasSubstr("\rErrore. Memoria insufficiente per preparare il report\r"));
  failAt = -1;
  drawn_.clear();
  EXPECT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
  EXPECT_THAT(drawn_, ElementsAre("R", "R", "R"));
}

}  // namespace
