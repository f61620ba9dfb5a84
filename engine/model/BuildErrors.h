// Build errors: the first failure of a build is recorded with the object,
// the band and the template page being built, and ends the build.
#pragma once

#include <exception>

#include "platform/system/AnsiString.h"

// Records a build error; only the first error of a build is kept. The text
// names the object, the band and the template page being built, and ends the
// build.
void ReportBuildError(const AnsiString& text);

// Records an exception that ended part of the build as the build error
// "Errore. " followed by its message (ReportBuildError).
void ReportBuildException(const std::exception& e);
