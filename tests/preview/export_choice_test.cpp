/*
 * Tests the preview's save command with export filters: they are offered after its own two file
 * types, the chosen type index picks one, the name takes that filter's extension, an existing file
 * is replaced only if the user agrees, and nothing runs when the file cannot be created. The
 * fixture swaps the engine's filter registry for two recording filters and empties it again when
 * it is destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineState.h"
#include "engine/delivery/Export.h"
#include "preview_fixture.h"

namespace {

// What the filters below were handed.
struct Handed {
  std::string filter;
  AnsiString fileName;
  std::vector<AnsiString> texts;
};
// Points at the running fixture's list and is null otherwise; the filters reach the list this way
// because their constructor receives only the stream.
std::vector<Handed>* handed = nullptr;

// Tag shows which of the two registrations built the filter, so a test can check which type was
// chosen.
template <char Tag>
class TaggedFilter : public TkdExportFilter {
 public:
  explicit TaggedFilter(TStream& stream) : TkdExportFilter(stream) {}
  // Each export opens a new entry with the tag and the file name the filter was given; texts added
  // later go to that last entry.
  bool BeginExport() override {
    handed->push_back({std::string(1, Tag), FileName, {}});
    return true;
  }
  void AddText(int32_t, int32_t, const AnsiString& text, const TFont&) override { handed->back().texts.push_back(text); }
};

class ExportChoiceTest : public PreviewFixture {
 protected:
  ExportChoiceTest() {
    handed = &handed_;
    // Clearing first leaves only these two filters, listed as the third and fourth types after kdp
    // and emf.
    Engine().ExportFilterRegistry.clear();
    RegisterExportFilter(ExportFilterClass<TaggedFilter<'T'>>, "Testo semplice (*.txt)", "*.txt");
    RegisterExportFilter(ExportFilterClass<TaggedFilter<'C'>>, "Foglio elettronico (*.csv)", "*.csv");
  }
  ~ExportChoiceTest() override {
    Engine().ExportFilterRegistry.clear();
    handed = nullptr;
  }
  // An earlier export lies where the next one is to go: the text filter,
  // asked for "uscita" in a scratch folder that holds "uscita.txt".
  bool ExportOverKeptFile() {
    if (!dir_.isValid()) return false;
    QFile f(KeptFile());
    if (!f.open(QIODevice::WriteOnly) || f.write("da tenere") != 9) return false;
    // Index 3 is the first registered filter, the text one, since the kdp and emf types take 1 and
    // 2.
    dialogs_->answerFilterIndex = 3;
    dialogs_->answerName = FromQString(dir_.path()) + "/uscita";
    return true;
  }
  QString KeptFile() const { return dir_.path() + "/uscita.txt"; }
  QByteArray KeptFileContents() const {
    QFile f(KeptFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  std::vector<Handed> handed_;
  QTemporaryDir dir_;
};

TEST_F(ExportChoiceTest, SaveListsEachRegisteredFilterAfterTheTwoOwnTypes) {
  AddPage({"uno"});
  ShowWithPanel(1000, 600);
  dialogs_->answerOk = false;
  window_->SaveReport();
  EXPECT_EQ(dialogs_->askedFilter,
            "Report file (*.kdp)|*.kdp|Enhanced Meta File - File Grafico (*.emf)|*.emf"
            "|Testo semplice (*.txt)|*.txt|Foglio elettronico (*.csv)|*.csv");
  EXPECT_TRUE(handed_.empty());
}

// The chosen type picks the filter; the name gets the filter's extension in
// place of its own.
TEST_F(ExportChoiceTest, ChosenFilterExportsThePagesUnderItsExtension) {
  AddPage({"uno", "due"});
  AddPage({"tre"});
  ShowWithPanel(1000, 600);
  QTemporaryDir dir;
  const AnsiString base = FromQString(dir.path()) + "/";
  // The second export goes to the file the first one wrote: the user is
  // asked, and says yes.
  ui_->answer = IDYES;
  struct Case {
    int filterIndex;
    const char* typed;
    const char* filter;
    const char* exported;
    bool replaces;
  } cases[] = {
      {3, "uscita", "T", "uscita.txt", false},
      {3, "uscita.kdp", "T", "uscita.txt", true},
      {4, "dati.2024.txt", "C", "dati.2024.csv", false},
  };
  // uscita.kdp loses .kdp for .txt and dati.2024.txt loses only its last extension; the second
  // case lands on the file the first one wrote, so only it asks before replacing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    handed_.clear();
    ui_->boxes.clear();
    dialogs_->answerFilterIndex = c.filterIndex;
    dialogs_->answerName = base + c.typed;
    window_->SaveReport();
    ASSERT_EQ(ui_->boxes.size(), c.replaces ? 1u : 0u);
    if (c.replaces) { EXPECT_EQ(ui_->boxes[0].text, AnsiString(c.exported) + " esiste gi\xE0.\nVuoi sostituirlo?"); }
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_EQ(handed_[0].filter, c.filter);
    EXPECT_EQ(handed_[0].fileName, base + c.exported);
    EXPECT_EQ(handed_[0].texts, (std::vector<AnsiString>{"uno", "due", "tre"}));
    EXPECT_TRUE(QFile::exists(ToQString(base + c.exported)));
  }
  EXPECT_TRUE(ui_->exceptions.empty());
}

TEST_F(ExportChoiceTest, ExportOverAnExistingFileThatTheUserKeepsIsNotRun) {
  AddPage({"uno"});
  ShowWithPanel(1000, 600);
  ASSERT_TRUE(ExportOverKeptFile());
  ui_->answer = IDNO;
  window_->SaveReport();
  EXPECT_EQ(ui_->boxes.size(), 1u);
  EXPECT_TRUE(handed_.empty());
  EXPECT_EQ(KeptFileContents(), QByteArray("da tenere"));
}

// The real question box: a user who presses Enter out of habit keeps the
// file; replacing it takes a deliberate Sì.
TEST_F(ExportChoiceTest, EnterOnTheReplaceQuestionKeepsTheFile) {
  AddPage({"uno"});
  ShowWithPanel(1000, 600);
  ASSERT_TRUE(ExportOverKeptFile());
  // With the recording services taken away SaveReport shows a real QMessageBox; the recorder is
  // put back once the box has closed.
  std::unique_ptr<UiServices> recording = SetUiServices(nullptr);
  QString question, defaultButton;
  QTimer poll;
  poll.setInterval(10);
  // Polling is needed because SaveReport blocks inside the modal box; a tick that finds the box
  // notes its text and default button, then presses Return.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    question = box->text();
    if (box->defaultButton()) defaultButton = box->defaultButton()->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  poll.start();
  window_->SaveReport();
  poll.stop();
  SetUiServices(std::move(recording));
  EXPECT_EQ(question, QString::fromUtf8("uscita.txt esiste gi\u00e0.\nVuoi sostituirlo?"));
  EXPECT_FALSE(defaultButton.isEmpty());
  EXPECT_TRUE(handed_.empty());
  EXPECT_EQ(KeptFileContents(), QByteArray("da tenere"));
}

TEST_F(ExportChoiceTest, FileThatCannotBeCreatedIsNotExported) {
  AddPage({"uno"});
  ShowWithPanel(1000, 600);
  dialogs_->answerFilterIndex = 3;
  // The folder does not exist, so creating the file fails before any filter begins.
  dialogs_->answerName = "/percorso/che/non/esiste/uscita";
  // The preview lets the error through to the application's error box.
  EXPECT_THROW(window_->SaveReport(), Exception);
  EXPECT_TRUE(handed_.empty());
}

}  // namespace
