/*
 * Implements the single-job mark: a guard claims JobRunning only when it is clear, and releases it
 * only if it claimed it.
 */
#include "engine/core/EngineState.h"

#include "engine/core/ReportHost.h"
#include "platform/graphics/Bitmap.h"

EngineState::EngineState() = default;
EngineState::~EngineState() = default;

bool EngineJobRunning() { return Engine().JobRunning; }

TEngineJobGuard::TEngineJobGuard() {
  bool& running = Engine().JobRunning;
  if (running) return;
  running = true;
  active_ = true;
}

TEngineJobGuard::~TEngineJobGuard() {
  if (active_) Engine().JobRunning = false;
}
