#include "engine/PreparedPages.h"

#include "engine/EngineState.h"

TkdPreparedPage::TkdPreparedPage() : Metafile(std::make_unique<TMetafile>()) {}

TkdPreparedPage::~TkdPreparedPage() {
  // The engine must not keep drawing on a canvas that is gone.
  EngineState& engine = Engine();
  if (RecordingCanvas && engine.CurrentCanvas == RecordingCanvas.get()) engine.CurrentCanvas = nullptr;
}

TkdEMFPages::~TkdEMFPages() { Clear(); }

void TkdEMFPages::Clear() {
  for (int i = 0; i < list_.Count(); ++i) delete Pages(i);
  list_.Clear();
}
