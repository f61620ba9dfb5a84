// The page panel's layout, zoom and scrolling, as the user sees them: where
// the sheets land, how far the scroll bars reach, which page counts as
// current, what the zoom box reads and accepts, and how auto-scroll moves.
#include <QScrollBar>

#include "preview/PreviewCursors.h"
#include "preview_fixture.h"

namespace {

using PagePanelTest = PreviewFixture;

// Panel 1000 wide: the frame's left column 102 and its last column 897 leave 102 columns free on
// each side (1000 - 898 = 102). The top sits on the 10-pixel margin and the bottom one row past
// the page height.
TEST_F(PagePanelTest, A4PageIsCentredInAWidePanelWithItsShadow) {
  AddPage();
  ShowWithPanel(1000, 600);
  const TPageLayout layout = window_->PaintPanel->Layout();
  ASSERT_EQ(layout.Slots.size(), 1u);
  const TRect& r = layout.Slots[0].Frame;
  EXPECT_EQ(r.Left, 102);
  EXPECT_EQ(r.Right, 897);
  EXPECT_EQ(r.Top, 10);
  EXPECT_EQ(r.Bottom, 10 + kA4PxH + 1);

  // The painted sheet: white inside, a black frame, the right shadow line at
  // x 897 starting 3 pixels below the top, grey beyond.
  const QImage img = window_->PaintPanel->grab().toImage();
  // Column 102 is the frame's left edge, 896 its right edge and 897 the shadow line. At row 11 the
  // shadow has not begun, and columns 50 and 950 lie in the grey surround.
  EXPECT_EQ(QColor(img.pixel(102, 300)), QColor(Qt::black));
  EXPECT_EQ(QColor(img.pixel(500, 300)), QColor(Qt::white));
  EXPECT_EQ(QColor(img.pixel(896, 300)), QColor(Qt::black));
  EXPECT_EQ(QColor(img.pixel(897, 300)), QColor(Qt::black));
  EXPECT_NE(QColor(img.pixel(897, 11)), QColor(Qt::black));
  EXPECT_NE(QColor(img.pixel(950, 300)), QColor(Qt::white));
  EXPECT_NE(QColor(img.pixel(50, 300)), QColor(Qt::white));
}

// One page leaves a range of 545, and each further page adds a row pitch of 1135. That is the same
// position at which the next row's top reaches the margin in the current-page test below.
TEST_F(PagePanelTest, VerticalRangeCoversEveryRowWithMarginsAndGaps) {
  struct Case {
    int pages;
    int expectedMax;
  } cases[] = {{1, 545}, {2, 545 + 1135}};
  for (const Case& c : cases) {
    report_->EMFPages->Clear();
    AddPages(c.pages);
    ShowWithPanel(1000, 600);
    window_->FormShow();
    EXPECT_EQ(window_->VScroll->maximum(), c.expectedMax) << c.pages << " pages";
    EXPECT_TRUE(window_->VScroll->isEnabled());
    // Narrower than the panel: nothing to scroll across.
    EXPECT_EQ(window_->HScroll->maximum(), 0);
  }
}

// Page 2 becomes current exactly when the position reaches its row top at 1135; one pixel less
// still counts as page 1.
TEST_F(PagePanelTest, CurrentPageIsTheLastWhoseRowTopReachedTheMargin) {
  AddPages(3);
  ShowWithPanel(1000, 600);
  struct Case {
    int vpos;
    int expected;
  } cases[] = {{0, 1}, {1134, 1}, {1135, 2}, {1680, 2}};
  for (const Case& c : cases) {
    // TopPage and the label are checked only after a paint, so each position is followed by
    // PaintPanel.
    window_->VScroll->setValue(c.vpos);
    PaintPanel();
    EXPECT_EQ(window_->TopPage, c.expected) << "position " << c.vpos;
    EXPECT_EQ(window_->LabelPage->text(), QString("%1 di 3").arg(c.expected));
  }
}

TEST_F(PagePanelTest, TwoPageModeLeavesAnOddLastPageOnARowOfItsOwn) {
  AddPages(3);
  ShowWithPanel(1000, 600);
  // Two pages go on each row: slots 0 and 1 share a row top, and slot 2 starts a new row at slot
  // 0's x.
  window_->ZoomToTwoPages();
  const TPageLayout layout = window_->PaintPanel->Layout();
  ASSERT_EQ(layout.Slots.size(), 3u);
  EXPECT_EQ(layout.Slots[0].RowTop, layout.Slots[1].RowTop);
  EXPECT_LT(layout.Slots[0].X, layout.Slots[1].X);
  EXPECT_GT(layout.Slots[2].RowTop, layout.Slots[0].RowTop);
  EXPECT_EQ(layout.Slots[2].X, layout.Slots[0].X);  // at the left
  // The range includes the second row; scrolling it to the top makes page 3
  // current, and the pair's current page is its left page.
  window_->VScroll->setValue(window_->VScroll->maximum());
  PaintPanel();
  EXPECT_EQ(window_->TopPage, 3);
  window_->VScroll->setValue(0);
  PaintPanel();
  EXPECT_EQ(window_->TopPage, 1);
}

TEST_F(PagePanelTest, PageWiderThanThePanelStartsAtTheMarginAndScrollsAcross) {
  AddPage();
  ShowWithPanel(700, 500);
  const TPageLayout layout = window_->PaintPanel->Layout();
  // 794 - 700 + 20 = 114 > 70: the zoom puts the position at 0.
  EXPECT_EQ(window_->HScroll->maximum(), kA4PxW - 700 + 20);
  EXPECT_EQ(window_->HScroll->value(), 0);
  // With a range to scroll, the sheet starts at the 10-pixel margin. Scrolling by 30 moves both
  // the layout slot and GetPageOrigin by -30.
  EXPECT_EQ(layout.Slots[0].X, 10);
  window_->HScroll->setValue(30);
  EXPECT_EQ(window_->PaintPanel->Layout().Slots[0].X, 10 - 30);
  EXPECT_EQ(window_->GetPageOrigin(0).x, 10 - 30);
}

TEST_F(PagePanelTest, SmallHorizontalRangeIsCentredByAZoomChange) {
  AddPage();
  ShowWithPanel(780, 500);  // 794 - 780 + 20 = 34: at most 70
  // A zoom just off 100 goes through the zoom-change path. The range of 34 is within 70, so the
  // position is put at its middle, 17.
  window_->SetZoom(100.0001);
  EXPECT_EQ(window_->HScroll->maximum(), 34);
  EXPECT_EQ(window_->HScroll->value(), 17);
}

TEST_F(PagePanelTest, FitModesComputeTheirZoomFromThePanel) {
  AddPages(2);
  ShowWithPanel(1000, 600);
  // Page width fits 794 into 1000 less two 10-pixel margins: 980 / 794 * 100 = 123.43.
  window_->ZoomToPageWidth();
  EXPECT_NEAR(window_->Zoom, 980.0 / 794 * 100, 1e-9);
  QCoreApplication::processEvents();
  EXPECT_EQ(ZoomBoxText(), QString("123,4%"));  // 123.43: the box shows the result
  // One page fits the height 1123 into 600 less the margins: 580 / 1123 * 100, about 51.6. Two
  // pages keep that value here, since two sheets about 410 pixels wide still fit across 980.
  window_->ZoomToOnePage();
  EXPECT_NEAR(window_->Zoom, 580.0 / 1123 * 100, 1e-9);
  window_->ZoomToTwoPages();
  EXPECT_NEAR(window_->Zoom, 580.0 / 1123 * 100, 1e-9);
  EXPECT_EQ(window_->ZoomMode, zmTwoPages);
}

// With no pages there is nothing to fit, so the zoom stays at its starting 100.
TEST_F(PagePanelTest, FitModesWithoutPagesKeepTheZoom) {
  ShowWithPanel(1000, 600);
  window_->ZoomToOnePage();
  EXPECT_EQ(window_->Zoom, 100);
}

// Exact binary halves round to the even digit: 12.25 gives 12,2 and 0.75 gives 0,8. Whole numbers
// show no decimals, and the cases expect a comma as the separator.
TEST(ZoomText, OneDecimalAtMostWithTheSystemSeparator) {
  struct Case {
    double zoom;
    const char* text;
  } cases[] = {{100, "100%"}, {66.6666666, "66,7%"}, {12.5, "12,5%"}, {12.25, "12,2%"}, {0.75, "0,8%"},
               {250, "250%"}};
  for (const Case& c : cases) EXPECT_EQ(TStandardPreview::ZoomText(c.zoom), c.text) << c.zoom;
}

TEST_F(PagePanelTest, TypedZoomIsAppliedOrAnsweredWithABeep) {
  AddPage();
  ShowWithPanel(1000, 600);
  struct Case {
    const char* typed;
    double zoom;  // 0: unchanged, with a beep
    const char* shown;
  } cases[] = {
      {"250", 250, "250%"},  {"0", 0, "250%"},     {"12,5", 12.5, "12,5%"}, {"75%", 75, "75%"},
      {"7%5", 0, "75%"},     {" 1e2", 100, "100%"}, {"", 0, "100%"},        {"1,5,5", 0, "100%"},
      // Beyond what a page can be drawn at: refused like text.
      {"-50", 0, "100%"},    {"10001", 0, "100%"},  {"10000", 10000, "10000%"},
  };
  // Each case starts from the zoom the previous one left. A refused entry therefore shows the last
  // accepted value: "0" after "250" still shows 250%.
  for (const Case& c : cases) {
    const int beeps = ui_->beeps;
    const double before = window_->Zoom;
    TypeZoom(QString::fromLatin1(c.typed));
    // A zoom of 0 in the table marks a refusal: the zoom is unchanged and there is exactly one
    // beep more.
    if (c.zoom == 0) {
      EXPECT_EQ(window_->Zoom, before) << c.typed;
      EXPECT_EQ(ui_->beeps, beeps + 1) << c.typed;
    } else {
      // A leading space, an exponent (" 1e2") and a trailing % are accepted. 10000 is the largest
      // value taken, while 10001 and negatives are refused.
      EXPECT_EQ(window_->Zoom, c.zoom) << c.typed;
      EXPECT_EQ(ui_->beeps, beeps) << c.typed;
    }
    EXPECT_EQ(ZoomBoxText(), QString::fromLatin1(c.shown)) << c.typed;
  }
}

TEST_F(PagePanelTest, FitWordsTypedInTheBoxSwitchTheMode) {
  AddPage();
  ShowWithPanel(1000, 600);
  // The word for page width switches the mode, and a number typed afterwards returns to percent
  // mode at that value.
  TypeZoom(QStringLiteral("Larghezza"));
  EXPECT_EQ(window_->ZoomMode, zmPageWidth);
  TypeZoom(QStringLiteral("100"));
  EXPECT_EQ(window_->ZoomMode, zmPercent);
  EXPECT_EQ(window_->Zoom, 100);
}

TEST_F(PagePanelTest, ZoomTextIsOnlyTakenWhileTheBoxHasTheFocus) {
  AddPage();
  ShowWithPanel(1000, 600);
  // Text set while the window holds the focus is ignored by ApplyZoomText, so the zoom stays at
  // 100.
  window_->ZoomBtn->setEditText(QStringLiteral("50"));
  window_->setFocus();
  window_->ApplyZoomText();
  EXPECT_EQ(window_->Zoom, 100);
}

TEST_F(PagePanelTest, LettersTypedInTheZoomBoxAreDropped) {
  AddPage();
  ShowWithPanel(1000, 600);
  window_->ZoomBtn->setFocus();
  window_->ZoomBtn->setEditText(QString());
  // Each character arrives as a key event carrying its text. x and a are dropped, while digits,
  // the comma and % are kept, giving 12,5%.
  for (const char* ch : {"1", "x", "2", ",", "5", "%", "a"}) Key(window_->ZoomBtn, 0, Qt::NoModifier, QString::fromLatin1(ch));
  EXPECT_EQ(ZoomBoxText(), QStringLiteral("12,5%"));
}

TEST_F(PagePanelTest, GotoPageScrollsTheRowToTheTopAndIgnoresBadNumbers) {
  AddPages(3);
  ShowWithPanel(1000, 600);
  // Row 2's top is at 1135, so going to page 2 puts the scroll value there. 0, 4 and -1 lie
  // outside pages 1..3 and leave the current page as it was.
  window_->GotoPage(2);
  EXPECT_EQ(window_->VScroll->value(), 1135);
  EXPECT_EQ(window_->TopPage, 2);
  for (int bad : {0, 4, -1}) {
    window_->GotoPage(bad);
    EXPECT_EQ(window_->TopPage, 2) << bad;
  }
}

TEST_F(PagePanelTest, ZoomChangeRescalesAHeldMatch) {
  AddPage();
  ShowWithPanel(1000, 600);
  window_->Found = true;
  window_->FoundRect = TRect(10, 20, 30, 41);
  // Going from 100 to 200 doubles each coordinate of the held match: (10, 20, 30, 41) becomes (20,
  // 40, 60, 82).
  window_->SetZoom(200);
  EXPECT_EQ(window_->FoundRect, TRect(20, 40, 60, 82));
  window_->Found = false;
}

// dy and dx act as anchor minus pointer, as the middle-click test shows: a pointer above gives a
// positive dy, one to the right a negative dx. The eight directions map to states 1..8 and the
// centre to 0, each with its own cursor slot.
TEST(AutoScrollState, DirectionAndCursorFollowTheOffsetFromTheAnchor) {
  struct Case {
    int dy, dx;
    uint8_t state;
    int cursor;
  } cases[] = {{0, 0, 0, MOVE_ALL},   {5, 0, 1, MOVE_N},   {-5, 0, 2, MOVE_S},   {0, -5, 3, MOVE_E},
               {0, 5, 4, MOVE_W},     {5, 5, 5, MOVE_NW},  {5, -5, 6, MOVE_NE},  {-5, -5, 7, MOVE_SE},
               {-5, 5, 8, MOVE_SW}};
  for (const Case& c : cases) {
    EXPECT_EQ(TPaintPanel::ScrollStateFor(c.dy, c.dx), c.state) << c.dy << "," << c.dx;
    EXPECT_EQ(TPaintPanel::CursorSlotFor(c.state), c.cursor) << int(c.state);
  }
}

TEST_F(PagePanelTest, MiddleClickAutoScrollMovesByTheDistanceFromTheAnchor) {
  AddPages(2);
  ShowWithPanel(700, 500);
  window_->VScroll->setValue(100);
  window_->HScroll->setValue(0);
  TPaintPanel* panel = window_->PaintPanel;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 200), panel->mapToGlobal(QPointF(200, 200)),
                    Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &press);
  // The middle press sets the anchor at (200, 200) and turns auto-scroll on.
  EXPECT_TRUE(panel->AutoScroll);
  // 30 right of and 10 above the anchor.
  QMouseEvent move(QEvent::MouseMove, QPointF(230, 190), panel->mapToGlobal(QPointF(230, 190)), Qt::NoButton,
                   Qt::MiddleButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &move);
  // State 6, north-east, starts the timer. One tick moves by the whole offset: vertical 100 - 10 =
  // 90, horizontal 0 + 30 = 30.
  EXPECT_EQ(panel->ScrollState, 6);
  EXPECT_TRUE(panel->AutoScrollTimer->isActive());
  // The tick is called directly instead of waiting for the timer.
  panel->AutoScrollTick();
  EXPECT_EQ(window_->VScroll->value(), 90);
  EXPECT_EQ(window_->HScroll->value(), 30);
  // Back on the anchor: nothing moves.
  QMouseEvent back(QEvent::MouseMove, QPointF(200, 200), panel->mapToGlobal(QPointF(200, 200)), Qt::NoButton,
                   Qt::MiddleButton, Qt::NoModifier);
  // Back on the anchor the state is 0, so a tick leaves both positions where they are.
  QCoreApplication::sendEvent(panel, &back);
  panel->AutoScrollTick();
  EXPECT_EQ(window_->VScroll->value(), 90);
  EXPECT_EQ(window_->HScroll->value(), 30);
  // The timer is stopped so it cannot fire after the test ends.
  panel->AutoScrollTimer->stop();
}

TEST_F(PagePanelTest, LeftDragMovesThePagesWithTheMouse) {
  AddPages(2);
  ShowWithPanel(700, 500);
  window_->VScroll->setValue(300);
  window_->HScroll->setValue(50);
  TPaintPanel* panel = window_->PaintPanel;
  auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, p, panel->mapToGlobal(p), b, bs, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &e);
  };
  // Press at (100, 100) and move to (90, 140), 40 down and 10 left. The vertical value drops 300 -
  // 40 = 260 and the horizontal rises 50 + 10 = 60, keeping the page under the pointer.
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {90, 140}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window_->VScroll->value(), 260);
  EXPECT_EQ(window_->HScroll->value(), 60);
  // The release ends the drag.
  send(QEvent::MouseButtonRelease, {90, 140}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(panel->Dragging);
}

}  // namespace
