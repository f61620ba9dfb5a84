#include "platform/system/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/system/DeviceOutput.h"
#include "platform/system/FileBeside.h"
#include "platform/system/SystemErrors.h"

int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError(SysMessages::StreamWrite); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError(SysMessages::StreamRead);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) RaiseWriteError();
}

void TStream::RaiseWriteError() { throw EWriteError(SysMessages::StreamWrite); }

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  char buf[65536];
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, sizeof buf);
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= int64_t(data_.size())) return 0;
  int64_t n = std::min<int64_t>(count, int64_t(data_.size()) - pos_);
  std::memcpy(buffer, data_.data() + pos_, size_t(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  size_t end = size_t(pos_ + count);
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, size_t(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : int64_t(data_.size());
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  data_.resize(size_t(newSize));
  if (pos_ > newSize) pos_ = newSize;
}

void TMemoryStream::LoadFromStream(TStream& s) {
  s.SetPosition(0);
  int64_t n = s.Size();
  data_.assign(size_t(n), '\0');
  s.ReadBuffer(data_.data(), n);
  pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& s) const { s.WriteBuffer(data_.data(), int64_t(data_.size())); }

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
  data_ = ReadFileBytes(fileName);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) const { WriteFileAtomic(fileName, data_); }

namespace {
// The reason the last file operation failed.
AnsiString ErrnoText() { return SystemErrorText(errno); }
}  // namespace

TFileStream::TFileStream(const AnsiString& fileName, unsigned mode) : fileName_(fileName) {
  std::string fs = AnsiToFileSystem(fileName);
  if ((mode & 0xFF00) == fmCreate) {
    fd_ = ::open(fs.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw EFCreateError(FormatMessage(SysMessages::FCreate, "\"" + fileName + "\"") + ". " + ErrnoText());
    return;
  }
  int flags = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  fd_ = ::open(fs.c_str(), flags | O_CLOEXEC);
  if (fd_ >= 0) {
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      errno = EISDIR;
    }
  }
  if (fd_ < 0) throw EFOpenError(FormatMessage(SysMessages::FOpen, "\"" + fileName + "\"") + ". " + ErrnoText());
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < count) {
    ssize_t n = ::read(fd_, p + total, size_t(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  // A write past the file-size limit raises SIGXFSZ, whose default action
  // would end the program with the file half written: held back, the write
  // just fails.
  TSignalHold tooBig(SIGXFSZ);
  int64_t total = 0;
  const char* p = static_cast<const char*>(buffer);
  while (total < count) {
    ssize_t n = ::write(fd_, p + total, size_t(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? errno : ENOSPC;
      break;
    }
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  return r < 0 ? -1 : int64_t(r);
}

void TFileStream::SetSize(int64_t newSize) {
  TSignalHold tooBig(SIGXFSZ);  // a file grown past the limit, as for a write
  if (::ftruncate(fd_, newSize) != 0) {
    writeError_ = errno;
    RaiseWriteError();
  }
}

std::string ReadFileBytes(const AnsiString& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  int64_t size = f.Size();
  std::string bytes;
  if (size > 0) {
    bytes.resize(size_t(size));
    bytes.resize(size_t(f.Read(bytes.data(), size)));
  }
  return bytes;
}

namespace {
[[noreturn]] void FailCreate(const AnsiString& fileName) {
  throw EFCreateError(FormatMessage(SysMessages::FCreate, "\"" + fileName + "\"") + ". " + ErrnoText());
}

// The file a save is meant for (symbolic links followed).
std::string FollowLinks(const AnsiString& fileName) {
  std::string file;
  if (!FollowSymbolicLinks(AnsiToFileSystem(fileName), file)) FailCreate(fileName);
  return file;
}

// True when the file may be written, errno telling why not otherwise. A
// file nobody may write (marked read-only) is refused also to a privileged
// process, which the system would let write it: it keeps its contents.
bool MayWrite(const std::string& path, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  return ::access(path.c_str(), W_OK) == 0;
}

// Copies bytes [from, to) of one file to the same place in another; 0 or
// the errno of what failed.
int CopyRange(int from_fd, int to_fd, off_t from, off_t to) {
  char buf[65536];
  while (from < to) {
    const ssize_t n = ::pread(from_fd, buf, size_t(std::min<off_t>(off_t(sizeof buf), to - from)), from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? EIO : errno;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to_fd, buf + done, size_t(n - done), from + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w == 0 ? ENOSPC : errno;
      done += w;
    }
    from += n;
  }
  return 0;
}

// Writes what the scratch file holds over the target, in place; 0 or the
// errno of what failed. The part beyond the target's old end goes first:
// when the disk, a quota or the file-size limit cannot take it, the target
// is cut back to its old length and keeps every old byte. Only then are
// the old bytes overwritten (blocks the file already has), and the target
// is cut to the new length last.
//
// A write past the file-size limit also raises SIGXFSZ, whose default action
// would end the program while the file is half grown: the signal is held
// back, so that the write fails (EFBIG) and the file is cut back.
int OverwriteInPlace(int scratch, int target) {
  struct stat src, dst;
  if (::fstat(scratch, &src) != 0 || ::fstat(target, &dst) != 0) return errno;
  const off_t newSize = src.st_size, oldSize = dst.st_size;
  TSignalHold tooBig(SIGXFSZ);
  if (newSize > oldSize) {
    if (const int err = CopyRange(scratch, target, oldSize, newSize)) {
      if (::ftruncate(target, oldSize) != 0) errno = 0;
      return err;
    }
  }
  if (const int err = CopyRange(scratch, target, 0, std::min(oldSize, newSize))) return err;
  if (newSize < oldSize && ::ftruncate(target, newSize) != 0) return errno;
  return ::fsync(target) == 0 ? 0 : errno;
}

}  // namespace

// Creates a fresh temporary file beside the file a save is meant for, with
// that file's permissions (and owner, where the process may give it) when
// it exists. Refuses a target that may not be written. A target that has
// other hard links, or beside which no file can be made, is written in
// place instead; one that is no regular file is written to.
TAtomicFileStream::Temporary TAtomicFileStream::CreateTemporaryBeside(const AnsiString& fileName) {
  // Links are followed by the system here: a name such as /dev/stdout leads
  // through a link that names no path when it is a pipe.
  if (std::string name = AnsiToFileSystem(fileName); IsDeviceOutput(name.c_str()))
    return WriteToDevice(fileName, std::move(name));
  Temporary t;
  t.target = FollowLinks(fileName);
  struct stat st;
  const bool exists = ::stat(t.target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      FailCreate(fileName);
    }
    if (!MayWrite(t.target, st)) FailCreate(fileName);
    // A rename would leave the other names with the old contents.
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) return WriteInPlace(fileName, std::move(t));
  }
  // A new file gets the usual mode of new files; a replaced one its own.
  std::string tmp;
  if (const int fd = CreateFileBeside(t.target, exists, tmp); fd >= 0) {
    if (exists) {
      if (const int err = GiveOwnerAndMode(fd, st)) {
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = err;
        FailCreate(fileName);
      }
    }
    t.fd = fd;
    t.path = std::move(tmp);
    return t;
  }
  // No file can be made beside it (a folder the user may not write): a
  // file the user may write is written where it is.
  if (exists && S_ISREG(st.st_mode)) return WriteInPlace(fileName, std::move(t));
  FailCreate(fileName);
}

// The scratch file in memory that holds the bytes until Commit, for a target
// opened already (t.targetFd), which is closed again when there is none.
TAtomicFileStream::Temporary TAtomicFileStream::WithScratchInMemory(const AnsiString& fileName, Temporary t) {
  t.fd = ::memfd_create("save", MFD_CLOEXEC);
  if (t.fd < 0) {
    const int err = errno;
    ::close(t.targetFd);
    errno = err;
    FailCreate(fileName);
  }
  return t;
}

// Opens the target for writing without cutting it, and a scratch file in
// memory for the bytes until Commit.
TAtomicFileStream::Temporary TAtomicFileStream::WriteInPlace(const AnsiString& fileName, Temporary t) {
  t.targetFd = ::open(t.target.c_str(), O_WRONLY | O_CLOEXEC);
  if (t.targetFd < 0) FailCreate(fileName);
  return WithScratchInMemory(fileName, std::move(t));
}

// Opens a pipe, a terminal or a device for writing, as a print job does
// (waiting a while for a pipe's reader), and a scratch file in memory for
// the bytes until Commit: the writer may go back over what it wrote, which
// such an output cannot.
TAtomicFileStream::Temporary TAtomicFileStream::WriteToDevice(const AnsiString& fileName, std::string path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) FailCreate(fileName);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    FailCreate(fileName);
  }
  if (!MayWrite(path, st)) FailCreate(fileName);
  Temporary t;
  t.device = true;
  t.targetFd = OpenDeviceForWriting(path.c_str());
  if (t.targetFd < 0) FailCreate(fileName);
  t.target = std::move(path);
  return WithScratchInMemory(fileName, std::move(t));
}

TAtomicFileStream::TAtomicFileStream(const AnsiString& fileName)
    : TAtomicFileStream(CreateTemporaryBeside(fileName), fileName) {}

TAtomicFileStream::TAtomicFileStream(Temporary tmp, const AnsiString& fileName)
    : TFileStream(tmp.fd, fileName),
      tmpPath_(std::move(tmp.path)),
      targetPath_(std::move(tmp.target)),
      targetFd_(tmp.targetFd),
      device_(tmp.device) {}

TAtomicFileStream::~TAtomicFileStream() {
  if (!committed_) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (targetFd_ >= 0) ::close(targetFd_);
    targetFd_ = -1;
    if (!tmpPath_.empty()) ::unlink(tmpPath_.c_str());
  }
}

void TAtomicFileStream::Commit() {
  if (committed_) return;
  if (targetFd_ >= 0) return CommitInPlace();
  bool ok = ::fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!ok || ::rename(tmpPath_.c_str(), targetPath_.c_str()) != 0) {
    AnsiString why = ErrnoText();
    ::unlink(tmpPath_.c_str());
    committed_ = true;  // nothing left to clean up
    throw EWriteError(FormatMessage(SysMessages::FCreate, "\"" + fileName_ + "\"") + ". " + why);
  }
  committed_ = true;
}

void TAtomicFileStream::RaiseWriteError() {
  throw EWriteError(FormatMessage(SysMessages::FCreate, "\"" + fileName_ + "\"") + ". " + SystemErrorText(writeError_));
}

void TAtomicFileStream::CommitInPlace() {
  int err = device_ ? CopyToDevice(fd_, targetFd_) : OverwriteInPlace(fd_, targetFd_);
  if (::close(targetFd_) != 0 && err == 0) err = errno;
  ::close(fd_);
  fd_ = targetFd_ = -1;
  committed_ = true;  // nothing left to clean up
  if (err != 0) {
    errno = err;
    throw EWriteError(FormatMessage(SysMessages::FCreate, "\"" + fileName_ + "\"") + ". " + ErrnoText());
  }
}

void WriteFileAtomic(const AnsiString& fileName, std::string_view bytes) {
  TAtomicFileStream file(fileName);
  file.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  file.Commit();
}
