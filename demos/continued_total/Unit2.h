// The second demo's main form: a "continues" text on output drawn while
// records remain, a "total" text on output drawn at the end of the data.
#pragma once

#include "demos/common/MainForm.h"

namespace Unit2 {

class TForm1 : public TDemoMainForm {
 public:
  TForm1() : TDemoMainForm("DemoFooter2.kdf") {}

  // "MemoSegue" is shown while records remain and "MemoTotale" once the data
  // set stands at its end; names are compared whole, case included. Both
  // flags are set every time, so each build starts afresh.
  void kdReport1DrawObject(TDrawnObject& View) override;
};

extern TForm1* Form1;

}  // namespace Unit2
