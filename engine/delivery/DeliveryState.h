// The delivery stage's working state while an export runs: the export dialog
// and whether Cancel was pressed in it. Nothing outside this stage reads it.
// One job runs at a time, so there is one instance, DeliveryState().
#pragma once

#include <cstdint>

class TProgressFilterForm;

struct TkdDeliveryState {
  // Cancel was pressed in the export dialog.
  uint8_t ExportCancelled = 0;
  // The export dialog, while an export runs (owned by the export).
  TProgressFilterForm* ProgressFilterForm = nullptr;
};

inline TkdDeliveryState& DeliveryState() {
  static TkdDeliveryState state;
  return state;
}
