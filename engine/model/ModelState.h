// The model stage's working state during a build pass: what its objects,
// bands and name resolution hand each other between calls. Nothing outside
// this stage reads it; what the stages share stays in the engine-wide state
// (engine/core/EngineState.h). One build runs at a time, so there is one
// instance, ModelState().
#pragma once

#include <cstdint>

class TkdBand;

struct TkdModelState {
  // While a page's bands are built: the band whose accumulators the
  // aggregates of the text being prepared register in; none otherwise.
  TkdBand* AggregateSourceBand = nullptr;
  // The height of the text block laid out last (text layout), which the
  // measure pass of a stretching text object takes as its height.
  int32_t LastTextHeight = 0;
};

// The one instance. Inline: text layout asks for it on every object drawn.
inline TkdModelState& ModelState() {
  static TkdModelState state;
  return state;
}

// Puts the working state back as it is before any build.
inline void ResetModelState() { ModelState() = TkdModelState{}; }
