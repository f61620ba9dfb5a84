#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "build_fixture.h"
#include "support/pdf_tools.h"
#include "engine/core/Diagnostics.h"
#include "engine/model/BuildErrors.h"
#include "engine/delivery/Preview.h"
#include "engine/core/PrinterSettings.h"
#include "engine/delivery/Show.h"
#include "platform/graphics/PainterDevice.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include "platform/printers/Printer.h"

using ::testing::ElementsAre;

namespace {

TEST(ScaleToPrinterTest, RoundsToTheNearestWithTiesToEven) {
  struct Case {
    int pixels, ppi, want;
  };
  const Case cases[] = {
      {793, 600, 4956},   // 4956.25
      {1122, 600, 7012},  // 7012.5, the even neighbour
      {1, 144, 2},        // 1.5 -> 2
      {3, 144, 4},        // 4.5 -> 4
      {5, 144, 8},        // 7.5 -> 8
      {96, 96, 96},
      {0, 600, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleToPrinter(c.pixels, c.ppi), c.want) << c.pixels << "@" << c.ppi;
}

TEST(PrintSheetOrderTest, CopiesCollationAndReverseOrder) {
  struct Case {
    int first, last, copies;
    bool collate, reverse;
    std::vector<int> want;
  };
  const Case cases[] = {
      {1, 2, 2, true, false, {1, 2, 1, 2}},
      {1, 2, 2, false, false, {1, 1, 2, 2}},
      {1, 2, 2, true, true, {2, 1, 2, 1}},
      {1, 2, 2, false, true, {2, 2, 1, 1}},
      {0, 3, 1, false, true, {3, 2, 1, 0}},
      {0, 0, 3, true, false, {0, 0, 0}},
      {3, 2, 2, true, false, {}},
      {3, 2, 2, false, true, {}},
      {0, 4, 0, false, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintSheetOrder(c.first, c.last, c.copies, c.collate, c.reverse), c.want)
        << c.first << ".." << c.last << " x" << c.copies << (c.collate ? " collated" : "")
        << (c.reverse ? " reversed" : "");
}

// A preview that stands in for the user: a modal showing notes what it shows
// and closes at once; every page drawn is noted.
struct PreviewLog {
  std::vector<std::string> shown;
  std::vector<int> drawn;
  std::vector<TRect> rects;
  // The texts of the pages each modal showing showed, page by page.
  std::vector<std::vector<std::string>> shownTexts;
  int failOnDraw = -1;
  bool play = false;  // pages are also drawn, as the base window draws them
};

class TestPreview : public TkdPreview {
 public:
  TestPreview(TComponent* owner, PreviewLog* log) : TkdPreview(owner), log_(log) {}
  void DrawPage(TDeviceContext* dc, int pageIndex, const TRect& rect) override {
    if (int(log_->drawn.size()) == log_->failOnDraw) throw Exception("stampa fallita");
    log_->drawn.push_back(pageIndex);
    log_->rects.push_back(rect);
    if (log_->play) TkdPreview::DrawPage(dc, pageIndex, rect);
  }
  void ShowModal() override {
    log_->shown.push_back(Caption() + " " + std::to_string(Report->PreparedPages()->Count()));
    log_->shownTexts.push_back(PreparedPageTexts(*Report->PreparedPages()));
    show();
    close();
  }

 private:
  PreviewLog* log_;
};

class ShowTest : public BuildDriverFixture {
 protected:
  void SetUp() override {
    BuildDriverFixture::SetUp();
    InitPrinterSettings();
    previews_ = PreviewLog{};
    previousClass_ = Engine().PreviewClass;
    SetPreviewClass([this](TComponent* owner) { return new TestPreview(owner, &previews_); });
    ASSERT_TRUE(dir_.isValid());
    Printer().SetOutputFileName(FromQString(dir_.filePath("job.pdf")));
  }
  void TearDown() override {
    Printer().SetOutputFileName("");
    // A window a failed test left open goes with the test.
    while (!Engine().PreviewList.empty()) delete Engine().PreviewList.back();
    // Windows released on hiding go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetPreviewClass(previousClass_);
    BuildDriverFixture::TearDown();
  }

  // Prepared pages without a build: count pages of the report's first
  // template page, orientation by page as given, each saying "Pagina n".
  void PreparedPages(int count, const std::vector<uint8_t>& orientations = {}) {
    report_->EMFPages->Clear();
    for (int i = 0; i < count; ++i) {
      TkdPage& page = Page();
      if (!orientations.empty()) page.ChangePaper(9, 0, 0, orientations[size_t(i)]);
      TkdPreparedPage* prepared = report_->EMFPages->Add(&page);
      prepared->RecordingCanvas->Font().SetName("Arial");
      prepared->RecordingCanvas->TextOut(40, 40, "Pagina " + std::to_string(i + 1));
      prepared->CloseRecording();
    }
    Engine().CurrentCanvas = nullptr;
  }

  QString PdfFile() const { return dir_.filePath("job.pdf"); }

  PreviewLog previews_;
  TkdPreviewClass previousClass_;
  QTemporaryDir dir_;
};

TEST_F(ShowTest, PrintsTheRangeWithCopiesAndReportsProgress) {
  struct Case {
    bool collate, reverse;
    std::vector<int> drawn;
    std::vector<int> progress;
  };
  const Case cases[] = {
      {true, false, {1, 2, 1, 2}, {2, 25, 3, 50, 2, 75, 3, 100}},
      {false, false, {1, 1, 2, 2}, {2, 25, 2, 50, 3, 75, 3, 100}},
      // Last page first: pages 3, 2, 3, 2 collated, 3, 3, 2, 2 not.
      {true, true, {2, 1, 2, 1}, {3, 25, 2, 50, 3, 75, 2, 100}},
      {false, true, {2, 2, 1, 1}, {3, 25, 3, 50, 2, 75, 2, 100}},
  };
  for (const Case& c : cases) {
    SetUp();
    PreparedPages(5);
    std::vector<int> progress;
    int after = 0;
    report_->OnProgress = [&](int n) { progress.push_back(n); };
    report_->OnAfterPrint = [&] { ++after; };
    report_->PrintPreparedReport(2, 3, 2, c.collate, c.reverse);
    EXPECT_EQ(previews_.drawn, c.drawn) << "collate " << c.collate << " reverse " << c.reverse;
    EXPECT_EQ(progress, c.progress) << "collate " << c.collate << " reverse " << c.reverse;
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Engine().PrintingToPrinter, 0);
    EXPECT_EQ(Printer().Title(), "VortaReport- Nessun nome");
    TearDown();
  }
}

TEST_F(ShowTest, PageIsLaidOverTheWholeSheetAtThePrintersResolution) {
  PreparedPages(1);
  report_->Title = "Vendite";
  report_->ShowProgress = false;
  report_->PrintPreparedReport(1, 1, 1, true);
  ASSERT_EQ(previews_.rects.size(), 1u);
  const TkdPrintArea& area = report_->EMFPages->Pages(0)->PrintArea;
  const TRect& r = previews_.rects[0];
  EXPECT_EQ(r.Left, -Printer().PhysicalOffsetX());
  EXPECT_EQ(r.Top, -Printer().PhysicalOffsetY());
  EXPECT_EQ(r.Width(), ScaleToPrinter(area.PageWidth, Printer().PixelsPerInchX()));
  EXPECT_EQ(r.Height(), ScaleToPrinter(area.PageHeight, Printer().PixelsPerInchY()));
  EXPECT_EQ(Printer().Title(), "VortaReport- Vendite");
}

TEST_F(ShowTest, RangesBeyondTheLastPageOrEmptyAndPapersThatChange) {
  struct Case {
    int first, last;
    std::vector<uint8_t> orientations;
    std::vector<int> drawn;
  };
  const Case cases[] = {
      {4, 99, {}, {3, 4}},
      // A range with no page in it prints no sheet and makes no file; the
      // job still counts as done (OnAfterPrint).
      {3, 2, {}, {}},
      {7, 9, {}, {}},
      {1, 4, {0, 1, 1, 0}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SetUp();
    PreparedPages(c.orientations.empty() ? 5 : int(c.orientations.size()), c.orientations);
    report_->ShowProgress = false;
    int after = 0;
    report_->OnAfterPrint = [&] { ++after; };
    QFile::remove(PdfFile());  // an earlier case's
    report_->PrintPreparedReport(c.first, c.last, 1, true);
    EXPECT_EQ(previews_.drawn, c.drawn) << c.first << ".." << c.last;
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(QFile::exists(PdfFile()), !c.drawn.empty()) << c.first << ".." << c.last;
    if (!c.drawn.empty()) { EXPECT_EQ(pdf::PageSizes(PdfFile()).size(), c.drawn.size()); }
    TearDown();
  }
}

TEST_F(ShowTest, JobThatDoesNotFinishRaisesNoAfterPrint) {
  struct Case {
    const char* what;
    bool refuse;
    bool cancelOnFirst;
    int failOnDraw;
    bool diskFull;  // the file takes no byte
    std::vector<int> drawn;
    const char* error;  // what reaches the caller
  };
  const Case cases[] = {
      {"OnBeforePrint says no", true, false, -1, false, {}, nullptr},
      {"cancelled after the first sheet", false, true, -1, false, {0}, nullptr},
      {"a sheet fails", false, false, 1, false, {0}, "stampa fallita"},
      {"the disk is full", false, false, -1, true, {0, 1, 2}, "Impossibile completare la stampa su /dev/full"},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.diskFull) Printer().SetOutputFileName("/dev/full");
    PreparedPages(3);
    previews_.failOnDraw = c.failOnDraw;
    int after = 0;
    report_->OnBeforePrint = [&](bool& proceed) { proceed = !c.refuse; };
    report_->OnAfterPrint = [&] { ++after; };
    report_->OnProgress = [&](int) {
      if (c.cancelOnFirst) report_->Terminated = true;
    };
    std::string error;
    try {
      report_->PrintPreparedReport(1, 3, 1, true);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error ? c.error : "") << c.what;
    EXPECT_EQ(previews_.drawn, c.drawn) << c.what;
    EXPECT_EQ(after, 0) << c.what;
    EXPECT_FALSE(Printer().Printing()) << c.what;
    EXPECT_FALSE(QFile::exists(PdfFile())) << c.what;
    EXPECT_EQ(Engine().PrintingToPrinter, 0) << c.what;
    EXPECT_FALSE(report_->Terminated) << c.what;
    TearDown();
  }
}

// Under the dialog a failing sheet is shown in the error box and the dialog
// closes by itself; nothing waits for Cancel.
TEST_F(ShowTest, FailureUnderTheDialogIsShownAndTheDialogCloses) {
  PreparedPages(3);
  report_->ShowProgress = true;
  previews_.failOnDraw = 1;
  int after = 0;
  report_->OnAfterPrint = [&] { ++after; };
  bool waitedForCancel = false;
  QTimer watchdog;
  watchdog.setInterval(50);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    // Up after its error has been shown: waiting for Cancel.
    if (Form().isVisible() && !ui_->exceptions.empty()) {
      waitedForCancel = true;
      Form().Button1()->click();
    }
  });
  watchdog.start();
  EXPECT_NO_THROW(report_->PrintPreparedReport(1, 3, 1, true));
  watchdog.stop();
  EXPECT_THAT(ui_->exceptions, ElementsAre("stampa fallita"));
  EXPECT_FALSE(waitedForCancel);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_THAT(previews_.drawn, ElementsAre(0));
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(Engine().PrintingToPrinter, 0);
  EXPECT_FALSE(EngineJobRunning());
}

// The printer is put on the paper of the first sheet printed, even when the
// printer was left on another paper; later changes of paper go into the same
// file, each page on its own paper.
TEST_F(ShowTest, EachPrintedPageIsOnItsOwnPaperInOneFile) {
  struct Case {
    const char* what;
    std::vector<uint8_t> orientations;
    int first, last;
    std::vector<QString> sizes, texts;
  };
  const QString portrait = QStringLiteral("595x842"), landscape = QStringLiteral("842x595");
  const Case cases[] = {
      {"pages 2-3, landscape, of a report that starts portrait", {0, 1, 1}, 2, 3,
       {landscape, landscape}, {"Pagina 2", "Pagina 3"}},
      {"portrait, landscape, portrait", {0, 1, 0}, 1, 3,
       {portrait, landscape, portrait}, {"Pagina 1", "Pagina 2", "Pagina 3"}},
  };
  for (const Case& c : cases) {
    SetUp();
    PreparedPages(int(c.orientations.size()), c.orientations);
    previews_.play = true;
    report_->ShowProgress = false;
    // Another paper on the printer, as a dialog or an earlier job may leave.
    AnsiString device, driver, port;
    TDeviceMode mode;
    Printer().GetPrinter(device, driver, port, mode);
    mode.dmPaperSize = DMPAPER_LETTER;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    Printer().SetPrinter(device, driver, port, &mode);
    report_->PrintPreparedReport(c.first, c.last, 1, true);
    EXPECT_EQ(pdf::PageSizes(PdfFile()), c.sizes) << c.what;
    EXPECT_EQ(pdf::PageTexts(PdfFile()), c.texts) << c.what;
    TearDown();
  }
}

// A build that ends early, by Cancel, a build error or a handler's exception,
// leaves every page it made closed and showing what was drawn on it: also
// the page it held open for a template page that was to go on on it and
// never came. The preview shows them, a print holds them, and so does a
// prepared report saved and read back. A record that an exception left
// part drawn is taken back. A page that the break after a record opened
// before the stop was seen, and that got nothing of the report, is not
// among them.
TEST_F(ShowTest, PagesOfABuildThatEndsEarlyAreClosedAndWhole) {
  enum Stop { Cancel, ProgressCancels, EndPageStops, ErrorRecorded, DrawRaises, BeginPageRaises };
  struct Case {
    const char* what;
    int records;  // of the first template page, a prepared page each
    Stop stop;
    // Cancel, ErrorRecorded, DrawRaises: as this object is drawn
    const char* object;
    int record;          // ... (MemoX) on this record, 0-based; ProgressCancels:
                         // in the progress the break after this record shows
    int templatePage;    // EndPageStops, BeginPageRaises: at this page
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"Cancel while the first template page prints", 3, Cancel, "MemoX", 2, 0, {"A1 x", "A2 x", "A3 x"}},
      {"Terminated by OnEndPage of the first template page", 3, EndPageStops, "", 0, 0, {"A1 x", "A2 x", "A3 x"}},
      {"a build error recorded on the first template page", 3, ErrorRecorded, "MemoX", 2, 0,
       {"A1 x", "A2 x", "A3 x"}},
      {"an exception while the first template page draws", 3, DrawRaises, "MemoX", 2, 0, {"A1 x", "A2 x"}},
      {"an exception on the first prepared page", 1, DrawRaises, "MemoX", 0, 0, {""}},
      {"OnBeginPage of the continuing template page raises", 3, BeginPageRaises, "", 0, 1,
       {"A1 x", "A2 x", "A3 x"}},
      {"Terminated by OnEndPage of a continuing page the next continues", 3, EndPageStops, "", 0, 1,
       {"A1 x", "A2 x", "A3 x B"}},
      {"Cancel while a continuing page prints", 3, Cancel, "MemoB", 0, 0, {"A1 x", "A2 x", "A3 x B"}},
      {"Cancel before the last record, each record on a page of its own", 3, Cancel, "MemoX", 1, 0, {"A1 x", "A2 x"}},
      {"Cancel seen in the progress of the break after a record", 3, ProgressCancels, "", 1, 0, {"A1 x", "A2 x"}},
      {"a build error recorded before the last record", 3, ErrorRecorded, "MemoX", 1, 0, {"A1 x", "A2 x"}},
      {"an exception while a record before the last draws", 3, DrawRaises, "MemoX", 0, 0, {""}},
      {"an exception while a continuing page draws on the first prepared page", 1, DrawRaises, "MemoB", 0, 0,
       {"A1 x"}},
  };
  for (bool dialog : {false, true}) {
    for (const Case& c : cases) {
      // A progress handler takes the dialog's place.
      if (c.stop == ProgressCancels && dialog) continue;
      SetUp();
      SCOPED_TRACE(std::string(c.what) + (dialog ? ", under the dialog" : ", without the dialog"));
      // A1, A2, A3 a page each; the second and third template pages go on
      // on the last of them, with B and C below A3.
      TkdPage& first = PagePerRecord(0, "A", c.records, "MemoA", "A[LINE#]");
      TkdMemoView* x = AddMemo(first, 100, 200);
      x->Name = "MemoX";
      x->Lines.Add("x");
      for (int p = 1; p <= 2; ++p) {
        Pages().Add();
        Page(p).ContinuePrevPage = -1;
        AddBand(Page(p), bkReportTitle, 50, 20);
        TkdMemoView* memo = AddMemo(Page(p), 10, 50);
        memo->Name = p == 1 ? "MemoB" : "MemoC";
        memo->Lines.Add(p == 1 ? "B" : "C");
      }
      report_->ShowProgress = dialog;
      const auto cancel = [&] {
        if (dialog)
          Form().Button1()->click();
        else
          report_->Terminated = true;  // what Cancel does
      };
      report_->OnDrawObject = [&](TkdView* view) {
        if (view->Name != c.object || (view->Name == "MemoX" && Source("A")->RecordIndex != c.record)) return;
        if (c.stop == Cancel) cancel();
        if (c.stop == ErrorRecorded) ReportBuildError("fermo");
        if (c.stop == DrawRaises) throw Exception("guasto");
      };
      if (c.stop == ProgressCancels)
        report_->OnProgress = [&](int n) {
          if (n == c.record + 1 && Source("A")->RecordIndex == c.record + 1) report_->Terminated = true;
        };
      report_->OnEndPage = [&](int) {
        if (c.stop == EndPageStops && report_->BuildPage == &Page(c.templatePage)) report_->Terminated = true;
      };
      report_->OnBeginPage = [&](int pg) {
        if (c.stop != BeginPageRaises || pg != c.templatePage) return;
        // Under the dialog the exception is shown and the dialog waits for Cancel.
        if (dialog) QTimer::singleShot(0, [this] { Form().Button1()->click(); });
        throw Exception("gestore guasto");
      };
      try {
        report_->PrepareReport();
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "gestore guasto");
      }
      report_->OnDrawObject = nullptr;
      report_->OnProgress = nullptr;
      report_->ShowProgress = false;

      const TkdEMFPages& pages = *report_->EMFPages;
      for (int i = 0; i < pages.Count(); ++i) EXPECT_EQ(pages.Pages(i)->RecordingCanvas, nullptr) << "page " << i;
      EXPECT_EQ(PreparedPageTexts(pages), c.pages);

      report_->ShowPreparedReport();
      EXPECT_THAT(previews_.shownTexts, ElementsAre(c.pages));

      // The file reads a page's texts in its own order: its words are compared.
      const auto words = [](const QString& text) {
        QStringList list = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        list.sort();
        return list.join(QLatin1Char(' ')).toStdString();
      };
      std::vector<std::string> want, printed;
      for (const std::string& text : c.pages) want.push_back(words(QString::fromStdString(text)));
      previews_.play = true;
      report_->PrintPreparedReport(1, 99, 1, true);
      for (const QString& text : pdf::PageTexts(PdfFile())) printed.push_back(words(text));
      EXPECT_EQ(printed, want);

      const AnsiString saved = FromQString(dir_.filePath("pagine.kdp"));
      report_->SavePreparedReport(saved);
      TkdReport reloaded;
      reloaded.LoadPreparedReport(saved);
      EXPECT_EQ(PreparedPageTexts(*reloaded.EMFPages), c.pages);
      TearDown();
    }
  }
}

// Every sheet printed has the shape and size of its prepared page, as the
// preview shows it (its paper width and height), whatever its paper code,
// orientation and print scale: a page at another scale, or on custom paper,
// is printed on custom paper, which is not turned once more for landscape.
// A text at each corner of the page's printable area lands on the sheet, in
// its corner. So too for the pages of a prepared report saved and read back.
TEST_F(ShowTest, EachSheetHasTheShapeAndSizeOfItsPage) {
  struct Case {
    const char* what;
    int code, width, height;  // tenths of a millimetre, for custom paper
    uint8_t orientation;
    int scale;          // percent, both ways
    const char* sheet;  // points
  };
  const Case cases[] = {
      {"A4 portrait", 9, 0, 0, 0, 100, "595x842"},
      {"A4 portrait at 50 %", 9, 0, 0, 0, 50, "298x421"},
      {"A4 landscape", 9, 0, 0, 1, 100, "842x595"},
      {"A4 landscape at 50 %", 9, 0, 0, 1, 50, "421x298"},
      {"Letter landscape", 1, 0, 0, 1, 100, "792x612"},
      {"custom portrait", 256, 1500, 2000, 0, 100, "425x567"},
      {"custom landscape", 256, 2000, 1500, 1, 100, "567x425"},
      // Custom sizes are taken as given, whatever the orientation says.
      {"custom landscape given upright", 256, 1000, 1500, 1, 100, "283x425"},
      {"custom landscape at 50 %", 256, 2000, 1500, 1, 50, "283x213"},
  };
  const char* corners[] = {"AltoSinistra", "AltoDestra", "BassoSinistra", "BassoDestra"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (i > 0) Pages().Add();
    TkdPage& page = Page(int(i));
    page.ChangePaper(c.code, c.width, c.height, c.orientation);
    page.ScaleX = page.ScaleY = c.scale;
    // Objects outside every band stand where the template puts them.
    for (int k = 0; k < 4; ++k) {
      const bool right = k % 2 == 1, bottom = k >= 2;
      TkdMemoView* memo = AddMemo(page, right ? page.RightEdge() - 150 : page.LeftEdge(),
                                  bottom ? page.BottomEdge() - 20 : page.TopEdge(), 150, 20);
      memo->Lines.Add(corners[k]);
      memo->Alignment = (right ? maRight : maLeft) | (bottom ? maBottom : maTop);
    }
  }
  ASSERT_TRUE(report_->PrepareReport());
  ASSERT_EQ(report_->EMFPages->Count(), int(std::size(cases)));
  const AnsiString saved = FromQString(dir_.filePath("fogli.kdp"));
  report_->SavePreparedReport(saved);
  TkdReport reloaded;
  reloaded.LoadPreparedReport(saved);

  previews_.play = true;
  for (TkdReport* printed : {report_.get(), &reloaded}) {
    SCOPED_TRACE(printed == report_.get() ? "as built" : "saved and read back");
    QFile::remove(PdfFile());
    printed->ShowProgress = false;
    printed->PrintPreparedReport(1, 99, 1, true);
    const std::vector<QString> sizes = pdf::PageSizes(PdfFile());
    ASSERT_EQ(sizes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      EXPECT_EQ(sizes[i].toStdString(), c.sheet);
      // The page as the preview lays it out, in points.
      const TkdPreparedPage& prepared = *printed->PreparedPages()->Pages(int(i));
      const double width = prepared.PaperWidth * 72 / 254.0, height = prepared.PaperHeight * 72 / 254.0;
      EXPECT_EQ(sizes[i].toStdString(), std::to_string(qRound(width)) + "x" + std::to_string(qRound(height)));
      std::vector<std::string> found;
      for (const pdf::Word& word : pdf::PageWords(PdfFile(), int(i) + 1)) {
        const bool right = word.xMin > width / 2, bottom = word.yMin > height / 2;
        const bool inside = word.xMin >= 0 && word.yMin >= 0 && word.xMax <= width + 1 && word.yMax <= height + 1;
        if (inside && word.text == corners[(right ? 1 : 0) + (bottom ? 2 : 0)]) found.push_back(word.text.toStdString());
      }
      std::sort(found.begin(), found.end());
      EXPECT_THAT(found, ElementsAre("AltoDestra", "AltoSinistra", "BassoDestra", "BassoSinistra"));
    }
  }
}

TEST_F(ShowTest, PrintingUnderTheDialogShowsThePrintStep) {
  PreparedPages(2);
  report_->ShowProgress = true;
  report_->Title = "Vendite";
  std::vector<std::string> labels;
  report_->OnAfterPrint = [&] { labels.push_back(Form().Caption() + " | " + Form().LabelText()); };
  report_->PrintPreparedReport(1, 2, 1, true);
  EXPECT_THAT(labels, ElementsAre("Report in preparazione - Vendite | Pagina in stampa:  2"));
  EXPECT_THAT(previews_.drawn, ElementsAre(0, 1));
  EXPECT_FALSE(Form().isVisible());
}

TEST_F(ShowTest, ModalPreviewShowsTheCallersPagesAndThenTheyAreFreed) {
  struct Case {
    const char* title;
    std::string shown;
  };
  const Case cases[] = {{"Vendite", "Anteprima - Vendite 2"}, {"", "Anteprima 2"}};
  for (const Case& c : cases) {
    SetUp();
    PagePerRecord(0, "A", 2, "MemoA");
    report_->Title = c.title;
    report_->ShowReport();
    EXPECT_THAT(previews_.shown, ElementsAre(c.shown));
    EXPECT_EQ(report_->EMFPages->Count(), 0);
    EXPECT_TRUE(Engine().PreviewList.empty());
    TearDown();
  }
}

TEST_F(ShowTest, NonModalPreviewKeepsItsOwnCopyUntilClosed) {
  PagePerRecord(0, "A", 3, "MemoA");
  report_->ModalPreview = false;
  report_->ShowReport();
  EXPECT_EQ(report_->EMFPages->Count(), 0);
  ASSERT_EQ(Engine().PreviewList.size(), 1u);
  TkdPreview* window = Engine().PreviewList[0];
  ASSERT_NE(window->Report, nullptr);
  EXPECT_NE(window->Report, report_.get());
  EXPECT_EQ(window->Report->PreparedPages()->Count(), 3);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Caption(), "Anteprima");
  EXPECT_TRUE(previews_.shown.empty());

  window->close();
  EXPECT_EQ(window->Report, nullptr);
  EXPECT_TRUE(Engine().PreviewList.empty());
}

TEST_F(ShowTest, BuildErrorIsShownInsteadOfThePreview) {
  PagePerRecord(0, "A", 2, "MemoA");
  report_->OnEndPage = [](int) { ReportBuildError("fermo"); };
  report_->ShowReport();
  ASSERT_EQ(ui_->boxes.size(), 1u);
  EXPECT_EQ(ui_->boxes[0].caption, "Errore");
  EXPECT_EQ(ui_->boxes[0].text.substr(0, 15), "Si \xE8 verificato");
  EXPECT_NE(ui_->boxes[0].flags & MB_ICONERROR, 0u);
  EXPECT_TRUE(previews_.shown.empty());
  EXPECT_EQ(report_->EMFPages->Count(), 0);
  EXPECT_FALSE(Engine().BuildErrorFlag);
}

// A program that takes the engine's messages hears the build error and a
// failure under the print dialog as the boxes would word them, and no box
// opens.
TEST_F(ShowTest, AProgramsDiagnosticsHandlerHearsTheBuildErrorAndTheDialogsFailure) {
  struct Heard {
    TkdDiagnosticLevel level;
    std::string text, caption;
  };
  std::vector<Heard> heard;
  TkdDiagnosticsHandler previous = SetDiagnosticsHandler(
      [&heard](TkdDiagnosticLevel level, const AnsiString& text, const AnsiString& caption) {
        heard.push_back({level, text, caption});
      });
  const auto restore = qScopeGuard([&] { SetDiagnosticsHandler(std::move(previous)); });

  PagePerRecord(0, "A", 2, "MemoA");
  report_->OnEndPage = [](int) { ReportBuildError("fermo"); };
  report_->ShowReport();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].level, TkdDiagnosticLevel::Error);
  EXPECT_EQ(heard[0].caption, "Errore");
  EXPECT_EQ(heard[0].text.substr(0, 15), "Si \xE8 verificato");
  EXPECT_NE(heard[0].text.find("\rfermo\r"), std::string::npos);
  EXPECT_TRUE(previews_.shown.empty());

  report_->OnEndPage = nullptr;
  PreparedPages(3);
  report_->ShowProgress = true;
  previews_.failOnDraw = 1;
  EXPECT_NO_THROW(report_->PrintPreparedReport(1, 3, 1, true));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].level, TkdDiagnosticLevel::Error);
  EXPECT_EQ(heard[1].text, "stampa fallita.");
  EXPECT_EQ(heard[1].caption, std::string(Application().Title));
  EXPECT_FALSE(Form().isVisible());

  EXPECT_TRUE(ui_->boxes.empty());
  EXPECT_TRUE(ui_->exceptions.empty());
}

// The base window plays the whole page stretched onto the rectangle, which
// is in the device's logical units.
TEST_F(ShowTest, BaseDrawPagePlaysThePageIntoTheLogicalRectangle) {
  struct Case {
    int originX;  // viewport origin of the device
    QPoint inside, outside;
  };
  const Case cases[] = {
      {0, {30, 30}, {70, 30}},
      {40, {70, 30}, {30, 30}},
  };
  for (const Case& c : cases) {
    SetUp();
    report_->EMFPages->Clear();
    TkdPreparedPage* page = report_->EMFPages->Add(&Page());
    TCanvas& canvas = *page->RecordingCanvas;
    canvas.Brush().SetColor(clBlack);
    canvas.Rectangle(0, 0, page->Metafile->Width(), page->Metafile->Height());
    page->CloseRecording();
    Engine().CurrentCanvas = nullptr;

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      TPainterDevice device(&painter, TSize{100, 100});
      device.SetViewportOrgEx(c.originX, 0);
      TkdPreview window;
      window.Report = report_.get();
      window.DrawPage(&device, 0, TRect(10, 10, 50, 50));
    }
    EXPECT_EQ(QColor(image.pixel(c.inside)), QColor(Qt::black)) << "origin " << c.originX;
    EXPECT_EQ(QColor(image.pixel(c.outside)), QColor(Qt::white)) << "origin " << c.originX;
    TearDown();
  }
}

}  // namespace
