// A report's template as a whole, in its stream form: the version byte, the
// data-source block and the body (pages, objects, values). The report
// component's LoadFromStream and SaveToStream, and the build's backup of a
// template open in a designer, are these.
#pragma once

#include "platform/system/Streams.h"

class TkdReportHost;

// Reads a template from the stream's position: the template pages and their
// objects are replaced; data sources are added to the report's DataSources;
// values and Data are replaced by a values record; the header flags as far
// as the header is read. A body that cannot be read is reported as an error
// through the diagnostics ("Errore") and leaves the data sources freed and
// one empty page. An invalid data-source name raises to the caller, leaving
// one empty page. The report becomes the current one.
void LoadReportTemplate(TkdReportHost& report, TStream& stream);

// Writes the template at the stream's position in the current version and
// sets LoadedVersion to it.
void SaveReportTemplate(const TkdReportHost& report, TStream& stream);
