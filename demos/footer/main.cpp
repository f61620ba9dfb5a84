// VortaFooterDemo
#include "demos/common/DemoReport.h"
#include "demos/common/Program.h"
#include "demos/footer/Unit1.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [] {
    StartReportEngine();
    // The report component is in place before the form's OnCreate loads
    // the template.
    auto form = std::make_unique<Unit1::TForm1>();
    AttachDemoReport(*form);
    form->AfterConstruction();
    Unit1::Form1 = form.get();
    return std::unique_ptr<TForm>(std::move(form));
  });
}
