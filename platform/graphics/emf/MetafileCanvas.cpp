#include "platform/graphics/emf/MetafileCanvas.h"

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, TDeviceContext* /*referenceDevice*/)
    : metafile_(metafile), recorder_(std::make_unique<TEmfRecorder>()) {
  SetHandle(recorder_.get());
}

TMetafileCanvas::~TMetafileCanvas() {
  try {
    Close();
  } catch (...) {
    // Out of memory while finishing: the metafile keeps its previous content.
  }
}

void TMetafileCanvas::Close() {
  if (!recorder_) return;
  SetHandle(nullptr);
  std::unique_ptr<TEmfRecorder> rec = std::move(recorder_);
  if (metafile_) metafile_->SetRecording(rec->Finish(metafile_->Width(), metafile_->Height()));
}
