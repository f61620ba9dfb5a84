// The preview's Save command onto a named pipe that nobody reads, or whose
// reader goes away part-way: the error box says why in Italian, the pipe
// stays a pipe, and nothing is left beside it.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/pages/PreparedPages.h"
#include "platform/system/DeviceOutput.h"
#include "platform/system/Streams.h"
#include "preview/preview_fixture.h"
#include "support/default_signal.h"

namespace {

class SaveToPipeTest : public PreviewFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    fifo_ = FromQString(dir_.path()) + "/uscita.kdp";
    ASSERT_EQ(::mkfifo(AnsiToFileSystem(fifo_).c_str(), 0600), 0);
    ui_->answer = IDYES;
    dialogs_->answerFilterIndex = 1;  // the report file
    dialogs_->answerName = fifo_;
  }
  // Only the pipe is there, a pipe still.
  void ExpectThePipeAlone() {
    struct stat st;
    ASSERT_EQ(::lstat(AnsiToFileSystem(fifo_).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("uscita.kdp")});
  }

  QTemporaryDir dir_;
  AnsiString fifo_;
};

TEST_F(SaveToPipeTest, APipeNobodyReadsIsReportedInItalian) {
  AddPages(2);
  ShowWithPanel(800, 600);
  // The save waits a while for a reader; here only briefly.
  const auto wait = SetDeviceReaderWait(std::chrono::milliseconds(100));
  const auto restore = qScopeGuard([wait] { SetDeviceReaderWait(wait); });
  window_->SaveBtn->click();
  EXPECT_EQ(ui_->exceptions, std::vector<AnsiString>{"Impossibile creare il file \"" + fifo_ +
                                                     "\". Nessun programma o dispositivo riceve i dati"});
  ExpectThePipeAlone();
}

TEST_F(SaveToPipeTest, AReaderThatGoesAwayIsReportedInItalianAndTheProgramGoesOn) {
  // More than the pipe holds: the save is still writing when the reader,
  // having read a little, closes its end. The signal that raises keeps its
  // default action, which ends the program unless the save holds it back.
  for (int i = 0; i < 120; ++i) AddPage(std::vector<AnsiString>(12, "Una riga di testo della pagina " + IntToStr(i)));
  TMemoryStream bytes;
  report_->EMFPages->SaveToStream(bytes);
  ASSERT_GT(bytes.Size(), 4 * 65536);
  ShowWithPanel(800, 600);
  DefaultSignal brokenPipe(SIGPIPE);
  const std::string path = AnsiToFileSystem(fifo_);
  std::thread reader([&path] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char some[4096];
    (void)!::read(fd, some, sizeof some);
    ::close(fd);
  });
  window_->SaveBtn->click();
  // A reader the save never reached is let go.
  if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
  reader.join();
  EXPECT_EQ(ui_->exceptions, std::vector<AnsiString>{"Impossibile creare il file \"" + fifo_ +
                                                     "\". Il programma che riceveva i dati ha smesso di leggerli"});
  EXPECT_FALSE(brokenPipe.Pending());
  EXPECT_TRUE(window_->isVisible());
  ExpectThePipeAlone();
}

}  // namespace
