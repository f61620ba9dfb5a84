/*
 * Holds the preview's text search: the find dialog, its remembered state, the word test, and the
 * command that runs a search over the prepared pages. FindInReport loads the dialog from the
 * process-wide TFindState and runs it through the replaceable runner. On OK it enumerates each
 * page's metafile with a search callback instead of drawing, stopping at the first accepted text
 * record. A hit fills the preview's Found, FoundPage, FoundRect and LastMatch, scrolls the hit to
 * the panel's centre and starts the blink timer; TimerTimer then repaints it until BlinkCount
 * reaches 9. Whatever the outcome, the dialog's final state is written back to TFindState.
 */
#include "preview/FindForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QVBoxLayout>

#include "engine/pages/PreparedPages.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "preview/PageRendering.h"
#include "preview/PaintPanel.h"
#include "preview/StandardPreview.h"

namespace {

// A function-local static: it stays empty until SetFindDialogRunner is called, and an empty runner
// makes FindInReport fall back to exec().
TFindDialogRunner& Runner() {
  static TFindDialogRunner r;
  return r;
}

// Only these characters end a whole word. Letters, digits, commas and hyphens do not, so "pagina"
// is not a whole word in "pagina, 2".
bool IsSeparator(unsigned char c) {
  switch (c) {
    case ' ': case '!': case '"': case '\'': case '(': case ')': case '.': case ':': case ';': case '?':
    case '[': case ']':
      return true;
    default:
      return false;
  }
}

}  // namespace

// One state for the whole process, shared by every preview window.
TFindState& LastFind() {
  static TFindState state;
  return state;
}

// Restores the same defaults as TFindState's initializers and the dialog's constructor. The old
// history list is replaced and freed.
void ResetFindState() {
  TFindState& s = LastFind();
  s.CaseSensitive = false;
  s.PartOfWord = true;
  s.Origin = 0;
  s.NextEnabled = false;
  s.PreviousEnabled = false;
  s.History = std::make_unique<TStringList>();
  s.LastText.clear();
}

void SetFindDialogRunner(TFindDialogRunner runner) { Runner() = std::move(runner); }

bool TextMatches(std::string_view t, std::string_view s, bool matchCase, bool partOfWord) {
  AnsiString tt, ss;
  if (matchCase) {
    tt = AnsiString(t);
    ss = AnsiString(s);
  } else {
    tt = UpperCase(t);
    ss = UpperCase(s);
  }
  // An empty search text never matches, not even an empty text.
  if (ss.empty()) return false;
  size_t p = tt.find(ss);
  if (p == AnsiString::npos) return false;
  // With partOfWord any occurrence is enough. A text equal to the search text is a whole word as
  // well.
  if (partOfWord || tt == ss) return true;
  // A whole word may stand after occurrences inside longer words
  // ("Impaginazione pagina"): every occurrence is tried.
  for (; p != AnsiString::npos; p = tt.find(ss, p + 1)) {
    // The start of the text counts as a boundary.
    if (p > 0 && !IsSeparator(static_cast<unsigned char>(tt[p - 1]))) continue;
    const size_t end = p + ss.size();
    // So does the end of the text.
    if (end == tt.size() || IsSeparator(static_cast<unsigned char>(tt[end]))) return true;
  }
  return false;
}

// --- The dialog ------------------------------------------------------------

TFindForm::TFindForm() {
  setWindowTitle(QStringLiteral("Trova testo."));
  // A fixed dialog frame: no maximise or minimise button, no resizing.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The small dialog font of the classic desktop (8 points: 11 pixels), so
  // that everything fits the dialog's fixed size.
  QFont small = font();
  // A pixel size overrides the inherited point size.
  small.setPixelSize(11);
  setFont(small);
  // The text and its list across the top; below, the options with the two
  // buttons under them on the left, the taller origin group on the right.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 6, 8, 6);
  root->setSpacing(2);
  FindLabel = new QLabel(QStringLiteral("Testo da trovare"), this);
  FindText = new QComboBox(this);
  FindText->setEditable(true);
  // Typing never adds list entries. Only a successful search adds the text it used.
  FindText->setInsertPolicy(QComboBox::NoInsert);
  root->addWidget(FindLabel);
  root->addWidget(FindText);
  root->addSpacing(4);
  auto* groups = new QHBoxLayout;
  groups->setSpacing(6);
  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  FindOptions = new QGroupBox(QStringLiteral("Opzioni"), this);
  auto* ol = new QVBoxLayout(FindOptions);
  ol->setContentsMargins(6, 2, 6, 4);
  ol->setSpacing(0);
  FindCase = new QCheckBox(QStringLiteral("Maiuscole/minuscole"), FindOptions);
  FindSub = new QCheckBox(QStringLiteral("Parte di una parola"), FindOptions);
  // Checked by default, matching TFindState's default.
  FindSub->setChecked(true);
  ol->addWidget(FindCase);
  ol->addWidget(FindSub);
  FindOrigin = new QGroupBox(QStringLiteral("Origine"), this);
  auto* gl = new QVBoxLayout(FindOrigin);
  gl->setContentsMargins(6, 2, 6, 4);
  gl->setSpacing(0);
  FindFirstPage = new QRadioButton(QStringLiteral("Prima pagina"), FindOrigin);
  FindCurrentPage = new QRadioButton(QStringLiteral("Pagina corrente"), FindOrigin);
  FindNext = new QRadioButton(QStringLiteral("Successivo"), FindOrigin);
  FindPrevious = new QRadioButton(QStringLiteral("Precedente"), FindOrigin);
  FindFirstPage->setChecked(true);
  // Stepping to the next or previous match needs an earlier hit, so both start disabled.
  FindNext->setEnabled(false);
  FindPrevious->setEnabled(false);
  for (QRadioButton* b : {FindFirstPage, FindCurrentPage, FindNext, FindPrevious}) gl->addWidget(b);
  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton(QStringLiteral("&OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("&Annulla"), this);
  OKBtn->setDefault(true);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  left->addWidget(FindOptions);
  left->addStretch(1);
  left->addLayout(buttons);
  groups->addLayout(left);
  groups->addWidget(FindOrigin, 1);
  root->addLayout(groups, 1);
  // Client area 318 x 167.
  setFixedSize(318, 167);
  QObject::connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Put sets loading_, so a text loaded by the program does not disable Next and Previous as a
  // user's edit does.
  QObject::connect(FindText, &QComboBox::editTextChanged, this, [this](const QString&) {
    if (!loading_) FindTextChange();
  });
}

void TFindForm::showEvent(QShowEvent* event) {
  // The base class runs first, then the focus is set.
  QDialog::showEvent(event);
  FormShow();
}

void TFindForm::FormShow() { FindText->setFocus(); }

// LastMatch counts matches of the old text, so stepping on from it with a new text would pick an
// unrelated occurrence.
void TFindForm::FindTextChange() {
  const bool wasChecked = FindNext->isChecked() || FindPrevious->isChecked();
  FindNext->setEnabled(false);
  FindPrevious->setEnabled(false);
  if (wasChecked) FindFirstPage->setChecked(true);
}

// The dialog's states, set from the program (not a user edit).
struct TFindFormLoader {
  struct Snapshot {
    QString text;
    QStringList list;
    bool matchCase, sub, nextEnabled, prevEnabled;
    uint8_t origin;
  };
  // Gives the same numbering as TFindState::Origin. With nothing checked the result is 3.
  static uint8_t Origin(const TFindForm& f) {
    if (f.FindFirstPage->isChecked()) return 0;
    if (f.FindCurrentPage->isChecked()) return 1;
    if (f.FindNext->isChecked()) return 2;
    return 3;
  }
  static Snapshot Take(const TFindForm& f) {
    QStringList list;
    for (int i = 0; i < f.FindText->count(); ++i) list << f.FindText->itemText(i);
    return {f.FindText->currentText(), list, f.FindCase->isChecked(), f.FindSub->isChecked(),
            f.FindNext->isEnabled(), f.FindPrevious->isEnabled(), Origin(f)};
  }
  static void Put(TFindForm& f, const Snapshot& s, bool withList) {
    // Keeps the setEditText below from reaching FindTextChange.
    f.loading_ = true;
    if (withList) {
      f.FindText->clear();
      f.FindText->addItems(s.list);
    }
    f.FindText->setEditText(s.text);
    f.FindCase->setChecked(s.matchCase);
    f.FindSub->setChecked(s.sub);
    QRadioButton* origins[] = {f.FindFirstPage, f.FindCurrentPage, f.FindNext, f.FindPrevious};
    // A checked auto-exclusive radio button cannot be unchecked through setChecked(false), so
    // exclusivity is lifted while all four are cleared.
    for (QRadioButton* b : origins) b->setAutoExclusive(false), b->setChecked(false), b->setAutoExclusive(true);
    // An origin outside 0..3 falls back to the first page.
    origins[s.origin < 4 ? s.origin : 0]->setChecked(true);
    f.FindNext->setEnabled(s.nextEnabled);
    f.FindPrevious->setEnabled(s.prevEnabled);
    f.loading_ = false;
  }
};

// --- The command ---------------------------------------------------------------

void TStandardPreview::FindInReport() {
  TFindForm form;
  TFindState& last = LastFind();
  QStringList history;
  for (int i = 0; i < last.History->Count(); ++i) history << ToQString(last.History->Strings(i));
  TFindFormLoader::Put(form,
                       {ToQString(last.LastText), history, last.CaseSensitive, last.PartOfWord, last.NextEnabled,
                        last.PreviousEnabled, last.Origin},
                       true);
  // Taken after loading, so a cancel can undo the user's edits and leave the remembered state as
  // it was.
  const TFindFormLoader::Snapshot before = TFindFormLoader::Take(form);
  const int result = Runner() ? Runner()(form) : form.exec();
  if (result == QDialog::Accepted) {
    // A previous hit may still be blinking. BlinkCount 8 makes this tick the ninth, which stops
    // the timer, clears Found and repaints the old area plainly.
    if (Found) {
      BlinkCount = 8;
      TimerTimer();
    }
    // Lets that pending repaint run before the search takes over.
    QCoreApplication::processEvents();
    Searching = true;
    Found = false;
    SearchText = FromQString(form.FindText->currentText());
    SearchMatchCase = form.FindCase->isChecked();
    SearchPartOfWord = form.FindSub->isChecked();
    SearchNext = form.FindNext->isChecked();
    SearchPrevious = form.FindPrevious->isChecked();
    SearchFromCurrent = form.FindCurrentPage->isChecked();
    // Matches are counted from the first page on every search, so LastMatch is the ordinal of a
    // match across the whole report.
    MatchCount = 0;

    // The pages are examined on a scratch device standing in for the panel.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    TPainterDevice device(&painter, TSize(1, 1));
    TCanvas canvas(&device);
    TPageRenderWindow w;
    w.Pages = Pages();
    w.Zoom = Zoom;
    // The canvas wraps the same device passed to DrawPreviewPage, so NotPanel is false; otherwise
    // the callback would pass over every record.
    w.PanelCanvas = &canvas;
    const TPageSearchProc search = [this](TPageRenderState& st, TEmfEnumContext& ctx, const TEmfRecord& rec) {
      // Once a hit is found, the remaining records are passed over.
      if (st.NotPanel || Found) return true;
      // Uses the same numbering as DrawPreviewPage, so IsBlinkedMatch later finds the same record:
      // on page index 2, the fifth record after the header is 20005.
      SearchRecordId = rec.type == EMR_HEADER ? st.DrawnPage * 10000 : SearchRecordId + 1;
      if ((rec.type != EMR_EXTTEXTOUTA && rec.type != EMR_EXTTEXTOUTW) || !rec.text) return true;
      // Text that shows nowhere is passed over, so that a match can always be
      // seen and is highlighted where it stands: text cut away whole by a
      // clip (a band cut off at its limit, a line beyond its text box) is
      // recorded with empty bounds, and text beyond the page's edges lies
      // outside the rectangle the page is drawn into.
      const TRect& shown = rec.text->bounds;
      if (emf::IsEmptyBounds(shown)) return true;
      const QRectF page(st.DestRect.Left, st.DestRect.Top, st.DestRect.Width(), st.DestRect.Height());
      if (!ctx.BoundsToDest(shown).intersects(page)) return true;
      AnsiString t = rec.text->AnsiText();
      // Characters below code 32, such as tabs and line breaks, are removed before matching.
      std::erase_if(t, [](char c) { return static_cast<unsigned char>(c) < 32; });
      if (!TextMatches(t, SearchText, SearchMatchCase, SearchPartOfWord)) return true;
      ++MatchCount;
      bool accept;
      // Next accepts the match after the last one found, and Previous the one before; Previous
      // from match 1 never accepts. Otherwise the first match wins, but from the current page
      // TopPage is 1-based: with TopPage 3, hits on page indexes 0 and 1 are refused.
      if (SearchNext) accept = MatchCount == LastMatch + 1;
      else if (SearchPrevious) accept = MatchCount == LastMatch - 1;
      else accept = !(SearchFromCurrent && st.DrawnPage < TopPage - 1);
      if (!accept) return true;
      Found = true;
      LastMatch = MatchCount;
      const TRect& b = rec.text->bounds;
      // Matches RecordIsVisible's widening for a 1-pixel pen: 1 / 2 + 4 in integer division is 4.
      constexpr int widen = 4;  // the panel's 1-pixel pen: 1 div 2 + 4
      // Kept in panel pixels relative to the page's origin; TimerTimer adds the origin back.
      FoundRect = TRect(PanelRound((b.Left - widen) * st.ViewScaleX), PanelRound((b.Top - widen) * st.ViewScaleY),
                        PanelRound((b.Right + widen) * st.ViewScaleX),
                        PanelRound((b.Bottom + widen) * st.ViewScaleY));
      FoundPage = st.DrawnPage;
      BlinkCount = 0;
      Timer->start();
      // False ends the enumeration of this page.
      return false;
    };
    w.Search = &search;
    // Stops after the first page that holds a hit. The 10 x 10 destination only serves the
    // enumeration.
    for (int page = 0; page < PageCount() && !Found; ++page) DrawPreviewPage(w, &device, page, TRect(0, 0, 10, 10));
    Searching = false;

    if (Found) {
      form.FindNext->setEnabled(true);
      // Previous is offered only after a step search, not after a search from a page.
      form.FindPrevious->setEnabled(form.FindNext->isChecked() || form.FindPrevious->isChecked());
      const QString text = form.FindText->currentText();
      bool listed = false;
      for (int i = 0; i < form.FindText->count() && !listed; ++i)
        listed = UpperCase(FromQString(form.FindText->itemText(i))) == UpperCase(FromQString(text));
      if (!listed) {
        form.FindText->addItem(text);
        form.FindText->setEditText(text);
      }
      // FoundPage is 0-based; TopPage and GotoPage count from 1.
      if (FoundPage + 1 != TopPage) GotoPage(FoundPage + 1);
      TPoint p = GetPageOrigin(FoundPage);
      // Sets the scroll so that the centre of FoundRect lands at the centre of the panel; the
      // vertical step below does the same.
      HScroll->setValue(p.x + HScroll->value() + FoundRect.Left -
                        (PaintPanel->width() - (FoundRect.Right - FoundRect.Left)) / 2);
      // Read again after the horizontal scroll has changed.
      p = GetPageOrigin(FoundPage);
      VScroll->setValue(p.y + VScroll->value() + FoundRect.Top -
                        (PaintPanel->height() - (FoundRect.Bottom - FoundRect.Top)) / 2);
      // Makes BlinkCount 1, an odd count, so the highlight shows at once.
      TimerTimer();
    } else {
      Ui().MessageBox(FindMessages::NotFound, FindMessages::Title, MB_OK | MB_ICONWARNING);
    }
  } else {
    TFindFormLoader::Put(form, before, false);
  }
  // Written back on every outcome, cancel included.
  last.CaseSensitive = form.FindCase->isChecked();
  last.PartOfWord = form.FindSub->isChecked();
  last.Origin = TFindFormLoader::Origin(form);
  last.NextEnabled = form.FindNext->isEnabled();
  last.PreviousEnabled = form.FindPrevious->isEnabled();
  last.LastText = FromQString(form.FindText->currentText());
  last.History->Clear();
  // The history is rebuilt in the combo box's order.
  for (int i = 0; i < form.FindText->count(); ++i) last.History->Add(FromQString(form.FindText->itemText(i)));
}

void TStandardPreview::TimerTimer() {
  // IsBlinkedMatch highlights on odd counts, so ticks 1, 3, 5 and 7 show the match.
  ++BlinkCount;
  const TPoint o = GetPageOrigin(FoundPage);
  const QRect r(FoundRect.Left + o.x, FoundRect.Top + o.y, FoundRect.Right - FoundRect.Left,
                FoundRect.Bottom - FoundRect.Top);
  // Repaints only the found area, in panel coordinates.
  PaintPanel->update(r);
  if (BlinkCount >= 9) {
    Timer->stop();
    Found = false;
    // Repainted once more after Found is cleared, so the last paint shows the text without its
    // highlight.
    PaintPanel->update(r);
  }
}
