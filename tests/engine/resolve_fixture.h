// A small build world shared by the data-source, aggregate, resolution and
// formatting tests: a form owning a report and a data set, one template page
// whose 22 band heads exist as during a build, and a text object on it. The
// engine-wide build state is cleaned before and after every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/component/EngineGlobals.h"
#include "engine/component/EngineGlobals.h"
#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/component/Report.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Application.h"

// Records in memory that survive Close, as a table on disk does; opening can
// be made to fail.
class MemoryDataSet : public TDataSet {
 public:
  using TDataSet::TDataSet;
  ~MemoryDataSet() override { Close(); }
  const char* ClassName() const override { return "MemoryDataSet"; }

  // Replaces the records; the data set is closed and opened again when open.
  void SetRows(std::vector<std::vector<Variant>> rows) {
    const bool wasOpen = Active();
    Close();
    rows_ = std::move(rows);
    if (wasOpen) Open();
  }

  bool FailOpen = false;

 protected:
  void InternalOpen() override {
    if (FailOpen) throw EDatabaseError("Disco non pronto");
  }
  void InternalClose() override {}
  int InternalRecordCount() const override { return int(rows_.size()); }
  const Variant& InternalValue(int index, int fieldNo) const override { return rows_[size_t(index)][size_t(fieldNo)]; }
  void InternalPost(int index, bool insert, std::vector<Variant>&& values) override {
    if (insert)
      rows_.insert(rows_.begin() + index, std::move(values));
    else
      rows_[size_t(index)] = std::move(values);
  }
  void InternalDelete(int index) override { rows_.erase(rows_.begin() + index); }

 private:
  std::vector<std::vector<Variant>> rows_;
};

// The engine-wide build state a test may have touched.
inline void ResetBuildState() { ResetEngineBuildState(); }

class BuildWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineGlobals();
    ResetBuildState();
    form_ = std::make_unique<TComponent>();
    form_->SetName("Form1");
    Screen().AddForm(form_.get());
    report = new TkdReport(form_.get());
    report->SetName("kdReport1");

    data = new MemoryDataSet(form_.get());
    data->SetName("Dati");
    data->FieldDefs().Add("Nome", ftString, 40);
    data->FieldDefs().Add("Prezzo", ftFloat);
    data->FieldDefs().Add("Pagato", ftBoolean);
    data->FieldDefs().Add("Nota", ftMemo);
    data->FieldDefs().Add("Prezzo netto", ftFloat);
    data->SetRows({
        {Variant("Anna"), Variant(10.0), Variant(true), Variant("uno"), Variant(9.0)},
        {Variant("Bruno"), Variant(20.0), Variant(false), Variant::Null(), Variant(18.0)},
        {Variant("Carla"), Variant(30.0), Variant::Null(), Variant("tre"), Variant(27.0)},
        {Variant::Null(), Variant::Null(), Variant(true), Variant("quattro"), Variant(0.0)},
        {Variant("Elena"), Variant(50.0), Variant(false), Variant("cinque"), Variant(45.0)},
    });
    data->Open();

    source = new TkdDBDataSet(form_.get());
    source->SetName("Sorgente");
    source->SetDataSet(data);

    page = report->Pages->Pages(0);
    for (int k = 0; k < BandKindCount; ++k) page->Bands[size_t(k)] = page->NewBand(uint8_t(k));
    memo = page->Objects.Add(std::make_unique<TkdMemoView>(report));
    memo->Left = memo->SavedLeft = 10;
    memo->Top = memo->SavedTop = 10;
    memo->Width = memo->SavedWidth = 100;
    memo->Height = memo->SavedHeight = 20;
  }

  void TearDown() override {
    Engine().CurrentReport = report;
    FreeBands();
    // The form frees the report, the data source and the data set.
    Screen().RemoveForm(form_.get());
    form_.reset();
    ResetBuildState();
  }

  void FreeBands() { page->FreeBands(); }

  TkdBand& Band(int kind) { return *page->Bands[size_t(kind)]; }

  // The text object stands in a band of that kind as the current object of a
  // build: its band, its page and the band's data source are current.
  void PlaceMemoIn(int kind) {
    memo->ParentBand = &Band(kind);
    memo->HostBandKind = uint8_t(kind);
    EngineState& e = Engine();
    e.CurrentPage = page;
    e.CurrentBand = &Band(kind);
    e.CurrentView = memo;
  }

  // The master data band runs over the data source (started).
  void BindMasterSource() {
    Band(bkMasterData).DataSource = source;
    source->StartRun();
  }

  // A band object on the page: the template object of a band.
  TkdBandView* AddBandObject(int kind, const AnsiString& sourceName) {
    auto* view = page->Objects.Add(std::make_unique<TkdBandView>(report));
    view->BorderLines = uint16_t(kind);
    view->FormatText = sourceName;
    return view;
  }

  std::unique_ptr<TComponent> form_;
  TkdReport* report = nullptr;
  MemoryDataSet* data = nullptr;
  TkdDBDataSet* source = nullptr;
  TkdPage* page = nullptr;
  TkdMemoView* memo = nullptr;
};
