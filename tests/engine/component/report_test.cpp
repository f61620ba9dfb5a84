/*
 * Tests TkdReport against the engine-wide state it shares through Engine(). A new report becomes
 * the current report and the expression parser's value callback, and destroying it clears both.
 * The tests also cover Clear, the Data property's byte stream, and progress going either to a
 * handler or to the shared progress form. They check value binding to data set fields found by
 * path, who frees data sources, auto-load, function libraries and the build error text. ReportTest
 * resets the build state around each test. BindValuesTest adds a form named Form1 holding a data
 * set Dati to Screen so paths can reach it.
 */
#include <gtest/gtest.h>
#include "engine/component/EngineGlobals.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/component/EngineGlobals.h"
#include "engine/model/Band.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/model/Pages.h"
#include "engine/pages/PreparedPages.h"
#include "engine/fill/ProgressForm.h"
#include "engine/component/Report.h"
#include "engine/core/Values.h"
#include "engine/model/View.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"

namespace {

// The engine-wide build state is shared by every test: each test starts from
// a clean one and leaves no build state behind.
class ReportTest : public ::testing::Test {
 protected:
  // The engine globals are set up first and the build state is then cleared, so no test sees an
  // error flag or text left by an earlier one.
  void SetUp() override {
    InitEngineGlobals();
    ResetBuildState();
  }
  void TearDown() override { ResetBuildState(); }
  static void ResetBuildState() { ResetEngineBuildState(); }
};

// A view whose Draw does nothing, made under the "Memo" kind; in the build error tests it appears
// as Memo1.
class PlainView : public TkdView {
 public:
  explicit PlainView(TkdReport* report) : TkdView(report, "Memo") {}
  void Draw(TCanvas*) override {}
};

// Paper code 9 is the table entry captioned A4 210 x 297 mm, so the 2100 x 2970 below shows page
// sizes are in tenths of a millimetre.
TEST_F(ReportTest, NewReportHasOneEmptyA4PageAndTheDefaults) {
  TkdReport report;
  ASSERT_EQ(report.Pages->Count(), 1);
  const TkdPage& page = *report.Pages->Pages(0);
  EXPECT_EQ(page.PaperSize, 9);
  EXPECT_EQ(page.PaperWidth, 2100);
  EXPECT_EQ(page.PaperHeight, 2970);
  EXPECT_EQ(page.Orientation, 0);
  EXPECT_EQ(page.ObjectCount(), 0);
  EXPECT_EQ(report.EMFPages->Count(), 0);
  EXPECT_EQ(report.Data->Count(), 0);
  EXPECT_EQ(report.Values->Count(), 0);
  EXPECT_EQ(report.DataSources->Count(), 0);
  EXPECT_TRUE(report.ShowProgress);
  EXPECT_TRUE(report.DisableDataSetControls);
  EXPECT_TRUE(report.ModalPreview);
  EXPECT_TRUE(report.Scaled);
  EXPECT_EQ(report.DesignerOptions, DsgOptionBit(doSaveConfirm));
  // With no stored value the report answers the screen's resolution.
  EXPECT_EQ(report.PixelsPerInch(), Screen().PixelsPerInch());
  EXPECT_TRUE(report.AutoLoad().empty());
  EXPECT_TRUE(report.ReportDir.empty());
  EXPECT_EQ(report.DoublePass, 0);
  EXPECT_EQ(report.InterleavePages, 0);
  EXPECT_FALSE(report.Terminated);
  // The Data property counts as stored only once Data holds lines; with none it is false.
  EXPECT_FALSE(report.DataPropertyStored());
  // The new report is the one being worked on and the parser's callback.
  EXPECT_EQ(Engine().CurrentReport, &report);
  // Asserted rather than expected, because the next line dereferences the parser.
  ASSERT_NE(TkdExpr::Existing(), nullptr);
  EXPECT_EQ(TkdExpr::Existing()->ValueCallback, static_cast<TkdIdentifierCallback*>(&report));
  // An unknown name is reported by the parser.
  EXPECT_THROW(EvaluateExpression("Sconosciuto"), EExprError);
}

// MasterReport is set by hand so the test can show that destruction clears it as well as
// CurrentReport and the parser's callback, leaving no pointer to the freed report.
TEST_F(ReportTest, DestroyedReportIsNoLongerReachable) {
  auto report = std::make_unique<TkdReport>();
  Engine().MasterReport = report.get();
  report.reset();
  EXPECT_EQ(Engine().CurrentReport, nullptr);
  EXPECT_EQ(Engine().MasterReport, nullptr);
  EXPECT_EQ(TkdExpr::Existing()->ValueCallback, nullptr);
}

TEST_F(ReportTest, ClearLeavesOneEmptyPageAndResetsTheTemplateState) {
  TkdReport report;
  // Two pages, the first switched to landscape with an object on it: after Clear there is one
  // portrait page of width 2100, so Clear rebuilds a default page rather than keeping the first
  // one.
  report.Pages->Add();
  report.Pages->Pages(0)->ChangePaper(9, 0, 0, 1);
  report.Pages->Pages(0)->Objects.Add(std::make_unique<PlainView>(&report));
  report.EMFPages->Append(std::make_unique<TkdPreparedPage>());
  report.Data->Add("Categoria1");
  report.Values->AddValue();
  report.DoublePass = -1;
  report.InterleavePages = 1;
  report.InterleavedPageNumbers = 1;
  report.TemplateFileName = "Demo.kdf";
  // Title is outside the template state that Clear resets, and it must survive.
  report.Title = "kept";

  report.Clear();

  ASSERT_EQ(report.Pages->Count(), 1);
  EXPECT_EQ(report.Pages->Pages(0)->Orientation, 0);
  EXPECT_EQ(report.Pages->Pages(0)->PaperWidth, 2100);
  EXPECT_EQ(report.Pages->Pages(0)->ObjectCount(), 0);
  EXPECT_EQ(report.EMFPages->Count(), 0);
  EXPECT_EQ(report.Data->Count(), 0);
  EXPECT_EQ(report.Values->Count(), 0);
  EXPECT_EQ(report.DoublePass, 0);
  EXPECT_EQ(report.InterleavePages, 0);
  EXPECT_EQ(report.InterleavedPageNumbers, 0);
  EXPECT_TRUE(report.TemplateFileName.empty());
  EXPECT_EQ(report.Title, "kept");
}

// The prepared page is left with an open recording whose canvas is also Engine().CurrentCanvas;
// clearing the list must end that recording and null the global, or it would point into a freed
// canvas.
TEST_F(ReportTest, ClearingPreparedPagesEndsAnOpenRecording) {
  TkdReport report;
  auto page = std::make_unique<TkdPreparedPage>();
  page->Metafile->SetWidth(100);
  page->Metafile->SetHeight(50);
  page->RecordingCanvas = std::make_unique<TMetafileCanvas>(page->Metafile.get());
  page->RecordingCanvas->Rectangle(1, 1, 20, 20);
  Engine().CurrentCanvas = page->RecordingCanvas.get();
  report.EMFPages->Append(std::move(page));
  ASSERT_EQ(report.EMFPages->Count(), 1);
  // Pages are zero-based and an index past the end throws EListError instead of returning null.
  EXPECT_THROW(report.EMFPages->Pages(1), EListError);
  report.EMFPages->Clear();
  EXPECT_EQ(report.EMFPages->Count(), 0);
  EXPECT_EQ(Engine().CurrentCanvas, nullptr);
}

// The demos' form resource holds this "Data" property.
const std::string DemoDataBytes("\x03\x00\x00\x00"
                                "\x0A" "Categoria1"
                                "\x07" " Pagina"
                                "\x07" " Pagine",
                                31);

// The line already in Data is gone after the read, so reading replaces the list; writing it back
// gives the very bytes that were read.
TEST_F(ReportTest, DataPropertyReadsAndWritesTheDemoBytes) {
  TkdReport report;
  report.Data->Add("old line");
  TMemoryStream in(DemoDataBytes);
  report.ReadDataProperty(in);
  ASSERT_EQ(report.Data->Count(), 3);
  EXPECT_EQ(report.Data->Strings(0), "Categoria1");
  EXPECT_EQ(report.Data->Strings(1), " Pagina");
  EXPECT_EQ(report.Data->Strings(2), " Pagine");
  EXPECT_TRUE(report.DataPropertyStored());

  TMemoryStream out;
  report.WriteDataProperty(out);
  EXPECT_EQ(out.Bytes(), DemoDataBytes);
}

// Each line is written as one length byte and its bytes, after a 4-byte count. A 300-character
// line is cut to 255, giving 4 + 1 + 255 = 260 bytes, and it reads back as 255 x's.
TEST_F(ReportTest, DataPropertyCutsLongLinesAndRejectsShortStreams) {
  TkdReport report;
  report.Data->Add(std::string(300, 'x'));
  TMemoryStream out;
  report.WriteDataProperty(out);
  ASSERT_EQ(out.Bytes().size(), 4u + 1u + 255u);
  EXPECT_EQ(uint8_t(out.Bytes()[4]), 255);
  out.SetPosition(0);
  report.ReadDataProperty(out);
  EXPECT_EQ(report.Data->Strings(0), std::string(255, 'x'));

  // Cut inside the third line.
  TMemoryStream shortStream(DemoDataBytes.substr(0, 25));
  EXPECT_THROW(report.ReadDataProperty(shortStream), EReadError);
  // The two lines read before the failure stay, and the long line from before is gone, so the list
  // is cleared before reading starts.
  EXPECT_EQ(report.Data->Count(), 2);
}

// A stored value replaces the screen default.
TEST_F(ReportTest, PixelsPerInchTakesTheStoredValue) {
  TkdReport report;
  report.SetPixelsPerInch(120);
  EXPECT_EQ(report.PixelsPerInch(), 120);
}

TEST_F(ReportTest, DrawingEventsAreRaisedOnlyWhenAssigned) {
  TkdReport report;
  PlainView view(&report);
  report.DoDrawObject(&view);  // nothing assigned: nothing happens
  report.DoDrawedObject(&view);
  // Once assigned, each Do method calls only its own handler, once, with the view it was given.
  std::vector<std::pair<std::string, TkdView*>> calls;
  report.OnDrawObject = [&](TkdView* v) { calls.emplace_back("draw", v); };
  report.OnDrawedObject = [&](TkdView* v) { calls.emplace_back("drawed", v); };
  report.DoDrawObject(&view);
  report.DoDrawedObject(&view);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(std::string("draw"), static_cast<TkdView*>(&view)));
  EXPECT_EQ(calls[1], std::make_pair(std::string("drawed"), static_cast<TkdView*>(&view)));
}

TEST_F(ReportTest, ProgressGoesToTheHandlerInsteadOfTheDialog) {
  TkdReport report;
  TProgressForm& form = *Engine().ProgressForm;
  form.StepText = "Pagina in costruzione:";
  form.SetLabelText("before");
  std::vector<int> got;
  report.OnProgress = [&](int n) { got.push_back(n); };
  // With a handler assigned the number goes to it alone, and the form's label keeps its text.
  report.DoProgress(5);
  EXPECT_EQ(got, std::vector<int>{5});
  EXPECT_EQ(form.LabelText(), "before");

  // With neither a handler nor ShowProgress, nothing writes the label either.
  report.OnProgress = nullptr;
  report.ShowProgress = false;
  report.DoProgress(6);
  EXPECT_EQ(form.LabelText(), "before");
}

TEST_F(ReportTest, ProgressLabelForTheCountingAndDrawingPasses) {
  TkdReport report;
  TProgressForm& form = *Engine().ProgressForm;
  struct Case {
    const char* step;
    int16_t doublePass;
    bool finalPass;
    std::string want;
  };
  // The label is StepText, two blanks and the page number, and " di " with TotalPageCount is added
  // only when DoublePass is -1, FinalPass is set and a master report is running. Thus -1 with
  // FinalPass set gives "3 di 12", while FinalPass unset or DoublePass 0 gives just "3".
  const Case cases[] = {
      {"Esecuzione 1\xB0 passo:", -1, false, "Esecuzione 1\xB0 passo:  3"},
      {"Pagina in costruzione:", -1, true, "Pagina in costruzione:  3 di 12"},
      {"Pagina in costruzione:", 0, true, "Pagina in costruzione:  3"},
  };
  Engine().MasterReport = &report;
  Engine().TotalPageCount = 12;
  for (const Case& c : cases) {
    form.StepText = c.step;
    report.DoublePass = c.doublePass;
    report.FinalPass = c.finalPass;
    report.DoProgress(3);
    EXPECT_EQ(form.LabelText(), c.want);
  }
  // Without a build running there is no total.
  Engine().MasterReport = nullptr;
  // FinalPass is still true from the last case, so only the missing master report drops the total
  // here.
  report.DoublePass = -1;
  report.DoProgress(4);
  EXPECT_EQ(form.LabelText(), "Pagina in costruzione:  4");
}

// A data set on a form that path lookups find by "Form1.Dati".
class BindValuesTest : public ReportTest {
 protected:
  // The form goes onto Screen under the name Form1 so that the path "Form1.Dati" can reach its
  // data set. Nome is a string field, and Note is a memo field, which counts as a blob when bound.
  void SetUp() override {
    ReportTest::SetUp();
    form_.SetName("Form1");
    Screen().AddForm(&form_);
    data_ = new TClientDataSet(&form_);
    data_->SetName("Dati");
    data_->FieldDefs().Add("Nome", ftString, 20);
    data_->FieldDefs().Add("Note", ftMemo);
    data_->CreateDataSet();
  }
  // The form is taken off Screen before the fixture, and the form with it, is destroyed.
  void TearDown() override {
    Screen().RemoveForm(&form_);
    ReportTest::TearDown();
  }
  // Adds a value of kind vkDataField naming a data set path and a field. The tests keep the
  // returned reference across later AddValue calls.
  TkdValue& AddFieldValue(const AnsiString& name, const AnsiString& path, const AnsiString& field) {
    const int i = report_.Values->AddValue();
    report_.Values->SetName(i, name);
    TkdValue& v = *report_.Values->Items(i);
    v.Kind = vkDataField;
    v.DataSetName = path;
    v.FieldName = field;
    return v;
  }
  TComponent form_;
  TClientDataSet* data_ = nullptr;
  TkdReport report_;
};

// Paths and field names match without regard to case: "form1.DATI" and "nome" find Form1, Dati and
// Nome.
TEST_F(BindValuesTest, BindsFieldsAndNotesBlobFields) {
  TkdValue& name = AddFieldValue("N", "form1.DATI", "nome");
  report_.BindValues();
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  EXPECT_EQ(name.BoundDataSet, data_);
  EXPECT_EQ(name.BoundField, data_->FindField("Nome"));
  EXPECT_FALSE(report_.ValueBoundToBlob);

  TkdValue& note = AddFieldValue("M", "Form1.Dati", "Note");
  // The second call binds both values again, and binding the memo field sets ValueBoundToBlob.
  report_.BindValues();
  EXPECT_EQ(note.BoundField, data_->FindField("Note"));
  EXPECT_TRUE(report_.ValueBoundToBlob);
}

// A closed data set is still found, but no field is bound and no error is recorded.
TEST_F(BindValuesTest, ClosedDataSetLeavesTheValueUnboundWithoutError) {
  TkdValue& v = AddFieldValue("N", "Form1.Dati", "Nome");
  data_->Close();
  report_.BindValues();
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  EXPECT_EQ(v.BoundDataSet, data_);
  EXPECT_EQ(v.BoundField, nullptr);
}

// The first missing data set records the error and stops the loop, so the valid value after it
// stays unbound too. The page is 0 because the fixture reset TemplatePageNo.
TEST_F(BindValuesTest, MissingDataSetStopsTheBinding) {
  TkdValue& missing = AddFieldValue("A", "Form1.Altro", "Nome");
  TkdValue& later = AddFieldValue("B", "Form1.Dati", "Nome");
  report_.BindValues();
  EXPECT_EQ(Engine().BuildErrorFlag, 1);
  EXPECT_EQ(missing.BoundDataSet, nullptr);
  EXPECT_EQ(later.BoundDataSet, nullptr);
  EXPECT_EQ(Engine().BuildErrorText,
            "Si \xE8 verificato un errore durante la fase di preparazione\r"
            "Dataset non assegnato: Form1.Altro\r"
            "Pagina: 0");
}

// This message names the data set by its own name, Dati, not by the path, and takes the page from
// TemplatePageNo.
TEST_F(BindValuesTest, MissingFieldStopsTheBinding) {
  AddFieldValue("A", "Form1.Dati", "Prezzo");
  Engine().TemplatePageNo = 2;
  report_.BindValues();
  EXPECT_EQ(Engine().BuildErrorText,
            "Si \xE8 verificato un errore durante la fase di preparazione\r"
            "Non \xE8 stato possibile reperire il campo: Dati.Prezzo\r"
            "Pagina: 2");
}

// A data set with the same owner as the report is found by its bare name, again without regard to
// case. DoBeginDoc runs the binding.
TEST_F(BindValuesTest, DataSetOfTheReportsOwnerIsFoundByNameAlone) {
  TComponent owner;
  auto* own = new TClientDataSet(&owner);
  own->SetName("Locale");
  own->FieldDefs().Add("Nome", ftString, 10);
  own->CreateDataSet();
  auto* report = new TkdReport(&owner);
  const int i = report->Values->AddValue();
  TkdValue& v = *report->Values->Items(i);
  v.Kind = vkDataField;
  v.DataSetName = "LOCALE";
  v.FieldName = "Nome";
  report->DoBeginDoc();
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  EXPECT_EQ(v.BoundDataSet, own);
}

// Once an error flag is set, BindValues binds nothing at all.
TEST_F(BindValuesTest, NothingIsBoundOnceABuildErrorIsRecorded) {
  TkdValue& v = AddFieldValue("N", "Form1.Dati", "Nome");
  Engine().BuildErrorFlag = 1;
  report_.BindValues();
  EXPECT_EQ(v.BoundDataSet, nullptr);
}

// Building other makes it the current report. Inside OnBeginDoc, report_ is current again and the
// value is still unbound, so DoBeginDoc makes its report current, then raises the event, then
// binds.
TEST_F(BindValuesTest, BeginDocRaisesTheEventBeforeBinding) {
  TkdValue& v = AddFieldValue("N", "Form1.Dati", "Nome");
  TkdReport other;  // now the current report
  bool sawUnbound = false;
  report_.OnBeginDoc = [&] {
    sawUnbound = v.BoundField == nullptr && Engine().CurrentReport == &report_;
  };
  report_.DoBeginDoc();
  EXPECT_TRUE(sawUnbound);
  EXPECT_NE(v.BoundField, nullptr);
}

// A data source that tells when it is freed.
class TrackedSource : public TkdDataset {
 public:
  // Sets the flag it was given when destroyed, so a test can see whether a source was freed.
  TrackedSource(TComponent* owner, bool* freed) : TkdDataset(owner), freed_(freed) {}
  ~TrackedSource() override { *freed_ = true; }

 private:
  bool* freed_;
};

// FreeDatasets empties the list but frees only the source added without an owner. The source owned
// by the form survives it and the report's destruction.
TEST_F(ReportTest, FreeDatasetsFreesOnlyTheTemplatesOwnSources) {
  bool templateFreed = false, formFreed = false;
  TComponent form;
  auto* fromForm = new TrackedSource(&form, &formFreed);
  {
    TkdReport report;
    report.DataSources->AddObject("Modello", std::make_unique<TrackedSource>(nullptr, &templateFreed));
    report.DataSources->AddObject("DelForm", fromForm);
    report.FreeDatasets();
    EXPECT_EQ(report.DataSources->Count(), 0);
    EXPECT_TRUE(templateFreed);
    EXPECT_FALSE(formFreed);
  }
  EXPECT_FALSE(formFreed);
}

// The destructor frees both the component the report owns and the ownerless template source in its
// list.
TEST_F(ReportTest, DestroyFreesOwnedComponentsAndTemplateSources) {
  bool ownedFreed = false, templateFreed = false;
  {
    TkdReport report;
    auto* owned = new TrackedSource(&report, &ownedFreed);
    owned->SetName("Propria");
    report.DataSources->AddObject("Propria", owned);
    report.DataSources->AddObject("Modello", std::make_unique<TrackedSource>(nullptr, &templateFreed));
  }
  EXPECT_TRUE(ownedFreed);
  EXPECT_TRUE(templateFreed);
}

TEST_F(ReportTest, AFreedTemplateSourceLeavesTheCurrentReportsList) {
  TkdReport report;
  bool freed = false;
  auto held = std::make_unique<TrackedSource>(nullptr, &freed);
  TrackedSource* source = held.get();
  // A source made without an owner is given a name starting with "N".
  EXPECT_EQ(source->Name().rfind("N", 0), 0u);
  report.DataSources->AddObject("Modello", std::move(held));
  // Freed by someone else while the list holds it: it leaves the list, which
  // does not free it again.
  delete source;
  EXPECT_TRUE(freed);
  EXPECT_EQ(report.DataSources->Count(), 0);
}

// The missing file's message names the report as '' because it has neither an owner nor a name.
// ".kdf" is added to a name without an extension, and AutoLoad keeps the new text even though
// loading threw.
TEST_F(ReportTest, AutoLoadLoadsOnlyOnAChangeAndClearsWhenEmptied) {
  TkdReport report;
  report.Data->Add("Categoria1");
  // A missing file raises the loader's message with the resolved name.
  try {
    report.SetAutoLoad("/nonexistent/Mancante");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Si \xE8 tentato di caricare da disco il report ''. \r\n"
              "Ma il file '/nonexistent/Mancante.kdf' \xE8 inesistente");
  }
  EXPECT_EQ(report.AutoLoad(), "/nonexistent/Mancante");
  // The same text again loads nothing, so nothing raises.
  EXPECT_NO_THROW(report.SetAutoLoad("/nonexistent/Mancante"));
  EXPECT_EQ(report.Data->Count(), 1);
  // Emptying AutoLoad clears Data, and a later CheckAutoLoad with no name raises nothing.
  report.SetAutoLoad("");
  EXPECT_EQ(report.Data->Count(), 0);
  EXPECT_NO_THROW(report.CheckAutoLoad());
}

// The message names the report as the owner's name, a point, then the report's own name.
TEST_F(ReportTest, MissingTemplateNamesTheOwnerAndTheReport) {
  TComponent owner;
  owner.SetName("Form1");
  auto* report = new TkdReport(&owner);
  report->SetName("kdReport1");
  try {
    report->LoadFromFile("/nonexistent/dir.x/Demo");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The point in the folder name means no extension is added.
    EXPECT_EQ(e.Message(),
              "Si \xE8 tentato di caricare da disco il report 'Form1.kdReport1'. \r\n"
              "Ma il file '/nonexistent/dir.x/Demo' \xE8 inesistente");
  }
}

// Holds the names DOPPIO and ANNO. Its DoFunction records the function number it gets and returns
// twice the first argument.
class NameLibrary : public TkdFunctionLibrary {
 public:
  NameLibrary() {
    List.Add("DOPPIO");
    List.Add("ANNO");
  }
  void DoFunction(int fno, const Variant& p1, const Variant&, const Variant&, Variant& val) override {
    calls.push_back(fno);
    val = Variant(p1.AsInteger() * 2);
  }
  std::vector<int> calls;
};

TEST_F(ReportTest, FunctionLibraryAnswersOnlyForItsOwnNames) {
  NameLibrary library;
  Variant val = Variant("untouched");
  // An unknown name returns false and leaves val as it was.
  EXPECT_FALSE(CallFunctionLibrary(library, "TRIPLO", Variant(2), Variant(), Variant(), val));
  EXPECT_EQ(val.AsString(), "untouched");
  // The lookup ignores case: "doppio" finds DOPPIO, and 21 comes back as 42.
  EXPECT_TRUE(CallFunctionLibrary(library, "doppio", Variant(21), Variant(), Variant(), val));
  EXPECT_EQ(val.AsInteger(), 42);
  // The index in the sorted list: ANNO comes first.
  EXPECT_EQ(library.calls, std::vector<int>{1});
}

// The first call records the text and sets Terminated on the master report, and the second call
// changes nothing. With no current band the text has no band line, only the object and the page.
TEST_F(ReportTest, OnlyTheFirstBuildErrorIsKeptAndItEndsTheBuild) {
  TkdReport report;
  PlainView view(&report);
  Engine().MasterReport = &report;
  Engine().CurrentView = &view;
  Engine().CurrentBand = nullptr;
  Engine().TemplatePageNo = 3;
  ReportBuildError("Errore. prima");
  ReportBuildError("seconda");
  EXPECT_TRUE(report.Terminated);
  EXPECT_EQ(Engine().BuildErrorText,
            "Si \xE8 verificato un errore durante la fase di preparazione\r"
            "Errore. prima\r"
            "Oggetto: Memo1\r"
            "Pagina: 3");
}

// The error names the band being printed by the caption of its kind, and the
// object only when that band prints it.
TEST_F(ReportTest, BuildErrorNamesTheObjectOfTheCurrentBandAndTheBand) {
  TkdReport report;
  PlainView view(&report);
  TkdBand detail(bkDetailData, nullptr);
  TkdBand footer(bkPageFooter, nullptr);
  struct Case {
    TkdBand* viewBand;
    TkdBand* currentBand;
    const char* text;
    std::string want;
  };
  // When the view's band is the current band, the object line comes before the band line. When a
  // footer is printing while the view sits in the detail band, the object is left out. An empty
  // text adds no line of its own.
  const Case cases[] = {
      {&detail, &detail, "Errore. x",
       "Si \xE8 verificato un errore durante la fase di preparazione\rErrore. x\rOggetto: Memo1\r"
       "Banda: Dati dettagli\rPagina: 2"},
      {&detail, &footer, "",
       "Si \xE8 verificato un errore durante la fase di preparazione\rBanda: Pi\xE8 di pagina\rPagina: 2"},
  };
  for (const Case& c : cases) {
    // Each case starts from a clean state, because only the first error is kept.
    ResetBuildState();
    Engine().MasterReport = &report;
    Engine().TemplatePageNo = 2;
    view.ParentBand = c.viewBand;
    Engine().CurrentView = &view;
    Engine().CurrentBand = c.currentBand;
    ReportBuildError(c.text);
    EXPECT_EQ(Engine().BuildErrorText, c.want);
  }
  // Engine() is left with no pointer to the local bands, which are destroyed when the test ends.
  Engine().CurrentBand = nullptr;
}

}  // namespace
