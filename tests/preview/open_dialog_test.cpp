// The preview's Open command as the user meets it: F10, the program's own
// file dialog, a name typed in it and Enter.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "preview_fixture.h"

namespace {

class OpenDialogTest : public PreviewFixture {
 protected:
  OpenDialogTest() : cwd_(QDir::currentPath()) {
    UseRealDialogs();
    // A report of three pages kept as rapporto.kdp; the window shows one.
    AddPage({"uno"});
    AddPage({"due"});
    AddPage({"tre"});
    report_->SavePreparedReport(FromQString(dir_.filePath(QStringLiteral("rapporto.kdp"))));
    report_->EMFPages->Clear();
    AddPage({"altro"});
    ShowWithPanel(1000, 600);
    // The dialog opens in the current folder, where the user types the name.
    QDir::setCurrent(dir_.path());
  }
  ~OpenDialogTest() override { QDir::setCurrent(cwd_); }

  // Presses F10 and types name and Enter in the file dialog once it is up. A
  // message box the dialog shows then is noted and closed, and the dialog
  // cancelled. True when the dialog was seen.
  bool OpenTyping(const QString& name) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box_ = box->text();
        box->accept();
        return;
      }
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return;
      if (seen) {
        dialog->reject();  // the name was typed once; the dialog stayed up
        return;
      }
      seen = true;
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!edit) {
        ADD_FAILURE() << "the file dialog has no name box";
        dialog->reject();
        return;
      }
      // Typed from a call of its own: a box that Enter brings up runs its
      // own loop, where this poll must still see it.
      QTimer::singleShot(0, edit, [edit, name] {
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
      });
    });
    poll.start();
    Key(window_, Qt::Key_F10);
    return seen;
  }

  QTemporaryDir dir_;
  QString box_;

 private:
  QString cwd_;
};

TEST_F(OpenDialogTest, ANameTypedWithoutExtensionOpensThePreparedReport) {
  struct Case {
    const char* typed;
    int pages;    // pages shown afterwards
    bool box;     // the dialog said that there is no such file
  } cases[] = {
      {"rapporto", 3, false},
      {"rapporto.kdp", 3, false},
      {"mancante", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    report_->EMFPages->Clear();
    AddPage({"altro"});
    window_->FormShow();
    box_.clear();
    ASSERT_TRUE(OpenTyping(QString::fromLatin1(c.typed)));
    EXPECT_EQ(report_->EMFPages->Count(), c.pages);
    EXPECT_EQ(window_->LabelPage->text().toStdString(), "1 di " + std::to_string(c.pages));
    EXPECT_EQ(!box_.isEmpty(), c.box) << box_.toStdString();
    EXPECT_TRUE(ui_->exceptions.empty()) << ui_->exceptions.front();
    EXPECT_EQ(QDir::currentPath().toStdString(), dir_.path().toStdString());
  }
}

}  // namespace
