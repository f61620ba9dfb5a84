/*
 * Keeps the running totals behind SUM, AVG, MIN and MAX. Each aggregate an object registers lives
 * on its serving data band, either as an accumulator keyed by function, argument text, object name
 * and level, or as a per-column list for table rows. UpdateAggregates resets and feeds these as
 * the band's data set moves, and AccumulateAggregates evaluates each argument with the band made
 * current through TkdBandScope. The band also keeps the record counters (AggregateCount, RunCount,
 * GroupStarts) that COUNT reads through RecordCountFor. Each accumulated record stays pending
 * until a band of its level prints; RollBack, DropUnprintedRecords and TkdPrintedTotalsScope take
 * pending records out of the totals and put them back.
 */
#include "engine/model/Aggregates.h"

#include <algorithm>

#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/model/Pages.h"
#include "engine/model/Resolve.h"

bool IsAggregateFunction(std::string_view n) { return n == "SUM" || n == "AVG" || n == "MIN" || n == "MAX"; }

// MIN and MAX start at Null, so the first real value replaces it; any other name also starts at
// Null.
Variant AggregateStartValue(std::string_view function) {
  if (function == "SUM" || function == "AVG") return Variant(0);
  return Variant::Null();
}

// Objects in the four run-wide footers share RunTotalLevel. Every other band uses its own
// GroupLevel, so group footers of different levels keep separate accumulators.
uint8_t AggregateLevel(const TkdBand& band) {
  switch (band.Kind) {
    case bkReportFooter:
    case bkPageFooter:
    case bkMasterFooter:
    case bkColumnFooter: return RunTotalLevel;
    default: return band.GroupLevel;
  }
}

// The key is the function, "(", the argument, ")", the object name cut to 255 characters, and one
// character holding that name's length. For example, SUM, "[Qty]" and "Memo1" give
// "SUM([Qty])Memo1" followed by char 5. The trailing length lets SplitKey find where the argument
// ends even when the argument holds parentheses.
AnsiString RowKey(std::string_view function, std::string_view argument, std::string_view objectName) {
  if (objectName.size() > 255) objectName = objectName.substr(0, 255);
  AnsiString key;
  key.reserve(function.size() + argument.size() + objectName.size() + 4);
  key.append(function);
  key += '(';
  key.append(argument);
  key += ')';
  key.append(objectName);
  key += char(uint8_t(objectName.size()));
  return key;
}

AnsiString AggregateKey(std::string_view function, std::string_view argument, std::string_view objectName,
                        uint8_t level) {
  AnsiString key = RowKey(function, argument, objectName);
  // The level becomes the last character, after the name length, where ResetAggregates reads it
  // back.
  key += char(level);
  return key;
}

namespace {

// tail: the characters after the name length (1 with the level, 0 without).
bool SplitKey(std::string_view key, size_t tail, std::string_view& function, std::string_view& argument) {
  // The shortest key is a three-letter function, "()" and the length character of an empty name: 6
  // characters, plus the tail.
  if (key.size() < 6 + tail) return false;
  const size_t nameLength = uint8_t(key[key.size() - 1 - tail]);
  // function word (3), "(", argument, ")", name, length character, tail
  const size_t fixed = 3 + 1 + 1 + nameLength + 1 + tail;
  if (key.size() < fixed) return false;
  // For example, "SUM([Qty])Memo1" with char 5 and a level character is 17 long. A nameLength of 5
  // gives fixed 12, so the argument is the 5 characters from index 4, "[Qty]". The function is
  // taken as three characters, the length of each of the four aggregate names.
  function = key.substr(0, 3);
  argument = key.substr(4, key.size() - fixed);
  return true;
}

bool IsNothing(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// "[name]" with nothing before or after it and nothing in the name that
// the parser reads otherwise (a closing bracket, parentheses it counts, the
// NUL that ends a text).
bool IsLoneName(std::string_view text) {
  // "[Qty]" qualifies; "[Qty]+1", "[A] [B]" and "[F(x)]" do not, and they go through the full
  // expression evaluator.
  return text.size() >= 2 && text.front() == '[' && text.find(']') == text.size() - 1 &&
         text.find_first_of(std::string_view("()\0", 3)) == std::string_view::npos;
}

}  // namespace

Variant AggregateArgumentValue(std::string_view argument, TkdArgumentForm& form) {
  // The form is decided while it is still afUnread and stored through the reference, so an
  // accumulator that keeps its own form skips the test on later records.
  if (form == afUnread) form = IsLoneName(argument) ? afLoneName : afExpression;
  Variant value;
  if (form == afLoneName) {
    // A lone name goes straight to the parser's value callback without its brackets; if that
    // yields nothing, an unknown-identifier error is thrown.
    if (TkdIdentifierCallback* names = TkdExpr::Instance().ValueCallback)
      names->ResolveIdentifier(argument.substr(1, argument.size() - 2), nullptr, value);
    if (value.IsEmpty()) throw EExprError(AnsiString(ExprMessages::UnknownIdentifier) + AnsiString(argument));
  } else {
    EvaluateExpression(argument, value);
  }
  // An empty text result becomes 0 before it reaches an accumulator.
  if (value.IsString() && value.RawString().empty()) value = Variant(0);
  return value;
}

bool SplitAggregateKey(std::string_view key, std::string_view& function, std::string_view& argument) {
  return SplitKey(key, 1, function, argument);
}

bool SplitRowKey(std::string_view key, std::string_view& function, std::string_view& argument) {
  return SplitKey(key, 0, function, argument);
}

std::unique_ptr<TkdAccumulator> NewAccumulator(std::string_view function) {
  // Accumulators are of the counted kind, which keeps its own count plus the value and count
  // before the last record, for RollBack.
  return std::make_unique<TkdCountedAccumulator>(AggregateStartValue(function));
}

std::unique_ptr<TkdColumnAccumulators> NewColumnAccumulators() { return std::make_unique<TkdCountedColumns>(); }

void AddColumnAccumulator(TkdColumnAccumulators& columns, std::string_view function) {
  columns.Columns.push_back(AggregateStartValue(function));
  // New column counts start at 0, which keeps Counts as long as Columns.
  if (auto* counted = dynamic_cast<TkdCountedColumns*>(&columns)) counted->Counts.resize(columns.Columns.size());
}

// count is the number of values already taken. AVG keeps a running mean: a mean of 4 after 2
// values, given 10, becomes (4*2+10)/3 = 6. MIN and MAX skip null and empty values and take the
// first value that is not, so a run of nulls stays Null.
void AccumulateValue(std::string_view function, Variant& accumulator, int32_t count, const Variant& value) {
  if (function == "SUM") {
    accumulator = ApplyExprOperator(ocAdd, accumulator, value);
  } else if (function == "AVG") {
    const Variant total = ApplyExprOperator(ocAdd, ApplyExprOperator(ocMultiply, accumulator, Variant(count)), value);
    accumulator = ApplyExprOperator(ocDivide, total, Variant(count + 1));
  } else if (function == "MIN" || function == "MAX") {
    if (IsNothing(value)) return;
    const TkdExprOperator beats = function == "MIN" ? ocLess : ocGreater;
    // The comparison result is read as an integer, and nonzero means the new value beats the kept
    // one.
    if (IsNothing(accumulator) || ApplyExprOperator(beats, value, accumulator).AsInteger() != 0) accumulator = value;
  }
}

void ResetAggregates(TkdBand& band, uint8_t level) {
  // Nothing restarts while SuppressOutput is set.
  if (Engine().SuppressOutput) return;
  TObjectStringList<TkdAccumulator>& list = band.Aggregates;
  for (int i = 0; i < list.Count(); ++i) {
    const AnsiString& key = list[i];
    // The key's last character is its level: a reset at level 1 restarts keys of levels 0 and 1
    // and keeps those of level 2 and above.
    if (key.empty() || uint8_t(key.back()) > level) continue;
    TkdAccumulator* accumulator = list.Objects(i);
    if (!accumulator) continue;
    accumulator->Value = AggregateStartValue(std::string_view(key).substr(0, 3));
    if (auto* counted = dynamic_cast<TkdCountedAccumulator*>(accumulator)) counted->Count = 0;
  }
  band.AggregateCount = 0;
  // Below RunTotalLevel, the group starts of levels 0..level are set to the current RunCount, so
  // RecordCountFor counts a group's records from here. For example, RunCount 9 at level 1 sets
  // GroupStarts[0] and [1] to 9.
  if (level >= RunTotalLevel) {
    band.RunCount = 0;
    band.GroupStarts.clear();
  } else {
    if (band.GroupStarts.size() <= size_t(level)) band.GroupStarts.resize(size_t(level) + 1, 0);
    std::fill_n(band.GroupStarts.begin(), size_t(level) + 1, band.RunCount);
  }
  band.RecordPending = 0;
  // AggregateRuns counts resets; COUNT in the table data band returns it.
  ++band.AggregateRuns;
}

void AccumulateAggregates(TkdBand& band) {
  EngineState& engine = Engine();
  if (engine.SuppressOutput || !band.DataSource || band.DataSource->Eof()) return;
  // Per-column accumulators follow the table row a master data band prints;
  // decided by what is being printed, before the band's own context is set.
  bool perColumn = false;
  // perColumn depends on what the engine is printing, so it must be read before the scope below
  // replaces the current band.
  if (engine.CurrentBand && engine.CurrentBand->Kind == bkMasterData && engine.CurrentPage)
    if (const TkdBand* master = engine.CurrentPage->Bands[bkMasterData])
      perColumn = master->DataSource && !master->DataSource->Eof();

  TkdBandScope scope(&band);
  TObjectStringList<TkdAccumulator>& list = band.Aggregates;
  AnsiString previousText;
  Variant previousValue = Variant::Null();
  for (int i = 0; i < list.Count(); ++i) {
    std::string_view function, argument;
    if (!SplitAggregateKey(list[i], function, argument)) continue;
    TkdAccumulator* accumulator = list.Objects(i);
    if (!accumulator) continue;
    auto* counted = dynamic_cast<TkdCountedAccumulator*>(accumulator);
    // Consecutive entries with the same argument text reuse the previous value, so a shared
    // argument is evaluated once per record when those keys lie next to each other.
    if (i == 0 || argument != previousText) {
      TkdArgumentForm unkept = afUnread;
      previousValue = AggregateArgumentValue(argument, counted ? counted->ArgumentForm : unkept);
      previousText.assign(argument);
    }
    if (counted) {
      // The value and count before this record are kept for RollBack.
      counted->Before = counted->Value;
      counted->BeforeCount = counted->Count;
    }
    // Accumulators of another kind use the band's AggregateCount as their count.
    AccumulateValue(function, accumulator->Value, counted ? counted->Count : band.AggregateCount, previousValue);
    if (counted) ++counted->Count;
  }
  // AggregateCount counts records since the last reset and RunCount those since the run began;
  // RecordPending marks this record as not yet printed.
  ++band.AggregateCount;
  ++band.RunCount;
  band.RecordPending = 1;

  if (!perColumn) return;
  TObjectStringList<TkdColumnAccumulators>& rows = band.RowAggregates;
  // AggregateCount was just incremented, so it is this record's 1-based column: the third record
  // after a reset fills Columns[2].
  const size_t column = size_t(band.AggregateCount);
  for (int i = 0; i < rows.Count(); ++i) {
    std::string_view function, argument;
    if (!SplitRowKey(rows[i], function, argument)) continue;
    TkdColumnAccumulators* columns = rows.Objects(i);
    if (!columns) continue;
    // A list one column short grows by one; a list further behind is skipped for this record.
    if (columns->Columns.size() < column) AddColumnAccumulator(*columns, function);
    if (columns->Columns.size() < column) continue;
    auto* counted = dynamic_cast<TkdCountedColumns*>(columns);
    TkdArgumentForm unkept = afUnread;
    const Variant value = AggregateArgumentValue(argument, counted ? counted->ArgumentForm : unkept);
    int32_t* count = counted && counted->Counts.size() >= column ? &counted->Counts[column - 1] : nullptr;
    // Without counts of its own, a column has had one value per earlier row.
    const int32_t taken = count ? *count : std::max(band.AggregateRuns - 1, 0);
    AccumulateValue(function, columns->Columns[column - 1], taken, value);
    if (count) ++*count;
  }
  // AggregateMaxCount keeps the widest row seen, the number of columns a cross total folds.
  band.AggregateMaxCount = std::max(band.AggregateMaxCount, band.AggregateCount);
}

void UpdateAggregates(TkdBand& band, TkdDataSetOperation operation) {
  // dwoFirst restarts every level before taking the first record, and dwoNext only adds the
  // record; other operations leave the totals alone.
  if (operation == dwoFirst) {
    ResetAggregates(band, RunTotalLevel);
    AccumulateAggregates(band);
  } else if (operation == dwoNext) {
    AccumulateAggregates(band);
  }
}

// For a level-1 group footer with RunCount 12 and GroupStarts[1] = 9, the result is 3. A run-wide
// footer gives 12, and any other band gives the records since its last reset.
int32_t RecordCountFor(const TkdBand& source, const TkdBand& holder) {
  const uint8_t level = AggregateLevel(holder);
  if (level == RunTotalLevel) return source.RunCount;
  if (holder.Kind != bkGroupFooter) return source.AggregateCount;
  const std::vector<int32_t>& starts = source.GroupStarts;
  return source.RunCount - (size_t(level) < starts.size() ? starts[level] : 0);
}

namespace {

// The data bands of levels 1..deepest of a page, chain by chain.
template <class F>
void ForLevelBands(TkdPage& page, int deepest, F&& f) {
  for (int level = 0; level < deepest; ++level)
    for (TkdBand* b = page.Bands[bkMasterData + 3 * level]; b; b = b->NextBand) f(*b);
}

int LevelOf(uint8_t kind) {
  switch (kind) {
    case bkMasterData: return 1;
    case bkDetailData: return 2;
    case bkSubDetailData: return 3;
    default: return 0;
  }
}

// The totals of a band as they stood before its pending record, and back.
void RollBack(TkdBand& band, bool back) {
  TObjectStringList<TkdAccumulator>& list = band.Aggregates;
  for (int i = 0; i < list.Count(); ++i)
    if (auto* counted = dynamic_cast<TkdCountedAccumulator*>(list.Objects(i))) {
      // Swapping instead of copying lets the call with back false undo the call with back true
      // exactly.
      std::swap(counted->Value, counted->Before);
      std::swap(counted->Count, counted->BeforeCount);
    }
  const int32_t step = back ? -1 : 1;
  band.AggregateCount += step;
  band.RunCount += step;
  // TotalsRolledBack marks a band whose totals currently lack its pending record.
  band.TotalsRolledBack = back ? 1 : 0;
}

}  // namespace

void NoteRecordPrinted(TkdBand& band) {
  const int level = LevelOf(band.Kind);
  if (level == 0 || !band.Page) return;
  // A printed record marks the pending records of its own level and of every outer level as
  // printed; a detail record clears the master and detail bands.
  ForLevelBands(*band.Page, level, [](TkdBand& b) { b.RecordPending = 0; });
}

void DropUnprintedRecords(TkdPage& page) {
  ForLevelBands(page, 3, [](TkdBand& b) {
    // A band a break scope has rolled back already gets its record back
    // when that scope ends.
    if (!b.RecordPending || b.TotalsRolledBack) return;
    // This rollback is kept: the flags are cleared, so no scope restores the record later.
    RollBack(b, true);
    b.TotalsRolledBack = 0;
    b.RecordPending = 0;
  });
}

TkdPrintedTotalsScope::TkdPrintedTotalsScope(TkdPage& page) {
  // For the scope's life, each pending band not already rolled back loses its pending record from
  // its totals; only those bands are remembered for restoring.
  ForLevelBands(page, 3, [this](TkdBand& b) {
    if (!b.RecordPending || b.TotalsRolledBack) return;
    RollBack(b, true);
    rolledBack_.push_back(&b);
  });
}

TkdPrintedTotalsScope::~TkdPrintedTotalsScope() {
  // Puts the pending record back into each band this scope rolled back, and clears their
  // TotalsRolledBack.
  for (TkdBand* b : rolledBack_) RollBack(*b, false);
}
