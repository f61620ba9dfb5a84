#include "engine/core/EngineState.h"

#include "engine/core/ReportHost.h"
#include "platform/graphics/Bitmap.h"

namespace {

bool jobRunning = false;

}  // namespace

EngineState::EngineState() = default;
EngineState::~EngineState() = default;

bool EngineJobRunning() { return jobRunning; }

TEngineJobGuard::TEngineJobGuard() {
  if (jobRunning) return;
  jobRunning = true;
  active_ = true;
}

TEngineJobGuard::~TEngineJobGuard() {
  if (active_) jobRunning = false;
}
