// The first demo program's main form started on the demo records as a user
// starts it: its template and a "Demo.xml" of the records in the program's
// folder, the report component on the form, the form shown with its grid and
// navigator over the records.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>

#include "demos/common/DemoReport.h"
#include "demos/footer/Unit1.h"
#include "engine/component/EngineGlobals.h"
#include "engine/component/Report.h"
#include "engine/model/Pages.h"
#include "engine/model/View.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"
#include "platform/system/Streams.h"
#include "tests/support/demo_records.h"

#ifndef VORTA_DEMO_TEMPLATE_DIR
#error "the folder of the demo templates is given by the build"
#endif

// The engine must be up (StartEngine, with the standard preview's start-up
// when a preview is to be shown) before the form is made.
class DemoProgram {
 public:
  explicit DemoProgram(int records) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    const AnsiString folder = FromQString(dir_.path()) + "/";
    if (!QFile::copy(QStringLiteral(VORTA_DEMO_TEMPLATE_DIR "/DemoFooter.kdf"), dir_.filePath("DemoFooter.kdf")))
      throw std::runtime_error("the template DemoFooter.kdf is missing");
    WriteFileAtomic(folder + "Demo.xml", DemoDataFile(records));
    Application().SetExeFolderOverride(folder);
    form_ = std::make_unique<Unit1::TForm1>();
    report_ = AttachDemoReport(*form_);
    form_->AfterConstruction();
    if (form_->ClientDataSet1->RecordCount() != records) throw std::runtime_error("Demo.xml was not loaded");
    form_->show();
  }
  ~DemoProgram() {
    form_.reset();
    Application().SetExeFolderOverride("");
  }

  Unit1::TForm1& Form() { return *form_; }
  TkdReport& Report() { return *report_; }

  // The page footer as the first report of a run finds it: the program's
  // draw handler hides it for good once the records have run out.
  void ShowPageFooterAgain() {
    for (int p = 0; p < report_->Pages->Count(); ++p)
      for (TkdView* view : report_->Pages->Pages(p)->Objects)
        if (view->Name == "BandaFinePagina") view->Visible = 1;
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Unit1::TForm1> form_;
  TkdReport* report_ = nullptr;
};
