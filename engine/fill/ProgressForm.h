// The one build/print progress dialog of the engine. The work it is given
// (OnStart) runs inside its modal loop, started from a queued call once the
// dialog is up; the work lets the event loop run, which is where a click on
// Cancel is seen. The dialog closes when the work has returned and a modal
// result has been set (by the work, or by Cancel).
#pragma once

#include "engine/fill/ModalWorkDialog.h"
#include "platform/system/AnsiString.h"

class QLabel;
class QPushButton;
class TkdReportHost;

class TProgressForm : public TModalWorkDialog {
 public:
  TProgressForm();
  ~TProgressForm() override;

  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);

  // The text of the label that shows the step and the page number.
  const AnsiString& LabelText() const { return labelText_; }
  void SetLabelText(const AnsiString& text);

  // Stores report, queues the start of the work and shows the dialog
  // modally; returns the modal result. A call while the dialog is already
  // running returns mrNone at once.
  int RunModal(TkdReportHost* report);
  // Sets the report's Terminated flag and the modal result Cancel.
  void Button1Click();
  QPushButton* Button1() const { return button1_; }

  // The report whose Terminated flag Cancel sets.
  TkdReportHost* Report = nullptr;
  // Shown before the page number: "Pagina in costruzione:" and the like.
  AnsiString StepText;

 protected:
  void Cancel() override { Button1Click(); }

 private:
  QLabel* label1_ = nullptr;
  QPushButton* button1_ = nullptr;
  AnsiString caption_;
  AnsiString labelText_ = "1";
};

// Progress of a build or print job with the 1-based page number n: the
// report's OnProgress when assigned, otherwise (with ShowProgress) the
// progress dialog's label ("... di <total>" in the drawing pass of a double
// pass); then the event loop runs once.
void ShowBuildProgress(TkdReportHost& report, int n);

// The dialog's own texts.
namespace ProgressTexts {
inline constexpr const char* CancelCaption = "&Annulla";
inline constexpr const char* BuildCaption = "Report in preparazione";
inline constexpr const char* CountStep = "Esecuzione 1\xB0 passo:";
inline constexpr const char* BuildStep = "Pagina in costruzione:";
inline constexpr const char* PrintStep = "Pagina in stampa:";
}  // namespace ProgressTexts
