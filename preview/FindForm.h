// The find dialog of the preview window and the text test of the search.
// The dialog's settings and its list of texts searched for are remembered
// for the whole run, so every preview window opens it as it was last left.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"

class TFindForm : public QDialog {
 public:
  TFindForm();
  // Gives the keyboard focus to the text box.
  void FormShow();
  // The user edited the text: "Successivo" and "Precedente" are switched
  // off, and a checked one hands over to "Prima pagina".
  void FindTextChange();

  QLabel* FindLabel;
  QComboBox* FindText;
  QGroupBox* FindOptions;
  QCheckBox* FindCase;
  QCheckBox* FindSub;
  QGroupBox* FindOrigin;
  QRadioButton* FindFirstPage;
  QRadioButton* FindCurrentPage;
  QRadioButton* FindNext;
  QRadioButton* FindPrevious;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool loading_ = false;
  friend struct TFindFormLoader;
};

// What the dialog last looked like.
struct TFindState {
  bool CaseSensitive = false;
  bool PartOfWord = true;
  bool NextEnabled = false;
  bool PreviousEnabled = false;
  // 0 first page, 1 current page, 2 next, 3 previous.
  uint8_t Origin = 0;
  std::unique_ptr<TStringList> History = std::make_unique<TStringList>();
  AnsiString LastText;
};
TFindState& LastFind();
// Start-up state.
void ResetFindState();

// Runs the dialog modally and returns its result; tests put a stand-in
// for the user here.
using TFindDialogRunner = std::function<int(TFindForm& form)>;
void SetFindDialogRunner(TFindDialogRunner runner);

// Whether search text s occurs in text t as the search asks: without
// matchCase only a-z are folded; without partOfWord some occurrence must
// stand between separators (blank ! " ' ( ) . : ; ? [ ]) or the text's ends.
bool TextMatches(std::string_view t, std::string_view s, bool matchCase, bool partOfWord);

namespace FindMessages {
inline constexpr const char* NotFound = "Non \xE8 stato trovato nessun elemento che soddisfi la richiesta.";
inline constexpr const char* Title = "Messaggio.";
}  // namespace FindMessages
