// A dialog that runs a piece of long work inside its own modal loop: the
// work (OnStart) starts from a queued call once the dialog is up and lets the
// event loop run, which is where a click on Cancel is seen. The dialog closes
// when the work has returned and a modal result has been set (by the work or
// by Cancel); when the work fails, its error is shown and the dialog closes if
// the work had set a modal result, or else waits for Cancel. Nothing ever
// leaves through the event loop. The build/print
// progress dialog and the export dialog are both such dialogs.
#pragma once

#include <QDialog>
#include <functional>

#include "platform/system/Lists.h"

// Modal results, numbered as the class library does.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TModalWorkDialog : public QDialog, public TObject {
 public:
  int ModalResult() const { return modalResult_; }
  // Outside the work the result closes the dialog at once; during the work
  // it closes it once the work has returned.
  void SetModalResult(int result);
  // The work is running inside the modal loop.
  bool Running() const { return running_; }

  // The work to run once the dialog is up (sender: the dialog).
  std::function<void(TObject* sender)> OnStart;

 protected:
  TModalWorkDialog() : QDialog(nullptr) {}
  bool InModalLoop() const { return inModalLoop_; }
  // Queues the start of the work and shows the dialog modally; returns the
  // modal result, or mrNone at once when the dialog is already up.
  int RunWork();
  // What Cancel does (the Cancel button, Esc and the close request).
  virtual void Cancel() = 0;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Start();
  void CloseWhenDone();

  int modalResult_ = mrNone;
  bool running_ = false;
  bool inModalLoop_ = false;
};
