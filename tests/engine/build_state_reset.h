// Puts back the engine-wide build state a test may have touched, so tests
// sharing the one engine never see each other's leftovers.
#pragma once

#include "engine/core/EngineState.h"

inline void ResetEngineBuildState() {
  EngineState& e = Engine();
  e.BuildErrorFlag = 0;
  e.BuildErrorText.clear();
  e.MasterReport = nullptr;
  e.CurrentPage = nullptr;
  e.CurrentBand = nullptr;
  e.CurrentView = nullptr;
  e.AggregateSourceBand = nullptr;
  e.SuppressOutput = 0;
  e.RenderMode = 0;
  e.PageNo = 0;
  e.TemplatePageNo = 0;
  e.TotalPageCount = 0;
  e.TableColumn = 0;
  e.CurrentValue = Variant();
  e.InterleaveMap.clear();
  e.BuildLimits = {};
}
