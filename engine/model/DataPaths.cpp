/*
 * Resolves data sets, fields and components named by text paths. A bare name is looked up among
 * the components of the current report's owner, while a dotted path first finds a form or data
 * module by name on the screen. A name without a dot is read as a field of the data band that
 * serves the current object's band kind. A component found under a data-set name that is not a
 * data set raises the invalid-cast error. Data-field values of a report are bound through these
 * lookups.
 */
#include "engine/model/DataPaths.h"

#include "engine/core/Values.h"
#include "engine/model/Band.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/model/Pages.h"
#include "engine/core/ReportHost.h"
#include "engine/model/View.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/forms/Application.h"
#include "platform/system/Exceptions.h"

namespace {

// A found component must be a data set.
TDataSet* AsDataSet(TComponent* c) {
  // Null passes through as not found, but a component of another type raises instead of reading as
  // missing.
  if (!c) return nullptr;
  auto* ds = dynamic_cast<TDataSet*>(c);
  if (!ds) throw EInvalidCast(SysMessages::InvalidCast);
  return ds;
}

TComponent* ReportOwner() {
  TkdReportHost* report = Engine().CurrentReport;
  return report ? report->Owner() : nullptr;
}

// Names in paths keep to 255 characters.
std::string_view Limited(std::string_view s) { return s.size() > 255 ? s.substr(0, 255) : s; }

// Quotes around the name are stripped first, so "Total" and Total find the same field.
TField* FieldOf(TDataSet& dataSet, std::string_view quotedName) {
  AnsiString name(quotedName);
  StripQuotes(name);
  return dataSet.FindField(name);
}

}  // namespace

// Forms are searched before data modules, names compare without letter case, and the first match
// wins.
TComponent* FindContainerByName(std::string_view name) {
  TScreen& screen = Screen();
  for (int i = 0; i < screen.FormCount(); ++i)
    if (AnsiSameText(screen.Forms(i)->Name(), name)) return screen.Forms(i);
  for (int i = 0; i < screen.DataModuleCount(); ++i)
    if (AnsiSameText(screen.DataModules(i)->Name(), name)) return screen.DataModules(i);
  return nullptr;
}

// Only the first dot splits the path: Form1.Orders looks up Orders in the container Form1, its
// name cut to 255 characters. Without a dot, the owner's component is used. Nothing is recorded
// when the lookup fails.
TDataSet* LookupDataSetByPath(std::string_view path) {
  const size_t dot = path.find('.');
  if (dot != std::string_view::npos) {
    TComponent* container = FindContainerByName(path.substr(0, dot));
    if (!container) return nullptr;
    return AsDataSet(container->FindComponent(Limited(path.substr(dot + 1))));
  }
  TComponent* owner = ReportOwner();
  return owner ? AsDataSet(owner->FindComponent(path)) : nullptr;
}

// Same lookup, but a missing data set is recorded as the build error, which ends the build.
TDataSet* FindDataSetByPath(std::string_view path) {
  TDataSet* ds = LookupDataSetByPath(path);
  if (!ds) ReportBuildError("Non \xE8" " stato trovato il kdDataset: " + AnsiString(path));
  return ds;
}

// A path without a dot is searched for in a container with an empty name. The component found need
// not be a data set.
TComponent* FindComponentByPath(std::string_view path) {
  const size_t dot = path.find('.');
  const std::string_view container = dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
  const std::string_view name = dot == std::string_view::npos ? path : path.substr(dot + 1);
  // Component names are identifiers, so folding a-z is the whole comparison.
  // Data modules are known through the screen's registry alone.
  TComponent* found = nullptr;
  TScreen& screen = Screen();
  for (int i = 0; i < screen.FormCount() && !found; ++i)
    if (SameText(screen.Forms(i)->Name(), container)) found = screen.Forms(i);
  for (int i = 0; i < screen.DataModuleCount() && !found; ++i)
    if (SameText(screen.DataModules(i)->Name(), container)) found = screen.DataModules(i);
  return found ? found->FindComponent(name) : nullptr;
}

// Only quotes at both ends are removed: "abc" becomes abc, while "abc stays as it is.
void StripQuotes(AnsiString& s) {
  // A lone double quote both begins and ends the text: nothing is left of it.
  if (!s.empty() && s.front() == '"' && s.back() == '"') s = s.size() >= 2 ? s.substr(1, s.size() - 2) : AnsiString();
}

// The field is reset first. For a path without a dot, dataSet is used as passed in. For
// Form1.Orders.Total, Total is looked up in Orders of Form1. For Orders.Total, Total is looked up
// in the owner's Orders. If the container of a three-part path is not found, dataSet keeps its old
// value.
void FindFieldByPath(std::string_view path, TDataSet*& dataSet, TField*& field) {
  field = nullptr;
  const size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    if (dataSet) field = FieldOf(*dataSet, path);
    return;
  }
  const std::string_view left = path.substr(0, dot);
  const std::string_view rest = Limited(path.substr(dot + 1));
  const size_t restDot = rest.find('.');
  // A rest starting with a quote is a quoted field name that may hold dots, so it stays a two-part
  // path.
  if (!rest.empty() && rest.front() != '"' && restDot != std::string_view::npos) {
    // Form.DataSet.Field
    if (TComponent* container = FindContainerByName(left)) {
      dataSet = AsDataSet(container->FindComponent(rest.substr(0, restDot)));
      if (dataSet) field = FieldOf(*dataSet, Limited(rest.substr(restDot + 1)));
    }
    return;
  }
  // DataSet.Field of the report's owner, else Form.DataSet.
  TComponent* owner = ReportOwner();
  dataSet = owner ? AsDataSet(owner->FindComponent(left)) : nullptr;
  if (dataSet) {
    field = FieldOf(*dataSet, rest);
    return;
  }
  // Fallback: left names a form or data module and rest its data set. The field stays null.
  if (TComponent* container = FindContainerByName(left)) dataSet = AsDataSet(container->FindComponent(rest));
}

// Gives the data band whose records a band kind prints. For example, kind 9 (detail footer) gives
// the detail data, and kinds 13 and 21 give -1.
int ServingDataBandKind(unsigned hostBandKind) {
  if (hostBandKind <= 6 || (hostBandKind >= 14 && hostBandKind <= 17)) return bkMasterData;
  if (hostBandKind >= 7 && hostBandKind <= 9) return bkDetailData;
  if (hostBandKind >= 10 && hostBandKind <= 12) return bkSubDetailData;
  if (hostBandKind >= 18 && hostBandKind <= 20) return bkTableData;
  return -1;
}

void ResolveFieldName(std::string_view name, TDataSet*& dataSet, TField*& field) {
  // A quoted name such as "A.B" is not a path but a field name of the serving band's source.
  if (name.find('.') != std::string_view::npos && (name.empty() || name.front() != '"')) {
    FindFieldByPath(name, dataSet, field);
    return;
  }
  dataSet = nullptr;
  const EngineState& engine = Engine();
  // Only a database source yields a data set; any other source of the serving band leaves the name
  // unresolved.
  if (engine.CurrentPage && engine.CurrentView) {
    const int kind = ServingDataBandKind(engine.CurrentView->HostBandKind);
    if (kind >= 0)
      if (const TkdBand* band = engine.CurrentPage->Bands[size_t(kind)])
        if (auto* source = dynamic_cast<TkdDBDataSet*>(band->DataSource)) dataSet = source->DataSet();
  }
  if (!dataSet) return;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    field = dataSet->FindField(name.substr(1, name.size() - 2));
  else
    field = dataSet->FindField(name);
}

int RecordCount(const TDataSet& dataSet) { return dataSet.RecordCount(); }

void BindReportValues(TkdReportHost& report) {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  report.ValueBoundToBlob = false;
  for (int i = 0; i < report.Values->Count(); ++i) {
    TkdValue& value = *report.Values->Items(i);
    if (value.Kind != vkDataField) continue;
    // The binding reports a missing data set under its own text, so the
    // lookup itself records nothing.
    TDataSet* dataSet = LookupDataSetByPath(value.DataSetName);
    value.BoundDataSet = dataSet;
    value.BoundField = nullptr;
    if (!dataSet) {
      // Clearing CurrentView keeps the error message from naming an object unrelated to this
      // value.
      engine.CurrentView = nullptr;
      ReportBuildError("Dataset non assegnato: " + value.DataSetName);
      return;
    }
    // A data set that is not active keeps the value bound to it, but with no field.
    if (!dataSet->Active()) continue;
    TField* field = dataSet->FindField(value.FieldName);
    value.BoundField = field;
    if (!field) {
      engine.CurrentView = nullptr;
      ReportBuildError("Non \xE8" " stato possibile reperire il campo: " + dataSet->Name() + "." + value.FieldName);
      return;
    }
    // The flag ends true when any bound field has a blob type.
    if (IsBlobFieldType(field->DataType())) report.ValueBoundToBlob = true;
  }
}
