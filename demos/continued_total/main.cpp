// VortaFooterDemo2
#include "demos/common/DemoReport.h"
#include "demos/common/Program.h"
#include "demos/continued_total/Unit2.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [] {
    StartReportEngine();
    // The report component is in place before the form's OnCreate loads
    // the template.
    auto form = std::make_unique<Unit2::TForm1>();
    AttachDemoReport(*form);
    form->AfterConstruction();
    Unit2::Form1 = form.get();
    return std::unique_ptr<TForm>(std::move(form));
  });
}
