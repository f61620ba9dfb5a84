// Shared set-up of the build driver and showing tests: a report built for
// real through the page builder, a log of the events it raises, and a
// recorder in place of the message boxes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bands_fixture.h"
#include "engine/delivery/Export.h"
#include "engine/fill/Build.h"
#include "engine/pages/PreparedPages.h"
#include "engine/fill/ProgressForm.h"
#include "engine/core/Values.h"
#include "platform/forms/Application.h"

// The texts drawn on each prepared page, read back out of its metafile: one
// string per page, its runs top to bottom and left to right, a blank between
// two runs.
inline std::vector<std::string> PreparedPageTexts(const TkdEMFPages& pages) {
  std::vector<std::string> texts;
  for (int i = 0; i < pages.Count(); ++i) {
    TkdExportRuns runs;
    if (const TMetafile* metafile = pages.Pages(i)->Metafile.get()) CollectPageText(*metafile, runs);
    std::string text;
    for (const auto& [key, run] : runs) text += (text.empty() ? "" : " ") + run.Text;
    texts.push_back(text);
  }
  return texts;
}

class BuildDriverFixture : public BuildStateTest {
 protected:
  void SetUp() override {
    BuildStateTest::SetUp();
    auto ui = std::make_unique<RecordingUiServices>();
    ui_ = ui.get();
    previousUi_ = SetUiServices(std::move(ui));
    Engine().CurrentReport = nullptr;
    report_->ShowProgress = false;
    report_->OnBeginDoc = [this] { events_.push_back("begindoc"); };
    report_->OnBeginPage = [this](int pg) { events_.push_back("beginpage " + std::to_string(pg)); };
    report_->OnEndPage = [this](int pg) { events_.push_back("endpage " + std::to_string(pg)); };
    report_->OnEndDoc = [this] { events_.push_back("enddoc"); };
  }
  void TearDown() override {
    BuildStateTest::TearDown();
    SetUiServices(std::move(previousUi_));
  }

  // A source of count records.
  LoggingSource* Counted(const AnsiString& name, int count) {
    LoggingSource* source = AddSource(name);
    source->RangeEnd = reCount;
    source->RangeEndCount = count;
    return source;
  }
  // A page printing one prepared page per record of a counted source, with
  // a text object named memoName (holding text) in its master data band.
  TkdPage& PagePerRecord(int pageIndex, const AnsiString& source, int records, const AnsiString& memoName,
                         const AnsiString& text = "") {
    while (Pages().Count() <= pageIndex) Pages().Add();
    TkdPage& page = Page(pageIndex);
    Counted(source, records);
    TkdBandView* band = AddBand(page, bkMasterData, 200, 20, source);
    band->Name = "Band" + source;
    band->Options = boNewPage;
    TkdMemoView* memo = AddMemo(page, 10, 200);
    memo->Name = memoName;
    if (!text.empty()) memo->Lines.Add(text);
    return page;
  }

  LoggingSource* Source(const AnsiString& name) const {
    const TkdDataSourceList& sources = *report_->DataSources;
    return static_cast<LoggingSource*>(sources.Objects(sources.IndexOf(name)));
  }

  TProgressForm& Form() { return *Engine().ProgressForm; }

  RecordingUiServices* ui_ = nullptr;
  std::unique_ptr<UiServices> previousUi_;
  std::vector<std::string> events_;
};
