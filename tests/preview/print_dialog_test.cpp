// The preview's print command as the user meets it: the real print dialog,
// with the choices made in it, and the file that comes out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

#include "engine/component/EngineState.h"
#include "engine/output/PreparedPages.h"
#include "engine/component/Report.h"
#include "platform/forms/Application.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/printers/Printer.h"
#include "preview/StandardPreview.h"
#include "support/pdf_tools.h"

namespace {

// A preview window over five A4 pages, each saying "Pagina n", with the
// program's own print dialog in place.
class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto ui = std::make_unique<RecordingUiServices>();
    ui_ = ui.get();
    oldUi_ = SetUiServices(std::move(ui));
    StartStandardPreview();
    InitEngineGlobals();
    Printer().SetOutputFileName("");
    report_ = std::make_unique<TkdReport>();
    for (int i = 1; i <= 5; ++i) {
      auto page = std::make_unique<TkdPreparedPage>();
      page->PaperSize = 9;
      page->PaperWidth = 2100;
      page->PaperHeight = 2970;
      page->PageFlag = 1;
      page->Metafile->SetWidth(794);
      page->Metafile->SetHeight(1123);
      {
        TMetafileCanvas c(page->Metafile.get());
        c.Font().SetName("Arial");
        c.Font().SetSize(12);
        c.TextOut(60, 60, "Pagina " + std::to_string(i));
      }
      report_->EMFPages->Append(std::move(page));
    }
    window_ = std::make_unique<TStandardPreview>();
    window_->Report = report_.get();
    window_->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    window_->Report = nullptr;
    window_.reset();
    Printer().SetOutputFileName("");
    StopStandardPreview();
    SetUiServices(std::move(oldUi_));
  }

  // Presses "Stampa" and lets answer act on the print dialog once it is up.
  // True when the dialog was seen.
  bool PrintThroughTheDialog(const std::function<void(QPrintDialog&)>& answer) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        poll.stop();
        seen = true;
        try {
          answer(*dialog);
        } catch (const std::exception& e) {
          // A dialog that is not as expected is closed, not left waiting.
          ADD_FAILURE() << e.what();
          dialog->reject();
        }
        return;
      }
    });
    poll.start();
    window_->PrintBtn->click();
    return seen;
  }

  // Chooses "print to file (PDF)", the last entry of the printer list (a
  // printer may have PDF in its name too).
  static void ChoosePrintToFile(QPrintDialog& dialog, const QString& file) {
    auto& printers = Child<QComboBox>(dialog, "printers");
    int toFile = printers.count() - 1;
    while (toFile >= 0 && !printers.itemText(toFile).contains(QStringLiteral("PDF"))) --toFile;
    if (toFile < 0) throw std::runtime_error("the print dialog offers no printing to a file");
    printers.setCurrentIndex(toFile);
    Child<QLineEdit>(dialog, "filename").setText(file);
  }

  template <class W>
  static W& Child(QPrintDialog& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    if (!w) throw std::runtime_error(std::string("the print dialog has no ") + name);
    return *w;
  }

  QTemporaryDir dir_;
  RecordingUiServices* ui_ = nullptr;
  std::unique_ptr<TkdReport> report_;
  std::unique_ptr<TStandardPreview> window_;

 private:
  std::unique_ptr<UiServices> oldUi_;
};

// The user chooses to print into a PDF file, pages 2 to 3, two collated
// copies: the file holds 2, 3, 2, 3, as text.
TEST_F(PrintDialogTest, PrintToFileWithRangeAndCollatedCopies) {
  const QString file = dir_.filePath(QStringLiteral("stampa.pdf"));
  const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
    ChoosePrintToFile(dialog, file);
    Child<QRadioButton>(dialog, "printRange").setChecked(true);
    Child<QSpinBox>(dialog, "to").setValue(3);
    Child<QSpinBox>(dialog, "from").setValue(2);
    Child<QSpinBox>(dialog, "copies").setValue(2);
    Child<QCheckBox>(dialog, "collate").setChecked(true);
    dialog.accept();
  });
  ASSERT_TRUE(seen);
  EXPECT_TRUE(ui_->exceptions.empty()) << ui_->exceptions.front();
  EXPECT_EQ(Printer().OutputFileName(), FromQString(file));
  EXPECT_EQ(Printer().QtPrinter().copyCount(), 1);  // the engine made the copies
  EXPECT_EQ(pdf::PageTexts(file), (std::vector<QString>{"Pagina 2", "Pagina 3", "Pagina 2", "Pagina 3"}));
}

// A file the disk cannot take (a full disk): the user hears so in the error
// box, and no success is faked.
TEST_F(PrintDialogTest, PrintToAFullDiskEndsInTheErrorBox) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
  const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
    ChoosePrintToFile(dialog, QStringLiteral("/dev/full"));
    dialog.accept();
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(ui_->exceptions, (std::vector<AnsiString>{"Impossibile completare la stampa su /dev/full"}));
  EXPECT_FALSE(Printer().Printing());
  EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
}

// Cancelling the dialog prints nothing and leaves the printer as it was.
TEST_F(PrintDialogTest, CancelPrintsNothing) {
  const QString file = dir_.filePath(QStringLiteral("annullata.pdf"));
  const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
    ChoosePrintToFile(dialog, file);
    dialog.reject();
  });
  ASSERT_TRUE(seen);
  EXPECT_TRUE(ui_->exceptions.empty());
  EXPECT_EQ(Printer().OutputFileName(), "");
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
