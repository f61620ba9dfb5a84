/*
 * Routes engine messages and exceptions to the engine-wide diagnostics handler when one is set,
 * and otherwise to the platform's message box or exception box.
 */
#include "engine/core/Diagnostics.h"

#include <utility>

#include "engine/core/EngineState.h"
#include "platform/forms/Application.h"
#include "platform/system/Exceptions.h"

TkdDiagnosticsHandler SetDiagnosticsHandler(TkdDiagnosticsHandler handler) {
  // std::exchange stores the new handler and returns the previous one in one step, so a caller can
  // put it back afterwards.
  return std::exchange(Engine().Diagnostics, std::move(handler));
}

void ReportDiagnostic(TkdDiagnosticLevel level, const AnsiString& text, const AnsiString& caption) {
  // A copy: the handler may put another in its place while it runs.
  if (const TkdDiagnosticsHandler handler = Engine().Diagnostics) {
    handler(level, text, caption);
    return;
  }
  Ui().MessageBox(text, caption, MB_OK | (level == TkdDiagnosticLevel::Error ? MB_ICONERROR : MB_ICONWARNING));
}

void ReportException(const Exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (const TkdDiagnosticsHandler handler = Engine().Diagnostics) {
    AnsiString text = e.Message();
    // A closing full stop is added when the last character sorts after '.', so "Disk full" becomes
    // "Disk full.", while a text ending in '.', '!' or a space is left as it is.
    if (!text.empty() && text.back() > '.') text += '.';
    handler(TkdDiagnosticLevel::Error, text, Application().Title);
    return;
  }
  Ui().ShowException(e);
}
