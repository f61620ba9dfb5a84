// Output that is no regular file: a pipe (a FIFO, /dev/stdout into a pipe), a
// terminal, a device such as /dev/null. Such an output is written to, never
// replaced, and only with plain writes in order: it cannot be read back,
// sought in, cut or flushed to a disk. Print jobs and file saves that the
// user points at one share these.
#pragma once

#include <signal.h>

#include <chrono>

// How long opening a pipe waits for someone to read it. A reader that has
// just looked at the pipe (the print dialog opens the chosen output once to
// see whether it can be written) may need a moment to open it again; one
// that never comes must not hang the program.
inline constexpr std::chrono::milliseconds kDeviceReaderWait{5000};

// Sets another wait than kDeviceReaderWait (a test that meets a pipe nobody
// reads shortens it); returns the wait it replaces, to be set back.
std::chrono::milliseconds SetDeviceReaderWait(std::chrono::milliseconds wait);

// True when path (a file-system name) exists and, links followed, is no
// regular file. A name that does not exist yet becomes a file.
bool IsDeviceOutput(const char* path);

// Opens a pipe or a device for writing: the descriptor, or -1 with errno
// telling why when it cannot be opened, or when nobody opens a pipe for
// reading within kDeviceReaderWait (ENXIO). The writes on it wait for the
// reader, so that the output goes whole.
int OpenDeviceForWriting(const char* path);

// Every byte of the file `from` (read from its start, its position left
// alone) written into `to` with plain writes in order; 0, or the errno of
// what failed. A pipe whose reader has gone fails with EPIPE instead of
// ending the program.
int CopyToDevice(int from, int to);

// Holds a signal back for this thread while it lives, for the signals a
// failed write raises besides failing (SIGPIPE for a pipe nobody reads any
// more, SIGXFSZ for a file grown past the file-size limit), whose default
// action ends the program. Held back, the write just fails (EPIPE, EFBIG),
// and the signal it left pending is taken away before the signal is let
// through again. A hold inside another hold of the same signal (or inside
// code that holds it back itself) leaves all of that to the outer one.
class TSignalHold {
 public:
  explicit TSignalHold(int signal);
  ~TSignalHold();
  TSignalHold(const TSignalHold&) = delete;
  TSignalHold& operator=(const TSignalHold&) = delete;

 private:
  int signal_;
  sigset_t set_{};
  bool outer_ = false;  // the signal was not held back before
};
