#include "engine/core/EngineState.h"

namespace {

bool jobRunning = false;

}  // namespace

bool EngineJobRunning() { return jobRunning; }

TEngineJobGuard::TEngineJobGuard() {
  if (jobRunning) return;
  jobRunning = true;
  active_ = true;
}

TEngineJobGuard::~TEngineJobGuard() {
  if (active_) jobRunning = false;
}
