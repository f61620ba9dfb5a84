// Showing and printing built pages: ShowBuiltReport (build, then the preview
// or the error box), OpenPreviewWindow (a window of the registered preview
// class) and the print job (PrintPreparedPages, PrintPageRange), which sends
// a page range to the printer with copies, collation, each page on its own
// paper within the job and scaled to the printer's resolution. The report
// component's ShowReport, ShowPreparedReport, PrintPreparedReport,
// PrintJobStep and DoPrintReport are these.
#pragma once

#include <cstdint>
#include <vector>

class TkdReportHost;

// Build, then the preview (or the error box); the prepared pages are freed
// afterwards. A failed build that left no pages opens no preview. Nothing
// while another build, print or export job runs.
void ShowBuiltReport(TkdReportHost& report);

// Opens a window of the registered preview class on the prepared pages.
void OpenPreviewWindow(TkdReportHost& report);

// Prints pages firstPage..lastPage (1-based, inclusive) under the progress
// dialog unless OnProgress is assigned or ShowProgress is off; reverse prints
// them last first. A range with no page in it prints no sheet. Nothing while
// another build, print or export job runs.
void PrintPreparedPages(TkdReportHost& report, int firstPage, int lastPage, int copies, bool collate,
                        bool reverse = false);

// The progress dialog's work routine while printing: the print job with the
// range the report holds (PrintFirstPage ...); the dialog closes when it ends.
void RunPrintJob(TkdReportHost& report);

// The print job itself.
void PrintPageRange(TkdReportHost& report, int firstPage, int lastPage, int copies, bool collate,
                    bool reverse = false);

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
