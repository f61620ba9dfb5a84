#include "preview/StandardPreview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/delivery/Export.h"
#include "engine/delivery/Show.h"
#include "engine/pages/PreparedPages.h"
#include "engine/pages/PreparedReportFile.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/printers/Printer.h"
#include "platform/system/DeviceOutput.h"
#include "platform/system/Format.h"
#include "platform/system/Streams.h"
#include "preview/FindForm.h"
#include "preview/PageRendering.h"
#include "preview/PaintPanel.h"
#include "preview/PreviewCursors.h"

namespace {

// The window's texts (cp1252).
namespace Texts {
constexpr const char* Caption = "Anteprima";
constexpr const char* ZoomHint = "Ingrandimento";
constexpr const char* PageWidth = "Larghezza";
constexpr const char* OnePage = "Una pagina";
constexpr const char* TwoPages = "Due pagine";
constexpr const char* FullScreenHint = "Visualizza l'anteprima a schermo intero";
constexpr const char* OpenTitle = "Apre un report.";
constexpr const char* OpenFilter = "Report files (*.kdp)|*.kdp";
constexpr const char* SaveTitle = "Salva il report.";
constexpr const char* SaveFilter = "Report file (*.kdp)|*.kdp|Enhanced Meta File - File Grafico (*.emf)|*.emf";
constexpr const char* ReplaceQuestion = " esiste gi\xE0.\nVuoi sostituirlo?";
constexpr const char* NoPage = "Il report non ha pagine.";
constexpr const char* PrintTitle = "Stampa";
}  // namespace Texts

constexpr double kMaxZoom = 10000;

constexpr const char* kZoomItems[] = {"200%", "150%", "100%", "75%", "50%", "25%"};

// Pictures of the three fit buttons, drawn here so that each shows what it
// does: one whole page, two pages side by side, a page between two arrows
// that reach out to the width.
enum class TFitPicture { OnePage, TwoPages, PageWidth };

QIcon FitIcon(TFitPicture kind) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pm(16 * scale, 16 * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPen outline(QColor(40, 40, 40), 1);
    // A sheet with a few text lines; r is its outline (inclusive pixels).
    auto sheet = [&](const QRect& r) {
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(r);
      p.setPen(QColor(120, 120, 120));
      for (int y = r.top() + 3; y < r.bottom() - 1; y += 2) p.drawLine(r.left() + 2, y, r.right() - 2, y);
    };
    switch (kind) {
      case TFitPicture::OnePage:
        sheet(QRect(3, 1, 9, 13));
        break;
      case TFitPicture::TwoPages:
        sheet(QRect(0, 3, 7, 10));
        sheet(QRect(8, 3, 7, 10));
        break;
      case TFitPicture::PageWidth: {
        sheet(QRect(5, 1, 5, 13));
        p.setPen(QPen(QColor(0, 0, 160), 1));
        p.setBrush(QColor(0, 0, 160));
        p.drawLine(0, 8, 3, 8);
        p.drawLine(12, 8, 15, 8);
        p.drawPolygon(QPolygon({QPoint(0, 8), QPoint(2, 6), QPoint(2, 10)}));
        p.drawPolygon(QPolygon({QPoint(15, 8), QPoint(13, 6), QPoint(13, 10)}));
        break;
      }
    }
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

// "Caption|mask|Caption|mask" as Qt's "Caption (mask);;..." list; the
// captions already name their masks.
QStringList QtFilters(const AnsiString& filter) {
  const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    const QString masks = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    if (!caption.contains(QLatin1Char('('))) caption += QStringLiteral(" (") + masks + QLatin1Char(')');
    else if (!caption.contains(masks)) caption = caption.left(caption.indexOf(QLatin1Char('('))) + QLatin1Char('(') + masks + QLatin1Char(')');
    out << caption;
  }
  return out;
}

// The zoom box. Opening its list takes the focus from its text, and the
// combo box then reports that text as chosen when it names an entry other
// than the current one. That is no pick of the user's: applying it would
// disable the box, which closes the list the user has just opened.
class TZoomBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  bool Opening() const { return opening_; }
  void showPopup() override {
    // The list as wide as its longest entry ("Una pagina"), not the box.
    QAbstractItemView* list = view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    opening_ = true;
    QComboBox::showPopup();
    opening_ = false;
  }

 private:
  bool opening_ = false;
};

// The report's pages each bring their own paper and orientation, which the
// print job applies sheet by sheet; the margins do not move a page either,
// since every page is laid over the whole sheet. The print dialog's printer
// properties would set all three for nothing, so their controls are shown
// but disabled. The properties dialog is made (and made again for another
// printer) inside the print dialog, so it is caught when it is shown.
class TPaperControlsLock : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      if (auto* child = qobject_cast<QDialog*>(static_cast<QChildEvent*>(event)->child()))
        child->installEventFilter(this);
    } else if (event->type() == QEvent::Show) {
      if (auto* properties = qobject_cast<QDialog*>(watched)) Lock(*properties);
    }
    return false;
  }

 private:
  static void Lock(QDialog& properties) {
    for (const char* name : {"pageSizeLabel", "pageSizeCombo", "widthLabel", "pageWidth", "heightLabel",
                             "pageHeight", "unitCombo"})
      if (auto* w = properties.findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(false);
    // The orientation and margin boxes as a whole.
    for (const char* name : {"portrait", "topMargin"})
      if (auto* w = properties.findChild<QWidget*>(QString::fromLatin1(name)))
        if (QWidget* box = w->parentWidget(); box && box != &properties) box->setEnabled(false);
  }
};

// Qt's print dialog checks the output file when its print button is
// pressed: it opens the file for writing with a plain open and closes it
// again. Into a named pipe that open waits for a reader, for ever when none
// comes, and a reader that is there sees its input end before the document
// comes. So the pipe is held open across the check, from the button's click,
// which the button box reports before the acceptance that runs the check;
// the writer held for a reader is kept for the print job (TakeWriterFor).
void HoldOutputPipeAcrossTheCheck(QPrintDialog& dialog, TPipeHold& pipe) {
  auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
    QObject::connect(box, &QDialogButtonBox::clicked, &dialog, [box, file, &pipe](QAbstractButton* button) {
      if (box->buttonRole(button) != QDialogButtonBox::AcceptRole) return;
      // The dialog checks the file only while it is the output (its box
      // enabled), and by the name as it stands in the box.
      if (file && file->isEnabled())
        pipe.Hold(QFile::encodeName(file->text()).constData());
      else
        pipe.Release();
    });
    // Connected after the dialog's own check, so run once it is over.
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&pipe] { pipe.EndCheck(); });
  }
}

class TQtPreviewDialogs : public TPreviewDialogs {
 public:
  // The file dialogs are Qt's own rather than the desktop's, so that they
  // speak the program's language whatever the desktop's.
  bool OpenFile(QWidget* parent, const AnsiString& title, const AnsiString& filter, AnsiString& fileName) override {
    QFileDialog dialog(parent, ToQString(title), QString(), QtFilters(filter).join(QStringLiteral(";;")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A name typed without a point names a prepared report, as it does when
    // saving: "rapporto" opens rapporto.kdp.
    dialog.setDefaultSuffix(QString::fromLatin1(PreparedReportExtension + 1));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QString name = dialog.selectedFiles().value(0);
    if (name.isEmpty()) return false;
    fileName = FromQString(name);
    return true;
  }
  bool SaveFile(QWidget* parent, const AnsiString& title, const AnsiString& filter, int& filterIndex,
                AnsiString& fileName) override {
    const QStringList filters = QtFilters(filter);
    QString selected = filters.value(filterIndex - 1);
    // The dialog sees the name before the preview adds its extension: the
    // preview asks about replacing a file itself, for the name it writes.
    const QString name = QFileDialog::getSaveFileName(parent, ToQString(title), QString(),
                                                      filters.join(QStringLiteral(";;")), &selected,
                                                      QFileDialog::DontConfirmOverwrite |
                                                          QFileDialog::DontUseNativeDialog);
    if (name.isEmpty()) return false;
    filterIndex = int(filters.indexOf(selected)) + 1;
    if (filterIndex < 1) filterIndex = 1;
    fileName = FromQString(name);
    return true;
  }
  bool Print(QWidget* parent, int minPage, int maxPage, int& fromPage, int& toPage, int& copies, bool& collate,
             bool& reverse) override {
    // The dialog sets up the program's printer itself, so the job goes to
    // the printer or the file the user chose.
    TPrinter& target = Printer();
    QPrinter& printer = target.QtPrinter();
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(fromPage, toPage);
    printer.setCopyCount(copies);
    QPrintDialog dialog(&printer, parent);
    TPaperControlsLock lock;
    dialog.installEventFilter(&lock);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(minPage, maxPage);
    // Let go on every way out of the dialog, unless the job takes it.
    TPipeHold pipe;
    HoldOutputPipeAcrossTheCheck(dialog, pipe);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printer.printRange() == QPrinter::PageRange) {
      fromPage = printer.fromPage();
      toPage = printer.toPage();
    }
    copies = printer.copyCount();
    collate = printer.collateCopies();
    reverse = printer.pageOrder() == QPrinter::LastPageFirst;
    target.AdoptQtPrinterSetup();
    if (!target.OutputFileName().empty())
      target.KeepOpenedOutput(pipe.TakeWriterFor(QFile::encodeName(printer.outputFileName()).constData()));
    return true;
  }
};

std::unique_ptr<TPreviewDialogs>& DialogsSlot() {
  static std::unique_ptr<TPreviewDialogs> d = std::make_unique<TQtPreviewDialogs>();
  return d;
}

// Lets pending repaints happen (the area under a closed dialog).
void ProcessPendingMessages() { QCoreApplication::processEvents(); }

// Remembers the current directory and puts it back when the command ends
// normally; a raised error leaves it as the dialog set it.
class TCurrentDirKeeper {
 public:
  TCurrentDirKeeper() : dir_(QDir::currentPath()) {}
  void Restore() { QDir::setCurrent(dir_); }

 private:
  QString dir_;
};

// name with its extension (from the last point after the last folder
// separator) replaced by ext, or with ext appended when it has none.
AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext) {
  const size_t p = name.find_last_of("./");
  if (p == AnsiString::npos || name[p] != '.') return name + ext;
  return name.substr(0, p) + ext;
}

bool EndsWithEmf(const AnsiString& name) {
  return name.size() >= 4 && UpperCase(std::string_view(name).substr(name.size() - 4)) == ".EMF";
}

// A file is replaced only when the user says so. Asked for the name that
// will really be written, after its extension has been added.
bool MayWrite(const AnsiString& fileName, const AnsiString& caption) {
  if (!FileExists(fileName)) return true;
  return Ui().MessageBox(ExtractFileName(fileName) + Texts::ReplaceQuestion, caption,
                         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

TPreviewDialogs& PreviewDialogs() { return *DialogsSlot(); }
std::unique_ptr<TPreviewDialogs> SetPreviewDialogs(std::unique_ptr<TPreviewDialogs> d) {
  std::swap(DialogsSlot(), d);
  return d;
}

// ---------------------------------------------------------------------------

TStandardPreview::TStandardPreview(TComponent* owner) : TkdPreview(owner) { FormCreate(); }

TStandardPreview::~TStandardPreview() {
  if (Timer) Timer->stop();
  // The base destructor still takes an open window down and moves the
  // keyboard focus before it deletes the children; a zoom box that loses
  // the focus then reports its text as chosen. This window's handlers are
  // gone by then, so nothing of its children may reach them any more.
  for (QObject* child : findChildren<QObject*>()) {
    QObject::disconnect(child, nullptr, this, nullptr);
    child->removeEventFilter(this);
  }
}

QToolButton* TStandardPreview::AddButton(QWidget* parent, const char* caption, const char* hint, int x, int width) {
  auto* b = new QToolButton(parent);
  if (caption) b->setText(ToQString(caption));
  b->setToolTip(ToQString(hint));
  b->setAutoRaise(true);  // flat
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolButtonStyle(caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  b->setGeometry(x, 1, width, 22);
  return b;
}

void TStandardPreview::FormCreate() {
  setWindowTitle(ToQString(Texts::Caption));
  resize(768, 537);
  setFocusPolicy(Qt::StrongFocus);
  QStyle* st = style();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Toolbar.
  StatusBar = new QWidget(this);
  StatusBar->setFixedHeight(24);
  auto* zoomBox = new TZoomBox(StatusBar);
  ZoomBtn = zoomBox;
  ZoomBtn->setEditable(true);
  ZoomBtn->setInsertPolicy(QComboBox::NoInsert);
  ZoomBtn->setMaxVisibleItems(9);
  ZoomBtn->setGeometry(11, 1, 75, 22);
  ZoomBtn->setFocusPolicy(Qt::ClickFocus);
  ZoomBtn->setToolTip(ToQString(Texts::ZoomHint));
  for (const char* item : kZoomItems) ZoomBtn->addItem(QString::fromLatin1(item));
  for (const char* item : {Texts::PageWidth, Texts::OnePage, Texts::TwoPages}) ZoomBtn->addItem(ToQString(item));
  SetZoomBoxText(QStringLiteral("100%"));
  ZoomBtn->installEventFilter(this);
  if (ZoomBtn->lineEdit()) ZoomBtn->lineEdit()->installEventFilter(this);
  QObject::connect(ZoomBtn, &QComboBox::textActivated, this, [this, zoomBox](const QString&) {
    if (!zoomBox->Opening()) ApplyZoomText();
  });
  OpenBtn = AddButton(StatusBar, "&Apri", "Apre un report", 96, 75);
  SaveBtn = AddButton(StatusBar, "Sal&va", "Salva il report", 172, 75);
  PrintBtn = AddButton(StatusBar, "&Stampa", "Stampa il report", 248, 75);
  FindBtn = AddButton(StatusBar, "&Trova", "Trova del testo", 324, 75);
  ScreenBtn = AddButton(StatusBar, "Sc&hermo", Texts::FullScreenHint, 407, 76);
  CloseBtn = AddButton(StatusBar, "&Chiudi", "Chiude il report", 490, 68);
  OpenBtn->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  SaveBtn->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  PrintBtn->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  FindBtn->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
  ScreenBtn->setIcon(st->standardIcon(QStyle::SP_TitleBarMaxButton));
  CloseBtn->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
  root->addWidget(StatusBar);

  // Page panel with the vertical scroll bar.
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  PaintPanel = new TPaintPanel(this);
  middle->addWidget(PaintPanel, 1);
  VPanel = new QWidget(this);
  auto* vl = new QVBoxLayout(VPanel);
  vl->setContentsMargins(0, 0, 0, 0);
  VScroll = new QScrollBar(Qt::Vertical, VPanel);
  VScroll->setFocusPolicy(Qt::NoFocus);
  vl->addWidget(VScroll);
  middle->addWidget(VPanel);
  root->addLayout(middle, 1);

  HPanel = new QWidget(this);
  auto* hl = new QHBoxLayout(HPanel);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(0);
  HScroll = new QScrollBar(Qt::Horizontal, HPanel);
  HScroll->setFocusPolicy(Qt::NoFocus);
  hl->addWidget(HScroll, 1);
  SpacePanel = new QWidget(HPanel);
  hl->addWidget(SpacePanel);
  root->addWidget(HPanel);

  // Bottom bar: fit buttons, paging with the page number, free right part.
  BPanel = new QWidget(this);
  BPanel->setFixedHeight(24);
  // Placed by hand like aligned panels: a narrow window clips the bar
  // rather than growing to fit it.
  LeftPanel = new QWidget(BPanel);
  LeftPanel->setGeometry(0, 0, 280, 24);
  FullScrBtn = AddButton(LeftPanel, nullptr, Texts::FullScreenHint, 2, 22);
  OnePageBtn = AddButton(LeftPanel, nullptr, "Una pagina", 26, 22);
  TwoPageBtn = AddButton(LeftPanel, nullptr, "Due pagine", 50, 22);
  WdtPageBtn = AddButton(LeftPanel, nullptr, "Larghezza", 74, 22);
  FullScrBtn->setIcon(st->standardIcon(QStyle::SP_TitleBarMaxButton));
  OnePageBtn->setIcon(FitIcon(TFitPicture::OnePage));
  TwoPageBtn->setIcon(FitIcon(TFitPicture::TwoPages));
  WdtPageBtn->setIcon(FitIcon(TFitPicture::PageWidth));
  CenterPanel = new QFrame(BPanel);
  static_cast<QFrame*>(CenterPanel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  CenterPanel->setGeometry(280, 0, 200, 24);
  auto* cl = new QHBoxLayout(CenterPanel);
  cl->setContentsMargins(1, 0, 1, 0);
  cl->setSpacing(0);
  FirstBtn = AddButton(CenterPanel, nullptr, "Prima pagina", 0, 22);
  PrevBtn = AddButton(CenterPanel, nullptr, "Pagina precedente", 0, 22);
  LabelPage = new QLabel(CenterPanel);
  LabelPage->setAlignment(Qt::AlignCenter);
  NextBtn = AddButton(CenterPanel, nullptr, "Pagina successiva", 0, 22);
  LastBtn = AddButton(CenterPanel, nullptr, "Ultima pagina", 0, 22);
  FirstBtn->setIcon(st->standardIcon(QStyle::SP_MediaSkipBackward));
  PrevBtn->setIcon(st->standardIcon(QStyle::SP_MediaSeekBackward));
  NextBtn->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
  LastBtn->setIcon(st->standardIcon(QStyle::SP_MediaSkipForward));
  for (QWidget* w : {static_cast<QWidget*>(FirstBtn), static_cast<QWidget*>(PrevBtn)}) cl->addWidget(w);
  cl->addWidget(LabelPage, 1);
  for (QWidget* w : {static_cast<QWidget*>(NextBtn), static_cast<QWidget*>(LastBtn)}) cl->addWidget(w);
  RightPanel = new QWidget(BPanel);
  RightPanel->setGeometry(480, 0, 280, 24);
  root->addWidget(BPanel);

  // Page number box floating over the page panel in full screen.
  PagePanel = new QFrame(this);
  static_cast<QFrame*>(PagePanel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PagePanel->setGeometry(0, 0, 105, 16);
  // The box has its own face, not the page showing through it.
  PagePanel->setAutoFillBackground(true);
  PagePanel->hide();
  PaintPage = new QWidget(PagePanel);
  PaintPage->setGeometry(1, 1, 103, 14);
  PaintPage->installEventFilter(this);

  Timer = new QTimer(this);
  Timer->setInterval(250);
  QObject::connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

  // Handlers.
  auto on = [this](QToolButton* b, void (TStandardPreview::*f)()) {
    QObject::connect(b, &QToolButton::clicked, this,
                     [this, f] { Application().HandleExceptions([this, f] { (this->*f)(); }); });
  };
  on(OpenBtn, &TStandardPreview::OpenReport);
  on(SaveBtn, &TStandardPreview::SaveReport);
  on(PrintBtn, &TStandardPreview::PrintReport);
  on(FindBtn, &TStandardPreview::FindInReport);
  on(FirstBtn, &TStandardPreview::GotoFirstPage);
  on(PrevBtn, &TStandardPreview::GotoPrevPage);
  on(NextBtn, &TStandardPreview::GotoNextPage);
  on(LastBtn, &TStandardPreview::GotoLastPage);
  on(OnePageBtn, &TStandardPreview::ZoomToOnePage);
  on(TwoPageBtn, &TStandardPreview::ZoomToTwoPages);
  on(WdtPageBtn, &TStandardPreview::ZoomToPageWidth);
  for (QToolButton* b : {ScreenBtn, FullScrBtn})
    QObject::connect(b, &QToolButton::clicked, this, [this] { SetFullScreen(!FullScreen); });
  QObject::connect(CloseBtn, &QToolButton::clicked, this, [this] { close(); });
  // A click on the bars applies a zoom typed and not yet applied.
  for (QWidget* w : {StatusBar, SpacePanel, PagePanel}) w->installEventFilter(this);
  QObject::connect(VScroll, &QScrollBar::valueChanged, this, [this](int v) { VScrollChange(v); });
  QObject::connect(HScroll, &QScrollBar::valueChanged, this, [this](int v) { HScrollChange(v); });

  // FormCreate proper.
  ShowPageControls = true;
  ShowToolbar = true;
  SetSmallChange(20);
  SetLargeChange(200);
  OpenDialogTitle = Texts::OpenTitle;
  OpenDialogFilter = Texts::OpenFilter;
  SaveDialogTitle = Texts::SaveTitle;
  ForceRepaint = false;
  LastZoom = 100.0;
  LastZoomMode = zmPercent;
  Searching = false;
  Found = false;

  PopupMenu = new QMenu(this);
  for (QToolButton* b : {OpenBtn, SaveBtn, PrintBtn, FindBtn}) AddButtonMenuItem(b);
  PopupMenu->addSeparator();
  AddButtonMenuItem(ScreenBtn);
  PopupMenu->addSeparator();
  for (int i = 0; i < ZoomBtn->count(); ++i) {
    QAction* a = PopupMenu->addAction(ZoomBtn->itemText(i));
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, this, [this, a] {
      SetZoomBoxText(a->text());
      ZoomBtn->setFocus();
      ApplyZoomText();
    });
  }

  PaintPanel->ShowCursor(HAND_FLAT);
  PagePanel->raise();
}

void TStandardPreview::AddButtonMenuItem(QToolButton* button) {
  QAction* a = PopupMenu->addAction(button->icon(), button->text());
  QObject::connect(a, &QAction::triggered, button, &QToolButton::click);
}

int TStandardPreview::KeptPageInView() const {
  return KeptPage <= PageCount() && VScroll->value() == KeptPagePos ? KeptPage : 0;
}

int TStandardPreview::PageCount() const {
  const TkdEMFPages* pages = Pages();
  return pages ? pages->Count() : 0;
}

const TkdEMFPages* TStandardPreview::Pages() const { return Report ? Report->PreparedPages() : nullptr; }

bool TStandardPreview::ZoomBoxActive() const {
  const QWidget* f = focusWidget();
  return f && (f == ZoomBtn || ZoomBtn->isAncestorOf(f));
}

// --- Drawing ---------------------------------------------------------------

void TStandardPreview::DrawPage(TDeviceContext* dc, int pageIndex, const TRect& rect) {
  TPageRenderWindow w;
  w.Pages = Pages();
  if (!w.Pages) return;
  w.Zoom = Zoom;
  w.PanelCanvas = PaintPanel ? PaintPanel->PaintCanvas() : nullptr;
  w.Found = Found;
  w.FoundPage = FoundPage;
  w.SearchRecordId = SearchRecordId;
  w.BlinkCount = BlinkCount;
  DrawPreviewPage(w, dc, pageIndex, rect);
}

// --- Paging and zoom -------------------------------------------------------

void TStandardPreview::GotoFirstPage() { GotoPage(1); }
void TStandardPreview::GotoLastPage() { GotoPage(PageCount()); }

void TStandardPreview::GotoNextPage() {
  if (TopPage < PageCount()) GotoPage(TopPage + (ZoomMode == zmTwoPages ? 2 : 1));
  ApplyZoomText();
}

void TStandardPreview::GotoPrevPage() {
  if (TopPage > 1) GotoPage(TopPage - (ZoomMode == zmTwoPages ? 2 : 1));
  ApplyZoomText();
}

void TStandardPreview::ZoomToPageWidth() {
  SetZoomBoxText(ToQString(Texts::PageWidth));
  ZoomMode = zmPageWidth;
  ApplyZoomMode();
}

void TStandardPreview::ZoomToOnePage() {
  SetZoomBoxText(ToQString(Texts::OnePage));
  ZoomMode = zmOnePage;
  ApplyZoomMode();
}

void TStandardPreview::ZoomToTwoPages() {
  SetZoomBoxText(ToQString(Texts::TwoPages));
  ZoomMode = zmTwoPages;
  ApplyZoomMode();
}

void TStandardPreview::GotoPage(int n) {
  if (n < 1 || n > PageCount()) return;
  KeptPage = 0;
  const TPageLayout layout = PaintPanel->Layout();
  // Row tops are panel positions: undo the scroll and the top margin.
  const int32_t pos = layout.Slots[size_t(n - 1)].RowTop + VScroll->value() - 10;
  if (pos != VScroll->value()) VScroll->setValue(pos);
  TopPage = n;
  PaintPagePaint();
}

TPoint TStandardPreview::GetPageOrigin(int index) const {
  const TPageLayout layout = PaintPanel->Layout();
  if (index < 0 || size_t(index) >= layout.Slots.size()) return TPoint(0, 0);
  const TPageSlot& s = layout.Slots[size_t(index)];
  return TPoint(s.X, s.RowTop);
}

void TStandardPreview::SetZoom(double value) {
  if (value != Zoom && Found && Zoom != 0) {
    const double f = value / Zoom;
    FoundRect = TRect(PanelRound(f * FoundRect.Left), PanelRound(f * FoundRect.Top),
                      PanelRound(f * FoundRect.Right), PanelRound(f * FoundRect.Bottom));
  }
  const int kept = KeptPageInView();
  PaintPanel->LayoutOnly = true;
  Zoom = value;
  PaintPanel->Paint(nullptr);
  if (isVisible()) {
    GotoPage(kept ? kept : TopPage);
    if (kept) {
      KeptPage = kept;
      KeptPagePos = VScroll->value();
    }
    LastVertPos = VScroll->value();
  }
  PostUpdateZoom();
  HScroll->setValue(HScroll->maximum() <= 70 ? HScroll->maximum() / 2 : 0);
  PaintPanel->LayoutOnly = false;
  if (LastZoom == Zoom && LastZoomMode == ZoomMode && !ForceRepaint) return;
  PaintPanel->update();
  LastZoom = Zoom;
  LastZoomMode = ZoomMode;
  ForceRepaint = false;
}

void TStandardPreview::ApplyZoomMode() {
  const double pw = PaintPanel->width(), ph = PaintPanel->height();
  // With no page there is nothing to fit: the zoom stays.
  if (ZoomMode != zmPercent && (MaxPageWidth <= 0 || MaxPageHeight <= 0)) {
    SetZoom(Zoom);
    return;
  }
  switch (ZoomMode) {
    case zmPageWidth:
      SetZoom((pw - 20) / MaxPageWidth * 100);
      break;
    case zmOnePage:
    case zmTwoPages: {
      double d = (pw - 20) / ((ZoomMode == zmTwoPages ? 2.0 : 1.0) * MaxPageWidth);
      if (ph - 20 < MaxPageHeight * d) d = (ph - 20) / MaxPageHeight;
      SetZoom(d * 100);
      break;
    }
    default:
      SetZoom(Zoom);
      break;
  }
}

void TStandardPreview::ApplyZoomText() {
  if (!ZoomBoxActive()) return;
  ZoomBtn->setEnabled(false);
  const AnsiString text = FromQString(ZoomBtn->currentText());
  if (text == Texts::PageWidth) {
    ZoomMode = zmPageWidth;
    ApplyZoomMode();
  } else if (text == Texts::OnePage) {
    ZoomMode = zmOnePage;
    ApplyZoomMode();
  } else if (text == Texts::TwoPages) {
    ZoomMode = zmTwoPages;
    ApplyZoomMode();
  } else {
    AnsiString s = text;
    const size_t pct = s.find('%');
    if (pct != AnsiString::npos && pct + 1 == s.size()) s.erase(pct, 1);
    const size_t sep = s.find(FormatSettings().DecimalSeparator);
    if (sep != AnsiString::npos) s[sep] = '.';
    // Leading blanks, a sign and an exponent are accepted; nothing else.
    size_t start = s.find_first_not_of(' ');
    double v = 0;
    bool ok = false;
    if (start != AnsiString::npos) {
      const std::string num = s.substr(start);
      const bool plain = num.find_first_not_of("0123456789.+-eE") == std::string::npos;
      char* end = nullptr;
      v = plain ? std::strtod(num.c_str(), &end) : 0;
      ok = plain && end && *end == '\0' && std::isfinite(v);
    }
    // A zoom of 0 or below draws nothing sensible, and one beyond the limit
    // would put page coordinates out of range: both are refused like text.
    if (!ok || v <= 0 || v > kMaxZoom) {
      Ui().Beep();
      PostUpdateZoom();
    } else if (ZoomMode != zmPercent || v != Zoom) {
      ZoomMode = zmPercent;
      SetZoom(v);
    } else {
      PostUpdateZoom();
    }
  }
  ZoomBtn->setEnabled(true);
}

AnsiString TStandardPreview::ZoomText(double zoom) {
  const double whole = std::trunc(zoom);
  const double shown = whole + std::nearbyint((zoom - whole) * 10) / 10;
  return FloatToStr(shown) + "%";
}

void TStandardPreview::WMUpdateZoom() { SetZoomBoxText(ToQString(ZoomText(Zoom))); }

void TStandardPreview::SetZoomBoxText(const QString& text) {
  // The list opens at the entry shown in the box, or at none when the zoom
  // is not one of its entries.
  ZoomBtn->setCurrentIndex(ZoomBtn->findText(text));
  ZoomBtn->setEditText(text);
}

void TStandardPreview::PostUpdateZoom() {
  QMetaObject::invokeMethod(this, [self = QPointer<TStandardPreview>(this)] {
    if (self) self->WMUpdateZoom();
  }, Qt::QueuedConnection);
}

// --- Scrolling ---------------------------------------------------------------

void TStandardPreview::VScrollChange(int value) {
  if (value != KeptPagePos) KeptPage = 0;
  PaintPanel->scroll(0, LastVertPos - value);
  LastVertPos = value;
  ApplyZoomText();
}

void TStandardPreview::HScrollChange(int value) {
  PaintPanel->scroll(LastHorzPos - value, 0);
  LastHorzPos = value;
  ApplyZoomText();
}

void TStandardPreview::SetSmallChange(int n) {
  if (n == SmallChange) return;
  SmallChange = n;
  VScroll->setSingleStep(n);
  HScroll->setSingleStep(n);
}

void TStandardPreview::SetLargeChange(int n) {
  if (n == LargeChange) return;
  LargeChange = n;
  VScroll->setPageStep(n);
  HScroll->setPageStep(n);
}

void TStandardPreview::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy > 0) VScroll->setValue(VScroll->value() - VScroll->singleStep());
  else if (dy < 0) VScroll->setValue(VScroll->value() + VScroll->singleStep());
  event->ignore();
}

// --- Form events -------------------------------------------------------------

void TStandardPreview::showEvent(QShowEvent* event) {
  TkdPreview::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TStandardPreview::FormShow() {
  FullScreen = false;
  PagePanel->hide();
  PagePanel->move(PagePanel->x(), 0);
  BPanel->show();
  VPanel->show();
  HPanel->show();
  MaxPageWidth = 0;
  MaxPageHeight = 0;
  if (const TkdEMFPages* pages = Pages()) {
    for (int i = 0; i < pages->Count(); ++i) {
      const TkdPreparedPage* p = pages->Pages(i);
      MaxPageWidth = std::max(MaxPageWidth, PanelRound(p->PaperWidth * kScreenPixelsPerTenthMm));
      MaxPageHeight = std::max(MaxPageHeight, PanelRound(p->PaperHeight * kScreenPixelsPerTenthMm));
    }
  }
  VScroll->setValue(0);
  HScroll->setValue(0);
  LastVertPos = 0;
  LastHorzPos = 0;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  HPanel->setFixedHeight(bar);
  VPanel->setFixedWidth(bar);
  SpacePanel->setFixedWidth(bar);
  GotoPage(1);
  // Shown also when there is no page 1 to go to (an empty report).
  PaintPagePaint();
  ZoomMode = zmPercent;
  SetZoom(100);
}

void TStandardPreview::resizeEvent(QResizeEvent* event) {
  TkdPreview::resizeEvent(event);
  // The panel takes its new size from the layout first.
  if (layout()) layout()->activate();
  FormResize();
}

void TStandardPreview::FormResize() {
  ForceRepaint = true;
  ApplyZoomMode();
  if (!PagePanel->isHidden()) PagePanel->move(PagePanel->x(), height() - PagePanel->height());
  if (!BPanel->isHidden()) {
    // Keeps the page controls centred.
    const int side = (width() - 200) / 2;
    LeftPanel->setGeometry(0, 0, std::max(side, 0), 24);
    CenterPanel->setGeometry(side, 0, 200, 24);
    RightPanel->setGeometry(side + 200, 0, std::max(side, 0), 24);
  }
}

void TStandardPreview::closeEvent(QCloseEvent* event) {
  FormClose();
  TkdPreview::closeEvent(event);
}

void TStandardPreview::FormClose() {
  if (Timer->isActive()) {
    BlinkCount = 8;
    TimerTimer();
  }
}

void TStandardPreview::SetShowToolbar(bool show) { StatusBar->setFixedHeight(show ? 24 : 0); }

void TStandardPreview::SetFullScreen(bool on) {
  const int kept = KeptPageInView();
  const int page = kept ? kept : TopPage;
  if (on != FullScreen) {
    if (on) {
      SavedWindowState = windowState();
      SavedShowToolbar = ShowToolbar;
      SetShowToolbar(false);
      // A full-screen state is the borderless maximised window.
      setWindowState(Qt::WindowFullScreen);
      BPanel->hide();
      VPanel->hide();
      HPanel->hide();
      if (ShowPageControls) {
        FitPageNumberBox();
        PagePanel->move(0, height() - PagePanel->height());
        PagePanel->show();
        PagePanel->raise();
      }
    } else {
      SetShowToolbar(SavedShowToolbar);
      PagePanel->hide();
      PagePanel->move(PagePanel->x(), 0);
      BPanel->show();
      VPanel->show();
      HPanel->show();
      LeftPanel->setVisible(ShowPageControls);
      setWindowState(SavedWindowState);
    }
  }
  // The panel takes the room the bars leave or give back now, so that the
  // zoom below fits it. A fit mode zooms anew, here and again when the
  // window manager resizes the window, and the old scroll position would
  // lie on another page: the page the user is on is kept instead.
  if (layout()) layout()->activate();
  TopPage = page;
  KeptPage = page;
  KeptPagePos = VScroll->value();
  if (HScroll->value() != 0 || HScroll->maximum() <= 70) {
    LastZoom = 0;
    ApplyZoomMode();
  }
  FullScreen = on;
  PaintPagePaint();
}

void TStandardPreview::PaintPagePaint() {
  if (FullScreen) {
    PaintPage->update();
    return;
  }
  LabelPage->setText(ToQString(Trim(PageOfCount())));
}

AnsiString TStandardPreview::PageOfCount() const {
  const int count = PageCount();
  // An empty report has no current page: "0 di 0".
  return std::to_string(count > 0 ? TopPage : 0) + " di " + std::to_string(count);
}

void TStandardPreview::FitPageNumberBox() {
  // Designed as 105 x 16 for a small font: grown where the window's font
  // needs more, so that "Pagina n di n" is never cut.
  const QFontMetrics fm(PaintPage->font());
  const std::string count = std::to_string(PageCount());
  const int w = std::max(105, fm.horizontalAdvance(ToQString("Pagina " + count + " di " + count)) + 8);
  const int h = std::max(16, fm.height() + 2);
  PagePanel->resize(w, h);
  PaintPage->setGeometry(1, 1, w - 2, h - 2);
}

void TStandardPreview::PaintFullScreenPageText(QWidget* box) {
  QPainter p(box);
  p.setPen(Qt::black);
  const AnsiString text = "Pagina " + PageOfCount() + "          ";
  // Top left, not cleared first: the trailing blanks cover a longer text.
  p.drawText(box->rect(), Qt::AlignLeft | Qt::AlignTop, ToQString(text));
}

bool TStandardPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintPage && event->type() == QEvent::Paint) {
    if (FullScreen) PaintFullScreenPageText(PaintPage);
    return true;
  }
  if ((watched == StatusBar || watched == SpacePanel || watched == PagePanel) &&
      event->type() == QEvent::MouseButtonRelease) {
    ApplyZoomText();
    return false;
  }
  if ((watched == ZoomBtn || (ZoomBtn && watched == ZoomBtn->lineEdit())) && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
      Application().HandleExceptions([this] { ApplyZoomText(); });
      return true;
    }
    const QString t = ke->text();
    if (t.size() == 1 && t[0].isPrint()) {
      const QChar c = t[0];
      const QChar sep = ToQString(AnsiString(1, FormatSettings().DecimalSeparator))[0];
      if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('%') && c != sep) return true;  // dropped
    }
    return false;
  }
  return TkdPreview::eventFilter(watched, event);
}

void TStandardPreview::keyPressEvent(QKeyEvent* event) {
  // A file that cannot be read or written is reported in the standard error
  // box and the window stays as it was.
  bool handled = false;
  Application().HandleExceptions([&] { handled = FormKeyDown(event->key(), event->modifiers()); });
  if (!handled) TkdPreview::keyPressEvent(event);
}

bool TStandardPreview::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (ZoomBoxActive()) return false;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool keypad = modifiers & Qt::KeypadModifier;
  switch (key) {
    case Qt::Key_Escape:
      if (FullScreen) SetFullScreen(false);
      else close();
      return true;
    case Qt::Key_Space:
      SetFullScreen(!FullScreen);
      return true;
    case Qt::Key_PageUp:
      if (ctrl) GotoPrevPage();
      else VScroll->setValue(VScroll->value() - VScroll->pageStep());
      return true;
    case Qt::Key_PageDown:
      if (ctrl) GotoNextPage();
      else VScroll->setValue(VScroll->value() + VScroll->pageStep());
      return true;
    case Qt::Key_Home: GotoFirstPage(); return true;
    case Qt::Key_End: GotoLastPage(); return true;
    case Qt::Key_Up: VScroll->setValue(VScroll->value() - VScroll->singleStep()); return true;
    case Qt::Key_Down: VScroll->setValue(VScroll->value() + VScroll->singleStep()); return true;
    case Qt::Key_Left: HScroll->setValue(HScroll->value() - HScroll->singleStep()); return true;
    case Qt::Key_Right: HScroll->setValue(HScroll->value() + HScroll->singleStep()); return true;
    case Qt::Key_F2: PrintReport(); return true;
    case Qt::Key_F3: FindInReport(); return true;
    case Qt::Key_F10: OpenReport(); return true;
    case Qt::Key_F11: SaveReport(); return true;
    // The plus and minus keys of the main keyboard; the keypad's do nothing.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      if (keypad) return false;
      GotoNextPage();
      return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      if (keypad) return false;
      GotoPrevPage();
      return true;
    default:
      return false;
  }
}

// --- File commands -------------------------------------------------------------

void TStandardPreview::OpenReport() {
  ApplyZoomText();
  TCurrentDirKeeper dir;
  AnsiString name;
  if (PreviewDialogs().OpenFile(this, OpenDialogTitle, OpenDialogFilter, name) && Report) {
    ProcessPendingMessages();
    LoadPreparedReportFile(*Report->PreparedPages(), name);
    LastZoom = 0;
    FormShow();
  }
  dir.Restore();
}

void TStandardPreview::SaveReport() {
  ApplyZoomText();
  TCurrentDirKeeper dir;
  SaveDialogFilter = Texts::SaveFilter;
  for (const TkdExportFilterInfo& f : Engine().ExportFilterRegistry)
    SaveDialogFilter += "|" + f.Description + "|" + f.FileMask;
  int filterIndex = 1;
  AnsiString name;
  if (PreviewDialogs().SaveFile(this, SaveDialogTitle, SaveDialogFilter, filterIndex, name) && Report) {
    ProcessPendingMessages();
    if (filterIndex == 1) {
      const AnsiString target = PreparedReportFileName(name);
      if (MayWrite(target, SaveDialogTitle)) SavePreparedReportFile(*Report->PreparedPages(), target);
    } else if (filterIndex == 2) {
      if (TopPage < 1 || TopPage > PageCount()) {
        // An empty report has no current page to save.
        Ui().MessageBox(Texts::NoPage, SaveDialogTitle, MB_OK | MB_ICONWARNING);
      } else {
        const TkdPreparedPage* page = Pages()->Pages(TopPage - 1);
        if (!EndsWithEmf(name)) name += ".emf";
        if (page->Metafile && MayWrite(name, SaveDialogTitle)) WriteFileAtomic(name, page->Metafile->Bytes());
      }
    } else if (filterIndex >= 3 && size_t(filterIndex - 3) < Engine().ExportFilterRegistry.size()) {
      // Copied: the export runs a modal loop, and the registry may change.
      const TkdExportFilterInfo filter = Engine().ExportFilterRegistry[size_t(filterIndex - 3)];
      // The mask without its star gives the point and the extension.
      const AnsiString target =
          ChangeFileExt(name, filter.FileMask.empty() ? AnsiString() : filter.FileMask.substr(1));
      if (MayWrite(target, SaveDialogTitle)) ExportPreparedPages(*Report, filter.FilterClass, target);
    }
  }
  dir.Restore();
}

void TStandardPreview::PrintReport() {
  ApplyZoomText();
  if (PageCount() == 0) {
    // Nothing to print: said before any dialog, as for saving a page.
    Ui().MessageBox(Texts::NoPage, Texts::PrintTitle, MB_OK | MB_ICONWARNING);
    return;
  }
  int from = 1, to = PageCount(), copies = 1;
  bool collate = false, reverse = false;
  // An output pipe the dialog kept open for the job is let go once the
  // command is over, also when no job took it, so that its reader ends.
  const auto releasePipe = qScopeGuard([] { Printer().ReleaseOpenedOutput(); });
  if (!PreviewDialogs().Print(this, 1, PageCount(), from, to, copies, collate, reverse)) return;
  ProcessPendingMessages();
  // The dialog's pages go to the job whether the user chose all or a range.
  if (Report) PrintPreparedPages(*Report, from, to, copies, collate, reverse);
}

// --- Start-up ------------------------------------------------------------------

void StartStandardPreview() {
  ResetFindState();
  LoadPreviewCursors();
  SetPreviewClass([](TComponent* owner) -> TkdPreview* { return new TStandardPreview(owner); });
}

void StopStandardPreview() { FreePreviewCursors(); }

TkdPreviewStartup StandardPreviewStartup() { return {StartStandardPreview, StopStandardPreview}; }
