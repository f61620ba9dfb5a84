// The page flow: what printing one band hands on to the building of the page
// it stands on. Band printing lies below sub-reports and the page builder;
// when a band needs the next band shown, a new prepared page, its
// sub-reports run or its table row printed, it asks through this interface,
// which the page builder implements (PageBuilder.cpp). Sub-reports run their
// template pages through it too: a page printed as a sub-report is built by
// the same page builder in step-recording mode and its steps are replayed.
// So the recursion of a sub-report (a page run inside a band) goes through
// this interface, and the files of this stage include each other one way:
// band printing, then sub-reports, then the page builder.
#pragma once

#include <cstdint>

class TkdPage;
class TkdBand;

class TkdPageFlow {
 public:
  // Prints a band (DrawBand) or, on a page that records steps, notes a draw
  // step. A null band does nothing.
  virtual void ShowBand(TkdPage& page, TkdBand* band) = 0;
  // Starts the next prepared page of the page.
  virtual void NewPage(TkdPage& page) = 0;
  // Runs a template page through its data: on a page that records steps
  // (a sub-report's page) only its record loop, noting its steps.
  virtual void FormPage(TkdPage& page) = 0;
  // Prints empty filler rows of a data band with FillList, leaving room
  // above the page's bottom limit (and the room of its column footer).
  virtual void FillEmptyRows(TkdPage& page, TkdBand& band, int32_t room) = 0;
  // The band's objects from its FirstSubReport on are sub-report objects:
  // they print the rest of the band.
  virtual void PrintSubReports(TkdBand& band) = 0;
  // Prints the band's table row when one of its objects belongs to a table
  // band.
  virtual void PrintTableRow(TkdBand& band) = 0;
  // The lowest y the band's sub-reports print when the band stands at top,
  // with room for their rows down to limit; INT32_MAX when they do not fit
  // there. Nothing is drawn.
  virtual int32_t SubReportsBottom(TkdBand& band, int32_t top, int32_t limit) = 0;

 protected:
  ~TkdPageFlow() = default;
};

// The page builder's page flow.
TkdPageFlow& PageFlow();

// Step list of a page that records steps (TkdBandStep, engine/model/Pages.h).
void AddStep(TkdPage& page, TkdBand* band, uint8_t action);
void ClearSteps(TkdPage& page);
// The page records and replays no steps, and no band of it waits for its
// sub-reports: as before any build.
void ForgetSteps(TkdPage& page);

// The band's Objects list is not empty (a null band holds none).
bool HasObjects(const TkdBand* band);

// What the record loop does to the counters and totals, the same whether it
// runs or a sub-report replays the steps it recorded.
// A record of the band printed: CURRENT# of the page, LINETHROUGH# and
// LINE# of the band.
void CountRecord(TkdPage& page, TkdBand& band);
// A data band's run starts: the page's group headers count their groups
// afresh.
void ClearGroupLineNumbers(TkdPage& page);
// The header and the group headers after it in its chain start new groups:
// those after it number theirs from the first again.
void CountNewGroups(TkdBand& header);
// The master data band's totals of the header's group level and below start
// again, with the record the source stands on.
void RestartGroupTotals(TkdPage& page, const TkdBand& header);
