// The standard preview window: shows a report's prepared pages and lets the
// user page, zoom, scroll, search, print, save and reopen them. The engine
// creates windows of this class through the registered preview class: a
// shown one for each preview and a hidden one for each print job, which only
// draws pages.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <cstdint>
#include <memory>

#include "engine/component/EngineGlobals.h"
#include "engine/delivery/Preview.h"
#include "platform/graphics/Geometry.h"
#include "platform/system/AnsiString.h"

class TPaintPanel;
class TCanvas;
class TkdEMFPages;

enum TZoomMode : uint8_t { zmPercent = 0, zmPageWidth = 1, zmOnePage = 2, zmTwoPages = 3 };

// The file and print dialogs of the window. Tests put answers of their own
// in place, so that nothing modal blocks a headless run.
class TPreviewDialogs {
 public:
  virtual ~TPreviewDialogs() = default;
  // filter: "Caption|mask|Caption|mask..."; filterIndex is 1-based in and
  // out. False when the user cancels.
  virtual bool OpenFile(QWidget* parent, const AnsiString& title, const AnsiString& filter,
                        AnsiString& fileName) = 0;
  virtual bool SaveFile(QWidget* parent, const AnsiString& title, const AnsiString& filter, int& filterIndex,
                        AnsiString& fileName) = 0;
  // Pages are 1-based; the dialog offers minPage..maxPage. The dialog sets
  // up the program's printer (Printer()) with the printer or file chosen.
  // reverse: the pages are to be printed last first.
  virtual bool Print(QWidget* parent, int minPage, int maxPage, int& fromPage, int& toPage, int& copies,
                     bool& collate, bool& reverse) = 0;
};
TPreviewDialogs& PreviewDialogs();
std::unique_ptr<TPreviewDialogs> SetPreviewDialogs(std::unique_ptr<TPreviewDialogs> d);

class TStandardPreview : public TkdPreview {
 public:
  explicit TStandardPreview(TComponent* owner = nullptr);
  ~TStandardPreview() override;
  const char* ClassName() const override { return "TStandardPreview"; }

  void DrawPage(TDeviceContext* dc, int pageIndex, const TRect& rect) override;

  virtual void OpenReport();
  virtual void SaveReport();
  virtual void PrintReport();
  virtual void FindInReport();
  virtual void GotoFirstPage();
  virtual void GotoLastPage();
  virtual void GotoNextPage();
  virtual void GotoPrevPage();
  virtual void ZoomToPageWidth();
  virtual void ZoomToOnePage();
  virtual void ZoomToTwoPages();

  // Layout operations of the page panel.
  void GotoPage(int n);
  void SetZoom(double value);
  void ApplyZoomMode();
  void ApplyZoomText();
  TPoint GetPageOrigin(int index) const;
  // Writes the zoom into the zoom box (posted after each zoom change).
  void WMUpdateZoom();
  // The zoom box's text for a zoom: one decimal at most.
  static AnsiString ZoomText(double zoom);

  void FormShow();
  void FormResize();
  void FormClose();
  // Keys the window sees before its controls; false while the zoom box is
  // the active control (nothing done).
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void SetFullScreen(bool on);
  void SetShowToolbar(bool show);
  void SetSmallChange(int n);
  void SetLargeChange(int n);
  // The page number text (label, or the floating box in full screen).
  void PaintPagePaint();
  // The highlight blink of a find match.
  void TimerTimer();

  // KeptPage while the view stands where it was put there, else 0.
  int KeptPageInView() const;

  int PageCount() const;
  const TkdEMFPages* Pages() const;
  // The zoom box holds the keyboard focus.
  bool ZoomBoxActive() const;

  // --- Components.
  QWidget* StatusBar = nullptr;
  QComboBox* ZoomBtn = nullptr;
  QToolButton *OpenBtn = nullptr, *SaveBtn = nullptr, *PrintBtn = nullptr, *FindBtn = nullptr;
  QToolButton *ScreenBtn = nullptr, *CloseBtn = nullptr;
  QWidget* VPanel = nullptr;
  QScrollBar* VScroll = nullptr;
  QWidget* HPanel = nullptr;
  QScrollBar* HScroll = nullptr;
  QWidget* SpacePanel = nullptr;
  QWidget* BPanel = nullptr;
  QWidget* LeftPanel = nullptr;
  QToolButton *FullScrBtn = nullptr, *OnePageBtn = nullptr, *TwoPageBtn = nullptr, *WdtPageBtn = nullptr;
  QWidget* CenterPanel = nullptr;
  QToolButton *FirstBtn = nullptr, *PrevBtn = nullptr, *NextBtn = nullptr, *LastBtn = nullptr;
  QLabel* LabelPage = nullptr;
  QWidget* RightPanel = nullptr;
  QWidget* PagePanel = nullptr;
  QWidget* PaintPage = nullptr;
  QTimer* Timer = nullptr;
  QMenu* PopupMenu = nullptr;
  AnsiString OpenDialogTitle, OpenDialogFilter, SaveDialogTitle, SaveDialogFilter;

  // --- Fields.
  TPaintPanel* PaintPanel = nullptr;
  int32_t LastVertPos = 0, LastHorzPos = 0;
  int32_t TopPage = 1;
  // The page a full-screen switch keeps (0: none), and the vertical
  // position that shows it. Until the user scrolls or goes to a page it is
  // the current one: the zoom that follows the panel's new size goes to it,
  // and a page that cannot reach the top (the last ones) stays current,
  // where the position alone would name an earlier page.
  int32_t KeptPage = 0, KeptPagePos = 0;
  double Zoom = 0;
  bool Searching = false, Found = false, SearchMatchCase = false, SearchPartOfWord = true;
  bool SearchNext = false, SearchPrevious = false, SearchFromCurrent = false;
  bool ForceRepaint = false;
  Qt::WindowStates SavedWindowState = Qt::WindowNoState;
  AnsiString SearchText;
  TRect FoundRect;
  int32_t FoundPage = 0, BlinkCount = 0, SearchRecordId = 0, LastMatch = 0, MatchCount = 0;
  int32_t MaxPageWidth = 0, MaxPageHeight = 0;
  double LastZoom = 0;
  uint8_t ZoomMode = zmPercent, LastZoomMode = zmPercent;
  bool ShowToolbar = true;
  bool FullScreen = false;
  bool ShowPageControls = true;
  bool SavedShowToolbar = true;
  int32_t SmallChange = 0, LargeChange = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  QToolButton* AddButton(QWidget* parent, const char* caption, const char* hint, int x, int width);
  void AddButtonMenuItem(QToolButton* button);
  void VScrollChange(int value);
  void HScrollChange(int value);
  void PostUpdateZoom();
  void PaintFullScreenPageText(QWidget* box);
  // Sizes the full-screen page-number box to its longest text.
  void FitPageNumberBox();
  void SetZoomBoxText(const QString& text);
  // "3 di 12": the current page and the page count.
  AnsiString PageOfCount() const;
};

// Registers the standard preview as the engine's preview class and loads
// its cursors (the preview's start-up; the programs call it before the
// engine's own start-up). The shut-down takes the cursors out.
void StartStandardPreview();
void StopStandardPreview();
// The two above, as the engine's start-up runs them (StartEngine).
TkdPreviewStartup StandardPreviewStartup();
