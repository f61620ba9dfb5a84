/*
 * Keeps the step list of a page that records band prints, and applies the counter and group-total
 * changes of the record loop, so that a live build and a replay of recorded steps move CURRENT#,
 * LINE#, LINETHROUGH# and the totals alike.
 */
#include "engine/fill/PageFlow.h"

#include "engine/fill/FillState.h"
#include "engine/model/Aggregates.h"
#include "engine/model/Band.h"
#include "engine/model/Pages.h"

void AddStep(TkdPage& page, TkdBand* band, uint8_t action) { page.StepList.push_back({band, action}); }

void ClearSteps(TkdPage& page) {
  page.StepList.clear();
  // A page recorded afresh replays from its first record.
  std::vector<TkdFillState::ReplayPlace>& places = FillState().ReplayPlaces;
  // Only the page's first replay place is removed. The break is also needed because erase
  // invalidates the loop iterator.
  for (auto place = places.begin(); place != places.end(); ++place)
    if (place->page == &page) {
      places.erase(place);
      break;
    }
}

void ForgetSteps(TkdPage& page) {
  ClearSteps(page);
  page.RecordSteps = 0;
  page.StepIndex = 0;
  page.PendingSubReportBand = nullptr;
}

bool HasObjects(const TkdBand* band) { return band && band->Objects.Count() > 0; }

void CountRecord(TkdPage& page, TkdBand& band) {
  ++page.CurrentNo;
  ++band.LineThroughNo;
  ++band.LineNo;
}

void ClearGroupLineNumbers(TkdPage& page) {
  for (TkdBand* g = page.Bands[bkGroupHeader]; g; g = g->NextBand) {
    g->LineNo = 0;
    g->LineThroughNo = 0;
  }
}

void CountNewGroups(TkdBand& header) {
  // Later headers are zeroed first so that the second loop starts them at 1. For example, a later
  // header at LINE# 5 goes to 0 and then to 1, while its LINETHROUGH# keeps counting.
  for (TkdBand* g = header.NextBand; g; g = g->NextBand) g->LineNo = 0;
  for (TkdBand* g = &header; g; g = g->NextBand) {
    ++g->LineNo;
    ++g->LineThroughNo;
  }
}

void RestartGroupTotals(TkdPage& page, const TkdBand& header) {
  // Without a master data band no totals are restarted.
  if (TkdBand* master = page.Bands[bkMasterData]) {
    ResetAggregates(*master, header.GroupLevel);
    AccumulateAggregates(*master);
  }
}
