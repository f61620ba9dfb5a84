// A demo program's main form started in a folder of its own, with message
// boxes and error boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>

#include "demos/common/MainForm.h"
#include "demos/footer/Unit1.h"
#include "platform/forms/Application.h"
#include "platform/system/Streams.h"

// Boxes recorded as RecordingUiServices records them, each also shown as a
// real modal window that takes the focus from the form until it is closed,
// as the user's box does; it closes itself once it has the focus, and the
// window that was active is activated again, as the window manager does.
class ModalBoxes : public RecordingUiServices {
 public:
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
    ShowModal();
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    return RecordingUiServices::MessageBox(text, caption, flags);
  }
  void ShowException(const Exception& e) override {
    ShowModal();
    RecordingUiServices::ShowException(e);
  }
  int shownActive = 0;  // boxes that had the focus before they closed
  // The answers to the next boxes in turn; once they are used up, answer.
  std::deque<int> answers;

 private:
  void ShowModal() {
    QDialog box;
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
      if (!box.isVisible()) return;
      const bool active = box.isActiveWindow() && QApplication::focusWidget() == ok;
      if (active) ++shownActive;
      if (active || ++tries > 500) box.accept();
    });
    poll.start(1);
    QPointer<QWidget> was = QApplication::activeWindow();
    box.exec();
    if (was) {
      was->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(was));
    }
  }
};

class DemoFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = FromQString(dir.path()) + "/";
    Application().SetExeFolderOverride(folder);
    auto rec = std::make_unique<RecordingUiServices>();
    ui = rec.get();
    oldUi = SetUiServices(std::move(rec));
  }
  void TearDown() override {
    Application().SetExeFolderOverride("");
    SetUiServices(std::move(oldUi));
  }

  template <class T = Unit1::TForm1>
  std::unique_ptr<T> Start(const ReportHooks& hooks = {}) {
    // The hooks are in place before the form's OnCreate, as the report
    // component is.
    auto form = std::make_unique<T>();
    form->Report = hooks;
    form->AfterConstruction();
    return form;
  }
  AnsiString DataPath() const { return folder + "Demo.xml"; }
  std::string DataBytes() const { return ReadFileBytes(DataPath()); }
  void Post(TDemoMainForm& f, const AnsiString& nome, const AnsiString& cognome, double prezzo) {
    f.ClientDataSet1->Append();
    f.ClientDataSet1Nome->SetAsString(nome);
    f.ClientDataSet1Cognome->SetAsString(cognome);
    f.ClientDataSet1Prezzo->SetAsFloat(prezzo);
    f.ClientDataSet1->Post();
  }
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir dir;
  AnsiString folder;
  RecordingUiServices* ui = nullptr;
  std::unique_ptr<UiServices> oldUi;
};
