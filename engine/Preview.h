// The preview window the engine creates through the registered preview
// class: it shows a report's prepared pages and draws one page into a
// rectangle of a device (on screen, and on the printer while printing).
#pragma once

#include <memory>

#include "engine/EngineState.h"
#include "platform/forms/Form.h"
#include "platform/graphics/Geometry.h"
#include "platform/system/Streams.h"

class TkdReport;
class TDeviceContext;

class TkdPreview : public TForm {
 public:
  explicit TkdPreview(TComponent* owner = nullptr);
  // Leaves the engine's list of open previews.
  ~TkdPreview() override;
  const char* ClassName() const override { return "TkdPreview"; }

  // Plays prepared page pageIndex (0-based) of Report into rect on dc.
  virtual void DrawPage(TDeviceContext* dc, int pageIndex, const TRect& rect) = 0;

  // The report whose prepared pages the window shows.
  TkdReport* Report = nullptr;
  // Used only while a private copy of the pages is made.
  std::unique_ptr<TMemoryStream> CopyStream;
  // Shown modally on the caller's report.
  bool ModalFlag = false;
};

// Registers the class of preview window the engine creates.
void SetPreviewClass(TkdPreviewClass previewClass);
