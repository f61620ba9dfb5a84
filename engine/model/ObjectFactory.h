// The object factory the template reader calls for every object record, and
// the registry of add-in object classes an application can plug in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/system/AnsiString.h"

class TkdReportHost;
class TkdView;

// A new object of the kind a template record is tagged with, made for the
// engine's current report and placed on no page:
// - 0 text, 1 picture, 2 band, 3 sub-report;
// - 10 an add-in object: the first registered class whose name equals
//   className exactly (case included); its ObjectKind becomes 10. When no
//   class of that name is registered, the user is told through the
//   diagnostics (an "Errore" box unless the application handles them) and
//   the operation ends with the silent EAbort;
// - any other kind: nullptr, without a message.
std::unique_ptr<TkdView> CreateObjectByKind(uint8_t kind, std::string_view className);

// Registers an add-in object class under its class name (as templates write
// it, e.g. "TkdChartView"); create makes a new object for a report. The
// class's objects name themselves and answer ClassName() with that name.
// False when the registry already holds its 32 entries.
bool RegisterAddInObject(const AnsiString& className,
                         std::function<std::unique_ptr<TkdView>(TkdReportHost* report)> create);

// The class name a template stores before an add-in object's record.
AnsiString AddInClassName(const TkdView& view);

namespace FactoryMessages {
inline constexpr const char* ErrorCaption = "Errore";
// Followed by the class name and ObjectNotFoundTail.
inline constexpr const char* ObjectNotFound = "Oggetto non trovato : ";
inline constexpr const char* ObjectNotFoundTail =
    ".\n\rUn componente avanzato presente nel report, \n\rnon \xE8 stato inserito nel programma che ne fa uso.";
}  // namespace FactoryMessages
