// The one build/print progress dialog of the engine. For now it keeps the
// texts the engine sets on it (caption, step text, the label under them) and
// the work it is to run; the window itself joins later.
#pragma once

#include <functional>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"

class TkdReport;

class TProgressForm : public TObject {
 public:
  TProgressForm();

  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption) { caption_ = caption; }

  // The text of the label that shows the step and the page number.
  const AnsiString& LabelText() const { return labelText_; }
  void SetLabelText(const AnsiString& text) { labelText_ = text; }

  // The report whose Terminated flag Cancel sets.
  TkdReport* Report = nullptr;
  // The work to run once the dialog is up (sender: the dialog).
  std::function<void(TObject* sender)> OnStart;
  // Shown before the page number: "Pagina in costruzione:" and the like.
  AnsiString StepText;

 private:
  AnsiString caption_;
  AnsiString labelText_ = "1";
};
