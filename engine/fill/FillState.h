// The fill stage's working state: what the build driver, the page builder,
// band printing, sub-reports and table rows hand each other between calls
// while a pass lays pages out. Nothing outside this stage reads it; what the
// stages share stays in the engine-wide state (engine/core/EngineState.h).
// One build runs at a time, so there is one instance, FillState().
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <vector>

class TDataSet;
class TkdDataset;
class TkdPage;
class TkdBand;
class TkdPageBreakScope;

// Where a data source stands in its run, with the platform data set beneath
// it (SubReports.cpp notes and puts it back).
struct TkdSourcePosition {
  TkdDataset* source = nullptr;
  int32_t recordIndex = 0;
  int32_t moveCount = 0;
  uint8_t forcedEnd = 0;
  TkdBand* filterBand = nullptr;
  TDataSet* dataSet = nullptr;
  int32_t recNo = -1;
  bool bof = false;
  bool eof = false;
};

struct TkdFillState {
  // Hand-over from one template page to the next (page builder and build
  // driver): the next page continues on the last prepared page; the last
  // page already carries the previous template page's footer; where that
  // page ended (CurY and BottomLimit).
  uint8_t ContinueOnPrevPage = 0;
  uint8_t FooterDrawnAtEnd = 0;
  int32_t SavedCurY = 0;
  int32_t SavedBottomLimit = 0;
  // The level of the record loop that started last, on any page; filler rows
  // keep room for the footers of the levels up to it.
  int32_t CurrentLevel = 0;
  // A table row is being printed; table rows do not nest.
  uint8_t InTableRow = 0;
  // The prepared pages that table rows opened to go on over, after the page
  // the flow fills: per page, where the rows may start below its page
  // header, and the lowest y the rows that went on there reached.
  struct RowsCarried {
    int32_t top = 0;
    int32_t bottom = 0;
  };
  std::map<int32_t, RowsCarried> RowsCarriedOver;
  // Cancel ended the counting pass of a double-pass build early.
  uint8_t CountPassCancelled = 0;
  // The next PrepareReport call is the build's own drawing pass, inside the
  // job the counting pass started.
  bool WithinJobCall = false;

  // Band printing.
  // The innermost page or column break that is printing its bands.
  const TkdPageBreakScope* BreakScopes = nullptr;
  // Where the flowing bands of a prepared page or column start, below its
  // page and column headers, as the last start noted it; afterBreak: a break
  // started that page or column.
  struct FlowStart {
    const TkdPage* page = nullptr;
    int32_t pageNo = -1;
    int32_t column = -1;
    int32_t y = 0;
    bool afterBreak = false;
  } Flow;
  // The page and column headers below a title found no room left on its
  // prepared page: the first band that flows onto that page after them
  // opens the new page instead, which prints them; when none does, no page
  // holds them alone.
  struct HeadersDue {
    const TkdPage* page = nullptr;
    int32_t pageNo = -1;
  } HeadersWait;
  // A band printed without room for all of it: its objects are cut off at
  // the limit (a y on the prepared page).
  struct CutBand {
    const TkdBand* band = nullptr;
    int32_t limit = 0;
  } Cut;
  // The column footer printed last: its page, prepared page and column.
  struct ColumnFooterMark {
    const TkdPage* page = nullptr;
    int32_t pageNo = -1;
    int32_t column = -1;
  } ColumnFooter;
  // The column breaks of the pass so far, over every page.
  int64_t ColumnsBuilt = 0;
  // The prepared page the last page break opened, and whether a band other
  // than those every page repeats (background, page and column headers,
  // column and page footers) has printed on it since the break.
  struct BreakPage {
    int32_t pageNo = -1;
    bool printedOn = false;
  } LastBreak;
  // Above zero while a band every page repeats hands over to its
  // sub-reports: their rows are that band's, and print nothing of the
  // report's own on the page.
  int32_t RepeatedBandRows = 0;
  // The room a page keeps for a column footer that holds sub-reports: the
  // footer's height down to the lowest row they print, measured when the
  // template page starts. Other pages keep the footer's height.
  struct ColumnFooterRoomMark {
    const TkdPage* page = nullptr;
    int32_t room = 0;
  } FooterRoom;

  // Sub-reports.
  // Where the sources stood when a sub-report page's replay last stopped:
  // its next turn goes on from its own records, whatever ran over the same
  // sources meanwhile. One entry per page whose replay has begun.
  struct ReplayPlace {
    const TkdPage* page = nullptr;
    std::vector<TkdSourcePosition> sources;
  };
  std::vector<ReplayPlace> ReplayPlaces;
  // The sub-report pages whose steps are being replayed, innermost last: a
  // band of one of them that prints one of them again leads back to itself.
  std::vector<const TkdPage*> Replaying;
  // Sub-report rows are being laid out to measure a band's room: nothing
  // may open a page or note a band as printed.
  int32_t Measuring = 0;
  // Measuring, the lowest y a row asked room down to when it was found to
  // fit: a row that holds sub-reports asks for its band's whole height,
  // though what follows it starts below its texts and rows.
  int32_t MeasuredReach = INT32_MIN;
  // How far right the rows of a sub-report that went on in further columns
  // of its own page reach on a prepared page: the columns of the page below
  // them are taken.
  struct TakenColumns {
    const TkdPage* page = nullptr;
    int32_t pageNo = -1;
    int32_t right = 0;
  } SubReportColumns;
};

// The one instance. Inline: band printing asks for it many times per record.
inline TkdFillState& FillState() {
  static TkdFillState state;
  return state;
}

// Puts the working state back as it is before any build.
inline void ResetFillState() { FillState() = TkdFillState{}; }
