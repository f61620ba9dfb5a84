/*
 * Checks how template string lists and short strings travel through a stream. ReadStringList picks
 * its form from Engine().LoadedVersion. The cases at 21 and 25 feed it the legacy form, where a CR
 * closes each line and a NUL closes the list. The cases at 26 and 29 feed it the counted form: a
 * 16-bit count, then a 16-bit length and raw bytes for each line. Each test also pins where the
 * reader leaves the stream, so the next reader starts on the right byte.
 */
#include <string>
#include <vector>

#include "engine/model/TemplateIO.h"
#include "engine/core/Values.h"
#include "template_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Copies the list into a vector so EXPECT_EQ can compare it and print both sides.
Lines ToLines(const TStringList& list) {
  Lines out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

class StringListTest : public TemplateTest {};

TEST_F(StringListTest, LegacyFormLinesAndEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines want;
    int64_t endPos;  // where the reader leaves the stream
  };
  const std::string longLine(600, 'x');
  // In the first case the NUL sits at index 4, so the reader stops at 5 and leaves "tail" unread.
  // The second CR right after "A" gives the empty line.
  const Case cases[] = {
      {"CR ends lines, an empty one too; NUL ends the list", std::string("A\r\rB\0tail", 9), {"A", "", "B"}, 5},
      {"a NUL right after a CR adds no line", std::string("A\r\0", 3), {"A"}, 3},
      {"a NUL first: no line", std::string("\0A\r", 3), {}, 1},
      {"the end of the stream ends the list", "A\rB", {"A", "B"}, 3},
      {"the end of the stream right after a CR", "A\r", {"A"}, 2},
      {"a line feed is an ordinary character", std::string("A\nB\r\0", 5), {"A\nB"}, 5},
      {"a line longer than 255 characters is read whole", longLine + std::string("\r\0Z", 3), {longLine}, 602},
      {"an empty stream: no line", "", {}, 0},
  };
  Engine().LoadedVersion = 25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream in(c.bytes);
    TStringList list;
    // The stale line must be gone after reading, so the reader replaces the list's contents rather
    // than appending.
    list.Add("old");
    ReadStringList(in, list);
    EXPECT_EQ(ToLines(list), c.want);
    EXPECT_EQ(in.Position(), c.endPos);
  }
}

TEST_F(StringListTest, LegacyListEndsAtItsNulEvenPastTheReadersBlock) {
  // The reader takes bytes in blocks: what follows a NUL beyond the first
  // block must still be left for the next reader.
  Engine().LoadedVersion = 21;
  // The 700-byte first line pushes the NUL beyond the first block. The byte 5 after it is the
  // length of "after", so a reader that took too much would break the last check.
  const std::string first(700, 'a');
  TMemoryStream in(first + "\r" + "b" + std::string(1, '\0') + "\x05" + "after");
  TStringList list;
  ReadStringList(in, list);
  EXPECT_EQ(ToLines(list), (Lines{first, "b"}));
  EXPECT_EQ(ReadShortStringPlain(in), "after");
}

TEST_F(StringListTest, CountedFormRoundTripsAndCutsLongLines) {
  TStringList list;
  // Writing cuts 1500 characters to 1024. A line of exactly 1024, an empty one and one holding a
  // NUL come back unchanged.
  list.Add(std::string(1500, 'L'));
  list.Add(std::string("nul\0inside", 10));
  list.Add("");
  list.Add(std::string(1024, 'k'));
  TMemoryStream out;
  WriteStringList(out, list);

  Engine().LoadedVersion = 26;
  out.SetPosition(0);
  TStringList back;
  ReadStringList(out, back);
  EXPECT_EQ(ToLines(back), (Lines{std::string(1024, 'L'), std::string("nul\0inside", 10), "", std::string(1024, 'k')}));
  EXPECT_EQ(out.Position(), out.Size());
}

TEST_F(StringListTest, CountedFormReadsAnOverlongLineWholeAndStaysInStep) {
  Engine().LoadedVersion = 29;
  const std::string line(2000, 'w');
  ByteBuilder b;
  // Count 2, a 2000-byte line, the line "ok", then a short string. Reading takes all 2000 bytes,
  // unlike writing, so "next" still lines up.
  b.U16(2).U16(2000).Raw(line).U16(2).Raw("ok").Short("next");
  TMemoryStream in(b.Bytes());
  TStringList list;
  ReadStringList(in, list);
  EXPECT_EQ(ToLines(list), (Lines{line, "ok"}));
  EXPECT_EQ(ReadShortStringPlain(in), "next");
}

// A stream that ends before a counted list holds none; one that ends inside
// it is damaged, rather than the list going on with lines made of nothing.
TEST_F(StringListTest, ACountedListTheStreamEndsInsideIsDamaged) {
  Engine().LoadedVersion = 29;
  TMemoryStream none;
  TStringList list;
  list.Add("old");
  // An empty stream gives an empty list, not an error.
  ReadStringList(none, list);
  EXPECT_EQ(list.Count(), 0);

  const struct {
    const char* what;
    std::string bytes;
  } cut[] = {
      {"half a count", std::string("\x05", 1)},
      {"65535 lines and nothing after", ByteBuilder().U16(65535).Bytes()},
      {"a line cut short", ByteBuilder().U16(1).U16(10).Raw("abc").Bytes()},
      {"lines whose length is missing", ByteBuilder().U16(3).U16(1).Raw("x").Bytes()},
      {"half a length", ByteBuilder().U16(2).U16(0).U8(1).Bytes()},
  };
  for (const auto& c : cut) {
    SCOPED_TRACE(c.what);
    TMemoryStream in(c.bytes);
    EXPECT_THROW(ReadStringList(in, list), EReadError);
  }
}

TEST_F(StringListTest, TooManyLinesRaiseBeforeAnythingIsWritten) {
  TStringList list;
  // 65536 lines are one more than a 16-bit count holds.
  for (int i = 0; i < 65536; ++i) list.Add("r");
  TMemoryStream out;
  EXPECT_THROW(WriteStringList(out, list), EWriteError);
  EXPECT_EQ(out.Size(), 0);
  list.Delete(0);
  WriteStringList(out, list);
  // 65535 lines fit, written as the little-endian count FF FF.
  EXPECT_EQ(out.Bytes().substr(0, 2), "\xFF\xFF");
}

TEST_F(StringListTest, OneLineListsAndTheirFirstLine) {
  TMemoryStream out;
  WriteOneLine(out, "Arial");
  // Written cut to 1024 characters, which is what ReadFirstLine returns.
  WriteOneLine(out, std::string(1100, 'c'));
  ByteBuilder empty;
  empty.U16(0);
  out.WriteBytes(empty.Bytes());
  EXPECT_EQ(out.Bytes().substr(0, 9), std::string("\x01\x00\x05\x00" "Arial", 9));

  Engine().LoadedVersion = 29;
  out.SetPosition(0);
  // Each call consumes its whole list, so the three calls stay in step.
  EXPECT_EQ(ReadFirstLine(out), "Arial");
  EXPECT_EQ(ReadFirstLine(out), std::string(1024, 'c'));
  EXPECT_EQ(ReadFirstLine(out), "");
}

TEST_F(StringListTest, PlainShortStringsAreCutAtTheEndOfTheStream) {
  TMemoryStream out;
  // The length byte holds at most 255, so 300 characters become one length byte and 255 bytes.
  WriteShortString(out, std::string(300, 's'));
  EXPECT_EQ(out.Size(), 256);
  out.SetPosition(0);
  EXPECT_EQ(ReadShortStringPlain(out), std::string(255, 's'));
  // The length byte claims 9 but only 3 bytes follow; the reader returns what came and does not
  // raise.
  TMemoryStream cut(std::string("\x09" "abc", 4));
  EXPECT_EQ(ReadShortStringPlain(cut), "abc");
  TMemoryStream none;
  EXPECT_EQ(ReadShortStringPlain(none), "");
}

}  // namespace
