#include "engine/model/Resolve.h"

#include <exception>
#include <functional>
#include <unordered_map>

#include "engine/model/Aggregates.h"
#include "engine/model/Band.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataPaths.h"
#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/language/Functions.h"
#include "engine/model/MemoView.h"
#include "engine/model/ModelState.h"
#include "engine/model/Pages.h"
#include "engine/core/ReportHost.h"
#include "engine/core/Values.h"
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
  TkdPage* page = Engine().CurrentPage;
  return page && kind >= 0 && kind < BandKindCount ? page->Bands[size_t(kind)] : nullptr;
}

// A field's value; a null becomes 0 in numeric, date-time and truth fields
// and the empty text in text fields, and stays null in the others.
Variant FieldValue(const TField& field) {
  Variant value = field.Value();
  if (!value.IsNull()) return value;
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
  bool RegisteringAggregates() const override { return ModelState().AggregateSourceBand != nullptr; }
};

// The platform data set a plain name stands for: a data set of the report's
// owner, or the data set of a data source of that name.
TDataSet* NamedDataSet(TkdReportHost& report, std::string_view text) {
  AnsiString name = Trim(text);
  StripQuotes(name);
  if (name.empty()) return nullptr;
  TkdReportHost* current = Engine().CurrentReport ? Engine().CurrentReport : &report;
  if (TComponent* owner = current->Owner()) {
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

void Count(TkdReportHost& report, const AnsiString& uname, const TStringList& params, Variant& value) {
  if (params.Count() > 1) return WrongCount(uname);
  if (params.Count() == 1) {
    const AnsiString& argument = params[0];
    TDataSet* dataSet = nullptr;
    if (argument.find('.') == AnsiString::npos) dataSet = NamedDataSet(report, argument);
    if (!dataSet) {
      TField* field = nullptr;
      ResolveFieldName(argument, dataSet, field);
    }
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
  if (ViewWithinBandX(bkTableData)) {
    band = Head(bkTableData);
    runs = true;
  } else {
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
  if (band) value = Variant(runs ? band->AggregateRuns : RecordCountFor(*band, *engine.CurrentBand));
}

// While objects are prepared: the aggregate joins the band that serves it.
void RegisterAggregate(const AnsiString& uname, const AnsiString& argument, Variant& value) {
  EngineState& engine = Engine();
  TkdBand& source = *ModelState().AggregateSourceBand;
  if (source.Kind == bkNone) {
    ReportBuildError(FunctionMessages::StatisticInWrongBand + uname);
    return;
  }
  TkdView* view = engine.CurrentView;
  TkdBand* band = engine.CurrentBand;
  if (!view || !band) return;
  if (band->Kind == bkTableData || (band->Kind == bkTableFooter && ViewWithinFooter())) {
    if (band->Kind == bkTableFooter)
      if (auto* memo = dynamic_cast<TkdCustomMemoView*>(view)) memo->CrossTotal = 1;
    const AnsiString key = RowKey(uname, argument, view->Name);
    if (source.RowAggregates.IndexOf(key) < 0) source.RowAggregates.AddObject(key, NewColumnAccumulators());
  } else {
    // The level follows the band that holds the object, as the lookup's does.
    const TkdBand& holder = view->ParentBand ? *view->ParentBand : *band;
    const AnsiString key = AggregateKey(uname, argument, view->Name, AggregateLevel(holder));
    int index = 0;
    if (!source.Aggregates.Find(key, index)) source.Aggregates.AddObject(key, NewAccumulator(uname));
  }
  value = Variant(1);
}

// While pages are drawn: the accumulator the object's aggregate registered.
void LookupAggregate(const AnsiString& uname, const AnsiString& argument, Variant& value) {
  const EngineState& engine = Engine();
  TkdView* view = engine.CurrentView;
  if (!view || !engine.CurrentPage || !engine.CurrentBand) return;
  auto* memo = dynamic_cast<TkdCustomMemoView*>(view);
  const bool crossTotal = memo && memo->CrossTotal == 1;
  if (crossTotal || ViewWithinBandX(bkTableData)) {
    TkdBand* lookup = Head(bkTableData);
    if (!lookup) return;
    const int i = lookup->RowAggregates.IndexOf(RowKey(uname, argument, view->Name));
    if (i < 0) return;
    const TkdColumnAccumulators* list = lookup->RowAggregates.Objects(i);
    if (!list) return;
    const std::vector<Variant>& columns = list->Columns;
    if (!crossTotal) {
      const int32_t column = engine.TableColumn;
      if (column >= 1 && columns.size() >= size_t(column)) value = columns[size_t(column - 1)];
      return;
    }
    const int32_t n = lookup->AggregateMaxCount;
    if (n < 0 || columns.size() < size_t(n)) return;
    Variant total = AggregateStartValue(uname);
    for (int32_t k = 0; k < n; ++k) AccumulateValue(uname, total, k, columns[size_t(k)]);
    value = total;
    return;
  }
  TkdBand* lookup = nullptr;
  if (ViewWithinBandX(bkTableFooter)) {
    lookup = Head(bkTableData);
  } else {
    lookup = Head(ServingDataBandKind(engine.CurrentBand->Kind));
  }
  if (!lookup) return;
  const TkdBand& holder = view->ParentBand ? *view->ParentBand : *engine.CurrentBand;
  int index = 0;
  if (!lookup->Aggregates.Find(AggregateKey(uname, argument, view->Name, AggregateLevel(holder)), index)) return;
  if (const TkdAccumulator* accumulator = lookup->Aggregates.Objects(index))
    value = accumulator->Value;
}

void Aggregate(const AnsiString& uname, const TStringList& params, Variant& value) {
  if (params.Count() != 1) return WrongCount(uname);
  if (ModelState().AggregateSourceBand)
    RegisterAggregate(uname, params[0], value);
  else
    LookupAggregate(uname, params[0], value);
}

// A call: COUNT, an aggregate or a built-in function. Whatever goes wrong in
// it is recorded as a build error and leaves the value empty.
void CallFunction(TkdReportHost& report, const AnsiString& uname, const TStringList& params, Variant& value) {
  try {
    if (uname == "COUNT") {
      Count(report, uname, params, value);
    } else if (IsAggregateFunction(uname)) {
      Aggregate(uname, params, value);
    } else {
      ReportFunctionContext context;
      AnsiString errorText;
      const TkdFunctionOutcome outcome = CallBuiltinFunction(uname, params, context, value, errorText);
      if (outcome == foWrongCount || outcome == foFailed) ReportBuildError(errorText);
    }
  } catch (const std::exception&) {
    value = Variant();
    ReportBuildError(WrongParamTypesText(uname, params));
  }
}

// The special value a keyword names; empty when it is none.
void SpecialValue(std::string_view uname, Variant& value) {
  const EngineState& engine = Engine();
  if (uname == "VALUE" || (!engine.ValueAlias.empty() && uname == engine.ValueAlias)) {
    value = engine.CurrentValue;
  } else if (uname == "PAGE#") {
    const TkdReportHost* master = engine.MasterReport;
    if (master && master->InterleavePages && master->InterleavedPageNumbers)
      value = Variant(int(InterleavedPageNumber(engine.PageNo)));
    else
      value = Variant(int(engine.PageNo + 1));
  } else if (uname == "DATE") {
    value = Variant::FromDate(engine.BuildDate);
  } else if (uname == "TIME") {
    value = Variant::FromDate(engine.BuildTime);
  } else if (uname == "LINE#") {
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

// How a plain name came to its value, kept so that the next time the same
// name is asked for in the same place its value is read the same way
// without looking for it again.
struct NameOutcome {
  enum Way : uint8_t {
    Unknown,     // not worked out yet (OnGetValue answered every time so far)
    Field,       // a field's value
    Word,        // the name itself (a data set's name)
    Special,     // the special value of a keyword
    Pi,
    Null,        // a report value that stands for no value
    Expression,  // a report value holding an expression of its own
  };
  Way way = Unknown;
  TField* field = nullptr;
  AnsiString word;
};

// A report value's own definition.
void ReportValue(const TkdValue& entry, AnsiString& uname, Variant& value, NameOutcome& how) {
  switch (entry.Kind) {
    case vkDataField: {
      // The field name is quoted, so that it may hold blanks and points.
      const AnsiString path = entry.DataSetName + ".\"" + entry.FieldName + "\"";
      TDataSet* dataSet = nullptr;
      TField* field = nullptr;
      ResolveFieldName(path, dataSet, field);
      if (field) {
        value = FieldValue(*field);
        how.way = NameOutcome::Field;
        how.field = field;
      }
      break;
    }
    case vkSpecial:
      if (entry.SpecialIndex == svExpression) {
        EvaluateExpression(entry.FieldName, value);
        how.way = NameOutcome::Expression;
      } else if (entry.SpecialIndex >= 0 && entry.SpecialIndex <= svTotalPages) {
        uname = AnsiString(SpecialValueKeywords[entry.SpecialIndex]);
      } else {
        value = Variant::Null();  // names no special value
        how.way = NameOutcome::Null;
      }
      break;
    default:
      value = Variant::Null();
      how.way = NameOutcome::Null;
      break;
  }
}

// A plain name that is no report value.
void PlainName(const AnsiString& uname, Variant& value, NameOutcome& how) {
  TDataSet* dataSet = nullptr;
  TField* field = nullptr;
  ResolveFieldName(uname, dataSet, field);
  if (field) {
    value = FieldValue(*field);
    how.way = NameOutcome::Field;
    how.field = field;
    return;
  }
  if (dataSet) {
    const TComponent* owner = dataSet->Owner();
    if ((owner && uname == UpperCase(owner->Name() + "." + dataSet->Name())) || uname == UpperCase(dataSet->Name())) {
      value = Variant(uname);
      how.way = NameOutcome::Word;
      how.word = uname;
      return;
    }
  }
  SpecialValue(uname, value);
  how.way = NameOutcome::Special;
  how.word = uname;
}

// What a plain name is when the application's OnGetValue gave nothing: the
// report value's definition, PI, a field, a data set or a special value.
// entry: the report value of that name, or nullptr.
void LookUpName(const TkdValue* entry, AnsiString uname, Variant& value, NameOutcome& how) {
  how = NameOutcome{};
  if (entry)
    ReportValue(*entry, uname, value, how);
  else if (uname == "PI") {
    value = Variant(3.14159265358979323846);
    how.way = NameOutcome::Pi;
  }
  // An expression that gave nothing goes on like a name nothing defined;
  // it is evaluated again all the same the next time.
  if (value.IsEmpty()) {
    NameOutcome plain;
    PlainName(uname, value, plain);
    if (how.way != NameOutcome::Expression) how = std::move(plain);
  }
}

// The value again, the way it was found before.
void ReadAgain(const NameOutcome& how, const TkdValue* entry, const AnsiString& uname, Variant& value) {
  switch (how.way) {
    case NameOutcome::Field: value = FieldValue(*how.field); break;
    case NameOutcome::Word: value = Variant(how.word); break;
    case NameOutcome::Special: SpecialValue(how.word, value); break;
    case NameOutcome::Pi: value = Variant(3.14159265358979323846); break;
    case NameOutcome::Null: value = Variant::Null(); break;
    case NameOutcome::Expression: {
      EvaluateExpression(entry->FieldName, value);
      NameOutcome ignored;
      if (value.IsEmpty()) PlainName(uname, value, ignored);
      break;
    }
    case NameOutcome::Unknown: break;
  }
}

// The names a build pass has looked up, each with the place it was asked
// from (a plain field name belongs to the data set serving the object being
// drawn) and how its value was found. Entries stay where they are for the
// whole pass, so a lookup that calls out (to the application, to a nested
// expression) finds its entry still there when it returns; an entry made
// before the report's values or the fields of a data set changed is looked
// up again when next asked for.
class ResolvedNames {
 public:
  struct Place {
    const TkdReportHost* report;
    const TkdPage* page;
    int kind;  // the host band kind of the current object, -1 without one
    bool operator==(const Place&) const = default;
  };
  struct Entry {
    AnsiString trimmed, uname;
    // What the entry was made with.
    uint64_t fieldsGeneration = 0, valuesGeneration = 0;
    const TkdValues* values = nullptr;
    // The report value of that name, and its definition as it was then.
    const TkdValue* value = nullptr;
    uint8_t valueKind = 0;
    int32_t specialIndex = 0;
    AnsiString dataSetName, fieldName;
    NameOutcome how;

    // Whether what was found still holds.
    bool Current(const TkdValues* v) const {
      if (values != v || fieldsGeneration != FieldLayoutGeneration() || (v && valuesGeneration != v->Generation()))
        return false;
      const TkdValue* d = value;
      return !d || (d->Kind == valueKind && d->SpecialIndex == specialIndex && d->DataSetName == dataSetName &&
                    d->FieldName == fieldName);
    }
    void LookUp(const TkdValues* v) {
      values = v;
      fieldsGeneration = FieldLayoutGeneration();
      valuesGeneration = v ? v->Generation() : 0;
      value = v ? v->FindValue(uname) : nullptr;
      if (value) {
        valueKind = value->Kind;
        specialIndex = value->SpecialIndex;
        dataSetName = value->DataSetName;
        fieldName = value->FieldName;
      }
      how = NameOutcome{};
    }
  };

  bool Active() const { return depth_ > 0; }
  void Begin() {
    if (depth_++ == 0) names_.clear();
  }
  void End() {
    if (--depth_ == 0) names_.clear();
  }

  // The entry of a name asked from a place, up to date with the report's
  // values and the data sets' fields.
  Entry& Find(std::string_view name, const Place& place, const TkdValues* values) {
    auto it = names_.find(KeyView{name, place});
    if (it == names_.end()) {
      it = names_.emplace(Key{AnsiString(name), place}, Entry{}).first;
      Entry& e = it->second;
      e.trimmed = Trim(name);
      e.uname = UpperCase(e.trimmed);
      e.LookUp(values);
    } else if (!it->second.Current(values)) {
      it->second.LookUp(values);
    }
    return it->second;
  }

 private:
  struct Key {
    AnsiString name;
    Place place;
  };
  struct KeyView {
    std::string_view name;
    Place place;
  };
  struct Hash {
    using is_transparent = void;
    static size_t Of(std::string_view name, const Place& p) {
      size_t h = std::hash<std::string_view>{}(name);
      h ^= std::hash<const void*>{}(p.page) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      h ^= std::hash<const void*>{}(p.report) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      return h ^ size_t(p.kind + 1);
    }
    size_t operator()(const Key& k) const { return Of(k.name, k.place); }
    size_t operator()(const KeyView& k) const { return Of(k.name, k.place); }
  };
  struct Equal {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.place == b.place && std::string_view(a.name) == std::string_view(b.name);
    }
  };

  // Node-based: an entry stays at its address while others are added.
  std::unordered_map<Key, Entry, Hash, Equal> names_;
  int depth_ = 0;
};

ResolvedNames& KeptNames() {
  static ResolvedNames names;
  return names;
}


}  // namespace

bool ViewWithinBandX(uint8_t bandKind) {
  const TkdView* view = Engine().CurrentView;
  const TkdBand* band = Head(bandKind);
  if (!view || !band) return false;
  return view->SavedLeft >= band->Left && view->SavedLeft + view->Width <= band->Left + band->Width;
}

bool ViewWithinFooter() {
  const TkdView* view = Engine().CurrentView;
  if (!view) return false;
  for (int kind : {bkReportFooter, bkPageFooter, bkMasterFooter, bkColumnFooter}) {
    const TkdBand* band = Head(kind);
    if (band && band->Top <= view->SavedTop && view->SavedTop + view->Height <= band->Top + band->Height) return true;
  }
  return false;
}

int32_t InterleavedPageNumber(int32_t pageIndex) {
  const std::vector<uint16_t>& map = Engine().InterleaveMap;
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] == pageIndex) return int32_t(i + 1);
  return pageIndex + 1;
}

TkdResolvedNamesScope::TkdResolvedNamesScope() { KeptNames().Begin(); }

TkdResolvedNamesScope::~TkdResolvedNamesScope() { KeptNames().End(); }

void ResolveReportIdentifier(TkdReportHost& report, std::string_view name, const TStringList* params, Variant& value) {
  value = Variant();
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;

  AnsiString trimmedHere;
  const AnsiString* trimmed = &trimmedHere;
  if (params) {
    trimmedHere = Trim(name);
    CallFunction(report, UpperCase(trimmedHere), *params, value);
  } else {
    TkdReportHost& current = engine.CurrentReport ? *engine.CurrentReport : report;
    ResolvedNames& names = KeptNames();
    if (names.Active()) {
      // A name asked for again from the same place during a pass is read
      // the way it was found the first time; the application's OnGetValue
      // and the last resorts below are asked every time, as they would be.
      const TkdView* view = engine.CurrentView;
      ResolvedNames::Entry& kept =
          names.Find(name, {&current, engine.CurrentPage, view ? int(view->HostBandKind) : -1}, current.Values.get());
      trimmed = &kept.trimmed;
      if (kept.value && current.OnGetValue) {
        Variant answer;
        current.OnGetValue(kept.trimmed, answer);
        if (!answer.IsEmpty()) value = std::move(answer);
        // The handler may have changed the values, or freed them.
        else if (!kept.Current(current.Values.get())) kept.LookUp(current.Values.get());
      }
      if (value.IsEmpty()) {
        const TkdValue* entry = kept.value;
        if (kept.how.way != NameOutcome::Unknown) {
          ReadAgain(kept.how, entry, kept.uname, value);
        } else {
          NameOutcome how;
          LookUpName(entry, kept.uname, value, how);
          // Kept unless a handler called meanwhile changed what the name is.
          if (kept.value == entry && kept.Current(current.Values.get())) kept.how = how;
        }
      }
    } else {
      trimmedHere = Trim(name);
      const AnsiString uname = UpperCase(trimmedHere);
      const TkdValue* entry = current.Values ? current.Values->FindValue(uname) : nullptr;
      if (entry && current.OnGetValue) {
        Variant answer;
        current.OnGetValue(trimmedHere, answer);
        if (!answer.IsEmpty()) value = std::move(answer);
      }
      if (value.IsEmpty()) {
        NameOutcome how;
        LookUpName(entry, uname, value, how);
      }
    }
  }

  // Last resort: the function libraries, then the application.
  if (value.IsEmpty()) {
    Variant p[3];
    if (params)
      for (int i = 0; i < params->Count() && i < 3; ++i) EvaluateExpression((*params)[i], p[i]);
    Variant result;
    for (const std::unique_ptr<TkdFunctionLibrary>& library : engine.FunctionLibraries)
      if (library && CallFunctionLibrary(*library, *trimmed, p[0], p[1], p[2], result)) break;
    if (result.IsEmpty() && report.OnUserFunction) report.OnUserFunction(*trimmed, p[0], p[1], p[2], result);
    if (!result.IsEmpty()) value = std::move(result);
  }

  if (value.VarType() == varBoolean) value = Variant(value.RawBoolean() ? 1 : 0);
}
