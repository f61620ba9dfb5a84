// Forms and the plain controls placed on them. A form is a window and a
// component at once: it owns the components placed on it (looked up by name,
// as template paths such as "Form1.ClientDataSet1" do) and is listed in
// Screen() from the moment its components exist until it is destroyed.
#pragma once

#include <QFrame>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

#include "platform/system/AnsiString.h"
#include "platform/system/Component.h"

using TNotifyEvent = std::function<void(TObject* sender)>;
// Asked before a window closes; clearing canClose keeps it open.
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TForm : public QWidget, public TComponent {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }

  AnsiString Caption() const;
  void SetCaption(const AnsiString& caption);
  // Window position on the screen and the size of its client area.
  void SetClientBounds(int left, int top, int clientWidth, int clientHeight);

  TNotifyEvent OnCreate;
  // Raised when the user closes the window (or close() is called); an
  // exception it raises is shown and keeps the window open.
  TCloseQueryEvent OnCloseQuery;

  // Lists the form in Screen() and raises OnCreate; CreateForm calls it once
  // the form's components exist.
  void AfterConstruction();

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// Creates a form and finishes its construction (Screen registration, then
// OnCreate), as the application object does for the forms it creates.
template <class T, class... Args>
std::unique_ptr<T> CreateForm(Args&&... args) {
  auto form = std::make_unique<T>(std::forward<Args>(args)...);
  form->AfterConstruction();
  return form;
}

// The controls below are freed by their parent widget: their owner only lists
// them (finds them by name). One made without a parent is freed by its owner.

// A raised panel, a container for other controls.
class TPanel : public QFrame, public TComponent {
 public:
  TPanel(TComponent* owner, QWidget* parent);
  const char* ClassName() const override { return "TPanel"; }
};

class TButton : public QPushButton, public TComponent {
 public:
  TButton(TComponent* owner, QWidget* parent);
  const char* ClassName() const override { return "TButton"; }
  void SetCaption(const AnsiString& caption) { setText(ToQString(caption)); }
  TNotifyEvent OnClick;
};
