/*
 * Checks how TkdValues reads and writes its binary block and looks values up by name. ReadValues
 * replaces whatever the list held, and WriteValues reproduces the demo block byte for byte. A
 * block that ends early raises EReadError but keeps the values read before it. The tests also
 * cover empty and negative counts, texts over 255 characters, and duplicate names in sorted and
 * unsorted lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Values.h"

namespace {

// The demos' "Values.Data": Pagina (page number) and Pagine (total pages).
const std::string DemoValuesBytes("\x02\x00\x00\x00"
                                  "\x02" "\x00\x00\x00\x00" "\x00" "\x00" "\x06" "Pagina"
                                  "\x02" "\x08\x00\x00\x00" "\x00" "\x00" "\x06" "Pagine",
                                  32);

TEST(ReportValues, DemoBlockReadsAndWritesBackTheSameBytes) {
  TkdValues values;
  values.AddValue();  // replaced by the block
  TMemoryStream in(DemoValuesBytes);
  // ReadValues drops the value added above, so the count of 2 checked below comes from the block
  // alone.
  values.ReadValues(in);
  ASSERT_EQ(values.Count(), 2);
  EXPECT_EQ(values.Names(0), "Pagina");
  EXPECT_EQ(values.Items(0)->Kind, vkSpecial);
  EXPECT_EQ(values.Items(0)->SpecialIndex, svPageNo);
  EXPECT_EQ(values.Names(1), "Pagine");
  EXPECT_EQ(values.Items(1)->SpecialIndex, svTotalPages);
  EXPECT_TRUE(values.DataStored());

  TMemoryStream out;
  values.WriteValues(out);
  // Equality with the input shows the write keeps every byte, including the name lengths and
  // special indexes.
  EXPECT_EQ(out.Bytes(), DemoValuesBytes);

  // FindValue ignores case but matches whole names only: "PAGINA" finds the first value, while the
  // prefix "Pagin" finds nothing.
  EXPECT_EQ(values.FindValue("PAGINA"), values.Items(0));
  EXPECT_EQ(values.FindValue("Pagin"), nullptr);
}

TEST(ReportValues, EmptyOrNegativeCountLeavesNoValues) {
  // Two count-only blocks of 4 bytes: all zero bytes, and all 0xFF bytes, which the test name
  // calls a negative count.
  for (const std::string& block : {std::string("\0\0\0\0", 4), std::string("\xFF\xFF\xFF\xFF", 4)}) {
    TkdValues values;
    // The value added beforehand must be gone after either block, so the list is emptied even when
    // nothing is read.
    values.AddValue();
    TMemoryStream in(block);
    values.ReadValues(in);
    EXPECT_EQ(values.Count(), 0);
    EXPECT_FALSE(values.DataStored());
  }
}

TEST(ReportValues, ShortBlockRaisesAndKeepsTheValuesReadBeforeIt) {
  TkdValues values;
  // The first 25 of the 32 bytes: the first value is whole and the second is cut off.
  TMemoryStream in(DemoValuesBytes.substr(0, 25));
  EXPECT_THROW(values.ReadValues(in), EReadError);
  ASSERT_EQ(values.Count(), 1);
  EXPECT_EQ(values.Names(0), "Pagina");
}

TEST(ReportValues, LongTextsAreWrittenAsTheirFirst255Characters) {
  TkdValues values;
  const int i = values.AddValue();
  // Names and data-set names longer than 255 characters come back as their first 255; the short
  // field name passes unchanged.
  values.SetName(i, std::string(300, 'n'));
  values.Items(i)->Kind = vkDataField;
  values.Items(i)->DataSetName = std::string(256, 'd');
  values.Items(i)->FieldName = "Nome";
  TMemoryStream out;
  values.WriteValues(out);
  out.SetPosition(0);
  TkdValues back;
  back.ReadValues(out);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Names(0), std::string(255, 'n'));
  EXPECT_EQ(back.Items(0)->DataSetName, std::string(255, 'd'));
  EXPECT_EQ(back.Items(0)->FieldName, "Nome");
}

TEST(ReportValues, SortedListStillTakesNewValuesOfTheSameName) {
  TkdValues values;
  values.List().SetSorted(true);
  values.AddValue();
  values.AddValue();
  ASSERT_EQ(values.Count(), 2);
  EXPECT_NE(values.Items(0), values.Items(1));
}

TEST(ReportValues, CountFromTheStreamIsTrustedOnlyAsFarAsTheBytesGo) {
  // A count of two thousand million with one value behind it: the one value
  // is read, then the block ends early.
  std::string block("\xFF\xFF\xFF\x7F", 4);
  // The huge count is followed by only the first value of the demo block, so reading stops at the
  // end of the bytes.
  block += DemoValuesBytes.substr(4, 14);
  TkdValues values;
  TMemoryStream in(block);
  EXPECT_THROW(values.ReadValues(in), EReadError);
  ASSERT_EQ(values.Count(), 1);
  EXPECT_EQ(values.Names(0), "Pagina");
}

TEST(ReportValues, DuplicateNamesFindTheFirstInListOrder) {
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    TkdValues values;
    // Two of the names differ from "pagina" only in case, and sorting is switched on only after
    // all four are set.
    for (const char* name : {"Totale", "PAGINA", "Pagina", "Alfa"}) values.SetName(values.AddValue(), name);
    values.List().SetSorted(sorted);
    int first = 0;
    while (first < values.Count() && !SameText(values.Names(first), "pagina")) ++first;
    ASSERT_LT(first, values.Count());
    EXPECT_EQ(values.FindValue("pagina"), values.Items(first));
  }
}

}  // namespace
