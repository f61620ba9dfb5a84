// Typing records into a demo program's grid as its user does: keys go to
// whatever widget has the focus (the grid, or the cell editor it opens).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demos/continued_total/Unit2.h"
#include "demos/demo_folder.h"
#include "demos/footer/Unit1.h"
#include "platform/data/ClientDataSet.h"

namespace {

class DataEntry : public DemoFolder {
 protected:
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

  TDemoMainForm* form = nullptr;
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

TYPED_TEST(DataEntryIn, ARefusedPriceStaysInTheOpenEditorUntilCorrected) {
  const Ending endings[] = {
      {"Enter", Qt::Key_Return}, {"Tab", Qt::Key_Tab}, {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"navigator post", Qt::Key_unknown},
  };
  for (const Ending& end : endings) {
    for (const char* typed : {"12.50", "1.5"}) {
      SCOPED_TRACE(std::string(end.name) + " after \"" + typed + "\"");
      auto f = this->template Start<TypeParam>();
      this->Post(*f, "Anna", "Bianchi", 3);
      this->Post(*f, "Mario", "Rossi", 7);
      const std::string before = this->DataBytes();
      this->ui->exceptions.clear();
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
      ASSERT_NE(this->Editor(), nullptr);
      EXPECT_EQ(this->Editor()->text(), typed);
      EXPECT_EQ(this->Current(), this->Cell(1, 2));
      EXPECT_EQ(f->ClientDataSet1Prezzo->AsFloat(), 7);
      EXPECT_EQ(this->DataBytes(), before);

      // Corrected, the same key goes through.
      this->Press(Qt::Key_A, Qt::ControlModifier);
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
