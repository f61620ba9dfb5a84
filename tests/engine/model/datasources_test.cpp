#include <gtest/gtest.h>

#include <vector>

#include "engine/model/DataSources.h"
#include "engine/language/Expr.h"
#include "resolve_fixture.h"

namespace {

class DataSourceTest : public BuildWorld {
 protected:
  // Runs the source as a record loop does and lists the record numbers it
  // shows. A loop that does not end within 20 steps is a fault.
  std::vector<int> Run(TkdDataset& s) {
    std::vector<int> shown;
    s.First();
    for (int guard = 0; !s.Eof(); ++guard) {
      if (guard == 20) {
        ADD_FAILURE() << "the run does not end";
        break;
      }
      shown.push_back(data->RecNo());
      s.Next();
    }
    return shown;
  }
};

struct RangeCase {
  TRangeBegin begin;
  TRangeEnd end;
  int count;
  std::vector<int> shown;
};

TEST_F(DataSourceTest, RangesFromTheRecordCurrentAtTheStart) {
  const RangeCase cases[] = {
      {rbFirst, reLast, 0, {1, 2, 3, 4, 5}},
      {rbFirst, reCurrent, 0, {1, 2, 3}},
      {rbCurrent, reCurrent, 0, {3}},
      {rbCurrent, reLast, 0, {3, 4, 5}},
      {rbFirst, reCount, 2, {1, 2}},
      {rbCurrent, reCount, 2, {3, 4}},
      {rbFirst, reCount, 0, {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "begin " << int(c.begin) << " end " << int(c.end));
    data->SetRecNo(3);
    source->RangeBegin = c.begin;
    source->RangeEnd = c.end;
    source->RangeEndCount = c.count;
    source->StartRun();
    ASSERT_TRUE(source->LastError.empty());
    EXPECT_EQ(Run(*source), c.shown);
    // The run ends on the last record of its range, so that what is shown
    // after it (a footer) is a record of the range.
    if (!c.shown.empty()) {
      EXPECT_EQ(data->RecNo(), c.shown.back());
    }
    source->FinishRun();
    EXPECT_EQ(data->RecNo(), 3);
  }
}

TEST_F(DataSourceTest, ClosedDataSetIsOpenedForTheRunAndClosedAfterIt) {
  data->Close();
  source->StartRun();
  EXPECT_TRUE(source->LastError.empty());
  EXPECT_TRUE(data->Active());
  EXPECT_EQ(Run(*source), (std::vector<int>{1, 2, 3, 4, 5}));
  source->FinishRun();
  EXPECT_FALSE(data->Active());
}

TEST_F(DataSourceTest, ControlsAreDisabledForTheRunOnlyWhenTheyWereNot) {
  source->StartRun();
  EXPECT_TRUE(data->ControlsDisabled());
  source->FinishRun();
  EXPECT_FALSE(data->ControlsDisabled());

  // Controls the application disabled stay disabled after the run.
  data->DisableControls();
  source->StartRun();
  source->FinishRun();
  EXPECT_TRUE(data->ControlsDisabled());
  data->EnableControls();
  EXPECT_FALSE(data->ControlsDisabled());

  source->LockControls = 0;
  source->StartRun();
  EXPECT_FALSE(data->ControlsDisabled());
  source->FinishRun();
}

TEST_F(DataSourceTest, ASourceStartedTwiceRestoresTheDataSetOnlyAtTheOutermostFinish) {
  data->Close();
  source->StartRun();  // first band
  source->StartRun();  // second band over the same source
  EXPECT_TRUE(source->LastError.empty());
  source->FinishRun();
  EXPECT_TRUE(data->Active());
  EXPECT_TRUE(data->ControlsDisabled());
  EXPECT_EQ(source->RunActive, 1);
  source->FinishRun();
  EXPECT_FALSE(data->Active());
  EXPECT_FALSE(data->ControlsDisabled());
  EXPECT_EQ(source->RunActive, 0);
  // A finish without a start touches nothing.
  data->Open();
  source->FinishRun();
  EXPECT_TRUE(data->Active());
}

TEST_F(DataSourceTest, FailedStartsSayWhyAndLeaveTheDataSetAsItWas) {
  // No platform data set.
  TkdDBDataSet bare(nullptr);
  bare.StartRun();
  EXPECT_EQ(bare.LastError, "Dataset non assegnato: " + bare.Name());
  EXPECT_EQ(bare.RunActive, 0);

  // Opening fails.
  data->Close();
  data->FailOpen = true;
  source->StartRun();
  EXPECT_EQ(source->LastError, "Non \xE8 stato possibile aprire il Dataset: Dati\r\nDisco non pronto");
  EXPECT_EQ(source->RunActive, 0);
  EXPECT_FALSE(data->ControlsDisabled());

  // A later start clears the old error; a filter that fails at the start
  // puts the data set back as it was found.
  data->FailOpen = false;
  source->Filtered = true;
  source->Filter = "'abc'";
  source->StartRun();
  EXPECT_EQ(source->LastError, "Errore nell'espressione del filtro della banda.");
  EXPECT_EQ(source->RunActive, 0);
  EXPECT_FALSE(data->Active());
  EXPECT_FALSE(data->ControlsDisabled());

  source->Filter = "";
  source->StartRun();
  EXPECT_TRUE(source->LastError.empty());
  EXPECT_EQ(source->RunActive, 1);
  source->FinishRun();
}

TEST_F(DataSourceTest, DataSetClosedDuringARunIsReported) {
  source->StartRun();
  data->Close();
  EXPECT_EQ(source->GetDataSet(), data);
  EXPECT_EQ(source->LastError, "Dataset chiuso: Dati");
  source->FinishRun();
}

TEST_F(DataSourceTest, RemovedDataSetLeavesTheSourceWithout) {
  auto* other = new MemoryDataSet(nullptr);
  source->SetDataSet(other);
  delete other;
  EXPECT_EQ(source->DataSet(), nullptr);
}

TEST_F(DataSourceTest, FiltersKeepTheRecordsTheyAccept) {
  Band(bkMasterData).DataSource = source;
  struct Case {
    const char* filter;
    std::vector<int> shown;
    int endRecNo;
  } cases[] = {
      {"Prezzo > 15", {2, 3, 5}, 5},
      {"Prezzo < 25", {1, 2, 4}, 4},  // the empty price counts as 0
      {"Prezzo = 99", {}, 5},
      {"", {1, 2, 3, 4, 5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    source->Filtered = true;
    source->Filter = c.filter;
    // Started as the binding does it, with an object of the band current.
    PlaceMemoIn(bkMasterData);
    source->StartRun();
    ASSERT_TRUE(source->LastError.empty());
    DoDataSetWork(&Band(bkMasterData), dwoStart);
    // The filter names a field plainly: it resolves as an object of the band
    // the source serves, whatever was drawn last.
    Engine().CurrentView = nullptr;
    Engine().CurrentPage = nullptr;
    EXPECT_EQ(Run(*source), c.shown);
    EXPECT_EQ(data->RecNo(), c.endRecNo);
    source->FinishRun();
  }
  EXPECT_EQ(Engine().CurrentView, nullptr);
}

// A filter over a range that ends at the record current when the run
// started: the run keeps the records of the range the filter passes, and
// ends with the range even where the filter rejects the range's last record
// and passes later ones. The last record shown is the one the run's last
// record test names, and the data set stays on it.
TEST_F(DataSourceTest, FilteredRangesEndWhereTheirRangeEnds) {
  Band(bkMasterData).DataSource = source;
  struct Case {
    TRangeBegin begin;
    TRangeEnd end;
    const char* filter;
    std::vector<int> shown;
  } cases[] = {
      {rbFirst, reCurrent, "Prezzo <> 30", {1, 2}},
      {rbFirst, reCurrent, "Prezzo <> 20", {1, 3}},
      {rbFirst, reCurrent, "Prezzo > 25", {3}},
      {rbFirst, reCurrent, "Prezzo > 35", {}},
      {rbCurrent, reCurrent, "Prezzo <> 30", {}},
      {rbCurrent, reCurrent, "Prezzo = 30", {3}},
      {rbCurrent, reLast, "Prezzo <> 30", {4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "begin " << int(c.begin) << " end " << int(c.end) << " " << c.filter);
    data->SetRecNo(3);
    source->RangeBegin = c.begin;
    source->RangeEnd = c.end;
    source->Filtered = true;
    source->Filter = c.filter;
    PlaceMemoIn(bkMasterData);
    source->StartRun();
    ASSERT_TRUE(source->LastError.empty());
    DoDataSetWork(&Band(bkMasterData), dwoStart);
    std::vector<int> shown, last;
    source->First();
    for (int guard = 0; !source->Eof() && guard < 20; ++guard) {
      shown.push_back(data->RecNo());
      if (source->AtLastRecord()) last.push_back(data->RecNo());
      source->Next();
    }
    EXPECT_EQ(shown, c.shown);
    if (!c.shown.empty()) {
      EXPECT_EQ(last, std::vector<int>{c.shown.back()});
      EXPECT_EQ(data->RecNo(), c.shown.back());
    }
    source->FinishRun();
    EXPECT_EQ(data->RecNo(), 3);
  }
}

TEST_F(DataSourceTest, FilterFailureDuringTheRunRaisesTheBandFilterError) {
  source->StartRun();
  source->Filtered = true;
  source->Filter = "Nome + 1";
  try {
    source->First();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Errore nell'espressione del filtro della banda.");
  }
  source->FinishRun();
}

TEST_F(DataSourceTest, PlainSourcesEndByCountOrHandlerAndNeverRunForever) {
  TkdDataset plain(nullptr);
  EXPECT_EQ(plain.Name().substr(0, 1), "N");
  plain.First();
  EXPECT_TRUE(plain.Eof());  // nothing could end it

  plain.RangeEnd = reCount;
  plain.RangeEndCount = 3;
  int steps = 0;
  for (plain.First(); !plain.Eof() && steps < 10; plain.Next()) ++steps;
  EXPECT_EQ(steps, 3);

  plain.RangeEnd = reLast;
  plain.OnCheckEOF = [](TkdDataset* s, bool& eof) { eof = s->RecordIndex >= 4; };
  steps = 0;
  for (plain.First(); !plain.Eof() && steps < 10; plain.Next()) ++steps;
  EXPECT_EQ(steps, 4);

  std::vector<char> events;
  plain.OnFirst = [&](TkdDataset*) { events.push_back('F'); };
  plain.OnNext = [&](TkdDataset*) { events.push_back('N'); };
  plain.OnPrior = [&](TkdDataset*) { events.push_back('P'); };
  plain.First();
  plain.Next();
  plain.Next();
  plain.Prior();
  EXPECT_EQ(events, (std::vector<char>{'F', 'N', 'N', 'P'}));
  EXPECT_EQ(plain.RecordIndex, 1);
  EXPECT_EQ(plain.MoveCount, 2);
}

TEST_F(DataSourceTest, RunWithCurrentBeginRefreshesADataSetLeftAtItsEnd) {
  data->SetRecNo(2);
  source->RangeBegin = rbCurrent;
  source->StartRun();
  data->Last();
  data->Next();
  ASSERT_TRUE(data->Eof());
  source->First();
  EXPECT_EQ(data->RecNo(), 2);
  EXPECT_FALSE(source->Eof());
  source->FinishRun();
}

TEST_F(DataSourceTest, DataSetWorkIsToldForTheBandObjectOfTheSource) {
  TkdBandView* bandObject = AddBandObject(bkMasterData, "Sorgente");
  bandObject->Name = "BandaDati";
  Band(bkMasterData).DataSource = source;
  source->RangeEnd = reCount;
  struct Call {
    AnsiString band;
    TDataSet* dataSet;
    int count;
    TkdDataSetOperation operation;
  };
  std::vector<Call> calls;
  report->OnDataSetWork = [&](const AnsiString& name, TDataSet* ds, int& count, TkdDataSetOperation op) {
    calls.push_back({name, ds, count, op});
    if (op == dwoStart) count = 5;
  };
  source->StartRun();
  DoDataSetWork(&Band(bkMasterData), dwoStart);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].band, "BandaDati");
  EXPECT_EQ(calls[0].dataSet, data);
  EXPECT_EQ(calls[0].count, 0);
  EXPECT_EQ(calls[0].operation, dwoStart);
  // The handler set the length of the counted run.
  EXPECT_EQ(source->RangeEndCount, 5);

  // A band of another kind, or a name that differs in case, is not told.
  calls.clear();
  DoDataSetWork(&Band(bkDetailData), dwoFirst);
  Band(bkDetailData).DataSource = source;
  DoDataSetWork(&Band(bkDetailData), dwoFirst);
  bandObject->FormatText = "SORGENTE";
  DoDataSetWork(&Band(bkMasterData), dwoNext);
  EXPECT_TRUE(calls.empty());
  Band(bkDetailData).DataSource = nullptr;
  Band(bkMasterData).DataSource = nullptr;
  report->OnDataSetWork = nullptr;
  source->FinishRun();
}

}  // namespace
