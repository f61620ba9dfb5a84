/*
 * Links a demo main form to a report component: AttachDemoReport creates the report under the
 * form, copies the form's report settings and routes the form's template-loading and Report-button
 * hooks to it. Each object about to be drawn is wrapped so the form's draw handler can read its
 * name and change its visibility. StartReportEngine starts the engine with the standard preview
 * and stops it when the application is about to quit.
 */
#include "demos/common/DemoReport.h"

#include <QCoreApplication>

#include "demos/common/MainForm.h"
#include "engine/component/EngineGlobals.h"
#include "engine/component/Report.h"
#include "engine/model/View.h"
#include "preview/StandardPreview.h"

namespace {

// A report object as the draw handlers see it: its name and visibility.
class TViewAsDrawn : public TDrawnObject {
 public:
  explicit TViewAsDrawn(TkdView& view) : view_(view) {}
  const AnsiString& Name() const override { return view_.Name; }
  // Any nonzero view flag counts as visible; SetVisible writes back only 1 or 0.
  bool Visible() const override { return view_.Visible != 0; }
  void SetVisible(bool visible) override { view_.Visible = visible ? 1 : 0; }

 private:
  TkdView& view_;
};

}  // namespace

void StartReportEngine() {
  StartEngine(StandardPreviewStartup());
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { StopEngine(); });
}

TkdReport* AttachDemoReport(TDemoMainForm& form) {
  auto* report = new TkdReport(&form);
  report->SetName("kdReport1");
  report->Title = TDemoMainForm::ReportTitle;
  report->DisableDataSetControls = TDemoMainForm::ReportDisableDataSetControls;
  report->SetPixelsPerInch(96);
  report->OnDrawObject = [&form](TkdView* view) {
    // A null view never reaches the form's handler.
    if (!view) return;
    TViewAsDrawn drawn(*view);
    form.kdReport1DrawObject(drawn);
  };
  form.Report.LoadFromFile = [report](const AnsiString& fileName) { report->LoadFromFile(fileName); };
  form.Report.ShowReport = [report] { report->ShowReport(); };
  return report;
}
