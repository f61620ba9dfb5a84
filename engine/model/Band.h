// The build-time band. For every band object of a template page a build pass
// makes one TkdBand (CreateBands), places the page's objects in it, binds its
// data source and, at the end of the pass, frees it again (FreeBands); the
// page holds its bands. Bands of one kind form a chain ordered by Top; the
// chain head is the page's Bands[kind]. A band also carries what the
// printing keeps per band: record counters, the group value, the aggregate
// accumulators and the sub-report bookkeeping.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"
#include "platform/system/Variant.h"

class TkdPage;
class TkdView;
class TkdBandView;
class TkdDataset;

// The band kinds (index of the band-name table).
enum TkdBandKind : uint8_t {
  bkReportTitle = 0,
  bkReportFooter = 1,
  bkPageHeader = 2,
  bkPageFooter = 3,
  bkMasterHeader = 4,
  bkMasterData = 5,
  bkMasterFooter = 6,
  bkDetailHeader = 7,
  bkDetailData = 8,
  bkDetailFooter = 9,
  bkSubDetailHeader = 10,
  bkSubDetailData = 11,
  bkSubDetailFooter = 12,
  bkBackground = 13,
  bkColumnHeader = 14,
  bkColumnFooter = 15,
  bkGroupHeader = 16,
  bkGroupFooter = 17,
  bkTableHeader = 18,
  bkTableData = 19,
  bkTableFooter = 20,
  bkNone = 21,
};

// Number of band kinds, bkNone included.
inline constexpr int BandKindCount = 22;

// The data bands: the kinds whose band object names a data source.
constexpr bool IsDataBandKind(unsigned kind) {
  return kind == bkMasterData || kind == bkDetailData || kind == bkSubDetailData || kind == bkTableData;
}

// One aggregate accumulator; a band's Aggregates list holds them.
class TkdAccumulator : public TObject {
 public:
  TkdAccumulator() = default;
  explicit TkdAccumulator(Variant value) : Value(std::move(value)) {}
  Variant Value;
};

// The per-column accumulators of one table-row aggregate (column n at index
// n - 1); a band's RowAggregates list holds them.
class TkdColumnAccumulators : public TObject {
 public:
  std::vector<Variant> Columns;
};

class TkdBand : public TObject {
 public:
  // LineNo and LineThroughNo start at 1; everything else is zero or empty.
  TkdBand(uint8_t kind, TkdPage* page);
  // Finishes the data source unless that was done already.
  ~TkdBand() override;
  TkdBand(const TkdBand&) = delete;
  TkdBand& operator=(const TkdBand&) = delete;

  // Finds and starts the band's data source: a component of that name owned
  // by the current report's owner, else an entry of the report's DataSources.
  // The source starts with no step taken (RecordIndex and MoveCount 0), as a
  // fresh one, whatever an earlier pass left.
  // A group header has no source (its name is the group condition). A name
  // found nowhere, or a database source that reports an error once started,
  // is recorded as a build error; an empty name is no error. A component of
  // that name that is no data source raises the invalid-cast error.
  void BindDataSource(const AnsiString& name);
  // Finishes the band's data source (FinishRun and the dwoFinish notice),
  // once; the band keeps no source afterwards. The source itself is not
  // freed. A failure is recorded as a build error and goes no further, so
  // that the other bands still finish theirs.
  void FinishDataSource() noexcept;

  TkdPage* Page;
  uint8_t Kind;
  TkdBand* NextBand = nullptr;
  TkdBand* PrevBand = nullptr;
  int32_t FirstSubReport = 0;
  int32_t SubReportBottom = 0;
  uint8_t SubReportsDone = 0;
  // Per sub-report object of the band, counted from FirstSubReport: its
  // replay has finished. One entry per sub-report object the band holds.
  std::vector<uint8_t> SubReportDone;
  int32_t LineNo = 1;
  int32_t LineThroughNo = 1;
  Variant GroupValue;
  // On a chain head: the last band of the chain.
  TkdBand* LastInChain = nullptr;
  // On a group header: its paired group footer.
  TkdBand* GroupFooter = nullptr;
  TStringList AggregateLines;
  // Group header and footer: pair index, the innermost pair 0.
  uint8_t GroupLevel = 0;
  uint8_t FillingEmpty = 0;
  // Table bands: x and width on the template page.
  int32_t Left = 0;
  // The template y between prints; the y on the prepared page while drawn.
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t ActualHeight = 0;
  // The band object the band was made from; none for a head without one.
  TkdBandView* View = nullptr;
  uint8_t PrintIfEmpty = 0;
  uint8_t NewPageAfter = 0;
  uint8_t Stretch = 0;
  uint8_t Split = 0;
  uint8_t FillList = 0;
  // The objects the band prints (its page holds them): plain objects, then
  // objects shared with a table band, then sub-report objects.
  TList<TkdView> Objects;
  // The report's or a form's.
  TkdDataset* DataSource = nullptr;
  int32_t AggregateCount = 0;
  int32_t AggregateRuns = 0;
  int32_t AggregateMaxCount = 0;
  // Records taken in since the run started: group breaks do not reset it
  // (COUNT() in the report, page, master and column footers).
  int32_t RunCount = 0;
  // Per group level: the RunCount at which that level's current groups
  // started (a level not listed started with the run). COUNT() in a group
  // footer counts the records of its own group, whichever inner groups ended
  // since.
  std::vector<int32_t> GroupStarts;
  // The record the source stands on is in the totals, but nothing of it has
  // printed yet: footers printed at a page break leave it out.
  uint8_t RecordPending = 0;
  // The totals read as they stood before that record (a page break prints).
  uint8_t TotalsRolledBack = 0;
  // Aggregate key -> its accumulator, which the list holds; sorted, letter
  // case ignored.
  TObjectStringList<TkdAccumulator> Aggregates;
  // Row key -> its per-column accumulators, which the list holds.
  TObjectStringList<TkdColumnAccumulators> RowAggregates;
  AnsiString GroupCondition;
};
