// Byte streams in the class library's manner. Read() is the plain read: at
// the end of the stream it returns a short count and leaves the rest of the
// caller's field untouched. ReadBuffer() is the checked read: it raises
// EReadError when the stream cannot deliver every byte asked for.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);
  int64_t Remaining() { return Size() - Position(); }

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from position 0 when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);

  // Plain typed read: true when every byte of the value arrived. A short
  // read copies the bytes that did arrive over the low end of the value,
  // as a raw buffer read would, and leaves the rest as it was.
  template <typename T>
  bool ReadPlain(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Read(&value, sizeof(T)) == int64_t(sizeof(T));
  }
  // Checked typed read.
  template <typename T>
  T ReadValue() {
    static_assert(std::is_trivially_copyable_v<T>);
    T v{};
    ReadBuffer(&v, sizeof(T));
    return v;
  }
  template <typename T>
  void WriteValue(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    WriteBuffer(&v, sizeof(T));
  }
  void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), int64_t(bytes.size())); }

 protected:
  // What WriteBuffer raises when the stream takes fewer bytes than given.
  [[noreturn]] virtual void RaiseWriteError();
};

// A growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return int64_t(data_.size()); }
  void SetSize(int64_t newSize) override;

  void Clear() { data_.clear(); pos_ = 0; }
  const char* Memory() const { return data_.data(); }
  char* Memory() { return data_.data(); }
  const std::string& Bytes() const { return data_; }
  std::string TakeBytes() { pos_ = 0; return std::move(data_); }

  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s) const;
  void LoadFromFile(const AnsiString& fileName);
  // Written to a temporary file beside the target and renamed into place.
  void SaveToFile(const AnsiString& fileName) const;

 private:
  std::string data_;
  int64_t pos_ = 0;
};

// Open modes.
enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareDenyWrite = 0x0020,
  fmCreate = 0xFF00,
};

// A file opened by name (cp1252 name, stored as UTF-8 on disk). Opening
// failures raise EFOpenError / EFCreateError with the file name in the text.
// A write that would grow the file past the file-size limit fails (EFBIG)
// instead of ending the program with the signal the system raises for it.
class TFileStream : public TStream {
 public:
  TFileStream(const AnsiString& fileName, unsigned mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const AnsiString& FileName() const { return fileName_; }

 protected:
  // Takes an open descriptor; fileName is the name errors speak of.
  TFileStream(int fd, AnsiString fileName) : fd_(fd), fileName_(std::move(fileName)) {}
  int fd_ = -1;
  AnsiString fileName_;
  int writeError_ = 0;  // the errno of the last write or resize that failed
};

// A file the user keeps, written whole or not at all: the bytes go to a
// temporary file beside the target, and Commit flushes it and renames it
// over the target, so a crash mid-write leaves the old file or the new one,
// never half of either. Without a Commit the temporary file is removed.
// The save never defeats the user's file: a target that may not be written
// (read-only) is refused, a symbolic link is followed and the file it names
// is replaced (the link stays), and a replaced file keeps its permissions.
//
// A file the user may write is saved also where that road is closed: when
// no temporary file can be made beside it (a folder the user may not write)
// or when it has other hard links (which a rename would split from it), the
// bytes are held in memory and Commit writes them over the file in place.
// The file is then grown first and cut to size last, so a disk or a limit
// that cannot take the new bytes is found out while the file still holds
// all of its old ones, and is left as it was.
//
// A target that is no regular file (a FIFO, a terminal, /dev/null,
// /dev/stdout) is written to and never replaced: the bytes are held in
// memory and Commit writes them into it in order, as a print job does.
class TAtomicFileStream : public TFileStream {
 public:
  // Raises EFCreateError, naming fileName, when the folder takes no file or
  // the file may not be written.
  explicit TAtomicFileStream(const AnsiString& fileName);
  ~TAtomicFileStream() override;
  // Raises EWriteError when the bytes cannot be flushed or put in place.
  void Commit();
  // The bytes are written over the file itself at Commit.
  bool InPlace() const { return targetFd_ >= 0 && !device_; }
  // The bytes are written into a pipe or a device at Commit.
  bool ToDevice() const { return device_; }

 private:
  struct Temporary {
    int fd = -1;
    std::string path;    // the temporary file; empty when the file is written in place
    std::string target;  // the file it will replace (links followed)
    int targetFd = -1;   // the target opened for writing in place, or -1
    bool device = false; // the target is a pipe or a device, written in order
  };
  static Temporary CreateTemporaryBeside(const AnsiString& fileName);
  static Temporary WithScratchInMemory(const AnsiString& fileName, Temporary t);
  static Temporary WriteInPlace(const AnsiString& fileName, Temporary t);
  static Temporary WriteToDevice(const AnsiString& fileName, std::string path);
  TAtomicFileStream(Temporary tmp, const AnsiString& fileName);
  // Writes the bytes into the target itself, over it or in order.
  void CommitInPlace();
  // A write the temporary file cannot take fails the save, naming the file
  // and why.
  [[noreturn]] void RaiseWriteError() override;
  std::string tmpPath_, targetPath_;
  int targetFd_ = -1;
  bool device_ = false;
  bool committed_ = false;
};

// Whole-file helpers. WriteFileAtomic writes through a TAtomicFileStream.
std::string ReadFileBytes(const AnsiString& fileName);
void WriteFileAtomic(const AnsiString& fileName, std::string_view bytes);
