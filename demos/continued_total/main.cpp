// VortaFooterDemo2
#include "demos/common/Program.h"
#include "demos/continued_total/Unit2.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [] {
    auto form = CreateForm<Unit2::TForm1>();
    Unit2::Form1 = form.get();
    return std::unique_ptr<TForm>(std::move(form));
  });
}
