#include "engine/delivery/FormatDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "engine/core/Constants.h"
#include "platform/forms/Application.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

constexpr uint32_t kCategoryMask = 0x0F000000u;
constexpr uint32_t kSubFormatMask = 0x00FF0000u;
constexpr uint32_t kDecimalsMask = 0x0000FF00u;
constexpr uint32_t kSeparatorMask = 0x000000FFu;

constexpr int kCategoryCount = int(FormatCategoryNames.size());
constexpr int kFormatsPerCategory = 5;
constexpr int kCustomSubFormat = 4;
constexpr int kNumberCategory = 1;

// The decimals have one byte in the word; a larger count would spill into
// the sub-format bits.
constexpr int kMaxDecimals = 255;
constexpr const char* kDecimalsOutOfRange =
    "Il numero di cifre decimali deve essere compreso tra 0 e 255";

int Category(uint32_t word) { return int((word & kCategoryMask) >> 24); }
int SubFormat(uint32_t word) { return int((word & kSubFormatMask) >> 16); }
int Decimals(uint32_t word) { return int((word & kDecimalsMask) >> 8); }
unsigned char Separator(uint32_t word) { return static_cast<unsigned char>(word & kSeparatorMask); }

QString Qs(std::string_view ansi) { return ToQString(ansi); }

// Places a child at its form position; the height is the control's natural one
// unless given.
template <class W>
W* Place(W* w, int left, int top, int width = -1, int height = -1) {
  if (width < 0 || height < 0) w->adjustSize();
  w->setGeometry(left, top, width < 0 ? w->width() : width, height < 0 ? w->height() : height);
  return w;
}

}  // namespace

TFmtForm::TFmtForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FmtForm"));
  // A fixed dialog frame: title and close button, no resizing.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(280, 135);
  // The dialog font, with the metric-compatible families that stand in for it
  // where it is not installed, so the captions fit their places.
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  f.setPixelSize(11);
  setFont(f);

  constexpr int kEditHeight = 21;

  GroupBox2 = Place(new QGroupBox(this), 6, 9, 268, 88);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));

  ComboBox1 = Place(new QComboBox(GroupBox2), 12, 20, 101, kEditHeight);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox2 = Place(new QComboBox(GroupBox2), 124, 20, 129, kEditHeight);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));

  Panel1 = Place(new QWidget(GroupBox2), 8, 52, 249, 33);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->hide();
  Label5 = new QLabel(Panel1);
  Label5->setObjectName(QStringLiteral("Label5"));
  Edit3 = Place(new QLineEdit(QStringLiteral("0"), Panel1), 68, 4, 25, kEditHeight);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  Label6 = new QLabel(Panel1);
  Label6->setObjectName(QStringLiteral("Label6"));
  SplEdit = Place(new QLineEdit(Panel1), 220, 4, 25, kEditHeight);
  SplEdit->setObjectName(QStringLiteral("SplEdit"));
  SplEdit->setMaxLength(1);

  Panel2 = Place(new QWidget(GroupBox2), 8, 52, 249, 33);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Label1 = new QLabel(Panel2);
  Label1->setObjectName(QStringLiteral("Label1"));
  Edit1 = Place(new QLineEdit(Panel2), 116, 4, 129, kEditHeight);
  Edit1->setObjectName(QStringLiteral("Edit1"));

  Button1 = new QPushButton(this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  Button1->setDefault(true);
  Place(Button1, 120, 104, 75, 25);
  Button2 = new QPushButton(this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  Button2->setAutoDefault(false);
  Place(Button2, 200, 104, 75, 25);

  FormCreate();
  Place(Label5, 0, 8);
  Place(Label6, 116, 8);
  Place(Label1, 60, 8);
  setTabOrder(ComboBox1, ComboBox2);
  setTabOrder(ComboBox2, Edit3);
  setTabOrder(Edit3, SplEdit);
  setTabOrder(SplEdit, Edit1);
  setTabOrder(Edit1, Button1);
  setTabOrder(Button1, Button2);

  // Every handler runs as the class library's message loop would run it: an
  // exception is shown in the standard error box and the dialog stays open.
  auto guarded = [](auto handler) {
    return [handler](auto&&...) { Application().HandleExceptions(handler); };
  };
  connect(ComboBox1, &QComboBox::activated, this, guarded([this] { CategoryPicked(ComboBox1->currentIndex()); }));
  connect(ComboBox2, &QComboBox::activated, this, guarded([this] { ComboBox2Click(); }));
  connect(Edit3, &QLineEdit::textEdited, this, guarded([this] { DesEditChange(); }));
  connect(SplEdit, &QLineEdit::textEdited, this, guarded([this] { SplEditChange(); }));
  connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
  SplEdit->installEventFilter(this);
}

void TFmtForm::FormCreate() {
  setWindowTitle(QStringLiteral("Formatta variabile"));
  GroupBox2->setTitle(QStringLiteral("Formato variabile"));
  Label5->setText(QStringLiteral("Cifre decimali"));
  Label6->setText(QStringLiteral("Simbolo frazione"));
  Label1->setText(QStringLiteral("Formato"));
  Button1->setText(QStringLiteral("&OK"));
  Button2->setText(QStringLiteral("&Annulla"));
}

AnsiString TFmtForm::FormatText() const { return FromQString(Edit1->text()); }

void TFmtForm::SetFormatText(const AnsiString& text) { Edit1->setText(Qs(text)); }

int TFmtForm::ShowModal() { return exec(); }

// Escape and the window's close button cancel, as the Cancel button does.
void TFmtForm::reject() { done(mrCancel); }

bool TFmtForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Application().HandleExceptions([this] { FormActivate(); });
  return QDialog::event(e);
}

void TFmtForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (e->spontaneous()) return;
  if (QScreen* s = screen()) {
    QRect area = s->availableGeometry();
    QRect frame = frameGeometry();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) + (pos() - frame.topLeft()));
  }
  // A modal dialog that is shown becomes the active window; running the
  // activation here as well keeps platforms that report activation late (or,
  // headless, never) in step. It only reads FormatWord, so a second run
  // changes nothing.
  Application().HandleExceptions([this] { FormActivate(); });
}

bool TFmtForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == SplEdit && e->type() == QEvent::FocusIn) {
    SplEditEnter();
    // A mouse click that gave the focus would place the caret after the
    // selection was made; select again once the click is through.
    if (static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason)
      QTimer::singleShot(0, SplEdit, [edit = SplEdit] { edit->selectAll(); });
  }
  return QDialog::eventFilter(watched, e);
}

void TFmtForm::FormActivate() {
  Panel1->hide();
  Panel2->hide();
  ComboBox1->clear();
  for (std::string_view name : FormatCategoryNames) ComboBox1->addItem(Qs(name));
  // A word from a damaged template may name no category or no sub-format of
  // the lists: nothing is selected then.
  const int category = Category(FormatWord);
  ComboBox1->setCurrentIndex(category < kCategoryCount ? category : -1);
  ComboBox1Change(false);
  const int sub = SubFormat(FormatWord);
  ComboBox2->setCurrentIndex(sub < ComboBox2->count() ? sub : -1);
  ShowPanel2();
  ShowPanel1();
}

void TFmtForm::FillSubFormats() {
  ComboBox2->clear();
  const int category = ComboBox1->currentIndex();
  if (category < 0 || category >= kCategoryCount) return;
  for (int i = 0; i < kFormatsPerCategory; ++i) {
    std::string_view name = FormatNames[size_t(category * kFormatsPerCategory + i)];
    if (!name.empty()) ComboBox2->addItem(Qs(name));
  }
  ComboBox2->setCurrentIndex(0);
}

void TFmtForm::ComboBox1Change(bool fromUser) {
  if (ComboBox1->currentIndex() < 0) {
    ComboBox2->clear();
    return;
  }
  FillSubFormats();
  if (!fromUser) return;
  ComboBox2Click();
  ShowPanel1();
  Edit1->clear();
}

void TFmtForm::ComboBox1Click() {
  const int category = ComboBox1->currentIndex();
  if (category < 0) return;
  FormatWord = (FormatWord & ~kCategoryMask) | (uint32_t(category) << 24);
}

// The user picked a category. Picking the one already in force changes
// nothing: only another category resets the sub-format and the custom text.
void TFmtForm::CategoryPicked(int index) {
  if (index < 0 || index == Category(FormatWord)) return;
  ComboBox1Click();
  ComboBox1Change(true);
}

void TFmtForm::ComboBox2Click() {
  const int sub = ComboBox2->currentIndex();
  if (sub >= 0) FormatWord = (FormatWord & ~kSubFormatMask) | (uint32_t(sub) << 16);
  ShowPanel2();
  ShowPanel1();
}

void TFmtForm::DesEditChange() {
  const AnsiString text = FromQString(Edit3->text());
  const int decimals = StrToInt(text);
  if (decimals < 0 || decimals > kMaxDecimals) throw EConvertError(kDecimalsOutOfRange);
  FormatWord = (FormatWord & ~kDecimalsMask) | (uint32_t(decimals) << 8);
}

void TFmtForm::SplEditChange() {
  const AnsiString text = FromQString(SplEdit->text());
  const unsigned char c = text.empty() ? ',' : static_cast<unsigned char>(text[0]);
  FormatWord = (FormatWord & ~kSeparatorMask) | c;
}

void TFmtForm::SplEditEnter() { SplEdit->selectAll(); }

void TFmtForm::ShowPanel2() { Panel2->setVisible(ComboBox2->currentIndex() == kCustomSubFormat); }

void TFmtForm::ShowPanel1() {
  const bool show = ComboBox1->currentIndex() == kNumberCategory && Panel2->isHidden();
  Panel1->setVisible(show);
  if (!show) return;
  Edit3->setText(Qs(IntToStr(Decimals(FormatWord))));
  const unsigned char sep = Separator(FormatWord);
  SplEdit->setText(sep ? Qs(AnsiString(1, char(sep))) : QString());
  // The field and the word must agree: an empty field stands for ",", so a
  // word without a separator character takes "," here rather than keeping a
  // NUL byte that would end up inside every formatted number.
  SplEditChange();
}

bool EditDisplayFormat(uint32_t& formatWord, AnsiString& formatText, QWidget* parent) {
  TFmtForm form(parent);
  form.FormatWord = formatWord;
  form.SetFormatText(formatText);
  if (form.ShowModal() != TFmtForm::mrOk) return false;
  formatWord = form.FormatWord;
  formatText = form.FormatText();
  return true;
}
