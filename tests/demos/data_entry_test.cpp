// Typing records into a demo program's grid as its user does: keys go to
// whatever widget has the focus (the grid, or the cell editor it opens).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demos/continued_total/Unit2.h"
#include "demos/demo_folder.h"
#include "demos/footer/Unit1.h"
#include "platform/data/ClientDataSet.h"
#include "support/ordinary_user.h"

namespace {

class DataEntry : public DemoFolder {
 protected:
  void SetUp() override {
    DemoFolder::SetUp();
    // Boxes take the focus from the form as the user's boxes do.
    auto modal = std::make_unique<ModalBoxes>();
    boxes = modal.get();
    ui = boxes;
    SetUiServices(std::move(modal));
  }
  // Shows the form, active and with the focus in its grid.
  void Show(TDemoMainForm& f) {
    form = &f;
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.DBGrid1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), f.DBGrid1);
  }
  static void Settle() { QCoreApplication::processEvents(); }  // the editor commits Enter from a queued call
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    Settle();
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    Settle();
  }
  // The cell editor open in the grid, nullptr when none is.
  QLineEdit* Editor() const {
    for (QLineEdit* e : form->DBGrid1->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  // The current cell, and a cell, as (row, column).
  std::pair<int, int> Current() const {
    QModelIndex i = form->DBGrid1->currentIndex();
    return {i.row(), i.column()};
  }
  static std::pair<int, int> Cell(int row, int column) { return {row, column}; }
  bool FocusInGrid() const {
    QWidget* w = QApplication::focusWidget();
    return w && (w == form->DBGrid1 || form->DBGrid1->isAncestorOf(w));
  }
  // The grid's rows as the user reads them: "Nome|Cognome|Prezzo".
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows;
    for (int r = 0; r < form->DBGrid1->model()->rowCount(); ++r)
      rows.push_back(FromQString(form->DBGrid1->CellText(r, 0) + "|" + form->DBGrid1->CellText(r, 1) + "|" +
                                 form->DBGrid1->CellText(r, 2)));
    return rows;
  }
  // The records of the data file, read back as the next start reads them.
  std::vector<std::string> Saved() const {
    TClientDataSet ds;
    ds.LoadFromFile(DataPath());
    std::vector<std::string> rows;
    for (ds.First(); !ds.Eof(); ds.Next())
      rows.push_back(ds.FieldByName("Nome")->AsString() + "|" + ds.FieldByName("Cognome")->AsString() + "|" +
                     ds.FieldByName("Prezzo")->AsString());
    return rows;
  }

  // The focus is in the open editor of the current cell, all of whose text
  // is selected, so the next key typed replaces it.
  void ExpectBackInTheCellWithTextSelected(const QString& text) const {
    QLineEdit* e = Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), text);
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(e->selectedText(), text);
  }

  TDemoMainForm* form = nullptr;
  ModalBoxes* boxes = nullptr;
};

// Both programs share the form; each is typed into through its own.
template <class T>
class DataEntryIn : public DataEntry {};
using Programs = ::testing::Types<Unit1::TForm1, Unit2::TForm1>;
TYPED_TEST_SUITE(DataEntryIn, Programs);

TYPED_TEST(DataEntryIn, TabPastTheLastCellAppendsARecordAndNeverOverwritesTheFirst) {
  auto f = this->template Start<TypeParam>();  // no data file yet: one error box
  this->ui->exceptions.clear();
  this->Show(*f);
  // The empty grid has one row to type into, and typing there starts the
  // first record.
  ASSERT_EQ(this->Shown(), std::vector<std::string>{"||"});
  this->Type("Mario");
  EXPECT_EQ(f->ClientDataSet1->State(), dsInsert);
  this->Press(Qt::Key_Tab);
  this->Type("Rossi");
  this->Press(Qt::Key_Tab);
  this->Type("12,5");
  this->Press(Qt::Key_Tab);  // from the last cell of the last row: a new record after it
  EXPECT_EQ(this->Current(), this->Cell(1, 0));
  EXPECT_EQ(f->ClientDataSet1->State(), dsInsert);
  EXPECT_EQ(this->Saved(), std::vector<std::string>{"Mario|Rossi|12,5"});
  this->Type("Giovanni");
  this->Press(Qt::Key_Tab);
  this->Type("Verdi");
  this->Press(Qt::Key_Tab);
  this->Type("1.234,56");
  this->Press(Qt::Key_Tab);
  // Tab through a new row nobody typed into makes no second one.
  for (int i = 0; i < 4; ++i) this->Press(Qt::Key_Tab);
  EXPECT_EQ(this->Current(), this->Cell(2, 1));
  EXPECT_EQ(f->DBGrid1->model()->rowCount(), 3);
  this->Press(Qt::Key_Escape);  // drops it; the cell's column stays
  EXPECT_EQ(this->Current(), this->Cell(1, 1));
  EXPECT_EQ(this->Shown(), (std::vector<std::string>{"Mario|Rossi|12,50", "Giovanni|Verdi|1.234,56"}));
  EXPECT_EQ(this->Saved(), (std::vector<std::string>{"Mario|Rossi|12,5", "Giovanni|Verdi|1234,56"}));
  EXPECT_TRUE(this->FocusInGrid());

  // Shift+Tab goes back across the row boundary, and neither key leaves
  // the grid.
  this->Press(Qt::Key_Backtab, Qt::ShiftModifier);
  this->Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(this->Current(), this->Cell(0, 2));
  EXPECT_TRUE(this->FocusInGrid());
  this->Press(Qt::Key_Tab);
  EXPECT_EQ(this->Current(), this->Cell(1, 0));
  EXPECT_TRUE(this->FocusInGrid());
  EXPECT_TRUE(this->ui->exceptions.empty());

  // After a restart, with the records only browsed, Tab from the last cell
  // still adds a record instead of going back to the first.
  f.reset();
  auto again = this->template Start<TypeParam>();
  this->Show(*again);
  again->ClientDataSet1->Last();
  for (int i = 0; i < 3; ++i) this->Press(Qt::Key_Tab);
  this->Type("Anna");
  this->Press(Qt::Key_Return);
  again->DBNavigator1->Button(nbPost)->click();
  EXPECT_EQ(this->Saved(),
            (std::vector<std::string>{"Mario|Rossi|12,5", "Giovanni|Verdi|1234,56", "Anna||0"}));
}

// How the user ends typing a cell: each must refuse a misread price and
// keep the editor with the typed text.
struct Ending {
  const char* name;
  Qt::Key key;  // Key_unknown: the navigator's Post button
};

TYPED_TEST(DataEntryIn, ARefusedPriceStaysInTheOpenEditorWithTheFocusUntilCorrected) {
  const Ending endings[] = {
      {"Enter", Qt::Key_Return}, {"Tab", Qt::Key_Tab}, {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"navigator post", Qt::Key_unknown},
  };
  for (const Ending& end : endings) {
    for (const char* typed : {"12.50", "1.5", "0.500"}) {
      SCOPED_TRACE(std::string(end.name) + " after \"" + typed + "\"");
      int reports = 0;
      ReportHooks hooks;
      hooks.ShowReport = [&] { ++reports; };
      auto f = this->template Start<TypeParam>(hooks);
      this->Post(*f, "Anna", "Bianchi", 3);
      this->Post(*f, "Mario", "Rossi", 7);
      const std::string before = this->DataBytes();
      this->ui->exceptions.clear();
      this->boxes->shownActive = 0;
      this->Show(*f);
      this->Press(Qt::Key_Tab);
      this->Press(Qt::Key_Tab);
      ASSERT_EQ(this->Current(), this->Cell(1, 2));

      auto finish = [&] {
        if (end.key == Qt::Key_unknown)
          f->DBNavigator1->Button(nbPost)->click();
        else
          this->Press(end.key);
      };
      this->Type(typed);
      finish();
      ASSERT_EQ(this->ui->exceptions.size(), 1u);
      EXPECT_EQ(this->ui->exceptions[0], "'" + std::string(typed) + "' non \xE8 un valore numerico con virgola valido");
      EXPECT_EQ(this->boxes->shownActive, 1);  // the box had the focus, as the user's does
      // Back in the cell, its text selected: the next key typed replaces it.
      this->ExpectBackInTheCellWithTextSelected(typed);
      EXPECT_EQ(this->Current(), this->Cell(1, 2));
      EXPECT_EQ(f->ClientDataSet1Prezzo->AsFloat(), 7);
      EXPECT_EQ(this->DataBytes(), before);

      // A click on "Report" does not take the focus from the cell, nor tell
      // the same error a second time.
      QTest::mouseClick(f->Button1, Qt::LeftButton);
      this->Settle();
      EXPECT_EQ(reports, 1);
      EXPECT_EQ(this->ui->exceptions.size(), 1u);
      this->ExpectBackInTheCellWithTextSelected(typed);

      // Corrected by typing over it, the same key goes through.
      this->Type("12,50");
      finish();
      EXPECT_EQ(this->ui->exceptions.size(), 1u);
      EXPECT_EQ(this->Editor(), nullptr);
      f->ClientDataSet1->CheckBrowseMode();
      EXPECT_EQ(this->Saved(), (std::vector<std::string>{"Anna|Bianchi|3", "Mario|Rossi|12,5"}));
      f.reset();
      QDir(this->dir.path()).remove("Demo.xml");
    }
  }
}

TYPED_TEST(DataEntryIn, TheFirstEscTakesBackTheCellTheSecondTheRecord) {
  auto f = this->template Start<TypeParam>();
  this->Show(*f);
  this->Type("Mario");
  this->Press(Qt::Key_Tab);
  this->Type("Rossi");
  this->Press(Qt::Key_Escape);
  EXPECT_EQ(this->Editor(), nullptr);
  EXPECT_EQ(f->ClientDataSet1->State(), dsInsert);
  EXPECT_EQ(this->Shown(), std::vector<std::string>{"Mario||,00"});
  EXPECT_EQ(this->Current(), this->Cell(0, 1));
  this->Press(Qt::Key_Escape);
  EXPECT_EQ(f->ClientDataSet1->State(), dsBrowse);
  EXPECT_EQ(f->ClientDataSet1->RecordCount(), 0);
  EXPECT_EQ(this->Shown(), std::vector<std::string>{"||"});  // the empty row to type into again
  EXPECT_FALSE(this->Files().contains("Demo.xml"));

  // On a saved record the first Esc leaves it as it was and not in edit.
  EXPECT_EQ(this->Current(), this->Cell(0, 1));
  this->Type("Anna");
  this->Press(Qt::Key_Return);
  this->Press(Qt::Key_Down);  // posts it
  this->Press(Qt::Key_Escape);
  this->Press(Qt::Key_Up);
  this->Type("Paola");
  this->Press(Qt::Key_Escape);
  EXPECT_EQ(f->ClientDataSet1->State(), dsBrowse);
  EXPECT_EQ(this->Shown(), std::vector<std::string>{"|Anna|,00"});
  EXPECT_EQ(this->Saved(), std::vector<std::string>{"|Anna|0"});
}

TYPED_TEST(DataEntryIn, EnterOpensTheCellsEditorAndEnterInItWritesTheCell) {
  auto f = this->template Start<TypeParam>();
  this->Show(*f);
  this->Press(Qt::Key_Return);  // on the empty row: the first record begins
  ASSERT_NE(this->Editor(), nullptr);
  EXPECT_EQ(f->ClientDataSet1->State(), dsInsert);
  this->Type("Mario");
  this->Press(Qt::Key_Return);
  EXPECT_EQ(this->Editor(), nullptr);
  EXPECT_EQ(f->ClientDataSet1Nome->AsString(), "Mario");
  f->DBNavigator1->Button(nbPost)->click();

  this->Press(Qt::Key_Return);
  ASSERT_NE(this->Editor(), nullptr);
  EXPECT_EQ(this->Editor()->text(), "Mario");
  EXPECT_EQ(this->Editor()->selectedText(), "Mario");  // typing replaces it
  this->Type("Luigi");
  this->Press(Qt::Key_Return);
  f->DBNavigator1->Button(nbPost)->click();
  EXPECT_EQ(this->Saved(), std::vector<std::string>{"Luigi||0"});
}

TYPED_TEST(DataEntryIn, TheNavigatorsCancelAndDeleteDropWhatTheOpenEditorHolds) {
  auto f = this->template Start<TypeParam>();
  this->Post(*f, "Mario", "Rossi", 7);
  this->Post(*f, "Anna", "Bianchi", 3);
  this->ui->exceptions.clear();
  this->Show(*f);
  this->Press(Qt::Key_Tab);
  this->Press(Qt::Key_Tab);
  this->Type("1.5");  // never to be read: the record goes
  f->DBNavigator1->Button(nbDelete)->click();
  EXPECT_TRUE(this->ui->exceptions.empty());
  EXPECT_EQ(this->Editor(), nullptr);
  EXPECT_EQ(this->Saved(), std::vector<std::string>{"Mario|Rossi|7"});

  this->Press(Qt::Key_Backtab, Qt::ShiftModifier);
  this->Type("Luigi");
  f->DBNavigator1->Button(nbCancel)->click();
  EXPECT_EQ(this->Editor(), nullptr);
  EXPECT_EQ(f->ClientDataSet1->State(), dsBrowse);
  this->Press(Qt::Key_Down);  // nothing left over to post
  this->Press(Qt::Key_Escape);
  EXPECT_EQ(this->Shown(), std::vector<std::string>{"Mario|Rossi|7,00"});
  EXPECT_EQ(this->Saved(), std::vector<std::string>{"Mario|Rossi|7"});
  EXPECT_TRUE(this->ui->exceptions.empty());
}

// How the data file stops taking saves for a while, and takes them again.
struct Blocked {
  const char* name;
  const char* why;  // the reason the error box gives
  void (*block)(const QString& folder);
  void (*unblock)(const QString& folder);
};

TYPED_TEST(DataEntryIn, AfterAFailedSaveEveryRecordStaysAsTypedAndReachesTheFileOnceItCanBeWritten) {
  const Blocked cases[] = {
      {"read-only file", "Accesso negato",
       [](const QString& d) { QFile::setPermissions(d + "/Demo.xml", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther); },
       [](const QString& d) {
         QFile::setPermissions(d + "/Demo.xml", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
       }},
      {"a folder named Demo.xml", "Il nome indica una cartella",
       [](const QString& d) {
         QDir(d).remove("Demo.xml");
         QDir(d).mkdir("Demo.xml");
       },
       [](const QString& d) { QDir(d).rmdir("Demo.xml"); }},
  };
  for (const Blocked& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(this->dir.path()).remove("Demo.xml");
    auto f = this->template Start<TypeParam>();
    this->Post(*f, "Anna", "Bianchi", 3);
    c.block(this->dir.path());
    this->ui->exceptions.clear();
    this->Show(*f);
    f->ClientDataSet1->Last();
    for (int i = 0; i < 3; ++i) this->Press(Qt::Key_Tab);  // past the last cell: a new record
    ASSERT_EQ(this->Current(), this->Cell(1, 0));

    this->Type("Sola");
    this->Press(Qt::Key_Tab);
    this->Type("Lettura");
    this->Press(Qt::Key_Tab);
    this->Type("9,00");
    this->Press(Qt::Key_Tab);
    ASSERT_EQ(this->ui->exceptions.size(), 1u);
    EXPECT_NE(this->ui->exceptions[0].find("Demo.xml"), std::string::npos) << this->ui->exceptions[0];
    EXPECT_NE(this->ui->exceptions[0].find(c.why), std::string::npos) << this->ui->exceptions[0];
    // The record stays as typed (posted, in memory) and the user stays in
    // the cell where the error was met, with the focus.
    EXPECT_EQ(f->ClientDataSet1->State(), dsBrowse);
    EXPECT_EQ(this->Current(), this->Cell(1, 2));
    EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
    EXPECT_FALSE(f->DBNavigator1->Button(nbPost)->isEnabled());

    // The next Tab past the last cell appends, and the next record typed is
    // a record of its own.
    this->Press(Qt::Key_Tab);
    EXPECT_EQ(this->Current(), this->Cell(2, 0));
    EXPECT_EQ(f->ClientDataSet1->State(), dsInsert);
    this->Type("Rec1");
    this->Press(Qt::Key_Tab);
    this->Type("Primo");
    this->Press(Qt::Key_Tab);
    this->Type("10");
    this->Press(Qt::Key_Tab);
    EXPECT_EQ(this->ui->exceptions.size(), 2u);
    EXPECT_EQ(this->Current(), this->Cell(2, 2));
    EXPECT_EQ(this->Shown(), (std::vector<std::string>{"Anna|Bianchi|3,00", "Sola|Lettura|9,00", "Rec1|Primo|10,00"}));

    // Writable again: the next save writes every record.
    c.unblock(this->dir.path());
    this->Press(Qt::Key_Tab);
    this->Type("Rec2");
    this->Press(Qt::Key_Tab);
    this->Type("Secondo");
    this->Press(Qt::Key_Tab);
    this->Type("11");
    this->Press(Qt::Key_Tab);
    EXPECT_EQ(this->ui->exceptions.size(), 2u);
    EXPECT_EQ(this->Saved(),
              (std::vector<std::string>{"Anna|Bianchi|3", "Sola|Lettura|9", "Rec1|Primo|10", "Rec2|Secondo|11"}));
    f.reset();
  }
}

TYPED_TEST(DataEntryIn, UpFromTheFirstRowPostsATypedNewRecordAndDropsAnUntouchedOne) {
  struct Case {
    const char* name;
    bool aboveASavedRecord;  // Ins on the first of the saved records; else the only row of an empty grid
    const char* typed;       // nullptr: nothing typed
    bool written;            // Enter wrote the cell before Up
    std::vector<std::string> saved;
  };
  const Case cases[] = {
      {"the only row, its text still in the editor", false, "Mario", false, {"Mario||0"}},
      {"the only row, its text written", false, "Mario", true, {"Mario||0"}},
      {"above a saved record, its text still in the editor", true, "Mario", false, {"Mario||0", "Anna|Bianchi|3"}},
      {"above a saved record, untouched", true, nullptr, false, {"Anna|Bianchi|3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(this->dir.path()).remove("Demo.xml");
    auto f = this->template Start<TypeParam>();
    if (c.aboveASavedRecord) this->Post(*f, "Anna", "Bianchi", 3);
    this->ui->exceptions.clear();
    this->Show(*f);
    f->ClientDataSet1->First();
    if (c.aboveASavedRecord) this->Press(Qt::Key_Insert);
    if (c.typed) this->Type(c.typed);
    if (c.written) this->Press(Qt::Key_Return);
    this->Press(Qt::Key_Up);
    EXPECT_EQ(f->ClientDataSet1->State(), dsBrowse);
    EXPECT_EQ(this->Editor(), nullptr);
    EXPECT_EQ(this->Current().first, 0);
    EXPECT_EQ(f->DBGrid1->model()->rowCount(), int(c.saved.size()));
    EXPECT_EQ(this->Saved(), c.saved);
    EXPECT_TRUE(this->ui->exceptions.empty());
    f.reset();
  }
}

// "Demo.xml" where the user may write it though no other file can be made
// beside it (a folder of someone else's, read-only), or with a second name
// elsewhere (a hard link): every save reaches the file itself, the folder
// gets no other file, and the other name shows the same records.
struct InPlace {
  const char* name;
  bool readOnlyFolder;  // needs the process to act as an ordinary user
  bool linked;
};

// The folder is the user's again, and without the data file, however the
// case ends (a failed assertion, a skip).
class FolderBack {
 public:
  FolderBack(std::string folder, QString dataFile) : folder_(std::move(folder)), dataFile_(std::move(dataFile)) {}
  ~FolderBack() {
    EXPECT_EQ(::chmod(folder_.c_str(), 0700), 0);
    QFile::remove(dataFile_);
  }
  FolderBack(const FolderBack&) = delete;
  FolderBack& operator=(const FolderBack&) = delete;

 private:
  std::string folder_;
  QString dataFile_;
};

template <class Form>
class SavedInPlace : public DataEntry {
 protected:
  void Check(const InPlace& c);
};
TYPED_TEST_SUITE(SavedInPlace, Programs);

template <class Form>
void SavedInPlace<Form>::Check(const InPlace& c) {
  SCOPED_TRACE(c.name);
  QTemporaryDir elsewhere;
  const std::string shared = AnsiToFileSystem(folder), data = AnsiToFileSystem(DataPath());
  const std::string other = elsewhere.path().toStdString() + "/copia.xml";
  FolderBack back(shared, dir.path() + "/Demo.xml");
  {
    auto f = Start<Form>();
    Post(*f, "Anna", "Bianchi", 3);
  }
  if (c.linked) {
    ASSERT_EQ(::link(data.c_str(), other.c_str()), 0);
  }
  // The ordinary user the program runs as owns the file, not the folder.
  for (const std::string& path : {shared, data, elsewhere.path().toStdString()}) {
    ASSERT_EQ(::chown(path.c_str(), AsOrdinaryUser::Uid(), AsOrdinaryUser::Gid()), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), c.readOnlyFolder ? 0555 : 0755), 0);
  AsOrdinaryUser user;
  if (c.readOnlyFolder) {
    if (!user.Failure().empty()) GTEST_SKIP() << "running as root, which a read-only folder does not stop, and " << user.Failure();
    if (std::string why = AsOrdinaryUser::RefusesNewFiles(shared); !why.empty()) GTEST_SKIP() << why;
  }
  auto f = Start<Form>();
  ui->exceptions.clear();
  Show(*f);
  f->ClientDataSet1->Last();
  for (const char* nome : {"Mario", "Luigi", "Paola"}) {
    Press(Qt::Key_Down);
    Press(Qt::Key_Home);
    Type(nome);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Type("2,5");
    Press(Qt::Key_Return);
    f->DBNavigator1->Button(nbPost)->click();
  }
  f->DBNavigator1->Button(nbPrior)->click();
  f->DBNavigator1->Button(nbDelete)->click();  // Luigi, after the question
  EXPECT_TRUE(ui->exceptions.empty()) << (ui->exceptions.empty() ? "" : ui->exceptions[0]);
  const std::vector<std::string> all{"Anna|Bianchi|3", "Mario||2,5", "Paola||2,5"};
  EXPECT_EQ(Saved(), all);
  EXPECT_EQ(Files(), QStringList{"Demo.xml"});
  if (c.linked) {
    struct stat a, b;
    ASSERT_EQ(::stat(data.c_str(), &a), 0);
    ASSERT_EQ(::stat(other.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_EQ(ReadFileBytes(FileSystemToAnsi(other)), DataBytes());
  }
}

// A hard link needs no other user: it runs wherever the tests run.
TYPED_TEST(SavedInPlace, ThroughAHardLink) { this->Check({"hard link", false, true}); }

// A read-only folder stops only an ordinary user: skipped where the process
// can act as none.
TYPED_TEST(SavedInPlace, InAReadOnlyFolder) {
  for (const InPlace& c : {InPlace{"read-only folder", true, false}, InPlace{"read-only folder and hard link", true, true}}) {
    this->Check(c);
    if (this->IsSkipped() || this->HasFatalFailure()) return;
  }
}

// Closing the window (the user's Alt+F4 or the title bar's cross).
TYPED_TEST(DataEntryIn, ClosingTheWindowPostsAndSavesTheRecordBeingTyped) {
  struct Case {
    const char* name;
    std::function<void()> type;
    std::vector<std::string> saved;
  };
  const Case cases[] = {
      {"a new record, its price still in the editor",
       [this] {
         this->Press(Qt::Key_Down);
         this->Type("Mario");
         this->Press(Qt::Key_Tab);
         this->Press(Qt::Key_Tab);
         this->Type("4,5");
       },
       {"Anna|Bianchi|3", "Mario||4,5"}},
      {"a change to a saved record, written to its cell",
       [this] {
         this->Type("Paola");
         this->Press(Qt::Key_Return);
       },
       {"Paola|Bianchi|3"}},
      {"a new record nobody typed into", [this] { this->Press(Qt::Key_Down); }, {"Anna|Bianchi|3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(this->dir.path()).remove("Demo.xml");
    auto f = this->template Start<TypeParam>();
    this->Post(*f, "Anna", "Bianchi", 3);
    this->ui->exceptions.clear();
    this->Show(*f);
    f->ClientDataSet1->First();
    c.type();
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(this->ui->boxes.empty());
    EXPECT_TRUE(this->ui->exceptions.empty());
    EXPECT_EQ(this->Saved(), c.saved);
    f.reset();
  }
}

TYPED_TEST(DataEntryIn, ClosingWithARecordThatCannotBeSavedSaysWhyAndAsksFirst) {
  auto f = this->template Start<TypeParam>();
  this->Post(*f, "Anna", "Bianchi", 3);
  const std::string before = this->DataBytes();
  this->ui->exceptions.clear();
  this->Show(*f);
  f->ClientDataSet1->Last();
  this->Press(Qt::Key_Down);
  this->Type("Lucia");
  this->Press(Qt::Key_Tab);
  this->Press(Qt::Key_Tab);
  this->Type("0.500");

  // A refused value: the record cannot be posted. The default answer keeps
  // the window open, with the user back in the cell.
  this->ui->answer = IDNO;
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  ASSERT_EQ(this->ui->boxes.size(), 1u);
  const auto& box = this->ui->boxes[0];
  EXPECT_EQ(box.caption, "Attenzione");
  EXPECT_EQ(box.flags, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));  // No is the default
  EXPECT_EQ(box.text,
            "Il record non pu\xF2 essere salvato:\n"
            "'0.500' non \xE8 un valore numerico con virgola valido.\n\n"
            "Chiudere la finestra senza salvarlo?\n"
            "S\xEC: la finestra si chiude e il record va perso.\n"
            "No: la finestra resta aperta per correggerlo.");
  EXPECT_TRUE(this->ui->exceptions.empty());
  EXPECT_EQ(f->ClientDataSet1->State(), dsInsert);
  this->ExpectBackInTheCellWithTextSelected("0.500");
  EXPECT_EQ(this->DataBytes(), before);

  // Corrected, but the file has become read-only: posted, not saved; the
  // question says why, and No keeps the window and the records.
  this->Type("0,5");
  QFile::setPermissions(this->dir.path() + "/Demo.xml", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  EXPECT_FALSE(f->close());
  ASSERT_EQ(this->ui->boxes.size(), 2u);
  EXPECT_NE(this->ui->boxes[1].text.find("Le modifiche non possono essere salvate:\nImpossibile creare il file \"" +
                                         this->DataPath() + "\". Accesso negato.\n\nChiudere la finestra senza salvarle?"),
            std::string::npos)
      << this->ui->boxes[1].text;
  EXPECT_EQ(this->ui->boxes[1].flags, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_EQ(this->Shown(), (std::vector<std::string>{"Anna|Bianchi|3,00", "Lucia||,50"}));
  EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
  EXPECT_EQ(this->DataBytes(), before);

  // Writable again, the next close saves them without a question.
  QFile::setPermissions(this->dir.path() + "/Demo.xml", QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_TRUE(f->close());
  EXPECT_EQ(this->ui->boxes.size(), 2u);
  EXPECT_EQ(this->Saved(), (std::vector<std::string>{"Anna|Bianchi|3", "Lucia||0,5"}));

  // A refused value, and Yes: the window closes without the record.
  f = this->template Start<TypeParam>();
  const std::string saved = this->DataBytes();
  this->Show(*f);
  f->ClientDataSet1->Last();
  this->Press(Qt::Key_Down);
  this->Type("Piero");
  this->Press(Qt::Key_Tab);
  this->Press(Qt::Key_Tab);
  this->Type("00.123");
  this->ui->answer = IDYES;
  EXPECT_TRUE(f->close());
  EXPECT_EQ(this->ui->boxes.size(), 3u);
  EXPECT_EQ(this->DataBytes(), saved);
}

// The file changed on disk since it was last read or written, the user
// chose to reload it, and it could not be read: the records in memory have
// not reached the file, so closing asks first, and says what goes.
TYPED_TEST(DataEntryIn, ClosingAfterAReloadThatFailedAsksFirst) {
  auto f = this->template Start<TypeParam>();
  this->Post(*f, "Anna", "Bianchi", 3);
  this->ui->exceptions.clear();
  this->Show(*f);
  // Another program leaves a file that cannot be read. The next save asks,
  // the user chooses to reload, and the reload fails.
  WriteFileAtomic(this->DataPath(), "<DATAPACKET Version=\"2.0\"/>");
  this->boxes->answers = {IDYES};
  this->Post(*f, "Mario", "Rossi", 7);
  ASSERT_EQ(this->ui->boxes.size(), 1u);
  ASSERT_EQ(this->ui->exceptions.size(), 1u);
  EXPECT_EQ(this->ui->exceptions[0], "Il file dei dati non \xE8 valido: nessun campo definito");

  // The file changes once more, and the window is closed: the save asks
  // again, the reload fails again, and the window asks before it closes.
  // No keeps it open with the records.
  const std::string damaged = "<DATAPACKET Version=\"2.0\"><METADATA/></DATAPACKET>";
  WriteFileAtomic(this->DataPath(), damaged);
  this->boxes->answers = {IDYES, IDNO};
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  ASSERT_EQ(this->ui->boxes.size(), 3u);
  EXPECT_NE(this->ui->boxes[1].text.find("\"Demo.xml\" \xE8 stato modificato da un altro programma"), std::string::npos);
  EXPECT_EQ(this->ui->exceptions.size(), 2u);
  EXPECT_EQ(this->ui->boxes[2].caption, "Attenzione");
  EXPECT_EQ(this->ui->boxes[2].flags, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));  // No is the default
  EXPECT_EQ(this->ui->boxes[2].text,
            "Le modifiche non possono essere salvate:\n"
            "Il file dei dati non \xE8 valido: nessun campo definito.\n\n"
            "Chiudere la finestra senza salvarle?\n"
            "S\xEC: la finestra si chiude e le modifiche non salvate vanno perse.\n"
            "No: la finestra resta aperta e le modifiche restano in memoria.");
  EXPECT_EQ(this->Shown(), (std::vector<std::string>{"Anna|Bianchi|3,00", "Mario|Rossi|7,00"}));
  EXPECT_EQ(this->DataBytes(), damaged);
  EXPECT_TRUE(this->FocusInGrid());

  // A record typed now whose price is refused: the question names both the
  // record and the earlier changes, which Yes would drop together.
  f->ClientDataSet1->Last();
  this->Press(Qt::Key_Down);
  this->Type("Lucia");
  this->Press(Qt::Key_Tab);
  this->Press(Qt::Key_Tab);
  this->Type("0.500");
  this->boxes->answers = {IDNO};
  EXPECT_FALSE(f->close());
  ASSERT_EQ(this->ui->boxes.size(), 4u);
  EXPECT_EQ(this->ui->boxes[3].flags, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_EQ(this->ui->boxes[3].text,
            "Il record non pu\xF2 essere salvato:\n"
            "'0.500' non \xE8 un valore numerico con virgola valido.\n"
            "Anche le modifiche precedenti non sono state salvate.\n\n"
            "Chiudere la finestra senza salvarli?\n"
            "S\xEC: la finestra si chiude e vanno persi il record e le modifiche non salvate.\n"
            "No: la finestra resta aperta per correggere il record e le modifiche restano in memoria.");
  this->ExpectBackInTheCellWithTextSelected("0.500");
  EXPECT_EQ(this->DataBytes(), damaged);

  // Yes closes without them: the file stays as the other program left it.
  this->boxes->answers = {IDYES};
  EXPECT_TRUE(f->close());
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(this->ui->boxes.size(), 5u);
  EXPECT_EQ(this->DataBytes(), damaged);
  EXPECT_EQ(this->Files(), QStringList{"Demo.xml"});
}

// The reason the closing question gives ends as a sentence: a full stop is
// added after a last letter or digit, and only there.
TEST_F(DataEntry, TheReasonTheClosingQuestionGivesEndsInOneFullStop) {
  struct Reason {
    const char* raised;
    const char* shown;
  };
  const Reason reasons[] = {
      {"Prezzo mancante", "Prezzo mancante."},
      {"Righe oltre 42", "Righe oltre 42."},
      {"Il file esiste gi\xE0", "Il file esiste gi\xE0."},
      {"Prezzo mancante.", "Prezzo mancante."},
      {"Quale prezzo?", "Quale prezzo?"},
      {"Manca il prezzo:", "Manca il prezzo:"},
      {"Prezzo non valido (riga 3)", "Prezzo non valido (riga 3)"},
      {"Campo \"Prezzo\"", "Campo \"Prezzo\""},
  };
  auto f = Start<Unit1::TForm1>();
  Post(*f, "Anna", "Bianchi", 3);
  Show(*f);
  ui->answer = IDNO;
  for (const Reason& r : reasons) {
    SCOPED_TRACE(r.raised);
    // Whatever follows the post refuses the save with this reason.
    f->ClientDataSet1->AfterPost = [&r](TDataSet*) { throw EDatabaseError(r.raised); };
    f->ClientDataSet1->Edit();
    f->ClientDataSet1Nome->SetAsString("Paola");
    ui->boxes.clear();
    EXPECT_FALSE(f->close());
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text.substr(0, ui->boxes[0].text.find("\n\nChiudere")),
              std::string("Le modifiche non possono essere salvate:\n") + r.shown);
  }
}

// Prices as users type them, with either habit for the decimal point: what
// reaches the data file, or the refusal. A '.' counts as grouping only where
// it really groups thousands.
TEST_F(DataEntry, TypedPricesAreStoredAsTheirDigitsSayOrRefused) {
  struct Price {
    const char* typed;
    const char* stored;  // as the file gives it back; nullptr: refused
  };
  const Price prices[] = {
      {"12,50", "12,5"},        {"0,5", "0,5"},           {"1.234,56", "1234,56"},  {"10.500", "10500"},
      {"1.234.567", "1234567"}, {"-1.234,5", "-1234,5"},  {"0500", "500"},          {"0", "0"},
      {"0.500", nullptr},       {"-0.250", nullptr},      {"00.123", nullptr},      {"0.001.000", nullptr},
      {"012.345", nullptr},     {"12.50", nullptr},       {"1.5", nullptr},         {"1.234.56", nullptr},
  };
  auto f = Start<Unit1::TForm1>();
  ui->exceptions.clear();
  Show(*f);
  std::vector<std::string> expected;
  for (const Price& p : prices) {
    SCOPED_TRACE(p.typed);
    // A new record at the end, its price typed and written with Enter.
    f->ClientDataSet1->Last();
    Press(Qt::Key_Down);
    Press(Qt::Key_Home);
    Type(p.typed);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Type(p.typed);
    Press(Qt::Key_Return);
    if (p.stored) {
      EXPECT_TRUE(ui->exceptions.empty());
      f->DBNavigator1->Button(nbPost)->click();
      expected.push_back(std::string(p.typed) + "||" + p.stored);
    } else {
      ASSERT_EQ(ui->exceptions.size(), 1u);
      EXPECT_EQ(ui->exceptions[0], "'" + std::string(p.typed) + "' non \xE8 un valore numerico con virgola valido");
      ui->exceptions.clear();
      Press(Qt::Key_Escape);  // the cell's text
      Press(Qt::Key_Escape);  // the record
    }
    EXPECT_EQ(f->ClientDataSet1->State(), dsBrowse);
    EXPECT_EQ(Saved(), expected);
  }
}

// Both programs started from one folder share "Demo.xml".
class SharedDataFile : public DataEntry {
 protected:
  // A data file with one record, and both programs started on it.
  void Begin() {
    one.reset();
    two.reset();
    QDir(dir.path()).remove("Demo.xml");
    auto first = Start<Unit1::TForm1>();
    Post(*first, "Anna", "Bianchi", 3);
    first.reset();
    one = Start<Unit1::TForm1>();
    two = Start<Unit2::TForm1>();
    ui->exceptions.clear();
  }
  // Types a new record at the end of a program's grid.
  void TypeRecord(TDemoMainForm& f, const char* nome) {
    Show(f);
    f.ClientDataSet1->Last();
    Press(Qt::Key_Down);
    Type(nome);
    Press(Qt::Key_Return);
    f.DBNavigator1->Button(nbPost)->click();
  }

  std::unique_ptr<Unit1::TForm1> one;
  std::unique_ptr<Unit2::TForm1> two;
};

TEST_F(SharedDataFile, ASaveOverAnotherProgramsSaveAsksToReloadOrOverwrite) {
  struct Case {
    int answer;
    std::vector<std::string> shownByTwo, saved;
  };
  const Case cases[] = {
      {IDYES, {"Anna|Bianchi|3,00", "Mario||,00"}, {"Anna|Bianchi|3", "Mario||0"}},
      {IDNO, {"Anna|Bianchi|3,00", "Giovanni||,00"}, {"Anna|Bianchi|3", "Giovanni||0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == IDYES ? "reload" : "overwrite");
    Begin();
    ui->boxes.clear();
    ui->answer = IDOK;
    TypeRecord(*one, "Mario");
    EXPECT_TRUE(ui->boxes.empty());  // its own earlier saves are no reason to ask
    ui->answer = c.answer;
    TypeRecord(*two, "Giovanni");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Attenzione");
    EXPECT_EQ(ui->boxes[0].flags, unsigned(MB_YESNO | MB_ICONWARNING));
    EXPECT_NE(ui->boxes[0].text.find("\"Demo.xml\" \xE8 stato modificato da un altro programma"), std::string::npos);
    form = two.get();
    EXPECT_EQ(Shown(), c.shownByTwo);
    EXPECT_EQ(Saved(), c.saved);

    // The program that answered now knows the file as it is: its next save
    // goes through, and it is the other program that is asked next.
    ui->boxes.clear();
    TypeRecord(*two, "Luigi");
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(Saved().back(), "Luigi||0");
    ui->answer = IDNO;
    TypeRecord(*one, "Paola");
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(Saved().back(), "Paola||0");
    EXPECT_TRUE(ui->exceptions.empty());
  }
}

}  // namespace
