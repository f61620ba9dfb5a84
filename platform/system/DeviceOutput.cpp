#include "platform/system/DeviceOutput.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace {
constexpr std::chrono::milliseconds kReaderPoll{20};
std::chrono::milliseconds readerWait = kDeviceReaderWait;
}  // namespace

std::chrono::milliseconds SetDeviceReaderWait(std::chrono::milliseconds wait) {
  return std::exchange(readerWait, wait);
}

bool IsDeviceOutput(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}

int OpenDeviceForWriting(const char* path) {
  const auto deadline = std::chrono::steady_clock::now() + readerWait;
  for (;;) {
    // Not blocking: opening a pipe that has no reader fails at once (ENXIO)
    // instead of waiting without end.
    const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      // The writes may wait for the reader: the output goes whole.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(kReaderPoll);
  }
}

int CopyToDevice(int from, int to) {
  TSignalHold pipe(SIGPIPE);
  char buffer[64 * 1024];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (w == 0) return EIO;
      done += w;
    }
    at += n;
  }
}

TSignalHold::TSignalHold(int signal) : signal_(signal) {
  sigemptyset(&set_);
  sigaddset(&set_, signal);
  sigset_t old;
  sigemptyset(&old);
  pthread_sigmask(SIG_BLOCK, &set_, &old);
  outer_ = sigismember(&old, signal) != 1;
}

TSignalHold::~TSignalHold() {
  if (!outer_) return;
  // Not held back before, the signal could not be pending then: one pending
  // now was raised by what was held, and is taken away unseen.
  const int err = errno;
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) == 0 && sigismember(&pending, signal_) == 1) {
    const timespec now{0, 0};
    while (sigtimedwait(&set_, nullptr, &now) == -1 && errno == EINTR) {
    }
  }
  errno = err;
  pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
}
