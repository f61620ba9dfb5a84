#include "engine/model/ReportTemplate.h"

#include <exception>

#include "engine/core/Diagnostics.h"
#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/model/DataSources.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/model/TemplateIO.h"
#include "platform/graphics/FontMetrics.h"

namespace {

// The metrics of the fonts the template's text objects draw with, looked up
// as soon as the template is read. The first lookup sets the font system up
// (its configuration and the font files are read), which would otherwise
// fall to the first build: the user would wait for it on the first report.
// Only a head start: a font that cannot be had fails the build as before,
// never the loading.
void LoadTemplateFonts(const TkdPages& pages) {
  for (int p = 0; p < pages.Count(); ++p) {
    const TkdPage& page = *pages.Pages(p);
    for (int i = 0; i < page.ObjectCount(); ++i) {
      const auto* memo = dynamic_cast<const TkdMemoView*>(page.Object(i));
      if (!memo) continue;
      try {
        FontMetrics().Get(memo->Font.GetLogFont());
      } catch (const std::exception&) {
      }
    }
  }
}

}  // namespace

void LoadReportTemplate(TkdReportHost& report, TStream& stream) {
  EngineState& engine = Engine();
  TkdPages& pages = *report.TemplatePages();
  // The objects made while reading belong to this report, and the band
  // objects freed with the old pages release their sources from its list.
  engine.CurrentReport = &report;
  const int64_t start = stream.Position();
  uint8_t version = 0;
  stream.ReadPlain(version);
  if (version < OldestTemplateVersion) {
    // No version byte: the stream is read again from where reading started.
    version = OldestTemplateVersion;
    stream.SetPosition(start);
  } else if (version > CurrentTemplateVersion) {
    version = CurrentTemplateVersion;
  }
  engine.LoadedVersion = version;
  pages.Clear();
  if (version >= 23) {
    try {
      ReadDataSourceBlock(report, stream);
    } catch (...) {
      // The error goes to the caller; the report keeps a page to work on.
      pages.Add();
      throw;
    }
  }
  try {
    pages.LoadFromStream(stream);
  } catch (...) {
    ReportDiagnostic(TkdDiagnosticLevel::Error, TemplateMessages::LoadFailed, TemplateMessages::ErrorCaption);
    FreeReportDataSources(report);
    pages.Clear();
    pages.Add();
    return;
  }
  if (version <= 22) CheckOldTemplateDataBands(report);
  LoadTemplateFonts(pages);
}

void SaveReportTemplate(const TkdReportHost& report, TStream& stream) {
  const TkdPages& pages = *report.TemplatePages();
  CheckPageIndexesWritable(pages);
  Engine().LoadedVersion = CurrentTemplateVersion;
  stream.WriteValue(CurrentTemplateVersion);
  WriteDataSourceBlock(report, stream);
  pages.SaveToStream(stream);
}
