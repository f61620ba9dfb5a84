#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/ModelState.h"
#include "engine/model/Aggregates.h"
#include "engine/language/Expr.h"
#include "engine/model/Resolve.h"
#include "engine/core/Values.h"
#include "platform/system/Format.h"
#include "resolve_fixture.h"

namespace {

class ResolveTest : public BuildWorld {
 protected:
  Variant Resolve(std::string_view name) {
    Variant v;
    report->ResolveIdentifier(name, nullptr, v);
    return v;
  }
  Variant Call(std::string_view name, std::vector<AnsiString> args) {
    TStringList params;
    for (const AnsiString& a : args) params.Add(a);
    Variant v;
    report->ResolveIdentifier(name, &params, v);
    return v;
  }
  TkdValue& AddValue(const AnsiString& name, uint8_t kind, int32_t special = 0, const AnsiString& dataSet = {},
                     const AnsiString& field = {}) {
    const int i = report->Values->AddValue();
    report->Values->SetName(i, name);
    TkdValue& v = *report->Values->Items(i);
    v.Kind = kind;
    v.SpecialIndex = special;
    v.DataSetName = dataSet;
    v.FieldName = field;
    return v;
  }
  // The text of the build error recorded, without the object and page lines.
  AnsiString ErrorText() const {
    const AnsiString& t = Engine().BuildErrorText;
    const size_t from = t.find('\r');
    if (from == AnsiString::npos) return {};
    const size_t to = t.find('\r', from + 1);
    return t.substr(from + 1, to == AnsiString::npos ? AnsiString::npos : to - from - 1);
  }
  void ClearError() {
    Engine().BuildErrorFlag = 0;
    Engine().BuildErrorText.clear();
  }
};

TEST_F(ResolveTest, ReportValuesComeFirstThenPiThenFieldsThenSpecialValues) {
  BindMasterSource();
  PlaceMemoIn(bkMasterData);
  Engine().PageNo = 2;
  Engine().TotalPageCount = 0;  // a single pass counts no pages
  AddValue("Pagina", vkSpecial, svPageNo);
  AddValue("Pagine", vkSpecial, svTotalPages);
  AddValue("Doppio", vkSpecial, svExpression, {}, "[Prezzo] * 2");
  AddValue("Vuoto", vkNone);
  AddValue("Importo", vkDataField, 0, "Dati", "Prezzo netto");
  AddValue("Altrove", vkDataField, 0, "Form1.Dati", "Nome");
  AddValue("Fuori", vkSpecial, 42);
  struct Case {
    const char* name;
    Variant expected;
  } cases[] = {
      {"Pagina", Variant(3)},
      {" pagina ", Variant(3)},
      {"Pagine", Variant(0)},
      {"Doppio", Variant(20.0)},
      {"Vuoto", Variant::Null()},
      {"Importo", Variant(9.0)},
      {"Altrove", Variant("Anna")},
      {"Fuori", Variant::Null()},
      {"Prezzo", Variant(10.0)},
      {"\"Prezzo netto\"", Variant(9.0)},
      {"Prezzo netto", Variant(9.0)},
      {"pi", Variant(3.14159265358979323846)},
      {"PAGE#", Variant(3)},
      {"TOTALPAGES", Variant(0)},
      {"Dati", Variant("DATI")},
      {"form1.dati", Variant("FORM1.DATI")},
      {"Pagato", Variant(1)},  // a truth field gives 1 or 0
      {"COUNT", Variant()},    // without parentheses a plain, unknown name
      {"Sconosciuto", Variant()},
  };
  for (const Case& c : cases) EXPECT_TRUE(Resolve(c.name).SameAs(c.expected)) << c.name;
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  source->FinishRun();
}

TEST_F(ResolveTest, NamesThatHideOthers) {
  BindMasterSource();
  PlaceMemoIn(bkMasterData);
  // A report value named PI hides the constant; a field named DATE hides the
  // special value, even for the keyword a report value stands for.
  AddValue("PI", vkSpecial, svExpression, {}, "4");
  data->Close();
  data->FieldDefs().Add("Date", ftInteger);
  data->SetRows({{Variant("Anna"), Variant(10.0), Variant(true), Variant("x"), Variant(1.0), Variant(77)}});
  data->Open();
  AddValue("Oggi", vkSpecial, svDate);
  Engine().BuildDate = 36104;
  EXPECT_TRUE(Resolve("PI").SameAs(Variant(4.0)));
  EXPECT_TRUE(Resolve("DATE").SameAs(Variant(77)));
  EXPECT_TRUE(Resolve("Oggi").SameAs(Variant(77)));
  // OnGetValue answers first; its empty text counts, an empty answer does not.
  int asked = 0;
  report->OnGetValue = [&](const AnsiString& name, Variant& v) {
    ++asked;
    if (name == "Pagina") v = Variant(AnsiString());
  };
  AddValue("Pagina", vkSpecial, svPageNo);
  EXPECT_TRUE(Resolve("Pagina").SameAs(Variant(AnsiString())));
  EXPECT_TRUE(Resolve("Oggi").SameAs(Variant(77)));
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(Resolve("Prezzo").SameAs(Variant(10.0)));
  EXPECT_EQ(asked, 2);  // no report value of that name: no event
  report->OnGetValue = nullptr;
  source->FinishRun();
}

TEST_F(ResolveTest, NullFieldValuesByFieldClass) {
  BindMasterSource();
  PlaceMemoIn(bkMasterData);
  data->SetRecNo(4);  // no name, no price
  EXPECT_TRUE(Resolve("Prezzo").SameAs(Variant(0)));
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant(AnsiString())));
  data->SetRecNo(3);
  EXPECT_TRUE(Resolve("Pagato").SameAs(Variant(0)));
  data->SetRecNo(2);
  EXPECT_TRUE(Resolve("Nota").IsNull());
  source->FinishRun();
}

TEST_F(ResolveTest, SpecialValuesReadTheBuildState) {
  PlaceMemoIn(bkMasterData);
  EngineState& e = Engine();
  e.BuildDate = EncodeDate(1998, 11, 5);
  e.BuildTime = EncodeTime(2, 43, 35, 0);
  Band(bkMasterData).LineNo = 4;
  Band(bkMasterData).LineThroughNo = 12;
  page->ColumnNo = 2;
  page->CurrentNo = 7;
  e.CurrentValue = Variant(1.5);
  struct Case {
    const char* name;
    Variant expected;
  } cases[] = {
      {"DATE", Variant::FromDate(EncodeDate(1998, 11, 5))},
      {"time", Variant::FromDate(EncodeTime(2, 43, 35, 0))},
      {"LINE#", Variant(4)},
      {"LineThrough#", Variant(12)},
      {"COLUMN#", Variant(2)},
      {"CURRENT#", Variant(7)},
      {"VALUE", Variant(1.5)},
      {"Valore", Variant(1.5)},
  };
  for (const Case& c : cases) EXPECT_TRUE(Resolve(c.name).SameAs(c.expected)) << c.name;
  e.CurrentValue = Variant();
  EXPECT_TRUE(Resolve("VALUE").IsEmpty());
}

TEST_F(ResolveTest, PageNumberFollowsTheInterleavedOrderWhenAsked) {
  TkdReport* master = report;
  Engine().MasterReport = master;
  Engine().InterleaveMap = {0, 2, 4, 1, 3};
  Engine().PageNo = 1;
  EXPECT_TRUE(Resolve("PAGE#").SameAs(Variant(2)));
  master->InterleavePages = -1;
  EXPECT_TRUE(Resolve("PAGE#").SameAs(Variant(2)));  // numbers not interleaved
  master->InterleavedPageNumbers = -1;
  EXPECT_TRUE(Resolve("PAGE#").SameAs(Variant(4)));
  Engine().PageNo = 9;  // not in the order: its own number
  EXPECT_TRUE(Resolve("PAGE#").SameAs(Variant(10)));
}

TEST_F(ResolveTest, FunctionMisuseIsRecordedWithItsText) {
  BindMasterSource();
  struct Case {
    int band;
    const char* name;
    std::vector<AnsiString> args;
    const char* error;
  } cases[] = {
      {bkMasterData, "sum", {}, "E' stato inserito un numero di parametri errato per la funzione : SUM"},
      {bkMasterData, "Count", {"1", "2"}, "E' stato inserito un numero di parametri errato per la funzione : COUNT"},
      {bkMasterData, "UPPERCASE", {"1", "2"}, "E' stato inserito un numero di parametri errato per la funzione : UPPERCASE"},
      {bkMasterData, "VAL", {"'abc'"}, "Tipi di parametri errati nella funzione: VAL ('abc')"},
      {bkMasterData, "ln", {"0"}, "Tipi di parametri errati nella funzione: LN (0)"},
      {bkMasterData, "COPY", {"'abc'", " 'x'", "2"}, "Tipi di parametri errati nella funzione: COPY ('abc', 'x',2)"},
      {bkMasterData, "COUNT", {"Nessuno.Campo"}, "Formato parametri non valido nella funzione : COUNT"},
      {bkMasterData, "COUNT", {"Form1.Etichetta"}, "Tipi di parametri errati nella funzione: COUNT (Form1.Etichetta)"},
      {bkReportTitle, "COUNT", {}, "Non \xE8 possibile inserire in una banda non abilitata la funzione statistica : COUNT"},
  };
  auto* label = new TComponent(form_.get());
  label->SetName("Etichetta");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceMemoIn(c.band);
    // The last resort still evaluates the arguments, and a name that means
    // nothing there fails in the parser, after the error was recorded.
    Variant v;
    try {
      v = Call(c.name, c.args);
    } catch (const EExprError&) {
    }
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(ErrorText(), c.error);
    ClearError();
  }
  source->FinishRun();
}

TEST_F(ResolveTest, AfterABuildErrorNothingResolvesAndNoEventIsRaised) {
  PlaceMemoIn(bkMasterData);
  int events = 0;
  report->OnUserFunction = [&](const AnsiString&, const Variant&, const Variant&, const Variant&, Variant& v) {
    ++events;
    v = Variant(1);
  };
  report->OnGetValue = [&](const AnsiString&, Variant&) { ++events; };
  AddValue("Pagina", vkSpecial, svPageNo);
  Engine().BuildErrorFlag = 1;
  EXPECT_TRUE(Resolve("Pagina").IsEmpty());
  EXPECT_TRUE(Resolve("PI").IsEmpty());
  EXPECT_TRUE(Call("ABS", {"-1"}).IsEmpty());
  EXPECT_TRUE(Resolve("Qualcosa").IsEmpty());
  EXPECT_EQ(events, 0);
  report->OnUserFunction = nullptr;
  report->OnGetValue = nullptr;
}

class CountingLibrary : public TkdFunctionLibrary {
 public:
  CountingLibrary() { List.Add("DOPPIO"); }
  void DoFunction(int, const Variant& p1, const Variant&, const Variant&, Variant& val) override {
    val = ApplyExprOperator(ocMultiply, p1, Variant(2));
  }
};

TEST_F(ResolveTest, LastResortLibrariesThenTheApplication) {
  PlaceMemoIn(bkReportTitle);
  std::vector<AnsiString> seen;
  report->OnUserFunction = [&](const AnsiString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                               Variant& v) {
    seen.push_back(name + "|" + VarToStr(p1) + "|" + VarToStr(p2) + "|" + VarToStr(p3));
    if (name == "Vero") v = Variant(true);
    if (name == "Somma") v = ApplyExprOperator(ocAdd, p1, p2);
  };
  Engine().FunctionLibraries.push_back(std::make_unique<CountingLibrary>());
  // Numbers written in expressions are floats.
  EXPECT_TRUE(Call(" Somma ", {"1", "2 * 3", "'a'", "9"}).SameAs(Variant(7.0)));
  EXPECT_TRUE(Resolve("Vero").SameAs(Variant(1)));
  EXPECT_TRUE(Call("DOPPIO", {"21"}).SameAs(Variant(42.0)));
  EXPECT_TRUE(Resolve("Nessuno").IsEmpty());
  // Built-in functions never reach the last resort when they succeed.
  EXPECT_TRUE(Call("ABS", {"-2"}).SameAs(Variant(2.0)));
  // A misused function still does, with its arguments evaluated.
  EXPECT_TRUE(Call("UPPERCASE", {"1", "2"}).IsEmpty());
  EXPECT_EQ(seen, (std::vector<AnsiString>{"Somma|1|6|a", "Vero|||", "Nessuno|||", "UPPERCASE|1|2|"}));
  Engine().FunctionLibraries.pop_back();
  report->OnUserFunction = nullptr;
}

TEST_F(ResolveTest, CountByArgumentAndByBand) {
  auto* altri = new MemoryDataSet(form_.get());
  altri->SetName("Altri");
  altri->FieldDefs().Add("X", ftInteger);
  altri->SetRows({{Variant(1)}, {Variant(2)}});
  altri->Open();
  BindMasterSource();
  PlaceMemoIn(bkMasterData);
  // A plain name counts the data set of that name, or the band's own.
  EXPECT_TRUE(Call("COUNT", {"Altri"}).SameAs(Variant(2)));
  EXPECT_TRUE(Call("COUNT", {"Sorgente"}).SameAs(Variant(5)));
  EXPECT_TRUE(Call("COUNT", {"Prezzo"}).SameAs(Variant(5)));
  EXPECT_TRUE(Call("COUNT", {"Form1.Altri"}).SameAs(Variant(2)));
  EXPECT_TRUE(Call("COUNT", {"Altri.X"}).SameAs(Variant(2)));

  // Without argument: records accumulated by the band that serves the object
  // (in the run's footers, since its run started; group breaks reset neither
  // here).
  Band(bkMasterData).AggregateCount = 3;
  Band(bkMasterData).RunCount = 3;
  Band(bkDetailData).AggregateCount = 4;
  Band(bkTableData).AggregateRuns = 6;
  struct Case {
    int band;
    int expected;
  } cases[] = {{bkMasterData, 3}, {bkReportFooter, 3}, {bkGroupFooter, 3}, {bkDetailFooter, 4}, {bkTableFooter, 6}};
  for (const Case& c : cases) {
    PlaceMemoIn(c.band);
    EXPECT_TRUE(Call("COUNT", {}).SameAs(Variant(c.expected))) << c.band;
  }
  // An object within the table data band's x-span counts its runs.
  PlaceMemoIn(bkMasterData);
  Band(bkTableData).Left = 100;
  Band(bkTableData).Width = 200;
  memo->SavedLeft = 120;
  memo->Width = 50;
  EXPECT_TRUE(Call("COUNT", {}).SameAs(Variant(6)));
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  source->FinishRun();
}

// Registration before the first page, reading while pages are drawn.
class AggregateResolveTest : public ResolveTest {
 protected:
  // Registers as the object preparation does for the memo in its band.
  Variant Register(int band, std::string_view call, std::vector<AnsiString> args) {
    PlaceMemoIn(band);
    static const int serving[BandKindCount] = {21, 5, 21, 5, 21, 5, 5, 21, 8, 8, 21, 11, 11, 21, 21, 5, 21, 5, 21, 19, 19, 21};
    ModelState().AggregateSourceBand = &Band(serving[band]);
    Variant v = Call(call, std::move(args));
    ModelState().AggregateSourceBand = nullptr;
    return v;
  }
};

TEST_F(AggregateResolveTest, KeysOfSumAndTheirSharing) {
  memo->Name = "Memo3";
  EXPECT_TRUE(Register(bkMasterData, "SUM", {"[Prezzo]"}).SameAs(Variant(1)));
  EXPECT_TRUE(Register(bkMasterData, "sum", {"[Prezzo]"}).SameAs(Variant(1)));
  Register(bkMasterData, "SUM", {" [Prezzo] "});
  const TObjectStringList<TkdAccumulator>& keys = Band(bkMasterData).Aggregates;
  ASSERT_EQ(keys.Count(), 2);
  EXPECT_GE(keys.IndexOf(AnsiString("SUM([Prezzo])Memo3\x05", 19) + '\0'), 0);
  EXPECT_GE(keys.IndexOf(AnsiString("SUM( [Prezzo] )Memo3\x05", 21) + '\0'), 0);

  // Group footers carry their level; the footers of a whole run sit above
  // every group level, so that no group break resets them.
  Band(bkGroupFooter).GroupLevel = 1;
  memo->Name = "M";
  Register(bkGroupFooter, "MAX", {"[Prezzo]"});
  Register(bkReportFooter, "MIN", {"[Prezzo]"});
  EXPECT_GE(keys.IndexOf(AnsiString("MAX([Prezzo])M\x01\x01", 16)), 0);
  EXPECT_GE(keys.IndexOf(AnsiString("MIN([Prezzo])M\x01\xFF", 16)), 0);
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
}

TEST_F(AggregateResolveTest, AggregatesInBandsWithoutDataAreRefused) {
  EXPECT_TRUE(Register(bkReportTitle, "SUM", {"2"}).IsEmpty());
  EXPECT_EQ(ErrorText(), "Non \xE8 possibile inserire in una banda non abilitata la funzione statistica : SUM");
  EXPECT_EQ(Band(bkNone).Aggregates.Count(), 0);
}

TEST_F(AggregateResolveTest, TotalsFollowTheRecordsAndTheirLevels) {
  BindMasterSource();
  source->RangeEnd = reCount;
  source->RangeEndCount = 3;
  Register(bkMasterFooter, "SUM", {"[Prezzo]"});
  Register(bkReportFooter, "AVG", {"[Prezzo]"});
  Register(bkGroupFooter, "SUM", {"[Prezzo]"});
  TkdBand& master = Band(bkMasterData);
  source->First();
  UpdateAggregates(master, dwoFirst);
  source->Next();
  UpdateAggregates(master, dwoNext);
  source->Next();
  ResetAggregates(master, 0);  // a group break before the third record
  AccumulateAggregates(master);
  PlaceMemoIn(bkMasterFooter);
  EXPECT_DOUBLE_EQ(Call("SUM", {"[Prezzo]"}).AsDouble(), 60.0);
  PlaceMemoIn(bkReportFooter);
  EXPECT_DOUBLE_EQ(Call("AVG", {"[Prezzo]"}).AsDouble(), 20.0);
  PlaceMemoIn(bkGroupFooter);
  EXPECT_DOUBLE_EQ(Call("SUM", {"[Prezzo]"}).AsDouble(), 30.0);
  // Another object, or another text, has no accumulator.
  EXPECT_TRUE(Call("SUM", {"[Prezzo] "}).IsEmpty());
  memo->Name = "Altro";
  EXPECT_TRUE(Call("SUM", {"[Prezzo]"}).IsEmpty());
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  source->FinishRun();
}

TEST_F(AggregateResolveTest, TableColumnsAndCrossTotals) {
  // A text object of the table data column, and a cross total in the table
  // footer within the report footer.
  Band(bkTableData).Left = 100;
  Band(bkTableData).Width = 100;
  Band(bkReportFooter).Top = 500;
  Band(bkReportFooter).Height = 50;
  memo->SavedLeft = 110;
  memo->Width = 40;
  Register(bkTableData, "SUM", {"[V]"});
  memo->SavedLeft = 300;
  memo->SavedTop = 510;
  memo->Height = 20;
  memo->Name = "Incrocio";
  AddValue("V", vkSpecial, svExpression, {}, "0");  // what [V] gives the last resort
  for (const char* f : {"SUM", "AVG", "MIN", "MAX"}) Register(bkTableFooter, f, {"[V]"});
  EXPECT_EQ(memo->CrossTotal, 1);
  TkdBand& table = Band(bkTableData);
  ASSERT_EQ(table.RowAggregates.Count(), 5);

  // Nothing accumulated: start values, and nothing for the extremes.
  table.AggregateMaxCount = 0;
  PlaceMemoIn(bkReportFooter);
  EXPECT_TRUE(Call("AVG", {"[V]"}).SameAs(Variant(0)));
  EXPECT_TRUE(Call("MIN", {"[V]"}).IsNull());

  // Columns holding 2, 4 and 6.
  for (int i = 0; i < table.RowAggregates.Count(); ++i) {
    TkdColumnAccumulators* columns = table.RowAggregates.Objects(i);
    columns->Columns = {Variant(2), Variant(4), Variant(6)};
  }
  table.AggregateMaxCount = 3;
  EXPECT_DOUBLE_EQ(Call("AVG", {"[V]"}).AsDouble(), 4.0);
  EXPECT_TRUE(Call("SUM", {"[V]"}).SameAs(Variant(12)));
  EXPECT_TRUE(Call("MIN", {"[V]"}).SameAs(Variant(2)));
  EXPECT_TRUE(Call("MAX", {"[V]"}).SameAs(Variant(6)));
  table.AggregateMaxCount = 4;  // a column short
  EXPECT_TRUE(Call("SUM", {"[V]"}).IsEmpty());

  // The column object reads the column being printed.
  memo->Name = "Memo1";
  memo->CrossTotal = 0;
  memo->SavedLeft = 110;
  PlaceMemoIn(bkMasterData);
  Engine().TableColumn = 2;
  EXPECT_TRUE(Call("SUM", {"[V]"}).SameAs(Variant(4)));
  Engine().TableColumn = 5;
  EXPECT_TRUE(Call("SUM", {"[V]"}).IsEmpty());
}

TEST_F(ResolveTest, ContextForBandsSetsAStandInAndPutsEverythingBack) {
  PlaceMemoIn(bkReportTitle);
  {
    TkdBandScope scope(&Band(bkDetailData));
    EXPECT_EQ(Engine().CurrentBand, &Band(bkDetailData));
    ASSERT_NE(Engine().CurrentView, nullptr);
    EXPECT_NE(Engine().CurrentView, memo);
    EXPECT_EQ(Engine().CurrentView->HostBandKind, bkDetailData);
  }
  EXPECT_EQ(Engine().CurrentView, memo);
  EXPECT_EQ(Engine().CurrentBand, &Band(bkReportTitle));
  EXPECT_EQ(Engine().CurrentPage, page);
  {
    TkdBandScope none(nullptr);
    EXPECT_EQ(Engine().CurrentView, memo);
  }
}

// During a build pass each name is looked up once per place it is asked
// from; asking again must give what a fresh lookup gives, record after
// record, and still ask the application whenever a fresh lookup would.
class KeptNamesTest : public ResolveTest {
 protected:
  void SetUp() override {
    ResolveTest::SetUp();
    BindMasterSource();
    PlaceMemoIn(bkMasterData);
  }
  void TearDown() override {
    source->FinishRun();
    ResolveTest::TearDown();
  }
  // Every name's value on every record, within a pass or without one.
  std::vector<std::string> Walk(const std::vector<const char*>& names, bool withinPass) {
    std::optional<TkdResolvedNamesScope> pass;
    if (withinPass) pass.emplace();
    std::vector<std::string> seen;
    for (source->First(); !source->Eof(); source->Next())
      for (const char* name : names) seen.push_back(name + std::string("=") + VarToStr(Resolve(name)));
    return seen;
  }
};

TEST_F(KeptNamesTest, ValuesReadAgainAreTheValuesAFreshLookupGives) {
  AddValue("Pagina", vkSpecial, svPageNo);
  AddValue("Doppio", vkSpecial, svExpression, {}, "[Prezzo] * 2");
  AddValue("Importo", vkDataField, 0, "Dati", "Prezzo netto");
  AddValue("Vuoto", vkNone);
  const std::vector<const char*> names = {"Nome", " nome ", "Prezzo netto", "Form1.Dati.Nome", "Importo", "Doppio",
                                          "Pagina", "Vuoto", "PI", "Dati", "LINE#", "Sconosciuto", "Pagato"};
  int userCalls = 0;
  report->OnUserFunction = [&](const AnsiString& name, const Variant&, const Variant&, const Variant&, Variant& v) {
    ++userCalls;
    if (name == "Sconosciuto") v = Variant(AnsiString("da ") + VarToStr(Resolve("Nome")));
  };
  const std::vector<std::string> fresh = Walk(names, false);
  const int freshCalls = userCalls;
  userCalls = 0;
  EXPECT_EQ(Walk(names, true), fresh);
  EXPECT_EQ(userCalls, freshCalls) << "the application is asked for an unknown name every time";
  EXPECT_EQ(freshCalls, data->RecordCount());
  EXPECT_EQ(fresh[0], "Nome=Anna");
  EXPECT_EQ(fresh[names.size() + 11], "Sconosciuto=da Bruno");
}

TEST_F(KeptNamesTest, OnGetValueIsAskedEveryTimeAndItsSilenceFallsBackToTheDefinition) {
  AddValue("Prezzo", vkDataField, 0, "Dati", "Prezzo netto");
  std::vector<AnsiString> asked;
  report->OnGetValue = [&](const AnsiString& name, Variant& v) {
    asked.push_back(name);
    // Answers on the second record only.
    if (source->RecordIndex == 1) v = Variant(AnsiString("dal gestore"));
  };
  EXPECT_EQ(Walk({"Prezzo", "Nome"}, true),
            (std::vector<std::string>{"Prezzo=9", "Nome=Anna", "Prezzo=dal gestore", "Nome=Bruno", "Prezzo=27",
                                      "Nome=Carla", "Prezzo=0", "Nome=", "Prezzo=45", "Nome=Elena"}));
  EXPECT_EQ(asked.size(), 5u);
}

TEST_F(KeptNamesTest, ANameFollowsTheDataOfTheBandItIsAskedFrom) {
  auto* other = new MemoryDataSet(form_.get());
  other->SetName("Righe");
  other->FieldDefs().Add("Nome", ftString, 40);
  other->SetRows({{Variant("riga")}});
  other->Open();
  auto* detail = new TkdDBDataSet(form_.get());
  detail->SetDataSet(other);
  Band(bkDetailData).DataSource = detail;
  TkdResolvedNamesScope pass;
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Anna")));
  PlaceMemoIn(bkDetailData);
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("riga")));
  PlaceMemoIn(bkMasterFooter);
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Anna")));
}

// What a name stands for can change while a pass runs (a handler adds a
// report value, or a data set is opened again with other fields): the next
// ask looks it up again, and never reads a field that has gone.
TEST_F(KeptNamesTest, ChangedValuesAndFieldsAreLookedUpAgain) {
  TkdResolvedNamesScope pass;
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Anna")));
  TkdValue& value = AddValue("Nome", vkSpecial, svPageNo);
  Engine().PageNo = 6;
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant(7)));
  value.SpecialIndex = svExpression;
  value.FieldName = "[Prezzo] + 1";
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant(11.0)));
  report->Values->Clear();
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Anna")));
  EXPECT_TRUE(Resolve("Prezzo").SameAs(Variant(10.0)));

  // The fields go and come back in another order, holding other values.
  source->FinishRun();
  data->Close();
  data->FieldDefs().Clear();
  data->FieldDefs().Add("Prezzo", ftFloat);
  data->FieldDefs().Add("Nome", ftString, 40);
  data->SetRows({{Variant(1.5), Variant("Zeno")}});
  data->Open();
  source->StartRun();
  source->First();
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Zeno")));
  EXPECT_TRUE(Resolve("Prezzo").SameAs(Variant(1.5)));

  // The band's source is given another data set with the same fields.
  auto* other = new MemoryDataSet(form_.get());
  other->SetName("Altri");
  other->FieldDefs().Add("Prezzo", ftFloat);
  other->FieldDefs().Add("Nome", ftString, 40);
  other->SetRows({{Variant(2.5), Variant("Ugo")}});
  other->Open();
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Zeno")));
  source->SetDataSet(other);
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Ugo")));
  EXPECT_TRUE(Resolve("Prezzo").SameAs(Variant(2.5)));
}

// The application's OnGetValue runs between finding a report value and
// reading it: a handler that changes the values meanwhile is followed, and
// one that clears them leaves nothing of them to be read.
TEST_F(KeptNamesTest, ValuesChangedByOnGetValueAreLookedUpAgain) {
  TkdResolvedNamesScope pass;
  AddValue("Nome", vkSpecial, svPageNo);
  Engine().PageNo = 6;
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant(7)));
  report->OnGetValue = [this](const AnsiString&, Variant&) {
    report->OnGetValue = nullptr;
    report->Values->Clear();
  };
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant("Anna")));

  TkdValue& value = AddValue("Nome", vkSpecial, svPageNo);
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant(7)));
  report->OnGetValue = [this, &value](const AnsiString&, Variant&) {
    report->OnGetValue = nullptr;
    value.SpecialIndex = svExpression;
    value.FieldName = "[Prezzo] + 1";
  };
  EXPECT_TRUE(Resolve("Nome").SameAs(Variant(11.0)));
}

}  // namespace
