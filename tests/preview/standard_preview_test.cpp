// The preview window's commands: paging, keys (and their silence while the
// zoom box is being typed in), full screen, saving the report or the current
// page, the print dialog's range, and the popup menu.
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include "engine/core/EngineState.h"
#include "preview_fixture.h"

namespace {

using StandardPreviewTest = PreviewFixture;

TEST_F(StandardPreviewTest, PagingCommandsStopAtTheEndsAndStepTwoInTwoPageMode) {
  AddPages(5);
  ShowWithPanel(1000, 600);
  struct Step {
    void (TStandardPreview::*command)();
    int expected;
  } steps[] = {
      {&TStandardPreview::GotoPrevPage, 1}, {&TStandardPreview::GotoNextPage, 2},
      {&TStandardPreview::GotoLastPage, 5}, {&TStandardPreview::GotoNextPage, 5},
      {&TStandardPreview::GotoFirstPage, 1},
  };
  for (const Step& s : steps) {
    (window_->*s.command)();
    EXPECT_EQ(window_->TopPage, s.expected);
  }
  EXPECT_EQ(window_->LabelPage->text(), QStringLiteral("1 di 5"));
  window_->ZoomToTwoPages();
  window_->GotoNextPage();
  EXPECT_EQ(window_->TopPage, 3);
  window_->GotoPrevPage();
  EXPECT_EQ(window_->TopPage, 1);
}

TEST_F(StandardPreviewTest, KeysPageScrollAndSwitchFullScreen) {
  AddPages(4);
  ShowWithPanel(1000, 600);
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int page;  // expected current page afterwards
    int vpos;  // expected vertical position, -1: not checked
  } cases[] = {
      {Qt::Key_Down, Qt::NoModifier, 1, 20},
      {Qt::Key_PageDown, Qt::NoModifier, 1, 220},
      {Qt::Key_Up, Qt::NoModifier, 1, 200},
      {Qt::Key_PageUp, Qt::NoModifier, 1, 0},
      {Qt::Key_PageDown, Qt::ControlModifier, 2, 1135},
      {Qt::Key_End, Qt::NoModifier, 4, -1},
      {Qt::Key_Home, Qt::NoModifier, 1, 0},
      {Qt::Key_Plus, Qt::NoModifier, 2, -1},
      {Qt::Key_Plus, Qt::KeypadModifier, 2, -1},  // the keypad's plus does nothing
      {Qt::Key_Minus, Qt::NoModifier, 1, -1},
      {Qt::Key_PageUp, Qt::ControlModifier, 1, 0},  // at page 1: nothing
  };
  for (const Case& c : cases) {
    Key(window_, c.key, c.mods);
    EXPECT_EQ(window_->TopPage, c.page) << "key " << c.key;
    if (c.vpos >= 0) {
      EXPECT_EQ(window_->VScroll->value(), c.vpos) << "key " << c.key;
    }
  }
}

TEST_F(StandardPreviewTest, KeysDoNothingWhileTheZoomBoxHasTheFocus) {
  AddPages(3);
  ShowWithPanel(1000, 600);
  window_->ZoomBtn->setFocus();
  ASSERT_TRUE(window_->ZoomBoxActive());
  for (int key : {int(Qt::Key_Down), int(Qt::Key_End), int(Qt::Key_Space), int(Qt::Key_F11), int(Qt::Key_Escape)})
    EXPECT_FALSE(window_->FormKeyDown(key, Qt::NoModifier)) << key;
  EXPECT_EQ(window_->TopPage, 1);
  EXPECT_EQ(window_->VScroll->value(), 0);
  EXPECT_FALSE(window_->FullScreen);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(dialogs_->askedTitle.empty());  // F11 opened no dialog
}

TEST_F(StandardPreviewTest, EscapeLeavesFullScreenFirstThenCloses) {
  AddPage();
  ShowWithPanel(1000, 600);
  Key(window_, Qt::Key_Space);
  EXPECT_TRUE(window_->FullScreen);
  EXPECT_TRUE(window_->BPanel->isHidden());
  EXPECT_TRUE(window_->VPanel->isHidden());
  EXPECT_TRUE(window_->HPanel->isHidden());
  EXPECT_EQ(window_->StatusBar->height(), 0);
  EXPECT_FALSE(window_->PagePanel->isHidden());
  EXPECT_EQ(window_->PagePanel->y(), window_->height() - window_->PagePanel->height());

  Key(window_, Qt::Key_Escape);
  EXPECT_FALSE(window_->FullScreen);
  EXPECT_FALSE(window_->BPanel->isHidden());
  EXPECT_FALSE(window_->VPanel->isHidden());
  EXPECT_FALSE(window_->HPanel->isHidden());
  EXPECT_TRUE(window_->PagePanel->isHidden());
  EXPECT_EQ(window_->StatusBar->height(), 24);
  EXPECT_FALSE(window_->windowState() & Qt::WindowFullScreen);
  EXPECT_TRUE(window_->isVisible());

  Key(window_, Qt::Key_Escape);
  EXPECT_FALSE(window_ && window_->isVisible());
}

// The floating page-number box of full screen holds its longest text
// whole, in the window's font, on a face of its own.
TEST_F(StandardPreviewTest, FullScreenPageNumberBoxShowsItsTextWhole) {
  AddPages(12);
  ShowWithPanel(1000, 600);
  // A desktop font larger than the one the box was designed for.
  QFont large = window_->font();
  large.setPixelSize(16);
  window_->setFont(large);
  Key(window_, Qt::Key_Space);
  ASSERT_TRUE(window_->FullScreen);
  Key(window_, Qt::Key_End);
  const QFontMetrics fm(window_->PaintPage->font());
  EXPECT_GE(window_->PaintPage->width(), fm.horizontalAdvance(QStringLiteral("Pagina 12 di 12")));
  EXPECT_GE(window_->PaintPage->height(), fm.height());
  EXPECT_TRUE(window_->PagePanel->rect().contains(window_->PaintPage->geometry()));
  EXPECT_EQ(window_->PagePanel->y() + window_->PagePanel->height(), window_->height());

  // Past the end of its text the box shows its face, not the page below.
  Key(window_, Qt::Key_Home);
  const QImage shot = window_->grab().toImage();
  const QPoint inBox = window_->PagePanel->geometry().bottomRight() - QPoint(4, 4);
  EXPECT_EQ(shot.pixelColor(inBox), window_->PagePanel->palette().color(QPalette::Window));
}

// Full screen gives the pages a larger panel, and each fit mode a new zoom at
// which the old scroll position lies on another page. Whatever the zoom, the
// page the user was on is the one shown at the top going in and coming back.
// The platform sizes the window after the request, as a window manager does,
// and the panel is painted in between as the screen would repaint it.
TEST_F(StandardPreviewTest, FullScreenOnAndOffKeepsThePageTheUserIsOn) {
  AddPages(20);
  ShowWithPanel(600, 400);
  const QSize normal = window_->size();
  const QSize screen = window_->screen()->geometry().size();
  // Only a switch that resizes the panel both ways can move the page.
  ASSERT_GT(screen.width(), normal.width());
  ASSERT_GT(screen.height(), normal.height());

  struct Case {
    const char* zoom;  // typed into the zoom box
    int page;          // gone to
    int shown;         // the page that then reads as current
  } cases[] = {
      {"100%", 1, 1},        {"100%", 7, 7},        {"100%", 20, 20},
      {"50%", 7, 7},         {"50%", 20, 20},  // in full screen page 20 no longer reaches the top
      {"Larghezza", 1, 1},   {"Larghezza", 7, 7},   {"Larghezza", 20, 20},
      {"Una pagina", 1, 1},  {"Una pagina", 7, 7},  {"Una pagina", 20, 20},
      {"Due pagine", 1, 1},  {"Due pagine", 7, 7},  {"Due pagine", 20, 19},  // 19 and 20 share the last row
  };
  // The page current and at the top of the panel; the last row may be too
  // short to get there, and then the view is at its end with the page whole.
  auto expectOnPage = [&](int page, const char* when) {
    PaintPanel();
    EXPECT_EQ(window_->TopPage, page) << when;
    const int top = window_->GetPageOrigin(page - 1).y;
    if (top != 10) {
      EXPECT_EQ(window_->VScroll->value(), window_->VScroll->maximum()) << when << ": page top at " << top;
      EXPECT_GT(top, 10) << when;
      EXPECT_LE(window_->PaintPanel->Layout().Slots[size_t(page - 1)].Frame.Bottom, window_->PaintPanel->height())
          << when;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zoom) + ", page " + std::to_string(c.page));
    TypeZoom(ToQString(c.zoom));
    ASSERT_FALSE(window_->ZoomBoxActive());
    window_->GotoPage(c.page);
    expectOnPage(c.shown, "before");
    const std::string label = std::to_string(c.shown) + " di 20";
    ASSERT_EQ(window_->LabelPage->text().toStdString(), label);
    const double zoom = window_->Zoom;

    Key(window_, Qt::Key_Space);
    ASSERT_TRUE(window_->FullScreen);
    expectOnPage(c.shown, "on, before the window is resized");
    ASSERT_TRUE(WindowSettlesAt(screen));
    EXPECT_EQ(window_->PaintPanel->size(), screen);
    if (std::string(c.zoom).back() == '%') {
      EXPECT_EQ(window_->Zoom, zoom);
    } else {
      EXPECT_GT(window_->Zoom, zoom);  // the fit modes zoom in
    }
    expectOnPage(c.shown, "on");

    Key(window_, Qt::Key_Escape);
    ASSERT_FALSE(window_->FullScreen);
    expectOnPage(c.shown, "off, before the window is resized");
    ASSERT_TRUE(WindowSettlesAt(normal));
    EXPECT_EQ(window_->Zoom, zoom);
    expectOnPage(c.shown, "off");
    EXPECT_EQ(window_->LabelPage->text().toStdString(), label);
  }
}

// The page kept by the switch is current only until the user moves the
// view: from then on the scroll position says which page is current, as
// everywhere else, and that is the page leaving full screen keeps.
TEST_F(StandardPreviewTest, FullScreenKeepsThePageOnlyUntilTheUserScrolls) {
  AddPages(20);
  ShowWithPanel(600, 400);
  const QSize normal = window_->size();
  TypeZoom(QStringLiteral("50%"));
  Key(window_, Qt::Key_End);
  PaintPanel();
  ASSERT_EQ(window_->TopPage, 20);

  Key(window_, Qt::Key_Space);
  ASSERT_TRUE(WindowSettlesAt(window_->screen()->geometry().size()));
  PaintPanel();
  EXPECT_EQ(window_->TopPage, 20);
  // The full-screen panel is taller than what is left below page 20's top.
  ASSERT_GT(window_->GetPageOrigin(19).y, 10);

  // Up and back down to the end: the view is where the switch put it, but
  // the user has moved it, and page 19's top is the last one at the margin.
  for (int key : {int(Qt::Key_Up), int(Qt::Key_Down)}) {
    Key(window_, key);
    PaintPanel();
    EXPECT_EQ(window_->TopPage, 19) << key;
  }
  Key(window_, Qt::Key_Escape);
  ASSERT_TRUE(WindowSettlesAt(normal));
  PaintPanel();
  EXPECT_EQ(window_->TopPage, 19);
  EXPECT_EQ(window_->GetPageOrigin(18).y, 10);
  EXPECT_EQ(window_->LabelPage->text(), QStringLiteral("19 di 20"));
}

TEST_F(StandardPreviewTest, SavingTheCurrentPageAddsTheMetafileExtensionOnlyWhenMissing) {
  AddPage({"uno"});
  AddPage({"due"});
  ShowWithPanel(1000, 600);
  window_->GotoPage(2);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const AnsiString base = FromQString(dir.path()) + "/";
  struct Case {
    const char* typed;
    const char* written;
  } cases[] = {{"Prova", "Prova.emf"}, {"Grande.EMF", "Grande.EMF"}, {"a.emf.txt", "a.emf.txt.emf"}};
  for (const Case& c : cases) {
    dialogs_->answerFilterIndex = 2;
    dialogs_->answerName = base + c.typed;
    window_->SaveReport();
    QFile f(ToQString(base + c.written));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.written;
    EXPECT_EQ(f.readAll().toStdString(), report_->EMFPages->Pages(1)->Metafile->Bytes()) << c.written;
  }
  EXPECT_FALSE(QFile::exists(ToQString(base + "Prova")));
}

// An existing file is replaced only after the user says yes, and the
// question names the file that would really be written, extension added.
TEST_F(StandardPreviewTest, SavingAsksBeforeReplacingTheFileThatWouldBeWritten) {
  AddPage({"uno"});
  AddPage({"due"});
  ShowWithPanel(1000, 600);
  window_->GotoPage(2);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const AnsiString base = FromQString(dir.path()) + "/";
  const std::string old = "vecchio contenuto";
  struct Case {
    int filterIndex;
    const char* typed;
    const char* written;
    int answer;
  } cases[] = {
      {1, "rapporto", "rapporto.kdp", IDNO},      {1, "rapporto", "rapporto.kdp", IDYES},
      {1, "copia.kdp", "copia.kdp", IDNO},        {2, "pagina", "pagina.emf", IDNO},
      {2, "pagina", "pagina.emf", IDYES},         {2, "Figura.EMF", "Figura.EMF", IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written) + (c.answer == IDYES ? " yes" : " no"));
    const QString written = ToQString(base + c.written);
    {
      QFile f(written);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(old.data(), qint64(old.size()));
    }
    ui_->boxes.clear();
    ui_->answer = c.answer;
    dialogs_->answerFilterIndex = c.filterIndex;
    dialogs_->answerName = base + c.typed;
    window_->SaveBtn->click();
    ASSERT_EQ(ui_->boxes.size(), 1u);
    EXPECT_EQ(ui_->boxes[0].text, AnsiString(c.written) + " esiste gi\xE0.\nVuoi sostituirlo?");
    EXPECT_EQ(ui_->boxes[0].flags & 0x0F, unsigned(MB_YESNO));
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string now = f.readAll().toStdString();
    if (c.answer == IDNO) {
      EXPECT_EQ(now, old);
    } else if (c.filterIndex == 2) {
      EXPECT_EQ(now, report_->EMFPages->Pages(1)->Metafile->Bytes());
    } else {
      EXPECT_NE(now, old);
      TkdReport reread;
      reread.LoadPreparedReport(base + c.written);
      EXPECT_EQ(reread.EMFPages->Count(), 2);
    }
    EXPECT_TRUE(ui_->exceptions.empty());
  }
  // Nothing was written under the names as typed.
  EXPECT_FALSE(QFile::exists(ToQString(base + "rapporto")));
  EXPECT_FALSE(QFile::exists(ToQString(base + "pagina")));

  // A new name is written without a question.
  ui_->boxes.clear();
  dialogs_->answerFilterIndex = 1;
  dialogs_->answerName = base + "nuovo";
  window_->SaveBtn->click();
  EXPECT_TRUE(ui_->boxes.empty());
  EXPECT_TRUE(QFile::exists(ToQString(base + "nuovo.kdp")));
}

// A report file of no pages opened over a report of two: the label fits the
// empty report, and saving its current page says there is none.
TEST_F(StandardPreviewTest, EmptyReportShowsNoCurrentPageAndHasNoPageToSave) {
  AddPage({"uno"});
  AddPage({"due"});
  ShowWithPanel(1000, 600);
  window_->GotoPage(2);
  QTemporaryDir dir;
  const AnsiString empty = FromQString(dir.path()) + "/vuoto.kdp";
  {
    QFile f(ToQString(empty));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(6, '\0'));  // no head lines, no pages
  }
  dialogs_->answerName = empty;
  Key(window_, Qt::Key_F10);
  ASSERT_TRUE(ui_->exceptions.empty());
  ASSERT_EQ(report_->EMFPages->Count(), 0);
  EXPECT_EQ(window_->LabelPage->text(), QStringLiteral("0 di 0"));
  PaintPanel();
  EXPECT_EQ(window_->LabelPage->text(), QStringLiteral("0 di 0"));

  const AnsiString emf = FromQString(dir.path()) + "/pagina";
  dialogs_->answerFilterIndex = 2;
  dialogs_->answerName = emf;
  Key(window_, Qt::Key_F11);
  EXPECT_TRUE(ui_->exceptions.empty());
  ASSERT_EQ(ui_->boxes.size(), 1u);
  EXPECT_EQ(ui_->boxes[0].text, "Il report non ha pagine.");
  EXPECT_FALSE(QFile::exists(ToQString(emf + ".emf")));

  // Paging and the fit modes have nothing to do and stay quiet.
  for (int key : {int(Qt::Key_End), int(Qt::Key_Home), int(Qt::Key_Plus), int(Qt::Key_Minus)}) Key(window_, key);
  window_->ZoomToOnePage();
  EXPECT_TRUE(ui_->exceptions.empty());
  EXPECT_EQ(window_->LabelPage->text(), QStringLiteral("0 di 0"));
}

TEST_F(StandardPreviewTest, SaveOffersTheReportAndTheMetafileWhenNoExportFilterIsRegistered) {
  AddPage();
  ShowWithPanel(1000, 600);
  ASSERT_TRUE(Engine().ExportFilterRegistry.empty());
  dialogs_->answerOk = false;
  window_->SaveReport();
  EXPECT_EQ(dialogs_->askedTitle, "Salva il report.");
  EXPECT_EQ(dialogs_->askedFilter, "Report file (*.kdp)|*.kdp|Enhanced Meta File - File Grafico (*.emf)|*.emf");
  EXPECT_EQ(dialogs_->askedFilterIndex, 1);
}

TEST_F(StandardPreviewTest, SavedReportOpensAgainInAnotherWindow) {
  AddPage({"uno"});
  AddPage({"due"});
  AddPage({"tre"});
  ShowWithPanel(1000, 600);
  QTemporaryDir dir;
  const AnsiString name = FromQString(dir.path()) + "/copia";
  dialogs_->answerFilterIndex = 1;
  dialogs_->answerName = name;
  window_->SaveReport();
  ASSERT_TRUE(QFile::exists(ToQString(name + ".kdp")));

  // Reopened over one page: the three come back, shown from page 1 at 100 %.
  report_->EMFPages->Clear();
  AddPage();
  window_->FormShow();
  window_->SetZoom(50);
  dialogs_->answerName = name + ".kdp";
  const QString cwd = QDir::currentPath();
  window_->OpenReport();
  EXPECT_EQ(dialogs_->askedTitle, "Apre un report.");
  EXPECT_EQ(dialogs_->askedFilter, "Report files (*.kdp)|*.kdp");
  EXPECT_EQ(report_->EMFPages->Count(), 3);
  EXPECT_EQ(window_->Zoom, 100);
  EXPECT_EQ(window_->TopPage, 1);
  EXPECT_EQ(window_->LabelPage->text(), QStringLiteral("1 di 3"));
  EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(StandardPreviewTest, DamagedReportFileIsReportedAndTheWindowKeepsItsPages) {
  AddPage({"uno"});
  AddPage({"due"});
  ShowWithPanel(1000, 600);
  window_->GotoPage(2);
  QTemporaryDir dir;
  const QString name = dir.path() + "/rotto.kdp";
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  static const char damaged[] = "\x00\x00\x05\x00\x00\x00garbage";  // five pages announced, none there
  f.write(damaged, sizeof damaged - 1);
  f.close();
  dialogs_->answerName = FromQString(name);
  Key(window_, Qt::Key_F10);  // through the window's key handler, as the user does
  ASSERT_EQ(ui_->exceptions.size(), 1u);
  EXPECT_EQ(report_->EMFPages->Count(), 2);
  EXPECT_EQ(window_->TopPage, 2);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(StandardPreviewTest, PrintDialogOffersEveryPageAndOneCopy) {
  AddPages(4);
  ShowWithPanel(1000, 600);
  dialogs_->answerOk = false;
  window_->PrintReport();
  EXPECT_EQ(dialogs_->askedRange, (std::vector<int>{1, 4, 1, 4, 1}));
}

TEST_F(StandardPreviewTest, PopupMenuTicksTheItemOfTheZoomInForce) {
  AddPage();
  ShowWithPanel(1000, 600);
  auto tickedAfterRightClick = [&] {
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(50, 50), window_->PaintPanel->mapToGlobal(QPointF(50, 50)),
                   Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_->PaintPanel, &up);
    QStringList ticked;
    for (QAction* a : window_->PopupMenu->actions())
      if (a->isChecked()) ticked << a->text();
    window_->PopupMenu->hide();
    return ticked;
  };
  EXPECT_EQ(tickedAfterRightClick(), QStringList{QStringLiteral("100%")});
  window_->ZoomToOnePage();
  EXPECT_EQ(tickedAfterRightClick(), QStringList{QStringLiteral("Una pagina")});

  QStringList captions;
  for (QAction* a : window_->PopupMenu->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(captions, (QStringList{"&Apri", "Sal&va", "&Stampa", "&Trova", "-", "Sc&hermo", "-", "200%", "150%",
                                   "100%", "75%", "50%", "25%", "Larghezza", "Una pagina", "Due pagine"}));
}

TEST(StandardPreviewStartUp, RegistersThePreviewClassAndItsCursors) {
  StartStandardPreview();
  ASSERT_TRUE(Engine().PreviewClass);
  std::unique_ptr<TkdPreview> w(Engine().PreviewClass(nullptr));
  EXPECT_NE(dynamic_cast<TStandardPreview*>(w.get()), nullptr);
  for (int slot = 23; slot <= 33; ++slot) EXPECT_TRUE(Screen().HasCursor(slot)) << slot;
  StopStandardPreview();
  for (int slot = 23; slot <= 33; ++slot) EXPECT_FALSE(Screen().HasCursor(slot)) << slot;
}

}  // namespace
