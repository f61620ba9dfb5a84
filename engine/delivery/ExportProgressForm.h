// The export dialog: the filter's description, a bar that counts the pages
// handed to the filter, and Cancel. The work it is given (OnStart) runs
// inside its modal loop, started from a queued call once the dialog is up;
// the work lets the event loop run once per page, which is where a click on
// Cancel is seen. The dialog closes when the work closes it, or when Cancel
// is pressed while no work runs (after the work failed).
#pragma once

#include "engine/fill/ModalWorkDialog.h"
#include "platform/system/AnsiString.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressFilterForm : public TModalWorkDialog {
 public:
  TProgressFilterForm();
  ~TProgressFilterForm() override;

  // Label1: the filter's description.
  const AnsiString& LabelText() const { return labelText_; }
  void SetLabelText(const AnsiString& text);
  QProgressBar* ProgressBar1() const { return progressBar1_; }
  QPushButton* Button1() const { return button1_; }

  // Queues the start of the work and shows the dialog modally; returns the
  // modal result. A call while the dialog is already up returns mrNone.
  int RunModal() { return RunWork(); }
  // Ends the modal loop (once the work has returned, when called from it).
  void Close();
  // Cancel: records it in the delivery state's ExportCancelled and closes.
  void Button1Click();

 protected:
  void Cancel() override { Button1Click(); }

 private:
  QLabel* label1_ = nullptr;
  QProgressBar* progressBar1_ = nullptr;
  QPushButton* button1_ = nullptr;
  AnsiString labelText_;
};

// The dialog's own texts.
namespace ExportTexts {
inline constexpr const char* Caption = "Esportazione...";
inline constexpr const char* CancelCaption = "&Annulla";
}  // namespace ExportTexts
