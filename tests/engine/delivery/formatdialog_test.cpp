// The display-format dialog driven headless: the state it opens in for a
// given word, the word that the user's edits produce, and the caller's round
// trip through a real modal run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/delivery/FormatDialog.h"
#include "platform/forms/Application.h"
#include "platform/system/AnsiString.h"

namespace {

constexpr uint32_t Word(uint32_t category, uint32_t sub, uint32_t decimals, unsigned char separator) {
  return (category << 24) | (sub << 16) | (decimals << 8) | separator;
}

std::string Utf8(const QString& s) { return s.toStdString(); }

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

class FormatDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ui = std::make_unique<RecordingUiServices>();
    ui_ = ui.get();
    previousUi_ = SetUiServices(std::move(ui));
    form_ = std::make_unique<TFmtForm>();
  }
  void TearDown() override {
    form_.reset();
    SetUiServices(std::move(previousUi_));
  }

  // The caller's part, then the dialog's activation.
  void Open(uint32_t word, const AnsiString& text = {}) {
    form_->FormatWord = word;
    form_->SetFormatText(text);
    form_->FormActivate();
  }
  // The user picks an entry of a list: the selection moves, then the list
  // reports the pick.
  static void Pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // The user selects the whole text of a field and types over it, key by
  // key; typing nothing clears it.
  static void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar ch : text)
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
  }
  bool Panel1Shown() const { return !form_->Panel1->isHidden(); }
  bool Panel2Shown() const { return !form_->Panel2->isHidden(); }

  RecordingUiServices* ui_ = nullptr;
  std::unique_ptr<UiServices> previousUi_;
  std::unique_ptr<TFmtForm> form_;
};

TEST_F(FormatDialogTest, CaptionsAndLayoutOfTheForm) {
  EXPECT_EQ(Utf8(form_->windowTitle()), "Formatta variabile");
  EXPECT_EQ(Utf8(form_->GroupBox2->title()), "Formato variabile");
  EXPECT_EQ(Utf8(form_->Label5->text()), "Cifre decimali");
  EXPECT_EQ(Utf8(form_->Label6->text()), "Simbolo frazione");
  EXPECT_EQ(Utf8(form_->Label1->text()), "Formato");
  EXPECT_EQ(Utf8(form_->Button1->text()), "&OK");
  EXPECT_EQ(Utf8(form_->Button2->text()), "&Annulla");
  EXPECT_EQ(form_->size(), QSize(280, 135));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  // The two panels share one place; only one of them may ever show.
  EXPECT_EQ(form_->Panel1->geometry(), QRect(8, 52, 249, 33));
  EXPECT_EQ(form_->Panel2->geometry(), form_->Panel1->geometry());
  EXPECT_EQ(form_->SplEdit->maxLength(), 1);
  EXPECT_TRUE(form_->Button1->isDefault());
  // Every control lies inside its container, and no caption runs into the
  // field it names.
  for (QWidget* w : form_->findChildren<QWidget*>()) {
    if (w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
    EXPECT_TRUE(QRect(QPoint(0, 0), w->parentWidget()->size()).contains(w->geometry()))
        << Utf8(w->objectName());
  }
  EXPECT_LE(form_->Label5->geometry().right(), form_->Edit3->x());
  EXPECT_LE(form_->Label6->geometry().right(), form_->SplEdit->x());
  EXPECT_LE(form_->Label1->geometry().right(), form_->Edit1->x());
}

// The state the dialog opens in, for the words a text object may carry.
TEST_F(FormatDialogTest, OpensOnTheStateOfTheWord) {
  struct Case {
    const char* what;
    uint32_t word;
    int category, sub;             // selected indexes, -1 none
    const char* categoryText;
    const char* subText;
    bool panel1, panel2;
    const char* decimals;          // Edit3 and SplEdit when panel 1 shows
    const char* separator;
  };
  const Case cases[] = {
      {"number with separator", Word(1, 2, 10, ','), 1, 2, "Numero", "1.234,5", true, false, "10", ","},
      {"number, point", Word(1, 0, 0, '.'), 1, 0, "Numero", "1234,5", true, false, "0", "."},
      {"number, fixed", Word(1, 3, 2, ','), 1, 3, "Numero", "1.234,50", true, false, "2", ","},
      {"custom number", Word(1, 4, 3, ','), 1, 4, "Numero", "Personalizzato", false, true, "", ""},
      {"custom date", Word(2, 4, 0, 0), 2, 4, "Data", "Personalizzato", false, true, "", ""},
      {"long date", Word(2, 3, 0, 0), 2, 3, "Data", "5 novembre 1998", false, false, "", ""},
      {"time", Word(3, 1, 0, 0), 3, 1, "Orario", "2:43:35", false, false, "", ""},
      {"boolean", Word(4, 2, 0, 0), 4, 2, "Logico", "X/_", false, false, "", ""},
      {"text", 0, 0, 0, "Testo", "[Nessuno]", false, false, "", ""},
      // Words from damaged templates: what the lists do not offer stays unselected.
      {"text, sub-format not offered", Word(0, 3, 0, 0), 0, -1, "Testo", "", false, false, "", ""},
      {"unknown category", Word(9, 0, 0, 0), -1, -1, "", "", false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.word, "dd/mm");
    EXPECT_EQ(form_->ComboBox1->currentIndex(), c.category);
    EXPECT_EQ(form_->ComboBox2->currentIndex(), c.sub);
    EXPECT_EQ(Utf8(form_->ComboBox1->currentText()), c.categoryText);
    EXPECT_EQ(Utf8(form_->ComboBox2->currentText()), c.subText);
    EXPECT_EQ(Panel1Shown(), c.panel1);
    EXPECT_EQ(Panel2Shown(), c.panel2);
    EXPECT_FALSE(Panel1Shown() && Panel2Shown());
    if (c.panel1) {
      EXPECT_EQ(Utf8(form_->Edit3->text()), c.decimals);
      EXPECT_EQ(Utf8(form_->SplEdit->text()), c.separator);
    }
    // Opening reads the word and the text; it changes neither.
    EXPECT_EQ(form_->FormatWord, c.word);
    EXPECT_EQ(form_->FormatText(), "dd/mm");
  }
}

// A number word without a separator character shows an empty separator field,
// which stands for ",": the word must say so too, or a NUL byte would be
// written into every number formatted with it.
TEST_F(FormatDialogTest, NumberWordWithoutSeparatorTakesComma) {
  Open(Word(1, 1, 2, 0));
  EXPECT_TRUE(Panel1Shown());
  EXPECT_EQ(form_->SplEdit->text(), QString());
  EXPECT_EQ(form_->FormatWord, Word(1, 1, 2, ','));
}

// Picking another category: its bits, sub-format 0, the custom text emptied,
// the rest of the word kept, and the sub-formats that category offers.
TEST_F(FormatDialogTest, PickingACategoryResetsSubFormatAndText) {
  struct Case {
    int category;
    QStringList offered;
    bool panel1;
  };
  const Case cases[] = {
      {0, {"[Nessuno]"}, false},
      {1, {"1234,5", "1234,50", "1.234,5", "1.234,50", "Personalizzato"}, true},
      {2, {"05/11/98", "05/11/1998", "5 nov 1998", "5 novembre 1998", "Personalizzato"}, false},
      {3, {"02:43:35", "2:43:35", "02:43", "2:43", "Personalizzato"}, false},
      {4, {"0/1", "Si/No", "X/_"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    // Start from a custom format of some other category, high bits set.
    const uint32_t start = 0xF0000000u | Word(c.category == 2 ? 3 : 2, 4, 7, '.');
    Open(start, "dd mmmm");
    ASSERT_TRUE(Panel2Shown());
    Pick(form_->ComboBox1, c.category);
    EXPECT_EQ(Items(form_->ComboBox2), c.offered);
    EXPECT_EQ(form_->ComboBox2->currentIndex(), 0);
    EXPECT_EQ(form_->FormatWord, 0xF0000000u | Word(uint32_t(c.category), 0, 7, '.'));
    EXPECT_EQ(form_->FormatText(), "");
    EXPECT_EQ(Panel1Shown(), c.panel1);
    EXPECT_FALSE(Panel2Shown());
    if (c.panel1) {
      EXPECT_EQ(Utf8(form_->Edit3->text()), "7");
      EXPECT_EQ(Utf8(form_->SplEdit->text()), ".");
    }
  }
}

TEST_F(FormatDialogTest, PickingTheSameCategoryAgainKeepsTheFormat) {
  Open(Word(2, 4, 0, 0), "dd.mm.yyyy");
  Pick(form_->ComboBox1, 2);
  EXPECT_EQ(form_->FormatWord, Word(2, 4, 0, 0));
  EXPECT_EQ(form_->FormatText(), "dd.mm.yyyy");
  EXPECT_TRUE(Panel2Shown());
}

// Sub-format picks within the number category move between the two panels.
TEST_F(FormatDialogTest, PickingSubFormatsSwitchesThePanels) {
  Open(Word(1, 0, 2, ','));
  Pick(form_->ComboBox2, 4);
  EXPECT_EQ(form_->FormatWord, Word(1, 4, 2, ','));
  EXPECT_TRUE(Panel2Shown());
  EXPECT_FALSE(Panel1Shown());
  QTest::keyClicks(form_->Edit1, "#,##0.00");
  EXPECT_EQ(form_->FormatText(), "#,##0.00");

  Pick(form_->ComboBox2, 3);
  EXPECT_EQ(form_->FormatWord, Word(1, 3, 2, ','));
  EXPECT_TRUE(Panel1Shown());
  EXPECT_FALSE(Panel2Shown());
  EXPECT_EQ(Utf8(form_->Edit3->text()), "2");
}

// Typing into the decimals and separator fields, as the user does it.
TEST_F(FormatDialogTest, TypedDecimalsAndSeparatorGoIntoTheWord) {
  struct Case {
    const char* decimals;
    const char* separator;  // empty: the field is cleared
    uint32_t want;
  };
  const Case cases[] = {
      {"4", ".", Word(1, 1, 4, '.')},
      {"255", ",", Word(1, 1, 255, ',')},
      {"0", "", Word(1, 1, 0, ',')},
      {"12", "\xC2\xB7", Word(1, 1, 12, 0xB7)},  // a middle dot, one cp1252 byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decimals);
    Open(0xA0000000u | Word(1, 1, 9, '/'));
    Retype(form_->Edit3, QString::fromUtf8(c.decimals));
    Retype(form_->SplEdit, QString::fromUtf8(c.separator));
    EXPECT_EQ(form_->FormatWord, 0xA0000000u | c.want);
    EXPECT_TRUE(ui_->exceptions.empty());
  }
}

// Text that is no usable number of decimals is reported in the error box and
// leaves the decimals as they were; nothing spills into the other bits.
TEST_F(FormatDialogTest, BadDecimalsAreReportedAndKeepThePreviousValue) {
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"", "'' non \xE8 un valore intero valido"},
      {"x", "'x' non \xE8 un valore intero valido"},
      {"300", "Il numero di cifre decimali deve essere compreso tra 0 e 255"},
      {"-1", "Il numero di cifre decimali deve essere compreso tra 0 e 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Open(Word(1, 3, 6, ','));
    ui_->exceptions.clear();
    form_->Edit3->setText(QString::fromUtf8(c.typed));
    emit form_->Edit3->textEdited(form_->Edit3->text());
    ASSERT_EQ(ui_->exceptions.size(), 1u);
    EXPECT_EQ(ui_->exceptions[0], c.message);
    EXPECT_EQ(form_->FormatWord, Word(1, 3, 6, ','));
  }
}

TEST_F(FormatDialogTest, EnteringTheSeparatorSelectsItsText) {
  Open(Word(1, 0, 0, ';'));
  form_->SplEdit->deselect();
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(form_->SplEdit, &in);
  EXPECT_EQ(Utf8(form_->SplEdit->selectedText()), ";");
}

// The caller's round trip: the dialog opened modally on a text object's word
// and custom text, worked, and closed by one of its ways out.
TEST(FormatDialogCaller, OkHandsBackTheEditedWordOthersLeaveItAlone) {
  struct Case {
    const char* how;
    std::function<void(TFmtForm*)> close;
    bool ok;
  };
  const Case cases[] = {
      {"OK button", [](TFmtForm* f) { QTest::mouseClick(f->Button1, Qt::LeftButton); }, true},
      {"Return", [](TFmtForm* f) { QTest::keyClick(f->ComboBox1, Qt::Key_Return); }, true},
      {"Cancel button", [](TFmtForm* f) { QTest::mouseClick(f->Button2, Qt::LeftButton); }, false},
      {"Escape", [](TFmtForm* f) { QTest::keyClick(f, Qt::Key_Escape); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    uint32_t word = Word(2, 4, 0, 0);
    AnsiString text = "dd mmmm yyyy";
    bool seenOpen = false;
    QTimer::singleShot(0, [&] {
      auto* f = dynamic_cast<TFmtForm*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      // Shown on the caller's word: the custom date format with its text.
      seenOpen = f->ComboBox1->currentIndex() == 2 && f->ComboBox2->currentIndex() == 4 &&
                 !f->Panel2->isHidden() && f->Edit1->text() == QStringLiteral("dd mmmm yyyy");
      f->ComboBox1->setCurrentIndex(1);
      emit f->ComboBox1->activated(1);
      f->Edit3->selectAll();
      QTest::keyClicks(f->Edit3, "3");
      c.close(f);
    });
    const bool result = EditDisplayFormat(word, text);
    EXPECT_TRUE(seenOpen);
    EXPECT_EQ(result, c.ok);
    if (c.ok) {
      EXPECT_EQ(word, Word(1, 0, 3, ','));
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(word, Word(2, 4, 0, 0));
      EXPECT_EQ(text, "dd mmmm yyyy");
    }
  }
}

}  // namespace
