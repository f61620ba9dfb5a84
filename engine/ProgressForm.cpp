#include "engine/ProgressForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "engine/Report.h"
#include "platform/forms/Application.h"

TProgressForm::TProgressForm() : QDialog(nullptr) {
  // A dialog frame with the minimise and maximise icons and no close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
  setFixedSize(278, 106);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);

  label1_ = new QLabel(this);
  label1_->setGeometry(20, 32, 237, 13);
  label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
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

void TProgressForm::SetModalResult(int result) {
  modalResult_ = result;
  // Outside the work (an exception left it, and the dialog waits for Cancel)
  // the result closes the dialog at once.
  if (!running_) CloseWhenDone();
}

void TProgressForm::Button1Click() {
  if (Report) Report->Terminated = true;
  SetModalResult(mrCancel);
}

int TProgressForm::RunModal(TkdReport* report) {
  if (inModalLoop_) return mrNone;
  Report = report;
  modalResult_ = mrNone;
  inModalLoop_ = true;
  QMetaObject::invokeMethod(this, [this] { Start(); }, Qt::QueuedConnection);
  exec();
  inModalLoop_ = false;
  return modalResult_;
}

void TProgressForm::Start() {
  if (!inModalLoop_) return;
  running_ = true;
  try {
    if (OnStart) OnStart(this);
  } catch (const Exception& e) {
    // Shown as the message loop would; the dialog stays up until Cancel.
    running_ = false;
    Application().ShowException(e);
    return;
  } catch (const std::exception& e) {
    // Nothing may leave through the event loop.
    running_ = false;
    Application().ShowException(Exception(Utf8ToAnsi(e.what())));
    return;
  }
  running_ = false;
  CloseWhenDone();
}

void TProgressForm::CloseWhenDone() {
  if (inModalLoop_ && modalResult_ != mrNone) done(modalResult_);
}

void TProgressForm::reject() { Button1Click(); }

void TProgressForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  Button1Click();
}
