/*
 * Checks the built-in function table that the expression engine reaches through its identifier
 * callback. MiniReport stands in for the report: a name with an argument list goes to
 * CallBuiltinFunction, which evaluates arguments back through the context's Evaluate, logged here,
 * and reports wrong counts and failures as error texts; a bare name is looked up in a map. The
 * fixture installs Italian-style settings with a fixed currency layout before each test and
 * restores the saved ones after, so expected texts use ',' for decimals and '.' for thousands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/language/Expr.h"
#include "engine/language/Functions.h"
#include "platform/system/Format.h"

namespace {

// A stand-in for the report: names resolve from a map, calls go through the
// function table the way the report dispatches them, and the texts of the
// errors it would record are kept.
class MiniReport : public TkdIdentifierCallback, public TkdFunctionContext {
 public:
  void ResolveIdentifier(std::string_view name, const TStringList* params, Variant& value) override {
    // Names are trimmed and upper-cased first, which is why function names match in any case and
    // the map keys are upper case.
    AnsiString uname = UpperCase(Trim(name));
    if (params) {
      AnsiString error;
      TkdFunctionOutcome outcome = CallBuiltinFunction(uname, *params, *this, value, error);
      // Only foWrongCount and foFailed put a text in errors; any other outcome records nothing.
      if (outcome == foWrongCount || outcome == foFailed) errors.push_back(error);
      return;
    }
    // BOOM throws from the callback, so an argument naming it shows whether that argument was
    // evaluated at all.
    if (uname == "BOOM") throw EConvertError("kaboom");
    auto it = values.find(uname);
    if (it != values.end()) value = it->second;
  }

  // Logs each argument text, leading spaces included, in the order the function asks for it,
  // before the base class evaluates it.
  Variant Evaluate(const AnsiString& text) override {
    evaluated.push_back(text);
    return TkdFunctionContext::Evaluate(text);
  }
  // When true, IF evaluates all three arguments and gives 1 instead of a branch, as the IF test
  // shows.
  bool RegisteringAggregates() const override { return registering; }

  // M holds money 1.2345, which EUROTOMONEYVAL must keep as money.
  std::map<AnsiString, Variant> values{{"N", Variant::Null()}, {"S", Variant("ab")}, {"M", Variant(Currency{12345})}};
  std::vector<AnsiString> errors;
  std::vector<AnsiString> evaluated;
  bool registering = false;
};

class FunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are process-wide, so the copy saved here goes back in TearDown for the tests
    // that follow.
    saved_ = FormatSettings();
    TFormatSettings fs = TFormatSettings::Italian();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    // The currency string is one byte, and the money cases build their expected texts from the
    // same byte.
    fs.CurrencyString = "\x80";
    fs.CurrencyFormat = 2;   // "€ 1"
    fs.NegCurrFormat = 8;    // "-1 €", which MONEY must not use
    fs.CurrencyDecimals = 2;
    SetFormatSettings(fs);
    // Installed after the settings so every evaluation in a test resolves names through report.
    SetValueCallback(&report);
  }
  void TearDown() override {
    // Removed first so the global callback does not point at report once the fixture is destroyed.
    SetValueCallback(nullptr);
    SetFormatSettings(saved_);
  }

  Variant Eval(std::string_view text) { return EvaluateExpression(text); }

  MiniReport report;

 private:
  TFormatSettings saved_;
};

struct Case {
  const char* text;
  Variant want;
};

void ExpectValues(MiniReport& report, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // Cleared per case so a failure message can add the first error this expression recorded.
    report.errors.clear();
    Variant got;
    try {
      got = EvaluateExpression(c.text);
    } catch (const Exception& e) {
      ADD_FAILURE() << c.text << " raised " << e.what()
                    << (report.errors.empty() ? "" : " after " + AnsiToUtf8(report.errors[0]));
      continue;
    }
    EXPECT_TRUE(got.SameAs(c.want)) << c.text << " gave kind " << int(got.VarType()) << " value '"
                                    << AnsiToUtf8(got.AsString()) << "'";
  }
}

TEST_F(FunctionsTest, NumberFunctions) {
  // ROUND halves to even; ROUND, TRUNC, CEIL and FLOOR give whole-number variants within 32 bits
  // and floats beyond, so ROUND(3000000000.4) gives 3000000000.0, while INT and FRAC keep floats
  // and the sign, so FRAC(-2.5) is -0.5.
  ExpectValues(report, {
      {"CEIL(2.1)", Variant(3)},
      {"CEIL(-2.1)", Variant(-2)},
      {"FLOOR(-2.1)", Variant(-3)},
      {"FLOOR(2)", Variant(2)},
      {"ROUND(2.5)", Variant(2)},
      {"ROUND(3.5)", Variant(4)},
      {"ROUND(-2.5)", Variant(-2)},
      {"TRUNC(-2.7)", Variant(-2)},
      {"INT(-2.5)", Variant(-2.0)},
      {"FRAC(-2.5)", Variant(-0.5)},
      // Beyond 32 bits the rounding functions give floats.
      {"ROUND(3000000000.4)", Variant(3000000000.0)},
      {"TRUNC(-3000000000.7)", Variant(-3000000000.0)},
      {"CEIL(4294967296.5)", Variant(4294967297.0)},
      {"ABS(-2.5)", Variant(2.5)},
      {"COS(0)", Variant(1.0)},
      {"SIN(0)", Variant(0.0)},
      {"EXP(0)", Variant(1.0)},
      {"LN(1)", Variant(0.0)},
      {"SQR(3)", Variant(9.0)},
      {"SQRT(16)", Variant(4.0)},
      {"POWER(2, 3)", Variant(8.0)},
      {"POWER(2, -1)", Variant(0.5)},
      {"round(2.5)", Variant(2)},  // names in any case
      {"VAL('1,5')", Variant(1.5)},
  });
  // Compared with a tolerance, since the result has no short exact float form.
  EXPECT_DOUBLE_EQ(Eval("ARCTAN(1)").AsDouble(), std::atan(1.0));
}

TEST_F(FunctionsTest, TextFunctions) {
  // COPY treats a start of 0 like 1 and a negative count as empty, and POS gives 0 for an empty or
  // missing needle.
  ExpectValues(report, {
      {"FILLSTR(3, 'ab')", Variant("ababab")},
      {"FILLSTR(0, 'ab')", Variant("")},
      {"FILLSTR(-1, 'ab')", Variant("")},
      {"POS('c', 'abc')", Variant(3)},
      {"POS('', 'abc')", Variant(0)},
      {"POS('x', 'abc')", Variant(0)},
      {"COPY('abcdef', 0, 2)", Variant("ab")},
      {"COPY('abc', 5, 1)", Variant("")},
      {"COPY('abc', 2, -1)", Variant("")},
      {"COPY('abc', 2, 10)", Variant("bc")},
      {"LENGTH('abc')", Variant(3)},
      {"LENGTH([S] + 'c')", Variant(3)},
      {"UPPERCASE('Roma')", Variant("ROMA")},
      {"LOWERCASE('Roma')", Variant("roma")},
      {"NAMECASE('mARIO rossi')", Variant("Mario rossi")},
      {"STR(1.5)", Variant("1,5")},
      {"STR(2 / 3)", Variant("0,666666666666667")},
  });
  // Accented letters keep their case; the letter after an apostrophe or a
  // digit becomes a capital.
  ExpectValues(report, {
      {"UPPERCASE('citt\xE0')", Variant("CITT\xE0")},
      {"PHRASECASE('l''ORA \xE8 3pm')", Variant("L'Ora \xE8 3Pm")},
      {"PHRASECASE('\xE8" "aa')", Variant("\xE8" "Aa")},
  });
}

TEST_F(FunctionsTest, ConversionFunctions) {
  ExpectValues(report, {
      {"NUMBERTOLETTER(21081.05)", Variant("ventunomilaottantuno virgola zero cinque")},
      {"NUMBERTOLETTER(-3)", Variant("meno tre")},
      {"FORMATFLOAT('0.00', 3.14159)", Variant("3,14")},
      {"FORMATDATETIME('dd/mm/yyyy', 36526)", Variant("01/01/2000")},
      {"STRTODATE('01/01/2000')", Variant::FromDate(36526.0)},
      {"STRTOTIME('12:00')", Variant::FromDate(0.5)},
  });
}

TEST_F(FunctionsTest, MoneyFunctions) {
  const AnsiString euro = "\x80 ";
  // With the factor 1936.27 these cases use, 1000 becomes 0,52 after rounding to two decimals, and
  // money times the factor stays money: 1.2345 * 1936.27 is 2390.3253.
  ExpectValues(report, {
      {"MONEYTOEURO(1936270)", Variant(euro + "1.000,00")},
      {"MONEYTOEURO(1000)", Variant(euro + "0,52")},
      {"MONEYTOEUROVAL(1000)", Variant(0.52)},
      {"EURO(1234.5)", Variant(euro + "1.234,50")},
      {"EUROTOMONEYVAL(1)", Variant(1936.27)},
      {"EUROTOMONEYVAL([M])", Variant(Currency{23903253})},  // 1.2345 * 1936.27, money stays money
      {"MONEY(-5)", Variant(euro + "-5,00")},
      {"MONEY(1234.5)", Variant(euro + "1.234,50")},
      {"EUROTOMONEY(1)", Variant(euro + "1.936,27")},
  });
  EXPECT_EQ(FormatSettings().NegCurrFormat, 8) << "the system's layout is back in place";
}

TEST_F(FunctionsTest, IfEvaluatesOnlyTheChosenBranch) {
  // IF picks its first branch only for a value of 1, so 2 picks 'no'; the text '1' counts, a null
  // picks 'no', and the branch not chosen is never evaluated, which the BOOM arguments prove.
  ExpectValues(report, {
      {"IF(2, 'si', 'no')", Variant("no")},
      {"IF(1, 'si', 'no')", Variant("si")},
      {"IF(3 > 2, 'si', 'no')", Variant("si")},
      {"IF(5 = 2 * 3 - 1, 'si', 'no')", Variant("si")},
      {"IF(2 = 2 + 3 *, 'si', 'no')", Variant("si")},
      {"IF('1', 'si', 'no')", Variant("si")},
      {"IF([N], 'si', 'no')", Variant("no")},
      {"IF(1, 'si', BOOM)", Variant("si")},
      {"IF(0, BOOM, 5)", Variant(5.0)},
  });
  report.registering = true;
  report.evaluated.clear();
  EXPECT_TRUE(Eval("IF(0, 'a', 'b')").SameAs(Variant(1)));
  // The argument texts keep the space after each comma, as the split hands them over.
  EXPECT_EQ(report.evaluated, (std::vector<AnsiString>{"0", " 'a'", " 'b'"}));
}

// Each function evaluates its arguments in its own order, not left to right: COPY takes start and
// count before the text, POWER the exponent before the base.
TEST_F(FunctionsTest, ArgumentsAreEvaluatedInTheFunctionsOrder) {
  struct OrderCase {
    const char* text;
    std::vector<AnsiString> order;
  };
  const OrderCase cases[] = {
      {"FILLSTR(2,'x')", {"'x'", "2"}},
      {"POS('b','abc')", {"'abc'", "'b'"}},
      {"COPY('abc',1,2)", {"1", "2", "'abc'"}},
      {"POWER(2,3)", {"3", "2"}},
      {"FORMATFLOAT('0',1)", {"1", "'0'"}},
      {"FORMATDATETIME('yyyy',1)", {"1", "'yyyy'"}},
  };
  for (const OrderCase& c : cases) {
    report.evaluated.clear();
    Eval(c.text);
    EXPECT_EQ(report.evaluated, c.order) << c.text;
  }
}

// A failure must raise EExprError and leave the report an error text that names the function and
// repeats its raw argument text, or for a wrong count only the upper-cased name.
TEST_F(FunctionsTest, FailuresBecomeTheReportsErrorTexts) {
  struct ErrorCase {
    const char* text;
    const char* error;
  };
  const ErrorCase cases[] = {
      {"LN(0)", "Tipi di parametri errati nella funzione: LN (0)"},
      {"LN(-1)", "Tipi di parametri errati nella funzione: LN (-1)"},
      {"SQRT(-1)", "Tipi di parametri errati nella funzione: SQRT (-1)"},
      {"VAL('abc')", "Tipi di parametri errati nella funzione: VAL ('abc')"},
      {"EXP(1000)", "Tipi di parametri errati nella funzione: EXP (1000)"},
      {"SQR(10 ^ 200)", "Tipi di parametri errati nella funzione: SQR (10 ^ 200)"},
      {"POWER(0-8, 0.5)", "Tipi di parametri errati nella funzione: POWER (0-8, 0.5)"},
      {"POWER(10, 400)", "Tipi di parametri errati nella funzione: POWER (10, 400)"},
      {"ROUND(100000000000000000000)", "Tipi di parametri errati nella funzione: ROUND (100000000000000000000)"},
      {"FLOOR([N])", "Tipi di parametri errati nella funzione: FLOOR ([N])"},
      {"COPY( 'abc' , x ,1)", "Tipi di parametri errati nella funzione: COPY ( 'abc' , x ,1)"},
      {"IF('abc', 1, 2)", "Tipi di parametri errati nella funzione: IF ('abc', 1, 2)"},
      {"STRTODATE('31/02/2000')", "Tipi di parametri errati nella funzione: STRTODATE ('31/02/2000')"},
      {"FILLSTR(2000000, 'ab')", "Tipi di parametri errati nella funzione: FILLSTR (2000000, 'ab')"},
      {"MONEYTOEURO([N])", "Tipi di parametri errati nella funzione: MONEYTOEURO ([N])"},
      {"NUMBERTOLETTER('x')", "Tipi di parametri errati nella funzione: NUMBERTOLETTER ('x')"},
      {"ln(1, 2)", "E' stato inserito un numero di parametri errato per la funzione : LN"},
      {"IF(1, 2)", "E' stato inserito un numero di parametri errato per la funzione : IF"},
  };
  for (const ErrorCase& c : cases) {
    report.errors.clear();
    Variant v;
    EXPECT_THROW(EvaluateExpression(c.text, v), EExprError) << c.text << ": a failed call leaves no value";
    ASSERT_FALSE(report.errors.empty()) << c.text;
    EXPECT_EQ(report.errors[0], c.error) << c.text;
  }
}

// Two arguments for SIN must be refused on the count alone: BOOM would throw if either were
// evaluated, and the stale value must come back empty.
TEST_F(FunctionsTest, CountIsCheckedBeforeAnyArgumentIsEvaluated) {
  report.evaluated.clear();
  TStringList args;
  args.Add("BOOM");
  args.Add("BOOM");
  Variant value("stale");
  AnsiString error;
  EXPECT_EQ(CallBuiltinFunction("SIN", args, report, value, error), foWrongCount);
  EXPECT_TRUE(report.evaluated.empty());
  EXPECT_TRUE(value.IsEmpty());
  // A name missing from the table gives foNotBuiltin rather than a failure.
  EXPECT_EQ(CallBuiltinFunction("NOSUCH", args, report, value, error), foNotBuiltin);
  EXPECT_EQ(FindBuiltinFunction("sin"), nullptr) << "the table is keyed by upper-cased names";
}

// RepeatString accepts a huge count for an empty text, whose result stays empty, but throws when
// the result would be that long; ApplyPhraseCase also capitalises the letter after a hyphen.
TEST(FunctionHelpers, RepeatStringAndPhraseCase) {
  EXPECT_EQ(RepeatString(3, "ab"), "ababab");
  EXPECT_EQ(RepeatString(0, "ab"), "");
  EXPECT_EQ(RepeatString(1 << 30, ""), "");
  EXPECT_THROW(RepeatString(1 << 30, "ab"), Exception);
  EXPECT_EQ(ApplyPhraseCase("mARIO dE-rOSSI"), "Mario De-Rossi");
}

}  // namespace
