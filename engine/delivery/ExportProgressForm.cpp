/*
 * Builds the export dialog at a fixed size, with a label, a progress bar and a Cancel button,
 * centred on the primary screen's free area. Cancel sets the delivery state's ExportCancelled and
 * ends the modal loop, and the page loop reads that flag between pages. Close sets a result only
 * when none is set yet, so a Cancel already recorded as mrCancel stays.
 */
#include "engine/delivery/ExportProgressForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "engine/core/EngineState.h"
#include "engine/delivery/DeliveryState.h"
#include "engine/fill/ProgressForm.h"
#include "platform/forms/Application.h"

TProgressFilterForm::TProgressFilterForm() {
  // A fixed dialog frame: title and close box, no resizing.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(278, 106);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);
  setWindowTitle(ToQString(ExportTexts::Caption));

  label1_ = new QLabel(this);
  label1_->move(8, 16);
  label1_->resize(257, 13);

  progressBar1_ = new QProgressBar(this);
  progressBar1_->setGeometry(8, 32, 257, 16);
  progressBar1_->setTextVisible(false);
  // A placeholder range; the page loop sets it to 0..page count before the first page.
  progressBar1_->setRange(0, 100);
  progressBar1_->setValue(0);

  button1_ = new QPushButton(this);
  button1_->setGeometry(100, 68, 75, 25);
  button1_->setText(ToQString(ExportTexts::CancelCaption));
  button1_->setAutoDefault(false);
  QObject::connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

TProgressFilterForm::~TProgressFilterForm() = default;

void TProgressFilterForm::SetLabelText(const AnsiString& text) {
  labelText_ = text;
  label1_->setText(ToQString(text));
}

void TProgressFilterForm::Close() {
  // A result set earlier by Cancel is kept as it is.
  if (ModalResult() == mrNone) SetModalResult(mrCancel);
}

void TProgressFilterForm::Button1Click() {
  // The flag comes first: the page loop checks it as soon as its ProcessMessages call returns.
  DeliveryState().ExportCancelled = 1;
  SetModalResult(mrCancel);
}
