// The built-in functions of the expression language: text, number,
// conversion, money and logic functions, in a table keyed by the upper-cased
// name with the number of arguments each takes. A call receives the raw
// argument texts and evaluates only the ones it needs, in its own order,
// through a context that the report supplies.
#pragma once

#include <span>
#include <string_view>

#include "platform/system/AnsiString.h"
#include "platform/system/Currency.h"
#include "platform/system/Lists.h"
#include "platform/system/Variant.h"

// What a function may ask of the report that calls it.
class TkdFunctionContext {
 public:
  virtual ~TkdFunctionContext() = default;
  // The value of one argument text; by default the shared parser's.
  virtual Variant Evaluate(const AnsiString& text);
  // True while the report registers its aggregates before the first page; IF
  // then evaluates both branches, so that aggregates in either are registered.
  virtual bool RegisteringAggregates() const { return false; }
};

// Raises on anything that goes wrong (an argument the parser rejects, a value
// that does not convert, a result out of range); the caller records it.
using TkdBuiltinFunction = Variant (*)(const TStringList& args, TkdFunctionContext& context);

struct TkdFunctionInfo {
  std::string_view Name;  // upper case
  int ArgCount;
  TkdBuiltinFunction Call;
};

// Every built-in function, sorted by name.
std::span<const TkdFunctionInfo> BuiltinFunctions();
// The entry of an upper-cased name, nullptr when it is no built-in function.
const TkdFunctionInfo* FindBuiltinFunction(std::string_view upperName);

// The build-error texts of function calls. Each is followed by the upper-cased
// function name; the type error also by the argument texts (WrongParamTypesText).
namespace FunctionMessages {
inline constexpr const char* WrongParamCount = "E' stato inserito un numero di parametri errato per la funzione : ";
inline constexpr const char* WrongParamTypes = "Tipi di parametri errati nella funzione: ";
inline constexpr const char* InvalidParamFormat = "Formato parametri non valido nella funzione : ";
inline constexpr const char* StatisticInWrongBand =
    "Non \xE8" " possibile inserire in una banda non abilitata la funzione statistica : ";
inline constexpr const char* TextTooLong = "Testo risultante troppo lungo";
}  // namespace FunctionMessages

// "Tipi di parametri errati nella funzione: LN (0)": the name, a blank, and
// the argument texts as written, separated by commas, in parentheses.
AnsiString WrongParamTypesText(std::string_view upperName, const TStringList& args);

enum TkdFunctionOutcome {
  foNotBuiltin,  // no such built-in function: value untouched
  foDone,        // value holds the result
  foWrongCount,  // errorText holds the argument-count error; value empty
  foFailed,      // errorText holds the type error; value empty
};

// A whole call: finds the function, checks the argument count before any
// argument is evaluated, runs it and turns any failure into the error text
// the report records.
TkdFunctionOutcome CallBuiltinFunction(std::string_view upperName, const TStringList& args,
                                       TkdFunctionContext& context, Variant& value, AnsiString& errorText);

// Units of the system currency per euro, for the four conversion functions.
inline constexpr Currency EuroRate{19362700};
// The euro sign (cp1252) and a blank, in front of euro texts.
inline constexpr std::string_view EuroPrefix = "\x80 ";
// The longest text FILLSTR builds.
inline constexpr size_t MaxFillLength = size_t(1) << 20;

// Helpers of the functions, for the report's other users.
AnsiString RepeatString(int count, std::string_view s);  // "" for a count of 0 or less
// Every letter that does not follow a letter a-z/A-Z becomes a capital, every
// other one small; accented letters stay as they are ("l'ORA è 3pm" gives
// "L'Ora è 3Pm").
AnsiString ApplyPhraseCase(std::string_view s);
