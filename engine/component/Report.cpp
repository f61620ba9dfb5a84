#include "engine/component/Report.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "engine/model/Band.h"
#include "engine/model/MemoView.h"
#include "engine/model/DataPaths.h"
#include "engine/core/EngineState.h"
#include "engine/model/Pages.h"
#include "engine/pages/PreparedPages.h"
#include "engine/fill/ProgressForm.h"
#include "engine/model/Resolve.h"
#include "engine/model/TemplateIO.h"
#include "engine/core/Values.h"
#include "engine/model/View.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/forms/Application.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/system/Format.h"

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

TkdFunctionLibrary::TkdFunctionLibrary() { List.SetSorted(true); }

TkdReport::TkdReport(TComponent* owner) : TComponent(owner) {
  pixelsPerInch_ = Screen().PixelsPerInch();
  DataSources = std::make_unique<TStringList>();
  DataSources->SetSorted(true);
  DataSources->SetCaseSensitive(false);
  DataSources->SetDuplicates(dupIgnore);
  Pages = std::make_unique<TkdPages>(this);
  EMFPages = std::make_unique<TkdEMFPages>(this);
  Data = std::make_unique<TStringList>();
  Values = std::make_unique<TkdValues>();
  Engine().CurrentReport = this;
  SetValueCallback(this);
  Clear();
}

TkdReport::~TkdReport() {
  EngineState& engine = Engine();
  engine.CurrentReport = this;
  Values.reset();
  Data.reset();
  EMFPages.reset();
  Pages.reset();
  // Owned components go before the data-source list, as the component's own
  // destruction would free them, so that none of them finds a stale list.
  while (ComponentCount() > 0) {
    TComponent* c = Components(ComponentCount() - 1);
    RemoveComponent(c);
    delete c;
  }
  FreeDatasets();
  DataSources.reset();
  engine.CurrentReport = nullptr;
  // A destroyed report is never reached again through the engine or the parser.
  if (engine.MasterReport == this) engine.MasterReport = nullptr;
  if (TkdExpr* parser = TkdExpr::Existing(); parser && parser->ValueCallback == this) parser->ValueCallback = nullptr;
}

void TkdReport::Clear() {
  EMFPages->Clear();
  {
    // Band objects release their data sources from the current report's list
    // as they are freed: that must be this report's list.
    EngineState& engine = Engine();
    TkdReport* saved = engine.CurrentReport;
    engine.CurrentReport = this;
    Pages->Clear();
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
  autoLoad_ = value;
  if (!value.empty())
    LoadFromFile(value);
  else
    Clear();
}

void TkdReport::CheckAutoLoad() {
  if (autoLoad_.empty()) return;
  if (FileModifiedTime(AutoLoadPath) != AutoLoadTime) LoadFromFile(AutoLoadPath);
}

void TkdReport::WriteDataProperty(TStream& stream) const {
  stream.WriteValue(int32_t(Data->Count()));
  for (int i = 0; i < Data->Count(); ++i) WriteShortString(stream, Data->Strings(i));
}

void TkdReport::ReadDataProperty(TStream& stream) {
  Data->Clear();
  const int32_t count = stream.ReadValue<int32_t>();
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
  TemplateFileName = ExtractFileName(name);
}

void TkdReport::LoadFromStream(TStream& stream) {
  EngineState& engine = Engine();
  // The objects made while reading belong to this report, and the band
  // objects freed with the old pages release their sources from its list.
  engine.CurrentReport = this;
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
  Pages->Clear();
  if (version >= 23) {
    try {
      ReadDataSourceBlock(*this, stream);
    } catch (...) {
      // The error goes to the caller; the report keeps a page to work on.
      Pages->Add();
      throw;
    }
  }
  try {
    Pages->LoadFromStream(stream);
  } catch (...) {
    Ui().MessageBox(TemplateMessages::LoadFailed, TemplateMessages::ErrorCaption, MB_OK | MB_ICONERROR);
    FreeDatasets();
    Pages->Clear();
    Pages->Add();
    return;
  }
  if (version <= 22) CheckOldTemplateDataBands(*this);
  LoadTemplateFonts(*Pages);
}

void TkdReport::SaveToStream(TStream& stream) const {
  CheckPageIndexesWritable(*Pages);
  Engine().LoadedVersion = CurrentTemplateVersion;
  stream.WriteValue(CurrentTemplateVersion);
  WriteDataSourceBlock(*this, stream);
  Pages->SaveToStream(stream);
}

void TkdReport::DoDrawObject(TkdView* view) {
  if (OnDrawObject) OnDrawObject(view);
}

void TkdReport::DoDrawedObject(TkdView* view) {
  if (OnDrawedObject) OnDrawedObject(view);
}

void TkdReport::DoProgress(int n) {
  if (OnProgress) {
    OnProgress(n);
    return;
  }
  if (!ShowProgress) return;
  EngineState& engine = Engine();
  if (TProgressForm* form = engine.ProgressForm) {
    AnsiString text = form->StepText + "  " + IntToStr(n);
    const TkdReport* master = engine.MasterReport;
    if (master && master->DoublePass != 0 && master->FinalPass) text += " di " + IntToStr(engine.TotalPageCount);
    form->SetLabelText(text);
  }
  Application().ProcessMessages();
}

void TkdReport::DoBeginDoc() {
  Application().ProcessMessages();
  Engine().CurrentReport = this;
  if (OnBeginDoc) OnBeginDoc();
  BindValues();
}

void TkdReport::BindValues() {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  ValueBoundToBlob = false;
  for (int i = 0; i < Values->Count(); ++i) {
    TkdValue& value = *Values->Items(i);
    if (value.Kind != vkDataField) continue;
    // The binding reports a missing data set under its own text, so the
    // lookup itself records nothing.
    TDataSet* dataSet = LookupDataSetByPath(value.DataSetName);
    value.BoundDataSet = dataSet;
    value.BoundField = nullptr;
    if (!dataSet) {
      engine.CurrentView = nullptr;
      ReportBuildError("Dataset non assegnato: " + value.DataSetName);
      return;
    }
    if (!dataSet->Active()) continue;
    TField* field = dataSet->FindField(value.FieldName);
    value.BoundField = field;
    if (!field) {
      engine.CurrentView = nullptr;
      ReportBuildError("Non \xE8" " stato possibile reperire il campo: " + dataSet->Name() + "." + value.FieldName);
      return;
    }
    if (IsBlobFieldType(field->DataType())) ValueBoundToBlob = true;
  }
}

void TkdReport::FreeDatasets() {
  while (DataSources->Count() > 0) {
    auto* source = static_cast<TComponent*>(DataSources->Objects(0));
    DataSources->Delete(0);
    if (source && !source->Owner()) delete source;
  }
}

void TkdReport::ResolveIdentifier(std::string_view name, const TStringList* params, Variant& value) {
  ResolveReportIdentifier(*this, name, params, value);
}

bool CallFunctionLibrary(TkdFunctionLibrary& library, std::string_view name, const Variant& p1, const Variant& p2,
                         const Variant& p3, Variant& val) {
  const int index = library.List.IndexOf(name);
  if (index < 0) return false;
  library.DoFunction(index, p1, p2, p3, val);
  return true;
}

void ReportBuildError(const AnsiString& text) {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  engine.BuildErrorFlag = 1;
  AnsiString message = "Si \xE8" " verificato un errore durante la fase di preparazione";
  if (!text.empty()) message += "\r" + text;
  if (engine.CurrentView && engine.CurrentView->ParentBand == engine.CurrentBand)
    message += "\rOggetto: " + engine.CurrentView->Name;
  if (const TkdBand* band = engine.CurrentBand) {
    message += "\rBanda: ";
    if (band->Kind < engine.BandNames.size()) message += engine.BandNames[band->Kind];
  }
  message += "\rPagina: " + IntToStr(engine.TemplatePageNo);
  engine.BuildErrorText = std::move(message);
  if (engine.MasterReport) engine.MasterReport->Terminated = true;
}

TDateTime FileModifiedTime(const AnsiString& fileName) {
  const QFileInfo info(QString::fromStdString(AnsiToFileSystem(fileName)));
  if (!info.exists()) return 0;
  const QDateTime local = info.lastModified().toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}
