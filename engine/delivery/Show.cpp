#include "engine/delivery/Show.h"

#include <QScopeGuard>
#include <algorithm>
#include <memory>

#include "engine/core/Diagnostics.h"
#include "engine/core/EngineState.h"
#include "engine/core/PrinterSettings.h"
#include "engine/core/ReportHost.h"
#include "engine/delivery/Preview.h"
#include "engine/fill/Build.h"
#include "engine/fill/ProgressForm.h"
#include "engine/pages/PreparedPages.h"
#include "platform/forms/Application.h"
#include "platform/printers/Printer.h"

int32_t ScaleToPrinter(int32_t layoutPixels, int32_t printerPpi) {
  const int64_t num = int64_t(layoutPixels) * printerPpi;
  int64_t q = num / 96;
  int64_t r = num % 96;
  if (r < 0) {
    r += 96;
    --q;
  }
  // r / 96 is the fraction above q: round up past a half, and at exactly a
  // half to the even neighbour.
  if (r * 2 > 96 || (r * 2 == 96 && (q & 1) != 0)) ++q;
  return int32_t(q);
}

std::vector<int> PrintSheetOrder(int first, int last, int copies, bool collate, bool reverse) {
  std::vector<int> order;
  if (last < first || copies <= 0) return order;
  const int n = last - first + 1;
  // The k-th page of the range in the order asked for.
  const auto page = [&](int k) { return reverse ? last - k : first + k; };
  order.reserve(size_t(n) * size_t(copies));
  if (collate) {
    for (int c = 0; c < copies; ++c)
      for (int k = 0; k < n; ++k) order.push_back(page(k));
  } else {
    for (int k = 0; k < n; ++k)
      for (int c = 0; c < copies; ++c) order.push_back(page(k));
  }
  return order;
}

namespace {

AnsiString TitledCaption(const char* caption, const AnsiString& title) {
  AnsiString text = caption;
  if (!title.empty()) text += " - " + title;
  return text;
}

// The device fields of a page's print area for the printer in use.
void SetPrinterPageSize(TkdPreparedPage& page) {
  TPrinter& printer = Printer();
  TkdPrintArea& area = page.PrintArea;
  area.DevOffsetX = printer.PhysicalOffsetX();
  area.DevOffsetY = printer.PhysicalOffsetY();
  area.DevPageHeight = ScaleToPrinter(area.PageHeight, printer.PixelsPerInchY());
  area.DevPageWidth = ScaleToPrinter(area.PageWidth, printer.PixelsPerInchX());
}

}  // namespace

void ShowBuiltReport(TkdReportHost& report) {
  if (EngineJobRunning()) return;
  const auto clearError = qScopeGuard([] { Engine().BuildErrorFlag = 0; });
  const bool built = PrepareReportPages(report);
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag)
    ReportDiagnostic(TkdDiagnosticLevel::Error, engine.BuildErrorText, ShowTexts::ErrorCaption);
  else if (built || report.PreparedPages()->Count() > 0)
    // A build that failed with nothing to show (the progress dialog has
    // shown why) opens no empty preview.
    OpenPreviewWindow(report);
  report.PreparedPages()->Clear();
}

void OpenPreviewWindow(TkdReportHost& report) {
  EngineState& engine = Engine();
  engine.PrintingToPrinter = 0;
  if (!engine.PreviewClass) throw Exception(ShowTexts::NoPreviewClass);
  TkdPreview* window = engine.PreviewClass(nullptr);
  if (!window) throw Exception(ShowTexts::NoPreviewClass);
  engine.PreviewList.push_back(window);
  try {
    window->SetCaption(TitledCaption(ShowTexts::PreviewCaption, report.Title));
    window->ShowPreparedPages(&report);
  } catch (...) {
    // A window that could not be shown is not left behind; one that was
    // hidden has left the list and releases itself.
    auto& list = engine.PreviewList;
    if (std::find(list.begin(), list.end(), window) != list.end() && !window->isVisible()) delete window;
    throw;
  }
}

void PrintPreparedPages(TkdReportHost& report, int firstPage, int lastPage, int copies, bool collate, bool reverse) {
  if (EngineJobRunning()) return;
  TEngineJobGuard job;
  const auto clearTerminated = qScopeGuard([&report] { report.Terminated = false; });
  report.Terminated = false;
  report.PrintFirstPage = firstPage;
  report.PrintLastPage = lastPage;
  report.PrintCopies = copies;
  report.PrintCollate = collate;
  report.PrintReverse = reverse;
  TProgressForm* form = Engine().ProgressForm;
  if (report.OnProgress || !report.ShowProgress || !form) {
    Application().ProcessMessages();
    RunPrintJob(report);
    return;
  }
  form->SetCaption(TitledCaption(ProgressTexts::BuildCaption, report.Title));
  form->StepText = ProgressTexts::PrintStep;
  form->SetLabelText(form->StepText);
  form->OnStart = [&report](TObject*) { RunPrintJob(report); };
  Application().ProcessMessages();
  form->RunModal(&report);
}

void RunPrintJob(TkdReportHost& report) {
  // The dialog closes when the job ends, also when it fails: its loop shows
  // the error first.
  const auto closeDialog = qScopeGuard([] {
    if (TProgressForm* form = Engine().ProgressForm) form->SetModalResult(mrOk);
  });
  Application().ProcessMessages();
  PrintPageRange(report, report.PrintFirstPage, report.PrintLastPage, report.PrintCopies, report.PrintCollate,
                 report.PrintReverse);
}

void PrintPageRange(TkdReportHost& report, int firstPage, int lastPage, int copies, bool collate, bool reverse) {
  EngineState& engine = Engine();
  if (!engine.PreviewClass) throw Exception(ShowTexts::NoPreviewClass);
  // The window only draws pages; it is never shown nor listed.
  std::unique_ptr<TkdPreview> window(engine.PreviewClass(&report));
  if (!window) throw Exception(ShowTexts::NoPreviewClass);
  window->Report = &report;

  TPrinter& printer = Printer();
  TPrinterSettings& settings = PrinterSettings();
  const auto jobEnd = qScopeGuard([] { Engine().PrintingToPrinter = 0; });
  settings.SetPrinterIndex(printer.PrinterIndex());
  engine.PrintingToPrinter = 1;

  bool proceed = true;
  if (report.OnBeforePrint) report.OnBeforePrint(proceed);
  if (!proceed) return;

  engine.CurrentReport = &report;
  settings.AttachPrinter(&printer);
  TkdEMFPages& pages = *report.PreparedPages();
  // Nothing to print on: no job at all.
  if (pages.Count() == 0) return;

  const int first = std::max(firstPage - 1, 0);
  const int last = std::min(lastPage - 1, pages.Count() - 1);
  const std::vector<int> sheets = PrintSheetOrder(first, last, copies, collate, reverse);
  // A range with no page in it (from 3 to 2, or past the last page) prints
  // no sheet: no job is started, so no blank sheet and no file come out.
  if (sheets.empty()) {
    if (report.OnAfterPrint) report.OnAfterPrint();
    return;
  }

  // The printer starts on the paper of the first sheet, applied even when
  // the settings hold it already: the printer may have been set otherwise
  // since, by the print dialog or by an earlier job.
  TkdPreparedPage& firstPrepared = *pages.Pages(sheets.front());
  if (settings.SamePaper(firstPrepared.PaperSize, firstPrepared.PaperWidth, firstPrepared.PaperHeight,
                         firstPrepared.Orientation))
    settings.ApplyPaper();
  else
    settings.SetPaper(firstPrepared.PaperSize, firstPrepared.PaperWidth, firstPrepared.PaperHeight,
                      firstPrepared.Orientation);
  settings.FillPrintArea(firstPrepared.PrintArea);
  SetPrinterPageSize(firstPrepared);

  printer.SetTitle(ShowTexts::JobTitlePrefix + (report.Title.empty() ? AnsiString(ShowTexts::NoName) : report.Title));
  printer.BeginDoc();

  try {
    bool firstSheet = true;
    const int64_t total = int64_t(sheets.size());
    for (size_t s = 0; s < sheets.size(); ++s) {
      const int index = sheets[s];
      TkdPreparedPage& page = *pages.Pages(index);
      const bool otherPaper =
          !settings.SamePaper(page.PaperSize, page.PaperWidth, page.PaperHeight, page.Orientation);
      if (otherPaper && !printer.CanChangePaperWhilePrinting()) {
        // A device that keeps one paper per job gets a new job, with the
        // same title, for each change.
        printer.EndDoc();
        settings.SetPaper(page.PaperSize, page.PaperWidth, page.PaperHeight, page.Orientation);
        printer.BeginDoc();
      } else {
        // The paper set now is the next sheet's.
        if (otherPaper) settings.SetPaper(page.PaperSize, page.PaperWidth, page.PaperHeight, page.Orientation);
        if (!firstSheet) printer.NewPage();
      }
      settings.FillPrintArea(page.PrintArea);
      SetPrinterPageSize(page);
      const TkdPrintArea& area = page.PrintArea;
      const TRect rect(-area.DevOffsetX, -area.DevOffsetY, area.DevPageWidth - area.DevOffsetX,
                       area.DevPageHeight - area.DevOffsetY);
      window->DrawPage(printer.Canvas().Handle(), index, rect);
      ShowBuildProgress(report, index + 1);
      Application().ProcessMessages();
      firstSheet = false;

      if (report.OnProgress) report.OnProgress(int((int64_t(s) + 1) * 100 / total));
      if (report.Terminated) {
        printer.Abort();
        return;
      }
    }
    printer.EndDoc();
  } catch (...) {
    // The job is given up, and whoever printed hears why.
    if (printer.Printing()) printer.Abort();
    throw;
  }
  if (report.OnAfterPrint) report.OnAfterPrint();
}
