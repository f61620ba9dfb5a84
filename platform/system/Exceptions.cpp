/*
 * Implements UTF-8 what() for engine exceptions, message recovery from any std::exception, and
 * single-placeholder message formatting.
 */
#include "platform/system/Exceptions.h"

const char* Exception::what() const noexcept {
  try {
    // Kept in a mutable member so the returned pointer stays valid while the exception lives.
    utf8_ = AnsiToUtf8(message_);
  } catch (...) {
    return "Exception";
  }
  return utf8_.c_str();
}

AnsiString ExceptionMessage(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return Utf8ToAnsi(e.what());
}

void ThrowListIndexError(long long index) {
  throw EListError(FormatMessage(SysMessages::ListIndex, std::to_string(index)));
}

AnsiString FormatMessage(const char* pattern, std::string_view arg) {
  AnsiString p(pattern);
  size_t i = p.find("%s");
  if (i == AnsiString::npos) i = p.find("%d");
  if (i == AnsiString::npos) return p;
  // ListIndex with "7" gives "...fuori dai limiti (7)"; only the first placeholder is replaced.
  return p.substr(0, i) + AnsiString(arg) + p.substr(i + 2);
}
