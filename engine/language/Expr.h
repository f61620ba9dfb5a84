// The report's expression language: numbers, quoted texts, parentheses,
// operators and NOT. Every name an expression holds (a field, a report value,
// a special value, a function call) goes to one identifier callback that the
// report supplies; the parser itself knows nothing about reports.
#pragma once

#include <string_view>

#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Lists.h"
#include "platform/system/Variant.h"

// Failures of the expression language itself (unbalanced parentheses, an
// unknown name, incompatible operands). Errors raised by the callback or by
// the number conversion pass unchanged.
VORTA_DECLARE_EXCEPTION(EExprError, Exception)

// The parser's own messages; the unknown-name and type-error texts are
// followed by the rest of the expression from where the failing level began.
namespace ExprMessages {
inline constexpr const char* WrongParentheses = "Numero errato di parentesi nell'espressione : ";
inline constexpr const char* UnknownIdentifier = "Identificatore sconosciuto: ";
inline constexpr const char* IncompatibleTypes = "Tipo di dati incompatibili nell'espressione: ";
inline constexpr const char* TooDeep = "Espressione troppo complessa: troppi livelli di annidamento";
}  // namespace ExprMessages

// Operator codes; the precedence level is the code divided by 10, so
// comparisons bind loosest, then the additive row, then the multiplicative
// row (power shares its level).
enum TkdExprOperator : int {
  ocNone = 0,
  ocEqual = 10,
  ocGreaterEqual = 11,
  ocGreater = 12,
  ocLessEqual = 13,
  ocNotEqual = 14,
  ocLess = 15,
  ocAdd = 100,
  ocSubtract = 101,
  ocOr = 102,
  ocPower = 1000,
  ocMultiply = 1001,
  ocDivide = 1002,
  ocAnd = 1003,
  ocMod = 1004,
  ocDiv = 1005,
};

// One operation on two expression values, with the language's value rules
// (empty, null, integers that widen to floats, money, date-times, texts).
// Raises on operands that do not fit (a text that is no number, a division by
// zero, a result beyond the float range). A truth result is the integer 1 or 0.
// The aggregates and the money functions compute with the same rules.
Variant ApplyExprOperator(TkdExprOperator op, const Variant& left, const Variant& right);

// The power operation: exact for whole exponents, defined for a zero or
// negative base only where the result is a real number; raises otherwise and
// when the result overflows.
double ExprPower(double base, double exponent);

// What the parser asks of whoever knows the names: store the value of Name in
// Value, or leave Value empty when the name is unknown (null and the empty
// text are values). Params is the list of raw argument texts when the name is
// followed by "(", nullptr otherwise; a name in square brackets never has one.
// An argument evaluated while the callback runs, as the very string of the
// list (not a copy), is known for the stretch of the expression it came from:
// its parentheses and the arguments of the calls inside it are then not
// scanned again. (Each level of calls still copies its arguments once.)
class TkdIdentifierCallback {
 public:
  virtual void ResolveIdentifier(std::string_view name, const TStringList* params, Variant& value) = 0;

 protected:
  ~TkdIdentifierCallback() = default;
};

// The engine-wide parser. Every parse state lives in the call, so the callback
// may evaluate further expressions while an outer evaluation runs.
class TkdExpr : public TObject {
 public:
  // The shared parser, created on first use; Free releases it (shut-down).
  static TkdExpr& Instance();
  static TkdExpr* Existing();  // nullptr when none has been created
  static void Free();

  // Raises EExprError (or the conversion error of a malformed number) with the
  // language's texts on failure.
  void Evaluate(std::string_view text, Variant& value) const;

  TkdIdentifierCallback* ValueCallback = nullptr;
  // When set, an operation on incompatible operands gives 0 instead of raising.
  bool SilentErrors = false;

  // How deep operands, operator runs and nested evaluations may go together;
  // deeper input raises TooDeep instead of exhausting the stack.
  static constexpr int MaxNesting = 500;
};

// The operations on the shared parser; each creates it when needed.
void SetValueCallback(TkdIdentifierCallback* callback);
void SetSilentErrors(bool flag);
void EvaluateExpression(std::string_view text, Variant& value);
Variant EvaluateExpression(std::string_view text);
