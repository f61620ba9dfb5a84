/*
 * Runs the expression language's built-in functions. A name table, sorted by name, gives each
 * function its exact argument count and a handler. CallBuiltinFunction finds the name by binary
 * search and checks the count before running the handler. Each handler evaluates the raw argument
 * texts it needs through the context, in its own order, and converts them with raising helpers.
 * Any std::exception from that becomes an outcome code with an error text, so the caller gets a
 * result rather than an exception.
 */
#include "engine/language/Functions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/language/Expr.h"
#include "engine/language/NumberWords.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

// Runs an argument text through the shared parser, so the names in it reach the same identifier
// callback as the outer expression.
Variant TkdFunctionContext::Evaluate(const AnsiString& text) { return EvaluateExpression(text); }

// The limit is tested by division, so count * size cannot overflow before the comparison. For
// example, count 3 and "ab" give "ababab".
AnsiString RepeatString(int count, std::string_view s) {
  AnsiString out;
  if (count <= 0 || s.empty()) return out;
  if (size_t(count) > MaxFillLength / s.size()) throw Exception(FunctionMessages::TextTooLong);
  out.reserve(size_t(count) * s.size());
  for (int i = 0; i < count; ++i) out.append(s);
  return out;
}

// Lowercases the text, then uppercases each ASCII letter that does not follow a letter: "l'ora
// DEL-sole" becomes "L'Ora Del-Sole".
AnsiString ApplyPhraseCase(std::string_view s) {
  AnsiString out = LowerCase(s);
  bool afterLetter = false;
  for (char& c : out) {
    if (!afterLetter && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    afterLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return out;
}

namespace {

// Argument conversions. Each raises when the value does not convert: a null
// is no number, a text must be one written with the regional separator.
double Number(const Variant& v) {
  // Rejects an infinite or undefined value as an invalid operation, so later arithmetic only ever
  // sees finite inputs.
  double d = v.AsDouble();
  if (!std::isfinite(d)) throw EInvalidOp(SysMessages::InvalidOp);
  return d;
}
int Integer(const Variant& v) { return v.AsInteger(); }
AnsiString Text(const Variant& v) { return v.AsString(); }
Currency Amount(const Variant& v) { return v.AsCurrency(); }

// Results must be real numbers: nothing infinite or undefined reaches a page.
Variant Real(double d) {
  if (std::isnan(d)) throw EInvalidOp(SysMessages::InvalidOp);
  if (std::isinf(d)) throw EOverflow(SysMessages::Overflow);
  return Variant(d);
}

// A whole number worked out in 64 bits: an integer when it fits 32 bits, a
// float beyond that.
Variant Whole(int64_t v) {
  // For example, 3000000000 does not fit 32 bits and comes back as the float 3e9.
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) return Variant(int(v));
  return Variant(double(v));
}

// x truncated towards zero, refused beyond the 64-bit range.
int64_t Trunc64(double x) {
  // The negated test also refuses NaN. The upper bound is exclusive because 2^63 is the first
  // double outside int64_t.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) throw EOverflow(SysMessages::Overflow);
  return int64_t(std::trunc(x));
}

// Each call evaluates the text again, so a handler that reads an argument twice evaluates it
// twice.
Variant Arg(const TStringList& args, int i, TkdFunctionContext& ctx) { return ctx.Evaluate(args[i]); }
double NumberArg(const TStringList& args, int i, TkdFunctionContext& ctx) { return Number(Arg(args, i, ctx)); }
AnsiString TextArg(const TStringList& args, int i, TkdFunctionContext& ctx) { return Text(Arg(args, i, ctx)); }

// The money format of the system, with negative amounts always laid out as
// symbol, blank, minus and amount. The regional settings are left untouched:
// the layout is set on a copy.
AnsiString FormatMoney(Currency c) {
  TFormatSettings fs = FormatSettings();
  fs.NegCurrFormat = 12;
  return CurrToStrF(c, ffCurrency, fs.CurrencyDecimals, fs);
}

// EuroPrefix followed by the amount with thousands separators and two decimals.
AnsiString EuroText(double amount) {
  AnsiString s(EuroPrefix);
  s += FloatToStrF(amount, ffNumber, 10, 2);
  return s;
}

// x in euro, rounded to cents (halves to even).
double EuroAmount(const Variant& x) {
  // Both steps go through the expression operators, so a text or money operand follows the
  // language's rules. If x divided by the rate is 12.345, then 1234.5 rounds to 1234 and the
  // result is 12.34.
  Variant v = ApplyExprOperator(ocDivide, x, Variant(EuroRate));
  v = ApplyExprOperator(ocMultiply, v, Variant(100));
  return double(RoundHalfEven(Number(v))) / 100.0;
}

Variant EuroTimesRate(const Variant& x) { return ApplyExprOperator(ocMultiply, x, Variant(EuroRate)); }

// --- the functions, in the order of the table below ------------------------

Variant FnAbs(const TStringList& a, TkdFunctionContext& c) { return Real(std::fabs(NumberArg(a, 0, c))); }
Variant FnArcTan(const TStringList& a, TkdFunctionContext& c) { return Real(std::atan(NumberArg(a, 0, c))); }

Variant FnCeil(const TStringList& a, TkdFunctionContext& c) {
  // When x is 2.5, t is 2 and the positive rest gives 3. When x is -2.5, t is -2 and the rest -0.5
  // keeps -2.
  double x = NumberArg(a, 0, c);
  int64_t t = Trunc64(x);
  return Whole(x - double(t) > 0 ? t + 1 : t);
}

Variant FnCopy(const TStringList& a, TkdFunctionContext& c) {
  // The position and count are evaluated before the text, so a callback sees the arguments in that
  // order.
  int from = Integer(Arg(a, 1, c));
  int count = Integer(Arg(a, 2, c));
  return Variant(Copy(TextArg(a, 0, c), from, count));
}

Variant FnCos(const TStringList& a, TkdFunctionContext& c) { return Real(std::cos(NumberArg(a, 0, c))); }

Variant FnEuro(const TStringList& a, TkdFunctionContext& c) { return Variant(EuroText(NumberArg(a, 0, c))); }

Variant FnEuroToMoney(const TStringList& a, TkdFunctionContext& c) {
  return Variant(FormatMoney(Amount(EuroTimesRate(Arg(a, 0, c)))));
}

Variant FnEuroToMoneyVal(const TStringList& a, TkdFunctionContext& c) { return EuroTimesRate(Arg(a, 0, c)); }

Variant FnExp(const TStringList& a, TkdFunctionContext& c) { return Real(std::exp(NumberArg(a, 0, c))); }

Variant FnFillStr(const TStringList& a, TkdFunctionContext& c) {
  // Argument 0 is the count and argument 1 the text to repeat.
  AnsiString s = TextArg(a, 1, c);
  int n = Integer(Arg(a, 0, c));
  return Variant(RepeatString(n, s));
}

Variant FnFloor(const TStringList& a, TkdFunctionContext& c) {
  // When x is -2.5, t is -2 and the negative rest gives -3. When x is 2.5 the result stays 2.
  double x = NumberArg(a, 0, c);
  int64_t t = Trunc64(x);
  return Whole(x - double(t) < 0 ? t - 1 : t);
}

Variant FnFormatDateTime(const TStringList& a, TkdFunctionContext& c) {
  // The date-time is argument 1, read as a plain number; argument 0 is the pattern.
  TDateTime d = NumberArg(a, 1, c);
  return Variant(FormatDateTime(TextArg(a, 0, c), d));
}

Variant FnFormatFloat(const TStringList& a, TkdFunctionContext& c) {
  double x = NumberArg(a, 1, c);
  return Variant(FormatFloat(TextArg(a, 0, c), x));
}

Variant FnFrac(const TStringList& a, TkdFunctionContext& c) {
  double x = NumberArg(a, 0, c);
  return Real(x - std::trunc(x));
}

Variant FnIf(const TStringList& a, TkdFunctionContext& c) {
  // While aggregates are being registered, all three arguments are evaluated and the fixed result
  // 1 is returned.
  if (c.RegisteringAggregates()) {
    // Both branches are seen, so aggregates in either get registered.
    Arg(a, 0, c);
    Arg(a, 1, c);
    Arg(a, 2, c);
    return Variant(1);
  }
  Variant cond = Arg(a, 0, c);
  // The condition holds only when it equals 1 under the language's equality; a condition of 2
  // picks the third argument. Only the chosen branch is evaluated.
  bool holds = ApplyExprOperator(ocEqual, cond, Variant(1)).RawInteger() == 1;
  return Arg(a, holds ? 1 : 2, c);
}

// Unlike TRUNC, the result stays a float: 3.7 gives 3.0.
Variant FnInt(const TStringList& a, TkdFunctionContext& c) { return Real(std::trunc(NumberArg(a, 0, c))); }

// Counts the characters of the text as stored, one per byte.
Variant FnLength(const TStringList& a, TkdFunctionContext& c) { return Variant(int(TextArg(a, 0, c).size())); }

Variant FnLn(const TStringList& a, TkdFunctionContext& c) {
  double x = NumberArg(a, 0, c);
  if (x <= 0) throw EInvalidOp(SysMessages::InvalidOp);
  return Real(std::log(x));
}

Variant FnLowerCase(const TStringList& a, TkdFunctionContext& c) { return Variant(LowerCase(TextArg(a, 0, c))); }

Variant FnMoney(const TStringList& a, TkdFunctionContext& c) { return Variant(FormatMoney(Amount(Arg(a, 0, c)))); }

Variant FnMoneyToEuro(const TStringList& a, TkdFunctionContext& c) {
  return Variant(EuroText(EuroAmount(Arg(a, 0, c))));
}

Variant FnMoneyToEuroVal(const TStringList& a, TkdFunctionContext& c) { return Variant(EuroAmount(Arg(a, 0, c))); }

Variant FnNameCase(const TStringList& a, TkdFunctionContext& c) {
  AnsiString s = LowerCase(TextArg(a, 0, c));
  // Only the first character is raised: "mARIO rossi" becomes "Mario rossi".
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return Variant(std::move(s));
}

Variant FnNumberToLetter(const TStringList& a, TkdFunctionContext& c) {
  return Variant(AmountToWords(Amount(Arg(a, 0, c))));
}

Variant FnPhraseCase(const TStringList& a, TkdFunctionContext& c) { return Variant(ApplyPhraseCase(TextArg(a, 0, c))); }

Variant FnPos(const TStringList& a, TkdFunctionContext& c) {
  AnsiString s = TextArg(a, 1, c);
  AnsiString sub = TextArg(a, 0, c);
  // Argument 0 is the text searched for and argument 1 the text searched in.
  return Variant(Pos(sub, s));
}

Variant FnPower(const TStringList& a, TkdFunctionContext& c) {
  // The exponent stays a Variant and only the base is converted, so the operator applies its own
  // rules to the exponent.
  Variant y = Arg(a, 1, c);
  double x = NumberArg(a, 0, c);
  // The same power as the ^ operator: exact for whole exponents.
  return ApplyExprOperator(ocPower, Variant(x), y);
}

Variant FnRound(const TStringList& a, TkdFunctionContext& c) {
  double x = NumberArg(a, 0, c);
  // Under that mode 2.5 gives 2 and 3.5 gives 4. The result is an integer, or a float beyond 32
  // bits.
  return Whole(Trunc64(std::nearbyint(x)));  // the default rounding mode: halves to even
}

Variant FnSin(const TStringList& a, TkdFunctionContext& c) { return Real(std::sin(NumberArg(a, 0, c))); }

Variant FnSqr(const TStringList& a, TkdFunctionContext& c) {
  double x = NumberArg(a, 0, c);
  return Real(x * x);
}

Variant FnSqrt(const TStringList& a, TkdFunctionContext& c) {
  double x = NumberArg(a, 0, c);
  if (x < 0) throw EInvalidOp(SysMessages::InvalidOp);
  return Real(std::sqrt(x));
}

Variant FnStr(const TStringList& a, TkdFunctionContext& c) {
  // Up to 15 significant digits in the general layout.
  return Variant(FloatToStrF(NumberArg(a, 0, c), ffGeneral, 15, 0));
}

Variant FnStrToDate(const TStringList& a, TkdFunctionContext& c) {
  return Variant::FromDate(StrToDate(TextArg(a, 0, c)));
}

Variant FnStrToTime(const TStringList& a, TkdFunctionContext& c) {
  return Variant::FromDate(StrToTime(TextArg(a, 0, c)));
}

Variant FnTrunc(const TStringList& a, TkdFunctionContext& c) { return Whole(Trunc64(NumberArg(a, 0, c))); }

Variant FnUpperCase(const TStringList& a, TkdFunctionContext& c) { return Variant(UpperCase(TextArg(a, 0, c))); }

// Reads the text with StrToFloat. Real then refuses an infinite or undefined result.
Variant FnVal(const TStringList& a, TkdFunctionContext& c) { return Real(StrToFloat(TextArg(a, 0, c))); }

// The entries must stay in ascending order by name (checked below), because the lookup is a binary
// search. Each count is matched exactly.
constexpr std::array<TkdFunctionInfo, 37> Table = {{
    {"ABS", 1, FnAbs},
    {"ARCTAN", 1, FnArcTan},
    {"CEIL", 1, FnCeil},
    {"COPY", 3, FnCopy},
    {"COS", 1, FnCos},
    {"EURO", 1, FnEuro},
    {"EUROTOMONEY", 1, FnEuroToMoney},
    {"EUROTOMONEYVAL", 1, FnEuroToMoneyVal},
    {"EXP", 1, FnExp},
    {"FILLSTR", 2, FnFillStr},
    {"FLOOR", 1, FnFloor},
    {"FORMATDATETIME", 2, FnFormatDateTime},
    {"FORMATFLOAT", 2, FnFormatFloat},
    {"FRAC", 1, FnFrac},
    {"IF", 3, FnIf},
    {"INT", 1, FnInt},
    {"LENGTH", 1, FnLength},
    {"LN", 1, FnLn},
    {"LOWERCASE", 1, FnLowerCase},
    {"MONEY", 1, FnMoney},
    {"MONEYTOEURO", 1, FnMoneyToEuro},
    {"MONEYTOEUROVAL", 1, FnMoneyToEuroVal},
    {"NAMECASE", 1, FnNameCase},
    {"NUMBERTOLETTER", 1, FnNumberToLetter},
    {"PHRASECASE", 1, FnPhraseCase},
    {"POS", 2, FnPos},
    {"POWER", 2, FnPower},
    {"ROUND", 1, FnRound},
    {"SIN", 1, FnSin},
    {"SQR", 1, FnSqr},
    {"SQRT", 1, FnSqrt},
    {"STR", 1, FnStr},
    {"STRTODATE", 1, FnStrToDate},
    {"STRTOTIME", 1, FnStrToTime},
    {"TRUNC", 1, FnTrunc},
    {"UPPERCASE", 1, FnUpperCase},
    {"VAL", 1, FnVal},
}};

constexpr bool ByName(const TkdFunctionInfo& x, const TkdFunctionInfo& y) { return x.Name < y.Name; }
static_assert(std::is_sorted(Table.begin(), Table.end(), ByName), "the lookup searches the table by name");

}  // namespace

std::span<const TkdFunctionInfo> BuiltinFunctions() { return Table; }

const TkdFunctionInfo* FindBuiltinFunction(std::string_view upperName) {
  // The name must already be upper case: "abs" finds nothing.
  auto it = std::lower_bound(Table.begin(), Table.end(), upperName,
                             [](const TkdFunctionInfo& f, std::string_view n) { return f.Name < n; });
  return it != Table.end() && it->Name == upperName ? &*it : nullptr;
}

// Gives the message, the name and the raw argument texts separated by commas. For example, a COPY
// call gives the message followed by "COPY (x,1,3)".
AnsiString WrongParamTypesText(std::string_view upperName, const TStringList& args) {
  AnsiString s(FunctionMessages::WrongParamTypes);
  s.append(upperName);
  s += " (";
  for (int i = 0; i < args.Count(); ++i) {
    if (i > 0) s += ',';
    s += args[i];
  }
  s += ')';
  return s;
}

TkdFunctionOutcome CallBuiltinFunction(std::string_view upperName, const TStringList& args,
                                       TkdFunctionContext& context, Variant& value, AnsiString& errorText) {
  const TkdFunctionInfo* f = FindBuiltinFunction(upperName);
  if (!f) return foNotBuiltin;
  // On a count mismatch no argument is evaluated, the value is left empty and the error text ends
  // with the name.
  if (args.Count() != f->ArgCount) {
    value = Variant();
    errorText = FunctionMessages::WrongParamCount;
    errorText.append(upperName);
    return foWrongCount;
  }
  try {
    value = f->Call(args, context);
    return foDone;
  } catch (const std::exception&) {
    value = Variant();
    errorText = WrongParamTypesText(upperName, args);
    return foFailed;
  }
}
