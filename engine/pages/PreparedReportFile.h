// The prepared-report file (".kdp"): the report's prepared pages in their
// stream form (see PreparedPages.h), saved and opened by the preview's Save
// and Open commands and by TkdReport::SavePreparedReport and
// TkdReport::LoadPreparedReport.
#pragma once

#include "platform/system/AnsiString.h"

class TkdEMFPages;

// The extension a prepared report gets when its name has none.
inline constexpr const char* PreparedReportExtension = ".kdp";

// The name a prepared report is saved or opened under: a name with no point
// anywhere in it, folders included, gets ".kdp"; any other is kept as given.
AnsiString PreparedReportFileName(const AnsiString& fileName);

// The prepared pages as a prepared-report file; a name without any point
// gets ".kdp". Loading replaces the pages (bad input raises and keeps them);
// saving replaces the file whole.
void LoadPreparedReportFile(TkdEMFPages& pages, const AnsiString& fileName);
void SavePreparedReportFile(const TkdEMFPages& pages, const AnsiString& fileName);
