#include "platform/system/DeviceOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace {
constexpr std::chrono::milliseconds kReaderPoll{20};
std::chrono::milliseconds readerWait = kDeviceReaderWait;

int OpenRetrying(const char* path, int flags) {
  for (;;) {
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Lets the writes on fd wait for the reader; false (fd closed, errno kept)
// when that cannot be set.
bool MakeWritesWait(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1) return true;
  const int err = errno;
  ::close(fd);
  errno = err;
  return false;
}

bool SamePipe(const struct stat& st, dev_t device, ino_t inode) {
  return S_ISFIFO(st.st_mode) && st.st_dev == device && st.st_ino == inode;
}

// Whether the pipe that fd writes into still has a reader: without one, its
// write end reports an error.
bool StillRead(int fd) {
  pollfd p{fd, POLLOUT, 0};
  while (::poll(&p, 1, 0) == -1)
    if (errno != EINTR) return false;
  return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}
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
      return MakeWritesWait(fd) ? fd : -1;
    }
    if (errno == EINTR) continue;
    if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(kReaderPoll);
  }
}

void TPipeHold::Hold(const char* path) {
  struct stat st {};
  if (!path || ::stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    Release();
    return;
  }
  if (fd_ >= 0 && writer_ && SamePipe(st, device_, inode_) && StillRead(fd_)) return;
  Release();
  // Not blocking: a pipe that nobody reads fails at once (ENXIO).
  int fd = OpenRetrying(path, O_WRONLY);
  bool writer = fd >= 0;
  if (writer && !MakeWritesWait(fd)) return;
  // Nobody reads it: opened for reading as well, it has a reader (this one)
  // while the check opens it.
  if (!writer && errno == ENXIO) fd = OpenRetrying(path, O_RDWR);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  writer_ = writer;
  device_ = opened.st_dev;
  inode_ = opened.st_ino;
}

void TPipeHold::EndCheck() {
  if (!writer_) Release();
}

int TPipeHold::TakeWriterFor(const char* path) {
  struct stat st {};
  if (fd_ < 0 || !writer_ || !path || ::stat(path, &st) != 0 || !SamePipe(st, device_, inode_)) return -1;
  writer_ = false;
  return std::exchange(fd_, -1);
}

void TPipeHold::Release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  writer_ = false;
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
