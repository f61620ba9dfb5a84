#include "engine/delivery/Export.h"

#include <exception>
#include <memory>
#include <string>

#include <QProgressBar>
#include <QScopeGuard>

#include "engine/core/ReportHost.h"
#include "engine/delivery/DeliveryState.h"
#include "engine/delivery/ExportProgressForm.h"
#include "engine/fill/Build.h"
#include "engine/pages/PreparedPages.h"
#include "platform/forms/Application.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/graphics/emf/Metafile.h"

bool RegisterExportFilter(TkdExportFilterClass filterClass, const AnsiString& description,
                          const AnsiString& fileMask) {
  std::vector<TkdExportFilterInfo>& registry = Engine().ExportFilterRegistry;
  if (!filterClass || int(registry.size()) >= MaxRegistryEntries) return false;
  registry.push_back({filterClass, description, fileMask});
  return true;
}

AnsiString ZeroPad(const AnsiString& text, int width) {
  if (int(text.size()) >= width) return text;
  AnsiString padded(size_t(width) - text.size(), '0');
  padded += text;
  return padded;
}

AnsiString ExportRunKey(int32_t x, int32_t y) { return ZeroPad(std::to_string(y), 10) + ZeroPad(std::to_string(x), 10); }

void CollectPageText(const TMetafile& metafile, TkdExportRuns& runs) {
  if (metafile.Empty()) return;
  EnumerateMetafile(metafile, [&runs](TEmfEnumContext& ctx, const TEmfRecord& rec) {
    if (rec.text) {
      const TEmfTextView& t = *rec.text;
      auto [it, added] = runs.try_emplace(ExportRunKey(t.reference.x, t.reference.y));
      if (added) {
        // The device state before the record: what earlier records selected.
        const TEmfPlayState& st = ctx.State();
        TkdExportRun& run = it->second;
        run.X = t.reference.x;
        run.Y = t.reference.y;
        run.Text = t.AnsiText();
        run.FontName = st.font.FaceName();
        run.Height = st.font.lfHeight;
        run.Color = TColor(st.textColor);
        run.Style = TFontStyles((st.font.lfWeight == 700 ? fsBold : 0) | (st.font.lfItalic ? fsItalic : 0) |
                                (st.font.lfUnderline ? fsUnderline : 0));
      }
    }
    ctx.Play();
    return true;
  });
}

namespace {

// The export through a new filter writing into stream: the filter's
// beginning, the build when there are no pages yet, and the export dialog
// with the page loop. The filter goes, and the report forgets it, before
// this returns or raises.
void ExportThroughFilter(TkdReportHost& report, TkdExportFilterClass filterClass, TStream& stream,
                         const AnsiString& fileName, const AnsiString& label) {
  EngineState& e = Engine();
  const auto forgetFilter = qScopeGuard([&report] { report.ExportFilter = nullptr; });
  std::unique_ptr<TkdExportFilter> filter = filterClass(stream);
  if (!filter) throw Exception("Filtro di esportazione mancante");
  report.ExportFilter = filter.get();
  filter->Report = &report;
  filter->FileName = fileName;

  if (!filter->BeginExport()) return;
  if (report.PreparedPages()->Count() == 0 && !PrepareReportWithinJob(report) && e.BuildErrorFlag) {
    // A failed build is not exported: its error goes to the caller instead,
    // as a failed build shows its error instead of the preview.
    const AnsiString text = e.BuildErrorText;
    e.BuildErrorFlag = 0;
    throw Exception(text);
  }

  auto form = std::make_unique<TProgressFilterForm>();
  TkdDeliveryState& delivery = DeliveryState();
  const auto forgetForm = qScopeGuard([&delivery] { delivery.ProgressFilterForm = nullptr; });
  delivery.ProgressFilterForm = form.get();
  form->SetLabelText(label);
  form->OnStart = [&report](TObject*) { RunExportPages(report); };
  delivery.ExportCancelled = 0;
  form->RunModal();
}

}  // namespace

void ExportPreparedPages(TkdReportHost& report, TkdExportFilterClass filterClass, const AnsiString& fileName) {
  EngineState& e = Engine();
  // One job at a time: an export asked for from a build or print handler
  // would read pages still being built or printed, and a build asked for
  // from the filter would free the pages being exported. Held to the end, so
  // that the filter's own calls are refused too.
  TEngineJobGuard job;
  if (!job.Active()) return;
  if (!filterClass) throw Exception("Filtro di esportazione mancante");

  AnsiString label;
  for (const TkdExportFilterInfo& info : e.ExportFilterRegistry) {
    if (info.FilterClass == filterClass) {
      label = info.Description;
      break;
    }
  }

  // The exported file is put in place on every way out, once the filter has
  // written its last bytes: an export that ends early (Cancel, an error)
  // still leaves what was written, and never half of an older file.
  TAtomicFileStream stream(fileName);
  try {
    ExportThroughFilter(report, filterClass, stream, fileName, label);
  } catch (...) {
    // The caller hears what ended the export; a failure to put the file in
    // place as well would only hide it.
    try {
      stream.Commit();
    } catch (const std::exception&) {
    }
    throw;
  }
  // A failure to put the file in place reaches the caller like any other
  // error of the export.
  stream.Commit();
}

void RunExportPages(TkdReportHost& report) {
  TkdEMFPages& pages = *report.PreparedPages();
  TkdExportFilter* filter = report.ExportFilter;
  if (!filter) return;
  const TkdDeliveryState& delivery = DeliveryState();
  TProgressFilterForm* form = delivery.ProgressFilterForm;

  TFont font;
  TkdExportRuns runs;
  if (form) {
    form->ProgressBar1()->setRange(0, pages.Count());
    form->ProgressBar1()->setValue(0);
  }
  for (int i = 0; i < pages.Count() && delivery.ExportCancelled == 0; ++i) {
    const TkdPreparedPage* page = pages.Pages(i);
    const TMetafile* metafile = page->Metafile.get();
    filter->BeginPage(metafile ? metafile->Width() : 0, metafile ? metafile->Height() : 0);
    runs.clear();
    if (metafile) CollectPageText(*metafile, runs);
    for (const auto& [key, run] : runs) {
      font.SetName(run.FontName);
      font.SetHeight(run.Height);
      font.SetStyle(run.Style);
      font.SetColor(run.Color);
      filter->AddText(run.X, run.Y, run.Text, font);
    }
    runs.clear();
    filter->EndPage();
    if (form) form->ProgressBar1()->setValue(i + 1);
    // Where a click on Cancel is seen.
    Application().ProcessMessages();
  }
  filter->EndExport();
  if (form) form->Close();
}
