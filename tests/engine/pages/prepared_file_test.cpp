/*
 * Exercises the prepared-report stream and the file functions built on it, with pages made by
 * AddPage, written by SaveToStream and read back by LoadFromStream. The byte layout the tests
 * check is a 2-byte head-list count with its lines, a 4-byte page count, then one entry per page:
 * a 4-byte end position, a 2-byte paper size, 4-byte paper width and height, an orientation byte,
 * a page flag byte, and the metafile bytes. The fixture resets LoadedVersion and the printer paper
 * around each test, because loading changes both. PreparedReportFileTest adds a temporary folder
 * for the file tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/model/Pages.h"
#include "engine/pages/PreparedPages.h"
#include "engine/pages/PreparedReportFile.h"
#include "engine/core/PrinterSettings.h"
#include "engine/component/Report.h"
#include "support/fifo_reader.h"

namespace {

// Reads 4 bytes in native byte order; memcpy avoids an unaligned read, and the caller must keep
// offset + 4 within the string.
int32_t I32At(const std::string& bytes, size_t offset) {
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// Overwrites 4 bytes in place, so the string must already hold offset + 4 bytes; the damage cases
// use this to change counts and end positions.
void PutI32(std::string& bytes, size_t offset, int32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// The raw bytes of the value in native byte order, the same form the writer produces, as
// StreamLayoutChainsEveryEntryToTheNext checks.
std::string I32Bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string U16Bytes(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

// A file of n empty A4 pages: each entry its fixed fields only.
std::string EmptyPagesFile(int32_t n) {
  // An empty head list (count 0) followed by the page count; the first entry therefore starts at
  // offset 6.
  std::string bytes = U16Bytes(0) + I32Bytes(n);
  bytes.reserve(bytes.size() + size_t(n) * 16);
  for (int32_t i = 0; i < n; ++i) {
    // Each entry has only its 16 fixed bytes and no metafile, so its end position is its own start
    // plus 16: the first entry, at 6, holds 22. Paper 9 at 2100 x 2970, orientation 0, page flag
    // 1.
    bytes += I32Bytes(int32_t(bytes.size() + 16)) + U16Bytes(9) + I32Bytes(2100) + I32Bytes(2970);
    bytes += std::string("\0\1", 2);
  }
  return bytes;
}

// The prepared-report stream: writing and reading it, its byte layout, and
// what a reader makes of bad input. Each test starts with the engine state
// up and leaves the printer settings on A4 portrait.
class PreparedFileTest : public ::testing::Test {
 protected:
  // Sets up the engine globals, because AddPage draws on Engine().CurrentCanvas.
  void SetUp() override {
    InitEngineGlobals();
    // HeadListIsReadCountedWhateverTemplateWasLoadedLast sets LoadedVersion, so each test starts
    // again from 0.
    Engine().LoadedVersion = 0;
  }
  void TearDown() override {
    Engine().LoadedVersion = 0;
    Engine().CurrentCanvas = nullptr;
    // Loading sets the printer's paper to that of the last page read, and
    // BadInputRaisesAndKeepsWhatWasLoaded sets paper 1 landscape, so A4 portrait is restored here.
    PrinterSettings().SetPaper(9, 0, 0, 0);
  }

  // Appends a finished prepared page for a template page of the given paper
  // and scale, with a drawing that tells it from its neighbours.
  static TkdPreparedPage* AddPage(TkdReport& report, int32_t paperSize, int32_t width, int32_t height,
                                  uint8_t orientation, int32_t scale, int mark) {
    // EMFPages->Add makes the new page's recording canvas Engine().CurrentCanvas, so the drawing
    // below goes into that page's metafile, and CloseRecording completes it.
    TkdPage page(paperSize, width, height, orientation);
    page.ScaleX = page.ScaleY = scale;
    TkdPreparedPage* p = report.EMFPages->Add(&page);
    TMetafileCanvas* canvas = Engine().CurrentCanvas;
    // mark moves the rectangle and changes the text, so each page's metafile bytes differ from its
    // neighbours', as ThreeA4Pages... checks with EXPECT_NE.
    canvas->Rectangle(10 + mark, 20, 300, 40 + mark * 7);
    canvas->TextOut(50, 60 + mark, "Pagina " + std::to_string(mark));
    p->CloseRecording();
    return p;
  }
  static void AddA4Pages(TkdReport& report, int n) {
    for (int i = 1; i <= n; ++i) AddPage(report, 9, 0, 0, 0, 100, i);
  }
  static std::string Save(const TkdReport& report) {
    TMemoryStream stream;
    report.EMFPages->SaveToStream(stream);
    return stream.Bytes();
  }
  // One string per prepared page, in page order, so two reports compare page for page with a
  // single EXPECT_EQ.
  static std::vector<std::string> MetafileBytes(const TkdReport& report) {
    std::vector<std::string> all;
    for (int i = 0; i < report.EMFPages->Count(); ++i) all.push_back(report.EMFPages->Pages(i)->Metafile->Bytes());
    return all;
  }
};

TEST_F(PreparedFileTest, ThreeA4PagesComeBackWithTheirPaperPrintAreaAndExactMetafiles) {
  TkdReport source;
  AddA4Pages(source, 3);
  TMemoryStream stream;
  source.EMFPages->SaveToStream(stream);
  stream.SetPosition(0);

  TkdReport copy;
  // This page has another paper and orientation, so a load that appended instead of replacing
  // would give four pages.
  AddPage(copy, 5, 0, 0, 1, 100, 9);  // replaced by what the stream holds
  copy.EMFPages->LoadFromStream(stream);
  ASSERT_EQ(copy.EMFPages->Count(), 3);
  // A4 at 100 % gives 793 x 1122 pixels; margins of 18 on each side leave 793 - 36 = 757 by 1122 -
  // 36 = 1086.
  TkdPrintArea want;
  want.PageWidth = 793;
  want.PageHeight = 1122;
  want.MarginX = want.MarginY = 18;
  want.AreaWidth = 757;
  want.AreaHeight = 1086;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TkdPreparedPage& p = *copy.EMFPages->Pages(i);
    EXPECT_EQ(p.PaperSize, 9);
    EXPECT_EQ(p.PaperWidth, 2100);
    EXPECT_EQ(p.PaperHeight, 2970);
    EXPECT_EQ(p.Orientation, 0);
    EXPECT_EQ(p.PageFlag, 1);
    EXPECT_EQ(p.PrintArea, want);
    EXPECT_EQ(p.RecordingCanvas, nullptr);
    EXPECT_EQ(p.Metafile->Width(), 793);
    EXPECT_EQ(p.Metafile->Height(), 1122);
  }
  EXPECT_EQ(MetafileBytes(copy), MetafileBytes(source));
  EXPECT_NE(MetafileBytes(copy)[0], MetafileBytes(copy)[1]);
  // Written again, the pages give the same bytes.
  EXPECT_EQ(Save(copy), stream.Bytes());
}

TEST_F(PreparedFileTest, StreamLayoutChainsEveryEntryToTheNext) {
  TkdReport report;
  AddA4Pages(report, 2);
  // A custom paper in landscape, so the size, width, height and orientation fields differ from the
  // A4 entries before it.
  AddPage(report, 256, 1000, 1500, 1, 100, 3);
  const std::string bytes = Save(report);

  EXPECT_EQ(bytes.substr(0, 2), std::string(2, '\0'));  // the empty head list
  EXPECT_EQ(I32At(bytes, 2), 3);
  size_t entry = 6;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TkdPreparedPage& p = *report.EMFPages->Pages(i);
    const std::string& emf = p.Metafile->Bytes();
    // Keeps the field reads below inside the saved bytes if an entry is shorter than expected.
    ASSERT_LE(entry + 16 + emf.size(), bytes.size());
    uint16_t paperSize;
    std::memcpy(&paperSize, bytes.data() + entry + 4, 2);
    EXPECT_EQ(paperSize, p.PaperSize);
    EXPECT_EQ(I32At(bytes, entry + 6), p.PaperWidth);
    EXPECT_EQ(I32At(bytes, entry + 10), p.PaperHeight);
    EXPECT_EQ(uint8_t(bytes[entry + 14]), p.Orientation);
    EXPECT_EQ(uint8_t(bytes[entry + 15]), 1);
    EXPECT_EQ(bytes.substr(entry + 16, emf.size()), emf);
    const size_t next = entry + 16 + emf.size();
    // The end position is an absolute offset from the stream start and equals the start of the
    // next entry; for the first entry, 6 + 16 + the metafile's length.
    EXPECT_EQ(I32At(bytes, entry), int32_t(next));
    entry = next;
  }
  EXPECT_EQ(entry, bytes.size());  // nothing follows the last entry
}

TEST_F(PreparedFileTest, SavingOverLongerContentChainsEntriesToWhatWasWritten) {
  TkdReport report;
  AddA4Pages(report, 2);
  const std::string clean = Save(report);
  // A stream already three times as long and filled with 0xFF; the save starts at position 0 over
  // that content.
  TMemoryStream stream(std::string(clean.size() * 3, '\xFF'));
  report.EMFPages->SaveToStream(stream);
  // The writer ends at the length of a clean save, and the end positions it wrote match a save
  // into an empty stream.
  EXPECT_EQ(stream.Position(), int64_t(clean.size()));
  EXPECT_EQ(stream.Bytes().substr(0, clean.size()), clean);
}

TEST_F(PreparedFileTest, NoPagesIsSixBytesAndLoadsAsAnEmptyList) {
  TkdReport empty;
  const std::string bytes = Save(empty);
  // Two zero bytes for the empty head list and four for a page count of 0.
  EXPECT_EQ(bytes, std::string(6, '\0'));

  TkdReport report;
  AddA4Pages(report, 2);
  TMemoryStream stream(bytes);
  report.EMFPages->LoadFromStream(stream);
  EXPECT_EQ(report.EMFPages->Count(), 0);
  // A negative count reads as none as well.
  TMemoryStream negative(U16Bytes(0) + I32Bytes(-4));
  // A page is added first, so a count of 0 after the load shows the negative count cleared the
  // list.
  AddA4Pages(report, 1);
  report.EMFPages->LoadFromStream(negative);
  EXPECT_EQ(report.EMFPages->Count(), 0);
}

TEST_F(PreparedFileTest, PrintAreasFollowEachPagesPaperAndTheSettingsKeepTheLast) {
  TkdReport source;
  AddPage(source, 9, 0, 0, 1, 100, 1);    // A4 landscape
  AddPage(source, 9, 0, 0, 0, 50, 2);     // A4 at 50 %: custom 1050 x 1485
  TMemoryStream stream(Save(source));

  TkdReport copy;
  copy.EMFPages->LoadFromStream(stream);
  ASSERT_EQ(copy.EMFPages->Count(), 2);
  const TkdPreparedPage& landscape = *copy.EMFPages->Pages(0);
  EXPECT_EQ(landscape.PaperWidth, 2970);
  EXPECT_EQ(landscape.PaperHeight, 2100);
  // Landscape swaps the A4 pixels: 1122 x 793, and 1122 - 36 = 1086 inside the margins.
  EXPECT_EQ(landscape.PrintArea.PageWidth, 1122);
  EXPECT_EQ(landscape.PrintArea.PageHeight, 793);
  EXPECT_EQ(landscape.PrintArea.AreaWidth, 1086);
  const TkdPreparedPage& half = *copy.EMFPages->Pages(1);
  EXPECT_EQ(half.PaperSize, 256);
  EXPECT_EQ(half.PaperWidth, 1050);
  EXPECT_EQ(half.PaperHeight, 1485);
  // At 50 %, 793 / 2 = 396.5 comes out as 396 and 1122 / 2 = 561; inside the margins, 561 - 36 =
  // 525.
  EXPECT_EQ(half.PrintArea.PageWidth, 396);
  EXPECT_EQ(half.PrintArea.PageHeight, 561);
  EXPECT_EQ(half.PrintArea.AreaHeight, 525);
  // The metafile keeps the layout size it was drawn at.
  EXPECT_EQ(half.Metafile->Width(), 792);

  // After the load the printer settings hold the last page read: custom 1050 x 1485, portrait.
  const TPrinterSettings& settings = PrinterSettings();
  EXPECT_EQ(settings.PaperSize, 256);
  EXPECT_EQ(settings.PaperWidth, 1050);
  EXPECT_EQ(settings.PaperHeight, 1485);
  EXPECT_EQ(settings.Orientation, 0);
}

TEST_F(PreparedFileTest, APageWithNothingRecordedKeepsItsPlaceBetweenOthers) {
  TkdReport source;
  AddPage(source, 9, 0, 0, 0, 100, 1);
  // A page appended with no recording at all, so its metafile is empty when saved.
  auto blank = std::make_unique<TkdPreparedPage>();
  blank->PaperSize = 9;
  blank->PaperWidth = 2100;
  blank->PaperHeight = 2970;
  blank->PageFlag = 1;
  source.EMFPages->Append(std::move(blank));
  AddPage(source, 9, 0, 0, 0, 100, 3);
  TMemoryStream stream(Save(source));

  TkdReport copy;
  copy.EMFPages->LoadFromStream(stream);
  ASSERT_EQ(copy.EMFPages->Count(), 3);
  // The empty page keeps its place at index 1 and its paper; its neighbours' bytes still match.
  EXPECT_TRUE(copy.EMFPages->Pages(1)->Metafile->Empty());
  EXPECT_EQ(copy.EMFPages->Pages(1)->PaperWidth, 2100);
  EXPECT_EQ(MetafileBytes(copy), MetafileBytes(source));
}

TEST_F(PreparedFileTest, HeadListIsReadCountedWhateverTemplateWasLoadedLast) {
  TkdReport source;
  AddA4Pages(source, 1);
  const std::string emf = source.EMFPages->Pages(0)->Metafile->Bytes();
  // A head list of two lines (one empty), then one page.
  std::string head = U16Bytes(2) + U16Bytes(5) + "Linea" + U16Bytes(0);
  std::string bytes = head + I32Bytes(1);
  // The single entry's end position is everything written so far, plus its 16 fixed bytes and the
  // metafile.
  const int32_t endPos = int32_t(bytes.size() + 16 + emf.size());
  bytes += I32Bytes(endPos) + U16Bytes(9) + I32Bytes(2100) + I32Bytes(2970) + std::string(1, '\0') +
           std::string(1, '\1') + emf;

  // The same bytes must load alike under both LoadedVersion values.
  for (uint8_t version : {uint8_t(25), uint8_t(29)}) {
    SCOPED_TRACE(int(version));
    Engine().LoadedVersion = version;
    TkdReport copy;
    TMemoryStream stream(bytes);
    copy.EMFPages->LoadFromStream(stream);
    ASSERT_EQ(copy.EMFPages->Count(), 1);
    EXPECT_EQ(copy.EMFPages->Pages(0)->Metafile->Bytes(), emf);
    EXPECT_EQ(copy.EMFPages->Pages(0)->PageFlag, 1);
  }
}

// As many pages as a build can make is a prepared report still.
TEST_F(PreparedFileTest, AFileOfAsManyPagesAsABuildCanMakeLoads) {
  TkdReport report;
  // One empty 16-byte entry for each of MaxBuiltPages pages, the largest count the reader must
  // accept.
  TMemoryStream stream(EmptyPagesFile(MaxBuiltPages));
  report.EMFPages->LoadFromStream(stream);
  ASSERT_EQ(report.EMFPages->Count(), MaxBuiltPages);
  EXPECT_EQ(report.EMFPages->Pages(MaxBuiltPages - 1)->PaperWidth, 2100);
}

enum class Raised { ReadError, BadGraphic };

struct BadInputCase {
  const char* name;
  std::function<std::string(std::string)> damage;
  Raised raised;
  const char* text;  // part of the message, for the reader's own errors
};

// Every damaged stream raises with a clear message and leaves the pages
// loaded before, and the printer's paper, as they were.
TEST_F(PreparedFileTest, BadInputRaisesAndKeepsWhatWasLoaded) {
  TkdReport source;
  AddA4Pages(source, 2);
  const std::string good = Save(source);
  constexpr size_t first = 6;
  // The first entry's end position, which is also the offset of the second entry.
  const size_t second = size_t(I32At(good, first));
  // The first metafile starts after the 6 header bytes and the first entry's 16 fixed bytes, at
  // 22.
  constexpr size_t firstMetafile = first + 16;

  const BadInputCase cases[] = {
      {"empty stream", [](std::string) { return std::string(); }, Raised::ReadError,
       "elenco iniziale troncato"},
      {"head list line past the end", [](std::string) { return U16Bytes(1) + U16Bytes(500) + "abc"; },
       Raised::ReadError, "elenco iniziale troncato"},
      {"page count missing", [](std::string) { return U16Bytes(0) + "\x01\x00"; }, Raised::ReadError,
       "numero di pagine mancante"},
      {"page count beyond the bytes",
       [](std::string b) {
         // Claims more pages than the remaining bytes could hold, even at 16 bytes each.
         PutI32(b, 2, 1000000);
         return b;
       },
       Raised::ReadError, "numero di pagine non valido (1000000)"},
      {"more pages than a build can make, every one there", [](std::string) { return EmptyPagesFile(100001); },
       Raised::ReadError, "numero di pagine non valido (100001)"},
      {"entry missing",
       [](std::string b) {
         // Three pages claimed but only two entries present, so the third is reported truncated.
         PutI32(b, 2, 3);
         return b;
       },
       Raised::ReadError, "pagina 3 troncata"},
      {"EndPos beyond the file",
       [](std::string b) {
         // One byte past the end of the stream.
         PutI32(b, first, int32_t(b.size() + 1));
         return b;
       },
       Raised::ReadError, "posizione di fine della pagina 1 non valida"},
      {"EndPos inside the fixed fields",
       [](std::string b) {
         // An end position of 16, before the first entry's fixed fields end at 22.
         PutI32(b, first, int32_t(first + 10));
         return b;
       },
       Raised::ReadError, "posizione di fine della pagina 1 non valida"},
      {"negative EndPos",
       [second](std::string b) {
         // Damages the second entry, so the message must name page 2.
         PutI32(b, second, -1);
         return b;
       },
       Raised::ReadError, "posizione di fine della pagina 2 non valida"},
      {"EndPos inside the metafile",
       [](std::string b) {
         // The end falls 100 bytes into the first metafile, before the metafile's own data ends.
         PutI32(b, first, int32_t(firstMetafile + 100));
         return b;
       },
       Raised::ReadError, "l'immagine della pagina 1 supera la fine della pagina"},
      {"damaged metafile",
       [](std::string b) {
         // Replaces the first metafile byte, so the entry bounds stay valid and only the graphic
         // reader fails.
         b.replace(firstMetafile, 1, 1, '\x7F');
         return b;
       },
       Raised::BadGraphic, ""},
      {"file cut inside the last metafile",
       [second](std::string b) {
         // Cuts 40 bytes and moves the last end position to the new size, so the bounds agree and
         // only the metafile is short.
         b.resize(b.size() - 40);
         PutI32(b, second, int32_t(b.size()));
         return b;
       },
       Raised::BadGraphic, ""},
  };

  TkdReport report;
  // One page with a paper and orientation unlike the saved pages, plus printer paper 1 landscape
  // below; every case must leave both, so a failed load changes nothing.
  AddPage(report, 5, 0, 0, 1, 100, 7);
  const std::vector<std::string> before = MetafileBytes(report);
  PrinterSettings().SetPaper(1, 0, 0, 1);
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(c.damage(good));
    try {
      report.EMFPages->LoadFromStream(stream);
      // Reached only when the load returns without raising.
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& e) {
      EXPECT_EQ(c.raised, Raised::ReadError) << e.what();
      EXPECT_NE(e.Message().find(c.text), AnsiString::npos) << e.what();
      // rfind starting at 0 returns 0 only when the message begins with this prefix.
      EXPECT_EQ(e.Message().rfind("Il report preparato non \xE8 valido: ", 0), 0u) << e.what();
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(c.raised, Raised::BadGraphic) << e.what();
    }
    ASSERT_EQ(report.EMFPages->Count(), 1);
    EXPECT_EQ(report.EMFPages->Pages(0)->PaperSize, 5);
    EXPECT_EQ(MetafileBytes(report), before);
    EXPECT_EQ(PrinterSettings().PaperSize, 1);
    EXPECT_EQ(PrinterSettings().Orientation, 1);
  }
}

// Files in a private temporary folder.
class PreparedReportFileTest : public PreparedFileTest {
 protected:
  void SetUp() override {
    PreparedFileTest::SetUp();
    char dir[] = "/tmp/prepared-file-XXXXXX";
    // mkdtemp replaces the Xs in place and creates a unique folder; ASSERT stops the test if that
    // fails.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // Removes the folder and everything any test left in it.
    std::filesystem::remove_all(dir_);
    PreparedFileTest::TearDown();
  }
  AnsiString Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string FileBytes(const AnsiString& name) { return ReadFileBytes(name); }

  std::string dir_;
};

TEST(PreparedReportFileName, AddsTheExtensionOnlyToNamesWithoutAnyPoint) {
  const struct {
    const char* given;
    const char* used;
  } cases[] = {
      {"report", "report.kdp"},
      {"/home/anna/report", "/home/anna/report.kdp"},
      {"/home/anna/Dati.2024/report", "/home/anna/Dati.2024/report"},
      {"report.bin", "report.bin"},
      {"report.kdp", "report.kdp"},
  };
  // A point anywhere in the name, even in a folder part, keeps the name as given; only names with
  // no point get .kdp.
  for (const auto& c : cases) EXPECT_EQ(PreparedReportFileName(c.given), c.used) << c.given;
}

TEST_F(PreparedReportFileTest, SaveAndLoadGoThroughTheNamedFile) {
  TkdReport source;
  AddA4Pages(source, 2);
  const std::string bytes = Save(source);

  // A longer file of that name is replaced whole.
  const AnsiString target = Path("report.kdp");
  // Twice as long as the report, so a save that only overwrote the start would leave trailing 'x'
  // bytes.
  WriteFileAtomic(target, std::string(bytes.size() * 2, 'x'));
  // The name has no point, so the save goes to report.kdp.
  source.SavePreparedReport(Path("report"));
  EXPECT_EQ(FileBytes(target), bytes);

  TkdReport copy;
  copy.LoadPreparedReport(Path("report"));
  ASSERT_EQ(copy.EMFPages->Count(), 2);
  EXPECT_EQ(MetafileBytes(copy), MetafileBytes(source));

  // A point in the folder's name: the name is used as given.
  std::filesystem::create_directory(dir_ + "/Dati.2024");
  source.SavePreparedReport(Path("Dati.2024/report"));
  EXPECT_EQ(FileBytes(Path("Dati.2024/report")), bytes);
  // Checks that the extension was not added after the name with a point in its folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/Dati.2024/report.kdp"));
}

TEST_F(PreparedReportFileTest, ASaveOntoAPipeSendsTheWholeReportAndLeavesThePipe) {
  // Pages that fill more than a pipe holds at once, and whose file is
  // written with positions filled in afterwards.
  TkdReport source;
  AddA4Pages(source, 150);
  const std::string bytes = Save(source);
  // The whole report must exceed 65536 bytes.
  ASSERT_GT(bytes.size(), 65536u);
  const std::string fifo = dir_ + "/rapporto.kdp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Read by a second name, so that a save that replaced the pipe cannot
  // leave the reader waiting for ever.
  std::filesystem::create_hard_link(fifo, dir_ + "/lettore.fifo");
  FifoReader reader(dir_ + "/lettore.fifo");
  // The save targets the pipe's first name while the reader holds the second.
  source.SavePreparedReport(Path("rapporto.kdp"));
  const std::string& got = reader.Finish();
  EXPECT_FALSE(reader.TimedOut());
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes) << "the pipe got other bytes than the report's";
  struct stat st;
  // lstat does not follow links, so this checks that the name is still the pipe itself and not a
  // file put in its place.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PreparedReportFileTest, FilesThatCannotBeOpenedOrCreatedRaiseAndChangeNothing) {
  TkdReport report;
  AddA4Pages(report, 1);
  const std::vector<std::string> before = MetafileBytes(report);
  // A missing file raises on open and leaves the loaded pages untouched.
  EXPECT_THROW(report.LoadPreparedReport(Path("missing")), EFOpenError);
  EXPECT_EQ(MetafileBytes(report), before);
  // A save into a missing folder raises and does not create the folder.
  EXPECT_THROW(report.SavePreparedReport(Path("no-folder/report")), EFCreateError);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no-folder"));

  // A read-only file of that name is refused and left as it was, also when
  // the name is a link to it.
  WriteFileAtomic(Path("kept.kdp"), "kept");
  // Owner read only, so the save cannot write this file.
  std::filesystem::permissions(dir_ + "/kept.kdp", std::filesystem::perms::owner_read);
  // A relative link inside the same folder, so the save is also tried through a link.
  std::filesystem::create_symlink("kept.kdp", dir_ + "/link.kdp");
  for (const char* name : {"kept.kdp", "link.kdp"}) {
    EXPECT_THROW(report.SavePreparedReport(Path(name)), EFCreateError) << name;
    EXPECT_EQ(FileBytes(Path("kept.kdp")), "kept");
  }
  // The refused saves left the file's permissions as they were.
  EXPECT_EQ(std::filesystem::status(dir_ + "/kept.kdp").permissions(), std::filesystem::perms::owner_read);
  // Writable, it is saved through the link, which stays.
  std::filesystem::permissions(dir_ + "/kept.kdp", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // With write permission added, the save goes through the link to kept.kdp, and the name stays a
  // link.
  report.SavePreparedReport(Path("link.kdp"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/link.kdp"));
  TkdReport copy;
  copy.LoadPreparedReport(Path("kept.kdp"));
  EXPECT_EQ(MetafileBytes(copy), before);

  // A damaged file raises too, and the pages shown stay.
  WriteFileAtomic(Path("bad.kdp"), U16Bytes(0) + I32Bytes(5));
  EXPECT_THROW(report.LoadPreparedReport(Path("bad.kdp")), EReadError);
  EXPECT_EQ(MetafileBytes(report), before);
}

}  // namespace
