// The preview's print command as the user meets it: the real print dialog,
// with the choices made in it, and the file that comes out.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "support/text_pages.h"
#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "platform/forms/Application.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/printers/Printer.h"
#include "platform/system/DeviceOutput.h"
#include "platform/system/Streams.h"
#include "preview/StandardPreview.h"
#include "support/fifo_reader.h"
#include "support/file_size_limit.h"
#include "support/pdf_tools.h"

namespace {

// How many descriptors of this program are open on the file at path.
int DescriptorsOn(const QString& path) {
  const QString target = QFileInfo(path).canonicalFilePath();
  int count = 0;
  for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
    if (fd.symLinkTarget() == target) ++count;
  return count;
}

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
    for (int i = 1; i <= 5; ++i) report_->EMFPages->Append(A4TextPage({"Pagina " + std::to_string(i)}, 12));
    window_ = std::make_unique<TStandardPreview>();
    window_->Report = report_.get();
    window_->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // A box that never came leaves no poll to answer the next test's.
    boxAnswers_.reset();
    window_->Report = nullptr;
    window_.reset();
    Printer().SetOutputFileName("");
    // A test that ended early leaves no reversed order to the next one.
    Printer().QtPrinter().setPageOrder(QPrinter::FirstPageFirst);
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
  static W& Child(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    if (!w) throw std::runtime_error(std::string("the dialog has no ") + name);
    return *w;
  }

  // The user presses the dialog's own print button (what Enter presses too),
  // which checks the choices before the dialog closes.
  static void PressPrint(QPrintDialog& dialog) {
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
          b->click();
          return;
        }
    throw std::runtime_error("the print dialog has no print button");
  }

  // Answers the next message box that a dialog shows with button, once it is
  // up; its text is kept in text. The poll lasts until then, or until the
  // test ends.
  void AnswerNextBox(QMessageBox::StandardButton button, QString* text) {
    if (!boxAnswers_) boxAnswers_ = std::make_unique<QObject>();
    auto* poll = new QTimer(boxAnswers_.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, button, text] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (text) *text = box->text();
      if (QAbstractButton* b = box->button(button)) b->click();
      else box->reject();
      poll->deleteLater();
    });
    poll->start();
  }

  QTemporaryDir dir_;
  std::unique_ptr<QObject> boxAnswers_;  // the polls of AnswerNextBox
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

// "Ordine inverso" prints the range last page first: pages 2 to 3 in two
// copies come out 3, 3, 2, 2, or 3, 2, 3, 2 collated.
TEST_F(PrintDialogTest, ReverseOrderPrintsTheLastPageFirst) {
  struct Case {
    bool collate;
    std::vector<QString> pages;
  };
  const Case cases[] = {
      {false, {"Pagina 3", "Pagina 3", "Pagina 2", "Pagina 2"}},
      {true, {"Pagina 3", "Pagina 2", "Pagina 3", "Pagina 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.collate ? "collated" : "not collated");
    const QString file = dir_.filePath(c.collate ? QStringLiteral("fascicolata.pdf") : QStringLiteral("inversa.pdf"));
    const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
      ChoosePrintToFile(dialog, file);
      Child<QRadioButton>(dialog, "printRange").setChecked(true);
      Child<QSpinBox>(dialog, "to").setValue(3);
      Child<QSpinBox>(dialog, "from").setValue(2);
      Child<QSpinBox>(dialog, "copies").setValue(2);
      Child<QCheckBox>(dialog, "collate").setChecked(c.collate);
      Child<QCheckBox>(dialog, "reverse").setChecked(true);
      PressPrint(dialog);
    });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(ui_->exceptions.empty());
    EXPECT_EQ(pdf::PageTexts(file), c.pages);
  }
  // The printer remembers the order for the next dialog, as it does the
  // other choices.
  EXPECT_EQ(Printer().QtPrinter().pageOrder(), QPrinter::LastPageFirst);
}

// The report's pages set their own paper and orientation: under the
// printer's properties the paper, orientation and margin controls are
// there but cannot be changed, while the rest of the properties can. The
// landscape button the user clicks stays off, and the pages come out on
// their own paper, upright A4.
TEST_F(PrintDialogTest, PaperAndOrientationOfThePropertiesCannotBeChanged) {
  const QString file = dir_.filePath(QStringLiteral("carta.pdf"));
  struct Seen {
    bool properties = false;
    std::vector<std::string> enabled;  // controls that could be changed
    bool landscapeChecked = false;
    bool jobOptionsEnabled = false;
  } seen;
  const bool dialogSeen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
    ChoosePrintToFile(dialog, file);
    // The properties dialog runs its own loop: looked at once it is up.
    auto* poll = new QTimer(&dialog);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      auto* properties = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!properties || properties == &dialog) return;
      poll->stop();
      seen.properties = true;
      for (const char* name : {"pageSizeCombo", "pageWidth", "pageHeight", "unitCombo", "portrait", "landscape",
                               "reversePortrait", "reverseLandscape", "topMargin", "leftMargin", "rightMargin",
                               "bottomMargin"}) {
        QWidget* w = properties->findChild<QWidget*>(QString::fromLatin1(name));
        if (!w || w->isEnabled()) seen.enabled.push_back(name);
      }
      auto* landscape = properties->findChild<QRadioButton*>(QStringLiteral("landscape"));
      if (landscape) {
        QTest::mouseClick(landscape, Qt::LeftButton);
        seen.landscapeChecked = landscape->isChecked();
      }
      // The job's own options are left as they were.
      if (QWidget* hold = properties->findChild<QWidget*>(QStringLiteral("jobHoldComboBox")))
        seen.jobOptionsEnabled = hold->isEnabled();
      properties->accept();
      QTimer::singleShot(0, &dialog, [&dialog] { PressPrint(dialog); });
    });
    poll->start();
    Child<QPushButton>(dialog, "properties").click();
  });
  ASSERT_TRUE(dialogSeen);
  EXPECT_TRUE(seen.properties);
  EXPECT_TRUE(seen.enabled.empty()) << "can be changed: " << seen.enabled.front();
  EXPECT_FALSE(seen.landscapeChecked);
  EXPECT_TRUE(seen.jobOptionsEnabled);
  EXPECT_TRUE(ui_->exceptions.empty());
  EXPECT_EQ(pdf::PageSizes(file), std::vector<QString>(5, QStringLiteral("595x842")));
}

// Pages of a report read from a prepared-report file, on paper as the engine
// stores it: A4 upright, A4 landscape at 50 % (custom paper, its width and
// height as the page lies) and A4 upright at 50 %. Printed through the dialog
// each comes out on a sheet of its own shape, with the text at its top left
// and bottom right corners on it.
TEST_F(PrintDialogTest, EachPageComesOutOnASheetOfItsOwnShape) {
  struct Paper {
    uint16_t code;
    int32_t width, height;
    uint8_t orientation;
    int layoutWidth, layoutHeight;  // the metafile's, pixels
    const char* sheet;              // points
  };
  const Paper papers[] = {
      {9, 2100, 2970, 0, 794, 1123, "595x842"},
      {256, 1485, 1050, 1, 1123, 794, "421x298"},
      {256, 1050, 1485, 0, 794, 1123, "298x421"},
  };
  report_->EMFPages->Clear();
  std::vector<QString> sheets;
  for (const Paper& p : papers) {
    auto page = std::make_unique<TkdPreparedPage>();
    page->PaperSize = p.code;
    page->PaperWidth = p.width;
    page->PaperHeight = p.height;
    page->Orientation = p.orientation;
    page->PageFlag = 1;
    page->Metafile->SetWidth(p.layoutWidth);
    page->Metafile->SetHeight(p.layoutHeight);
    {
      TMetafileCanvas c(page->Metafile.get());
      c.Font().SetName("Arial");
      c.Font().SetSize(12);
      c.TextOut(30, 30, "Sinistra");
      c.TextOut(p.layoutWidth - 120, p.layoutHeight - 50, "Destra");
    }
    report_->EMFPages->Append(std::move(page));
    sheets.push_back(QString::fromLatin1(p.sheet));
  }
  const QString file = dir_.filePath(QStringLiteral("fogli.pdf"));
  const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
    ChoosePrintToFile(dialog, file);
    PressPrint(dialog);
  });
  ASSERT_TRUE(seen);
  EXPECT_TRUE(ui_->exceptions.empty());
  EXPECT_EQ(pdf::PageSizes(file), sheets);
  EXPECT_EQ(pdf::PageTexts(file), std::vector<QString>(std::size(papers), QStringLiteral("Sinistra Destra")));
}

// Printing into a named pipe that another program reads once, from its
// start to its end (cat pipe > file): the dialog asks whether to overwrite
// it (it exists), and its check of the output does not end the reader's
// input; the reader gets the whole document in one stream, every page of
// it, the command ends, nothing is reported as failed, and the program keeps
// no hold of the pipe. So too when the reader is started only after a first
// press of the print button, answered "No", while the dialog is still up.
TEST_F(PrintDialogTest, PrintIntoANamedPipeEndsWithTheWholeDocumentRead) {
  struct Case {
    const char* what;
    const char* name;
    bool readerComesLate;
  };
  const Case cases[] = {
      {"the reader is there from the start", "stampa.fifo", false},
      {"the reader comes after a first press", "dopo.fifo", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_->exceptions.clear();
    const QString fifo = dir_.filePath(QString::fromLatin1(c.name));
    const std::string path = QFile::encodeName(fifo).toStdString();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::optional<FifoOnceReader> reader;
    if (!c.readerComesLate) reader.emplace(path);
    PipeWatchdog watchdog(path, std::chrono::seconds(30));
    QString question, firstQuestion;
    bool unheldAfterCheck = false;
    const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
      ChoosePrintToFile(dialog, fifo);
      if (c.readerComesLate) {
        AnswerNextBox(QMessageBox::No, &firstQuestion);
        PressPrint(dialog);
        if (!dialog.isVisible()) throw std::runtime_error("the dialog closed on \"No\"");
        // Its check over, the dialog holds the pipe no more: it has no
        // reader, so that the reader about to come waits for the document.
        errno = 0;
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        unheldAfterCheck = writer == -1 && errno == ENXIO;
        if (writer >= 0) ::close(writer);
        reader.emplace(path);
      }
      AnswerNextBox(QMessageBox::Yes, &question);
      PressPrint(dialog);
    });
    watchdog.Stop();
    ASSERT_TRUE(reader && reader->Opened());
    const std::string received = reader->Finish();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(watchdog.Fired()) << "the print command hung on the pipe";
    EXPECT_TRUE(reader->Ended()) << "the pipe was left open";
    EXPECT_EQ(DescriptorsOn(fifo), 0);
    EXPECT_TRUE(question.contains(fifo)) << question.toStdString();
    if (c.readerComesLate) {
      EXPECT_TRUE(firstQuestion.contains(fifo)) << firstQuestion.toStdString();
      EXPECT_TRUE(unheldAfterCheck);
    }
    EXPECT_TRUE(ui_->exceptions.empty()) << ui_->exceptions.front();
    ASSERT_GT(received.size(), 5u) << "the reader got no document";
    EXPECT_EQ(received.substr(0, 5), "%PDF-");
    EXPECT_NE(received.find("%%EOF", received.size() - std::min<size_t>(received.size(), 64)), std::string::npos);
    const QString copy = dir_.filePath(QStringLiteral("letto.pdf"));
    WriteFileAtomic(FromQString(copy), received);
    EXPECT_EQ(pdf::PageTexts(copy),
              (std::vector<QString>{"Pagina 1", "Pagina 2", "Pagina 3", "Pagina 4", "Pagina 5"}));
  }
}

// Printing into a named pipe that nobody reads: the dialog's check of the
// output does not wait for a reader, the job waits its few seconds for one
// and says in the error box that it could not start, and the window goes on.
// No hold of the pipe is left, so it still has no reader. A command that
// hangs on the pipe is let go by the watchdog, and fails.
TEST_F(PrintDialogTest, PrintIntoANamedPipeNobodyReadsEndsInTheErrorBox) {
  const QString fifo = dir_.filePath(QStringLiteral("nessuno.fifo"));
  const QByteArray path = QFile::encodeName(fifo);
  ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
  PipeWatchdog watchdog(path.toStdString(), std::chrono::seconds(30));
  // The job waits for a reader as long as it does for the user, shortened:
  // what counts is that it ends.
  constexpr std::chrono::milliseconds kWait{500};
  const std::chrono::milliseconds shipped = SetDeviceReaderWait(kWait);
  const auto restoreWait = qScopeGuard([shipped] { SetDeviceReaderWait(shipped); });
  QString question;
  const auto pressed = std::chrono::steady_clock::now();
  const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
    ChoosePrintToFile(dialog, fifo);
    AnswerNextBox(QMessageBox::Yes, &question);
    PressPrint(dialog);
  });
  const auto took = std::chrono::steady_clock::now() - pressed;
  watchdog.Stop();
  ASSERT_TRUE(seen);
  EXPECT_FALSE(watchdog.Fired()) << "the print command hung on the pipe";
  EXPECT_LT(took, kWait + std::chrono::seconds(5));
  EXPECT_TRUE(question.contains(fifo)) << question.toStdString();
  EXPECT_EQ(ui_->exceptions, (std::vector<AnsiString>{"Impossibile avviare la stampa su " + FromQString(fifo)}));
  EXPECT_FALSE(Printer().Printing());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(DescriptorsOn(fifo), 0);
  // Nobody reads it, this program included.
  errno = 0;
  const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(errno, ENXIO);
  if (writer >= 0) ::close(writer);
  struct stat st {};
  ASSERT_EQ(::stat(path.constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A named pipe with a reader, chosen in the dialog and then not printed into:
// the pipe the dialog held for the job is let go, so that the reader sees
// its end with nothing in it instead of waiting on.
TEST_F(PrintDialogTest, APipeHeldForAJobThatDoesNotComeIsLetGo) {
  struct Case {
    const char* what;
    bool overwrite;  // the answer to "overwrite it?"
    bool jobDeclined;  // OnBeforePrint stops the job
  };
  const Case cases[] = {
      {"the user will not overwrite it and cancels", false, false},
      {"the job is stopped before it starts", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString fifo = dir_.filePath(QString::fromLatin1(c.overwrite ? "fermata.fifo" : "annullata.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FifoOnceReader reader(QFile::encodeName(fifo).toStdString());
    ASSERT_TRUE(reader.Opened());
    PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString(), std::chrono::seconds(30));
    bool asked = false;
    report_->OnBeforePrint = [&](bool& go) {
      asked = true;
      if (c.jobDeclined) go = false;
    };
    QString question;
    const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
      ChoosePrintToFile(dialog, fifo);
      AnswerNextBox(c.overwrite ? QMessageBox::Yes : QMessageBox::No, &question);
      PressPrint(dialog);
      // Not overwriting, the dialog stays for another choice.
      if (dialog.isVisible()) dialog.reject();
    });
    watchdog.Stop();
    const std::string received = reader.Finish(std::chrono::seconds(5));
    ASSERT_TRUE(seen);
    EXPECT_FALSE(watchdog.Fired()) << "the print command hung on the pipe";
    EXPECT_TRUE(question.contains(fifo)) << question.toStdString();
    EXPECT_EQ(asked, c.jobDeclined);
    EXPECT_TRUE(reader.Ended()) << "the pipe was left open";
    EXPECT_EQ(received, "");
    EXPECT_EQ(DescriptorsOn(fifo), 0);
    EXPECT_TRUE(ui_->exceptions.empty()) << ui_->exceptions.front();
  }
}

// A report without pages: the user is told so, and no print dialog opens.
TEST_F(PrintDialogTest, AReportWithoutPagesSaysSoBeforeAnyDialog) {
  report_->EMFPages->Clear();
  window_->FormShow();
  const bool seen = PrintThroughTheDialog([](QPrintDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(seen);
  ASSERT_EQ(ui_->boxes.size(), 1u);
  EXPECT_EQ(ui_->boxes[0].text, "Il report non ha pagine.");
  EXPECT_EQ(ui_->boxes[0].caption, "Stampa");
  EXPECT_TRUE(ui_->exceptions.empty());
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

// Printing over a file that is there: the dialog asks whether to overwrite
// it, and the user says yes. A job that ends well leaves the new document
// in its place and nothing beside it; one that fails (the disk fills up)
// says so in the error box and leaves the earlier file as it was.
TEST_F(PrintDialogTest, PrintOverAFileReplacesItOnlyWithAWholeDocument) {
  struct Case {
    const char* what;
    bool diskFills;
  };
  const Case cases[] = {{"the job ends well", false}, {"the disk fills up", true}};
  const QString file = dir_.filePath(QStringLiteral("stampa.pdf"));
  const std::string earlier = "earlier document, kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_->exceptions.clear();
    WriteFileAtomic(FromQString(file), earlier);
    QString question;
    std::optional<FileSizeLimit> limit;
    const bool seen = PrintThroughTheDialog([&](QPrintDialog& dialog) {
      ChoosePrintToFile(dialog, file);
      AnswerNextBox(QMessageBox::Yes, &question);
      if (c.diskFills && !limit.emplace().Set()) throw std::runtime_error("no file-size limit here");
      PressPrint(dialog);
    });
    limit.reset();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(question.contains(file)) << question.toStdString();
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(Printer().OutputFileName(), FromQString(file));
    // Nothing made aside is left behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' '),
              QStringLiteral("stampa.pdf"));
    if (c.diskFills) {
      EXPECT_EQ(ui_->exceptions, (std::vector<AnsiString>{"Impossibile completare la stampa su " + FromQString(file)}));
      EXPECT_EQ(QFile::exists(file) ? ReadFileBytes(FromQString(file)) : "(removed)", earlier);
    } else {
      EXPECT_TRUE(ui_->exceptions.empty()) << ui_->exceptions.front();
      EXPECT_EQ(pdf::PageTexts(file),
                (std::vector<QString>{"Pagina 1", "Pagina 2", "Pagina 3", "Pagina 4", "Pagina 5"}));
    }
  }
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
