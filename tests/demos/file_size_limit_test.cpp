// A demo program run under a file-size limit (a user's `ulimit -f`) with the
// signal a write past the limit raises at its default action, as the user's
// shell leaves it: every save and print that the limit stops says why in the
// error box, the program goes on with its records and its preview, and every
// file stays as it was, with nothing left beside it.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "support/text_pages.h"
#include "demos/demo_folder.h"
#include "engine/component/EngineGlobals.h"
#include "engine/component/Report.h"
#include "engine/pages/PreparedPages.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/printers/Printer.h"
#include "preview/StandardPreview.h"
#include "preview/preview_fixture.h"
#include "support/demo_records.h"

namespace {

// The limit, in bytes: below every file saved here, above none of the files
// that are there already.
constexpr rlim_t kLimit = 4096;

class FileSizeLimitTest : public DemoFolder {
 protected:
  void SetUp() override {
    DemoFolder::SetUp();
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    oldDialogs = SetPreviewDialogs(std::move(scripted));
    StartStandardPreview();
    InitEngineGlobals();
  }
  void TearDown() override {
    Printer().SetOutputFileName("");
    StopStandardPreview();
    SetPreviewDialogs(std::move(oldDialogs));
    DemoFolder::TearDown();
  }

  // Pages of text, each well past the limit once saved on its own.
  static void AddTextPages(TkdReport& report, int pages) {
    for (int p = 1; p <= pages; ++p) {
      std::vector<std::string> lines;
      for (int line = 0; line < 40; ++line)
        lines.push_back("Pagina " + std::to_string(p) + ", riga " + std::to_string(line) + " del rapporto");
      report.EMFPages->Append(A4TextPage(lines, 10, 40, 40));
    }
  }

  // Every file of the folder with its bytes.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(AnsiToFileSystem(folder)))
      all[e.path().filename().string()] = e.is_regular_file() ? ReadFileBytes(FileSystemToAnsi(e.path().string())) : "?";
    return all;
  }

  // The program run under the limit, in a process of its own (a new one:
  // Qt's painting keeps threads that a copy of this process would lack).
  // Ends it with 0 when all went as it should; otherwise it says what did
  // not on its error output.
  [[noreturn]] void SaveAndPrintUnderTheLimit();

  ScriptedDialogs* dialogs = nullptr;
  std::unique_ptr<TPreviewDialogs> oldDialogs;
};

TEST_F(FileSizeLimitTest, EverySaveAndPrintFailsInItalianAndTheProgramGoesOnWithItsFilesAsTheyWere) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto restore = qScopeGuard([&] { GTEST_FLAG_SET(death_test_style, style); });
  // Ended by the signal, the process gives no exit code at all.
  EXPECT_EXIT(SaveAndPrintUnderTheLimit(), ::testing::ExitedWithCode(0), "");
}

void FileSizeLimitTest::SaveAndPrintUnderTheLimit() {
  std::string problems;
  auto expect = [&problems](bool ok, const std::string& what) {
    if (!ok) problems += what + "\n";
  };
  // The files of an earlier run: the data file, a report, one of its pages
  // and a print of it; a second report has another name (a hard link), so it
  // would be written over in place.
  WriteFileAtomic(DataPath(), DemoDataFile(100));
  WriteFileAtomic(folder + "rapporto.kdp", "rapporto di ieri");
  WriteFileAtomic(folder + "collegato.kdp", "rapporto collegato di ieri");
  expect(::link(AnsiToFileSystem(folder + "collegato.kdp").c_str(), AnsiToFileSystem(folder + "altro.kdp").c_str()) == 0,
         "no hard link can be made here");
  WriteFileAtomic(folder + "pagina.emf", "pagina di ieri");
  WriteFileAtomic(folder + "stampa.pdf", "stampa di ieri");
  const std::map<std::string, std::string> before = Contents();

  auto form = Start();
  TkdReport report;
  AddTextPages(report, 3);
  auto window = std::make_unique<TStandardPreview>();
  window->Report = &report;
  window->show();
  QCoreApplication::processEvents();
  ui->answer = IDYES;  // each file that is there may be replaced
  Printer().SetOutputFileName(folder + "stampa.pdf");
  dialogs->answerTo = 3;

  // As the user's shell starts the program: the signal at its default
  // action, not held back, and the limit in force.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(SIGXFSZ, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = kLimit;
  expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "no file-size limit can be set here");

  std::vector<std::string> said;
  auto step = [&](const std::function<void()>& what) {
    ui->exceptions.clear();
    what();
    if (ui->exceptions.empty()) said.push_back("(no error)");
    for (const AnsiString& e : ui->exceptions) said.push_back(e);
  };
  // A record typed and posted: the data file is saved.
  step([&] { Application().HandleExceptions([&] { Post(*form, "Anna", "Verdi", 7); }); });
  // The preview's Save, as a report (twice) and as a page.
  dialogs->answerFilterIndex = 1;
  for (const char* name : {"rapporto.kdp", "collegato.kdp"}) {
    dialogs->answerName = folder + name;
    step([&] { window->SaveBtn->click(); });
  }
  dialogs->answerFilterIndex = 2;
  dialogs->answerName = folder + "pagina.emf";
  step([&] { window->SaveBtn->click(); });
  // The preview's Print, into the file.
  step([&] { window->PrintBtn->click(); });

  const std::string tooBig = "\". Il file \xE8 troppo grande";
  const std::vector<std::string> expected{
      "Impossibile creare il file \"" + DataPath() + tooBig,
      "Impossibile creare il file \"" + folder + "rapporto.kdp" + tooBig,
      "Impossibile creare il file \"" + folder + "collegato.kdp" + tooBig,
      "Impossibile creare il file \"" + folder + "pagina.emf" + tooBig,
      "Impossibile completare la stampa su " + folder + "stampa.pdf",
  };
  if (said != expected) {
    std::string all;
    for (const std::string& s : said) all += "\n  " + s;
    expect(false, "the error boxes said:" + all);
  }
  // The program goes on with what it holds.
  expect(form->ClientDataSet1->RecordCount() == 101, "the record typed is gone");
  expect(window->isVisible(), "the preview has closed");
  // Every file as it was, and nothing made aside left behind.
  const std::map<std::string, std::string> after = Contents();
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) expect(false, "left behind: " + name);
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    expect(now != after.end() && now->second == bytes, "changed: " + name);
  }
  window.reset();
  form.reset();
  dir.remove();  // the process ends here, without the test's own clean-up
  std::fputs(problems.c_str(), stderr);
  std::fflush(stderr);
  ::_exit(problems.empty() ? 0 : 1);
}

}  // namespace
