// Shared set-up for the tests of report objects, template pages and band
// building: a clean engine-wide build state around each test, a report with
// one A4 page, and helpers that place objects on a page.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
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
#include "engine/model/SubReportView.h"
#include "engine/model/View.h"

// A data source that notes when its runs start and finish.
class LoggingSource : public TkdDataset {
 public:
  LoggingSource(const AnsiString& name, std::vector<std::string>* log, TComponent* owner = nullptr)
      : TkdDataset(owner), log_(log) {
    SetName(name);
  }
  void StartRun() override {
    ++Started;
    if (log_) log_->push_back("start " + Name());
    if (FailOnStart) throw Exception("avvio fallito");
  }
  void FinishRun() override {
    ++Finished;
    if (log_) log_->push_back("finish " + Name());
  }
  int Started = 0;
  int Finished = 0;
  bool FailOnStart = false;

 private:
  std::vector<std::string>* log_;
};

class BuildStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineGlobals();
    ResetBuildState();
    report_ = std::make_unique<TkdReport>();
    Engine().CurrentReport = report_.get();
  }
  void TearDown() override {
    report_.reset();
    form_.reset();
    ResetBuildState();
  }
  static void ResetBuildState() {
    ResetEngineBuildState();
    Engine().LoadedVersion = 29;
  }

  // Replaces the report by one that a form owns, as on an application's form.
  void UseReportOnForm() {
    report_.reset();
    form_ = std::make_unique<TComponent>();
    report_ = std::make_unique<TkdReport>(form_.get());
    Engine().CurrentReport = report_.get();
  }

  TkdPages& Pages() { return *report_->Pages; }
  TkdPage& Page(int i = 0) { return *report_->Pages->Pages(i); }

  TkdBandView* AddBand(TkdPage& page, int kind, int top, int height, const AnsiString& formatText = "") {
    auto* band = page.Objects.Add(std::make_unique<TkdBandView>(report_.get()));
    band->BorderLines = uint16_t(kind);
    band->Top = top;
    band->Height = height;
    band->FormatText = formatText;
    return band;
  }
  // A table band: its extent is horizontal.
  TkdBandView* AddTableBand(TkdPage& page, int kind, int left, int width, const AnsiString& formatText = "") {
    TkdBandView* band = AddBand(page, kind, 0, 0, formatText);
    band->Left = left;
    band->Width = width;
    return band;
  }
  TkdMemoView* AddMemo(TkdPage& page, int left, int top, int width = 50, int height = 20) {
    auto* memo = page.Objects.Add(std::make_unique<TkdMemoView>(report_.get()));
    memo->Left = left;
    memo->Top = top;
    memo->Width = width;
    memo->Height = height;
    return memo;
  }
  TkdSubReportView* AddSubReport(TkdPage& page, int subPage, int left = 0, int top = 0) {
    auto* subReport = page.Objects.Add(std::make_unique<TkdSubReportView>(report_.get()));
    subReport->SubPage = subPage;
    subReport->Left = left;
    subReport->Top = top;
    subReport->Width = 100;
    subReport->Height = 30;
    return subReport;
  }
  LoggingSource* AddSource(const AnsiString& name) {
    auto held = std::make_unique<LoggingSource>(name, &log_);
    auto* source = held.get();
    report_->DataSources->AddObject(name, std::move(held));
    return source;
  }

  // The bands of one kind's chain, head first.
  static std::vector<TkdBand*> Chain(const TkdPage& page, int kind) {
    std::vector<TkdBand*> chain;
    for (TkdBand* b = page.Bands[size_t(kind)]; b; b = b->NextBand) chain.push_back(b);
    return chain;
  }
  static std::vector<TkdView*> ObjectsOf(const TkdBand& band) {
    return std::vector<TkdView*>(band.Objects.begin(), band.Objects.end());
  }

  // Declared before the report: a report on a form goes first.
  std::unique_ptr<TComponent> form_;
  std::unique_ptr<TkdReport> report_;
  std::vector<std::string> log_;
};
