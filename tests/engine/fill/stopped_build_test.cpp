// Builds that stop partway: Cancel (in the progress dialog, or Terminated
// set by a handler), a build limit, or an exception from a handler, with and
// without the progress dialog. What such a build leaves is what the user
// sees in the preview, on paper and in a saved report: pages that hold more
// than the bands every page repeats, no text over another, the rows that
// printed once and in order; and a build that fails in its counting pass
// shows none of the counting pass's pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <cctype>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "engine/core/PrinterSettings.h"
#include "engine/delivery/Preview.h"
#include "engine/fill/BandPrinting.h"
#include "platform/printers/Printer.h"
#include "shown_texts.h"
#include "support/pdf_tools.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The texts of the pages each modal preview showed, page by page.
std::vector<std::vector<std::string>>* previewed = nullptr;

class NotingPreview : public TkdPreview {
 public:
  explicit NotingPreview(TComponent* owner) : TkdPreview(owner) {}
  void ShowModal() override {
    previewed->push_back(PreparedPageTexts(*Report->PreparedPages()));
    show();
    close();
  }
};

// How a build is stopped.
enum class Stop {
  Cancel,  // the dialog's Cancel, or Terminated set by a handler without it
  Limit,   // the page limit, reached by the next page the build opens
  Raise,   // a handler's exception
};

const char* Name(Stop stop) {
  switch (stop) {
    case Stop::Cancel: return "Cancel";
    case Stop::Limit: return "the page limit";
    case Stop::Raise: return "an exception";
  }
  return "";
}

class StoppedBuildTest : public BuildDriverFixture {
 protected:
  void SetUp() override {
    BuildDriverFixture::SetUp();
    InitPrinterSettings();
    shown_.clear();
    previewed = &shown_;
    previousClass_ = Engine().PreviewClass;
    SetPreviewClass([](TComponent* owner) { return new NotingPreview(owner); });
    ASSERT_TRUE(dir_.isValid());
    Printer().SetOutputFileName(FromQString(dir_.filePath("job.pdf")));
  }
  void TearDown() override {
    Printer().SetOutputFileName("");
    while (!Engine().PreviewList.empty()) delete Engine().PreviewList.back();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetPreviewClass(previousClass_);
    previewed = nullptr;
    BuildDriverFixture::TearDown();
  }

  TkdMemoView* Text(TkdPage& page, int left, int top, const std::string& text, const AnsiString& name) {
    TkdMemoView* memo = AddMemo(page, left, top, 60, 20);
    memo->Lines.Add(text);
    memo->Name = name;
    return memo;
  }
  // Page header "H[PAGE#]" and page footer "F[PAGE#]" on the first page.
  void HeaderAndFooter() {
    TkdPage& page = Page();
    AddBand(page, bkPageHeader, 40, 20)->Name = "Testata";
    Text(page, page.LeftEdge(), 40, "H[PAGE#]", "MemoH");
    AddBand(page, bkPageFooter, 600, 20)->Name = "Piede";
    Text(page, page.LeftEdge(), 600, "F[PAGE#]", "MemoF");
  }
  // A list of rows of 30 pixels, "R[LINE#]", between the page header and
  // footer: 32 rows fill the first page.
  void List(int rows) {
    HeaderAndFooter();
    Counted("R", rows);
    AddBand(Page(), bkMasterData, 100, 30, "R")->Name = "Righe";
    Text(Page(), Page().LeftEdge(), 100, "R[LINE#]", "MemoR");
  }
  // A page printed as a sub-report: rows of 30 pixels "key[LINE#]" over a
  // counted source named key; its index.
  int SubPage(const std::string& key, int rows) {
    TkdPage& sub = *Pages().Add();
    Counted(key, rows);
    AddBand(sub, bkMasterData, 50, 30, key)->Name = "Band" + key;
    Text(sub, sub.LeftEdge(), 50, key + "[LINE#]", "Memo" + key);
    return Pages().Count() - 1;
  }
  // Rows "R" beside each of which a sub-report prints rows "S"; with
  // innerRows, each S row holds a sub-report of rows "T" beside it. A report
  // footer "Fine" follows the rows.
  void RowsWithSubReports(int rows, int subRows, int innerRows) {
    List(rows);
    AddSubReport(Page(), SubPage("S", subRows), 200, 100);
    if (innerRows > 0) AddSubReport(Page(1), SubPage("T", innerRows), 100, 50);
    AddBand(Page(), bkReportFooter, 300, 20);
    Text(Page(), Page().LeftEdge(), 300, "Fine", "MemoFine");
  }

  // One row whose table row holds cells "C[COLUMN#]" of records data
  // columns, three to a page: the row goes on on the next page.
  void WideTableRow(int records) {
    List(1);
    TkdPage& page = Page();
    Counted("C", records);
    const int width = (page.RightEdge() - page.LeftEdge() - 100) / 3 - 1;
    AddTableBand(page, bkTableData, page.LeftEdge() + 100, width, "C");
    Text(page, page.LeftEdge() + 100, 100, "C[COLUMN#]", "MemoC");
  }

  // What each page shows in the order drawn: texts "key" and "keyN", a run
  // of one key numbered on by one as "keyN-M".
  std::vector<std::string> Summary() const {
    std::vector<std::string> pages;
    const TkdEMFPages& prepared = *report_->EMFPages;
    for (int p = 0; p < prepared.Count(); ++p) {
      std::string shown, key;
      int first = 0, last = 0;
      auto flush = [&] {
        if (key.empty()) return;
        if (!shown.empty()) shown += ' ';
        shown += key;
        if (first > 0) shown += std::to_string(first) + (last > first ? "-" + std::to_string(last) : "");
        key.clear();
      };
      for (const ShownText& t : ShownTexts(*prepared.Pages(p))) {
        size_t digits = t.text.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(t.text[digits - 1]))) --digits;
        const std::string k = t.text.substr(0, digits);
        const int n = digits < t.text.size() ? std::stoi(t.text.substr(digits)) : 0;
        if (k == key && n > 0 && n == last + 1) {
          last = n;
          continue;
        }
        flush();
        key = k;
        first = last = n;
      }
      flush();
      pages.push_back(shown);
    }
    return pages;
  }

  // No text of a page stands over another.
  void ExpectNothingOver() const {
    const TkdEMFPages& prepared = *report_->EMFPages;
    for (int p = 0; p < prepared.Count(); ++p) {
      const std::vector<ShownText> texts = ShownTexts(*prepared.Pages(p));
      for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
          const TRect& a = texts[i].bounds;
          const TRect& b = texts[j].bounds;
          const bool apart = a.Right < b.Left || b.Right < a.Left || a.Bottom < b.Top || b.Bottom < a.Top;
          EXPECT_TRUE(apart) << texts[i].text << " over " << texts[j].text << " on page " << p + 1;
        }
    }
  }

  // The preview, a print into a PDF file and the report saved and read back
  // show the prepared pages as they are, every one closed.
  void ExpectShownAsBuilt() {
    const TkdEMFPages& pages = *report_->EMFPages;
    for (int i = 0; i < pages.Count(); ++i) EXPECT_EQ(pages.Pages(i)->RecordingCanvas, nullptr) << "page " << i;
    const std::vector<std::string> texts = PreparedPageTexts(pages);

    shown_.clear();
    report_->ShowPreparedReport();
    EXPECT_THAT(shown_, ElementsAre(texts));

    // The file reads a page's texts in its own order: its words are compared.
    const auto words = [](const QString& text) {
      QStringList list = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      list.sort();
      return list.join(QLatin1Char(' ')).toStdString();
    };
    if (!texts.empty()) {
      std::vector<std::string> want, printed;
      for (const std::string& text : texts) want.push_back(words(QString::fromStdString(text)));
      report_->PrintPreparedReport(1, 99, 1, true);
      // One reading of the whole file: each page ends in a form feed, and
      // nothing follows the last.
      QStringList file =
          pdf::Run(QStringLiteral("pdftotext"), {dir_.filePath("job.pdf"), "-"}).split(QLatin1Char('\f'));
      if (!file.isEmpty()) file.removeLast();
      for (const QString& text : file) printed.push_back(words(text.simplified()));
      EXPECT_EQ(printed, want);
    }

    const AnsiString saved = FromQString(dir_.filePath("pagine.kdp"));
    report_->SavePreparedReport(saved);
    TkdReport reloaded;
    reloaded.LoadPreparedReport(saved);
    EXPECT_EQ(PreparedPageTexts(*reloaded.EMFPages), texts);
  }

  std::vector<std::vector<std::string>> shown_;
  TkdPreviewClass previousClass_;
  QTemporaryDir dir_;
};

// A stop that comes while a break opens a page (a page break after a row,
// one that a sub-report's rows ask for, a table row going on on the next
// page: as its page header prints, or the first row or cell on it) or while
// a row that holds sub-reports prints: no page is left with nothing but its
// header and footer, nothing prints over what the page shows, and rows stop
// at the next one. Cancel lets the row it came in print whole, with the
// footers after it below it; a failure ends the build where it came. The
// build after it shows the whole report.
TEST_F(StoppedBuildTest, AStopAsABreakOpensAPageOrARowWithSubReportsPrintsLeavesWholePagesAndNothingOver) {
  enum class Report { List, SubReports, Nested, LongSubReport, Table, HeaderRows };
  struct Case {
    const char* what;
    Report report;
    Stop stop;
    // Cancel and Raise: as the object of this name is drawn for this time.
    const char* object;
    int time;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"page 2's page header band", Report::List, Stop::Raise, "Testata", 2, {"H1 R1-32 F1"}},
      {"page 2's page header text", Report::List, Stop::Raise, "MemoH", 2, {"H1 R1-32 F1"}},
      {"page 2's first row", Report::List, Stop::Raise, "MemoR", 33, {"H1 R1-32 F1"}},
      {"page 2's page header band", Report::List, Stop::Cancel, "Testata", 2, {"H1 R1-32 F1", "H2 R33 F2"}},
      {"page 2's first row", Report::List, Stop::Cancel, "MemoR", 33, {"H1 R1-32 F1", "H2 R33 F2"}},
      {"the break to page 2", Report::List, Stop::Limit, "", 0, {"H1 R1-32 F1"}},
      {"the second row holding a sub-report", Report::SubReports, Stop::Cancel, "MemoR", 2,
       {"H1 R1 S1-2 R2 Fine F1"}},
      {"the second row holding a sub-report", Report::SubReports, Stop::Raise, "MemoR", 2, {"H1 R1 S1-2"}},
      {"the first row of a sub-report whose rows hold sub-reports", Report::Nested, Stop::Cancel, "MemoS", 1,
       {"H1 R1 S1 Fine F1"}},
      {"the first row of a sub-report whose rows hold sub-reports", Report::Nested, Stop::Raise, "MemoS", 1,
       {"H1 R1"}},
      {"row 55 of a sub-report", Report::LongSubReport, Stop::Cancel, "MemoS", 55,
       {"H1 R1 S1-32 F1", "H2 S33-55 Fine F2"}},
      {"row 55 of a sub-report", Report::LongSubReport, Stop::Raise, "MemoS", 55, {"H1 R1 S1-32 F1", "H2 S33-54"}},
      {"the break of a sub-report's rows to page 2", Report::LongSubReport, Stop::Limit, "", 0, {"H1 R1 S1-32 F1"}},
      {"page 2's page header band, opened by a sub-report's rows", Report::LongSubReport, Stop::Cancel, "Testata",
       2, {"H1 R1 S1-32 F1", "H2 Fine F2"}},
      {"page 2's page header band, opened by a sub-report's rows", Report::LongSubReport, Stop::Raise, "Testata",
       2, {"H1 R1 S1-32 F1"}},
      {"page 2's page header band, opened by a table row", Report::Table, Stop::Raise, "Testata", 2, {"H1 R1 C1-3"}},
      {"page 2's page header text, opened by a table row", Report::Table, Stop::Raise, "MemoH", 2, {"H1 R1 C1-3"}},
      {"the first cell on page 2 of a table row", Report::Table, Stop::Raise, "MemoC", 4, {"H1 R1 C1-3"}},
      {"page 2's page header band, opened by a table row", Report::Table, Stop::Cancel, "Testata", 2,
       {"H1 R1 C1-3 F1", "H2 C4 F2"}},
      {"the rows of page 2's page header", Report::HeaderRows, Stop::Raise, "MemoP", 4, {"H1 P1-2 R1-31 F1"}},
      {"the rows of page 2's page header", Report::HeaderRows, Stop::Cancel, "MemoP", 4,
       {"H1 P1-2 R1-31 F1", "H2 P1-2 R32 F2"}},
      {"the band of the second row of page 2's page header", Report::HeaderRows, Stop::Raise, "BandP", 5,
       {"H1 P1-2 R1-31 F1"}},
  };
  // What each report shows built whole.
  const std::vector<std::string> whole[] = {
      {"H1 R1-32 F1", "H2 R33-40 F2"},
      {"H1 R1 S1-2 R2 S1-2 R3 S1-2 Fine F1"},
      {"H1 R1 S1 T1-2 S2 T1-2 S3 T1-2 S4 T1-2 Fine F1"},
      {"H1 R1 S1-32 F1", "H2 S33-64 F2", "H3 S65-96 F3", "H4 S97-100 Fine F4"},
      {"H1 R1 C1-3 F1", "H2 C4-5 F2"},
      {"H1 P1-2 R1-31 F1", "H2 P1-2 R32-40 F2"},
  };
  for (bool dialog : {false, true}) {
    for (bool doublePass : {false, true}) {
      for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(std::string(Name(c.stop)) + " at " + c.what + (dialog ? ", under the dialog" : "") +
                     (doublePass ? ", in two passes" : ""));
        switch (c.report) {
          case Report::List: List(40); break;
          case Report::SubReports: RowsWithSubReports(3, 2, 0); break;
          case Report::Nested: RowsWithSubReports(1, 4, 2); break;
          case Report::LongSubReport: RowsWithSubReports(1, 100, 0); break;
          case Report::Table: WideTableRow(5); break;
          case Report::HeaderRows:
            // The page header holds a sub-report of two rows "P".
            List(40);
            AddSubReport(Page(), SubPage("P", 2), 200, 40);
            break;
        }
        report_->ShowProgress = dialog;
        report_->DoublePass = doublePass ? -1 : 0;
        if (c.stop == Stop::Limit) Engine().BuildLimits.Pages = 1;
        int times = 0;
        report_->OnDrawObject = [&](TkdView* view) {
          const auto* memo = dynamic_cast<const TkdMemoView*>(view);
          if (!report_->FinalPass || view->Name != c.object || (memo && memo->RenderPass == rpMeasure) ||
              ++times != c.time)
            return;
          if (c.stop == Stop::Raise) throw Exception("guasto");
          if (dialog)
            Form().Button1()->click();
          else
            report_->Terminated = true;
        };
        // Cancel is no failure without the dialog, nor in two passes; the
        // page limit stops the counting pass already, which lays the same
        // pages out.
        EXPECT_EQ(report_->PrepareReport(), c.stop == Stop::Cancel && (!dialog || doublePass));
        report_->OnDrawObject = nullptr;
        Engine().BuildLimits = {};
        Engine().BuildErrorFlag = 0;

        const bool limitCounted = c.stop == Stop::Limit && doublePass;
        EXPECT_EQ(Summary(), limitCounted ? std::vector<std::string>{} : c.pages);
        ExpectNothingOver();
        const TkdEMFPages& pages = *report_->EMFPages;
        for (int i = 0; i < pages.Count(); ++i) EXPECT_EQ(pages.Pages(i)->RecordingCanvas, nullptr) << "page " << i;
        // The pages, the same however they were built, are delivered as
        // they are: once is enough.
        if (!doublePass && !dialog) ExpectShownAsBuilt();

        // Nothing of the stopped build stays for the next.
        report_->ShowProgress = false;
        EXPECT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
        EXPECT_EQ(Summary(), whole[int(c.report)]);
        TearDown();
      }
    }
  }
}

// A failure in a handler that leaves a band of several texts part drawn
// takes back what the band drew on its page: no page shows half a band. A
// band drawn whole stays. A page that a break opened and that then holds
// nothing but its page header goes, and the pages a split band went on from
// keep their parts.
TEST_F(StoppedBuildTest, AFailureInsideABandLeavesNoneOfItOnItsPage) {
  enum class Report { Rows, SplitText, SubReportRows };
  enum class Event { Draw, Drawed };
  struct Case {
    const char* what;
    Report report;
    Event event;
    const char* object;
    int time;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"the second text of row 3", Report::Rows, Event::Draw, "MemoQ", 3, {"H1 K1 R1 Q1 R2 Q2"}},
      {"the last text of row 3, once drawn: the row is whole and stays", Report::Rows, Event::Drawed, "MemoQ", 3,
       {"H1 K1 R1 Q1 R2 Q2 R3 Q3"}},
      {"the first text of row 3, once drawn", Report::Rows, Event::Drawed, "MemoR", 3, {"H1 K1 R1 Q1 R2 Q2"}},
      {"the second text of page 1's footer", Report::Rows, Event::Draw, "MemoG", 1,
       {"H1 K1 R1 Q1 R2 Q2 R3 Q3 R4 Q4"}},
      {"the second text of page 2's header", Report::Rows, Event::Draw, "MemoK", 2,
       {"H1 K1 R1 Q1 R2 Q2 R3 Q3 R4 Q4 F1 G1"}},
      {"the text below a split text, on the page the split text went on to", Report::SplitText, Event::Draw,
       "MemoS", 1, {"H1 K1 L1-65 F1 G1"}},
      {"the second text of a sub-report's second row", Report::SubReportRows, Event::Draw, "MemoT", 2,
       {"H1 K1 R1 Q1 S1 T1"}},
  };
  for (bool dialog : {false, true}) {
    for (bool doublePass : {false, true}) {
      for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(std::string("an exception at ") + c.what + (dialog ? ", under the dialog" : "") +
                     (doublePass ? ", in two passes" : ""));
        TkdPage& page = Page();
        const int left = page.LeftEdge();
        AddBand(page, bkPageHeader, 40, 20)->Name = "Testata";
        Text(page, left, 40, "H[PAGE#]", "MemoH");
        Text(page, left + 100, 40, "K[PAGE#]", "MemoK");
        AddBand(page, bkPageFooter, 600, 20)->Name = "Piede";
        Text(page, left, 600, "F[PAGE#]", "MemoF");
        Text(page, left + 100, 600, "G[PAGE#]", "MemoG");
        if (c.report == Report::SplitText) {
          // One record: 100 lines "L" with a text "S" below them.
          Counted("R", 1);
          AddBand(page, bkMasterData, 100, 42, "R")->Options = boStretch | boSplit;
          TkdMemoView* lines = Text(page, left, 100, "L1", "MemoL");
          for (int i = 2; i <= 100; ++i) lines->Lines.Add("L" + std::to_string(i));
          lines->Options = moStretch;
          Text(page, left, 122, "S[LINE#]", "MemoS");
        } else {
          // Rows of 240 pixels: four to a page.
          Counted("R", 6);
          AddBand(page, bkMasterData, 100, 240, "R")->Name = "Righe";
          Text(page, left, 100, "R[LINE#]", "MemoR");
          Text(page, left + 100, 100, "Q[LINE#]", "MemoQ");
          if (c.report == Report::SubReportRows) {
            TkdPage& sub = *Pages().Add();
            Counted("S", 3);
            AddBand(sub, bkMasterData, 50, 30, "S");
            Text(sub, sub.LeftEdge(), 50, "S[LINE#]", "MemoS");
            Text(sub, sub.LeftEdge() + 100, 50, "T[LINE#]", "MemoT");
            AddSubReport(page, Pages().Count() - 1, 300, 100);
          }
        }
        report_->ShowProgress = dialog;
        report_->DoublePass = doublePass ? -1 : 0;
        int times = 0;
        const auto raise = [&](TkdView* view) {
          const auto* memo = dynamic_cast<const TkdMemoView*>(view);
          if (!report_->FinalPass || view->Name != c.object || (memo && memo->RenderPass == rpMeasure) ||
              ++times != c.time)
            return;
          throw Exception("guasto");
        };
        if (c.event == Event::Draw)
          report_->OnDrawObject = raise;
        else
          report_->OnDrawedObject = raise;
        EXPECT_FALSE(report_->PrepareReport());
        report_->OnDrawObject = nullptr;
        report_->OnDrawedObject = nullptr;
        Engine().BuildErrorFlag = 0;

        EXPECT_EQ(Summary(), c.pages);
        ExpectNothingOver();
        if (!doublePass && !dialog) ExpectShownAsBuilt();
        TearDown();
      }
    }
  }
}

// A failure that stops a double-pass build in its counting pass (a
// handler's exception, a build error, the page limit) leaves none of the
// counting pass's pages, which show no text: PrepareReport answers False or
// passes the exception on, and ShowReport shows the failure alone, without
// a preview. Cancel in the counting pass only ends the count, and the drawing
// pass builds every page.
TEST_F(StoppedBuildTest, AFailureInTheCountingPassShowsNoneOfItsPages) {
  enum class Where { EndPage, BeginPage, BandEvent, PageLimit, CancelAtBand };
  struct Case {
    const char* what;
    Where where;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"OnEndPage raises", Where::EndPage, {}},
      {"OnBeginPage raises", Where::BeginPage, {}},
      {"a band's OnDrawObject raises", Where::BandEvent, {}},
      {"the page limit", Where::PageLimit, {}},
      {"Cancel as a band is drawn", Where::CancelAtBand, {"H1 R1-32 F1", "H2 R33-64 F2", "H3 R65-70 F3"}},
  };
  for (bool dialog : {false, true}) {
    for (bool show : {false, true}) {
      for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(std::string(c.what) + (dialog ? ", under the dialog" : "") + (show ? ", ShowReport" : ""));
        List(70);
        report_->DoublePass = -1;
        report_->ShowProgress = dialog;
        if (c.where == Where::PageLimit) Engine().BuildLimits.Pages = 2;
        const bool raises = c.where == Where::EndPage || c.where == Where::BeginPage;
        const auto counting = [this] { return !report_->FinalPass; };
        const auto fail = [&] {
          // Under the dialog the exception is shown and the dialog waits for
          // Cancel.
          if (dialog) QTimer::singleShot(0, [this] { Form().Button1()->click(); });
          throw Exception("gestore guasto");
        };
        report_->OnEndPage = [&](int) {
          if (c.where == Where::EndPage && counting()) fail();
        };
        report_->OnBeginPage = [&](int) {
          if (c.where == Where::BeginPage && counting()) fail();
        };
        int bands = 0;
        report_->OnDrawObject = [&](TkdView* view) {
          if (view->Name != "Righe" || !counting() || ++bands != 40) return;
          if (c.where == Where::BandEvent) throw Exception("guasto");
          if (c.where == Where::CancelAtBand) {
            if (dialog)
              Form().Button1()->click();
            else
              report_->Terminated = true;
          }
        };
        bool failed = false;
        try {
          if (show)
            report_->ShowReport();
          else
            failed = !report_->PrepareReport();
        } catch (const Exception& e) {
          // Without the dialog the handler's exception reaches the caller.
          EXPECT_TRUE(raises && !dialog) << e.Message();
          failed = true;
        }
        const bool fails = c.where != Where::CancelAtBand;
        if (!show) {
          EXPECT_EQ(failed, fails);
          EXPECT_EQ(Summary(), c.pages);
          ExpectShownAsBuilt();
        } else {
          // A failure is shown alone: the dialog's box for a handler's
          // exception, the error box for a build error.
          EXPECT_EQ(ui_->boxes.size() + ui_->exceptions.size(), fails && !(raises && !dialog) ? 1u : 0u);
          if (fails) EXPECT_THAT(shown_, IsEmpty());
          else EXPECT_EQ(shown_.size(), 1u);
          // Nor is any page left to show later, also when the exception
          // passed on.
          EXPECT_EQ(report_->EMFPages->Count(), 0);
        }
        Engine().BuildLimits = {};
        Engine().BuildErrorFlag = 0;
        TearDown();
      }
    }
  }
}

// A stop keeps no page that holds nothing of the report but the bands every
// page repeats: a page a template page opened for rows the stop took back
// goes, also when its page header holds rows of a sub-report, as do the
// pages a page header's table row went on to; a list cut short by Cancel
// prints no filler rows, which would push its report footer alone onto a
// page of its own, and what prints after a
// stop that came as a sub-report's rows opened a page starts below that
// page's header, not as low as the rows reached on the page before. The
// group after the footer Cancel came in neither opens a page nor shows its
// header.
TEST_F(StoppedBuildTest, AStopLeavesNoPageOfRepeatedBandsAlone) {
  enum class Report {
    SecondTemplatePage,
    HeaderRows,
    HeaderTableRow,
    HeaderTableRowAndFooter,
    FillerRows,
    LongSubReport,
    Groups
  };
  struct Case {
    const char* what;
    Report report;
    Stop stop;
    const char* object;
    int time;
    std::vector<std::string> pages;
    // Rows, each with sub-report rows beside it.
    int rows = 0;
    int subRows = 0;
  };
  const Case cases[] = {
      {"the first row of a template page that opens a page", Report::SecondTemplatePage, Stop::Raise, "MemoR", 1,
       {"Fine1"}},
      {"the first row of a template page that opens a page", Report::SecondTemplatePage, Stop::Cancel, "MemoR", 1,
       {"Fine1", "R1"}},
      {"the first row of a template page whose page header holds rows", Report::HeaderRows, Stop::Raise, "MemoR", 1,
       {"Fine1"}},
      {"the first row under a page header whose row goes on on the next page", Report::HeaderTableRow, Stop::Raise,
       "MemoR", 1, {"H1 P1 C1-3"}},
      {"the report footer under a page header whose row goes on over two pages", Report::HeaderTableRowAndFooter,
       Stop::Raise, "MemoFine", 1, {"H1 P1 C1-3"}},
      {"the first row of a list with filler rows", Report::FillerRows, Stop::Cancel, "MemoR", 1,
       {"H1 R1 Colonna Fine F1"}},
      {"the second row of a list with filler rows", Report::FillerRows, Stop::Cancel, "MemoR", 2,
       {"H1 R1-2 Colonna Fine F1"}},
      {"page 2's page header band, opened by a low row's sub-report", Report::LongSubReport, Stop::Cancel, "Testata",
       2, {"H1 R1 S1-3 R2 S1-3 R3 S1-3 R4 S1-3 R5 S1-3 R6 S1-3 R7 S1-3 R8 S1-3 R9 S1-3 R10 S1-3 R11 S1-2 F1",
           "H2 Fine F2"}, 20, 3},
      {"the first group's footer, the next group on a new page", Report::Groups, Stop::Cancel, "MemoGF", 1,
       {"H1 G R1 GF Fine F1"}},
  };
  for (bool dialog : {false, true}) {
    for (const Case& c : cases) {
      SetUp();
      SCOPED_TRACE(std::string(Name(c.stop)) + " at " + c.what + (dialog ? ", under the dialog" : ""));
      if (c.report == Report::SecondTemplatePage) {
        // Page 1 holds only its report footer; page 2 lists rows "R".
        AddBand(Page(), bkReportFooter, 100, 20);
        Text(Page(), Page().LeftEdge(), 100, "Fine1", "MemoFine");
        TkdPage& second = *Pages().Add();
        Counted("R", 3);
        AddBand(second, bkMasterData, 100, 30, "R");
        Text(second, second.LeftEdge(), 100, "R[LINE#]", "MemoR");
      } else if (c.report == Report::HeaderRows) {
        // As above, page 2's page header holding a sub-report of rows "P".
        AddBand(Page(), bkReportFooter, 100, 20);
        Text(Page(), Page().LeftEdge(), 100, "Fine1", "MemoFine");
        TkdPage& second = *Pages().Add();
        AddBand(second, bkPageHeader, 40, 20);
        AddSubReport(second, SubPage("P", 2), 200, 40);
        Counted("R", 3);
        AddBand(second, bkMasterData, 100, 30, "R");
        Text(second, second.LeftEdge(), 100, "R[LINE#]", "MemoR");
      } else if (c.report == Report::HeaderTableRow || c.report == Report::HeaderTableRowAndFooter) {
        // The page header holds a sub-report row "P" whose table row of
        // cells "C" goes on on the next page, above rows "R"; or on over
        // the next two pages, above only a report footer "Fine".
        const bool rows3 = c.report == Report::HeaderTableRow;
        if (rows3) {
          List(3);
        } else {
          HeaderAndFooter();
          AddBand(Page(), bkReportFooter, 300, 20);
          Text(Page(), Page().LeftEdge(), 300, "Fine", "MemoFine");
        }
        const int sub = SubPage("P", 1);
        TkdPage& rows = *Pages().Pages(sub);
        Counted("C", rows3 ? 5 : 8);
        const int width = (rows.RightEdge() - rows.LeftEdge() - 100) / 3 - 1;
        AddTableBand(rows, bkTableData, rows.LeftEdge() + 100, width, "C");
        Text(rows, rows.LeftEdge() + 100, 50, "C[COLUMN#]", "MemoC");
        AddSubReport(Page(), sub, 200, 40);
      } else if (c.report == Report::Groups) {
        // A group of one row "R" each, under a header "G" that opens a new
        // page for the next group, with a footer "GF", and a report footer.
        HeaderAndFooter();
        Counted("R", 3);
        TkdBandView* header = AddBand(Page(), bkGroupHeader, 70, 20);
        header->FormatText = "[LINE#]";
        header->Options = boNewPage;
        Text(Page(), Page().LeftEdge(), 70, "G", "MemoG");
        AddBand(Page(), bkMasterData, 100, 30, "R");
        Text(Page(), Page().LeftEdge(), 100, "R[LINE#]", "MemoR");
        AddBand(Page(), bkGroupFooter, 150, 20);
        Text(Page(), Page().LeftEdge(), 150, "GF", "MemoGF");
        AddBand(Page(), bkReportFooter, 300, 20);
        Text(Page(), Page().LeftEdge(), 300, "Fine", "MemoFine");
      } else if (c.report == Report::LongSubReport) {
        RowsWithSubReports(c.rows, c.subRows, 0);
      } else {
        // Three rows with filler rows down to the column footer, which
        // leave a report footer no room on their page.
        HeaderAndFooter();
        Counted("R", 3);
        TkdBandView* rows = AddBand(Page(), bkMasterData, 100, 30, "R");
        rows->Name = "Righe";
        rows->Options = boFillList;
        Text(Page(), Page().LeftEdge(), 100, "R[LINE#]", "MemoR");
        AddBand(Page(), bkColumnFooter, 250, 20);
        Text(Page(), Page().LeftEdge(), 250, "Colonna", "MemoColonna");
        AddBand(Page(), bkReportFooter, 300, 20);
        Text(Page(), Page().LeftEdge(), 300, "Fine", "MemoFine");
      }
      report_->ShowProgress = dialog;
      int times = 0;
      report_->OnDrawObject = [&](TkdView* view) {
        const auto* memo = dynamic_cast<const TkdMemoView*>(view);
        if (view->Name != c.object || (memo && memo->RenderPass == rpMeasure) || ++times != c.time) return;
        if (c.stop == Stop::Raise) throw Exception("guasto");
        if (dialog)
          Form().Button1()->click();
        else
          report_->Terminated = true;
      };
      EXPECT_EQ(report_->PrepareReport(), c.stop == Stop::Cancel && !dialog);
      report_->OnDrawObject = nullptr;
      Engine().BuildErrorFlag = 0;
      EXPECT_EQ(Summary(), c.pages);
      ExpectNothingOver();
      // What prints after the stop stands right below the last page's
      // header, where the rows taken back would have started.
      const TkdEMFPages& pages = *report_->EMFPages;
      if (pages.Count() > 1) {
        const std::vector<ShownText> last = ShownTexts(*pages.Pages(pages.Count() - 1));
        if (last.size() >= 2 && last[0].text[0] == 'H') {
          EXPECT_LT(last[1].bounds.Top - last[0].bounds.Bottom, 40) << last[1].text;
        }
      }
      if (!dialog) ExpectShownAsBuilt();
      TearDown();
    }
  }
}

}  // namespace

namespace {

// A handler's exception in the progress shown as a table row goes on on a
// page it opens: the row never reaches that page, so the build leaves no
// such page, whether the row stands in a column footer a break prints or in
// the page header of the first page; the page the row started on stays as
// it was drawn.
TEST_F(StoppedBuildTest, AFailureInTheProgressOfARowsNextPageLeavesNoPageItNeverReached) {
  struct Case {
    const char* what;
    TkdBandKind host;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"a column footer", bkColumnFooter, {"H1 R1-31 P1 C1-3"}},
      {"the first page's page header", bkPageHeader, {"H1 P1 C1-3"}},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    // A sub-report row "P" whose table row of cells "C", three to a page,
    // goes on over the next two pages; rows "R" fill the first page.
    List(40);
    const int sub = SubPage("P", 1);
    TkdPage& rows = *Pages().Pages(sub);
    Counted("C", 8);
    const int width = (rows.RightEdge() - rows.LeftEdge() - 100) / 3 - 1;
    AddTableBand(rows, bkTableData, rows.LeftEdge() + 100, width, "C");
    Text(rows, rows.LeftEdge() + 100, 50, "C[COLUMN#]", "MemoC");
    if (c.host == bkColumnFooter) {
      AddBand(Page(), bkColumnFooter, 560, 30);
      AddSubReport(Page(), sub, 200, 560);
    } else {
      AddSubReport(Page(), sub, 200, 40);
    }
    bool thrown = false;
    report_->OnProgress = [&rows, &thrown](int) {
      const TkdBand* band = Engine().CurrentBand;
      if (thrown || !band || band->Page != &rows || band->Kind != bkMasterData) return;
      thrown = true;
      throw Exception("guasto");
    };
    EXPECT_FALSE(report_->PrepareReport());
    EXPECT_TRUE(thrown);
    report_->OnProgress = nullptr;
    Engine().BuildErrorFlag = 0;
    EXPECT_EQ(Summary(), c.pages);
    ExpectNothingOver();
    ExpectShownAsBuilt();
    TearDown();
  }
}

}  // namespace
