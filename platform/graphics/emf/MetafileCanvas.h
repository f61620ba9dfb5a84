// TMetafileCanvas: a canvas that records into a metafile. Everything drawn
// on it becomes enhanced-metafile records; closing the canvas (or destroying
// it) completes the metafile: header with bounds, record count and handle
// count, frame from the metafile's Width and Height (or from the drawing's
// bounds when they are 0). The metafile's previous content is replaced.
//
// The metafile must outlive the open canvas. Several canvases may record at
// the same time, each into its own metafile.
#pragma once

#include <memory>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/emf/EmfRecorder.h"
#include "platform/graphics/emf/Metafile.h"

class TMetafileCanvas : public TCanvas {
 public:
  // referenceDevice: the device the recording is meant for. Recordings are
  // always made for the 96-pixels-per-inch reference device, so it is
  // accepted for the class library's signature and otherwise not used.
  explicit TMetafileCanvas(TMetafile* metafile, TDeviceContext* referenceDevice = nullptr);
  ~TMetafileCanvas() override;

  // Completes the metafile (once); drawing afterwards raises like drawing on
  // a canvas without a device.
  void Close();
  bool Closed() const { return !recorder_; }
  // The recording device, for calls beyond the canvas's own.
  TEmfRecorder* Recorder() const { return recorder_.get(); }

 private:
  TMetafile* metafile_;
  std::unique_ptr<TEmfRecorder> recorder_;
};
