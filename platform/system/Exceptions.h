// One exception base for everything the engine records or shows. EAbort is
// the silent one: callers that show errors skip it.
#pragma once

#include <exception>
#include <string>

#include "platform/system/AnsiString.h"

class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const noexcept { return message_; }
  void SetMessage(AnsiString m) { message_ = std::move(m); }
  // what() is the message in UTF-8, for logs and test failures.
  const char* what() const noexcept override;
  // Class name as the standard error box would not show it; for diagnostics.
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  AnsiString message_;
  mutable std::string utf8_;
};

// The message of a failure, whatever its class: an Exception's own text, or
// the UTF-8 what() of any other brought to cp1252.
AnsiString ExceptionMessage(const std::exception& e);

#define VORTA_DECLARE_EXCEPTION(Name, Base)                              \
  class Name : public Base {                                             \
   public:                                                               \
    using Base::Base;                                                    \
    const char* ClassName() const noexcept override { return #Name; }    \
  };

// A silent exception: ends the operation without a message.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EAbort"; }
};

VORTA_DECLARE_EXCEPTION(EStreamError, Exception)
VORTA_DECLARE_EXCEPTION(EReadError, EStreamError)    // checked read past the end
VORTA_DECLARE_EXCEPTION(EWriteError, EStreamError)
VORTA_DECLARE_EXCEPTION(EFOpenError, EStreamError)   // file cannot be opened
VORTA_DECLARE_EXCEPTION(EFCreateError, EStreamError) // file cannot be created
VORTA_DECLARE_EXCEPTION(EConvertError, Exception)    // text that is no number or date
VORTA_DECLARE_EXCEPTION(EInvalidCast, Exception)     // object or variant of the wrong kind
VORTA_DECLARE_EXCEPTION(EVariantError, Exception)
VORTA_DECLARE_EXCEPTION(EListError, Exception)       // index out of range, duplicates refused
VORTA_DECLARE_EXCEPTION(EStringListError, EListError)
VORTA_DECLARE_EXCEPTION(EComponentError, Exception)  // invalid or duplicate component name
VORTA_DECLARE_EXCEPTION(EMathError, Exception)
VORTA_DECLARE_EXCEPTION(EZeroDivide, EMathError)
VORTA_DECLARE_EXCEPTION(EInvalidOp, EMathError)
VORTA_DECLARE_EXCEPTION(EOverflow, EMathError)
VORTA_DECLARE_EXCEPTION(EOutOfMemory, Exception)
VORTA_DECLARE_EXCEPTION(EInvalidGraphic, Exception)  // damaged picture or metafile data
VORTA_DECLARE_EXCEPTION(EPrinter, Exception)         // no printer, job errors
VORTA_DECLARE_EXCEPTION(EDatabaseError, Exception)   // data-set misuse

// The platform's own message texts (Italian, cp1252 bytes), kept in one place.
// A "%s" or "%d" stands where the offending value goes.
namespace SysMessages {
inline constexpr const char* StreamRead = "Errore di lettura dello stream";
inline constexpr const char* StreamWrite = "Errore di scrittura dello stream";
inline constexpr const char* ListIndex = "Indice della lista fuori dai limiti (%d)";
inline constexpr const char* DuplicateString = "La lista di stringhe non ammette duplicati";
inline constexpr const char* SortedListError = "Operazione non consentita su una lista ordinata";
inline constexpr const char* InvalidCast = "Conversione di tipo non valida";
inline constexpr const char* InvalidVarCast = "Conversione di tipo variant non valida";
inline constexpr const char* InvalidFloat = "'%s' non \xE8" " un valore numerico con virgola valido";
inline constexpr const char* InvalidInteger = "'%s' non \xE8" " un valore intero valido";
inline constexpr const char* InvalidDate = "'%s' non \xE8" " una data valida";
inline constexpr const char* InvalidTime = "'%s' non \xE8" " un'ora valida";
inline constexpr const char* InvalidDateTime = "'%s' non \xE8" " una data e ora valida";
inline constexpr const char* ZeroDivide = "Divisione per zero";
inline constexpr const char* InvalidOp = "Operazione in virgola mobile non valida";
inline constexpr const char* Overflow = "Overflow in virgola mobile";
inline constexpr const char* FOpen = "Impossibile aprire il file %s";
inline constexpr const char* FCreate = "Impossibile creare il file %s";
inline constexpr const char* InvalidName = "'%s' non \xE8" " un nome di componente valido";
inline constexpr const char* DuplicateName = "Esiste gi\xE0" " un componente chiamato %s";
}  // namespace SysMessages

// Puts arg in place of the first "%s" or "%d" of a message pattern.
AnsiString FormatMessage(const char* pattern, std::string_view arg);

// "List index out of bounds (7)".
[[noreturn]] void ThrowListIndexError(long long index);
