// The data-aware grid and navigator, driven headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"
#include "platform/forms/DBGrid.h"
#include "platform/forms/DBNavigator.h"

namespace {

class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rec = std::make_unique<RecordingUiServices>();
    ui = rec.get();
    oldUi = SetUiServices(std::move(rec));

    ds = new TClientDataSet(&owner);
    ds->FieldDefs().Add("Nome", ftString, 255);
    ds->FieldDefs().Add("Prezzo", ftCurrency);
    nome = new TStringField(&owner);
    nome->SetFieldName("Nome");
    nome->SetSize(255);
    nome->SetDisplayWidth(35);
    nome->SetDataSet(ds);
    prezzo = new TCurrencyField(&owner);
    prezzo->SetFieldName("Prezzo");
    prezzo->DisplayFormat = "#,###.00";
    prezzo->DefaultExpression = "0";
    prezzo->SetDataSet(ds);
    ds->CreateDataSet();
    src = new TDataSource(&owner);
    src->SetDataSet(ds);

    window = std::make_unique<QWidget>();
    grid = new TDBGrid(&owner, window.get());
    grid->resize(400, 200);
    grid->SetDataSource(src);
    nav = new TDBNavigator(&owner, window.get());
    nav->SetDataSource(src);
    window->resize(400, 260);
    window->show();
  }
  void TearDown() override {
    delete src;  // controls let go of their source before the widgets go
    SetUiServices(std::move(oldUi));
  }

  void Add(const char* n, double p) {
    ds->Append();
    nome->SetAsString(n);
    prezzo->SetAsFloat(p);
    ds->Post();
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(grid, Qt::Key(key), mods); }
  // Lets the event loop run until the grid stands on the data set's record
  // (it catches up with moves made elsewhere a display frame later).
  bool GridCaughtUp() {
    return QTest::qWaitFor([&] { return grid->currentIndex().row() == ds->ViewActiveRow(); }, 2000);
  }
  QLineEdit* Editor() const { return grid->findChild<QLineEdit*>(); }
  // Typing into a cell: the first key opens the editor, the rest go to it
  // (a headless window never has the focus that would send them there).
  void Type(const QString& text) {
    QTest::keyClick(grid, text[0].toLatin1());
    ASSERT_NE(Editor(), nullptr);
    QTest::keyClicks(Editor(), text.mid(1));
  }

  TComponent owner;
  TClientDataSet* ds;
  TStringField* nome;
  TCurrencyField* prezzo;
  TDataSource* src;
  std::unique_ptr<QWidget> window;
  TDBGrid* grid;
  TDBNavigator* nav;
  RecordingUiServices* ui;
  std::unique_ptr<UiServices> oldUi;
};

TEST_F(WidgetsTest, GridShowsFieldsTitlesAndFormattedPrices) {
  Add("Mario", 1234.5);
  Add("Anna", 0.5);
  ASSERT_EQ(grid->model()->columnCount(), 2);
  EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Nome");
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Prezzo");
  EXPECT_EQ(grid->CellText(0, 1), "1.234,50");
  EXPECT_EQ(grid->CellText(1, 1), ",50");
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  // A column is as wide as its display width in digits.
  EXPECT_GE(grid->columnWidth(0), 35 * grid->fontMetrics().horizontalAdvance('0'));
}

TEST_F(WidgetsTest, GridReadsEveryRowWithoutMovingTheCursor) {
  for (int i = 0; i < 5; ++i) Add("r", i);
  ds->SetRecNo(2);
  int scrolls = 0;
  struct Counter : TDataLink {
    int* n;
    void DataSetScrolled(int) override { ++*n; }
  } counter;
  counter.n = &scrolls;
  counter.SetDataSource(src);
  for (int r = 0; r < 5; ++r) grid->CellText(r, 1);
  grid->viewport()->repaint();
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(scrolls, 0);
  // The grid follows the cursor when someone else moves it.
  ds->SetRecNo(3);
  ASSERT_TRUE(GridCaughtUp());
  EXPECT_EQ(grid->currentIndex().row(), 2);
  counter.SetDataSource(nullptr);
}

// A report build walks every record of the data set: each move only marks
// that the grid must follow. The current cell, the scroll and the header are
// touched once the data set stands still, however many records went by.
TEST_F(WidgetsTest, AWalkOverEveryRecordIsFollowedOnceItStops) {
  for (int i = 0; i < 120; ++i) Add("r", i);
  ds->First();
  ASSERT_TRUE(GridCaughtUp());
  ASSERT_EQ(grid->currentIndex().row(), 0);
  int currentChanges = 0, headerChanges = 0, scrolls = 0;
  QObject counting;  // the counters go with it
  QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, &counting, [&] { ++currentChanges; });
  QObject::connect(grid->model(), &QAbstractItemModel::headerDataChanged, &counting, [&] { ++headerChanges; });
  QObject::connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, &counting, [&] { ++scrolls; });

  for (ds->First(); !ds->Eof(); ds->Next()) {
  }
  ds->SetRecNo(100);
  EXPECT_EQ(currentChanges, 0);
  EXPECT_EQ(headerChanges, 0);
  EXPECT_EQ(scrolls, 0);

  ASSERT_TRUE(GridCaughtUp());
  EXPECT_EQ(currentChanges, 1);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(headerChanges, 0) << "the row indicator is painted again, the header not laid out again";
  EXPECT_EQ(grid->currentIndex().row(), 99);
  EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex()))) << "scrolled into view";
  EXPECT_EQ(grid->model()->headerData(99, Qt::Vertical).toString(), QString(QChar(0x25BA)));
  EXPECT_EQ(grid->model()->headerData(0, Qt::Vertical).toString(), "");
}

// While the data set keeps moving (a report build with the event loop
// running between records) the grid does not follow every turn of the loop:
// it shows where the walk has got to now and then, and where it ends.
TEST_F(WidgetsTest, AWalkWithTheEventLoopRunningIsFollowedNowAndThenAndAtItsEnd) {
  for (int i = 0; i < 120; ++i) Add("r", i);
  ds->First();
  ASSERT_TRUE(GridCaughtUp());
  int currentChanges = 0;
  QObject counting;
  QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, &counting, [&] { ++currentChanges; });
  const auto start = std::chrono::steady_clock::now();
  for (ds->First(); !ds->Eof(); ds->Next()) {
    QCoreApplication::processEvents();
    QTest::qSleep(1);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LE(currentChanges, elapsed / TDBGrid::kWalkFollowInterval + 1);
  ASSERT_TRUE(GridCaughtUp());
  EXPECT_EQ(grid->currentIndex().row(), 119);
}

// The row indicator as the window shows it: the header's pixels as they
// were last painted (the window's backing store, not a fresh rendering),
// one entry per row shown, true where a dark mark is drawn in the section.
std::vector<bool> IndicatorsShown(QWidget* window, QHeaderView* header) {
  const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
  const QPoint origin = header->viewport()->mapTo(window, QPoint(0, 0)) * shot.devicePixelRatio();
  std::vector<bool> marks;
  for (int row = header->visualIndexAt(0); row >= 0 && header->sectionViewportPosition(row) + header->sectionSize(row) <= header->viewport()->height(); ++row) {
    // Inside the section's borders, where only the indicator is drawn.
    const QRect inner = QRect(0, header->sectionViewportPosition(row), header->viewport()->width(), header->sectionSize(row)).adjusted(2, 2, -2, -2);
    bool mark = false;
    for (int y = inner.top(); y <= inner.bottom() && !mark; ++y)
      for (int x = inner.left(); x <= inner.right() && !mark; ++x)
        mark = qGray(shot.pixel(origin + QPoint(x, y))) < 96;
    marks.push_back(mark);
    if (row + 1 >= header->count()) break;
  }
  return marks;
}

// The header's arrow is drawn where the grid stands, so the rows FollowCursor
// paints again when it catches up are the only ones that can change: a
// repaint of the header in the middle of a walk (a window passing over it)
// leaves no arrow behind on a row the walk went through.
TEST_F(WidgetsTest, AfterAWalkWithRepaintsTheOnlyArrowIsOnTheCurrentRow) {
  for (int i = 0; i < 60; ++i) Add("r", i);
  ds->First();
  ASSERT_TRUE(GridCaughtUp());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QHeaderView* header = grid->verticalHeader();
  const int shown = header->viewport()->height() / header->defaultSectionSize();
  ASSERT_GE(shown, 6);
  std::vector<bool> expected(size_t(shown), false);
  expected[0] = true;
  ASSERT_EQ(IndicatorsShown(window.get(), header), expected) << "the first row only, before the walk";

  // Back and forth over the rows shown, the whole header painted again now
  // and then while the grid has not caught up.
  int move = 0;
  for (int pass = 0; pass < 3; ++pass)
    for (int rec = 1; rec <= ds->RecordCount(); ++rec) {
      ds->SetRecNo(pass == 1 ? ds->RecordCount() + 1 - rec : rec);
      if (++move % 7 == 0 && ds->RecNo() < shown) {
        header->viewport()->update();
        QCoreApplication::processEvents();
        // What the header shows is where the grid stands, whether or not it
        // has caught up yet.
        for (int r = 0; r < shown; ++r)
          EXPECT_EQ(grid->model()->headerData(r, Qt::Vertical).toString().isEmpty(), r != grid->currentIndex().row()) << r;
      }
    }
  ds->SetRecNo(4);
  ASSERT_TRUE(GridCaughtUp());
  QCoreApplication::processEvents();  // the rows painted again
  expected.assign(size_t(shown), false);
  expected[3] = true;
  EXPECT_EQ(IndicatorsShown(window.get(), header), expected);
  EXPECT_EQ(grid->currentIndex().row(), 3);
}

// Keys and clicks act on the data set's record even when the grid has not
// caught up with a move made elsewhere: it follows first, then handles them.
TEST_F(WidgetsTest, InputRightAfterAMoveElsewhereActsOnTheRecordMovedTo) {
  for (const char* n : {"a", "b", "c", "d"}) Add(n, 1);
  ds->First();
  grid->setFocus();
  ASSERT_TRUE(GridCaughtUp());
  ASSERT_EQ(grid->currentIndex(), grid->model()->index(0, 0));

  nav->BtnClick(nbLast);
  Key(Qt::Key_Right);  // the next cell of the last record, not of the first
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(3, 1));

  ds->SetRecNo(2);
  const QRect cell = grid->visualRect(grid->model()->index(2, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, 0));
}

TEST_F(WidgetsTest, ANewRecordShowsItsDefaultPrice) {
  Key(Qt::Key_Insert);
  ASSERT_EQ(ds->State(), dsInsert);
  EXPECT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(prezzo->AsFloat(), 0.0);
  EXPECT_EQ(grid->CellText(0, 1), ",00");
  EXPECT_EQ(grid->model()->headerData(0, Qt::Vertical).toString(), "*");
}

TEST_F(WidgetsTest, TypingEditsLeavingTheRowPostsAndEscCancels) {
  Add("Mario", 1);
  Add("Anna", 2);
  ds->First();
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  Type("Luigi");
  EXPECT_EQ(ds->State(), dsEdit);
  QTest::keyClick(Editor(), Qt::Key_Return);  // into the field, not yet posted
  QCoreApplication::processEvents();          // the editor commits from a queued call
  EXPECT_EQ(nome->AsString(), "Luigi");
  EXPECT_EQ(ds->State(), dsEdit);
  int posts = 0;
  ds->AfterPost = [&](TDataSet*) { ++posts; };
  Key(Qt::Key_Down);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(grid->CellText(0, 0), "Luigi");

  Type("Zoe");
  QTest::keyClick(Editor(), Qt::Key_Escape);  // the editor goes and the record's change with it
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(nome->AsString(), "Anna");
  EXPECT_EQ(posts, 1);
}

TEST_F(WidgetsTest, DownOnTheLastRowAppendsAndAnUntouchedNewRowGoesAway) {
  Add("Mario", 1);
  grid->setFocus();
  Key(Qt::Key_Down);
  EXPECT_EQ(ds->State(), dsInsert);
  EXPECT_EQ(grid->model()->rowCount(), 2);
  Key(Qt::Key_Down);  // nothing typed: no second new row
  EXPECT_EQ(grid->model()->rowCount(), 2);
  Key(Qt::Key_Up);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(grid->model()->rowCount(), 1);
}

TEST_F(WidgetsTest, ClickingAnotherRowPostsTheNewRecordAndLandsOnTheClickedOne) {
  Add("Mario", 1);
  Add("Anna", 2);
  ds->First();
  Key(Qt::Key_Insert);  // new row above Mario
  nome->SetAsString("Nuovo");
  QRect r = grid->visualRect(grid->model()->index(2, 0));  // Anna's row
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(nome->AsString(), "Anna");
  EXPECT_EQ(grid->currentIndex().row(), ds->ViewActiveRow());
}

TEST_F(WidgetsTest, CtrlDeleteAsksFirst) {
  Add("Mario", 1);
  Add("Anna", 2);
  ui->answer = IDCANCEL;
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(ds->RecordCount(), 2);
  ASSERT_EQ(ui->boxes.size(), 1u);
  EXPECT_EQ(ui->boxes[0].text, "Eliminare il record?");
  ui->answer = IDOK;
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST_F(WidgetsTest, ErrorsWhileEditingAreShownAndTheRecordStays) {
  Add("Mario", 1);
  ds->Edit();
  EXPECT_FALSE(grid->model()->setData(grid->model()->index(0, 1), "dodici", Qt::EditRole));
  ASSERT_EQ(ui->exceptions.size(), 1u);
  EXPECT_EQ(ui->exceptions[0], "'dodici' non \xE8 un valore numerico con virgola valido");
  EXPECT_EQ(prezzo->AsFloat(), 1.0);
  EXPECT_TRUE(grid->model()->setData(grid->model()->index(0, 1), "1.234,5", Qt::EditRole));
  EXPECT_EQ(prezzo->AsFloat(), 1234.5);
}

// Enabled buttons, in navigator order: first prior next last insert delete
// edit post cancel refresh.
std::string Enabled(TDBNavigator* nav) {
  std::string s;
  for (int b = nbFirst; b <= nbRefresh; ++b) s += nav->Button(TNavigateBtn(b))->isEnabled() ? '1' : '0';
  return s;
}

TEST_F(WidgetsTest, NavigatorButtonsFollowTheCursorAndTheState) {
  EXPECT_EQ(Enabled(nav), "0000101001");  // empty: insert, edit (which inserts) and refresh
  Add("a", 1);
  Add("b", 2);
  Add("c", 3);
  ds->First();
  EXPECT_EQ(Enabled(nav), "0011111001");
  ds->Next();
  EXPECT_EQ(Enabled(nav), "1111111001");
  ds->Last();
  EXPECT_EQ(Enabled(nav), "1100111001");
  ds->Edit();
  EXPECT_EQ(Enabled(nav), "1100110111");
  ds->Cancel();
  ds->Close();
  EXPECT_EQ(Enabled(nav), "0000000000");
}

TEST_F(WidgetsTest, NavigatorButtonsActAndDeleteAsksFirst) {
  Add("a", 1);
  Add("b", 2);
  nav->BtnClick(nbFirst);
  EXPECT_EQ(ds->RecNo(), 1);
  nav->BtnClick(nbNext);
  EXPECT_EQ(ds->RecNo(), 2);
  nav->BtnClick(nbInsert);
  EXPECT_EQ(ds->State(), dsInsert);
  nav->BtnClick(nbCancel);
  nav->BtnClick(nbEdit);
  nome->SetAsString("B");
  nav->BtnClick(nbPost);
  EXPECT_EQ(nome->AsString(), "B");
  ui->answer = IDCANCEL;
  nav->BtnClick(nbDelete);
  EXPECT_EQ(ds->RecordCount(), 2);
  ui->answer = IDOK;
  nav->Button(nbDelete)->click();
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ui->boxes.size(), 2u);
  EXPECT_EQ(ui->boxes[1].caption, "Conferma");
}

TEST_F(WidgetsTest, PostFromTheNavigatorTakesTheOpenEditorsText) {
  Add("Mario", 1);
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  Type("Pia");
  nav->BtnClick(nbPost);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(nome->AsString(), "Pia");
}

}  // namespace
