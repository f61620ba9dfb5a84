#include "engine/fill/PageFlow.h"

#include "engine/model/Band.h"
#include "engine/model/Pages.h"

void AddStep(TkdPage& page, TkdBand* band, uint8_t action) {
  auto* step = new TkdBandStep;
  step->Band = band;
  step->Action = action;
  page.StepList.Add(step);
}

void ClearSteps(TkdPage& page) {
  for (int i = 0; i < page.StepList.Count(); ++i) delete static_cast<TkdBandStep*>(page.StepList.Get(i));
  page.StepList.Clear();
}

TkdBandStep* StepAt(const TkdPage& page, int i) { return static_cast<TkdBandStep*>(page.StepList.Get(i)); }

bool HasObjects(const TkdBand* band) { return band && band->Objects.Count() > 0; }
