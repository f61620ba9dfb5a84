#include "engine/fill/PageFlow.h"

#include "engine/model/Band.h"
#include "engine/model/Pages.h"

void AddStep(TkdPage& page, TkdBand* band, uint8_t action) { page.StepList.push_back({band, action}); }

void ClearSteps(TkdPage& page) { page.StepList.clear(); }

void ForgetSteps(TkdPage& page) {
  page.StepList.clear();
  page.RecordSteps = 0;
  page.StepIndex = 0;
  page.PendingSubReportBand = nullptr;
}

bool HasObjects(const TkdBand* band) { return band && band->Objects.Count() > 0; }
