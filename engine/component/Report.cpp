/*
 * Implements the report component on top of TkdReportHost. The constructor creates the template
 * and prepared page containers, makes itself the engine's current report and the parser's value
 * callback, then calls Clear. Most other methods only forward *this to a stage function. Clear and
 * the destructor share one rule: Engine().CurrentReport must be this report while band objects and
 * data sources are freed. FileModifiedTime supplies the timestamps that LoadFromFile records and
 * CheckAutoLoad compares.
 */
#include "engine/component/Report.h"

#include <QDateTime>
#include <QFileInfo>

#include "engine/core/EngineState.h"
#include "engine/core/Values.h"
#include "engine/delivery/Export.h"
#include "engine/delivery/Show.h"
#include "engine/fill/Build.h"
#include "engine/fill/ProgressForm.h"
#include "engine/model/DataPaths.h"
#include "engine/model/DataSources.h"
#include "engine/model/Pages.h"
#include "engine/model/ReportTemplate.h"
#include "engine/model/Resolve.h"
#include "engine/model/TemplateIO.h"
#include "engine/pages/PreparedPages.h"
#include "engine/pages/PreparedReportFile.h"
#include "platform/system/Format.h"

TkdReport::TkdReport(TComponent* owner) : TkdReportHost(owner) {
  // Pages and EMFPages have to exist before Clear below, which empties both and adds the first
  // template page.
  Pages = std::make_unique<TkdPages>(this);
  EMFPages = std::make_unique<TkdEMFPages>(this);
  Engine().CurrentReport = this;
  SetValueCallback(this);
  Clear();
}

TkdReport::~TkdReport() {
  EngineState& engine = Engine();
  // Set to this even if another report is current, so components and data sources freed below
  // release themselves from this report's list.
  engine.CurrentReport = this;
  Values.reset();
  Data.reset();
  EMFPages.reset();
  Pages.reset();
  // The report's components go before the data-source list, as the
  // component's own destruction would free them, so that none of them finds
  // a stale list.
  FreeComponents();
  FreeDatasets();
  DataSources.reset();
  engine.CurrentReport = nullptr;
  // A destroyed report is never reached again through the engine or the parser.
  if (engine.MasterReport == this) engine.MasterReport = nullptr;
  // The callback is cleared only when a parser exists and still points at this report, leaving
  // another report's hook in place.
  if (TkdExpr* parser = TkdExpr::Existing(); parser && parser->ValueCallback == this) parser->ValueCallback = nullptr;
}

std::unique_ptr<TkdReportHost> TkdReport::NewReport(TComponent* owner) const {
  return std::make_unique<TkdReport>(owner);
}

void TkdReport::Clear() {
  EMFPages->Clear();
  {
    // Band objects release their data sources from the current report's list
    // as they are freed: that must be this report's list.
    EngineState& engine = Engine();
    TkdReportHost* saved = engine.CurrentReport;
    engine.CurrentReport = this;
    Pages->Clear();
    // The earlier current report is put back, so clearing one report does not change which report
    // the engine is working on.
    engine.CurrentReport = saved;
  }
  Pages->Add();
  Data->Clear();
  Values->Clear();
  InterleavePages = 0;
  InterleavedPageNumbers = 0;
  DoublePass = 0;
  TemplateFileName.clear();
  FreeDatasets();
}

void TkdReport::SetAutoLoad(const AnsiString& value) {
  if (value == autoLoad_) return;
  // Stored before loading so LoadFromFile sees a non-empty AutoLoad and records AutoLoadPath and
  // AutoLoadTime.
  autoLoad_ = value;
  if (!value.empty())
    LoadFromFile(value);
  else
    Clear();
}

void TkdReport::CheckAutoLoad() {
  if (autoLoad_.empty()) return;
  // A file that has vanished reads as 0, which differs from any nonzero recorded time, so a reload
  // is tried.
  if (FileModifiedTime(AutoLoadPath) != AutoLoadTime) LoadFromFile(AutoLoadPath);
}

void TkdReport::WriteDataProperty(TStream& stream) const {
  stream.WriteValue(int32_t(Data->Count()));
  for (int i = 0; i < Data->Count(); ++i) WriteShortString(stream, Data->Strings(i));
}

void TkdReport::ReadDataProperty(TStream& stream) {
  Data->Clear();
  const int32_t count = stream.ReadValue<int32_t>();
  // A zero or negative count leaves Data empty, as the loop body never runs.
  for (int32_t i = 0; i < count; ++i) Data->Add(ReadShortString(stream));
}

bool TkdReport::DataPropertyStored() const { return Data->Count() > 0; }

void TkdReport::LoadFromFile(const AnsiString& fileName) {
  const AnsiString name = ResolveTemplateFileName(*this, fileName);
  if (!autoLoad_.empty()) {
    AutoLoadPath = name;
    AutoLoadTime = FileModifiedTime(name);
  }
  {
    TFileStream stream(name, fmOpenRead);
    LoadFromStream(stream);
  }
  // The braces above close the file first. This line is reached only when the read returns
  // normally, so an exception from LoadFromStream leaves the previous TemplateFileName. Only the
  // name part, without its folder, is kept.
  TemplateFileName = ExtractFileName(name);
}

void TkdReport::LoadFromStream(TStream& stream) { LoadReportTemplate(*this, stream); }

void TkdReport::SaveToStream(TStream& stream) const { SaveReportTemplate(*this, stream); }

void TkdReport::LoadPreparedReport(const AnsiString& fileName) { LoadPreparedReportFile(*EMFPages, fileName); }

void TkdReport::SavePreparedReport(const AnsiString& fileName) { SavePreparedReportFile(*EMFPages, fileName); }

void TkdReport::DoProgress(int n) { ShowBuildProgress(*this, n); }

void TkdReport::DoBeginDoc() { BeginBuildPass(*this); }

void TkdReport::BindValues() { BindReportValues(*this); }

void TkdReport::FreeDatasets() { FreeReportDataSources(*this); }

bool TkdReport::PrepareReport() { return PrepareReportPages(*this); }

void TkdReport::BuildStep(TObject* /*sender*/) { RunBuildStep(*this); }

void TkdReport::DoBuildReport() { RunBuildPass(*this); }

void TkdReport::ShowReport() { ShowBuiltReport(*this); }

void TkdReport::ShowPreparedReport() { OpenPreviewWindow(*this); }

void TkdReport::PrintPreparedReport(int firstPage, int lastPage, int copies, bool collate, bool reverse) {
  PrintPreparedPages(*this, firstPage, lastPage, copies, collate, reverse);
}

void TkdReport::PrintJobStep(TObject* /*sender*/) { RunPrintJob(*this); }

void TkdReport::DoPrintReport(int firstPage, int lastPage, int copies, bool collate, bool reverse) {
  PrintPageRange(*this, firstPage, lastPage, copies, collate, reverse);
}

void TkdReport::ExportTo(TkdExportFilterClass filterClass, const AnsiString& fileName) {
  ExportPreparedPages(*this, filterClass, fileName);
}

void TkdReport::ExportPages(TObject* /*sender*/) { RunExportPages(*this); }

void TkdReport::ResolveIdentifier(std::string_view name, const TStringList* params, Variant& value) {
  ResolveReportIdentifier(*this, name, params, value);
}

TDateTime FileModifiedTime(const AnsiString& fileName) {
  const QFileInfo info(QString::fromStdString(AnsiToFileSystem(fileName)));
  if (!info.exists()) return 0;
  const QDateTime local = info.lastModified().toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  // The local calendar date and clock time are encoded separately and added, keeping the
  // milliseconds.
  return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}
