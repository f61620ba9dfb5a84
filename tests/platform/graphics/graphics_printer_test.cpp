// The printer: jobs printed into PDF files, the device-mode record, and
// clear errors where there is nothing to print on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <signal.h>
#include <sys/stat.h>

#include <future>
#include <optional>

#include "support/fifo_reader.h"
#include "support/file_size_limit.h"
#include "support/ordinary_user.h"
#include "support/pdf_tools.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/printers/Printer.h"
#include "platform/system/Streams.h"

namespace {

int CountPdfPages(const std::string& pdf) {
  int n = 0;
  for (size_t pos = pdf.find("/Type /Page"); pos != std::string::npos; pos = pdf.find("/Type /Page", pos + 1))
    if (pdf.compare(pos, 12, "/Type /Pages") != 0) ++n;
  return n;
}

class PdfPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    file = FileSystemToAnsi(dir.path().toStdString()) + "/stampa.pdf";
    printer.SetOutputFileName(file);
  }
  QTemporaryDir dir;
  AnsiString file;
  TPrinter printer;
};

TEST_F(PdfPrinting, TwoPagesLandInTheFile) {
  printer.SetTitle("VortaReport- Prova");
  printer.BeginDoc();
  EXPECT_TRUE(printer.Printing());
  printer.Canvas().Font().SetName("Arial");
  printer.Canvas().Font().SetSize(12);
  printer.Canvas().TextOut(100, 100, "Pagina 1");
  printer.NewPage();
  EXPECT_EQ(printer.PageNumber(), 2);
  printer.Canvas().Rectangle(100, 100, 1000, 500);
  printer.Canvas().TextOut(100, 100, "Pagina 2");
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());
  ASSERT_TRUE(FileExists(file));
  std::string pdf = ReadFileBytes(file);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(CountPdfPages(pdf), 2);
}

TEST_F(PdfPrinting, CanvasUnitsArePrinterPixels) {
  int ppi = printer.PixelsPerInchX();
  EXPECT_GE(ppi, 300);
  // A4 portrait, no unprintable margin in a file.
  EXPECT_EQ(printer.PageWidth(), printer.PhysicalWidth());
  EXPECT_NEAR(printer.PageWidth(), 210.0 / 25.4 * ppi, ppi / 50);  // within half a millimetre
  EXPECT_NEAR(printer.PageHeight(), 297.0 / 25.4 * ppi, ppi / 50);
  EXPECT_EQ(printer.PhysicalOffsetX(), 0);
  printer.BeginDoc();
  printer.Canvas().Font().SetSize(10);
  EXPECT_EQ(printer.Canvas().Font().Height(), -MulDiv(10, ppi, 72));
  TDeviceContext* dc = printer.Canvas().Handle();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSY), ppi);
  EXPECT_EQ(dc->GetDeviceCaps(HORZRES), printer.PageWidth());
  printer.EndDoc();
}

// Prints two pages "Pagina 1" and "Pagina 2".
void PrintTwoPages(TPrinter& printer) {
  printer.BeginDoc();
  printer.Canvas().Font().SetName("Arial");
  printer.Canvas().Font().SetSize(12);
  printer.Canvas().TextOut(100, 100, "Pagina 1");
  printer.NewPage();
  printer.Canvas().TextOut(100, 100, "Pagina 2");
  printer.EndDoc();
}

// The names in the test's folder, sorted: a document made aside and left
// behind shows here.
std::vector<std::string> Entries(const QTemporaryDir& dir) {
  std::vector<std::string> names;
  for (const QString& n : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
    names.push_back(n.toStdString());
  return names;
}

mode_t Mode(const AnsiString& file) {
  struct stat st {};
  return ::stat(AnsiToFileSystem(file).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A job given up, or one whose document does not come out whole (the disk
// fills up) or cannot be put in place (the folder closes meanwhile), leaves
// no document: a new file is not made, and a file printed over keeps every
// byte it had. A failure is reported with the file's name.
TEST_F(PdfPrinting, AJobThatDoesNotFinishLeavesTheEarlierFileAsItWas) {
  enum End { kAbort, kDiskFills, kFolderCloses };
  struct Case {
    const char* what;
    bool earlier;  // a file is there before the job
    End end;
  };
  const Case cases[] = {
      {"aborted, new file", false, kAbort},
      {"aborted over a file", true, kAbort},
      {"disk fills, new file", false, kDiskFills},
      {"disk fills over a file", true, kDiskFills},
      {"folder closes over a file", true, kFolderCloses},
  };
  const std::string earlier = "earlier document, kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(ToQString(file));
    if (c.earlier) {
      WriteFileAtomic(file, earlier);
      ASSERT_EQ(::chmod(AnsiToFileSystem(file).c_str(), 0640), 0);
    }
    std::optional<AsOrdinaryUser> user;
    if (c.end == kFolderCloses) {
      ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), AsOrdinaryUser::Uid(), AsOrdinaryUser::Gid()), 0);
      ASSERT_EQ(::chown(AnsiToFileSystem(file).c_str(), AsOrdinaryUser::Uid(), AsOrdinaryUser::Gid()), 0);
      user.emplace();
      if (!user->Failure().empty()) {
        user.reset();
        continue;  // root with no ordinary user to act as: the folder would not stop it
      }
    }
    std::string error;
    {
      std::optional<FileSizeLimit> limit;
      if (c.end == kDiskFills) {
        ASSERT_TRUE(limit.emplace().Set());
      }
      printer.BeginDoc();
      printer.Canvas().Font().SetName("Arial");
      printer.Canvas().Font().SetSize(12);
      printer.Canvas().TextOut(100, 100, "Pagina 1");
      try {
        if (c.end == kAbort) {
          printer.Abort();
        } else {
          if (c.end == kFolderCloses) {
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
            if (!AsOrdinaryUser::RefusesNewFiles(QFile::encodeName(dir.path()).toStdString()).empty()) {
              printer.Abort();  // a privileged process: the folder does not stop it
              ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
              continue;
            }
          }
          printer.EndDoc();
        }
      } catch (const EPrinter& e) {
        error = e.Message();
      }
    }
    if (c.end == kFolderCloses) {
      ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
      user.reset();
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.Aborted(), c.end == kAbort);
    EXPECT_EQ(error, c.end == kAbort ? "" : "Impossibile completare la stampa su " + file);
    // The printer names the file the user chose, not the document made aside.
    EXPECT_EQ(printer.OutputFileName(), file);
    EXPECT_EQ(printer.QtPrinter().outputFileName(), ToQString(file));
    if (c.earlier) {
      EXPECT_EQ(FileExists(file) ? ReadFileBytes(file) : "(removed)", earlier);
      EXPECT_EQ(Mode(file), 0640u);
    } else {
      EXPECT_FALSE(FileExists(file));
    }
    // A folder closed to the job keeps the document the job could not take
    // away; any other leaves nothing behind.
    if (c.end != kFolderCloses) {
      EXPECT_EQ(Entries(dir), c.earlier ? std::vector<std::string>{"stampa.pdf"} : std::vector<std::string>{});
    }
  }
}

// A job that ends well replaces the file whole with the new document, gives
// it the permissions the old file had (a new file those of any new file),
// leaves a symbolic link a link to it, and nothing else in the folder.
TEST_F(PdfPrinting, AFinishedJobReplacesTheFileWhole) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct Case {
    const char* what;
    bool earlier;
    bool throughLink;  // printed to a link naming the file
    mode_t mode;       // the file's, after the job
  };
  const Case cases[] = {
      {"new file", false, false, mode_t(0666 & ~mask)},
      {"over a file", true, false, 0640},
      {"over a file through a link", true, true, 0604},
  };
  const AnsiString link = FileSystemToAnsi(dir.path().toStdString()) + "/collegamento.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(ToQString(file));
    QFile::remove(ToQString(link));
    if (c.earlier) {
      WriteFileAtomic(file, "earlier document");
      ASSERT_EQ(::chmod(AnsiToFileSystem(file).c_str(), c.mode), 0);
    }
    if (c.throughLink) {
      ASSERT_EQ(::symlink("stampa.pdf", AnsiToFileSystem(link).c_str()), 0);
    }
    const AnsiString target = c.throughLink ? link : file;
    printer.SetOutputFileName(target);
    PrintTwoPages(printer);
    EXPECT_EQ(printer.OutputFileName(), target);
    EXPECT_EQ(printer.QtPrinter().outputFileName(), ToQString(target));
    EXPECT_EQ(pdf::PageTexts(ToQString(file)), (std::vector<QString>{"Pagina 1", "Pagina 2"}));
    EXPECT_EQ(Mode(file), c.mode);
    if (c.throughLink) {
      EXPECT_TRUE(QFileInfo(ToQString(link)).isSymLink());
      EXPECT_EQ(Entries(dir), (std::vector<std::string>{"collegamento.pdf", "stampa.pdf"}));
    } else {
      EXPECT_EQ(Entries(dir), std::vector<std::string>{"stampa.pdf"});
    }
  }
}

// A file the user may write in a folder the user may not: no document can
// be made beside it, and the job writes the file itself, as it always has.
TEST_F(PdfPrinting, AFileInAFolderThatTakesNoNewFileIsStillPrinted) {
  WriteFileAtomic(file, "earlier document");
  ASSERT_EQ(::chown(AnsiToFileSystem(file).c_str(), AsOrdinaryUser::Uid(), AsOrdinaryUser::Gid()), 0);
  ASSERT_EQ(::chmod(AnsiToFileSystem(file).c_str(), 0644), 0);
  ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), AsOrdinaryUser::Uid(), AsOrdinaryUser::Gid()), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
  const auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); });
  {
    AsOrdinaryUser user;
    if (!user.Failure().empty()) GTEST_SKIP() << "running as root, which a read-only folder does not stop, and " << user.Failure();
    if (std::string why = AsOrdinaryUser::RefusesNewFiles(QFile::encodeName(dir.path()).toStdString()); !why.empty())
      GTEST_SKIP() << why;
    PrintTwoPages(printer);
    EXPECT_EQ(Mode(file), 0644u);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"stampa.pdf"});
  }
  EXPECT_EQ(pdf::PageTexts(ToQString(file)), (std::vector<QString>{"Pagina 1", "Pagina 2"}));
}

// A full disk: the device takes the file open but no byte of it. The job
// must end in an error, not in a report of success with nothing written, and
// the device itself is left alone.
TEST_F(PdfPrinting, AWriteThatFailsEndsTheJobInAnError) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  printer.SetOutputFileName("/dev/full");
  printer.BeginDoc();
  printer.Canvas().TextOut(100, 100, "Pagina 1");
  try {
    printer.EndDoc();
    ADD_FAILURE() << "a document nobody could write was reported as printed";
  } catch (const EPrinter& e) {
    EXPECT_EQ(e.Message(), "Impossibile completare la stampa su /dev/full");
  }
  EXPECT_FALSE(printer.Printing());
  EXPECT_TRUE(QFileInfo("/dev/full").exists());
  // The printer takes the next job as usual.
  printer.SetOutputFileName(file);
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_TRUE(FileExists(file));
}

// A pipe is no file that can be read back: the job must not wait on it, and
// the reader at the other end gets the whole document. A named pipe, and a
// pipe reached through its name in /proc (what /dev/stdout is when the
// output is piped to another program).
TEST_F(PdfPrinting, APipeGetsTheWholeDocumentAndTheJobEnds) {
  const QString fifo = dir.filePath(QStringLiteral("stampa.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  std::string received;
  {
    FifoReader reader(QFile::encodeName(fifo).toStdString());
    printer.SetOutputFileName(FileSystemToAnsi(fifo.toStdString()));
    PrintTwoPages(printer);
    received = reader.Finish();
    EXPECT_FALSE(reader.TimedOut()) << "the job hung on the pipe";
  }

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  auto piped = std::async(std::launch::async, [fd = ends[0]] {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
    ::close(fd);
    return got;
  });
  printer.SetOutputFileName("/proc/self/fd/" + std::to_string(ends[1]));
  PrintTwoPages(printer);
  ::close(ends[1]);
  ASSERT_EQ(piped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const std::string throughProc = piped.get();

  for (const std::string* pdf : {static_cast<const std::string*>(&received), &throughProc}) {
    ASSERT_GT(pdf->size(), 5u);
    EXPECT_EQ(pdf->substr(0, 5), "%PDF-");
    EXPECT_NE(pdf->find("%%EOF", pdf->size() - std::min<size_t>(pdf->size(), 64)), std::string::npos);
    EXPECT_EQ(CountPdfPages(*pdf), 2);
  }
  // Read back as a document: every page and its text.
  WriteFileAtomic(file, received);
  EXPECT_EQ(pdf::PageTexts(ToQString(file)), (std::vector<QString>{"Pagina 1", "Pagina 2"}));
  // The pipe stays a pipe.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A reader that goes away before the document comes: the job ends in an
// error, and the program lives on (no broken-pipe signal ends it, and none
// is left waiting for it). A device that swallows everything (/dev/null)
// took the whole document: that is a job well done.
TEST_F(PdfPrinting, APipeWhoseReaderHasGoneEndsTheJobInAnError) {
  const QString fifo = dir.filePath(QStringLiteral("chiusa.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  auto gone = std::async(std::launch::async, [path = QFile::encodeName(fifo)] {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  });
  PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString());
  printer.SetOutputFileName(FileSystemToAnsi(fifo.toStdString()));
  printer.BeginDoc();
  ASSERT_EQ(gone.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_TRUE(gone.get());
  printer.Canvas().TextOut(100, 100, "Pagina 1");
  try {
    printer.EndDoc();
    ADD_FAILURE() << "a document nobody read was reported as printed";
  } catch (const EPrinter& e) {
    EXPECT_EQ(e.Message(), "Impossibile completare la stampa su " + FileSystemToAnsi(fifo.toStdString()));
  }
  EXPECT_FALSE(printer.Printing());
  watchdog.Stop();
  EXPECT_FALSE(watchdog.Fired()) << "the job hung on the pipe";
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));

  printer.SetOutputFileName("/dev/null");
  EXPECT_NO_THROW(PrintTwoPages(printer));
  EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
}

// A job given up sends nothing into the pipe: its reader sees the pipe end
// without a byte, and the pipe is left as it was.
TEST_F(PdfPrinting, AnAbortedJobSendsNothingIntoAPipe) {
  const QString fifo = dir.filePath(QStringLiteral("annullata.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  FifoReader reader(QFile::encodeName(fifo).toStdString());
  printer.SetOutputFileName(FileSystemToAnsi(fifo.toStdString()));
  printer.BeginDoc();
  printer.Canvas().TextOut(100, 100, "Pagina 1");
  printer.Abort();
  EXPECT_TRUE(printer.Aborted());
  EXPECT_EQ(reader.Finish(), "");
  EXPECT_FALSE(reader.TimedOut());
  EXPECT_TRUE(QFileInfo(fifo).exists());
}

TEST_F(PdfPrinting, JobStepsOutOfOrderRaise) {
  EXPECT_THROW(printer.NewPage(), EPrinter);
  EXPECT_THROW(printer.EndDoc(), EPrinter);
  printer.BeginDoc();
  EXPECT_THROW(printer.BeginDoc(), EPrinter);
  EXPECT_THROW(printer.SetPrinterIndex(-1), EPrinter);
  printer.EndDoc();
}

TEST_F(PdfPrinting, DeviceModeSelectsPaperAndOrientation) {
  struct Case {
    TDeviceMode in;
    int16_t paper, length, width;  // read back (portrait sizes, tenths of mm)
    int16_t orientation;
  };
  const Case cases[] = {
      {{DM_PAPERSIZE | DM_ORIENTATION, DMORIENT_LANDSCAPE, DMPAPER_A3, 0, 0, 1}, DMPAPER_A3, 4200, 2970,
       DMORIENT_LANDSCAPE},
      {{DM_PAPERSIZE | DM_ORIENTATION, DMORIENT_PORTRAIT, DMPAPER_LETTER, 0, 0, 1}, DMPAPER_LETTER, 2794, 2159,
       DMORIENT_PORTRAIT},
      {{DM_PAPERSIZE, DMORIENT_PORTRAIT, 50, 0, 0, 1}, 50, 3048, 2355, DMORIENT_PORTRAIT},  // letter extra
      {{DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH, DMORIENT_PORTRAIT, DMPAPER_USER, 1500, 1000, 1},
       DMPAPER_USER, 1500, 1000, DMORIENT_PORTRAIT},
      {{DM_PAPERLENGTH | DM_PAPERWIDTH, DMORIENT_PORTRAIT, 0, 1234, 987, 1}, DMPAPER_USER, 1234, 987,
       DMORIENT_PORTRAIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    AnsiString device, driver, port;
    TDeviceMode mode;
    printer.GetPrinter(device, driver, port, mode);
    EXPECT_TRUE(mode.dmFields & DM_PAPERSIZE);
    printer.SetPrinter(device, driver, port, &c.in);
    printer.GetPrinter(device, driver, port, mode);
    EXPECT_EQ(mode.dmPaperSize, c.paper);
    EXPECT_NEAR(mode.dmPaperLength, c.length, 1);
    EXPECT_NEAR(mode.dmPaperWidth, c.width, 1);
    EXPECT_EQ(mode.dmOrientation, c.orientation);
  }
  int w = 0, l = 0;
  EXPECT_TRUE(WindowsPaperSize(68, w, l));
  EXPECT_EQ(w, 3220);
  EXPECT_FALSE(WindowsPaperSize(49, w, l));
}

// A report whose pages change paper prints into one file, each page on its
// own paper and orientation, and the canvas's device follows the sheet.
TEST_F(PdfPrinting, PaperChangesBetweenTheSheetsOfOneJob) {
  struct Sheet {
    int16_t paper, orientation;
    const char* size;  // points, as the file gives it
  };
  const Sheet sheets[] = {
      {DMPAPER_A4, DMORIENT_PORTRAIT, "595x842"},
      {DMPAPER_A4, DMORIENT_LANDSCAPE, "842x595"},
      {DMPAPER_A5, DMORIENT_PORTRAIT, "420x595"},
  };
  std::vector<QString> sizes, texts;
  for (size_t i = 0; i < std::size(sheets); ++i) {
    AnsiString device, driver, port;
    TDeviceMode mode;
    printer.GetPrinter(device, driver, port, mode);
    mode.dmPaperSize = sheets[i].paper;
    mode.dmOrientation = sheets[i].orientation;
    printer.SetPrinter(device, driver, port, &mode);
    if (i == 0) {
      printer.BeginDoc();
      EXPECT_TRUE(printer.CanChangePaperWhilePrinting());
    } else {
      printer.NewPage();
    }
    EXPECT_EQ(printer.Canvas().Handle()->GetDeviceCaps(HORZRES), printer.PageWidth()) << i;
    printer.Canvas().Font().SetName("Arial");
    printer.Canvas().Font().SetSize(12);
    printer.Canvas().TextOut(200, 200, "Foglio " + std::to_string(i + 1));
    sizes.push_back(sheets[i].size);
    texts.push_back(QStringLiteral("Foglio %1").arg(i + 1));
  }
  EXPECT_GT(printer.PageWidth(), 0);
  printer.EndDoc();
  const QString pdfFile = QString::fromStdString(AnsiToFileSystem(file));
  EXPECT_EQ(pdf::PageSizes(pdfFile), sizes);
  EXPECT_EQ(pdf::PageTexts(pdfFile), texts);
}

// Text printed into a file stays text in an embedded font, and its glyphs
// stand at the whole-pixel advances of the screen: a page laid out at 96
// pixels per inch, drawn onto the printer as the preview draws it.
TEST_F(PdfPrinting, TextStaysTextAtTheScreensWholePixelAdvances) {
  LOGFONTW lf;
  lf.lfHeight = -13;
  lf.SetFaceName("Arial");
  const TFontInfo& fi = FontMetrics().Get(lf);
  const std::u16string first = u"Prezzo ", second = u"totale", third = u" Citt\u00e0";
  printer.BeginDoc();
  const int ppi = printer.PixelsPerInchX();
  TDeviceContext* dc = printer.Canvas().Handle();
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExtEx(96, 96);
  dc->SetViewportExtEx(ppi, ppi);
  dc->SelectFont(lf);
  dc->SetBkMode(TRANSPARENT);
  dc->ExtTextOut(40, 40, 0, nullptr, first + second + third);
  printer.EndDoc();

  const QString pdfFile = QString::fromStdString(AnsiToFileSystem(file));
  EXPECT_EQ(pdf::PageText(pdfFile, 1), QStringLiteral("Prezzo totale Citt\u00e0"));
  const std::vector<pdf::Word> words = pdf::PageWords(pdfFile, 1);
  ASSERT_EQ(words.size(), 3u);
  // 96 layout pixels are 72 points.
  const double x0 = 40 * 0.75;
  const double x1 = (40 + fi.TextWidth(first)) * 0.75;
  const double x2 = (40 + fi.TextWidth(first + second + u" ")) * 0.75;
  EXPECT_NEAR(words[0].xMin, x0, 0.05);
  EXPECT_NEAR(words[1].xMin, x1, 0.05);
  EXPECT_NEAR(words[2].xMin, x2, 0.05);

  const std::vector<pdf::Font> fonts = pdf::Fonts(pdfFile);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_TRUE(fonts[0].name.endsWith(QStringLiteral("LiberationSans"))) << fonts[0].name.toStdString();
  EXPECT_TRUE(fonts[0].embedded);
}

TEST(PrinterWithoutDevice, RaisesAClearErrorInsteadOfPrinting) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
  TPrinter printer;
  EXPECT_FALSE(printer.HasPrinter());
  EXPECT_EQ(printer.Printers().Count(), 0);
  EXPECT_EQ(printer.PrinterIndex(), -1);
  try {
    printer.BeginDoc();
    FAIL() << "BeginDoc printed on nothing";
  } catch (const EPrinter& e) {
    EXPECT_EQ(e.Message(), PrinterMessages::NoPrinter);
  }
  AnsiString a, b, c;
  TDeviceMode m;
  EXPECT_THROW(printer.GetPrinter(a, b, c, m), EPrinter);
  EXPECT_THROW(printer.PageWidth(), EPrinter);
  EXPECT_THROW(printer.SetPrinterIndex(0), EPrinter);
  EXPECT_FALSE(printer.Printing());
}

}  // namespace
