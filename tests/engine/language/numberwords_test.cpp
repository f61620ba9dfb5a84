#include <gtest/gtest.h>

#include "engine/language/NumberWords.h"
#include "platform/system/Format.h"

namespace {

struct WordsCase {
  int64_t raw;  // ten-thousandths
  const char* words;
};

constexpr int64_t U = 10000;  // one unit in ten-thousandths

TEST(AmountToWords, WritesAmountsInItalianWords) {
  const WordsCase cases[] = {
      {0, "zero"},
      {1 * U, "uno"},
      {U / 2, "zero virgola cinque"},
      {17 * U, "diciassette"},
      {21 * U, "ventuno"},
      {28 * U, "ventotto"},
      {100 * U, "cento"},
      {101 * U, "centouno"},
      {118 * U, "centodiciotto"},
      {180 * U, "centoottanta"},  // "cento" keeps its vowel
      {999 * U, "novecentonovantanove"},
      {1000 * U, "mille"},
      {1001 * U, "milleuno"},
      {2000 * U, "duemila"},
      {21000 * U, "ventunomila"},
      {100000 * U, "centomila"},
      {1001000 * U, "unmilioneunomila"},
      {2000000 * U, "duemilioni"},
      {1000001 * U, "unmilioneuno"},  // an empty group adds nothing, not even its word
      {1000000000LL * U, "unmiliardo"},
      {2000000000LL * U, "duemiliardi"},
      {1000000000000LL * U, "millemiliardi"},
      // two million millions have a word of their own, not "duemiliardi"
      {2000000000000LL * U, "duemilamiliardi"},
      {21081 * U + 500, "ventunomilaottantuno virgola zero cinque"},
      {20 * U + 800, "venti virgola zero otto"},
      {12 * U + 3456, "dodici virgola tremilaquattrocentocinquantasei"},
      {1, "zero virgola zero zero zero uno"},
      {-3 * U, "meno tre"},
      {-(U / 2), "meno zero virgola cinque"},
  };
  for (const WordsCase& c : cases) EXPECT_EQ(AmountToWords(Currency{c.raw}), c.words) << c.raw;
}

TEST(AmountToWords, CoversTheWholeMoneyRange) {
  // The largest amounts have five groups; the smallest one cannot be negated
  // in 64 bits, which must not matter to the words.
  EXPECT_EQ(AmountToWords(Currency{INT64_MAX}),
            "novecentoventiduemilamiliarditrecentotrentasettemiliardiduecentotremilioni"
            "seicentoottantacinquemilaquattrocentosettantasette virgola cinquemilaottocentosette");
  EXPECT_EQ(AmountToWords(Currency{INT64_MIN}),
            "meno novecentoventiduemilamiliarditrecentotrentasettemiliardiduecentotremilioni"
            "seicentoottantacinquemilaquattrocentosettantasette virgola cinquemilaottocentootto");
}

TEST(AmountToWords, DoesNotDependOnTheDecimalSeparator) {
  TFormatSettings saved = FormatSettings();
  TFormatSettings fs = saved;
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = ',';
  SetFormatSettings(fs);
  AnsiString words = AmountToWords(Currency{21081 * U + 500});
  SetFormatSettings(saved);
  EXPECT_EQ(words, "ventunomilaottantuno virgola zero cinque");
}

}  // namespace
