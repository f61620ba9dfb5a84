// The page panel of the standard preview window: lays the prepared pages out
// in one column (or in pairs side by side), paints each as a white sheet with
// a black frame and a thin shadow on the grey background, follows the mouse
// (left button drags the pages, middle button switches auto-scroll around an
// anchor, right button opens the window's popup menu) and sets the ranges of
// the window's scroll bars.
#pragma once

#include <QTimer>
#include <cstdint>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/graphics/Geometry.h"

class TStandardPreview;
class TCanvas;

// Where one page lands on the panel at the window's zoom and scroll
// positions.
struct TPageSlot {
  double Width = 0, Height = 0;  // the page at the zoom, real pixels
  int32_t RowTop = 0;            // top of the page's row on the panel
  int32_t X = 0;                 // left edge, horizontal position subtracted
  bool EndsRow = true;           // the last page of its row
  TRect Frame;                   // the sheet's frame rectangle
};

struct TPageLayout {
  std::vector<TPageSlot> Slots;
  // Height of all rows with the top margin and the gaps.
  int32_t ContentHeight = 10;
};

// Nearest integer, ties to even, kept inside the 32-bit range.
int32_t PanelRound(double v);

class TPaintPanel : public TPanel {
 public:
  explicit TPaintPanel(TStandardPreview* window);
  ~TPaintPanel() override;

  // Page placement at the window's current zoom, mode and scroll positions.
  TPageLayout Layout() const;
  // The painting steps without drawing: the current page (unless
  // LayoutOnly) and the scroll ranges. canvas is null for layout only.
  void Paint(TCanvas* canvas);
  // Shows the cursor of a screen slot at once.
  void ShowCursor(int slot);

  // Auto-scroll direction by the mouse's offset from the anchor
  // (dy = AnchorY - Y, dx = AnchorX - X), with its cursor slot.
  static uint8_t ScrollStateFor(int dy, int dx);
  static int CursorSlotFor(uint8_t state);
  void SetScrollState(uint8_t state);
  void AutoScrollTick();

  // The canvas of the paint in progress (null outside one).
  TCanvas* PaintCanvas() const { return paintCanvas_; }

  QTimer* AutoScrollTimer = nullptr;
  int32_t VertStep = 0, HorzStep = 0;
  int32_t AnchorY = 0, AnchorX = 0;
  bool AutoScroll = false;
  uint8_t ScrollState = 0;
  bool LayoutOnly = false;
  bool Dragging = false;
  int32_t LastX = 0, LastY = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TStandardPreview* window_;
  TCanvas* paintCanvas_ = nullptr;
  int cursorSlot_ = 0;
};
