/*
 * Lays the prepared pages out on the page panel, paints them and turns the panel's mouse input
 * into scrolling. paintEvent clips a canvas to the repainted strip and exposes it through
 * PaintCanvas while Paint runs. Paint takes the positions from Layout, draws each sheet whose row
 * meets the clip, asks the window's DrawPage for its contents, then picks the current page and
 * sets the scroll-bar ranges. The press, move and release handlers share the drag and auto-scroll
 * fields, and AutoScrollTimer replays ScrollState every 100 ms.
 */
#include "preview/PaintPanel.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/pages/PreparedPages.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"
#include "preview/PageRendering.h"
#include "preview/PreviewCursors.h"
#include "preview/StandardPreview.h"

// NaN and anything at or below the int32 minimum fail v > lo and give the minimum. std::nearbyint
// rounds in the current mode, which is to nearest even by default, so 2.5 gives 2 and 3.5 gives 4.
int32_t PanelRound(double v) {
  constexpr double lo = double(std::numeric_limits<int32_t>::min());
  constexpr double hi = double(std::numeric_limits<int32_t>::max());
  if (!(v > lo)) return std::numeric_limits<int32_t>::min();
  if (v > hi) return std::numeric_limits<int32_t>::max();
  return int32_t(std::nearbyint(v));
}

// Mouse tracking delivers moves with no button held, which auto-scroll needs because the middle
// button toggles it instead of being held down.
TPaintPanel::TPaintPanel(TStandardPreview* window) : TPanel(nullptr, window), window_(window) {
  setFrameStyle(QFrame::NoFrame);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Dark));  // the button shadow
  setPalette(pal);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  AutoScrollTimer = new QTimer(this);
  AutoScrollTimer->setInterval(100);
  QObject::connect(AutoScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(); });
}

TPaintPanel::~TPaintPanel() = default;

TPageLayout TPaintPanel::Layout() const {
  TPageLayout out;
  const TkdEMFPages* pages = window_->Pages();
  const int n = pages ? pages->Count() : 0;
  out.Slots.resize(size_t(n));
  const bool two = window_->ZoomMode == zmTwoPages;
  const double pw = width();
  const int32_t vpos = window_->VScroll->value(), hpos = window_->HScroll->value();
  // Kept in 64 bits and brought back through PanelRound, so many tall rows at a high zoom clamp
  // rather than wrap. The start at 10 is the top margin.
  int64_t y = 10 - int64_t(vpos);
  int32_t rowHeight = 0;
  for (int i = 0; i < n; ++i) {
    TPageSlot& s = out.Slots[size_t(i)];
    const TkdPreparedPage* page = pages->Pages(i);
    const TPageViewScale scale = PageViewScale(*page, window_->Zoom);
    const TMetafile* mf = page->Metafile.get();
    s.Width = mf ? mf->Width() * scale.x : 0;
    s.Height = mf ? mf->Height() * scale.y : 0;
    // In two-page mode pages pair up by index (0 with 1, 2 with 3), and a last odd page ends its
    // row alone. Both pages of a row share its RowTop because y only advances at a row end.
    s.EndsRow = !two || i % 2 == 1 || i == n - 1;
    double x;
    // A page wider than the panel starts at the 10-pixel margin; otherwise it is centred in the
    // panel or in its half. Example with one page, panel 800 and page 600: (800 - 620 - 2) / 2 =
    // 89, plus 10 gives 99.
    if (PanelRound(s.Width - pw) > 0) x = 10;
    else if (!two) x = double(PanelRound((pw - (s.Width + 20) - 2) / 2)) + 10;
    else if (i % 2 == 0) x = PanelRound((pw / 2 - s.Width - 2) / 2);
    else x = PanelRound((pw / 2 - s.Width - 2) / 2 + pw / 2);
    s.X = PanelRound(x - hpos);
    s.RowTop = PanelRound(double(y));
    // The frame is one pixel wider and taller than the page, so its right and bottom edges lie
    // outside the area DrawPage fills.
    s.Frame = TRect(s.X, s.RowTop, PanelRound(s.Width + s.X + 1), PanelRound(s.Height + s.RowTop + 1));
    rowHeight = std::max(rowHeight, PanelRound(s.Height));
    if (s.EndsRow) {
      y += int64_t(rowHeight) + 12;
      // Starting from 10, two single-page rows of height 1000 give 10 + 1012 + 1012 = 2034.
      out.ContentHeight = PanelRound(double(out.ContentHeight) + rowHeight + 12);
      rowHeight = 0;
    }
  }
  return out;
}

void TPaintPanel::Paint(TCanvas* canvas) {
  const TPageLayout layout = Layout();
  // With LayoutOnly or no canvas nothing is drawn and candidate stays 0, so the current page falls
  // back to the kept page or page 1.
  const bool draw = !LayoutOnly && canvas;
  const int kept = window_->KeptPageInView();
  int candidate = 0;
  if (draw) {
    canvas->Brush().SetColor(0xFFFFFF);
    canvas->Pen().SetColor(0);
    const TRect clip = canvas->ClipRect();
    for (size_t i = 0; i < layout.Slots.size(); ++i) {
      const TPageSlot& s = layout.Slots[i];
      // Slots run top to bottom, so this ends as the last page, counted from 1, whose row top has
      // reached the 10-pixel margin.
      if (s.RowTop <= 10) candidate = int(i) + 1;
      // Only the vertical overlap of the row with the clip rectangle is tested.
      if (clip.Bottom >= s.RowTop && clip.Top <= PanelRound(s.Height + s.RowTop + 1)) {
        const TRect& r = s.Frame;
        canvas->Rectangle(r);
        // The two one-pixel strips along the right and bottom edges, starting 3 pixels in from the
        // corner, form the shadow.
        canvas->Rectangle(r.Right, r.Top + 3, r.Right + 1, r.Bottom);
        canvas->Rectangle(r.Left + 3, r.Bottom, r.Right + 1, r.Bottom + 1);
        window_->DrawPage(canvas->Handle(), int(i), TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
        // The page may have changed the device's tools.
        canvas->Brush().SetColor(0xFFFFFF);
        canvas->Pen().SetColor(0);
      }
    }
  }
  if (!LayoutOnly) {
    if (kept) candidate = kept;
    int current = candidate == 0 ? 1 : candidate;
    // A second page of a pair gives way to the first of it: candidate 4 becomes 3.
    if (window_->ZoomMode == zmTwoPages && candidate > 0 && (candidate - 1) % 2 == 1) current = candidate - 1;
    if (current != window_->TopPage) {
      window_->TopPage = current;
      window_->PaintPagePaint();
    }
  }
  QScrollBar* v = window_->VScroll;
  const int32_t vr = layout.ContentHeight - height();
  v->setMaximum(std::max(vr, 0));
  v->setEnabled(vr > 0);
  QScrollBar* h = window_->HScroll;
  // The width comes from MaxPageWidth at the zoom, not from the slots. For example, 794 at 150 %
  // is 1191, which on a 1000-pixel panel gives d = 191 and a maximum of 211.
  const int32_t d = PanelRound(window_->MaxPageWidth * window_->Zoom / 100) - width();
  h->setMaximum(d > 0 ? d + 20 : 0);
  h->setEnabled(d > 0);
  // A range that the new layout shortens moves the view without the user:
  // the page kept stays kept.
  if (kept) {
    window_->KeptPage = kept;
    window_->KeptPagePos = v->value();
  }
}

void TPaintPanel::paintEvent(QPaintEvent* event) {
  TPanel::paintEvent(event);
  QPainter painter(this);
  TPainterDevice device(&painter, TSize(width(), height()));
  const QRect r = event->rect();
  // QRect's right and bottom are inclusive, so one is added to each. Selecting the strip as the
  // clip lets DrawPreviewPage cull records against ClipRect.
  const TRect strip(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  device.SelectClipRect(&strip);
  TCanvas canvas(&device);
  // Set only while Paint runs, so DrawPage passes a panel canvas for this paint alone. The guard
  // clears it even when Paint throws.
  paintCanvas_ = &canvas;
  const auto reset = qScopeGuard([this] { paintCanvas_ = nullptr; });
  Paint(&canvas);
}

void TPaintPanel::ShowCursor(int slot) {
  cursorSlot_ = slot;
  // Uses the screen table's cursor once LoadPreviewCursors has filled it; otherwise the cursor is
  // built on the spot.
  setCursor(Screen().HasCursor(slot) ? Screen().Cursor(slot) : MakePreviewCursor(slot));
}

// dy and dx are anchor minus mouse, so a positive dy means the mouse is above the anchor and a
// negative dx means it is to the right. Each state indexes kSlots in CursorSlotFor; for example,
// above-left gives 5, which is MOVE_NW.
uint8_t TPaintPanel::ScrollStateFor(int dy, int dx) {
  if (dy == 0 && dx == 0) return 0;
  if (dx == 0) return dy > 0 ? 1 : 2;
  if (dy == 0) return dx < 0 ? 3 : 4;
  if (dy > 0) return dx > 0 ? 5 : 6;
  return dx < 0 ? 7 : 8;
}

int TPaintPanel::CursorSlotFor(uint8_t state) {
  static constexpr int kSlots[] = {MOVE_ALL, MOVE_N, MOVE_S, MOVE_E, MOVE_W, MOVE_NW, MOVE_NE, MOVE_SE, MOVE_SW};
  return state < 9 ? kSlots[state] : MOVE_ALL;
}

void TPaintPanel::SetScrollState(uint8_t state) {
  if (state == ScrollState) return;
  ScrollState = state;
  ShowCursor(CursorSlotFor(state));
}

void TPaintPanel::AutoScrollTick() {
  QScrollBar* v = window_->VScroll;
  QScrollBar* h = window_->HScroll;
  int dv = 0, dh = 0;
  // The step is the mouse's distance from the anchor: 30 pixels below it scrolls down 30 on each
  // tick. State 0, the mouse on the anchor, does nothing.
  switch (ScrollState) {
    case 1: dv = -VertStep; break;
    case 2: dv = VertStep; break;
    case 3: dh = HorzStep; break;
    case 4: dh = -HorzStep; break;
    case 5: dv = -VertStep; dh = -HorzStep; break;
    case 6: dv = -VertStep; dh = HorzStep; break;
    case 7: dv = VertStep; dh = HorzStep; break;
    case 8: dv = VertStep; dh = -HorzStep; break;
    default: return;
  }
  if (dv) v->setValue(v->value() + dv);
  if (dh) h->setValue(h->value() + dh);
}

void TPaintPanel::mousePressEvent(QMouseEvent* event) {
  const int x = int(event->position().x()), y = int(event->position().y());
  switch (event->button()) {
    case Qt::LeftButton:
      AutoScroll = false;
      Dragging = true;
      LastX = x;
      LastY = y;
      ShowCursor(HAND_GRAB);
      break;
    case Qt::MiddleButton:
      AutoScroll = !AutoScroll;
      AnchorX = x;
      AnchorY = y;
      ShowCursor(AutoScroll ? MOVE_ALL : HAND_FLAT);
      break;
    case Qt::RightButton:
      AutoScroll = false;
      ShowCursor(HAND_FLAT);
      break;
    default:
      break;
  }
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* event) {
  const int x = int(event->position().x()), y = int(event->position().y());
  if (Dragging) {
    // Subtracting the mouse's motion moves the pages with the hand: dragging 20 pixels down lowers
    // the position by 20.
    window_->VScroll->setValue(window_->VScroll->value() - (y - LastY));
    window_->HScroll->setValue(window_->HScroll->value() - (x - LastX));
    LastX = x;
    LastY = y;
  }
  if (AutoScroll) {
    const int dy = AnchorY - y, dx = AnchorX - x;
    SetScrollState(ScrollStateFor(dy, dx));
    HorzStep = std::abs(dx);
    VertStep = std::abs(dy);
    // QTimer::start restarts a running timer, so each move puts the next tick 100 ms later.
    AutoScrollTimer->start();
  } else {
    AutoScrollTimer->stop();
  }
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (Dragging) {
    Dragging = false;
    ShowCursor(HAND_FLAT);
  }
  // Every release applies a zoom typed into the box and not yet applied, with any error going to
  // the application's handler.
  Application().HandleExceptions([this] { window_->ApplyZoomText(); });
  if (event->button() != Qt::RightButton) return;
  const QString current = window_->ZoomBtn->currentText();
  const char* word = nullptr;
  // A fit mode checks the menu entry that names it, since the actions were made from the zoom
  // box's items; a percent zoom checks the entry equal to the box text, or none.
  switch (window_->ZoomMode) {
    case zmPageWidth: word = "Larghezza"; break;
    case zmOnePage: word = "Una pagina"; break;
    case zmTwoPages: word = "Due pagine"; break;
    default: break;
  }
  const QString wanted = word ? QString::fromLatin1(word) : current;
  for (QAction* a : window_->PopupMenu->actions()) a->setChecked(!a->isSeparator() && a->text() == wanted);
  window_->PopupMenu->popup(mapToGlobal(event->position().toPoint()));
}
