/*
 * Tests for the memo view's drawing: the highlight condition, and how the font colour, font style,
 * back colour, options and highlight switch are put back after each draw, including a draw that
 * throws. Further tests cover hidden objects, empty stretching objects, bracket expansion in print
 * and design mode, text taken from a memo blob field, and Assign. Each test fills the memo's lines
 * through the MemoTest fixture and draws. It then checks the recording device's log, the engine's
 * build-error state or the memo's fields. The device logs each fill, line and text as a string, so
 * expectations compare exact coordinates and colours.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/PictureView.h"
#include "memo_fixture.h"
#include "engine/core/Values.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// ---------------------------------------------------------------------------
// Highlight

struct HighlightCase {
  const char* what;
  const char* condition;
  // applies says whether the highlight colours should appear in the draw; error says whether
  // evaluating the condition should set the engine's build-error flag.
  bool applies;
  bool error;
};

// Gives gtest a readable name for each parameter instead of a byte dump in failure output.
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.what; }

class Highlight : public MemoTest, public ::testing::WithParamInterface<HighlightCase> {};

// Normal and highlight colours are all distinct, so the first two logged entries, the fill and the
// text, show which set was used.
TEST_P(Highlight, HoldsOnlyForTheValueOneAndNeverOutlastsTheDraw) {
  const HighlightCase& c = GetParam();
  SetLines({"abc"});
  memo_->Font.SetColor(0x112233);
  memo_->BackColor = 0x445566;
  memo_->HighlightFontColor = 0x0000FF;
  memo_->HighlightFillColor = 0x00FF00;
  memo_->HighlightStyle = fsItalic;
  memo_->HighlightCondition = c.condition;
  // A nonzero switch value other than -1; after the draw it is expected back as -1.
  memo_->HighlightEnabled = 7;
  Draw(0);
  if (c.applies) {
    // The fill covers the memo's rectangle, 10,20 to 110,80, and the text that follows uses the
    // highlight font colour.
    EXPECT_THAT(device_.Log, ElementsAre("fill 10,20,110,80 #00ff00", HasSubstr("#0000ff"))) << c.what;
  } else {
    EXPECT_THAT(device_.Log, ElementsAre("fill 10,20,110,80 #445566", HasSubstr("#112233"))) << c.what;
  }
  // Only the unparsable condition raises the flag; conditions that evaluate to 2 or 0 simply do
  // not apply.
  EXPECT_EQ(Engine().BuildErrorFlag != 0, c.error) << c.what;
  if (c.error) {
    EXPECT_THAT(Engine().BuildErrorText, HasSubstr(HighlightErrorText));
  }
  // Put back after the draw, and the switch normalised.
  EXPECT_EQ(memo_->Font.Color(), TColor(0x112233));
  // The italic highlight style must not stay on the font, even in the cases where the highlight
  // applied.
  EXPECT_EQ(memo_->Font.Style(), TFontStyles(0));
  EXPECT_EQ(memo_->BackColor, TColor(0x445566));
  EXPECT_EQ(memo_->HighlightEnabled, -1);
}

// Only a result equal to 1 turns the highlight on: "3 - 2" applies while "1 + 1" does not.
INSTANTIATE_TEST_SUITE_P(Conditions, Highlight,
                         ::testing::Values(HighlightCase{"true", "1 = 1", true, false},
                                           HighlightCase{"the number 1", "3 - 2", true, false},
                                           HighlightCase{"2", "1 + 1", false, false},
                                           HighlightCase{"0", "0", false, false},
                                           HighlightCase{"an expression that cannot be evaluated", "1 +* (", false,
                                                         true}));

// With 1 as the pass the condition is never evaluated, so even an unparsable one leaves no error,
// and HighlightWasEnabled records the switch value.
TEST_F(MemoTest, AMeasureNeverHighlights) {
  SetLines({"abc"});
  memo_->HighlightCondition = "1 +* (";
  memo_->HighlightEnabled = 1;
  Draw(1);
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  EXPECT_EQ(memo_->HighlightWasEnabled, 1);
  EXPECT_EQ(memo_->HighlightEnabled, 1);  // a measure leaves the switch alone
}

// Painting is made to fail so that the restore is checked on the exception path as well.
TEST_F(MemoTest, FontColoursOptionsAndHighlightComeBackWhenPaintingFails) {
  SetLines({"abc"});
  memo_->Font.SetColor(0x112233);
  memo_->BackColor = 0x445566;
  memo_->Options = moAutoWidth | moWordWrap;
  memo_->HighlightCondition = "1";
  memo_->HighlightEnabled = 5;
  TCanvas noDevice;  // painting on it raises
  // RenderPass is set by hand because Draw is called directly on the failing canvas rather than
  // through the fixture's Draw helper.
  memo_->RenderPass = 0;
  EXPECT_THROW(memo_->Draw(&noDevice), Exception);
  EXPECT_EQ(memo_->Font.Color(), TColor(0x112233));
  EXPECT_EQ(memo_->Font.Style(), TFontStyles(0));
  EXPECT_EQ(memo_->BackColor, TColor(0x445566));
  EXPECT_EQ(memo_->Options, moAutoWidth | moWordWrap);
  // The switch is normalised to -1 even though the draw threw.
  EXPECT_EQ(memo_->HighlightEnabled, -1);
}

// ---------------------------------------------------------------------------
// Visibility and empty objects

TEST_F(MemoTest, AHiddenObjectDrawsNothingWhilePrintingAndACrossWhileDesigning) {
  SetLines({"abc"});
  memo_->Visible = 0;
  Draw(0);
  EXPECT_TRUE(device_.Log.empty());

  // RenderMode 0 switches to design mode, where the last two entries are the frame's two diagonals
  // drawn in blue.
  Engine().RenderMode = 0;
  Draw(0);
  ASSERT_GE(device_.Log.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(device_.Log.end() - 2, device_.Log.end()),
              ElementsAre("line 10,20-110,80 #0000ff", "line 110,20-10,80 #0000ff"));
}

// The band's actual height is 45 against a design height of 30, so the fill is scaled by 45/30:
// the height of 60 becomes 90, and the bottom moves from 80 to 20 + 90 = 110.
TEST_F(MemoTest, AnEmptyStretchingObjectsFrameGrowsWithItsBand) {
  TkdBand band(bkMasterData, &Page());
  band.Stretch = 1;
  band.Height = 30;
  band.ActualHeight = 45;
  memo_->ParentBand = &band;
  memo_->Options = moStretch;
  memo_->SavedHeight = memo_->Height;
  memo_->BackColor = 0xABCDEF;
  Draw(0);
  EXPECT_THAT(device_.Log, ElementsAre("fill 10,20,110,110 #abcdef"));  // 60 x 45 / 30
  // The scaled height serves the draw only; the stored Height is back to 60 afterwards.
  EXPECT_EQ(memo_->Height, 60);

  // A band of no height gives no ratio: the object keeps its own.
  device_.Log.clear();
  band.Height = 0;
  Draw(0);
  EXPECT_THAT(device_.Log, ElementsAre("fill 10,20,110,80 #abcdef"));
  // Cleared so the memo no longer points at this stack-local band once the test returns.
  memo_->ParentBand = nullptr;
}

// ---------------------------------------------------------------------------
// Expansion and text from blob fields

TEST_F(MemoTest, BracketedPartsAreExpandedOnceWhilePrintingAndKeptWhileDesigning) {
  // A special value named Saluto whose expression yields a string that itself contains brackets;
  // the result shows that expansion is not applied again to it.
  const int i = report_->Values->AddValue();
  report_->Values->SetName(i, "Saluto");
  TkdValue& v = *report_->Values->Items(i);
  v.Kind = vkSpecial;
  v.SpecialIndex = svExpression;
  v.FieldName = "'[non espanso]'";
  SetLines({"<[Saluto]>", "a[b", "fine["});
  Draw(1);
  // An unclosed bracket followed by text drops that tail, giving "a", while a bracket at the very
  // end of a line is kept.
  EXPECT_THAT(WorkLines(), ElementsAre("<[non espanso]>", "a", "fine["));

  Engine().RenderMode = 0;
  Draw(0);
  // In design mode the lines are shown as written, with no expansion.
  EXPECT_THAT(WorkLines(), ElementsAre("<[Saluto]>", "a[b", "fine["));
}

// Registers a form holding a client dataset with one record, whose memo field contains a bracketed
// word and a CRLF line break; report values are bound to blob fields.
class MemoBlobTest : public MemoTest {
 protected:
  void SetUp() override {
    MemoTest::SetUp();
    form_.SetName("FormNote");
    Screen().AddForm(&form_);
    data_ = new TClientDataSet(&form_);
    data_->SetName("Dati");
    data_->FieldDefs().Add("Note", ftMemo);
    data_->CreateDataSet();
    data_->Append();
    data_->FieldByName("Note")->SetAsString("riga [uno]\r\nriga due");
    data_->Post();
    report_->ValueBoundToBlob = true;
  }
  // The form is taken off the screen's list before the base tear-down runs.
  void TearDown() override {
    Screen().RemoveForm(&form_);
    MemoTest::TearDown();
  }
  TComponent form_;
  TClientDataSet* data_ = nullptr;
};

// A first line of the form form.dataset.field replaces all lines with the field's lines; the
// second line is ignored and the brackets inside the field text are not expanded.
TEST_F(MemoBlobTest, AFirstLineNamingAMemoFieldPrintsItsLinesUnexpanded) {
  SetLines({"[FormNote.Dati.Note]", "ignorata"});
  Draw(0);
  EXPECT_THAT(WorkLines(), ElementsAre("riga [uno]", "riga due"));
  EXPECT_THAT(device_.Texts, ElementsAre(HasSubstr("'riga [uno]'"), HasSubstr("'riga due'")));
}

TEST_F(MemoBlobTest, LoadFromFieldTakesTheLinesAndANullFieldNone) {
  // LoadFromField replaces what WorkText held rather than appending, and a cleared field leaves no
  // lines at all.
  memo_->WorkText.Add("vecchia");
  memo_->LoadFromField(data_->FieldByName("Note"));
  EXPECT_THAT(WorkLines(), ElementsAre("riga [uno]", "riga due"));
  data_->Edit();
  data_->FieldByName("Note")->Clear();
  data_->Post();
  memo_->LoadFromField(data_->FieldByName("Note"));
  EXPECT_TRUE(WorkLines().empty());
}

// ---------------------------------------------------------------------------
// Assign

TEST_F(MemoTest, AssignCopiesTheTextFieldsAndRefusesOtherKinds) {
  // Every text-related field of the source gets a non-default value, so each assertion catches a
  // field that was not copied.
  TkdMemoView source(report_.get());
  source.Font.SetName("Times New Roman");
  source.Font.SetSize(14);
  source.Font.SetStyle(fsBold | fsUnderline);
  source.Font.SetColor(0x123456);
  source.Alignment = maCenter | maBottom;
  source.HighlightStyle = fsItalic;
  source.HighlightFontColor = 0x010203;
  source.HighlightFillColor = 0x040506;
  source.HighlightCondition = "[Prezzo] > 10";
  source.HighlightEnabled = -1;
  source.Lines.Add("testo");
  memo_->Assign(source);
  EXPECT_EQ(memo_->Font.Name(), "Times New Roman");
  EXPECT_EQ(memo_->Font.Size(), 14);
  EXPECT_EQ(memo_->Font.Style(), TFontStyles(fsBold | fsUnderline));
  EXPECT_EQ(memo_->Font.Color(), TColor(0x123456));
  EXPECT_EQ(memo_->Alignment, maCenter | maBottom);
  EXPECT_EQ(memo_->HighlightStyle, TFontStyles(fsItalic));
  EXPECT_EQ(memo_->HighlightFontColor, TColor(0x010203));
  EXPECT_EQ(memo_->HighlightFillColor, TColor(0x040506));
  EXPECT_EQ(memo_->HighlightCondition, "[Prezzo] > 10");
  EXPECT_EQ(memo_->HighlightEnabled, -1);
  EXPECT_EQ(memo_->Lines.Text(), "testo\r\n");

  TkdPictureView picture(report_.get());
  picture.Lines.Add("dal quadro");
  // Assigning from a picture view raises EInvalidCast only after the shared view fields, Lines
  // among them, have been copied.
  EXPECT_THROW(memo_->Assign(picture), EInvalidCast);
  EXPECT_EQ(memo_->Lines.Text(), "dal quadro\r\n");  // the base part came first
}

}  // namespace
