// Showing and printing built pages: TkdReport::ShowReport (build, then the
// preview or the error box), ShowPreparedReport (a window of the registered
// preview class) and the print job (PrintPreparedReport, DoPrintReport),
// which sends a page range to the printer with copies, collation, each page
// on its own paper within the job and scaled to the printer's resolution.
// (The member functions are declared in Report.h.)
#pragma once

#include <cstdint>
#include <vector>

// Layout pixels (96 per inch) in printer pixels: pixels x ppi / 96, rounded
// to the nearest with ties to even.
int32_t ScaleToPrinter(int32_t layoutPixels, int32_t printerPpi);

// The sheets of a print job as 0-based page indexes, in print order: the
// range first..last printed copies times, whole range per copy when collated,
// each page copies times in a row otherwise; reverse runs the range from
// last to first. Empty for an empty range.
std::vector<int> PrintSheetOrder(int first, int last, int copies, bool collate, bool reverse = false);

// Texts of showing and printing.
namespace ShowTexts {
inline constexpr const char* ErrorCaption = "Errore";
inline constexpr const char* PreviewCaption = "Anteprima";
inline constexpr const char* JobTitlePrefix = "VortaReport- ";
inline constexpr const char* NoName = "Nessun nome";
inline constexpr const char* NoPreviewClass = "Nessuna finestra di anteprima registrata";
}  // namespace ShowTexts
