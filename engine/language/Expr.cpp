#include "engine/language/Expr.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/system/Format.h"

// ---------------------------------------------------------------------------
// Value rules

namespace {

enum class Kind { Empty, Null, Int, Float, Curr, Date, Text };

Kind KindOf(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return Kind::Empty;
    case varNull: return Kind::Null;
    case varInteger:
    case varBoolean: return Kind::Int;
    case varDouble: return Kind::Float;
    case varCurrency: return Kind::Curr;
    case varDate: return Kind::Date;
    case varString: return Kind::Text;
  }
  return Kind::Null;
}

bool IsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// A float that reaches a value must be a real number: overflow and invalid
// operations fail instead of carrying infinity or NaN into a page.
double Checked(double d) {
  if (std::isnan(d)) throw EInvalidOp(SysMessages::InvalidOp);
  if (std::isinf(d)) throw EOverflow(SysMessages::Overflow);
  return d;
}

double ToFloat(const Variant& v) { return Checked(v.AsDouble()); }

// Beside a date-time a text is read as a date-time, anything else as days.
double ToDays(const Variant& v) {
  if (v.VarType() == varString) return StrToDateTime(v.RawString());
  return ToFloat(v);
}

Variant IntOrFloat(int64_t v) { return IsInt32(v) ? Variant(int(v)) : Variant(double(v)); }

Variant FloatArith(TkdExprOperator op, double a, double b) {
  switch (op) {
    case ocAdd: return Variant(Checked(a + b));
    case ocSubtract: return Variant(Checked(a - b));
    case ocMultiply: return Variant(Checked(a * b));
    default:
      if (b == 0.0) throw EZeroDivide(SysMessages::ZeroDivide);
      return Variant(Checked(a / b));
  }
}

int64_t ToCurrencyRaw(const Variant& v) {
  return v.VarType() == varCurrency ? v.RawCurrency().Value : Currency::FromInt(v.AsInteger()).Value;
}

// Money keeps its exact fixed point through sums, differences and products;
// a quotient is a float.
Variant CurrencyArith(TkdExprOperator op, const Variant& l, const Variant& r) {
  int64_t a = ToCurrencyRaw(l), b = ToCurrencyRaw(r), out = 0;
  switch (op) {
    case ocAdd:
      if (__builtin_add_overflow(a, b, &out)) throw EOverflow(SysMessages::Overflow);
      return Variant(Currency{out});
    case ocSubtract:
      if (__builtin_sub_overflow(a, b, &out)) throw EOverflow(SysMessages::Overflow);
      return Variant(Currency{out});
    case ocMultiply: {
      __int128 p;
      if (l.VarType() != varCurrency || r.VarType() != varCurrency) {
        // Money times a whole number: no rounding.
        p = l.VarType() == varCurrency ? __int128(a) * (b / Currency::Scale) : __int128(a / Currency::Scale) * b;
      } else {
        // Money times money: back to four decimals, halves to even.
        __int128 full = __int128(a) * b;
        p = full / Currency::Scale;
        __int128 rem = full % Currency::Scale;
        __int128 twice = rem < 0 ? -rem * 2 : rem * 2;
        if (twice > Currency::Scale || (twice == Currency::Scale && (p & 1))) p += full < 0 ? -1 : 1;
      }
      if (p > std::numeric_limits<int64_t>::max() || p < std::numeric_limits<int64_t>::min())
        throw EOverflow(SysMessages::Overflow);
      return Variant(Currency{int64_t(p)});
    }
    default:
      return FloatArith(op, double(a) / Currency::Scale, double(b) / Currency::Scale);
  }
}

Variant Arithmetic(TkdExprOperator op, const Variant& l, const Variant& r) {
  Kind kl = KindOf(l), kr = KindOf(r);
  if (kl == Kind::Null || kr == Kind::Null) return Variant::Null();
  if (kl == Kind::Empty && kr == Kind::Empty) {
    if (op == ocDivide) throw EZeroDivide(SysMessages::ZeroDivide);
    return Variant();
  }
  auto textLike = [](Kind k) { return k == Kind::Text || k == Kind::Empty; };
  if (op == ocAdd && textLike(kl) && textLike(kr)) return Variant(l.AsString() + r.AsString());

  if (kl == Kind::Date || kr == Kind::Date) {
    double a = ToDays(l), b = ToDays(r);
    switch (op) {
      case ocAdd: return Variant::FromDate(Checked(a + b));
      case ocSubtract: {
        // The distance between two date-times is a number of days, a
        // date-time moved by a number is a date-time.
        bool twoDates = (kl == Kind::Date || kl == Kind::Text) && (kr == Kind::Date || kr == Kind::Text);
        double d = Checked(a - b);
        return twoDates ? Variant(d) : Variant::FromDate(d);
      }
      default: return FloatArith(op, a, b);
    }
  }
  if (kl == Kind::Text || kr == Kind::Text || kl == Kind::Float || kr == Kind::Float)
    return FloatArith(op, ToFloat(l), ToFloat(r));
  if (kl == Kind::Curr || kr == Kind::Curr) return CurrencyArith(op, l, r);

  int64_t a = l.AsInteger(), b = r.AsInteger();
  switch (op) {
    case ocAdd: return IntOrFloat(a + b);
    case ocSubtract: return IntOrFloat(a - b);
    case ocMultiply: return IntOrFloat(a * b);
    default:
      if (b == 0) throw EZeroDivide(SysMessages::ZeroDivide);
      return Variant(double(a) / double(b));
  }
}

Variant IntegerOp(TkdExprOperator op, const Variant& l, const Variant& r) {
  Kind kl = KindOf(l), kr = KindOf(r);
  if (kl == Kind::Null || kr == Kind::Null) {
    if (op == ocDiv || op == ocMod || (kl == Kind::Null && kr == Kind::Null)) return Variant::Null();
    // A known zero decides an AND, a known non-zero an OR; otherwise the
    // result is as unknown as the null.
    int other = (kl == Kind::Null ? r : l).AsInteger();
    if (op == ocAnd) return other == 0 ? Variant(0) : Variant::Null();
    return other != 0 ? Variant(other) : Variant::Null();
  }
  if (kl == Kind::Empty && kr == Kind::Empty) {
    if (op == ocDiv || op == ocMod) throw EZeroDivide(SysMessages::ZeroDivide);
    return Variant();
  }
  int32_t a = l.AsInteger(), b = r.AsInteger();
  switch (op) {
    case ocDiv:
      if (b == 0) throw EZeroDivide(SysMessages::ZeroDivide);
      if (b == -1 && a == std::numeric_limits<int32_t>::min()) throw EOverflow(SysMessages::Overflow);
      return Variant(int(a / b));
    case ocMod:
      if (b == 0) throw EZeroDivide(SysMessages::ZeroDivide);
      if (b == -1) return Variant(0);
      return Variant(int(a % b));
    case ocAnd: return Variant(int(a & b));
    default: return Variant(int(a | b));
  }
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

int OrderFloat(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) throw EInvalidOp(SysMessages::InvalidOp);
  return Order(a, b);
}

// -1, 0 or 1. Null equals only null and is below everything else.
int CompareValues(const Variant& l, const Variant& r) {
  Kind kl = KindOf(l), kr = KindOf(r);
  if (kl == Kind::Null || kr == Kind::Null) return kl == kr ? 0 : kl == Kind::Null ? -1 : 1;
  if (kl == Kind::Empty && kr == Kind::Empty) return 0;
  if (kl == Kind::Date || kr == Kind::Date) return OrderFloat(ToDays(l), ToDays(r));
  if ((kl == Kind::Text || kl == Kind::Empty) && (kr == Kind::Text || kr == Kind::Empty))
    return Order(CompareStr(l.AsString(), r.AsString()), 0);
  if (kl == Kind::Text || kr == Kind::Text || kl == Kind::Float || kr == Kind::Float)
    return OrderFloat(ToFloat(l), ToFloat(r));
  if (kl == Kind::Curr || kr == Kind::Curr) return Order(ToCurrencyRaw(l), ToCurrencyRaw(r));
  return Order(l.AsInteger(), r.AsInteger());
}

Variant Comparison(TkdExprOperator op, const Variant& l, const Variant& r) {
  int c = CompareValues(l, r);
  bool t = false;
  switch (op) {
    case ocEqual: t = c == 0; break;
    case ocGreaterEqual: t = c >= 0; break;
    case ocGreater: t = c > 0; break;
    case ocLessEqual: t = c <= 0; break;
    case ocNotEqual: t = c != 0; break;
    default: t = c < 0; break;
  }
  return Variant(t ? 1 : 0);
}

}  // namespace

double ExprPower(double base, double exponent) {
  Checked(base);
  Checked(exponent);
  if (base < 0 && exponent != std::trunc(exponent)) throw EInvalidOp(SysMessages::InvalidOp);
  if (base == 0 && exponent < 0) throw EZeroDivide(SysMessages::ZeroDivide);
  // pow is exact wherever the true result is a representable number, so
  // 2 ^ 3 is 8 and not a neighbour of it.
  return Checked(std::pow(base, exponent));
}

Variant ApplyExprOperator(TkdExprOperator op, const Variant& left, const Variant& right) {
  switch (op) {
    case ocEqual:
    case ocGreaterEqual:
    case ocGreater:
    case ocLessEqual:
    case ocNotEqual:
    case ocLess: return Comparison(op, left, right);
    case ocAdd:
    case ocSubtract:
    case ocMultiply:
    case ocDivide: return Arithmetic(op, left, right);
    case ocOr:
    case ocAnd:
    case ocMod:
    case ocDiv: return IntegerOp(op, left, right);
    case ocPower:
      if (left.IsNull() || right.IsNull()) throw EVariantError(SysMessages::InvalidVarCast);
      return Variant(ExprPower(ToFloat(left), ToFloat(right)));
    case ocNone: break;
  }
  return Variant();
}

// ---------------------------------------------------------------------------
// Parser

namespace {

int g_nesting = 0;  // operands, operator runs and evaluations in progress

class NestingGuard {
 public:
  NestingGuard() {
    if (g_nesting >= TkdExpr::MaxNesting) throw EExprError(ExprMessages::TooDeep);
    ++g_nesting;
  }
  ~NestingGuard() { --g_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

int Level(int code) { return code / 10; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsIdentStart(char c) { return IsLetter(c) || c == '_' || c == '#' || c == '"'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c) || c == '.'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The parentheses check: opening and closing parentheses outside quotes (a
// double and a single quote each toggle their flag) must be as many.
bool Balanced(std::string_view text) {
  bool dq = false, sq = false;
  size_t open = 0, close = 0;
  for (char c : text) {
    if (c == '"') dq = !dq;
    else if (c == '\'') sq = !sq;
    else if (!dq && !sq) {
      if (c == '(') ++open;
      else if (c == ')') ++close;
    }
  }
  return open == close;
}

// The arguments of a call: each one's start and end in the text, and where
// the text goes on after the call.
struct TArgumentSplit {
  std::vector<std::pair<size_t, size_t>> args;
  size_t next = 0;
};

// How the split of a call's arguments reads a text, a character at a time:
// a square bracket hides everything up to the next "]" (quotes included), and
// a quote hides commas and parentheses up to its partner. Next answers the
// character when it counts (a parenthesis or comma that splits), else 0.
class TArgumentScanner {
 public:
  char Next(char c) {
    if (bracket_) {
      if (c == ']') bracket_ = false;
      return 0;
    }
    if (c == '[') {
      bracket_ = true;
      return 0;
    }
    if (c == '"') {
      dq_ = !dq_;
      return 0;
    }
    if (c == '\'') {
      sq_ = !sq_;
      return 0;
    }
    return dq_ || sq_ ? 0 : c;
  }

 private:
  bool bracket_ = false, dq_ = false, sq_ = false;
};

// Splits at the commas of the outer level, from just after the call's "(" to
// the ")" that closes it or the end of the text. Square brackets protect
// everything up to the next "]", quotes protect commas and parentheses.
// Arguments keep their blanks; empty ones are dropped.
void SplitArguments(std::string_view text, size_t from, TArgumentSplit& out) {
  out.args.clear();
  int nesting = 1;
  TArgumentScanner scanner;
  size_t argStart = from;
  auto add = [&](size_t end) {
    if (end > argStart) out.args.emplace_back(argStart, end);
  };
  for (size_t p = from; p < text.size(); ++p) {
    const char c = scanner.Next(text[p]);
    if (c == '(') {
      ++nesting;
    } else if (c == ')') {
      if (--nesting == 0) {
        add(p);
        out.next = p + 1;
        return;
      }
    } else if (c == ',' && nesting == 1) {
      add(p);
      argStart = p + 1;
    }
  }
  add(text.size());
  out.next = text.size();
}

// A call's argument texts go to the callback, which evaluates them again as
// expressions of their own; the argument of a call nested in an argument is
// a stretch of that stretch, and so on down. Scanned afresh at every level, a
// text of calls nested a few hundred deep would be read char by char twice
// per level (the parentheses check, then the split), on top of the copy of
// its arguments that each level makes for the callback. So, for a long text,
// what the scans of one outermost text find is kept:
// the parentheses balance up to every position, and for every call where its
// arguments end and where their commas are. An argument that the callback
// evaluates is recognised as the stretch of the text it was copied from.
class TTextIndex {
 public:
  explicit TTextIndex(std::string_view text) : text_(text) {}
  std::string_view Text() const { return text_; }

  // The parentheses check of the stretch [from, to): the parentheses outside
  // quotes counted from its start, read off the balances of every quote
  // state kept for the whole text.
  bool Balanced(size_t from, size_t to) {
    if (balance_.empty()) CountBalances();
    const uint8_t state = balance_[from].state;
    return balance_[to].of[state] == balance_[from].of[state];
  }

  // The split of a call's arguments from just after its "(", within the
  // stretch of the text that ends at end: as SplitArguments gives it.
  void Split(size_t from, size_t end, TArgumentSplit& out) {
    const Group& g = Scan(from);
    const bool closed = g.close != std::string_view::npos && g.close < end;
    const size_t stop = closed ? g.close : end;
    out.args.clear();
    size_t argStart = from;
    for (size_t comma : g.commas) {
      if (comma >= stop) break;
      if (comma > argStart) out.args.emplace_back(argStart, comma);
      argStart = comma + 1;
    }
    if (stop > argStart) out.args.emplace_back(argStart, stop);
    out.next = closed ? g.close + 1 : end;
  }

 private:
  // The arguments of a call: the ")" that closes them (npos: the text ends
  // first) and the commas that separate them.
  struct Group {
    size_t close = std::string_view::npos;
    std::vector<size_t> commas;
  };

  struct Balance {
    int32_t of[4];  // opening minus closing parentheses before here, per quote state
    uint8_t state;  // the quote state here: 1 inside double quotes, 2 inside single ones
  };

  void CountBalances() {
    balance_.resize(text_.size() + 1);
    Balance b{{0, 0, 0, 0}, 0};
    for (size_t p = 0; p < text_.size(); ++p) {
      balance_[p] = b;
      const char c = text_[p];
      if (c == '"') b.state ^= 1;
      else if (c == '\'') b.state ^= 2;
      else if (c == '(') ++b.of[b.state];
      else if (c == ')') --b.of[b.state];
    }
    balance_[text_.size()] = b;
  }

  // The split's scan from just after a "(" over the rest of the text, with
  // every quote and bracket flag off. Right after a "(" that the scan counts,
  // a scan starting there would see just what this one sees: so the groups
  // of the calls inside are kept on the way, and a call in an argument finds
  // its own arguments' ends kept already.
  const Group& Scan(size_t from) {
    if (auto it = groups_.find(from); it != groups_.end()) return it->second;
    struct Open {
      size_t from;
      std::vector<size_t> commas;
    };
    std::vector<Open> open;
    open.push_back({from, {}});
    TArgumentScanner scanner;
    for (size_t p = from; p < text_.size() && !open.empty(); ++p) {
      const char c = scanner.Next(text_[p]);
      if (c == '(') {
        open.push_back({p + 1, {}});
      } else if (c == ')') {
        groups_.emplace(open.back().from, Group{p, std::move(open.back().commas)});
        open.pop_back();
      } else if (c == ',') {
        open.back().commas.push_back(p);
      }
    }
    for (Open& o : open) groups_.emplace(o.from, Group{std::string_view::npos, std::move(o.commas)});
    return groups_.at(from);
  }

  std::string_view text_;
  std::vector<Balance> balance_;  // counted when first asked for
  std::unordered_map<size_t, Group> groups_;
};

class Parser;

// The call whose callback runs: its argument texts, and where each was taken
// from in the text of the parser that made them.
struct TActiveCall {
  const TStringList* params;
  Parser* parser;
  const std::vector<std::pair<size_t, size_t>>* args;
};
std::vector<TActiveCall> g_calls;

// Below this length an argument is scanned again when it is evaluated: that
// costs less than keeping what the scans found.
constexpr size_t kIndexedArgument = 256;

// NOT of one operand: 1 when it counts as zero, else 0.
int NotOf(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return 1;
    case varNull: return 0;
    case varBoolean: return v.RawBoolean() ? 0 : 1;
    case varInteger: return v.RawInteger() == 0 ? 1 : 0;
    case varCurrency: {
      // Rounded to a whole number, halves to even: only |x| <= 0.5 is zero.
      int64_t raw = v.RawCurrency().Value;
      return raw >= -Currency::Scale / 2 && raw <= Currency::Scale / 2 ? 1 : 0;
    }
    default:  // floats and date-times; a text must read as a number
      return std::nearbyint(ToFloat(v)) == 0 ? 1 : 0;
  }
}

class Parser {
 public:
  Parser(const TkdExpr& owner, std::string_view text) : owner_(owner), text_(text) {}
  // The stretch [from, to) of a text that an index keeps.
  Parser(const TkdExpr& owner, TTextIndex& index, size_t from, size_t to)
      : owner_(owner), text_(index.Text().substr(from, to - from)), index_(&index), base_(from) {}

  // One level: the whole text, or the inside of a parenthesis (whose closing
  // parenthesis it consumes). Its operators apply from left to right, each to
  // the running value and to the operand after it taken with every tighter
  // operator that follows (10 - 3 - 2 is 5, 1 + 2 * 3 - 4 is 3, and a
  // comparison compares the whole sums on its two sides). Where what follows
  // an operand is no operator of the language, the next operand is dropped
  // and the running value kept, except on the first step, where nothing is.
  Variant ParseExpression() {
    const size_t start = pos_;
    if (AtEnd()) return Variant::Null();
    Variant value = ParseFactor(start, false);
    int op = ReadOperator();
    for (bool first = true; !AtEnd() && text_[pos_] != ')'; first = false) {
      const int a = op;
      Variant right = Operand(a, Level(a) + 1, start, op);
      if (a != ocNone) value = Compute(a, std::move(value), right, start);
      else if (first) value = Variant();
    }
    if (!AtEnd()) ++pos_;  // the closing parenthesis
    return value;
  }

  // The index of the text this parser reads (made on first use), and where
  // its text begins in the index's.
  TTextIndex& Index() {
    if (!index_) {
      ownIndex_ = std::make_unique<TTextIndex>(text_);
      index_ = ownIndex_.get();
    }
    return *index_;
  }
  size_t Base() const { return base_; }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  void SkipBlanks() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32) ++pos_;
  }

  [[noreturn]] void Fail(const char* message, size_t levelStart) const {
    AnsiString m(message);
    m.append(text_.substr(levelStart));
    throw EExprError(std::move(m));
  }

  // An operation inside the guard: a failure is a type error, or 0 when
  // errors are silenced. A text to which a text (or nothing) is added grows
  // in place: a long sum of texts is not copied at every "+".
  Variant Compute(int op, Variant&& l, const Variant& r, size_t levelStart) const {
    try {
      if (op == ocAdd && l.VarType() == varString && (r.VarType() == varString || r.IsEmpty())) {
        AnsiString sum = std::move(l).TakeString();
        if (!r.IsEmpty()) sum.append(r.RawString());
        return Variant(std::move(sum));
      }
      Variant v = ApplyExprOperator(TkdExprOperator(op), l, r);
      if (v.VarType() == varBoolean) return Variant(v.RawBoolean() ? 1 : 0);
      return v;
    } catch (const std::exception&) {
      if (!owner_.SilentErrors) Fail(ExprMessages::IncompatibleTypes, levelStart);
      return Variant(0);
    }
  }

  void Resolve(std::string_view name, const TStringList* params, Variant& value) const {
    if (TkdIdentifierCallback* cb = owner_.ValueCallback) cb->ResolveIdentifier(name, params, value);
  }

  bool AtNot() const {
    return Upper(Peek()) == 'N' && Upper(Peek(1)) == 'O' && Upper(Peek(2)) == 'T' && !IsIdentChar(Peek(3));
  }

  // A sign binds to the operand after it when one follows; a sign with nothing
  // after it stays a dangling operator, which the level ignores.
  bool OperandAfterSign() const {
    size_t p = pos_ + 1;
    while (p < text_.size() && static_cast<unsigned char>(text_[p]) <= 32) ++p;
    return p < text_.size() && text_[p] != ')';
  }

  // One operand. signBinds: an operator stands right before it, so a sign
  // here belongs to the operand (2 * -3 is -6); at the start of a level a
  // sign is read as the operator of 0 and the operand after it.
  Variant ParseFactor(size_t levelStart, bool signBinds) {
    NestingGuard guard;
    Variant value;
    SkipBlanks();
    char c = Peek();
    if (c == '(') {
      ++pos_;
      value = ParseExpression();
    } else if (c == '.' || IsDigit(c)) {
      ReadNumber(value);
    } else if (c == '[') {
      ++pos_;
      size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos) {
        pos_ = text_.size();
      } else {
        std::string_view name = text_.substr(pos_, close - pos_);
        pos_ = close + 1;
        Resolve(name, nullptr, value);
      }
    } else if (c == '\'') {
      ReadText(value);
    } else if (AtNot()) {
      pos_ += 3;
      Variant operand = ParseFactor(levelStart, true);
      value = Variant(NotOf(operand));
    }
    if (value.IsEmpty()) {
      c = Peek();
      if (IsIdentStart(c)) {
        ReadIdentifier(value);
      } else if (c == '-' || c == '+') {
        if (signBinds && OperandAfterSign()) {
          ++pos_;
          Variant operand = ParseFactor(levelStart, true);
          value = Compute(c == '-' ? ocSubtract : ocAdd, Variant(0), operand, levelStart);
        } else {
          value = Variant(0);  // the sign is then read as an operator
        }
      }
    }
    if (value.IsEmpty()) Fail(ExprMessages::UnknownIdentifier, levelStart);
    return value;
  }

  // A run of digits and points, with the blanks after it, converted by the
  // platform after its first point becomes the regional decimal separator.
  void ReadNumber(Variant& value) {
    size_t b = pos_;
    while (pos_ < text_.size() && (text_[pos_] == '.' || IsDigit(text_[pos_]))) ++pos_;
    SkipBlanks();
    AnsiString s(text_.substr(b, pos_ - b));
    size_t point = s.find('.');
    if (point != AnsiString::npos) s[point] = FormatSettings().DecimalSeparator;
    value = Variant(StrToFloat(s));
  }

  // 'text', where two quotes in a row stand for one; an unclosed literal
  // runs to the end.
  void ReadText(Variant& value) {
    ++pos_;
    AnsiString s;
    for (;;) {
      size_t q = text_.find('\'', pos_);
      if (q == std::string_view::npos) {
        s.append(text_.substr(pos_));
        pos_ = text_.size();
        break;
      }
      s.append(text_.substr(pos_, q - pos_));
      pos_ = q + 1;
      if (Peek() != '\'') break;
      s += '\'';
      ++pos_;
    }
    value = Variant(std::move(s));
  }

  // A name with at most one double-quoted part, which ends it; "(" after it
  // makes it a call with its raw argument texts.
  void ReadIdentifier(Variant& value) {
    size_t b = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && IsIdentChar(text_[pos_])) ++pos_;
    if (Peek() == '"') {
      size_t close = text_.find('"', pos_ + 1);
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
    }
    std::string_view name = text_.substr(b, pos_ - b);
    SkipBlanks();
    if (Peek() != '(') {
      Resolve(name, nullptr, value);
      return;
    }
    ++pos_;
    TArgumentSplit split;
    if (index_) {
      index_->Split(base_ + pos_, base_ + text_.size(), split);
      for (auto& [from, to] : split.args) {
        from -= base_;
        to -= base_;
      }
      split.next -= base_;
    } else {
      SplitArguments(text_, pos_, split);
    }
    pos_ = split.next;
    TStringList params;
    for (const auto& [from, to] : split.args) params.Add(AnsiString(text_.substr(from, to - from)));
    // While the callback runs, the arguments it evaluates are known for
    // stretches of this text.
    g_calls.push_back({&params, this, &split.args});
    struct Done {
      ~Done() { g_calls.pop_back(); }
    } done;
    Resolve(name, &params, value);
  }

  // The operator at the position, or 0 (ocNone). A word operator takes only
  // its word; another word of that length starting with A, D, M or O is
  // passed over as no operator.
  int ReadOperator() {
    SkipBlanks();
    if (AtEnd()) return ocNone;
    size_t left = text_.size() - pos_;
    switch (text_[pos_]) {
      case '=': ++pos_; return ocEqual;
      case '+': ++pos_; return ocAdd;
      case '-': ++pos_; return ocSubtract;
      case '^': ++pos_; return ocPower;
      case '*': ++pos_; return ocMultiply;
      case '/': ++pos_; return ocDivide;
      case '>':
        if (Peek(1) == '=') { pos_ += 2; return ocGreaterEqual; }
        ++pos_;
        return ocGreater;
      case '<':
        if (Peek(1) == '=') { pos_ += 2; return ocLessEqual; }
        if (Peek(1) == '>') { pos_ += 2; return ocNotEqual; }
        ++pos_;
        return ocLess;
      case 'A': case 'a': case 'D': case 'd': case 'M': case 'm': {
        if (left < 3) { pos_ = text_.size(); return ocNone; }
        char w[3] = {Upper(text_[pos_]), Upper(text_[pos_ + 1]), Upper(text_[pos_ + 2])};
        pos_ += 3;
        std::string_view word(w, 3);
        if (word == "AND") return ocAnd;
        if (word == "MOD") return ocMod;
        if (word == "DIV") return ocDiv;
        return ocNone;
      }
      case 'O': case 'o': {
        if (left < 2) { pos_ = text_.size(); return ocNone; }
        bool isOr = Upper(text_[pos_ + 1]) == 'R';
        pos_ += 2;
        return isOr ? ocOr : ocNone;
      }
      default: return ocNone;
    }
  }

  // The operand after the operator a, with every operator after it whose
  // level is minLevel or tighter. A run of one level in it groups to the
  // right: after a looser operator, 10 - 3 - 2 is 10 - (3 - 2) and
  // 24 / 4 / 2 is 24 / (4 / 2); a tighter product inside the run is one of
  // its operands (10 - 2 * 3 - 4 is 10 - (2 * 3 - 4)). An operator that ends
  // the text makes the operand in front of it empty (1 + 2 * is 1 + empty),
  // and only that one: once it has, no operator is left to its callers
  // (2 = 2 + 3 * is 2 = 2 + empty).
  // next: the operator after the operand, which it leaves to its caller.
  // levelStart: where the level began, for the error texts.
  Variant Operand(int a, int minLevel, size_t levelStart, int& next) {
    NestingGuard guard;
    Variant value = ParseFactor(levelStart, a != ocNone);
    next = ReadOperator();
    while (Level(next) >= minLevel) {
      if (AtEnd()) {
        next = ocNone;
        return Variant();
      }
      const int b = next;
      Variant right = Operand(b, Level(b), levelStart, next);
      value = Compute(b, std::move(value), right, levelStart);
    }
    return value;
  }

  const TkdExpr& owner_;
  std::string_view text_;
  size_t pos_ = 0;
  TTextIndex* index_ = nullptr;  // none until an argument of a long text is evaluated
  std::unique_ptr<TTextIndex> ownIndex_;
  size_t base_ = 0;  // where text_ begins in the index's text
};

// The stretch of an indexed text that a text being evaluated was copied from:
// one of the arguments that the running call handed to the callback, as it
// was handed (the list is the callback's to read, not to change).
bool FindArgument(std::string_view text, TTextIndex*& index, size_t& from, size_t& to) {
  if (g_calls.empty() || text.size() < kIndexedArgument) return false;
  const TActiveCall& call = g_calls.back();
  for (int i = 0; i < call.params->Count(); ++i) {
    const AnsiString& arg = (*call.params)[i];
    if (arg.data() != text.data() || arg.size() != text.size()) continue;
    index = &call.parser->Index();
    from = call.parser->Base() + (*call.args)[size_t(i)].first;
    to = call.parser->Base() + (*call.args)[size_t(i)].second;
    return true;
  }
  return false;
}

TkdExpr* g_parser = nullptr;

}  // namespace

TkdExpr& TkdExpr::Instance() {
  if (!g_parser) g_parser = new TkdExpr;
  return *g_parser;
}

TkdExpr* TkdExpr::Existing() { return g_parser; }

void TkdExpr::Free() {
  delete g_parser;
  g_parser = nullptr;
}

void TkdExpr::Evaluate(std::string_view text, Variant& value) const {
  TTextIndex* index = nullptr;
  size_t from = 0, to = 0;
  if (FindArgument(text, index, from, to)) {
    // A stretch of a text read already (it holds no NUL).
    if (!index->Balanced(from, to)) throw EExprError(ExprMessages::WrongParentheses);
    NestingGuard guard;  // evaluations nested through the callback count too
    Parser parser(*this, *index, from, to);
    value = parser.ParseExpression();
    return;
  }
  // The text ends at its first NUL character.
  text = text.substr(0, text.find('\0'));
  if (!Balanced(text)) throw EExprError(ExprMessages::WrongParentheses);
  NestingGuard guard;
  Parser parser(*this, text);
  value = parser.ParseExpression();
}

void SetValueCallback(TkdIdentifierCallback* callback) { TkdExpr::Instance().ValueCallback = callback; }

void SetSilentErrors(bool flag) { TkdExpr::Instance().SilentErrors = flag; }

void EvaluateExpression(std::string_view text, Variant& value) { TkdExpr::Instance().Evaluate(text, value); }

Variant EvaluateExpression(std::string_view text) {
  Variant v;
  EvaluateExpression(text, v);
  return v;
}
