// Reads what a print job writes into a named pipe, on a thread of its own, as
// another program reading the pipe would. A job that hangs on the pipe (never
// writes, or waits for data from it) is let go after a generous deadline, so
// that the test fails instead of hanging the suite.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// Lets go whoever still waits on a named pipe after a generous deadline:
// it opens the pipe as reader and writer at once, so that a job waiting to
// open it, or waiting for data from it, goes on (and the test fails).
class PipeWatchdog {
 public:
  explicit PipeWatchdog(std::string path, std::chrono::seconds deadline = std::chrono::seconds(60))
      : path_(std::move(path)), deadline_(deadline), thread_([this] { Watch(); }) {}
  ~PipeWatchdog() { Stop(); }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, deadline_, [this] { return done_; })) return;
    fired_ = true;
    const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::close(fd);
    }
  }

  std::string path_;
  std::chrono::seconds deadline_;
  std::atomic<bool> fired_{false};
  bool done_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

class FifoReader {
 public:
  explicit FifoReader(std::string path) : path_(std::move(path)), watchdog_(path_) {
    reader_ = std::thread([this] { Read(); });
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Once the job has returned: everything the reader got (empty when no
  // document came).
  const std::string& Finish() {
    if (reader_.joinable()) {
      stop_ = true;
      // A reader still waiting for a writer is let go: a writer that comes and
      // goes gives it the end of the pipe.
      while (!finished_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      reader_.join();
    }
    watchdog_.Stop();
    return bytes_;
  }
  // The job was still hanging on the pipe when the deadline came.
  bool TimedOut() const { return watchdog_.Fired(); }

 private:
  void Read() {
    // Opens the pipe again whenever a writer has come and gone without a
    // document, like a reader that serves a pipe for good (the print dialog
    // opens the chosen output once to see that it can be written).
    while (!stop_) {
      const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        break;
      }
      std::string got;
      char buffer[64 * 1024];
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR) break;
      }
      ::close(fd);
      if (!got.empty()) {
        bytes_ = std::move(got);
        break;
      }
    }
    finished_ = true;
  }

  std::string path_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  PipeWatchdog watchdog_;
  std::thread reader_;
};

// Reads a named pipe as a program that reads it once does (cat pipe > file):
// it opens the pipe once, and is its reader from the moment it is made, and
// reads until every writer has closed it. What comes after that end is lost
// to it. A writer that never closes the pipe (a descriptor left open) is
// waited for up to the deadline Finish is given, and then left.
class FifoOnceReader {
 public:
  explicit FifoOnceReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ >= 0) reader_ = std::thread([this] { Read(); });
  }
  ~FifoOnceReader() { Finish(std::chrono::seconds(0)); }
  FifoOnceReader(const FifoOnceReader&) = delete;
  FifoOnceReader& operator=(const FifoOnceReader&) = delete;

  bool Opened() const { return fd_ >= 0; }
  // Once the command has returned: everything read up to the end of the
  // pipe, waiting for that end up to wait.
  const std::string& Finish(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    if (reader_.joinable()) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait_for(lock, wait, [this] { return ended_; });
        giveUp_ = true;
      }
      reader_.join();
    }
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    return bytes_;
  }
  // The pipe ended: every writer had closed it.
  bool Ended() const { return ended_; }
  // Something had come before the end.
  bool GotAnything() const { return !bytes_.empty(); }

 private:
  void Read() {
    char buffer[64 * 1024];
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (giveUp_) return;
      }
      // Before any writer has come the pipe neither reads nor hangs up, so
      // poll waits; after, it reads what came and then the end.
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 20);
      if (ready <= 0) continue;
      for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          bytes_.append(buffer, size_t(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          ended_ = true;
          done_.notify_all();
          return;
        }
        break;  // EAGAIN: a writer is there, and has nothing more yet
      }
    }
  }

  int fd_;
  std::string bytes_;
  bool ended_ = false;
  bool giveUp_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::thread reader_;
};
