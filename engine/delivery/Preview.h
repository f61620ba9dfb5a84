// The preview window the engine creates through the registered preview
// class: it shows a report's prepared pages and draws one page into a
// rectangle of a device (on screen, and on the printer while printing).
#pragma once

#include <memory>

#include "engine/core/EngineState.h"
#include "platform/forms/Form.h"
#include "platform/graphics/Geometry.h"
#include "platform/system/Streams.h"

class TkdReportHost;
class TDeviceContext;
class QEventLoop;
class QHideEvent;

class TkdPreview : public TForm {
 public:
  explicit TkdPreview(TComponent* owner = nullptr);
  // Leaves the engine's list of open previews; frees a private copy still held.
  ~TkdPreview() override;
  const char* ClassName() const override { return "TkdPreview"; }

  // Plays prepared page pageIndex (0-based) of Report into rect on dc, the
  // metafile's frame stretched onto rect. The base plays every record; a
  // bad index raises the list index error.
  virtual void DrawPage(TDeviceContext* dc, int pageIndex, const TRect& rect);

  // Shows report's prepared pages. Modal (report->ModalPreview): works on
  // the caller's report, maximised, and returns once the window is hidden.
  // Non-modal: takes a private copy of the pages in a report of its own,
  // stays on top, and returns at once.
  void ShowPreparedPages(TkdReportHost* report);

  // Runs the window modally until it is hidden. Virtual so that a headless
  // run can stand in for the user.
  virtual void ShowModal();
  // Shows the window without waiting.
  virtual void ShowNonModal();
  // The window destroys itself once pending events are handled.
  void Release();

  // The report whose prepared pages the window shows.
  TkdReportHost* Report = nullptr;
  // Used only while a private copy of the pages is made.
  std::unique_ptr<TMemoryStream> CopyStream;
  // Shown modally on the caller's report.
  bool ModalFlag = false;
  // Raised when the window is hidden, before the engine lets it go.
  TNotifyEvent OnHide;

 protected:
  // On hiding: OnHide, then the private copy is freed, the window leaves the
  // preview list and is released.
  virtual void DoHide();
  void hideEvent(QHideEvent* event) override;

 private:
  QEventLoop* modalLoop_ = nullptr;
  // The private copy of a non-modal window (Report points at it).
  std::unique_ptr<TkdReportHost> privateCopy_;
  bool hiding_ = false;
};

// Registers the class of preview window the engine creates.
void SetPreviewClass(TkdPreviewClass previewClass);
