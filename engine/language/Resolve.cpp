/*
 * Resolves each identifier and call an expression meets while a report is built.
 * ResolveReportIdentifier sends a call to COUNT, to the SUM/AVG/MIN/MAX aggregates or to the
 * built-in functions. It sends a plain name to the report's value list, then to data fields, data
 * sets and special keywords, and last to the function libraries and the application's handler. The
 * engine's current page, band and view decide which band a count or aggregate refers to, and
 * TkdBandScope swaps them in for a while. Aggregates work in two ways, chosen by
 * Engine().AggregateSourceBand: while it is set, a call registers an accumulator key on that band;
 * otherwise it reads the value accumulated under the same key.
 */
#include "engine/language/Resolve.h"

#include <exception>

#include "engine/language/Aggregates.h"
#include "engine/model/Band.h"
#include "engine/language/DataPaths.h"
#include "engine/language/DataSources.h"
#include "engine/component/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/language/Functions.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/component/Report.h"
#include "engine/component/Values.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

TkdBandScope::TkdBandScope(TkdBand* band) {
  if (!band) return;
  EngineState& engine = Engine();
  active_ = true;
  savedPage_ = engine.CurrentPage;
  savedBand_ = engine.CurrentBand;
  savedView_ = engine.CurrentView;
  standIn_.emplace();
  standIn_->HostBandKind = band->Kind;
  engine.CurrentPage = band->Page;
  engine.CurrentBand = band;
  engine.CurrentView = &*standIn_;
}

// Puts back the three pointers found at construction, so nested scopes unwind correctly when they
// end in reverse order.
TkdBandScope::~TkdBandScope() {
  if (!active_) return;
  EngineState& engine = Engine();
  engine.CurrentPage = savedPage_;
  engine.CurrentBand = savedBand_;
  engine.CurrentView = savedView_;
}

namespace {

// The current page's band of a kind (the head of its chain), or nullptr.
TkdBand* Head(int kind) {
  // A missing page or a kind outside 0..BandKindCount-1 gives nullptr instead of indexing Bands.
  TkdPage* page = Engine().CurrentPage;
  return page && kind >= 0 && kind < BandKindCount ? page->Bands[size_t(kind)] : nullptr;
}

// A field's value; a null becomes 0 in numeric, date-time and truth fields
// and the empty text in text fields, and stays null in the others.
Variant FieldValue(const TField& field) {
  Variant value = field.Value();
  if (!value.IsNull()) return value;
  // The class is tested with dynamic_cast, so subclasses of these field classes get the same
  // mapping; a null field of any other class stays null.
  if (dynamic_cast<const TNumericField*>(&field) || dynamic_cast<const TDateTimeField*>(&field) ||
      dynamic_cast<const TBooleanField*>(&field))
    return Variant(0);
  if (dynamic_cast<const TStringField*>(&field)) return Variant(AnsiString());
  return value;
}

// Functions evaluate their arguments with the shared parser; while
// aggregates are registered IF looks into both branches.
class ReportFunctionContext : public TkdFunctionContext {
 public:
  // Registration is under way exactly while the engine names a source band, the same test
  // Aggregate uses to choose between registering and looking up.
  bool RegisteringAggregates() const override { return Engine().AggregateSourceBand != nullptr; }
};

// The platform data set a plain name stands for: a data set of the report's
// owner, or the data set of a data source of that name.
TDataSet* NamedDataSet(TkdReport& report, std::string_view text) {
  // The name is trimmed and stripped of quotes first; an empty result names nothing.
  AnsiString name = Trim(text);
  StripQuotes(name);
  if (name.empty()) return nullptr;
  // The report the engine is currently building takes precedence over the one passed in, so its
  // owner and sources are searched.
  TkdReport* current = Engine().CurrentReport ? Engine().CurrentReport : &report;
  if (TComponent* owner = current->Owner()) {
    // The owner's component comes first: a platform data set is used directly, and a report data
    // source gives its data set; anything else falls through to the DataSources list.
    TComponent* c = owner->FindComponent(name);
    if (auto* ds = dynamic_cast<TDataSet*>(c)) return ds;
    if (auto* source = dynamic_cast<TkdDBDataSet*>(c)) return source->DataSet();
  }
  if (current->DataSources) {
    const int i = current->DataSources->IndexOf(name);
    if (i >= 0)
      if (auto* source = dynamic_cast<TkdDBDataSet*>(current->DataSources->Objects(i))) return source->DataSet();
  }
  return nullptr;
}

void WrongCount(const AnsiString& uname) { ReportBuildError(FunctionMessages::WrongParamCount + uname); }

// COUNT takes zero or one argument. With one, it counts the records of a data set; with none, it
// counts records for the band that holds the calling object.
void Count(TkdReport& report, const AnsiString& uname, const TStringList& params, Variant& value) {
  if (params.Count() > 1) return WrongCount(uname);
  if (params.Count() == 1) {
    const AnsiString& argument = params[0];
    TDataSet* dataSet = nullptr;
    // Only a name without a point can be a bare data set; "Orders.Qty" goes straight to field
    // resolution, which also reports the data set the field belongs to.
    if (argument.find('.') == AnsiString::npos) dataSet = NamedDataSet(report, argument);
    if (!dataSet) {
      TField* field = nullptr;
      ResolveFieldName(argument, dataSet, field);
    }
    // Only the data set matters here. A text that resolves to no data set raises the format error
    // and leaves the value empty.
    if (dataSet)
      value = Variant(RecordCount(*dataSet));
    else
      ReportBuildError(FunctionMessages::InvalidParamFormat + uname);
    return;
  }
  const EngineState& engine = Engine();
  // Outside a build there is no band to count for.
  if (!engine.CurrentPage || !engine.CurrentBand) return;
  TkdBand* band = nullptr;
  bool runs = false;
  // An object lying horizontally inside the table data band counts that band's AggregateRuns, the
  // number of times ResetAggregates restarted it.
  if (ViewWithinBandX(bkTableData)) {
    band = Head(bkTableData);
    runs = true;
  } else {
    // Footers and the master band count the master data band, and detail and subdetail kinds count
    // their own level. Any other kind raises the wrong-band error.
    switch (engine.CurrentBand->Kind) {
      case bkReportFooter:
      case bkPageFooter:
      case bkMasterData:
      case bkMasterFooter:
      case bkColumnFooter:
      case bkGroupFooter: band = Head(bkMasterData); break;
      case bkDetailData:
      case bkDetailFooter: band = Head(bkDetailData); break;
      case bkSubDetailData:
      case bkSubDetailFooter: band = Head(bkSubDetailData); break;
      case bkTableFooter:
        band = Head(bkTableData);
        runs = true;
        break;
      default: ReportBuildError(FunctionMessages::StatisticInWrongBand + uname); return;
    }
  }
  // RecordCountFor chooses the counter by the holder's level: the whole run, the records since the
  // last reset, or those of the current group.
  if (band) value = Variant(runs ? band->AggregateRuns : RecordCountFor(*band, *engine.CurrentBand));
}

// While objects are prepared: the aggregate joins the band that serves it.
void RegisterAggregate(const AnsiString& uname, const AnsiString& argument, Variant& value) {
  EngineState& engine = Engine();
  // Aggregate calls this only while AggregateSourceBand is set, so the reference is bound.
  TkdBand& source = *engine.AggregateSourceBand;
  // A source band of kind bkNone cannot collect totals, so the object's statistic is rejected
  // here.
  if (source.Kind == bkNone) {
    ReportBuildError(FunctionMessages::StatisticInWrongBand + uname);
    return;
  }
  TkdView* view = engine.CurrentView;
  TkdBand* band = engine.CurrentBand;
  if (!view || !band) return;
  // Objects in the table data band, or in the table footer and inside a footer's vertical extent,
  // get one accumulator per table column under a row key. A table-footer object is also marked
  // CrossTotal, so the lookup later folds all its columns into one total.
  if (band->Kind == bkTableData || (band->Kind == bkTableFooter && ViewWithinFooter())) {
    if (band->Kind == bkTableFooter)
      if (auto* memo = dynamic_cast<TkdCustomMemoView*>(view)) memo->CrossTotal = 1;
    const AnsiString key = RowKey(uname, argument, view->Name);
    // IndexOf keeps row keys unique: the same function, argument and object registered again share
    // the existing column list.
    if (source.RowAggregates.IndexOf(key) < 0) source.RowAggregates.AddObject(key, NewColumnAccumulators());
  } else {
    // The level follows the band that holds the object, as the lookup's does.
    const TkdBand& holder = view->ParentBand ? *view->ParentBand : *band;
    const AnsiString key = AggregateKey(uname, argument, view->Name, AggregateLevel(holder));
    int index = 0;
    // Find both tests for the key and locates it; a key already present keeps its accumulator.
    if (!source.Aggregates.Find(key, index)) source.Aggregates.AddObject(key, NewAccumulator(uname));
  }
  // Registration yields 1 rather than empty, so the surrounding expression still evaluates and
  // ResolveReportIdentifier does not go on to the function libraries.
  value = Variant(1);
}

// While pages are drawn: the accumulator the object's aggregate registered.
void LookupAggregate(const AnsiString& uname, const AnsiString& argument, Variant& value) {
  const EngineState& engine = Engine();
  TkdView* view = engine.CurrentView;
  if (!view || !engine.CurrentPage || !engine.CurrentBand) return;
  auto* memo = dynamic_cast<TkdCustomMemoView*>(view);
  // Only RegisterAggregate sets CrossTotal, for objects in the table footer.
  const bool crossTotal = memo && memo->CrossTotal == 1;
  if (crossTotal || ViewWithinBandX(bkTableData)) {
    TkdBand* lookup = Head(bkTableData);
    if (!lookup) return;
    const int i = lookup->RowAggregates.IndexOf(RowKey(uname, argument, view->Name));
    if (i < 0) return;
    const auto* list = static_cast<const TkdColumnAccumulators*>(lookup->RowAggregates.Objects(i));
    if (!list) return;
    const std::vector<Variant>& columns = list->Columns;
    // A column object reads the column the engine is printing. TableColumn is 1-based, so column 1
    // reads Columns[0]; a column beyond those accumulated leaves the value empty.
    if (!crossTotal) {
      const int32_t column = engine.TableColumn;
      if (column >= 1 && columns.size() >= size_t(column)) value = columns[size_t(column - 1)];
      return;
    }
    // A cross total folds the first AggregateMaxCount columns with the per-record rule. For
    // columns 2, 3 and 5, SUM gives 10; AVG passes k as the count so far and gives 2, then 2.5,
    // then 10/3, the mean. Fewer columns than that count leave the value empty.
    const int32_t n = lookup->AggregateMaxCount;
    if (n < 0 || columns.size() < size_t(n)) return;
    Variant total = AggregateStartValue(uname);
    for (int32_t k = 0; k < n; ++k) AccumulateValue(uname, total, k, columns[size_t(k)]);
    value = total;
    return;
  }
  TkdBand* lookup = nullptr;
  // An object horizontally inside the table footer reads the table data band; any other object
  // reads the data band that serves its band's kind.
  if (ViewWithinBandX(bkTableFooter)) {
    lookup = Head(bkTableData);
  } else {
    lookup = Head(ServingDataBandKind(engine.CurrentBand->Kind));
  }
  if (!lookup) return;
  // The key must be built exactly as RegisterAggregate built it, including the level taken from
  // the parent band when there is one; otherwise Find misses and the value stays empty.
  const TkdBand& holder = view->ParentBand ? *view->ParentBand : *engine.CurrentBand;
  int index = 0;
  if (!lookup->Aggregates.Find(AggregateKey(uname, argument, view->Name, AggregateLevel(holder)), index)) return;
  if (const auto* accumulator = static_cast<const TkdAccumulator*>(lookup->Aggregates.Objects(index)))
    value = accumulator->Value;
}

void Aggregate(const AnsiString& uname, const TStringList& params, Variant& value) {
  // Every aggregate takes exactly one argument, and its text, not its value, becomes part of the
  // key.
  if (params.Count() != 1) return WrongCount(uname);
  if (Engine().AggregateSourceBand)
    RegisterAggregate(uname, params[0], value);
  else
    LookupAggregate(uname, params[0], value);
}

// A call: COUNT, an aggregate or a built-in function. Whatever goes wrong in
// it is recorded as a build error and leaves the value empty.
void CallFunction(TkdReport& report, const AnsiString& uname, const TStringList& params, Variant& value) {
  try {
    // COUNT is tested first, so it never reaches the aggregate or built-in paths.
    if (uname == "COUNT") {
      Count(report, uname, params, value);
    } else if (IsAggregateFunction(uname)) {
      Aggregate(uname, params, value);
    } else {
      ReportFunctionContext context;
      AnsiString errorText;
      const TkdFunctionOutcome outcome = CallBuiltinFunction(uname, params, context, value, errorText);
      // foNotBuiltin records nothing and leaves the value empty, which lets
      // ResolveReportIdentifier try the function libraries and the application next.
      if (outcome == foWrongCount || outcome == foFailed) ReportBuildError(errorText);
    }
  } catch (const std::exception&) {
    // An exception from COUNT, an aggregate or a built-in function empties the value and is
    // recorded as a parameter-type error that lists the argument texts.
    value = Variant();
    ReportBuildError(WrongParamTypesText(uname, params));
  }
}

// The special value a keyword names; empty when it is none.
void SpecialValue(const AnsiString& uname, Variant& value) {
  const EngineState& engine = Engine();
  // VALUE, or the alias when one is set, gives engine.CurrentValue.
  if (uname == "VALUE" || (!engine.ValueAlias.empty() && uname == engine.ValueAlias)) {
    value = engine.CurrentValue;
  } else if (uname == "PAGE#") {
    const TkdReport* master = engine.MasterReport;
    // With interleaving and interleaved numbering both on, the number is the page's place in the
    // interleave map. Otherwise PageNo is zero-based, so the first page gives 1.
    if (master && master->InterleavePages && master->InterleavedPageNumbers)
      value = Variant(int(InterleavedPageNumber(engine.PageNo)));
    else
      value = Variant(int(engine.PageNo + 1));
  } else if (uname == "DATE") {
    value = Variant::FromDate(engine.BuildDate);
  } else if (uname == "TIME") {
    value = Variant::FromDate(engine.BuildTime);
  } else if (uname == "LINE#") {
    // Counters that depend on a band or page stay empty when none is current.
    if (engine.CurrentBand) value = Variant(int(engine.CurrentBand->LineNo));
  } else if (uname == "LINETHROUGH#") {
    if (engine.CurrentBand) value = Variant(int(engine.CurrentBand->LineThroughNo));
  } else if (uname == "COLUMN#") {
    if (engine.CurrentPage) value = Variant(int(engine.CurrentPage->ColumnNo));
  } else if (uname == "CURRENT#") {
    if (engine.CurrentPage) value = Variant(int(engine.CurrentPage->CurrentNo));
  } else if (uname == "TOTALPAGES") {
    value = Variant(int(engine.TotalPageCount));
  }
}

// A report value's own definition.
void ReportValue(const TkdValue& entry, AnsiString& uname, Variant& value) {
  switch (entry.Kind) {
    case vkDataField: {
      // The field name is quoted, so that it may hold blanks and points.
      const AnsiString path = entry.DataSetName + ".\"" + entry.FieldName + "\"";
      TDataSet* dataSet = nullptr;
      TField* field = nullptr;
      // An unresolvable field leaves the value empty for the later steps of
      // ResolveReportIdentifier.
      ResolveFieldName(path, dataSet, field);
      if (field) value = FieldValue(*field);
      break;
    }
    case vkSpecial:
      // svExpression evaluates the stored text. Any other index in range replaces uname by its
      // keyword and leaves the value empty, so the caller's PlainName step resolves that keyword,
      // for example PAGE#.
      if (entry.SpecialIndex == svExpression)
        EvaluateExpression(entry.FieldName, value);
      else if (entry.SpecialIndex >= 0 && entry.SpecialIndex <= svTotalPages)
        uname = AnsiString(SpecialValueKeywords[entry.SpecialIndex]);
      else
        value = Variant::Null();  // names no special value
      break;
    // Other kinds give an explicit Null. It is not empty, so no later fallback replaces it.
    default: value = Variant::Null(); break;
  }
}

// A plain name that is no report value.
void PlainName(const AnsiString& uname, Variant& value) {
  TDataSet* dataSet = nullptr;
  TField* field = nullptr;
  // Fields are tried before keywords, so a name that resolves to a field is never taken as a
  // special value.
  ResolveFieldName(uname, dataSet, field);
  if (field) {
    value = FieldValue(*field);
    return;
  }
  if (dataSet) {
    const TComponent* owner = dataSet->Owner();
    // A name that resolves only to a data set, written as "OWNER.SET" or "SET", evaluates to its
    // own upper-cased text.
    if ((owner && uname == UpperCase(owner->Name() + "." + dataSet->Name())) || uname == UpperCase(dataSet->Name())) {
      value = Variant(uname);
      return;
    }
  }
  SpecialValue(uname, value);
}

}  // namespace

// Tests horizontal containment only, with the view's saved left. For example, a band with Left 10
// and Width 100 holds a view at SavedLeft 20 with Width 90, ending at 110, but not one with Width
// 91.
bool ViewWithinBandX(uint8_t bandKind) {
  const TkdView* view = Engine().CurrentView;
  const TkdBand* band = Head(bandKind);
  if (!view || !band) return false;
  return view->SavedLeft >= band->Left && view->SavedLeft + view->Width <= band->Left + band->Width;
}

// The vertical counterpart: true when the view's saved top and height fit inside any of the four
// footer heads.
bool ViewWithinFooter() {
  const TkdView* view = Engine().CurrentView;
  if (!view) return false;
  for (int kind : {bkReportFooter, bkPageFooter, bkMasterFooter, bkColumnFooter}) {
    const TkdBand* band = Head(kind);
    if (band && band->Top <= view->SavedTop && view->SavedTop + view->Height <= band->Top + band->Height) return true;
  }
  return false;
}

// Searches the map linearly. For example, map {0, 2, 1} places page index 2 second, so it is
// numbered 2; an index not in the map keeps its plain number, index+1.
int32_t InterleavedPageNumber(int32_t pageIndex) {
  const std::vector<uint16_t>& map = Engine().InterleaveMap;
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] == pageIndex) return int32_t(i + 1);
  return pageIndex + 1;
}

// Every path starts from an empty value; once a build error is flagged, identifiers resolve to
// empty.
void ResolveReportIdentifier(TkdReport& report, std::string_view name, const TStringList* params, Variant& value) {
  value = Variant();
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  const AnsiString trimmed = Trim(name);
  AnsiString uname = UpperCase(trimmed);

  // A non-null params means a call, even with zero arguments; null means a plain name.
  if (params) {
    CallFunction(report, uname, *params, value);
  } else {
    TkdReport& current = engine.CurrentReport ? *engine.CurrentReport : report;
    const TkdValue* entry = current.Values ? current.Values->FindValue(uname) : nullptr;
    if (entry) {
      // An OnGetValue answer overrides the definition only when it is not empty, and the handler
      // receives the name as written rather than upper-cased.
      if (current.OnGetValue) {
        Variant answer;
        current.OnGetValue(trimmed, answer);
        if (!answer.IsEmpty()) value = std::move(answer);
      }
      if (value.IsEmpty()) ReportValue(*entry, uname, value);
    } else if (uname == "PI") {
      value = Variant(3.14159265358979323846);
    }
    // Anything still empty goes on to fields, data sets and keywords, including a report value
    // whose special kind only renamed uname.
    if (value.IsEmpty()) PlainName(uname, value);
  }

  // Last resort: the function libraries, then the application.
  if (value.IsEmpty()) {
    // Only the first three arguments are evaluated for the libraries and the handler. Missing ones
    // stay empty, and extra ones are ignored.
    Variant p[3];
    if (params)
      for (int i = 0; i < params->Count() && i < 3; ++i) EvaluateExpression((*params)[i], p[i]);
    Variant result;
    // Libraries are asked in order, and the first that reports handling the name ends the search.
    // The application's handler is asked only while the result is still empty, and it gets the
    // name as written.
    for (TkdFunctionLibrary* library : engine.FunctionLibraries)
      if (library && CallFunctionLibrary(*library, trimmed, p[0], p[1], p[2], result)) break;
    if (result.IsEmpty() && report.OnUserFunction) report.OnUserFunction(trimmed, p[0], p[1], p[2], result);
    if (!result.IsEmpty()) value = std::move(result);
  }

  // A boolean from any source becomes 1 or 0, so callers of this resolver see truth values as
  // integers.
  if (value.VarType() == varBoolean) value = Variant(value.RawBoolean() ? 1 : 0);
}
