/*
 * A form is a parentless top-level widget listed in Screen() from AfterConstruction until its
 * destructor; closing asks OnCloseQuery, and button clicks run OnClick under the application's
 * exception handling.
 */
#include "platform/forms/Form.h"

#include <QCloseEvent>
#include <QString>

#include "platform/forms/Application.h"

TForm::TForm(TComponent* owner) : QWidget(nullptr), TComponent(owner) {}

TForm::~TForm() { Screen().RemoveForm(this); }

AnsiString TForm::Caption() const { return FromQString(windowTitle()); }

void TForm::SetCaption(const AnsiString& caption) { setWindowTitle(ToQString(caption)); }

void TForm::SetClientBounds(int left, int top, int clientWidth, int clientHeight) {
  move(left, top);
  resize(clientWidth, clientHeight);
}

void TForm::closeEvent(QCloseEvent* e) {
  bool canClose = true;
  // canClose starts true, so a form without the handler closes; an exception thrown by the handler
  // is shown and counts as a refusal.
  if (OnCloseQuery) {
    try {
      OnCloseQuery(this, canClose);
    } catch (const Exception& ex) {
      Application().ShowException(ex);
      canClose = false;
    }
  }
  if (canClose)
    e->accept();
  else
    e->ignore();
}

void TForm::AfterConstruction() {
  // Listed before OnCreate runs, so the handler finds the form in Screen().
  Screen().AddForm(this);
  if (OnCreate) OnCreate(this);
}

TPanel::TPanel(TComponent* owner, QWidget* parent) : QFrame(parent), TComponent(owner, parent == nullptr) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

TButton::TButton(TComponent* owner, QWidget* parent) : QPushButton(parent), TComponent(owner, parent == nullptr) {
  QObject::connect(this, &QPushButton::clicked, [this] {
    if (OnClick) Application().HandleExceptions([this] { OnClick(this); });
  });
}
