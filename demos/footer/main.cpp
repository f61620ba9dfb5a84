// VortaFooterDemo
#include "demos/common/Program.h"
#include "demos/footer/Unit1.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [] {
    auto form = CreateForm<Unit1::TForm1>();
    Unit1::Form1 = form.get();
    return std::unique_ptr<TForm>(std::move(form));
  });
}
