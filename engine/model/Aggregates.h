// The accumulators behind SUM, AVG, MIN and MAX. Each text object that uses
// one registers an accumulator on the data band that feeds it; the record
// loops reset and update them record by record. A horizontal table printed
// inside a master data band also keeps one accumulator per table column.
//
// Keys: the function word (SUM, AVG, MIN or MAX), "(", the argument text as
// written, ")", the object's name, one character whose code is the length of
// that name, and, in the aggregate key only, one character whose code is the
// level of the band holding the object. The row key (per-column
// accumulators) has no level character.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/model/Band.h"
#include "engine/model/DataSources.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Variant.h"

class TkdPage;
class TkdView;

// The level of totals that no group break resets (report, page, master and
// column footers): above every group level. A new run of the band resets
// every level up to this one.
inline constexpr uint8_t RunTotalLevel = 0xFF;

// How an aggregate's argument is evaluated, read from its text once: a lone
// name in square brackets ("[Prezzo]") is asked of the names callback
// directly, as the expression parser would ask it, so that the text is not
// parsed again for every record; any other argument is evaluated whole.
enum TkdArgumentForm : uint8_t { afUnread = 0, afLoneName = 1, afExpression = 2 };

// An accumulator that counts the values it took since its reset, so that a
// running mean stays right whatever else resets the band's record count.
// Before and BeforeCount keep the accumulator as it stood before the last
// record was taken in.
class TkdCountedAccumulator : public TkdAccumulator {
 public:
  using TkdAccumulator::TkdAccumulator;
  int32_t Count = 0;
  Variant Before;
  int32_t BeforeCount = 0;
  TkdArgumentForm ArgumentForm = afUnread;
};

// Per-column accumulators with the number of values each column received.
class TkdCountedColumns : public TkdColumnAccumulators {
 public:
  std::vector<int32_t> Counts;
  TkdArgumentForm ArgumentForm = afUnread;
};

// The value of an aggregate's argument for the current record, as the
// expression parser gives it (an empty text counts as 0); form is read from
// the text when still afUnread. Raises what the parser raises.
Variant AggregateArgumentValue(std::string_view argument, TkdArgumentForm& form);

bool IsAggregateFunction(std::string_view upperName);

// The value an accumulator starts from: 0 for SUM and AVG; null for MIN and
// MAX (nothing accumulated shows as an empty text).
Variant AggregateStartValue(std::string_view function);

// The level character of an object's aggregate key: RunTotalLevel in the
// report, page, master and column footers, else the group level of the band.
uint8_t AggregateLevel(const TkdBand& band);

AnsiString AggregateKey(std::string_view function, std::string_view argument, std::string_view objectName,
                        uint8_t level);
AnsiString RowKey(std::string_view function, std::string_view argument, std::string_view objectName);

// The function word and argument text read back from a key; false for a text
// too short to be a key.
bool SplitAggregateKey(std::string_view key, std::string_view& function, std::string_view& argument);
bool SplitRowKey(std::string_view key, std::string_view& function, std::string_view& argument);

// New accumulators for a registration: the function's start value.
std::unique_ptr<TkdAccumulator> NewAccumulator(std::string_view function);
std::unique_ptr<TkdColumnAccumulators> NewColumnAccumulators();
// Appends one column accumulator with the function's start value.
void AddColumnAccumulator(TkdColumnAccumulators& columns, std::string_view function);

// One more value for an accumulator that already took count values:
// SUM adds, AVG keeps the running mean, MIN and MAX keep the extreme (a null
// value leaves them alone). Raises when the value does not fit.
void AccumulateValue(std::string_view function, Variant& accumulator, int32_t count, const Variant& value);

// Every aggregate whose level is at most level gets its start value; the
// band's record count starts again, and so do the group counts of those
// levels. Nothing in the counting pass.
void ResetAggregates(TkdBand& band, uint8_t level);
// Adds the current record of the band's data source to its aggregates (and,
// while a master data band prints a table row, to the per-column ones).
// Each distinct argument text is evaluated once per record, as an object of
// the band would evaluate it. Nothing in the counting pass, without a source
// or at its end. Failures reach the caller.
void AccumulateAggregates(TkdBand& band);
// After the record loops move a band's source: dwoFirst resets every level
// and takes in the first record, dwoNext takes in the record.
void UpdateAggregates(TkdBand& band, TkdDataSetOperation operation);

// What COUNT() without argument gives in an object of the holder band for
// the records of the source band: the whole run in the footers whose totals
// no group break resets, in a group footer the records of its own group,
// else the records since the last reset.
int32_t RecordCountFor(const TkdBand& source, const TkdBand& holder);

// A band of a data level starts to print: the records its level and the
// outer levels of its page stand on are printed from now on.
void NoteRecordPrinted(TkdBand& band);

// The build stops (Cancel) while the page's data levels stand on records
// that were taken into their totals but have not printed, and never will:
// the totals drop them for good, so that the footers printed after the stop
// count only the rows that were printed.
void DropUnprintedRecords(TkdPage& page);

// While one lives, the totals of the page's data levels read as they stood
// before the record each source stands on was taken in, for every record
// that has not printed yet: a page or column footer printed at a break shows
// the records printed up to the break, while the record that moves on prints
// with it included.
class TkdPrintedTotalsScope {
 public:
  explicit TkdPrintedTotalsScope(TkdPage& page);
  ~TkdPrintedTotalsScope();
  TkdPrintedTotalsScope(const TkdPrintedTotalsScope&) = delete;
  TkdPrintedTotalsScope& operator=(const TkdPrintedTotalsScope&) = delete;

 private:
  // At most the level-data chains of one page; most pages have one band.
  std::vector<TkdBand*> rolledBack_;
};
