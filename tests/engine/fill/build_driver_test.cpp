#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>

#include "build_fixture.h"
#include "engine/model/BuildErrors.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class BuildDriverTest : public BuildDriverFixture {
 protected:
  std::vector<std::string> PageBytes() const {
    std::vector<std::string> bytes;
    for (int i = 0; i < report_->EMFPages->Count(); ++i) {
      const TkdPreparedPage* page = report_->EMFPages->Pages(i);
      bytes.push_back(page->Metafile ? page->Metafile->Bytes() : std::string());
    }
    return bytes;
  }
  std::vector<std::string> PageTexts() const { return PreparedPageTexts(*report_->EMFPages); }
};

TEST(InterleaveOrderTest, TakesEachTemplatePagesPagesInTurn) {
  struct Case {
    std::vector<int> start, count;
    int pages;
    std::vector<uint16_t> want;
  };
  const Case cases[] = {
      // A1 A2 A3 | B1 B2 -> A1 B1 A2 B2 A3
      {{0, 3}, {3, 2}, 5, {0, 3, 1, 4, 2}},
      // a sub-report page in between adds nothing
      {{0, 2, 2}, {2, 0, 2}, 4, {0, 2, 1, 3}},
      {{0}, {4}, 4, {0, 1, 2, 3}},
      // tables covering fewer pages than there are give a short map
      {{0, 2}, {1, 1}, 4, {0, 2}},
      // a start beyond the pages ends the map rather than naming no page
      {{0, 9}, {1, 1}, 2, {0}},
      {{}, {}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(InterleaveOrder(c.start, c.count, c.pages), c.want);
}

TEST_F(BuildDriverTest, PassRaisesItsEventsAndEndPageAlwaysGetsOne) {
  PagePerRecord(0, "A", 3, "MemoA");
  // Page 1 is printed by a sub-report object: no events, no pages of its own.
  Pages().Add();
  AddSubReport(Page(0), 1, 300, 600);
  PagePerRecord(2, "B", 2, "MemoB");
  EXPECT_TRUE(report_->PrepareReport());
  EXPECT_EQ(report_->EMFPages->Count(), 5);
  EXPECT_THAT(events_, ElementsAre("begindoc", "beginpage 0", "endpage 1", "beginpage 2", "endpage 1", "enddoc"));
  EXPECT_FALSE(Engine().BuildErrorFlag);
  // Every page is complete and the build state is down again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(report_->EMFPages->Pages(i)->RecordingCanvas, nullptr);
  EXPECT_EQ(Engine().DesignBackup, nullptr);
  EXPECT_EQ(Engine().SuppressOutput, 0);
  EXPECT_FALSE(report_->Values->List().Sorted());
  EXPECT_FALSE(EngineJobRunning());
}

TEST_F(BuildDriverTest, InterleavingReordersPagesUnlessTheBuildWasStopped) {
  PagePerRecord(0, "A", 3, "MemoA");
  PagePerRecord(1, "B", 2, "MemoB");
  report_->PrepareReport();
  const std::vector<std::string> plain = PageBytes();
  ASSERT_EQ(plain.size(), 5u);

  report_->InterleavePages = -1;
  report_->PrepareReport();
  EXPECT_THAT(PageBytes(), ElementsAre(plain[0], plain[3], plain[1], plain[4], plain[2]));
  EXPECT_THAT(Engine().InterleaveMap, ElementsAre(0, 3, 1, 4, 2));

  // Stopped (as Cancel does) during the last page: build order is kept.
  report_->OnEndPage = [this](int) {
    if (report_->EMFPages->Count() == 5) report_->Terminated = true;
  };
  report_->PrepareReport();
  EXPECT_EQ(PageBytes(), plain);
}

// A double pass whose passes lay out different numbers of pages is
// interleaved by what the drawing pass produced, under the dialog or not.
TEST_F(BuildDriverTest, DoublePassInterleavesTheDrawnPagesByTheirOwnCounts) {
  struct Case {
    int countA, countB, drawA, drawB;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {2, 2, 3, 2, {"A1", "B1", "A2", "B2", "A3"}},
      {3, 2, 2, 3, {"A1", "B1", "A2", "B2", "B3"}},
      {3, 2, 3, 2, {"A1", "B1", "A2", "B2", "A3"}},
  };
  for (bool dialog : {false, true}) {
    for (const Case& c : cases) {
      SetUp();
      SCOPED_TRACE(std::string(dialog ? "dialog" : "no dialog") + ", counted " + std::to_string(c.countA) + "+" +
                   std::to_string(c.countB) + ", drawn " + std::to_string(c.drawA) + "+" + std::to_string(c.drawB));
      PagePerRecord(0, "A", 0, "MemoA", "A[LINE#]");
      PagePerRecord(1, "B", 0, "MemoB", "B[LINE#]");
      report_->DoublePass = -1;
      report_->InterleavePages = -1;
      report_->ShowProgress = dialog;
      bool dialogSeen = false;
      report_->OnBeginDoc = [&] {
        Source("A")->RangeEndCount = report_->FinalPass ? c.drawA : c.countA;
        Source("B")->RangeEndCount = report_->FinalPass ? c.drawB : c.countB;
      };
      report_->OnBeginPage = [&](int) { dialogSeen = dialogSeen || Form().isVisible(); };
      EXPECT_TRUE(report_->PrepareReport());
      EXPECT_EQ(dialogSeen, dialog);
      EXPECT_EQ(Engine().TotalPageCount, c.countA + c.countB);
      EXPECT_EQ(PageTexts(), c.want);
      TearDown();
    }
  }
}

TEST_F(BuildDriverTest, ErrorWhileAnObjectIsDrawnNamesObjectBandAndTemplatePage) {
  Pages().Add();
  TkdBandView* title = AddBand(Page(0), bkReportTitle, 50, 20);
  title->Name = "Title";
  Counted("M", 2);
  TkdBandView* data = AddBand(Page(1), bkMasterData, 100, 20, "M");
  data->Name = "Data";
  TkdMemoView* memo = AddMemo(Page(1), 10, 100);
  memo->Name = "Memo1";
  report_->OnDrawObject = [](TkdView* view) {
    if (view->Name == "Memo1") throw Exception("guasto");
  };
  report_->PrepareReport();
  ASSERT_TRUE(Engine().BuildErrorFlag);
  EXPECT_EQ(Engine().BuildErrorText,
            "Si \xE8 verificato un errore durante la fase di preparazione\r"
            "Errore. guasto\r"
            "Oggetto: Memo1\r"
            "Banda: Dati principali\r"
            "Pagina: 2");
  // No end events once an error is recorded.
  EXPECT_THAT(events_, ElementsAre("begindoc", "beginpage 0", "endpage 1", "beginpage 1"));
}

TEST_F(BuildDriverTest, DoublePassCountsFirstAndDrawsWithTheTotal) {
  PagePerRecord(0, "A", 3, "MemoA");
  report_->DoublePass = -1;
  std::vector<std::string> passes;
  report_->OnBeginDoc = [&] {
    passes.push_back(std::string(report_->FinalPass ? "draw" : "count") + " suppress " +
                     std::to_string(Engine().SuppressOutput) + " total " + std::to_string(Engine().TotalPageCount));
  };
  EXPECT_TRUE(report_->PrepareReport());
  EXPECT_THAT(passes, ElementsAre("count suppress 1 total 0", "draw suppress 0 total 3"));
  EXPECT_EQ(report_->EMFPages->Count(), 3);
  EXPECT_EQ(report_->DoublePass, -1);
  EXPECT_EQ(Engine().SuppressOutput, 0);
}

TEST_F(BuildDriverTest, ErrorInTheCountingPassLeavesTheDrawingPassEmpty) {
  PagePerRecord(0, "A", 3, "MemoA");
  report_->DoublePass = -1;
  // Text objects are not drawn while counting; the error comes from a handler.
  report_->OnEndPage = [this](int) {
    if (!report_->FinalPass) ReportBuildError("guasto");
  };
  report_->PrepareReport();
  EXPECT_TRUE(Engine().BuildErrorFlag);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "begindoc"), 2);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "enddoc"), 0);
  EXPECT_EQ(report_->EMFPages->Count(), 0);
  const AnsiString& text = Engine().BuildErrorText;
  EXPECT_EQ(text.substr(text.size() - 10), "\rPagina: 1");
}

// Every way to build reports a build error as a failure: one pass or two,
// under the dialog, without it, or with an OnProgress handler (which also
// keeps the dialog away).
TEST_F(BuildDriverTest, ResultIsFalseAfterABuildErrorInEveryWayToBuild) {
  enum Way { Dialog, NoDialog, Handler };
  enum ErrorIn { None, Count, Draw };
  struct Case {
    int16_t doublePass;
    Way way;
    ErrorIn error;
  };
  std::vector<Case> cases;
  for (Way way : {Dialog, NoDialog, Handler}) {
    for (ErrorIn error : {None, Draw}) cases.push_back({0, way, error});
    for (ErrorIn error : {None, Count, Draw}) cases.push_back({-1, way, error});
  }
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE("double pass " + std::to_string(c.doublePass) + ", way " + std::to_string(c.way) + ", error in " +
                 std::to_string(c.error));
    PagePerRecord(0, "A", 2, "MemoA");
    report_->DoublePass = c.doublePass;
    report_->ShowProgress = c.way != NoDialog;
    bool dialogSeen = false;
    std::vector<int> progress;
    if (c.way == Handler) report_->OnProgress = [&](int n) { progress.push_back(n); };
    report_->OnBeginPage = [&](int) { dialogSeen = dialogSeen || Form().isVisible(); };
    report_->OnEndPage = [&](int) {
      if (c.error == (report_->FinalPass ? Draw : Count)) ReportBuildError("guasto");
    };
    EXPECT_EQ(report_->PrepareReport(), c.error == None);
    EXPECT_EQ(bool(Engine().BuildErrorFlag), c.error != None);
    EXPECT_EQ(dialogSeen, c.way == Dialog);
    EXPECT_EQ(progress.empty(), c.way != Handler);
    EXPECT_FALSE(Form().isVisible());
    if (c.error == None) {
      EXPECT_EQ(report_->EMFPages->Count(), 2);
    }
    TearDown();
  }
}

TEST_F(BuildDriverTest, SecondTemplatePageContinuesOnTheLastPreparedPage) {
  struct Case {
    int16_t continues;
    int pages;
  };
  for (const Case c : {Case{0, 2}, Case{-1, 1}}) {
    SetUp();
    Pages().Add();
    AddBand(Page(0), bkReportTitle, 50, 20)->Name = "T0";
    AddBand(Page(1), bkReportTitle, 50, 20)->Name = "T1";
    Page(1).ContinuePrevPage = c.continues;
    report_->PrepareReport();
    EXPECT_EQ(report_->EMFPages->Count(), c.pages) << "continues " << c.continues;
    TearDown();
  }
}

// Template pages printed as sub-reports are not built by the pass: a page
// goes on on the last prepared page of the page built before it, whatever
// sub-report pages stand between them, and only when it asks to itself (a
// sub-report page's own setting hands nothing over). Every page is closed.
TEST_F(BuildDriverTest, ContinuationSkipsTheTemplatePagesPrintedAsSubReports) {
  struct Case {
    const char* what;
    // The template pages in order: "A" and "B" are built, each a title
    // showing its letter, "S" a page whose row the title of A prints as a
    // sub-report; a page written with "+" asks to go on on the page before.
    std::vector<std::string> layout;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"no sub-report page between", {"A", "B+", "S"}, {"A S B"}},
      {"a sub-report page between", {"A", "S", "B+"}, {"A S B"}},
      {"two sub-report pages between", {"A", "S", "S", "B+"}, {"A S S B"}},
      {"a sub-report page that asks to go on, before a page that does not", {"A", "S+", "B"}, {"A S", "B"}},
      {"a sub-report page between, neither going on", {"A", "S", "B"}, {"A S", "B"}},
      {"a sub-report page that asks to go on, last", {"A", "S+"}, {"A S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    while (Pages().Count() < int(c.layout.size())) Pages().Add();
    int rows = 0;
    for (int i = 0; i < int(c.layout.size()); ++i) {
      const std::string& name = c.layout[size_t(i)];
      TkdPage& page = Page(i);
      page.ContinuePrevPage = name.size() > 1 ? -1 : 0;
      if (name[0] == 'S') {
        const AnsiString source = "Riga" + std::to_string(++rows);
        Counted(source, 1);
        AddBand(page, bkMasterData, 50, 20, source);
        AddMemo(page, 10, 50)->Lines.Add("S");
        AddSubReport(Page(0), i, 100 + 60 * rows, 50);
        continue;
      }
      AddBand(page, bkReportTitle, 50, 20);
      AddMemo(page, 10, 50)->Lines.Add(name.substr(0, 1));
    }
    EXPECT_TRUE(report_->PrepareReport());
    EXPECT_EQ(PageTexts(), c.pages);
    for (int i = 0; i < report_->EMFPages->Count(); ++i)
      EXPECT_EQ(report_->EMFPages->Pages(i)->RecordingCanvas, nullptr) << "page " << i;
    TearDown();
  }
}

TEST_F(BuildDriverTest, BuildAskedForFromAHandlerWhileOneRunsIsRefused) {
  for (int16_t doublePass : {int16_t(0), int16_t(-1)}) {
    SetUp();
    PagePerRecord(0, "A", 2, "MemoA");
    report_->DoublePass = doublePass;
    std::vector<bool> nested;
    report_->OnBeginPage = [&](int) { nested.push_back(report_->PrepareReport()); };
    EXPECT_TRUE(report_->PrepareReport());
    const std::vector<bool> refused(doublePass ? 2 : 1, false);
    EXPECT_EQ(nested, refused) << "double pass " << doublePass;
    EXPECT_EQ(report_->EMFPages->Count(), 2);
    TearDown();
  }
}

// Under the progress dialog: its texts while the build runs, and Cancel.
TEST_F(BuildDriverTest, DialogShowsTheStepAndCancelStopsAfterTheTemplatePage) {
  PagePerRecord(0, "A", 2, "MemoA");
  PagePerRecord(1, "B", 2, "MemoB");
  report_->ShowProgress = true;
  report_->Title = "Vendite";
  std::vector<std::string> seen;
  report_->OnBeginPage = [&](int pg) {
    seen.push_back(Form().Caption() + " | " + Form().LabelText() + (Form().isVisible() ? " | shown" : ""));
    if (pg == 0) Form().Button1()->click();
  };
  EXPECT_FALSE(report_->PrepareReport());
  // The page builder stops at the next record, the pass after this page.
  EXPECT_THAT(seen, ElementsAre("Report in preparazione - Vendite | Pagina in costruzione:  1 | shown"));
  EXPECT_EQ(Form().Button1()->text(), QString("&Annulla"));
  EXPECT_EQ(report_->EMFPages->Count(), 1);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_FALSE(report_->Terminated);

  // The next build under the dialog runs in full.
  report_->OnBeginPage = nullptr;
  EXPECT_TRUE(report_->PrepareReport());
  EXPECT_EQ(report_->EMFPages->Count(), 4);
}

TEST_F(BuildDriverTest, DialogDoublePassLabelsAndCancelDuringTheCount) {
  struct Case {
    bool cancelCount;
    std::vector<std::string> labels;
    int total;
  };
  const Case cases[] = {
      {false, {"Esecuzione 1\xB0 passo:  1", "Pagina in costruzione:  1 di 3"}, 3},
      // Cancel in the count: the count ends early, the drawing pass runs in
      // full and its label shows no total.
      {true, {"Esecuzione 1\xB0 passo:  1", "Pagina in costruzione:  1"}, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    PagePerRecord(0, "A", 3, "MemoA");
    report_->ShowProgress = true;
    report_->DoublePass = -1;
    std::vector<std::string> labels;
    report_->OnBeginPage = [&](int) {
      labels.push_back(Form().LabelText());
      if (c.cancelCount && !report_->FinalPass) Form().Button1()->click();
    };
    EXPECT_TRUE(report_->PrepareReport());
    EXPECT_EQ(labels, c.labels) << "cancel " << c.cancelCount;
    EXPECT_EQ(report_->EMFPages->Count(), 3);
    EXPECT_EQ(Engine().TotalPageCount, c.total);
    EXPECT_FALSE(Form().isVisible());
    TearDown();
  }
}

// An exception from OnBeginDoc is ignored: the pass goes on and builds its
// pages, in either pass of a double pass, whatever the exception's class.
TEST_F(BuildDriverTest, OnBeginDocExceptionsLeaveThePassGoing) {
  struct Case {
    const char* what;
    std::function<void()> raise;
  } cases[] = {
      {"the engine's exception", [] { throw Exception("gestore guasto"); }},
      {"a silent abort", [] { throw EAbort(); }},
      {"a standard exception", [] { throw std::runtime_error("guasto"); }},
  };
  for (int16_t doublePass : {int16_t(0), int16_t(-1)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", double pass " + std::to_string(doublePass));
      SetUp();
      PagePerRecord(0, "A", 2, "MemoA");
      report_->DoublePass = doublePass;
      report_->OnBeginDoc = [&] {
        events_.push_back("begindoc");
        c.raise();
      };
      EXPECT_TRUE(report_->PrepareReport());
      EXPECT_EQ(report_->EMFPages->Count(), 2);
      EXPECT_FALSE(Engine().BuildErrorFlag);
      EXPECT_EQ(events_.back(), "enddoc");
      EXPECT_TRUE(ui_->exceptions.empty());
      TearDown();
    }
  }
}

// Without the dialog a handler's exception reaches the caller, after the
// pass has freed its bands and the build state is down.
TEST_F(BuildDriverTest, HandlerExceptionWithoutTheDialogReachesTheCaller) {
  for (int16_t doublePass : {int16_t(0), int16_t(-1)}) {
    SetUp();
    PagePerRecord(0, "A", 2, "MemoA");
    report_->DoublePass = doublePass;
    report_->OnBeginPage = [this](int) {
      if (report_->FinalPass) throw Exception("gestore guasto");
    };
    EXPECT_THROW(report_->PrepareReport(), Exception) << "double pass " << doublePass;
    EXPECT_EQ(Page(0).BandsReady, 0);
    EXPECT_EQ(Engine().DesignBackup, nullptr);
    EXPECT_FALSE(EngineJobRunning());
    EXPECT_FALSE(report_->Terminated);
    EXPECT_EQ(report_->DoublePass, doublePass);
    // The next build runs.
    report_->OnBeginPage = nullptr;
    EXPECT_TRUE(report_->PrepareReport());
    EXPECT_EQ(report_->EMFPages->Count(), 2);
    TearDown();
  }
}

// A handler's exception under the dialog is shown, the dialog waits for
// Cancel, and the build state is taken down all the same.
TEST_F(BuildDriverTest, HandlerExceptionUnderTheDialogIsShownAndCancelCloses) {
  PagePerRecord(0, "A", 2, "MemoA");
  report_->ShowProgress = true;
  bool openAfterError = false;
  report_->OnBeginPage = [&](int) {
    QTimer::singleShot(0, [&] {
      openAfterError = Form().isVisible();
      Form().Button1()->click();
    });
    throw Exception("gestore guasto");
  };
  EXPECT_FALSE(report_->PrepareReport());
  EXPECT_TRUE(openAfterError);
  EXPECT_THAT(ui_->exceptions, ElementsAre("gestore guasto"));
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Engine().DesignBackup, nullptr);
  EXPECT_FALSE(EngineJobRunning());
  EXPECT_FALSE(report_->Values->List().Sorted());
}

}  // namespace
