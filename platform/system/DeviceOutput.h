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
// action ends the program. Held back, the write just fails (EPIPE, EFBIG);
// once NoteRaised() says it did, the signal it left pending is taken away
// before the signal is let through again.
class TSignalHold {
 public:
  explicit TSignalHold(int signal);
  ~TSignalHold();
  TSignalHold(const TSignalHold&) = delete;
  TSignalHold& operator=(const TSignalHold&) = delete;
  void NoteRaised() { raised_ = true; }

 private:
  sigset_t set_{};
  sigset_t old_{};
  bool wasPending_ = false;
  bool raised_ = false;
};
