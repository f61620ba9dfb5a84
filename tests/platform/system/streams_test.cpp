#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/system/Streams.h"
#include "support/ordinary_user.h"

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

namespace {

namespace fs = std::filesystem;

// A folder of its own for each save test.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vorta_save_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
  }
  void TearDown() override {
    fs::permissions(dir / "data", fs::perms::all);
    fs::remove_all(dir);
  }
  AnsiString Name(const std::string& relative) const { return FileSystemToAnsi((dir / relative).string()); }
  static mode_t Mode(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Every file and link under the folder, as relative names.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (!fs::is_directory(e.symlink_status())) names.push_back(e.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

}  // namespace

TEST_F(SaveTest, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  // Marked read-only by its mode: refused also to a process that could
  // write it (the tests may run as root); the same behind a link.
  struct Case {
    const char* saved;
    const char* link;  // nullptr: saved to the file itself
  } cases[] = {{"data/Demo.xml", nullptr}, {"Demo.xml", "data/Demo.xml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    WriteFileAtomic(Name("data/Demo.xml"), "records");
    fs::permissions(dir / "data/Demo.xml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (c.link) fs::create_symlink(c.link, dir / c.saved);
    try {
      WriteFileAtomic(Name(c.saved), "new records");
      ADD_FAILURE() << "a read-only file was replaced";
    } catch (const EFCreateError& e) {
      EXPECT_NE(e.Message().find(Name(c.saved)), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("Accesso negato"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(TAtomicFileStream{Name(c.saved)}, EFCreateError);  // before a byte is written
    EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "records");
    EXPECT_EQ(Mode(dir / "data/Demo.xml"), 0444u);
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(dir / c.saved));
    }
    std::vector<std::string> expected{"data/Demo.xml"};
    if (c.link) expected.insert(expected.begin(), c.saved);
    EXPECT_EQ(Entries(), expected);  // no temporary file left behind
    fs::remove(dir / c.saved);
    fs::remove(dir / "data/Demo.xml");
  }
}

TEST_F(SaveTest, ASaveThroughALinkUpdatesTheLinkedFileAndKeepsTheLink) {
  const fs::path real = dir / "data/report.kdp";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> what it names
    bool exists;  // the linked file is there before the save
  } cases[] = {
      {"relative", {{"report.kdp", "data/report.kdp"}}, true},
      {"absolute", {{"report.kdp", real.string()}}, true},
      {"chain", {{"report.kdp", "second.kdp"}, {"second.kdp", "data/report.kdp"}}, true},
      {"to a file not there yet", {{"report.kdp", "data/report.kdp"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) {
      WriteFileAtomic(FileSystemToAnsi(real.string()), "old pages");
      fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    }
    for (const auto& [link, target] : c.links) fs::create_symlink(target, dir / link);
    WriteFileAtomic(Name("report.kdp"), "new pages");
    EXPECT_EQ(ReadFileBytes(FileSystemToAnsi(real.string())), "new pages");
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
      EXPECT_EQ(fs::read_symlink(dir / link).string(), target);
    }
    if (c.exists) {
      EXPECT_EQ(Mode(real), 0600u);
    }
    EXPECT_EQ(Entries().size(), c.links.size() + 1);
    for (const auto& [link, target] : c.links) fs::remove(dir / link);
    fs::remove(real);
  }
  // A loop of links names no file: the save fails and leaves nothing.
  fs::create_symlink("b.kdp", dir / "a.kdp");
  fs::create_symlink("a.kdp", dir / "b.kdp");
  EXPECT_THROW(WriteFileAtomic(Name("a.kdp"), "x"), EFCreateError);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.kdp", "b.kdp"}));
}

TEST_F(SaveTest, AReplacedFileKeepsItsPermissionsAndANewFileGetsTheUsualOnes) {
  for (mode_t mode : {0600u, 0640u, 0664u, 0755u, 0200u}) {
    SCOPED_TRACE(mode);
    const AnsiString name = Name("data/page.emf");
    WriteFileAtomic(name, "old");
    ASSERT_EQ(::chmod((dir / "data/page.emf").c_str(), mode), 0);
    WriteFileAtomic(name, "new");
    EXPECT_EQ(Mode(dir / "data/page.emf"), mode);
    fs::permissions(dir / "data/page.emf", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(name), "new");
    fs::remove(dir / "data/page.emf");
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  WriteFileAtomic(Name("data/fresh.emf"), "x");
  EXPECT_EQ(Mode(dir / "data/fresh.emf"), 0666u & ~mask);
}

TEST_F(SaveTest, AHardLinkedFileIsWrittenInPlaceAndKeepsItsLinks) {
  // A second name for the same file: a rename would leave that name with
  // the old contents. Longer, shorter and emptied contents reach both.
  const fs::path file = dir / "data/Demo.xml";
  WriteFileAtomic(Name("data/Demo.xml"), "records of today");
  fs::create_hard_link(file, dir / "copia.xml");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  struct stat first;
  ASSERT_EQ(::stat(file.c_str(), &first), 0);
  for (const char* bytes : {"records of today and of tomorrow", "few", ""}) {
    SCOPED_TRACE(bytes);
    WriteFileAtomic(Name("data/Demo.xml"), bytes);
    EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), bytes);
    EXPECT_EQ(ReadFileBytes(Name("copia.xml")), bytes);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, first.st_ino);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(Mode(file), 0640u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"copia.xml", "data/Demo.xml"}));  // no temporary file
  }
  // Through either name; a writer may go back and patch what it wrote, and
  // nothing reaches the file before the commit.
  {
    TAtomicFileStream f(Name("copia.xml"));
    EXPECT_TRUE(f.InPlace());
    f.WriteBytes("new");
    f.Seek(0, soBeginning);
    f.WriteBytes("N");
    EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "");
    f.Commit();
  }
  EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "New");
  {
    TAtomicFileStream f(Name("data/Demo.xml"));
    f.WriteBytes("abandoned");
  }
  EXPECT_EQ(ReadFileBytes(Name("copia.xml")), "New");
}

TEST_F(SaveTest, AnInPlaceWriteTheDiskCannotTakeIsReportedAndLeavesTheFileAsItWas) {
  // A file-size limit stands in for a full disk or an exhausted quota: the
  // new bytes are refused part-way through, also to root.
  WriteFileAtomic(Name("data/Demo.xml"), "old records");
  fs::create_hard_link(dir / "data/Demo.xml", dir / "copia.xml");
  const std::string longer(100, 'x');
  {
    TAtomicFileStream f(Name("data/Demo.xml"));
    ASSERT_TRUE(f.InPlace());
    f.WriteBytes(longer);
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = 20;  // past the old end, short of the new one
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    try {
      f.Commit();
      ADD_FAILURE() << "a write the file could not take was reported as done";
    } catch (const EWriteError& e) {
      EXPECT_NE(e.Message().find(Name("data/Demo.xml")), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("troppo grande"), std::string::npos) << e.Message();
    }
    limit.rlim_cur = soft;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "old records");
  EXPECT_EQ(ReadFileBytes(Name("copia.xml")), "old records");
  // With room again, the same save goes through.
  WriteFileAtomic(Name("data/Demo.xml"), longer);
  EXPECT_EQ(ReadFileBytes(Name("copia.xml")), longer);
}

TEST_F(SaveTest, AFileTheUserMayWriteInAFolderTheUserMayNotIsWrittenInPlace) {
  const fs::path file = dir / "data/Demo.xml";
  WriteFileAtomic(Name("data/Demo.xml"), "records");
  ASSERT_EQ(::chown(file.c_str(), AsOrdinaryUser::Uid(), AsOrdinaryUser::Gid()), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  fs::permissions(dir / "data", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  AsOrdinaryUser user;
  if (!user.Failure().empty()) GTEST_SKIP() << "running as root, which a read-only folder does not stop, and " << user.Failure();
  if (std::string why = AsOrdinaryUser::RefusesNewFiles((dir / "data").string()); !why.empty()) GTEST_SKIP() << why;

  WriteFileAtomic(Name("data/Demo.xml"), "records, old and new");
  EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "records, old and new");
  EXPECT_EQ(Mode(file), 0644u);
  // A file that is not there cannot be made there, and a read-only one is
  // still refused: both reported, nothing changed.
  EXPECT_THROW(WriteFileAtomic(Name("data/Nuovo.xml"), "x"), EFCreateError);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  EXPECT_THROW(WriteFileAtomic(Name("data/Demo.xml"), "x"), EFCreateError);
  EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "records, old and new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"data/Demo.xml"});
}
