/*
 * Lays out the fixed progress dialog and turns Cancel into the report's Terminated flag. It also
 * reports build progress either through the report's callback or through the dialog's label,
 * letting the event loop run.
 */
#include "engine/fill/ProgressForm.h"

#include <QLabel>
#include <QPushButton>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "platform/forms/Application.h"

TProgressForm::TProgressForm() {
  // A dialog frame with the minimise and maximise icons and no close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
  setFixedSize(278, 106);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);

  label1_ = new QLabel(this);
  label1_->setGeometry(20, 32, 237, 13);
  label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // labelText_ starts as "1", so the label shows page 1 before the first progress call.
  label1_->setText(ToQString(labelText_));

  button1_ = new QPushButton(this);
  button1_->setGeometry(100, 68, 75, 25);
  button1_->setText(ToQString(ProgressTexts::CancelCaption));
  button1_->setAutoDefault(false);
  QObject::connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TProgressForm::~TProgressForm() = default;

void TProgressForm::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  setWindowTitle(ToQString(caption));
}

void TProgressForm::SetLabelText(const AnsiString& text) {
  labelText_ = text;
  label1_->setText(ToQString(text));
}

void TProgressForm::Button1Click() {
  // Before RunModal stores a report, Cancel only sets the modal result.
  if (Report) Report->Terminated = true;
  SetModalResult(mrCancel);
}

int TProgressForm::RunModal(TkdReportHost* report) {
  // Guards against a second, nested modal run of the same dialog.
  if (InModalLoop()) return mrNone;
  Report = report;
  return RunWork();
}

void ShowBuildProgress(TkdReportHost& report, int n) {
  // An assigned OnProgress replaces everything below, including the event-loop run.
  if (report.OnProgress) {
    report.OnProgress(n);
    return;
  }
  if (!report.ShowProgress) return;
  EngineState& engine = Engine();
  if (TProgressForm* form = engine.ProgressForm) {
    AnsiString text = form->StepText + "  " + IntToStr(n);
    const TkdReportHost* master = engine.MasterReport;
    // The total is added only in the final pass of a double pass. For example, n=3 with 10 pages
    // gives "<StepText>  3 di 10".
    if (master && master->DoublePass != 0 && master->FinalPass) text += " di " + IntToStr(engine.TotalPageCount);
    form->SetLabelText(text);
  }
  // This runs even without a dialog, so pending events, including a Cancel click, are still
  // handled.
  Application().ProcessMessages();
}
