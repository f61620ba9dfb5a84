/*
 * Checks GetExpressionText, which writes an expression's text into out as formatted by the memo's
 * DisplayFormat and sets CurrentValue. It also checks that the first failure is recorded in the
 * engine's build error. LoadViewFromBlob is checked as well: it fills a view straight from the
 * field named by a bracketed line when that field is a blob. The tests share the BuildWorld
 * fixture and reset shared engine and model state before they end.
 */
#include <gtest/gtest.h>

#include "engine/model/ModelState.h"
#include "engine/core/Values.h"
#include "engine/language/FormatValue.h"
#include "engine/model/ExpressionText.h"
#include "platform/data/Field.h"
#include "resolve_fixture.h"

namespace {

uint32_t Word(uint8_t category, uint8_t subFormat, uint8_t decimals = 0, char separator = ',') {
  // Packs category, sub-format, decimals and separator into one display-format word. Decimals
  // default to 0 and the separator to a comma.
  return MakeDisplayFormat({category, subFormat, decimals, separator});
}

class ExpressionTextTest : public BuildWorld {};

TEST_F(ExpressionTextTest, PartsAreResolvedWholeThenParsedThenFormatted) {
  BindMasterSource();
  PlaceMemoIn(bkMasterData);
  memo->DisplayFormat = Word(fcNumber, 1, 2, ',');
  AnsiString out;
  // A field name with a blank resolves whole, without being parsed.
  GetExpressionText(*report, "Prezzo netto", out);
  EXPECT_EQ(out, "9,00");
  GetExpressionText(*report, "[Prezzo] * 2", out);
  // Prezzo is 10, so 10 * 2 = 20 is shown with two decimals and a comma as 20,00.
  EXPECT_EQ(out, "20,00");
  EXPECT_DOUBLE_EQ(Engine().CurrentValue.AsDouble(), 20.0);
  EXPECT_EQ(Engine().BuildErrorFlag, 0);

  // While aggregates are registered the plain text is given.
  ModelState().AggregateSourceBand = &Band(bkMasterData);
  GetExpressionText(*report, "[Prezzo] / 4", out);
  // 10 / 4 = 2.5 comes out as 2,5 rather than 2,50, so the two-decimal format is not applied.
  EXPECT_EQ(out, "2,5");
  // ModelState is shared, so the band is cleared to stop later calls from taking the aggregate
  // path.
  ModelState().AggregateSourceBand = nullptr;
  source->FinishRun();
}

TEST_F(ExpressionTextTest, LineBreaksInAValueMarkTheTextObject) {
  PlaceMemoIn(bkReportTitle);
  memo->DisplayFormat = Word(fcText, 0);
  report->OnUserFunction = [](const AnsiString& name, const Variant&, const Variant&, const Variant&, Variant& v) {
    if (name == "RIGHE") v = Variant("uno\r\ndue");
  };
  AnsiString out;
  GetExpressionText(*report, "RIGHE", out);
  EXPECT_EQ(out, "uno\r\ndue");
  // The CR LF inside the value returned for RIGHE is what sets the flag.
  EXPECT_EQ(memo->HasLineBreaks, 1);
  report->OnUserFunction = nullptr;
}

TEST_F(ExpressionTextTest, AFailureIsRecordedOnceAndLaterPartsGiveNothing) {
  PlaceMemoIn(bkReportTitle);
  AnsiString out = "prima";
  GetExpressionText(*report, "1 + Sconosciuto", out);
  EXPECT_EQ(out, "prima");
  ASSERT_EQ(Engine().BuildErrorFlag, 1);
  EXPECT_NE(Engine().BuildErrorText.find("\rErrore. Identificatore sconosciuto: "), AnsiString::npos);
  const AnsiString recorded = Engine().BuildErrorText;
  out = "resta";
  // Once the flag is set, even a valid part leaves out untouched, and the broken ( below adds no
  // second message.
  GetExpressionText(*report, "1 + 1", out);
  EXPECT_EQ(out, "resta");
  GetExpressionText(*report, "(", out);
  EXPECT_EQ(Engine().BuildErrorText, recorded);
}

// Records what a view was filled from.
class BlobView : public TkdView {
 public:
  explicit BlobView(TkdReport* r) : TkdView(r, "Blob") {}
  void Draw(TCanvas*) override {}
  // Keeps the field it was given, so the tests can see which field, if any, filled the view.
  void LoadFromField(TField* field) override { loadedFrom = field; }
  TField* loadedFrom = nullptr;
};

TEST_F(ExpressionTextTest, BlobFieldsFillTheViewStraightFromTheField) {
  BindMasterSource();
  BlobView view(report);
  view.HostBandKind = bkMasterData;
  Engine().CurrentPage = page;
  Engine().CurrentView = &view;
  TStringList lines;
  lines.Add("[Nota]");
  LoadViewFromBlob(*report, lines, view);
  EXPECT_EQ(view.loadedFrom, nullptr);  // no value binds a blob field

  report->ValueBoundToBlob = true;
  LoadViewFromBlob(*report, lines, view);
  EXPECT_EQ(view.loadedFrom, data->FindField("Nota"));

  // A field of another type, a short line, a line without a bracket.
  for (const char* line : {"[Nome]", "[]", "Nota]"}) {
    view.loadedFrom = nullptr;
    lines.SetString(0, line);
    LoadViewFromBlob(*report, lines, view);
    EXPECT_EQ(view.loadedFrom, nullptr) << line;
  }

  // Through a report value of the data-field kind: its bound field.
  const int i = report->Values->AddValue();
  report->Values->SetName(i, "Memoria");
  TkdValue& value = *report->Values->Items(i);
  value.Kind = vkDataField;
  value.BoundField = data->FindField("Nota");
  lines.SetString(0, "[memoria]");
  LoadViewFromBlob(*report, lines, view);
  EXPECT_EQ(view.loadedFrom, data->FindField("Nota"));
  // CurrentView points at a stack object, so it is cleared before view goes out of scope.
  Engine().CurrentView = nullptr;
  source->FinishRun();
}

}  // namespace
