// Find in the preview: the text test (case folding of a-z only, whole
// words between the twelve separators), the run of matches through "Prima
// pagina", "Successivo", "Precedente" and "Pagina corrente", the dialog's
// remembered state and history, and the highlight blink.
#include <QScrollBar>

#include "preview/FindForm.h"
#include "preview_fixture.h"

namespace {

TEST(FindTextMatches, CaseAndWholeWordRules) {
  struct Case {
    const char* text;
    const char* search;
    bool matchCase, partOfWord, expected;
  } cases[] = {
      {"Totale pagina", "totale", false, true, true},
      {"TOTALE", "totale", false, true, true},
      {"TOTALE", "totale", true, true, false},
      {"PERCH\xC9", "perch\xE9", false, true, false},  // accented letters keep their case
      {"Pagina 1", "pag", false, false, false},
      {"Pagina 1", "pag", false, true, true},
      {"(Pagina)", "Pagina", false, false, true},
      {"Pagina: 1", "Pagina", false, false, true},
      {"Pagina,1", "Pagina", false, false, false},  // the comma is no separator
      {"Pagina", "Pagina", false, false, true},
      {"x-Pagina", "Pagina", false, false, false},
      {"[Pagina]", "pagina", false, false, true},
      {"Pagina", "", false, true, false},  // an empty text is never found
      // A whole word after occurrences inside longer words is found.
      {"Paginato Pagina", "Pagina", false, false, true},
      {"Impaginazione pagina", "pagina", false, false, true},
      {"Impaginazione paginata (impagina)", "pagina", false, false, false},
      {"paginapagina.", "pagina", false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextMatches(c.text, c.search, c.matchCase, c.partOfWord), c.expected) << c.text << " / " << c.search;
}

// The find dialog: a fixed dialog frame (no maximise or minimise button)
// with a client area of 318 x 167, in which every control shows whole.
TEST(FindFormLayout, FixedDialogOfItsSizeWithEveryControlWhole) {
  TFindForm form;
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.size(), QSize(318, 167));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  const QWidget* controls[] = {form.FindLabel,     form.FindText,        form.FindCase,
                               form.FindSub,       form.FindFirstPage,   form.FindCurrentPage,
                               form.FindNext,      form.FindPrevious,    form.OKBtn,
                               form.CancelBtn};
  for (const QWidget* w : controls) {
    SCOPED_TRACE(w->metaObject()->className());
    const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
    EXPECT_TRUE(form.rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    EXPECT_GE(w->height(), w->minimumSizeHint().height());
    // Inside its group box too.
    if (w->parentWidget() != &form) { EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())); }
  }
  // Check boxes and radio buttons show their captions whole.
  for (const QWidget* w : {static_cast<const QWidget*>(form.FindCase), static_cast<const QWidget*>(form.FindSub),
                           static_cast<const QWidget*>(form.FindCurrentPage)})
    EXPECT_GE(w->width(), w->sizeHint().width());
}

class FindTest : public PreviewFixture {
 protected:
  FindTest() {
    ResetFindState();
    // Page 1: two records with the word (one holds it twice); page 2: one;
    // page 3: one.
    AddPage({"Totale pagina", "pagina pagina", "altro"});
    AddPage({"Riporto pagina"});
    AddPage({"fine", "Ultima pagina"});
  }
  ~FindTest() override {
    SetFindDialogRunner(nullptr);
    window_->Timer->stop();
  }

  // Runs the find command with the dialog answered by answer.
  void Find(const std::function<int(TFindForm&)>& answer) {
    SetFindDialogRunner(answer);
    window_->FindInReport();
  }
  static std::function<int(TFindForm&)> Ok(const char* text, QRadioButton* TFindForm::*origin = nullptr) {
    return [text, origin](TFindForm& f) {
      if (text) f.FindText->setEditText(QString::fromLatin1(text));
      if (origin) (f.*origin)->setChecked(true);
      return int(QDialog::Accepted);
    };
  }
};

TEST_F(FindTest, SuccessiveAndPreviousWalkTheMatchesOneRecordAtATime) {
  ShowWithPanel(1000, 600);
  struct Step {
    QRadioButton* TFindForm::*origin;
    int page;        // 0-based page of the accepted match, -1: none
    int lastMatch;
  } steps[] = {
      {&TFindForm::FindFirstPage, 0, 1}, {&TFindForm::FindNext, 0, 2},     {&TFindForm::FindNext, 1, 3},
      {&TFindForm::FindNext, 2, 4},      {&TFindForm::FindPrevious, 1, 3}, {&TFindForm::FindNext, 2, 4},
      {&TFindForm::FindNext, -1, 4},
  };
  for (const Step& s : steps) {
    const size_t boxes = ui_->boxes.size();
    Find(Ok("pagina", s.origin));
    if (s.page < 0) {
      EXPECT_FALSE(window_->Found);
      ASSERT_EQ(ui_->boxes.size(), boxes + 1);
      EXPECT_EQ(ui_->boxes.back().text, FindMessages::NotFound);
      EXPECT_EQ(ui_->boxes.back().caption, "Messaggio.");
    } else {
      EXPECT_TRUE(window_->Found);
      EXPECT_EQ(window_->FoundPage, s.page);
      EXPECT_EQ(window_->TopPage, s.page + 1);
      EXPECT_EQ(ui_->boxes.size(), boxes);
    }
    EXPECT_EQ(window_->LastMatch, s.lastMatch);
  }
}

// Whole words only: the word is found after an occurrence inside a longer
// word of the same text, and the record counts as one match.
TEST_F(FindTest, WholeWordIsFoundAfterAnOccurrenceInsideALongerWord) {
  report_->EMFPages->Clear();
  AddPage({"altro"});
  AddPage({"Impaginazione pagina", "Impaginazione"});
  ShowWithPanel(1000, 600);
  Find([](TFindForm& f) {
    f.FindText->setEditText(QStringLiteral("pagina"));
    f.FindSub->setChecked(false);
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(window_->Found);
  EXPECT_EQ(window_->FoundPage, 1);
  EXPECT_EQ(window_->TopPage, 2);
  EXPECT_EQ(window_->LastMatch, 1);
  EXPECT_TRUE(ui_->boxes.empty());
  Find(Ok("pagina", &TFindForm::FindNext));  // nothing further
  EXPECT_FALSE(window_->Found);
  EXPECT_EQ(ui_->boxes.size(), 1u);
}

TEST_F(FindTest, CurrentPageSkipsEarlierMatchesButCountsThem) {
  ShowWithPanel(1000, 600);
  window_->GotoPage(3);
  Find(Ok("pagina", &TFindForm::FindCurrentPage));
  ASSERT_TRUE(window_->Found);
  EXPECT_EQ(window_->FoundPage, 2);
  EXPECT_EQ(window_->LastMatch, 4);
  Find(Ok("pagina", &TFindForm::FindPrevious));
  EXPECT_EQ(window_->FoundPage, 1);
}

TEST_F(FindTest, TheDialogIsRememberedAndTheHistoryKeepsOneEntryPerText) {
  ShowWithPanel(1000, 600);
  Find(Ok("pagina"));
  Find(Ok("PAGINA"));
  Find(Ok("totale"));
  const TFindState& last = LastFind();
  ASSERT_EQ(last.History->Count(), 2);
  EXPECT_EQ(last.History->Strings(0), "pagina");
  EXPECT_EQ(last.History->Strings(1), "totale");
  EXPECT_EQ(last.LastText, "totale");
  EXPECT_TRUE(last.NextEnabled);

  // A new dialog starts as the last one was left; Cancel discards edits.
  Find([](TFindForm& f) {
    EXPECT_EQ(f.FindText->currentText(), QStringLiteral("totale"));
    EXPECT_TRUE(f.FindNext->isEnabled());
    EXPECT_EQ(f.FindText->count(), 2);
    f.FindNext->setChecked(true);
    f.FindCase->setChecked(true);
    f.FindText->setEditText(QStringLiteral("altro"));
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(last.LastText, "totale");
  EXPECT_FALSE(last.CaseSensitive);
  EXPECT_EQ(last.Origin, 0);
  EXPECT_TRUE(last.NextEnabled);
}

TEST_F(FindTest, EditingTheTextDisablesNextAndPreviousAndFallsBackToFirstPage) {
  TFindForm form;
  form.FindNext->setEnabled(true);
  form.FindPrevious->setEnabled(true);
  form.FindNext->setChecked(true);
  form.FindText->setEditText(QStringLiteral("nuovo"));
  EXPECT_FALSE(form.FindNext->isEnabled());
  EXPECT_FALSE(form.FindPrevious->isEnabled());
  EXPECT_TRUE(form.FindFirstPage->isChecked());
}

TEST_F(FindTest, MatchIsCentredAndBlinksFourTimes) {
  ShowWithPanel(1000, 600);
  window_->SetZoom(200);
  Find(Ok("Ultima"));
  ASSERT_TRUE(window_->Found);
  EXPECT_EQ(window_->FoundPage, 2);
  EXPECT_EQ(window_->BlinkCount, 1);
  EXPECT_TRUE(window_->Timer->isActive());
  // The match's rectangle sits in the middle of the panel (unless a bar
  // reached its end).
  const TPoint o = window_->GetPageOrigin(2);
  const TRect& r = window_->FoundRect;
  const int midY = o.y + (r.Top + r.Bottom) / 2;
  EXPECT_NEAR(midY, window_->PaintPanel->height() / 2, 2);
  for (int tick = 2; tick <= 9; ++tick) window_->TimerTimer();
  EXPECT_FALSE(window_->Found);
  EXPECT_FALSE(window_->Timer->isActive());
}

// Share of dark pixels of the panel inside the match's rectangle.
double DarkShare(TStandardPreview& w) {
  const QImage img = w.PaintPanel->grab().toImage();
  const TPoint o = w.GetPageOrigin(w.FoundPage);
  const TRect& r = w.FoundRect;
  int dark = 0, all = 0;
  for (int y = o.y + r.Top + 4; y < o.y + r.Bottom - 4; ++y)
    for (int x = o.x + r.Left + 4; x < o.x + r.Right - 4; ++x, ++all)
      if (qGray(img.pixel(x, y)) < 64) ++dark;
  return all ? double(dark) / all : 0;
}

TEST_F(FindTest, MatchedTextIsDrawnOnBlackCellsOnOddTicksOnly) {
  ShowWithPanel(1000, 600);
  Find(Ok("Ultima"));
  ASSERT_TRUE(window_->Found);
  ASSERT_EQ(window_->BlinkCount, 1);
  const double highlighted = DarkShare(*window_);
  window_->TimerTimer();  // 2: as recorded
  const double plain = DarkShare(*window_);
  EXPECT_GT(highlighted, 0.5);
  EXPECT_LT(plain, 0.3);
}

// Only text that can be seen is found. On one page: text cut off in part at
// a band's limit (found: its visible part shows), text cut away whole at that
// limit (recorded through the clip, as band printing records it), a line
// beyond its own text box, and text beyond the page's bottom edge; the last
// three are passed over. Every match is highlighted where its text stands.
class FindShownTextTest : public PreviewFixture {
 protected:
  FindShownTextTest() {
    ResetFindState();
    auto page = std::make_unique<TkdPreparedPage>();
    page->PaperWidth = kA4W;
    page->PaperHeight = kA4H;
    page->PageFlag = 1;
    page->Metafile->SetWidth(kA4PxW);
    page->Metafile->SetHeight(kA4PxH);
    {
      TMetafileCanvas c(page->Metafile.get());
      c.Brush().SetStyle(bsClear);
      c.Font().SetName("Arial");
      c.Font().SetSize(10);
      c.TextOut(40, 40, "Totale visibile");
      const int level = c.SaveDC();
      c.IntersectClipRect(-100000, -100000, 100000, 200);  // a band cut off at y 200
      c.TextOut(40, 192, "Totale in parte");
      c.TextOut(40, 300, "Totale tagliato");
      c.RestoreDC(level);
      const TRect box(40, 400, 300, 420);
      c.ExtTextOut(40, 440, ETO_CLIPPED, &box, "Totale fuori dal riquadro");
      c.TextOut(40, 1200, "Totale oltre la pagina");
      c.TextOut(40, 600, "Totale ultimo");
    }
    report_->EMFPages->Append(std::move(page));
  }
  ~FindShownTextTest() override {
    SetFindDialogRunner(nullptr);
    window_->Timer->stop();
  }
};

TEST_F(FindShownTextTest, TextThatDoesNotShowIsPassedOver) {
  ShowWithPanel(1000, 600);
  struct Step {
    QRadioButton* TFindForm::*origin;
    int top, bottom;  // where the text shows on the page, page pixels; -1: no match
  } steps[] = {
      {&TFindForm::FindFirstPage, 40, 56},
      {&TFindForm::FindNext, 192, 199},  // only the part above the limit
      {&TFindForm::FindNext, 600, 616},
      {&TFindForm::FindNext, -1, -1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.top);
    const size_t boxes = ui_->boxes.size();
    SetFindDialogRunner([origin = st.origin](TFindForm& f) {
      f.FindText->setEditText(QStringLiteral("Totale"));
      (f.*origin)->setChecked(true);
      return int(QDialog::Accepted);
    });
    window_->FindInReport();
    if (st.top < 0) {
      EXPECT_FALSE(window_->Found);
      ASSERT_EQ(ui_->boxes.size(), boxes + 1);
      EXPECT_EQ(ui_->boxes.back().text, FindMessages::NotFound);
      continue;
    }
    ASSERT_TRUE(window_->Found);
    // The highlight covers the text, widened by 4 pixels, and nothing else
    // (at 100 % a page pixel is a screen pixel, give or take the rounding).
    const TRect& r = window_->FoundRect;
    EXPECT_NEAR(r.Top, st.top - 4, 2);
    EXPECT_LE(r.Bottom, st.bottom + 4 + 2);
    EXPECT_GE(r.Bottom, st.top);
    EXPECT_NEAR(r.Left, 40 - 4, 2);
    for (int tick = window_->BlinkCount; tick < 9; ++tick) window_->TimerTimer();
  }
}

TEST_F(FindTest, ClosingTheWindowStopsTheBlink) {
  ShowWithPanel(1000, 600);
  Find(Ok("fine"));
  ASSERT_TRUE(window_->Timer->isActive());
  window_->FormClose();
  EXPECT_FALSE(window_->Timer->isActive());
  EXPECT_FALSE(window_->Found);
}

}  // namespace
