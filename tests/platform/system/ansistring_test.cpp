/*
 * Checks the byte-string helpers of the AnsiString header. Every byte value must map to Unicode
 * and back through the Qt, UTF-8 and UTF-16 paths. Single characters must convert both ways, and
 * characters with no byte form must become -1 or '?'. The _a literal must turn UTF-8 source into
 * one byte per character. Case folding, comparison, one-based substrings, trimming, replacement
 * and file-name helpers are also checked.
 */
#include <QString>
#include <gtest/gtest.h>

#include "platform/system/AnsiString.h"

TEST(AnsiString, EveryByteSurvivesARoundTripThroughUnicode) {
  AnsiString all;
  // All 256 byte values, including 0, go into one string, so the round trips below fail if any
  // byte is dropped, merged or ends the conversion early.
  for (int c = 0; c < 256; ++c) all += char(c);
  EXPECT_EQ(FromQString(ToQString(all)), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
}

TEST(AnsiString, ConvertsTheCp1252SpecialsExactly) {
  // Each pair is checked in both directions, from byte to code unit and from code unit back to
  // byte.
  struct Case { unsigned char byte; char16_t unicode; } cases[] = {
      {0x80, u'\u20AC'}, {0x85, u'\u2026'}, {0x92, u'\u2019'}, {0x96, u'\u2013'},
      {0x9F, u'\u0178'}, {0xE0, u'\u00E0'}, {0xE8, u'\u00E8'}, {0x81, u'\u0081'}};
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiCharToUnicode(c.byte), c.unicode) << int(c.byte);
    EXPECT_EQ(UnicodeToAnsiChar(c.unicode), c.byte) << int(c.byte);
  }
  // A character with no byte form gives -1 on its own; inside a whole string it becomes '?', so
  // its three UTF-8 bytes shrink to one byte.
  EXPECT_EQ(UnicodeToAnsiChar(U'\u4E2D'), -1);
  EXPECT_EQ(FromQString(QString::fromUtf8("a\xE4\xB8\xAD" "b")), "a?b");
}

TEST(AnsiString, LiteralsFromUtf8SourceBecomeCp1252Bytes) {
  EXPECT_EQ("Qtà"_a, AnsiString("Qt\xE0"));
  EXPECT_EQ("€ 5"_a, AnsiString("\x80 5"));
  // The UTF-8 source has seven bytes for six characters; the literal keeps one byte per character.
  EXPECT_EQ("perché"_a.size(), 6u);
}

TEST(AnsiString, CaseRules) {
  // The engine's name rules fold a-z only; the Ansi forms fold accents too.
  EXPECT_EQ(UpperCase("città"_a), "CITTà"_a);
  EXPECT_EQ(AnsiUpperCase("città"_a), "CITTÀ"_a);
  EXPECT_EQ(LowerCase("ÈRA"_a), "Èra"_a);
  EXPECT_TRUE(SameText("Nome", "NOME"));
  EXPECT_FALSE(SameText("cittÀ"_a, "città"_a));
  EXPECT_TRUE(AnsiSameText("cittÀ"_a, "città"_a));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  // Comparison goes by folded characters first, then by length: "abcd" is greater than "ABC" once
  // the shorter one runs out.
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
}

TEST(AnsiString, OneBasedHelpersClampLikeTheClassLibrary) {
  // Pos returns a 1-based index, and 0 both for no match and for an empty pattern.
  EXPECT_EQ(Pos("b", "abc"), 2);
  EXPECT_EQ(Pos("x", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // Copy treats a start below 1 as 1 and cuts a count that runs past the end; a start past the
  // end, such as 7 on six characters, gives an empty string.
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimRight("  x  "), "  x");
  // With both flags set, every x of either case is replaced; with both clear, only the lowercase
  // one is.
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", true, true), "a-b-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", false, false), "aXb-c");
}

TEST(AnsiString, FileNameParts) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.kdf"), "/a/b/");
  EXPECT_EQ(ExtractFileName("/a/b/c.kdf"), "c.kdf");
  EXPECT_EQ(ExtractFileExt("/a/b/c.kdf"), ".kdf");
  // The extension is taken only from the last path part, so a dot in a directory name yields none.
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
}
