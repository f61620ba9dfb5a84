// How the engine tells the user about a problem (a template that cannot be
// read, a data set or an object class it names that the program does not
// have, a build that ended in an error, an exception that reached the build
// or print dialog): the stages below the component never open a box
// themselves; they hand the message to the diagnostics handler. Without a
// handler of its own the engine shows the message in an OK box through the
// platform's message service (which tests replace).
#pragma once

#include <functional>

#include "platform/system/AnsiString.h"

class Exception;

enum class TkdDiagnosticLevel { Warning, Error };

// text: the message; caption: the box's title ("Attenzione", "Errore").
using TkdDiagnosticsHandler =
    std::function<void(TkdDiagnosticLevel level, const AnsiString& text, const AnsiString& caption)>;

// Replaces the handler; an empty one puts the message box back. Returns the
// handler it replaces.
TkdDiagnosticsHandler SetDiagnosticsHandler(TkdDiagnosticsHandler handler);

// Hands a message to the handler (or shows the box).
void ReportDiagnostic(TkdDiagnosticLevel level, const AnsiString& text, const AnsiString& caption);

// An exception that reached a job's dialog, as the class library's message
// loop would report it: the handler hears it as an error, with the message
// as the standard error box words it and the application's title; without
// a handler, that box. An EAbort is silent.
void ReportException(const Exception& e);
