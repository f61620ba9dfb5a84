// The display-format dialog: edits the 32-bit display-format word of a text
// object (category in bits 24-27, sub-format 16-23, decimals 8-15, decimal
// separator 0-7) together with its custom format text. Only a design-time
// command of text objects opens it.
#pragma once

#include <QDialog>
#include <cstdint>

#include "platform/system/AnsiString.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TFmtForm : public QDialog {
 public:
  // Modal results of the two buttons, numbered as the class library does.
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;

  explicit TFmtForm(QWidget* parent = nullptr);

  // The word being edited. The caller sets it and the custom text (Edit1)
  // before showing the dialog and reads both back after OK.
  uint32_t FormatWord = 0;

  AnsiString FormatText() const;
  void SetFormatText(const AnsiString& text);

  // Shows the dialog modally; mrOk or mrCancel.
  int ShowModal();

  // Controls, named as on the form.
  QGroupBox* GroupBox2 = nullptr;
  QComboBox* ComboBox1 = nullptr;  // category
  QComboBox* ComboBox2 = nullptr;  // sub-format
  QWidget* Panel1 = nullptr;       // decimals and separator
  QLabel* Label5 = nullptr;
  QLineEdit* Edit3 = nullptr;      // number of decimals
  QLabel* Label6 = nullptr;
  QLineEdit* SplEdit = nullptr;    // decimal separator
  QWidget* Panel2 = nullptr;       // custom format text
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;      // custom format text
  QPushButton* Button1 = nullptr;  // OK
  QPushButton* Button2 = nullptr;  // Cancel

  // Handlers. FormActivate runs each time the dialog becomes active; the
  // others run when the user works the controls (picking a category raises
  // ComboBox1Click and ComboBox1Change(true)).
  void FormActivate();
  void ComboBox1Change(bool fromUser);
  void ComboBox1Click();
  void ComboBox2Click();
  void DesEditChange();
  void SplEditChange();
  void SplEditEnter();
  void ShowPanel1();
  void ShowPanel2();

  void reject() override;

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FormCreate();
  void FillSubFormats();
  void CategoryPicked(int index);
};

// Opens the dialog on a text object's display-format word and custom format
// text; on OK both take the edited values and the result is true, on Cancel
// they are left as they were.
bool EditDisplayFormat(uint32_t& formatWord, AnsiString& formatText, QWidget* parent = nullptr);
