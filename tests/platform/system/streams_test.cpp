#include <gtest/gtest.h>

#include <QScopeGuard>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/system/Streams.h"
#include "support/default_signal.h"
#include "support/fifo_reader.h"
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


// A terminal of the test's own (a pseudo-terminal, in raw mode so that the
// bytes pass untouched): what is written to it arrives at its other end.
class TestTerminal {
 public:
  TestTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      failure_ = "no terminal can be made here";
      return;
    }
    name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode;
    if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) {
      failure_ = "the terminal made cannot be opened";
      return;
    }
    ::cfmakeraw(&mode);
    if (::tcsetattr(slave_, TCSANOW, &mode) != 0) failure_ = "the terminal made cannot be set up";
  }
  ~TestTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  TestTerminal(const TestTerminal&) = delete;
  TestTerminal& operator=(const TestTerminal&) = delete;

  const std::string& Name() const { return name_; }
  // Empty when the terminal is ready; otherwise why there is none.
  const std::string& Failure() const { return failure_; }
  // What arrived, once count bytes have (or nothing more comes for a while).
  std::string Received(size_t count) const {
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 5000) <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_, failure_;
};

bool IsFifo(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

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
    const struct rlimit saved = limit;
    // The signal a write past the limit raises keeps its default action,
    // which ends the program unless the save holds it back.
    DefaultSignal tooBig(SIGXFSZ);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &saved); });
    limit.rlim_cur = 20;  // past the old end, short of the new one
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    try {
      f.Commit();
      ADD_FAILURE() << "a write the file could not take was reported as done";
    } catch (const EWriteError& e) {
      EXPECT_NE(e.Message().find(Name("data/Demo.xml")), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("troppo grande"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(tooBig.Pending());  // nothing left to strike later
  }
  EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "old records");
  EXPECT_EQ(ReadFileBytes(Name("copia.xml")), "old records");
  // With room again, the same save goes through.
  WriteFileAtomic(Name("data/Demo.xml"), longer);
  EXPECT_EQ(ReadFileBytes(Name("copia.xml")), longer);
}

TEST_F(SaveTest, EveryRoadOfASaveStopsAtTheFileSizeLimitAndLeavesTheTargetAsItWas) {
  // The bytes wait in a file beside the target, or in a scratch file in
  // memory (a target with other hard links, a pipe): the limit stops them
  // there, before the target is touched. The signal such a write raises
  // keeps its default action, which ends the program unless the save holds
  // it back.
  enum Target { kNew, kFile, kLinked, kPipe };
  struct Case {
    const char* name;
    Target target;
    bool sizedFirst;  // the writer sets the size before it writes
  } cases[] = {
      {"new file", kNew, false},
      {"file replaced", kFile, false},
      {"file sized first", kFile, true},
      {"file with another hard link", kLinked, false},
      {"pipe", kPipe, false},
  };
  const std::string bytes(5000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / "data/Demo.xml";
    if (c.target == kFile || c.target == kLinked) WriteFileAtomic(Name("data/Demo.xml"), "old records");
    if (c.target == kLinked) fs::create_hard_link(target, dir / "copia.xml");
    if (c.target == kPipe) {
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
      fs::create_hard_link(target, dir / "reader.fifo");
    }
    const std::vector<std::string> before = Entries();
    std::optional<FifoReader> reader;
    if (c.target == kPipe) reader.emplace((dir / "reader.fifo").string());
    {
      struct rlimit limit;
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
      const struct rlimit saved = limit;
      DefaultSignal tooBig(SIGXFSZ);
      const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &saved); });
      limit.rlim_cur = 1000;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      try {
        TAtomicFileStream f(Name("data/Demo.xml"));
        if (c.sizedFirst) f.SetSize(int64_t(bytes.size()));
        f.WriteBytes(bytes);
        f.Commit();
        ADD_FAILURE() << "bytes past the limit were reported as saved";
      } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Impossibile creare il file \"" + Name("data/Demo.xml") + "\". Il file \xE8 troppo grande");
      }
      EXPECT_FALSE(tooBig.Pending());  // nothing left to strike later
    }
    if (reader) {
      EXPECT_EQ(reader->Finish(), "");  // nothing went into the pipe
      EXPECT_TRUE(IsFifo(target));
    } else if (c.target == kNew) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(ReadFileBytes(Name("data/Demo.xml")), "old records");
    }
    if (c.target == kLinked) {
      EXPECT_EQ(ReadFileBytes(Name("copia.xml")), "old records");
    }
    EXPECT_EQ(Entries(), before);  // no temporary file left behind
    reader.reset();
    for (const char* name : {"data/Demo.xml", "copia.xml", "reader.fifo"}) fs::remove(dir / name);
  }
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

TEST_F(SaveTest, APipeIsWrittenToInOrderAndStaysAPipe) {
  // The test's reader opens the pipe by a second name, so that a save that
  // replaced the first cannot leave the reader waiting for ever.
  const fs::path fifo = dir / "data/report.kdp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_hard_link(fifo, dir / "reader.fifo");
  fs::create_symlink("data/report.kdp", dir / "report.kdp");
  const std::vector<std::string> entries{"data/report.kdp", "reader.fifo", "report.kdp"};
  // More than a pipe holds at once: the writes wait for the reader.
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
  std::string expected = bytes;
  expected[0] = 'N';
  struct Case {
    const char* name;
    const char* saved;
  } cases[] = {{"the pipe", "data/report.kdp"}, {"a link to it", "report.kdp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FifoReader reader((dir / "reader.fifo").string());
    {
      TAtomicFileStream f(Name(c.saved));
      EXPECT_TRUE(f.ToDevice());
      f.WriteBytes(bytes);
      // A writer may go back to fill in what it knows only at the end.
      f.Seek(0, soBeginning);
      f.WriteBytes("N");
      f.Commit();
    }
    const std::string& got = reader.Finish();
    EXPECT_FALSE(reader.TimedOut());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the pipe got other bytes than were saved";
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir / "report.kdp"));
    EXPECT_EQ(Entries(), entries);  // no temporary file
  }
  // A save given up sends nothing.
  {
    FifoReader reader((dir / "reader.fifo").string());
    {
      TAtomicFileStream f(Name("report.kdp"));
      f.WriteBytes(bytes);
    }
    EXPECT_EQ(reader.Finish(), "");
  }
  EXPECT_TRUE(IsFifo(fifo));
  EXPECT_EQ(Entries(), entries);
}

TEST_F(SaveTest, APipeWhoseReaderHasGoneIsAWriteErrorAndTheProgramGoesOn) {
  DefaultSignal brokenPipe(SIGPIPE);
  const fs::path fifo = dir / "data/report.kdp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TAtomicFileStream f(Name("data/report.kdp"));  // the pipe has a reader: opened at once
  f.WriteBytes("pages");
  ::close(reader);  // and it goes before the save is done
  try {
    f.Commit();
    ADD_FAILURE() << "bytes nobody read were reported as saved";
  } catch (const EWriteError& e) {
    EXPECT_NE(e.Message().find(Name("data/report.kdp")), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(brokenPipe.Pending());  // nothing left to strike later
  EXPECT_TRUE(IsFifo(fifo));
  EXPECT_EQ(Entries(), std::vector<std::string>{"data/report.kdp"});
}

TEST_F(SaveTest, ATerminalOrADeviceIsWrittenToAndNotReplaced) {
  TestTerminal tty;
  if (!tty.Failure().empty()) GTEST_SKIP() << tty.Failure();
  fs::create_symlink(tty.Name(), dir / "console");
  struct Case {
    const char* name;
    std::string saved;
    bool reachesTheTerminal;
    const char* skip;  // why the case cannot be run safely here, or nullptr
  } cases[] = {
      {"a terminal", tty.Name(), true, nullptr},
      {"a link to a terminal", (dir / "console").string(), true, nullptr},
      // A save that replaced /dev/null (as root) would harm the machine.
      {"/dev/null", "/dev/null", false, ::geteuid() == 0 ? "run as root" : nullptr},
  };
  const std::string bytes = "Pagina 1 di 2\n\x01\x02\xFF";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.skip) {
      std::printf("[ SKIPPED  ] %s: %s\n", c.name, c.skip);
      continue;
    }
    struct stat before, after;
    ASSERT_EQ(::stat(c.saved.c_str(), &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    EXPECT_NO_THROW(WriteFileAtomic(FileSystemToAnsi(c.saved), bytes));
    if (c.reachesTheTerminal) {
      EXPECT_EQ(tty.Received(bytes.size()), bytes);
    }
    ASSERT_EQ(::stat(c.saved.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(fs::is_symlink(dir / "console"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"console"});
  }
}
