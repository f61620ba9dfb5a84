#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/system/Streams.h"

TEST(Streams, PlainReadAtTheEndKeepsTheFieldWhileCheckedReadRaises) {
  TMemoryStream s(std::string("\x01\x02\x03", 3));
  int32_t field = 0x7F7F7F7F;
  // Only three bytes: the plain read copies what there is and reports short.
  EXPECT_FALSE(s.ReadPlain(field));
  EXPECT_EQ(field, 0x7F030201);
  int32_t untouched = 42;
  EXPECT_FALSE(s.ReadPlain(untouched));  // at the end: nothing arrives
  EXPECT_EQ(untouched, 42);

  s.SetPosition(1);
  EXPECT_THROW(s.ReadValue<int32_t>(), EReadError);
  s.SetPosition(1);
  EXPECT_EQ(s.ReadValue<uint16_t>(), 0x0302);
}

TEST(Streams, MemoryStreamWritesGrowAndSeeksClamp) {
  TMemoryStream s;
  s.WriteValue<int32_t>(7);
  s.WriteBytes("abc");
  EXPECT_EQ(s.Size(), 7);
  EXPECT_EQ(s.Seek(-100, soCurrent), 0);
  s.Seek(10, soBeginning);
  s.WriteBytes("z");  // writing past the end fills the gap with zeros
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Bytes()[8], '\0');
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);
}

TEST(Streams, FileStreamReadsWritesAndReportsMissingFiles) {
  auto dir = std::filesystem::temp_directory_path() / "vorta_streams_test";
  std::filesystem::create_directories(dir);
  AnsiString name = FileSystemToAnsi((dir / "città.bin").string());
  {
    TFileStream f(name, fmCreate);
    f.WriteValue<int16_t>(-2);
    f.WriteBytes("xyz");
  }
  {
    TFileStream f(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.Size(), 5);
    EXPECT_EQ(f.ReadValue<int16_t>(), -2);
    char buf[8];
    EXPECT_EQ(f.Read(buf, 8), 3);
  }
  EXPECT_THROW(TFileStream(name + "nope", fmOpenRead), EFOpenError);
  std::filesystem::remove_all(dir);
}

TEST(Streams, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
  auto dir = std::filesystem::temp_directory_path() / "vorta_atomic_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  AnsiString name = FileSystemToAnsi((dir / "Demo.xml").string());
  WriteFileAtomic(name, "first version, longer");
  WriteFileAtomic(name, "second");
  EXPECT_EQ(ReadFileBytes(name), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  // A folder that does not exist: the error names the file, nothing is left.
  EXPECT_THROW(WriteFileAtomic(name + "/x", "y"), EFCreateError);
  std::filesystem::remove_all(dir);
}

TEST(Streams, AtomicStreamLeavesTheOldFileUntilCommitted) {
  auto dir = std::filesystem::temp_directory_path() / "vorta_atomic_stream_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  AnsiString name = FileSystemToAnsi((dir / "export.txt").string());
  WriteFileAtomic(name, "old contents");
  {
    TAtomicFileStream f(name);
    f.WriteBytes("half of the new");
    EXPECT_EQ(ReadFileBytes(name), "old contents");  // nothing replaced while writing
  }  // abandoned: the old file stays and the temporary file goes
  EXPECT_EQ(ReadFileBytes(name), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  {
    TAtomicFileStream f(name);
    f.WriteBytes("new");
    f.Seek(0, soBeginning);
    f.WriteBytes("N");  // a filter may go back and patch what it wrote
    f.Commit();
  }
  EXPECT_EQ(ReadFileBytes(name), "New");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}
