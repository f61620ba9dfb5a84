/*
 * Tests the accumulators that a band keeps for SUM, AVG, MIN, MAX and record counts. A test
 * registers accumulators under an AggregateKey, then drives them through UpdateAggregates:
 * dwoFirst starts a run, and dwoNext adds each following record. ResetAggregates restarts the
 * totals of the given group levels, and AccumulateAggregates adds the current record after such a
 * reset. The BuildWorld data gives the first three records the prices 10, 20 and 30.
 * TableColumnsTest runs a table band once per master row, so that each column keeps its own
 * accumulator.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/Aggregates.h"
#include "engine/language/Expr.h"
#include "resolve_fixture.h"

namespace {

class AggregateTest : public BuildWorld {
 protected:
  // An accumulator registered on a band as the registration does it.
  Variant& Register(TkdBand& band, const char* function, const char* argument, const char* object,
                    uint8_t level = 0) {
    // AddObject returns the index of the new entry. The accumulator's Value is handed back so a
    // test can read the running total directly.
    const int i = band.Aggregates.AddObject(AggregateKey(function, argument, object, level), NewAccumulator(function));
    return band.Aggregates.Objects(i)->Value;
  }

  // The master data band runs over the first n records of the data.
  void RunMaster(int records) {
    TkdBand& master = Band(bkMasterData);
    BindMasterSource();
    // reCount with RangeEndCount limits the run to the first n records. With 0 the source is at
    // its end from the start.
    source->RangeEnd = reCount;
    source->RangeEndCount = records;
    Engine().CurrentBand = &master;
    source->First();
    UpdateAggregates(master, dwoFirst);
    // Next is followed by UpdateAggregates even when it reaches the end. The counts in these
    // tests, three records giving AggregateCount 3, show that this last call adds nothing.
    while (!source->Eof()) {
      source->Next();
      UpdateAggregates(master, dwoNext);
    }
    source->FinishRun();
  }
};

TEST_F(AggregateTest, FourFunctionsOverTenTwentyThirty) {
  TkdBand& master = Band(bkMasterData);
  Variant& sum = Register(master, "SUM", "[Prezzo]", "Memo1");
  Variant& avg = Register(master, "AVG", "[Prezzo]", "Memo2");
  Variant& min = Register(master, "MIN", "[Prezzo]", "Memo3");
  Variant& max = Register(master, "MAX", "[Prezzo]", "Memo4");
  // The mean is read after each record: 10, (10 + 20) / 2 = 15, then 20.
  std::vector<double> means;
  BindMasterSource();
  source->RangeEnd = reCount;
  source->RangeEndCount = 3;
  source->First();
  for (UpdateAggregates(master, dwoFirst); !source->Eof(); UpdateAggregates(master, dwoNext)) {
    means.push_back(avg.AsDouble());
    source->Next();
  }
  EXPECT_DOUBLE_EQ(sum.AsDouble(), 60.0);
  EXPECT_EQ(avg.VarType(), varDouble);
  EXPECT_EQ(means, (std::vector<double>{10.0, 15.0, 20.0}));
  EXPECT_DOUBLE_EQ(min.AsDouble(), 10.0);
  EXPECT_DOUBLE_EQ(max.AsDouble(), 30.0);
  // AggregateCount counts the accumulated records, and AggregateRuns counts the runs started.
  EXPECT_EQ(master.AggregateCount, 3);
  EXPECT_EQ(master.AggregateRuns, 1);
}

TEST_F(AggregateTest, NothingAccumulatedShowsZeroSumsAndNoExtremes) {
  TkdBand& master = Band(bkMasterData);
  Variant& sum = Register(master, "SUM", "[Prezzo]", "Memo1");
  Variant& avg = Register(master, "AVG", "[Prezzo]", "Memo1");
  Variant& min = Register(master, "MIN", "[Prezzo]", "Memo1");
  Variant& max = Register(master, "MAX", "[Prezzo]", "Memo1");
  // With no records, SUM and AVG show 0, while MIN and MAX stay Null.
  RunMaster(0);
  EXPECT_TRUE(sum.SameAs(Variant(0)));
  EXPECT_TRUE(avg.SameAs(Variant(0)));
  EXPECT_TRUE(min.IsNull());
  EXPECT_TRUE(max.IsNull());
}

TEST_F(AggregateTest, EmptyTextCountsAsZeroAndNullLeavesExtremesAlone) {
  TkdBand& master = Band(bkMasterData);
  // Record 4 has no name and no price: the name is the empty text, the
  // price (a numeric field) reads as 0.
  Variant& minPrice = Register(master, "MIN", "[Prezzo]", "Memo1");
  // For record 4 the IF gives the empty text, which counts as zero, so five records sum to 4.
  Variant& sumName = Register(master, "SUM", "IF([Nome] = '', '', 1)", "Memo2");
  RunMaster(5);
  EXPECT_EQ(minPrice.AsDouble(), 0.0);
  EXPECT_EQ(sumName.AsInteger(), 4);

  Variant acc = Variant(5);
  // A Null value leaves MIN and MAX as they were, here 5.
  AccumulateValue("MIN", acc, 1, Variant::Null());
  AccumulateValue("MAX", acc, 1, Variant::Null());
  EXPECT_TRUE(acc.SameAs(Variant(5)));
}

TEST_F(AggregateTest, ResetTouchesOnlyTheLevelsAskedFor) {
  TkdBand& master = Band(bkMasterData);
  Variant* sums[4] = {&Register(master, "SUM", "1", "Livello0", 0), &Register(master, "SUM", "1", "Livello1", 1),
                      &Register(master, "SUM", "1", "Livello2", 2), &Register(master, "SUM", "1", "Totale", RunTotalLevel)};
  RunMaster(5);
  for (Variant* v : sums) EXPECT_EQ(v->AsInteger(), 5);

  // Level 0 restarts alone, together with AggregateCount, and level 1 keeps its 5. Resetting level
  // 2 then restarts levels 1 and 2 but not RunTotalLevel. Each reset counts as a run, so the runs
  // become 1 + 2 = 3.
  ResetAggregates(master, 0);
  EXPECT_EQ(sums[0]->AsInteger(), 0);
  EXPECT_EQ(sums[1]->AsInteger(), 5);
  EXPECT_EQ(master.AggregateCount, 0);
  ResetAggregates(master, 2);
  EXPECT_EQ(sums[1]->AsInteger(), 0);
  EXPECT_EQ(sums[2]->AsInteger(), 0);
  // Totals above every group level survive group breaks.
  EXPECT_EQ(sums[3]->AsInteger(), 5);
  EXPECT_EQ(master.AggregateRuns, 3);
  // A new run of the band starts every total again.
  UpdateAggregates(master, dwoFirst);
  EXPECT_EQ(sums[3]->AsInteger(), 0);
}

TEST_F(AggregateTest, RunningMeanSurvivesAGroupBreakOfInnerTotals) {
  TkdBand& master = Band(bkMasterData);
  Variant& total = Register(master, "AVG", "[Prezzo]", "Totale", RunTotalLevel);
  Variant& group = Register(master, "AVG", "[Prezzo]", "Gruppo", 0);
  BindMasterSource();
  source->RangeEnd = reCount;
  source->RangeEndCount = 3;
  source->First();
  UpdateAggregates(master, dwoFirst);  // 10
  source->Next();
  UpdateAggregates(master, dwoNext);  // 20
  source->Next();
  // The third record starts a new group.
  ResetAggregates(master, 0);
  // The total averages 10, 20 and 30 to give 20. The level-0 mean was reset before 30, so it shows
  // 30 alone.
  AccumulateAggregates(master);  // 30
  EXPECT_DOUBLE_EQ(total.AsDouble(), 20.0);
  EXPECT_DOUBLE_EQ(group.AsDouble(), 30.0);
}

// COUNT() in a group footer counts the records of its own group: an inner
// group's break does not restart the count of the groups around it.
TEST_F(AggregateTest, GroupFooterCountsItsOwnGroupAtEveryLevel) {
  TkdBand& master = Band(bkMasterData);
  TkdBand& footer = Band(bkGroupFooter);
  BindMasterSource();
  source->RangeEnd = reCount;
  source->RangeEndCount = 5;
  Engine().CurrentBand = &master;
  // Levels 0 and 1, the master footer, the master band itself.
  auto counts = [&] {
    std::vector<int> shown;
    for (uint8_t level : {0, 1, 2}) {
      footer.GroupLevel = level;
      shown.push_back(RecordCountFor(master, footer));
    }
    shown.push_back(RecordCountFor(master, Band(bkMasterFooter)));
    shown.push_back(RecordCountFor(master, master));
    return shown;
  };
  source->First();
  UpdateAggregates(master, dwoFirst);
  source->Next();
  UpdateAggregates(master, dwoNext);
  EXPECT_EQ(counts(), (std::vector<int>{2, 2, 2, 2, 2}));
  source->Next();  // an inner group starts
  ResetAggregates(master, 0);
  AccumulateAggregates(master);
  // Record 3 restarts level 0 only: level 0 and the master band show 1, and the outer counts show
  // 3.
  EXPECT_EQ(counts(), (std::vector<int>{1, 3, 3, 3, 1}));
  source->Next();  // an outer group starts, and its inner one
  ResetAggregates(master, 1);
  AccumulateAggregates(master);
  source->Next();
  UpdateAggregates(master, dwoNext);
  // Resetting level 1 restarts levels 0 and 1 at record 4. After record 5 these show 2, while
  // level 2 and the footer count all 5.
  EXPECT_EQ(counts(), (std::vector<int>{2, 2, 5, 5, 2}));
  // A new run starts every count again.
  source->First();
  UpdateAggregates(master, dwoFirst);
  EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1, 1}));
  source->FinishRun();
}

TEST_F(AggregateTest, EachArgumentTextIsEvaluatedOncePerRecord) {
  int calls = 0;
  // rfind(name, 0) == 0 is a prefix test, so "CONTA2" is answered as well, always with 1.
  report->OnUserFunction = [&](const AnsiString& name, const Variant&, const Variant&, const Variant&, Variant& v) {
    if (name.rfind("CONTA", 0) == 0) {
      ++calls;
      v = Variant(1);
    }
  };
  TkdBand& master = Band(bkMasterData);
  Register(master, "SUM", "CONTA", "Memo1");
  Register(master, "MAX", "CONTA", "Memo2");
  RunMaster(3);
  // SUM and MAX share the text "CONTA", so three records give three calls, not six.
  EXPECT_EQ(calls, 3);
  calls = 0;
  Register(master, "SUM", "CONTA2", "Memo3");  // another text
  RunMaster(3);
  // Two distinct texts over three records give 3 + 3 calls.
  EXPECT_EQ(calls, 6);
  report->OnUserFunction = nullptr;
}

// An argument is read once: a lone bracketed name is asked for directly,
// anything else goes to the parser. Either way each record gives what the
// parser gives for the text, errors and their texts included.
TEST_F(AggregateTest, AnArgumentGivesWhatTheParserGivesForIt) {
  SetValueCallback(report);
  BindMasterSource();
  PlaceMemoIn(bkMasterData);
  struct Case {
    const char* text;
    TkdArgumentForm form;
  } cases[] = {
      {"[Prezzo]", afLoneName},         {"[ prezzo ]", afLoneName},   {"[Prezzo netto]", afLoneName},
      {"[Pagato]", afLoneName},         {"[Nome]", afLoneName},       {"[Sconosciuto]", afLoneName},
      {"[Prezzo] * 2", afExpression},   {" [Prezzo]", afExpression},  {"[Prezzo(]", afExpression},
      {"[Prezzo]]", afExpression},      {"Prezzo", afExpression},     {"[]", afLoneName},
  };
  // Turns a result into its text plus its type code, or into "raises" plus the message, so that
  // errors are compared as well.
  auto outcome = [](auto&& evaluate) {
    try {
      Variant v = evaluate();
      return VarToStr(v) + " (" + std::to_string(v.VarType()) + ")";
    } catch (const Exception& e) {
      return "raises " + e.Message();
    }
  };
  for (const Case& c : cases) {
    // form starts as afUnread. It is kept across the records of a case, so the expectation also
    // checks that later reads keep the first answer.
    TkdArgumentForm form = afUnread;
    for (source->First(); !source->Eof(); source->Next()) {
      const AnsiString parsed = outcome([&] {
        Variant v = EvaluateExpression(c.text);
        // The parser's empty text is compared as 0, because an argument turns empty text into
        // zero.
        return v.IsString() && v.RawString().empty() ? Variant(0) : v;
      });
      EXPECT_EQ(outcome([&] { return AggregateArgumentValue(c.text, form); }), parsed)
          << c.text << " record " << source->RecordIndex;
      EXPECT_EQ(form, c.form) << c.text;
    }
  }
  source->FinishRun();
}

TEST_F(AggregateTest, CountingPassLeavesAccumulatorsAlone) {
  TkdBand& master = Band(bkMasterData);
  Variant& sum = Register(master, "SUM", "[Prezzo]", "Memo1");
  RunMaster(2);
  // With SuppressOutput set, the reset and accumulate that follow change nothing. The sum stays 10
  // + 20 = 30, with 2 records and 1 run.
  Engine().SuppressOutput = 1;
  ResetAggregates(master, RunTotalLevel);
  AccumulateAggregates(master);
  EXPECT_DOUBLE_EQ(sum.AsDouble(), 30.0);
  EXPECT_EQ(master.AggregateCount, 2);
  EXPECT_EQ(master.AggregateRuns, 1);
}

TEST_F(AggregateTest, ValuesThatDoNotAddUpReachTheCaller) {
  TkdBand& master = Band(bkMasterData);
  Register(master, "SUM", "[Nome]", "Memo1");
  BindMasterSource();
  source->First();
  // Adding a text price fails, and the Exception passes through UpdateAggregates to the caller.
  EXPECT_THROW(UpdateAggregates(master, dwoFirst), Exception);
}

TEST_F(AggregateTest, KeysCarryFunctionArgumentObjectAndLevel) {
  const AnsiString key = AggregateKey("SUM", "[Prezzo]", "Memo3", 0);
  // The key holds the function, the bracketed argument and the object name, followed by trailing
  // bytes that SplitAggregateKey checks. A bare function name, or a key whose trailing bytes
  // differ, does not split.
  EXPECT_EQ(key, AnsiString("SUM([Prezzo])Memo3\x05", 19) + '\0');
  std::string_view function, argument;
  ASSERT_TRUE(SplitAggregateKey(key, function, argument));
  EXPECT_EQ(function, "SUM");
  EXPECT_EQ(argument, "[Prezzo]");
  const AnsiString rowKey = RowKey("AVG", "( [a] )", "M");  // the views point into it
  ASSERT_TRUE(SplitRowKey(rowKey, function, argument));
  // The argument comes back exactly as given, inner blanks included.
  EXPECT_EQ(argument, "( [a] )");
  EXPECT_FALSE(SplitAggregateKey("SUM", function, argument));
  EXPECT_FALSE(SplitAggregateKey(AnsiString("SUM()M\x09", 7) + '\0', function, argument));
}

// A horizontal table printed in a master data band: each table record is a
// column, each master record a row.
class TableColumnsTest : public AggregateTest {
 protected:
  void SetUp() override {
    AggregateTest::SetUp();
    cells = new MemoryDataSet(nullptr);
    cells->SetName("Celle");
    cells->FieldDefs().Add("V", ftInteger);
    cells->Open();
    cellSource = new TkdDBDataSet(nullptr);
    cellSource->SetDataSet(cells);
    Band(bkTableData).DataSource = cellSource;
    // The master band prints, its source not at its end.
    master.RangeEnd = reCount;
    master.RangeEndCount = 100;
    Band(bkMasterData).DataSource = &master;
    Engine().CurrentPage = page;
    Engine().CurrentBand = &Band(bkMasterData);
  }
  void TearDown() override {
    // The bands keep only pointers to these sources, so the pointers are cleared before the
    // sources are deleted.
    Band(bkTableData).DataSource = nullptr;
    Band(bkMasterData).DataSource = nullptr;
    delete cellSource;
    delete cells;
    AggregateTest::TearDown();
  }

  std::vector<Variant>& RegisterColumns(const char* function) {
    // RowKey entries keep a vector of per-column accumulators, which grows as a row brings more
    // records.
    const int i = Band(bkTableData).RowAggregates.AddObject(RowKey(function, "[V]", "Memo1"), NewColumnAccumulators());
    return Band(bkTableData).RowAggregates.Objects(i)->Columns;
  }

  // One call is one master row: the table band runs over the given records, and record n feeds
  // column n.
  void Row(std::vector<std::vector<Variant>> values) {
    cells->SetRows(std::move(values));
    TkdBand& table = Band(bkTableData);
    cellSource->StartRun();
    cellSource->First();
    UpdateAggregates(table, dwoFirst);
    while (!cellSource->Eof()) {
      cellSource->Next();
      UpdateAggregates(table, dwoNext);
    }
    cellSource->FinishRun();
  }

  static std::vector<double> Doubles(const std::vector<Variant>& columns) {
    std::vector<double> out;
    for (const Variant& v : columns) out.push_back(v.AsDouble());
    return out;
  }

  MemoryDataSet* cells = nullptr;
  TkdDBDataSet* cellSource = nullptr;
  TkdDataset master{nullptr};
};

TEST_F(TableColumnsTest, ColumnTotalsGatherTheNthRecordOfEveryRow) {
  std::vector<Variant>& sums = RegisterColumns("SUM");
  std::vector<Variant>& means = RegisterColumns("AVG");
  std::vector<Variant>& mins = RegisterColumns("MIN");
  Row({{Variant(1)}, {Variant(2)}, {Variant(3)}});
  Row({{Variant(5)}, {Variant(6)}, {Variant(7)}});
  // Column n gathers record n of each row: sums 1 + 5 = 6, 2 + 6 = 8 and 3 + 7 = 10, means 3, 4
  // and 5. AggregateMaxCount records the widest row, 3.
  EXPECT_EQ(Doubles(sums), (std::vector<double>{6, 8, 10}));
  EXPECT_EQ(Doubles(means), (std::vector<double>{3, 4, 5}));
  EXPECT_EQ(Doubles(mins), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Band(bkTableData).AggregateMaxCount, 3);

  // A wider row adds a fourth column, which starts from its start value:
  // its mean is that of the one value it received.
  Row({{Variant(1)}, {Variant(1)}, {Variant(1)}, {Variant(9)}});
  EXPECT_EQ(Doubles(sums), (std::vector<double>{7, 9, 11, 9}));
  EXPECT_DOUBLE_EQ(means[3].AsDouble(), 9.0);
  // Column 0's mean is now (1 + 5 + 1) / 3.
  EXPECT_DOUBLE_EQ(means[0].AsDouble(), 7.0 / 3);
  EXPECT_EQ(Band(bkTableData).AggregateMaxCount, 4);
}

TEST_F(TableColumnsTest, ColumnsFollowOnlyARowThatAMasterBandPrints) {
  std::vector<Variant>& sums = RegisterColumns("SUM");
  // Columns stay empty when the current band is not the master data band.
  Engine().CurrentBand = &Band(bkReportFooter);
  Row({{Variant(1)}, {Variant(2)}});
  EXPECT_TRUE(sums.empty());
  Engine().CurrentBand = &Band(bkMasterData);
  // Columns also stay empty when the master source is at its end.
  master.RangeEndCount = 0;  // the master source is at its end
  Row({{Variant(1)}, {Variant(2)}});
  EXPECT_TRUE(sums.empty());
}

}  // namespace
