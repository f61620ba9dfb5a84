/*
 * Drives TkdReport::ExportTo end to end with RecordingFilter, a TkdExportFilter steered through
 * the global FilterScript that ExportTest installs in SetUp and clears in TearDown. The fixture
 * records text runs into the prepared pages' metafiles. The export turns these into BeginPage,
 * AddText and EndPage calls between BeginExport and EndExport, and the filter logs each call both
 * in the script and in its output file. The tests compare that log, the file's bytes and the
 * progress dialog as seen from inside the hooks. They also check the state that must be back to
 * rest afterwards: ExportFilter, the dialog, the cancel flag and the build error flag.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/delivery/DeliveryState.h"
#include "build_fixture.h"
#include "engine/model/BuildErrors.h"
#include "engine/delivery/Export.h"
#include "engine/delivery/ExportProgressForm.h"
#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "platform/graphics/emf/EmfRecorder.h"
#include "platform/graphics/emf/MetafileCanvas.h"

namespace {

// What the test filter is told to do, and what it saw; reset by the fixture.
struct FilterScript {
  // Returned from BeginExport; false makes the export decline without building or exporting pages.
  bool beginResult = true;
  bool throwInConstructor = false;
  bool throwInBeginExport = false;
  // Runs after the "begin" line is logged and before the throw or answer, so the hook's effects
  // happen even when BeginExport then raises.
  std::function<void()> onBeginExport;        // before it answers or raises
  // Receives the count of BeginPage calls made on this filter, so the first page is 1.
  std::function<void(int page)> onBeginPage;  // page: 1-based
  // Called before the run is logged, so a hook that throws leaves that run out of the log and the
  // file.
  std::function<void(const AnsiString& text)> onAddText;
  std::vector<std::string> log;
  // Raised only after a constructor gets past its throw, so it counts filters actually made.
  int constructed = 0;
};
// Points at the fixture's script only between SetUp and TearDown; RecordingFilter uses it
// unchecked, so the filter works only inside ExportTest.
FilterScript* script = nullptr;

// Records every call with what it was given, and writes a line per call to
// its file so that the file's content shows the stream was used and closed.
class RecordingFilter : public TkdExportFilter {
 public:
  explicit RecordingFilter(TStream& stream) : TkdExportFilter(stream) {
    if (script->throwInConstructor) throw Exception("costruttore");
    ++script->constructed;
  }
  bool BeginExport() override {
    Log("begin " + std::string(FileName) + (Report ? " report" : " no-report"));
    if (script->onBeginExport) script->onBeginExport();
    if (script->throwInBeginExport) throw Exception("inizio");
    return script->beginResult;
  }
  void EndExport() override { Log("end"); }
  void BeginPage(int32_t w, int32_t h) override {
    ++page_;
    Log("page " + std::to_string(w) + "x" + std::to_string(h));
    if (script->onBeginPage) script->onBeginPage(page_);
  }
  void EndPage() override { Log("endpage"); }
  void AddText(int32_t x, int32_t y, const AnsiString& text, const TFont& font) override {
    if (script->onAddText) script->onAddText(text);
    Log(std::to_string(x) + "," + std::to_string(y) + " " + std::string(text) + " [" + std::string(font.Name()) + " " +
        std::to_string(font.Height()) + " s" + std::to_string(font.Style()) + " c" + std::to_string(font.Color()) + "]");
  }

 private:
  // Each line goes to the script and, with a newline, to the filter's stream, so the file's
  // content equals the log joined with newlines as long as the stream was flushed and closed.
  void Log(const std::string& line) {
    script->log.push_back(line);
    Stream.WriteBuffer(line.data(), int64_t(line.size()));
    Stream.WriteBuffer("\n", 1);
  }
  int page_ = 0;
};

// A text run drawn with a logical font of our own (weight and all).
struct DrawnText {
  int x, y;
  std::u16string text;
  const char* face;
  int height, weight;
  bool italic, underline;
  COLORREF color;
};

class ExportTest : public BuildDriverFixture {
 protected:
  void SetUp() override {
    BuildDriverFixture::SetUp();
    script = &script_;
    Engine().ExportFilterRegistry.clear();
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    Engine().ExportFilterRegistry.clear();
    script = nullptr;
    BuildDriverFixture::TearDown();
  }

  // Each run is recorded with its own font and colour, followed by a 50-pixel line from the same
  // point that the expected logs never show. The default size 794x1123 is the "page 794x1123" in
  // the cancel and error tests.
  void AddPreparedPage(const std::vector<DrawnText>& texts, int w = 794, int h = 1123) {
    auto page = std::make_unique<TkdPreparedPage>();
    page->PageFlag = 1;
    page->Metafile->SetWidth(w);
    page->Metafile->SetHeight(h);
    {
      TMetafileCanvas c(page->Metafile.get());
      TEmfRecorder& rec = *c.Recorder();
      for (const DrawnText& t : texts) {
        LOGFONTW lf;
        lf.SetFaceName(t.face);
        lf.lfHeight = t.height;
        lf.lfWeight = t.weight;
        lf.lfItalic = t.italic;
        lf.lfUnderline = t.underline;
        rec.SelectFont(lf);
        rec.SetTextColor(t.color);
        rec.TextOut(t.x, t.y, t.text);
        // Lines and frames never reach a filter.
        rec.MoveTo(t.x, t.y);
        rec.LineTo(t.x + 50, t.y);
      }
    }
    report_->EMFPages->Append(std::move(page));
  }
  void AddPreparedPages(int n) {
    // Page i carries the single run "p<i>" at 10,10 in Arial -13 weight 400, logged as "10,10 p<i>
    // [Arial -13 s0 c0]"; the digit is right only for i below 10.
    for (int i = 0; i < n; ++i) AddPreparedPage({{10, 10, u"p" + std::u16string(1, char16_t('0' + i)), "Arial", -13, 400,
                                                  false, false, 0}});
  }
  AnsiString Path(const char* name) const { return FromQString(dir_.path()) + "/" + name; }
  std::string FileText(const AnsiString& path) const {
    QFile f(ToQString(path));
    // The marker cannot equal any expected content, so a missing file fails the comparison instead
    // of matching an empty one.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }
  // Lets a braced list of lines be compared with the script's log vector inside EXPECT_EQ.
  static std::vector<std::string> Expect(std::initializer_list<std::string> lines) { return lines; }

  FilterScript script_;
  QTemporaryDir dir_;
};

constexpr TkdExportFilterClass kRecording = ExportFilterClass<RecordingFilter>;

TEST(ZeroPadTest, PadsOnTheLeftUpToTheWidthOnly) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  } cases[] = {
      {"125", 10, "0000000125"},
      {"12345678901", 10, "12345678901"},
      {"1234567890", 10, "1234567890"},
      {"", 3, "000"},
      {"-5", 4, "00-5"},
  };
  // The cases show that longer texts stay whole and that a sign gets no special place: "-5" at
  // width 4 becomes "00-5".
  for (const Case& c : cases) EXPECT_EQ(ZeroPad(c.text, c.width), c.want) << c.text;
}

// Null classes are refused, and registrations are kept in call order up to MaxRegistryEntries,
// after which one more is refused. The last mask "*.f31" is index MaxRegistryEntries - 1, so the
// limit is 32.
TEST_F(ExportTest, RegistryTakesFiltersInOrderUpToItsLimit) {
  EXPECT_FALSE(RegisterExportFilter(nullptr, "Nessuno", "*.x"));
  for (int i = 0; i < MaxRegistryEntries; ++i)
    ASSERT_TRUE(RegisterExportFilter(kRecording, "Filtro " + std::to_string(i), "*.f" + std::to_string(i)));
  EXPECT_FALSE(RegisterExportFilter(kRecording, "Uno di troppo", "*.z"));
  const auto& registry = Engine().ExportFilterRegistry;
  ASSERT_EQ(int(registry.size()), MaxRegistryEntries);
  EXPECT_EQ(registry.front().Description, "Filtro 0");
  EXPECT_EQ(registry.back().FileMask, "*.f31");
  EXPECT_EQ(registry.back().FilterClass, kRecording);
}

// Runs come top to bottom, then left to right; a second run on a taken
// position is dropped; each carries the font and colour selected for it.
TEST_F(ExportTest, RunsReachTheFilterInPageOrderWithTheirFonts) {
  AddPreparedPage({
      {40, 100, u"basso", "Arial", -13, 700, false, false, 0x0000FF},
      {300, 20, u"alto", "Times New Roman", -16, 800, true, false, 0x00FF00},
      {200, 50, u"destra", "Arial", -11, 400, false, true, 0},
      {10, 50, u"citt\u00E0", "Courier New", -12, 700, true, true, 0x123456},
      {40, 100, u"doppione", "Arial", -20, 400, false, false, 0},
  }, 600, 400);
  // Page 2 repeats a position of page 1: the list starts empty for each page.
  AddPreparedPage({{40, 100, u"seconda", "Arial", -13, 400, false, false, 0}}, 500, 300);
  RegisterExportFilter(kRecording, "Testo", "*.txt");
  const AnsiString file = Path("uscita.txt");

  report_->ExportTo(kRecording, file);

  const std::vector<std::string> want = {
      "begin " + std::string(file) + " report",
      "page 600x400",
      "300,20 alto [Times New Roman -16 s2 c65280]",  // weight 800: not bold
      "10,50 citt\xE0 [Courier New -12 s7 c1193046]",
      "200,50 destra [Arial -11 s4 c0]",
      "40,100 basso [Arial -13 s1 c255]",
      "endpage",
      "page 500x300",
      "40,100 seconda [Arial -13 s0 c0]",
      "endpage",
      "end",
  };
  EXPECT_EQ(script_.log, want);
  // The filter wrote through the stream, and the file was closed whole.
  std::string written;
  for (const std::string& line : want) written += line + "\n";
  EXPECT_EQ(FileText(file), written);
  // After a finished export the report holds no filter, the progress dialog is gone and nothing
  // was shown to the user.
  EXPECT_EQ(report_->ExportFilter, nullptr);
  EXPECT_EQ(DeliveryState().ProgressFilterForm, nullptr);
  EXPECT_TRUE(ui_->exceptions.empty());
}

TEST_F(ExportTest, DialogShowsTheRegisteredDescriptionAndCountsPages) {
  AddPreparedPages(3);
  RegisterExportFilter(kRecording, "Foglio di calcolo", "*.csv");
  struct Seen {
    AnsiString label;
    QString title, button;
    int maximum, value;
    bool visible;
    bool filterSet;
  };
  std::vector<Seen> seen;
  // The dialog is inspected from inside each BeginPage, while it is open and the filter is set on
  // the report.
  script_.onBeginPage = [&](int) {
    TProgressFilterForm* form = DeliveryState().ProgressFilterForm;
    ASSERT_NE(form, nullptr);
    seen.push_back({form->LabelText(), form->windowTitle(), form->Button1()->text(), form->ProgressBar1()->maximum(),
                    form->ProgressBar1()->value(), form->isVisible(), report_->ExportFilter != nullptr});
  };
  report_->ExportTo(kRecording, Path("a.csv"));
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].label, "Foglio di calcolo");
    EXPECT_EQ(seen[i].title, QStringLiteral("Esportazione..."));
    EXPECT_EQ(seen[i].button, QStringLiteral("&Annulla"));
    EXPECT_EQ(seen[i].maximum, 3);
    // The bar's maximum is the page count, and its value counts only finished pages, so it reads
    // 0, 1 and 2 when pages 1 to 3 begin.
    EXPECT_EQ(seen[i].value, int(i)) << "pages finished before page " << i + 1;
    EXPECT_TRUE(seen[i].visible);
    EXPECT_TRUE(seen[i].filterSet);
  }

  // A class that is not registered still exports, under an empty label.
  seen.clear();
  // Clearing the registry makes the class unknown to it; the export still runs, and the label
  // falls back to an empty string.
  Engine().ExportFilterRegistry.clear();
  report_->ExportTo(kRecording, Path("b.csv"));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].label, "");
}

// Without prepared pages the report is built first, unless the filter
// declines the export; the file is created (or emptied) either way.
TEST_F(ExportTest, BuildsMissingPagesOnlyWhenTheFilterAcceptsTheExport) {
  PagePerRecord(0, "Righe", 3, "Memo1");
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "declined");
    report_->EMFPages->Clear();
    script_.log.clear();
    script_.beginResult = accept;
    const AnsiString file = Path("out.txt");
    {
      QFile old(ToQString(file));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("vecchio contenuto");
    }
    report_->ExportTo(kRecording, file);
    if (!accept) {
      // Declining happens before any build, so no pages exist and no page calls are logged.
      EXPECT_EQ(report_->EMFPages->Count(), 0);
      EXPECT_EQ(script_.log, Expect({"begin " + std::string(file) + " report"}));
      EXPECT_EQ(FileText(file), "begin " + std::string(file) + " report\n");
    } else {
      EXPECT_EQ(report_->EMFPages->Count(), 3);
      ASSERT_GE(script_.log.size(), 2u);
      EXPECT_EQ(script_.log[1].rfind("page ", 0), 0u) << script_.log[1];
      EXPECT_EQ(script_.log.back(), "end");
    }
    EXPECT_EQ(report_->ExportFilter, nullptr);
  }
}

// A build that the export runs for itself and that fails is not exported:
// its error text reaches the caller, and the next build starts clean.
TEST_F(ExportTest, FailedBuildOfTheExportIsRaisedInsteadOfExported) {
  PagePerRecord(0, "Righe", 3, "Memo1");
  // Every page end reports a build error, so the build that the export starts fails.
  report_->OnEndPage = [](int) { ReportBuildError("guasto"); };
  const AnsiString file = Path("rotto.txt");
  try {
    report_->ExportTo(kRecording, file);
    ADD_FAILURE() << "no error raised";
  } catch (const Exception& e) {
    const AnsiString text = e.Message();
    // The message starts with the preparation error text and the reported text, each followed by a
    // carriage return.
    EXPECT_EQ(text.rfind("Si \xE8 verificato un errore durante la fase di preparazione\rguasto\r", 0), 0u) << text;
  }
  EXPECT_EQ(script_.log, Expect({"begin " + std::string(file) + " report"}));
  // The error flag and the running job are cleared, so the build below runs normally and yields
  // its 3 pages.
  EXPECT_FALSE(Engine().BuildErrorFlag);
  EXPECT_EQ(report_->ExportFilter, nullptr);
  EXPECT_FALSE(EngineJobRunning());

  report_->OnEndPage = nullptr;
  report_->EMFPages->Clear();
  script_.log.clear();
  report_->ExportTo(kRecording, file);
  EXPECT_EQ(script_.log.back(), "end");
  EXPECT_EQ(report_->EMFPages->Count(), 3);
}

TEST_F(ExportTest, CancelStopsAfterThePageInProgressAndStillEndsTheExport) {
  AddPreparedPages(10);
  script_.onBeginPage = [](int page) {
    // Cancel is clicked while page 3 is being exported, so page 3 still ends and EndExport is
    // still called.
    if (page == 3) DeliveryState().ProgressFilterForm->Button1()->click();
  };
  report_->ExportTo(kRecording, Path("c.txt"));
  EXPECT_EQ(script_.log, Expect({"begin " + std::string(Path("c.txt")) + " report", "page 794x1123", "10,10 p0 [Arial -13 s0 c0]",
                                 "endpage", "page 794x1123", "10,10 p1 [Arial -13 s0 c0]", "endpage", "page 794x1123",
                                 "10,10 p2 [Arial -13 s0 c0]", "endpage", "end"}));
  // ExportCancelled keeps the value 1 after the export, until the next export resets it to 0 and
  // runs all 10 pages through p9.
  EXPECT_EQ(DeliveryState().ExportCancelled, 1);

  // The next export starts afresh.
  script_.log.clear();
  script_.onBeginPage = nullptr;
  report_->ExportTo(kRecording, Path("d.txt"));
  EXPECT_EQ(DeliveryState().ExportCancelled, 0);
  EXPECT_EQ(script_.log.back(), "end");
  EXPECT_EQ(script_.log[script_.log.size() - 2], "endpage");
  EXPECT_EQ(script_.log[script_.log.size() - 4], "page 794x1123");
  EXPECT_EQ(script_.log[script_.log.size() - 3], "10,10 p9 [Arial -13 s0 c0]");
}

// A failure inside the page loop is shown; the dialog waits for Cancel, and
// then the filter is freed and the file closed.
TEST_F(ExportTest, ErrorDuringThePagesIsShownAndCancelEndsTheExport) {
  AddPreparedPages(4);
  bool openWhenCancelled = false;
  // The throw below happens during the "p1" run of page 2. The timer fires only once the event
  // loop runs again, when the dialog waits after showing the error, and clicks Cancel there.
  script_.onAddText = [&](const AnsiString& text) {
    if (text != "p1") return;
    QTimer::singleShot(0, [&] {
      TProgressFilterForm* form = DeliveryState().ProgressFilterForm;
      ASSERT_NE(form, nullptr);
      // Visible but no longer running: the dialog stays open after the error until Cancel ends it.
      openWhenCancelled = form->isVisible() && !form->Running();
      form->Button1()->click();
    });
    throw Exception("disco pieno");
  };
  const AnsiString file = Path("e.txt");
  report_->ExportTo(kRecording, file);
  EXPECT_TRUE(openWhenCancelled);
  // The error is shown to the user once and is not raised to the caller.
  ASSERT_EQ(ui_->exceptions.size(), 1u);
  EXPECT_EQ(ui_->exceptions[0], "disco pieno");
  // Page 2 broke off; no EndExport.
  EXPECT_EQ(script_.log.back(), "page 794x1123");
  EXPECT_EQ(report_->ExportFilter, nullptr);
  EXPECT_EQ(DeliveryState().ProgressFilterForm, nullptr);
  // Closed: everything the filter wrote is in the file.
  std::string written;
  // The log ends with page 2's BeginPage because the failing AddText throws before logging, and
  // the file still holds every line, so the stream was closed.
  for (const std::string& line : script_.log) written += line + "\n";
  EXPECT_EQ(FileText(file), written);
}

// Each case fails before the page loop and the dialog: with a folder that does not exist, in the
// filter's constructor, or in BeginExport. The error reaches the caller and nothing is shown to
// the user. The file stays only when it was created before the failure.
TEST_F(ExportTest, ErrorsBeforeTheDialogReachTheCallerAndLeaveNothingBehind) {
  AddPreparedPages(2);
  struct Case {
    const char* name;
    const char* file;
    bool throwInConstructor, throwInBeginExport;
    bool fileLeft;
  } cases[] = {
      {"the file cannot be created", "manca/cartella.txt", false, false, false},
      {"the filter cannot be made", "f.txt", true, false, true},
      {"the filter fails to begin", "g.txt", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_.log.clear();
    script_.throwInConstructor = c.throwInConstructor;
    script_.throwInBeginExport = c.throwInBeginExport;
    EXPECT_THROW(report_->ExportTo(kRecording, Path(c.file)), Exception);
    EXPECT_EQ(report_->ExportFilter, nullptr);
    EXPECT_EQ(DeliveryState().ProgressFilterForm, nullptr);
    EXPECT_EQ(QFile::exists(ToQString(Path(c.file))), c.fileLeft);
    for (const std::string& line : script_.log) EXPECT_EQ(line.rfind("page", 0), std::string::npos) << line;
    EXPECT_TRUE(ui_->exceptions.empty());
  }
}

TEST_F(ExportTest, AFileThatCannotBePutInPlaceIsReportedUnlessTheExportFailedFirst) {
  AddPreparedPages(1);
  const AnsiString path = Path("uscita/file.txt");
  // The folder goes while the filter writes: the file cannot be put in place.
  script_.onBeginExport = [this] { QDir(ToQString(Path("uscita"))).removeRecursively(); };
  for (bool filterFails : {false, true}) {
    SCOPED_TRACE(filterFails ? "the filter fails too" : "the export itself succeeds");
    // Made again on each pass because the hook removed it on the previous one.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("uscita"));
    script_.throwInBeginExport = filterFails;
    try {
      report_->ExportTo(kRecording, path);
      ADD_FAILURE() << "no error reached the caller";
    } catch (const Exception& e) {
      // The export's own error, when there is one; else the file's.
      if (filterFails)
        EXPECT_EQ(e.Message(), "inizio");
      else
        EXPECT_NE(dynamic_cast<const EWriteError*>(&e), nullptr) << e.Message();
    }
    EXPECT_EQ(report_->ExportFilter, nullptr);
    // The output file never appears in either case.
    EXPECT_FALSE(QFile::exists(ToQString(path)));
    EXPECT_TRUE(ui_->exceptions.empty());
  }
}

TEST_F(ExportTest, SecondExportAskedForWhileOneRunsIsRefused) {
  AddPreparedPages(2);
  script_.onBeginPage = [&](int page) {
    // A second ExportTo called from inside the first one's page 1 makes no filter and no file, and
    // the first export still runs to EndExport.
    if (page == 1) report_->ExportTo(kRecording, Path("annidato.txt"));
  };
  report_->ExportTo(kRecording, Path("h.txt"));
  EXPECT_EQ(script_.constructed, 1);
  EXPECT_FALSE(QFile::exists(ToQString(Path("annidato.txt"))));
  EXPECT_EQ(script_.log.back(), "end");
}

}  // namespace
