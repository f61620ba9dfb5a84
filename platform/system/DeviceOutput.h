// Output that is no regular file: a pipe (a FIFO, /dev/stdout into a pipe), a
// terminal, a device such as /dev/null. Such an output is written to, never
// replaced, and only with plain writes in order: it cannot be read back,
// sought in, cut or flushed to a disk. Print jobs and file saves that the
// user points at one share these.
#pragma once

#include <signal.h>
#include <sys/types.h>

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

// Keeps a named pipe open across a check made elsewhere that opens it for
// writing with a plain open, which waits for a reader, and closes it again:
// Qt's print dialog checks the output file chosen in it so. Nobody reading
// the pipe, the check would wait for ever; someone reading it, the reader
// would see its input end before anything came.
// With a reader there, the pipe is held open for writing: the check neither
// waits nor ends the reader's input, and the writer can go on to the job
// that writes into the pipe (TakeWriterFor).
// With no reader, it is held open for reading and writing, so that the check
// finds a reader at once, but only until the check is over (EndCheck): a
// reader that never reads, left open, would take a job's output in vain.
class TPipeHold {
 public:
  TPipeHold() = default;
  ~TPipeHold() { Release(); }
  TPipeHold(const TPipeHold&) = delete;
  TPipeHold& operator=(const TPipeHold&) = delete;

  // Takes hold of the pipe that path names; lets go of whatever else it
  // held. A pipe held for writing already is kept as it is while its reader
  // is there, so that the reader's input goes on. A path that names no pipe
  // holds nothing.
  void Hold(const char* path);
  // The check is over: a pipe held only for the check is let go.
  void EndCheck();
  // The descriptor of the pipe held for writing, when path names that pipe;
  // -1 otherwise. Its writes wait for the reader; it is closed on exec. The
  // caller owns it from then on.
  int TakeWriterFor(const char* path);
  void Release();

 private:
  int fd_ = -1;
  bool writer_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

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
