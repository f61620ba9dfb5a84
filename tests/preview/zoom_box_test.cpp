// The zoom box as the user meets it: a click on its arrow opens the list of
// zooms, which stays open until an entry is picked or the user clicks
// elsewhere, and shows its entries whole.
#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QTest>

#include "preview_fixture.h"

namespace {

class ZoomBoxTest : public PreviewFixture {
 protected:
  void SetUp() override {
    AddPages(3);
    ShowWithPanel(1000, 600);
    QApplication::setActiveWindow(window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  void TearDown() override {
    if (window_) window_->ZoomBtn->hidePopup();
  }

  QPoint ArrowCentre() const {
    QComboBox* box = window_->ZoomBtn;
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    return box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box).center();
  }
  // A click (press and release) on the box's arrow.
  void ClickArrow() {
    QTest::mouseClick(window_->ZoomBtn, Qt::LeftButton, {}, ArrowCentre());
    QCoreApplication::processEvents();
  }
  // What a user's hand takes to reach an entry or another place: the list
  // ignores a release that comes hard on the click that opened it.
  static void Pause() { QTest::qWait(QApplication::doubleClickInterval() + 50); }
  QAbstractItemView* List() const { return window_->ZoomBtn->view(); }
  QPoint ItemCentre(const char* text) const {
    const int row = window_->ZoomBtn->findText(ToQString(text));
    return List()->visualRect(window_->ZoomBtn->model()->index(row, 0)).center();
  }
};

TEST_F(ZoomBoxTest, ListStaysOpenAfterTheClickAndAppliesThePickedEntry) {
  ASSERT_FALSE(window_->ZoomBoxActive());
  ClickArrow();
  ASSERT_TRUE(List()->isVisible());
  EXPECT_TRUE(window_->ZoomBtn->isEnabled());
  EXPECT_EQ(window_->Zoom, 100);
  EXPECT_EQ(window_->ZoomMode, zmPercent);

  Pause();
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, ItemCentre("Una pagina"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(window_->ZoomMode, zmOnePage);
  EXPECT_EQ(window_->Zoom, (600.0 - 20) / kA4PxH * 100);
  EXPECT_EQ(ZoomBoxText(), QStringLiteral("51,6%"));  // the Italian decimal comma

  // Opened again from there, and a percentage picked.
  ClickArrow();
  ASSERT_TRUE(List()->isVisible());
  Pause();
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, ItemCentre("50%"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(window_->ZoomMode, zmPercent);
  EXPECT_EQ(window_->Zoom, 50);
  // The list opens at the entry the box shows.
  EXPECT_EQ(window_->ZoomBtn->currentIndex(), window_->ZoomBtn->findText(QStringLiteral("50%")));
}

TEST_F(ZoomBoxTest, ClickingElsewhereClosesTheListAndKeepsTheZoom) {
  ClickArrow();
  ASSERT_TRUE(List()->isVisible());
  Pause();
  // While a list is open, the mouse goes to it wherever it is pressed.
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(window_->PaintPanel->mapToGlobal(QPoint(300, 300))));
  QCoreApplication::processEvents();
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(window_->Zoom, 100);
  EXPECT_EQ(window_->ZoomMode, zmPercent);
}

TEST_F(ZoomBoxTest, EntriesShowWhole) {
  ClickArrow();
  ASSERT_TRUE(List()->isVisible());
  // Every entry's own width (text and margins) fits in the list.
  for (const char* text : {"Larghezza", "Una pagina", "Due pagine"}) {
    const QModelIndex index = window_->ZoomBtn->model()->index(window_->ZoomBtn->findText(text), 0);
    EXPECT_GE(List()->viewport()->width(), List()->sizeHintForIndex(index).width()) << text;
  }
}

// The engine's shut-down deletes a preview still open. With the zoom box
// focused, taking the window down moves the focus and the box reports its
// text as chosen: no handler of the window may run once its own destructor
// has finished (a sanitizer build reports the call on the half-destroyed
// window).
TEST_F(ZoomBoxTest, DeletingTheOpenWindowWithTheZoomBoxFocusedRunsNoHandlerOfIt) {
  // The box's text names an entry other than its current one, as after the
  // window's start, so losing the focus reports it as chosen.
  window_->ZoomBtn->setCurrentIndex(0);
  window_->ZoomBtn->setEditText(QStringLiteral("75%"));
  window_->ZoomBtn->setFocus();
  ASSERT_TRUE(window_->ZoomBoxActive());
  ASSERT_TRUE(window_->isVisible());
  delete window_.data();
  EXPECT_TRUE(window_.isNull());
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui_->exceptions.empty());
  EXPECT_EQ(ui_->beeps, 0);
}

}  // namespace
