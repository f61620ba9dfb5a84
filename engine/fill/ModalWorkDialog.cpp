/*
 * RunWork queues Start and blocks in exec. Start runs OnStart with running_ set and shows any
 * exception as a report. CloseWhenDone then ends the loop only if a modal result has been set,
 * whether by the work through SetModalResult or by Cancel.
 */
#include "engine/fill/ModalWorkDialog.h"

#include <QCloseEvent>

#include "engine/core/Diagnostics.h"
#include "platform/system/Exceptions.h"

void TModalWorkDialog::SetModalResult(int result) {
  modalResult_ = result;
  if (!running_) CloseWhenDone();
}

int TModalWorkDialog::RunWork() {
  if (inModalLoop_) return mrNone;
  modalResult_ = mrNone;
  inModalLoop_ = true;
  // Queued so the work starts only once exec has shown the dialog and is dispatching events.
  QMetaObject::invokeMethod(this, [this] { Start(); }, Qt::QueuedConnection);
  exec();
  inModalLoop_ = false;
  return modalResult_;
}

void TModalWorkDialog::Start() {
  if (!inModalLoop_ || running_) return;
  running_ = true;
  try {
    if (OnStart) OnStart(this);
  } catch (const Exception& e) {
    // Shown as the message loop would; then the dialog closes if the work
    // has set a result, and otherwise stays up until Cancel.
    running_ = false;
    ReportException(e);
    CloseWhenDone();
    return;
  } catch (const std::exception& e) {
    running_ = false;
    ReportException(Exception(Utf8ToAnsi(e.what())));
    CloseWhenDone();
    return;
  }
  running_ = false;
  CloseWhenDone();
}

void TModalWorkDialog::CloseWhenDone() {
  if (inModalLoop_ && modalResult_ != mrNone) done(modalResult_);
}

void TModalWorkDialog::reject() { Cancel(); }

void TModalWorkDialog::closeEvent(QCloseEvent* event) {
  // Ignored so the modal loop stays up; the subclass's Cancel decides whether the dialog closes.
  event->ignore();
  Cancel();
}
