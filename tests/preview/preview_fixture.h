// A standard preview window over a report whose prepared pages the test
// makes, with recording message services and scripted file dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "platform/forms/Application.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "preview/PaintPanel.h"
#include "preview/StandardPreview.h"

// File and print dialogs that answer as the test says and remember what
// they were asked.
class ScriptedDialogs : public TPreviewDialogs {
 public:
  bool OpenFile(QWidget*, const AnsiString& title, const AnsiString& filter, AnsiString& fileName) override {
    askedTitle = title;
    askedFilter = filter;
    fileName = answerName;
    return answerOk;
  }
  bool SaveFile(QWidget*, const AnsiString& title, const AnsiString& filter, int& filterIndex,
                AnsiString& fileName) override {
    askedTitle = title;
    askedFilter = filter;
    askedFilterIndex = filterIndex;
    filterIndex = answerFilterIndex;
    fileName = answerName;
    return answerOk;
  }
  bool Print(QWidget*, int minPage, int maxPage, int& fromPage, int& toPage, int& copies, bool& collate,
             bool& reverse) override {
    askedRange = {minPage, maxPage, fromPage, toPage, copies};
    fromPage = answerFrom;
    toPage = answerTo;
    copies = answerCopies;
    collate = answerCollate;
    reverse = answerReverse;
    return answerOk;
  }
  bool answerOk = true;
  AnsiString answerName;
  int answerFilterIndex = 1;
  int answerFrom = 1, answerTo = 1, answerCopies = 1;
  bool answerCollate = false, answerReverse = false;
  AnsiString askedTitle, askedFilter;
  int askedFilterIndex = 0;
  std::vector<int> askedRange;
};

// A4 portrait in tenths of a millimetre and its layout size in pixels.
inline constexpr int kA4W = 2100, kA4H = 2970;
inline constexpr int kA4PxW = 794, kA4PxH = 1123;

class PreviewFixture : public ::testing::Test {
 protected:
  PreviewFixture() {
    auto ui = std::make_unique<RecordingUiServices>();
    ui_ = ui.get();
    oldUi_ = SetUiServices(std::move(ui));
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs.get();
    oldDialogs_ = SetPreviewDialogs(std::move(dialogs));
    report_ = std::make_unique<TkdReport>();
    window_ = new TStandardPreview();
    window_->Report = report_.get();
  }
  ~PreviewFixture() override {
    if (window_) {
      window_->Report = nullptr;
      delete window_.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!realDialogs_) SetPreviewDialogs(std::move(oldDialogs_));
    SetUiServices(std::move(oldUi_));
  }

  // The program's own file and print dialogs instead of scripted answers,
  // for a test that drives them as the user does.
  void UseRealDialogs() {
    if (realDialogs_) return;
    realDialogs_ = true;
    scripted_ = SetPreviewDialogs(std::move(oldDialogs_));
    dialogs_ = nullptr;
  }

  // A page whose metafile is pxW x pxH pixels, with one text line per entry
  // of texts, 40 pixels apart from the top.
  void AddPage(const std::vector<AnsiString>& texts = {}, int paperW = kA4W, int paperH = kA4H,
               int pxW = kA4PxW, int pxH = kA4PxH) {
    auto page = std::make_unique<TkdPreparedPage>();
    page->PaperWidth = paperW;
    page->PaperHeight = paperH;
    page->PageFlag = 1;
    page->Metafile->SetWidth(pxW);
    page->Metafile->SetHeight(pxH);
    {
      TMetafileCanvas c(page->Metafile.get());
      c.Brush().SetStyle(bsClear);
      c.Font().SetName("Arial");
      c.Font().SetSize(10);
      int y = 40;
      for (const AnsiString& t : texts) {
        c.TextOut(40, y, t);
        y += 40;
      }
    }
    report_->EMFPages->Append(std::move(page));
  }
  void AddPages(int n) {
    for (int i = 0; i < n; ++i) AddPage();
  }

  // Shows the window with its page panel panelW x panelH pixels.
  void ShowWithPanel(int panelW, int panelH) {
    window_->show();
    QCoreApplication::processEvents();
    for (int round = 0; round < 3; ++round) {
      const int dw = panelW - window_->PaintPanel->width(), dh = panelH - window_->PaintPanel->height();
      if (dw == 0 && dh == 0) break;
      window_->resize(window_->width() + dw, window_->height() + dh);
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(window_->PaintPanel->width(), panelW);
    ASSERT_EQ(window_->PaintPanel->height(), panelH);
    QCoreApplication::processEvents();  // the posted zoom text
  }

  // Lets the platform deliver a window-state change: a window manager sizes
  // the window after the request, not within it. True once the window has
  // the size.
  bool WindowSettlesAt(const QSize& size, int timeoutMs = 2000) {
    const bool reached = QTest::qWaitFor([&] { return window_->size() == size; }, timeoutMs);
    QCoreApplication::processEvents();  // what the resize brings (layout, zoom text)
    return reached;
  }

  // Paints the page panel (which works out the current page).
  void PaintPanel() { (void)window_->PaintPanel->grab(); }

  void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
  }

  void TypeZoom(const QString& text) {
    window_->ZoomBtn->setFocus();
    window_->ZoomBtn->setEditText(text);
    Key(window_->ZoomBtn, Qt::Key_Return);
    QCoreApplication::processEvents();
  }

  QString ZoomBoxText() const { return window_->ZoomBtn->currentText(); }

  RecordingUiServices* ui_ = nullptr;
  ScriptedDialogs* dialogs_ = nullptr;
  std::unique_ptr<TkdReport> report_;
  QPointer<TStandardPreview> window_;

 private:
  std::unique_ptr<UiServices> oldUi_;
  std::unique_ptr<TPreviewDialogs> oldDialogs_;
  std::unique_ptr<TPreviewDialogs> scripted_;
  bool realDialogs_ = false;
};
