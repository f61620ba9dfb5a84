// Shared set-up of the band printing and page builder tests: a report whose
// build state is prepared as the build driver prepares it, counted data
// sources, and a log of every object drawn, taken from OnDrawObject while the
// object stands at its place on the prepared page.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/fill/FillState.h"
#include "bands_fixture.h"
#include "engine/fill/BandPrinting.h"
#include "engine/fill/PageBuilder.h"
#include "engine/pages/PreparedPages.h"

// One object drawn: its name, the prepared page, its place and size.
struct DrawnObject {
  std::string name;
  int page;
  int left;
  int top;
  int height;
  bool operator==(const DrawnObject&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const DrawnObject& d) {
  return os << d.name << "@" << d.page << "(" << d.left << "," << d.top << " h" << d.height << ")";
}

class PageBuildTest : public BuildStateTest {
 protected:
  void SetUp() override {
    BuildStateTest::SetUp();
    drawn_.clear();
    lineNo_.clear();
    current_.clear();
    bandEvents_.clear();
    hide_.clear();
    EngineState& e = Engine();
    e.MasterReport = report_.get();
    e.RenderMode = 1;
    report_->ShowProgress = false;
    report_->OnDrawObject = [this](TkdView* view) {
      if (hide_.count(view->Name)) view->Visible = 0;
      if (auto* memo = dynamic_cast<TkdCustomMemoView*>(view); memo && memo->RenderPass == rpMeasure) return;
      if (view->ObjectKind == okBand) {
        bandEvents_.push_back("draw " + view->Name);
        return;
      }
      const TkdBand* band = Engine().CurrentBand;
      drawn_.push_back({view->Name, Engine().PageNo, view->Left, view->Top, view->Height});
      lineNo_.push_back(band ? band->LineNo : -1);
      current_.push_back(Engine().CurrentPage ? Engine().CurrentPage->CurrentNo : -1);
    };
    report_->OnDrawedObject = [this](TkdView* view) {
      if (view->ObjectKind == okBand) bandEvents_.push_back("drawed " + view->Name);
    };
  }
  void TearDown() override {
    Engine().CurrentCanvas = nullptr;
    BuildStateTest::TearDown();
  }

  // A source of count records (a counted run).
  LoggingSource* CountedSource(const AnsiString& name, int count) {
    LoggingSource* source = AddSource(name);
    source->RangeEnd = reCount;
    source->RangeEndCount = count;
    return source;
  }
  TkdBandView* Band(TkdPage& page, int kind, int top, int height, const AnsiString& name,
                    const AnsiString& source = "") {
    TkdBandView* band = AddBand(page, kind, top, height, source);
    band->Name = name;
    return band;
  }
  TkdMemoView* Memo(TkdPage& page, const AnsiString& name, int left, int top, int width = 50, int height = 20) {
    TkdMemoView* memo = AddMemo(page, left, top, width, height);
    memo->Name = name;
    return memo;
  }

  // One build pass of the report's pages as the build driver runs it: the
  // bands of every page, FormPage of every page that is no sub-report, the
  // open pages closed, the bands freed.
  void Build() {
    EngineState& e = Engine();
    Pages().CreateBands();
    topEdge_ = Page().TopEdge();
    bottomEdge_ = Page().BottomEdge();
    for (int i = 0; i < Pages().Count() && !report_->Terminated; ++i) {
      TkdPage& page = Page(i);
      if (page.UsedAsSubReport) continue;
      e.CurrentPage = &page;
      e.TemplatePageNo = i;
      FillState().ContinueOnPrevPage = page.ContinuePrevPage ? 1 : 0;
      FormPage(page);
      --e.PageNo;
      const bool nextContinues = i + 1 < Pages().Count() && Page(i + 1).ContinuePrevPage;
      if (!nextContinues) {
        for (int p = e.PageNo; p < report_->EMFPages->Count(); ++p) report_->EMFPages->Pages(p)->CloseRecording();
        e.PageNo = report_->EMFPages->Count();
        e.CurrentCanvas = nullptr;
      }
    }
    Pages().FreeBands();
  }

  int PreparedCount() const { return report_->EMFPages->Count(); }
  std::vector<std::string> DrawnNames() const {
    std::vector<std::string> names;
    for (const DrawnObject& d : drawn_) names.push_back(d.name);
    return names;
  }
  const DrawnObject* Find(const std::string& name, int occurrence = 0) const {
    for (const DrawnObject& d : drawn_)
      if (d.name == name && occurrence-- == 0) return &d;
    return nullptr;
  }

  std::vector<DrawnObject> drawn_;
  std::vector<int> lineNo_;
  std::vector<int> current_;
  std::vector<std::string> bandEvents_;
  std::map<std::string, int> hide_;
  int topEdge_ = 0;
  int bottomEdge_ = 0;
};
