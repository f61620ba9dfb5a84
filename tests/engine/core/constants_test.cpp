/*
 * Checks the engine's constant caption tables: their sizes, the exact bytes of chosen entries, and
 * which entries are empty. It also parses each function catalogue line into its name, category,
 * syntax and sentence, and matches the name against the built-in function table. Each argument
 * shown in the syntax must match the function's ArgCount.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Constants.h"
#include "engine/language/Functions.h"

namespace {

TEST(ConstantTables, EveryTableHasItsSize) {
  EXPECT_EQ(BandTypeNames.size(), 22u);
  EXPECT_EQ(FormatCategoryNames.size(), 5u);
  EXPECT_EQ(FormatNames.size(), 25u);
  // 67 paper captions: index 0 is the custom entry and 1 to 66 follow the paper codes, as
  // PaperNames[9] for code 9 shows.
  EXPECT_EQ(PaperNames.size(), 67u);
  EXPECT_EQ(SpecialValueNames.size(), 9u);
  EXPECT_EQ(UnitWords.size(), 20u);
  EXPECT_EQ(TensWords.size(), 10u);
  EXPECT_EQ(ThousandWords.size(), 10u);
  EXPECT_EQ(FunctionCatalogue.size(), 43u);
}

TEST(ConstantTables, CaptionsAreExactCp1252Bytes) {
  struct Case {
    std::string_view got;
    std::string_view want;
  };
  const Case cases[] = {
      {BandTypeNames[0], "Titolo report"},
      {BandTypeNames[1], "Pi\xE8" " di pagina report"},
      {BandTypeNames[2], "Instestazione pagina"},  // the extra s is part of the caption
      {BandTypeNames[13], "Copertura (Sfondo)"},
      {BandTypeNames[20], "Pi\xE8" " di pagina Tabella"},
      {BandTypeNames[21], "Nessuna"},
      {FormatCategoryNames[4], "Logico"},
      {FormatNames[0], "[Nessuno]"},
      {FormatNames[7], "1.234,5"},
      {FormatNames[13], "5 novembre 1998"},
      {FormatNames[19], "Personalizzato"},
      {FormatNames[21], "Si/No"},
      {PaperNames[0], "Personalizzato"},
      {PaperNames[1], "Lettera, 8 1/2 x 11\""},
      {PaperNames[9], "A4 210 x 297 mm"},
      {PaperNames[20], "#10 Busta, 4 1/8  x 9 1/2\""},
      {PaperNames[29], "C3 Busta,  324 x 458 mm"},
      {PaperNames[48], "Lettera Extra 9 \\ 275 x 12\""},
      {PaperNames[49], "Legale Extra 9 \\275 x 15\""},
      {PaperNames[54], "Lettera Extra Trasversale 9\\275 x 12\""},
      {PaperNames[55], "SuperASuperAA4 227 x 356 mm"},
      {PaperNames[66], "A3 Extra Trasversale 322 x 445 mm"},
      {SpecialValueNames[0], "N\xB0" " pagina"},
      {SpecialValueNames[8], "Totale Pagine"},
      {UnitWords[17], "diciassette"},
      {TensWords[9], "novanta"},
      {ThousandWords[8], "unmilionedimiliardi"},
  };
  // string_view comparison is byte for byte, so doubled blanks, inch marks and backslashes must
  // all match exactly.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The same bytes as the UTF-8 spelling turned into cp1252.
  EXPECT_EQ(AnsiString(BandTypeNames[3]), "Piè di pagina"_a);
  // A backslash followed by digits is four characters, not an octal escape.
  EXPECT_EQ(PaperNames[49].size(), std::string_view("Legale Extra 9 ").size() + 4 + std::string_view(" x 15\"").size());
}

TEST(ConstantTables, EmptyFormatCaptionsMarkMissingSubFormats) {
  // 25 entries less the six empty ones leaves 19 offered formats.
  for (int i : {1, 2, 3, 4, 23, 24}) EXPECT_TRUE(FormatNames[size_t(i)].empty()) << i;
  int offered = 0;
  for (std::string_view s : FormatNames) offered += s.empty() ? 0 : 1;
  EXPECT_EQ(offered, 19);
}

TEST(ConstantTables, NumberWordTablesKeepTheirStoredGaps) {
  EXPECT_TRUE(UnitWords[0].empty());
  EXPECT_TRUE(TensWords[0].empty());
  EXPECT_TRUE(TensWords[1].empty());
  // The fourth group's plural is a word of its own, not the third group's.
  EXPECT_EQ(ThousandWords[5], "miliardi");
  EXPECT_EQ(ThousandWords[6], "millemiliardi");
  EXPECT_EQ(ThousandWords[7], "milamiliardi");
}

// Every catalogue line is NAME=Category |syntax |sentence, and names either a
// built-in function with as many arguments as its syntax shows, or one of the
// names the report resolves itself (aggregates and PI).
TEST(ConstantTables, CatalogueLinesMatchTheFunctionTable) {
  const std::string_view categories[] = {"Statistiche", "Conversione", "Stringa", "Matematiche", "Logiche", "Valuta"};
  const std::string_view resolvedByReport[] = {"AVG", "COUNT", "MAX", "MIN", "SUM", "PI"};
  int builtins = 0;
  for (std::string_view line : FunctionCatalogue) {
    // The second bar is searched for after the first. For the IF line, eq is 2 and bar1 is 10, so
    // the name is IF, the category Logiche and the syntax "IF(<X>,<Y>,<Z>)".
    size_t eq = line.find('='), bar1 = line.find(" |"), bar2 = line.find(" |", bar1 + 2);
    ASSERT_NE(eq, std::string_view::npos) << line;
    ASSERT_NE(bar2, std::string_view::npos) << line;
    std::string_view name = line.substr(0, eq);
    std::string_view category = line.substr(eq + 1, bar1 - eq - 1);
    std::string_view syntax = line.substr(bar1 + 2, bar2 - bar1 - 2);
    std::string_view sentence = line.substr(bar2 + 2);
    EXPECT_NE(std::find(std::begin(categories), std::end(categories), category), std::end(categories)) << line;
    EXPECT_EQ(syntax.substr(0, name.size()), name) << line;
    EXPECT_EQ(sentence.substr(0, 12), "Restituisce ") << line;
    // These names have no entry in the built-in table, so only the format is checked for them.
    if (std::find(std::begin(resolvedByReport), std::end(resolvedByReport), name) != std::end(resolvedByReport))
      continue;
    const TkdFunctionInfo* f = FindBuiltinFunction(name);
    ASSERT_NE(f, nullptr) << name;
    // Each argument shows as one <...> in the syntax; IF(<X>,<Y>,<Z>) counts 3.
    int shown = int(std::count(syntax.begin(), syntax.end(), '<'));
    EXPECT_EQ(f->ArgCount, shown) << line;
    ++builtins;
  }
  // The built-in lines counted must equal the size of the built-in table.
  EXPECT_EQ(size_t(builtins), BuiltinFunctions().size());
  EXPECT_EQ(FunctionCatalogue[19],
            "IF=Logiche |IF(<X>,<Y>,<Z>) |Restituisce <Y> se l'espressione <X> \xE8"
            " verificata altrimenti restituisce <Z>");
  EXPECT_EQ(FunctionCatalogue[35],
            "FILLSTR=Stringa |FILLSTR(<X>,<Y>) |Restituisce una stringa formata da un numero <X> di stringhe <Y>");
  EXPECT_EQ(FunctionCatalogue[13],
            "NUMBERTOLETTER=Stringa |NUMBERTOLETTER(<X>) |Restituisce l'equivalente in lettere del numero <X>");
}

}  // namespace
