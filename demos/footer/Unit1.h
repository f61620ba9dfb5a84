// The first demo's main form: hides the page-footer band once the records
// have run out.
#pragma once

#include "demos/common/MainForm.h"

namespace Unit1 {

class TForm1 : public TDemoMainForm {
 public:
  TForm1() : TDemoMainForm("DemoFooter.kdf") {}

  // The object named exactly "BandaFinePagina" (the page footer) is hidden
  // when it is about to be drawn with the data set at its end. Nothing shows
  // it again: it stays hidden for the rest of the build and for later
  // reports of the same run.
  void kdReport1DrawObject(TDrawnObject& View) override;
};

extern TForm1* Form1;

}  // namespace Unit1
