#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/language/Expr.h"
#include "platform/system/Format.h"

namespace {

// Names the tests resolve, and a log of every call the parser makes.
class FakeNames : public TkdIdentifierCallback {
 public:
  struct Call {
    std::string name;
    std::optional<std::vector<std::string>> params;
  };

  void ResolveIdentifier(std::string_view name, const TStringList* params, Variant& value) override {
    EXPECT_TRUE(value.IsEmpty()) << "the value arrives empty";
    Call call{std::string(name), std::nullopt};
    if (params) {
      call.params.emplace();
      for (int i = 0; i < params->Count(); ++i) call.params->push_back((*params)[i]);
    }
    calls.push_back(call);
    if (name == "BOOM") throw EConvertError("kaboom");
    if (name == "TWICE" && params && params->Count() == 1) {
      // Nested evaluation from inside the callback.
      Variant inner = EvaluateExpression((*params)[0]);
      value = ApplyExprOperator(ocMultiply, inner, Variant(2));
      return;
    }
    if (name == "SELF") {  // a value defined in terms of itself
      EvaluateExpression("[SELF] + 1", value);
      return;
    }
    auto it = values.find(std::string(name));
    if (it != values.end()) value = it->second;
  }

  std::map<std::string, Variant> values{
      {"I", Variant(7)},
      {"J", Variant(-3)},
      {"MAXINT", Variant(2147483647)},
      {"N", Variant::Null()},
      {"T", Variant("abc")},
      {"E", Variant("")},
      {"C", Variant(Currency{1500})},  // 0.15 in money
      {"D", Variant::FromDate(36526.5)},
      {"NOTA", Variant(42)},
      {"a b + c", Variant(5)},
      {"ds.\"Field name\"", Variant("quoted")},
      {"F", Variant(1)},
  };
  std::vector<Call> calls;
};

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override { SetValueCallback(&names); }
  void TearDown() override {
    SetValueCallback(nullptr);
    SetSilentErrors(false);
  }

  Variant Eval(std::string_view text) { return EvaluateExpression(text); }

  // The message of the exception an evaluation raises, or "(none)".
  std::string ErrorOf(std::string_view text) {
    try {
      EvaluateExpression(text);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(none)";
  }

  FakeNames names;
};

// Expected values: kind and value.
Variant Int(int v) { return Variant(v); }
Variant Flt(double v) { return Variant(v); }
Variant Txt(const char* v) { return Variant(v); }

struct ValueCase {
  const char* text;
  Variant want;
};

void ExpectCases(std::initializer_list<ValueCase> cases) {
  for (const ValueCase& c : cases) {
    Variant got;
    try {
      got = EvaluateExpression(c.text);
    } catch (const Exception& e) {
      ADD_FAILURE() << c.text << " raised " << e.what();
      continue;
    }
    EXPECT_TRUE(got.SameAs(c.want)) << c.text << " gave kind " << int(got.VarType()) << " value '"
                                    << AnsiToUtf8(got.AsString()) << "'";
  }
}

TEST_F(ExprTest, OperatorLevelsAndGrouping) {
  ExpectCases({
      {"10 - 3 - 2", Flt(5)},
      {"20 / 2 / 5", Flt(2)},
      // A run of one level after a looser operator groups to the right.
      {"1 = 10 - 3 - 2", Int(0)},
      {"9 = 10 - 3 - 2", Int(1)},
      {"2 = 20 / 2 / 5", Int(0)},
      {"50 = 20 / 2 / 5", Int(1)},
      {"1 + 24 / 4 / 2", Flt(13)},
      {"2 + 3 * 4", Flt(14)},
      {"(2 + 3) * 4", Flt(20)},
      {"2 * 3 ^ 2", Flt(36)},  // power shares the level of multiplication
      {"3 > 2", Int(1)},
      {"2 >= 3", Int(0)},
      {"2 <= 2", Int(1)},
      {"2 <> 2", Int(0)},
      {"1 < 2", Int(1)},
      // AND binds tighter than comparisons: (2 > (3 AND 1)) > 0
      {"2 > 3 AND 1 > 0", Int(1)},
      {"(2 > 3) AND (1 > 0)", Int(0)},
      {"(3 > 2) AND (1 > 0)", Int(1)},
      {"(1>0) AND(2>1)", Int(1)},  // the word operator takes only its word
      {"(1 > 2) OR (2 > 1)", Int(1)},
      {"(1 > 2) or (2 > 3)", Int(0)},
      {"6 AND 3", Int(2)},
      {"6 OR 3", Int(7)},
  });
}

// A comparison compares the whole sum on each of its sides, whatever mix of
// operators the sums hold; a product, a quotient or a whole-number operator
// inside a run of one level is one operand of that run, so the run groups
// as it would with the product's value written in its place.
TEST_F(ExprTest, AComparisonComparesTheWholeSumOnEachSide) {
  ExpectCases({
      {"5 = 2 * 3 - 1", Int(1)},
      {"6 = 2 * 3 - 1", Int(0)},
      {"7 < 2 * 3 + 100", Int(1)},
      {"107 < 2 * 3 + 100", Int(0)},
      {"[I] > [J] * 2 + 5", Int(1)},   // 7 > -1
      {"[I] > 2 * [I] - 8", Int(1)},   // 7 > 6
      {"[I] > 2 * [I] - 7", Int(0)},   // 7 > 7
      {"2 * 3 - 1 = 10 / 2 + 0", Int(1)},
      {"2 * 3 - 1 = 5", Int(1)},
      {"1 = 1 AND 1 OR 2", Int(0)},     // 1 = ((1 AND 1) OR 2)
      {"6 = 3 OR 2 * 3", Int(0)},       // 6 = (3 OR 6), that is 7
      {"7 = 3 OR 2 * 3", Int(1)},
      {"1 = 3 MOD 2 + 0", Int(1)},      // a whole number, as every comparison gives
      {"2 = 2 ^ 2 - 2", Int(1)},
      {"5 = 2 * 3 - 1 = 1", Int(1)},    // comparisons in a row: (5 = 5) = 1
      // A run after a comparison groups to the right as before: the product
      // counts as the operand it stands for.
      {"0 = 10 - 6 - 4", Int(0)},       // 10 - (6 - 4) is 8
      {"0 = 10 - 2 * 3 - 4", Int(0)},
      {"8 = 10 - 6 - 4", Int(1)},
      {"8 = 10 - 2 * 3 - 4", Int(1)},
      {"6 = 6 - 1 - 1", Int(1)},
      {"2 * 3 = 6 - 1 - 1", Int(1)},
      {"0 - 1 = 3 - 4 - 5", Int(0)},    // -1 = 3 - (4 - 5)
      {"1 = 8 / 2 / 2 - 1", Int(0)},    // 8 / (2 / 2) - 1 is 7
      // ... and so does a run after a looser operator without a comparison.
      {"1 * 1 + 24 / 4 / 2", Flt(13)},
      {"8 / 2 - 1 / 2 / 2", Flt(3)},
      // The kept rules.
      {"1 = 10 - 3 - 2", Int(0)},
      {"10 - 3 - 2", Flt(5)},
      {"1 + 24 / 4 / 2", Flt(13)},
      {"2 * 3 - 1 - 1", Flt(4)},
      {"1 + 2 * 3 - 4", Flt(3)},
      {"2 * 3 - 1", Flt(5)},
      // An operator that ends the text empties the operand in front of it,
      // and only that one.
      {"0 = 2 * 3 -", Int(1)},
      {"1 + 2 * 3 -", Flt(7)},
      {"0 = 2 + 3 *", Int(0)},
      {"2 = 2 + 3 *", Int(1)},
      {"2 = 2 + 3 -", Int(1)},
      {"'ab' = 'ab' + 'c' *", Int(1)},
      {"2 + 3 *", Flt(2)},
      {"1 + 2 * 3 *", Flt(1)},
      {"7 = 1 + 2 * 3 + 4 *", Int(1)},
  });
  EXPECT_EQ(ErrorOf("5 = 2 * 3 - 'x'"), "Tipo di dati incompatibili nell'espressione: 5 = 2 * 3 - 'x'");
  EXPECT_EQ(ErrorOf("1 + (5 = 2 * 3 - 'x') * 2"), "Tipo di dati incompatibili nell'espressione: 5 = 2 * 3 - 'x') * 2");
  EXPECT_EQ(ErrorOf("5 = 2 * 3 - Z"), "Identificatore sconosciuto: 5 = 2 * 3 - Z");
}

TEST_F(ExprTest, NotAppliesToOneOperand) {
  ExpectCases({
      {"NOT 0", Int(1)},
      {"NOT 2", Int(0)},
      {"NOT 0.4", Int(1)},
      {"NOT 0.5", Int(1)},  // rounded half to even: 0
      {"NOT 1.5", Int(0)},
      {"NOT (1 > 2)", Int(1)},
      {"NOT (2 > 1)", Int(0)},
      {"not 0", Int(1)},
      {"NOT [N]", Int(0)},
      {"NOT [C]", Int(1)},  // 0.15 rounds to 0
      {"NOT 0 + 1", Flt(2)},
      {"NOT -1", Int(0)},
      {"NOTA", Int(42)},  // an identifier, not NOT followed by A
  });
}

TEST_F(ExprTest, WholeNumberOperatorsRoundHalvesToEven) {
  ExpectCases({
      {"7 DIV 2", Int(3)},
      {"7 MOD 2", Int(1)},
      {"(0 - 7) MOD 2", Int(-1)},
      {"(0 - 7) DIV 2", Int(-3)},
      {"7.5 DIV 1", Int(8)},
      {"6.5 DIV 1", Int(6)},
      {"7 div 2", Int(3)},
      {"'7' MOD '4'", Int(3)},
  });
}

TEST_F(ExprTest, SignsAndPowers) {
  ExpectCases({
      {"-5", Flt(-5)},
      {"+4", Flt(4)},
      {"2 * -3", Flt(-6)},
      {"1 - -1", Flt(2)},
      {"2 ^ -1", Flt(0.5)},
      {"-2 ^ 2", Flt(-4)},
      {"-[I]", Int(-7)},
      {"2 ^ 3", Flt(8)},
      {"2 ^ 3 = 8", Int(1)},
      {"0 ^ 2", Flt(0)},
      {"(0-2) ^ 2", Flt(4)},
      {"(0-2) ^ 3", Flt(-8)},
      {"4 ^ 0.5", Flt(2)},
      {"10 ^ 2", Flt(100)},
  });
}

TEST_F(ExprTest, NumbersTextsAndValueRules) {
  ExpectCases({
      {"1.5", Flt(1.5)},  // a point whatever the regional separator
      {".5", Flt(0.5)},
      {"'It''s'", Txt("It's")},
      {"''", Txt("")},
      {"'a' + 'b'", Txt("ab")},
      {"'5' + 1", Flt(6)},
      {"'abc' < 'abd'", Int(1)},
      {"'a' = 'A'", Int(0)},
      {"'10' > 9", Int(1)},    // a text beside a number is a number
      {"'10' > '9'", Int(0)},  // two texts compare by character codes
      {"[I] + [J]", Int(4)},
      {"[I] * [J]", Int(-21)},
      {"[I] / [J] < 0", Int(1)},
      {"[MAXINT] + 1", Flt(2147483648.0)},  // widens when 32 bits do not hold it
      {"[MAXINT] * [MAXINT] > 0", Int(1)},
      {"[T] + [E]", Txt("abc")},
      {"[N] = [N]", Int(1)},
      {"[N] < 0", Int(1)},
      {"[N] = 0", Int(0)},
      {"[N] AND 0", Int(0)},
      {"[N] OR 2", Int(2)},
      {"[C] + [C] = 0.3", Int(1)},
      {"[a b + c]", Int(5)},
      {"ds.\"Field name\"", Txt("quoted")},
  });
  EXPECT_TRUE(Eval("[N] + 1").IsNull());
  EXPECT_TRUE(Eval("[N] MOD 2").IsNull());
  EXPECT_TRUE(Eval("[N] AND 1").IsNull());
  EXPECT_TRUE(Eval("").IsNull());
  EXPECT_EQ(Eval("[D] + 1").VarType(), varDate);
  EXPECT_TRUE(Eval("[D] - [D]").SameAs(Flt(0)));
}

TEST_F(ExprTest, MalformedInputThatIsAccepted) {
  EXPECT_TRUE(Eval("1 2").IsEmpty());
  EXPECT_TRUE(Eval("1 +").SameAs(Flt(1)));
  EXPECT_TRUE(Eval("1 + 2 *").SameAs(Flt(1)));
  EXPECT_TRUE(Eval("1 + -").SameAs(Flt(1)));
  EXPECT_TRUE(Eval("1) + (2").SameAs(Flt(1)));
  EXPECT_TRUE(Eval("1 + 2 3").SameAs(Flt(3)));
  EXPECT_TRUE(Eval(std::string_view("1 + 2\0 + 5", 10)).SameAs(Flt(3)));  // the text ends at NUL
}

TEST_F(ExprTest, ErrorTextsAndTheirSpacing) {
  struct ErrorCase {
    const char* text;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"(1", "Numero errato di parentesi nell'espressione : "},
      {"[a(b] + 1", "Numero errato di parentesi nell'espressione : "},
      {"   ", "Identificatore sconosciuto:    "},
      {"1,5", "Identificatore sconosciuto: 1,5"},
      {"()", "Identificatore sconosciuto: )"},
      {"2 * (3 + )", "Identificatore sconosciuto: 3 + )"},
      {"[Unclosed", "Identificatore sconosciuto: [Unclosed"},
      {"[X] + 1", "Identificatore sconosciuto: [X] + 1"},
      {"Z9", "Identificatore sconosciuto: Z9"},
      {"'x' * 2", "Tipo di dati incompatibili nell'espressione: 'x' * 2"},
      {"'x' + 1", "Tipo di dati incompatibili nell'espressione: 'x' + 1"},
      {"(1 + 'x') * 2", "Tipo di dati incompatibili nell'espressione: 1 + 'x') * 2"},
      {"1 / 0", "Tipo di dati incompatibili nell'espressione: 1 / 0"},
      {"7 DIV 0", "Tipo di dati incompatibili nell'espressione: 7 DIV 0"},
      {"[N] ^ 2", "Tipo di dati incompatibili nell'espressione: [N] ^ 2"},
      {"(0-8) ^ 0.5", "Tipo di dati incompatibili nell'espressione: (0-8) ^ 0.5"},
      {"0 ^ (0-1)", "Tipo di dati incompatibili nell'espressione: 0 ^ (0-1)"},
      {"10 ^ 400", "Tipo di dati incompatibili nell'espressione: 10 ^ 400"},
      {"1.2.3", "'1,2.3' non \xE8 un valore numerico con virgola valido"},
      {".", "',' non \xE8 un valore numerico con virgola valido"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST_F(ExprTest, OverflowingWholeNumbersFailInsteadOfTrapping) {
  names.values["MININT"] = Variant(int(-2147483647 - 1));
  EXPECT_EQ(ErrorOf("[MININT] DIV (0-1)"), "Tipo di dati incompatibili nell'espressione: [MININT] DIV (0-1)");
  EXPECT_TRUE(Eval("[MININT] MOD (0-1)").SameAs(Int(0)));
}

TEST_F(ExprTest, SilentErrorsGiveZeroForOperationsOnly) {
  SetSilentErrors(true);
  EXPECT_TRUE(Eval("'x' * 2").SameAs(Int(0)));
  EXPECT_TRUE(Eval("1 + 'x' * 2").SameAs(Flt(1)));
  EXPECT_EQ(ErrorOf("Unknown + 1"), "Identificatore sconosciuto: Unknown + 1");
  EXPECT_EQ(ErrorOf("BOOM + 1"), "kaboom");
}

TEST_F(ExprTest, CallbackReceivesNamesAndRawArguments) {
  struct CallCase {
    const char* text;
    const char* name;
    std::optional<std::vector<std::string>> params;
  };
  const CallCase cases[] = {
      {"F", "F", std::nullopt},
      {"F ()", "F", std::vector<std::string>{}},
      {"F(a, (b, c))", "F", std::vector<std::string>{"a", " (b, c)"}},
      {"F(,a)", "F", std::vector<std::string>{"a"}},  // an empty argument is dropped
      {"F('a,b', [x,y], \"q,r\")", "F", std::vector<std::string>{"'a,b'", " [x,y]", " \"q,r\""}},
      {"F(G(1, 2), 3)", "F", std::vector<std::string>{"G(1, 2)", " 3"}},
      {"F([a,b)], (1)", "F", std::vector<std::string>{"[a,b)]", " (1)"}},  // brackets protect
      {"[a b + c]", "a b + c", std::nullopt},
      {"ds.\"Field name\"", "ds.\"Field name\"", std::nullopt},
      {"_x#1.y", "_x#1.y", std::nullopt},
  };
  for (const CallCase& c : cases) {
    names.calls.clear();
    try {
      EvaluateExpression(c.text);
    } catch (const Exception&) {
      // unknown names are fine here: the calls are what is checked
    }
    ASSERT_EQ(names.calls.size(), 1u) << c.text;
    EXPECT_EQ(names.calls[0].name, c.name) << c.text;
    EXPECT_EQ(names.calls[0].params, c.params) << c.text;
  }
}

TEST_F(ExprTest, CallbackExceptionsPassUnchangedAndNestingWorks) {
  EXPECT_THROW(Eval("1 + BOOM"), EConvertError);
  EXPECT_TRUE(Eval("TWICE(1 + 2) + 1").SameAs(Flt(7)));
  EXPECT_TRUE(Eval("TWICE(TWICE([I]))").SameAs(Int(28)));
  SetValueCallback(nullptr);
  EXPECT_EQ(ErrorOf("[I]"), "Identificatore sconosciuto: [I]");
}

TEST_F(ExprTest, DepthIsLimitedWithAClearError) {
  std::string deep = std::string(100, '(') + "1" + std::string(100, ')');
  EXPECT_TRUE(Eval(deep).SameAs(Flt(1)));

  std::string tooDeep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(ErrorOf(tooDeep), ExprMessages::TooDeep);

  std::string nots;
  for (int i = 0; i < 100000; ++i) nots += "NOT ";
  EXPECT_EQ(ErrorOf(nots + "1"), ExprMessages::TooDeep);

  std::string signs = "1 + " + std::string(100000, '-') + "1";
  EXPECT_EQ(ErrorOf(signs), ExprMessages::TooDeep);

  // A run after a comparison nests one step per operand.
  std::string run = "1 =";
  for (int i = 0; i < 100000; ++i) run += " 1 +";
  EXPECT_EQ(ErrorOf(run + " 1"), ExprMessages::TooDeep);

  // Evaluations nested through the callback count too.
  EXPECT_EQ(ErrorOf("[SELF]"), ExprMessages::TooDeep);
  std::string calls;
  for (int i = 0; i < 10000; ++i) calls += "TWICE(";
  EXPECT_EQ(ErrorOf(calls + "1" + std::string(10000, ')')), ExprMessages::TooDeep);
  // ... and the count is back to zero afterwards.
  EXPECT_TRUE(Eval(deep).SameAs(Flt(1)));
}

// A sum of texts is their concatenation however long it runs, also where a
// value comes from a name (which keeps its own value) or the sum follows a
// comparison (and groups to the right).
TEST_F(ExprTest, ALongSumOfTextsIsTheirConcatenation) {
  std::string sum = "'ab'", want = "ab";
  for (int i = 1; i < 40000; ++i) {
    sum += i % 3 ? " + 'ab'" : " + T + E";
    want += i % 3 ? "ab" : "abc";
  }
  EXPECT_TRUE(Eval(sum).SameAs(Variant(want)));
  ExpectCases({
      {"T + 'x' + T", Txt("abcxabc")},
      {"'abc' = 'a' + 'b' + 'c'", Int(1)},
      {"'a' + ('b' + 'c') + ''", Txt("abc")},
      {"'1' + '2' + 3", Flt(15)},
      {"1 + '2' + '3'", Flt(6)},
  });
  EXPECT_TRUE(names.values["T"].SameAs(Txt("abc")));
  EXPECT_EQ(ErrorOf("T + 'x' + 1"), "Tipo di dati incompatibili nell'espressione: T + 'x' + 1");
}

// A callback that evaluates every argument of a call (first to last, or last
// to first), either the very text it was handed or a copy of it, and gives
// all it found as the call's value; it logs every outcome, failures
// included. P is 7; other names are unknown.
class ArgumentEvaluator : public TkdIdentifierCallback {
 public:
  void ResolveIdentifier(std::string_view name, const TStringList* params, Variant& value) override {
    if (name == "P") {
      value = Variant(7);
      return;
    }
    if (!params) return;
    AnsiString found = AnsiString(name) + std::to_string(params->Count()) + "(";
    for (int k = 0; k < params->Count(); ++k) {
      const AnsiString& text = (*params)[lastFirst ? params->Count() - 1 - k : k];
      const AnsiString copy = text;
      try {
        found += EvaluateExpression(byCopy ? std::string_view(copy) : std::string_view(text)).AsString();
      } catch (const Exception& e) {
        found += "!" + e.Message();
      }
      found += ";";
      log.push_back(found);
    }
    value = Variant(found + ")");
  }
  bool byCopy = false;
  bool lastFirst = false;
  std::vector<std::string> log;
};

// Arguments of calls nested in long texts are not scanned again at every
// level: what comes out is what scanning every copy afresh gives, on texts
// made to trip the parenthesis check and the argument split (quotes and
// brackets that protect parentheses and commas, arguments the check refuses,
// calls the split does not see, calls left open, deeper than allowed).
TEST(ExprNestedArguments, EvaluateAsTheirCopiesDo) {
  const std::string pad(300, ' ');
  std::vector<std::string> texts = {
      "F(" + pad + "F(1, F(2,, '3'), [x,(y], P) + F('(,', \"),(\", 'q''r')" + pad + ")",
      "F(" + pad + "F([a(], 1), F(')' + 'x'), F(\"(\" + 1))",
      "F(" + pad + "'[' + F(1, 2) + ']', F(3))",
      "F(" + pad + "F(1, F(2, F(3, ')'')'))))",
      "F(" + pad + "F(1 + P, (2, 3), , 4)" + pad + ", F" + pad + "(5))",
      // An argument after a bracket that hides a quote from the split: the
      // check counts its parentheses from its own start.
      "F([a'b]," + pad + "')' + 1)",
      // Calls whose arguments the split of the call around them does not
      // see as such, with groups that it leaves open or that close past the
      // argument they stand in.
      "F(G('['F(']'" + pad + "('')[))(]))",
      "F(" + pad + "X\"'\"('' + ']'']'X\"'\"" + pad + "))[[)]'['G((\"[(]),",
      "F(" + pad + "''[)]) + F(] + '''" + pad + "'['PF()[,'['G(",
      "F(" + pad + ") + [)]F(,\"G( + PX\"'\"" + pad + ",)P'['P]']'",
  };
  std::string chain;
  for (int i = 0; i < 60; ++i) chain += "F(" + std::string(10, ' ') + "'.', ";
  texts.push_back(chain + "P" + std::string(60, ')'));
  std::string tooDeep;
  for (int i = 0; i < 2000; ++i) tooDeep += "F(";
  texts.push_back(tooDeep + "1" + std::string(2000, ')'));
  // Token soup padded past the length from which arguments are kept.
  const char* tokens[] = {"F(", "G(", ")", ")", ",", "'", "\"", "[", "]", "(", " + ", "P", "1", "''", "'['", "[)]",
                          pad.c_str()};
  std::mt19937 rng(2024);
  for (int i = 0; i < 400; ++i) {
    std::string text = "F(" + pad;
    for (int n = int(rng() % 40); n > 0; --n) text += tokens[rng() % std::size(tokens)];
    texts.push_back(text);
  }

  ArgumentEvaluator evaluator;
  SetValueCallback(&evaluator);
  // Every outcome on the way, and the value or failure of the whole.
  auto outcome = [&](const std::string& text, bool byCopy) {
    evaluator.byCopy = byCopy;
    evaluator.log.clear();
    std::string result;
    try {
      result = EvaluateExpression(text).AsString();
    } catch (const Exception& e) {
      result = "!" + e.Message();
    }
    evaluator.log.push_back(result);
    return evaluator.log;
  };
  for (const std::string& text : texts) {
    for (bool lastFirst : {false, true}) {
      evaluator.lastFirst = lastFirst;
      ASSERT_EQ(outcome(text, false), outcome(text, true)) << text;
    }
  }
  SetValueCallback(nullptr);
}

// Token soup: whatever the input, evaluation ends with a value or one of the
// engine's exceptions, never a crash, a hang or anything else thrown.
TEST_F(ExprTest, ArbitraryInputEndsInAValueOrAnError) {
  const char* tokens[] = {"(", ")", "[", "]", "'", "\"", " ", "1", "2.5", ".", "-", "+", "*", "/", "^", "=",
                          "<", ">", "<>", "AND", "OR", "NOT ", "DIV", "MOD", "I", "T", "N", "TWICE(", ",", "D",
                          "O", "M", "\x80", "0", "F("};
  std::mt19937 rng(12345);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (int n = int(rng() % 24); n > 0; --n) text += tokens[rng() % std::size(tokens)];
    try {
      EvaluateExpression(text);
    } catch (const Exception&) {
    } catch (...) {
      ADD_FAILURE() << "unexpected exception for " << text;
    }
  }
}

TEST(ExprInstance, CreatedOnFirstUseAndFreedOnRequest) {
  TkdExpr::Free();
  EXPECT_EQ(TkdExpr::Existing(), nullptr);
  SetSilentErrors(true);
  ASSERT_NE(TkdExpr::Existing(), nullptr);
  EXPECT_TRUE(TkdExpr::Instance().SilentErrors);
  TkdExpr::Free();
  EXPECT_EQ(TkdExpr::Existing(), nullptr);
  EXPECT_FALSE(TkdExpr::Instance().SilentErrors);
  EXPECT_EQ(TkdExpr::Instance().ValueCallback, nullptr);
}

TEST(ExprValueRules, EmptyOperands) {
  const Variant empty;
  EXPECT_TRUE(ApplyExprOperator(ocAdd, empty, empty).IsEmpty());
  EXPECT_TRUE(ApplyExprOperator(ocAnd, empty, empty).IsEmpty());
  EXPECT_THROW(ApplyExprOperator(ocDivide, empty, empty), EZeroDivide);
  EXPECT_THROW(ApplyExprOperator(ocDiv, empty, empty), EZeroDivide);
  EXPECT_THROW(ApplyExprOperator(ocMod, empty, empty), EZeroDivide);
  EXPECT_TRUE(ApplyExprOperator(ocAdd, empty, Variant("a")).SameAs(Variant("a")));
  EXPECT_TRUE(ApplyExprOperator(ocAdd, empty, Variant(3)).SameAs(Variant(3)));
  EXPECT_TRUE(ApplyExprOperator(ocSubtract, Variant(2.5), empty).SameAs(Variant(2.5)));
  EXPECT_TRUE(ApplyExprOperator(ocEqual, empty, empty).SameAs(Variant(1)));
  EXPECT_TRUE(ApplyExprOperator(ocEqual, empty, Variant("")).SameAs(Variant(1)));
  EXPECT_TRUE(ApplyExprOperator(ocLess, empty, Variant(1)).SameAs(Variant(1)));
  EXPECT_TRUE(ApplyExprOperator(ocLess, Variant::Null(), empty).SameAs(Variant(1)));
}

TEST(ExprValueRules, MoneyStaysExact) {
  const Variant tenth(Currency{1000}), fifth(Currency{2000});
  EXPECT_TRUE(ApplyExprOperator(ocAdd, tenth, fifth).SameAs(Variant(Currency{3000})));
  EXPECT_TRUE(ApplyExprOperator(ocAdd, tenth, Variant(2)).SameAs(Variant(Currency{21000})));
  EXPECT_TRUE(ApplyExprOperator(ocMultiply, Variant(3), tenth).SameAs(Variant(Currency{3000})));
  // 0.0005 * 0.5 = 0.00025: back to four decimals, halves to even.
  EXPECT_TRUE(ApplyExprOperator(ocMultiply, Variant(Currency{5}), Variant(Currency{5000})).SameAs(Variant(Currency{2})));
  EXPECT_TRUE(ApplyExprOperator(ocMultiply, Variant(Currency{15}), Variant(Currency{5000})).SameAs(Variant(Currency{8})));
  EXPECT_EQ(ApplyExprOperator(ocAdd, tenth, Variant(0.5)).VarType(), varDouble);
  EXPECT_EQ(ApplyExprOperator(ocDivide, fifth, tenth).VarType(), varDouble);
  EXPECT_THROW(ApplyExprOperator(ocAdd, Variant(Currency{INT64_MAX}), tenth), EOverflow);
  EXPECT_TRUE(ApplyExprOperator(ocLess, tenth, Variant(1)).SameAs(Variant(1)));
}

TEST(ExprValueRules, DatesMoveByDaysAndDifferInDays) {
  const Variant d = Variant::FromDate(36526.0);
  EXPECT_TRUE(ApplyExprOperator(ocAdd, d, Variant(1)).SameAs(Variant::FromDate(36527.0)));
  EXPECT_TRUE(ApplyExprOperator(ocSubtract, d, Variant(0.5)).SameAs(Variant::FromDate(36525.5)));
  EXPECT_TRUE(ApplyExprOperator(ocSubtract, Variant::FromDate(36530.0), d).SameAs(Variant(4.0)));
  EXPECT_TRUE(ApplyExprOperator(ocMultiply, d, Variant(2)).SameAs(Variant(73052.0)));
  EXPECT_TRUE(ApplyExprOperator(ocGreater, d, Variant(36000)).SameAs(Variant(1)));
  EXPECT_TRUE(ApplyExprOperator(ocAdd, d, Variant::Null()).IsNull());
  // A text beside a date-time is read as one.
  EXPECT_TRUE(ApplyExprOperator(ocEqual, d, Variant("01/01/2000")).SameAs(Variant(1)));
}

TEST(ExprPower, ExactForWholeExponents) {
  EXPECT_EQ(ExprPower(2, 3), 8.0);
  EXPECT_DOUBLE_EQ(ExprPower(10, -2), 0.01);
  EXPECT_EQ(ExprPower(-3, 3), -27.0);
  EXPECT_EQ(ExprPower(0, 0), 1.0);
  EXPECT_THROW(ExprPower(-2, 0.5), EMathError);
  EXPECT_THROW(ExprPower(0, -1), EMathError);
  EXPECT_THROW(ExprPower(10, 400), EMathError);
}

}  // namespace
