/*
 * Provides the second demo's draw handler, which shows the continued or total text depending on
 * whether the data set is at its end.
 */
#include "demos/continued_total/Unit2.h"

namespace Unit2 {

TForm1* Form1 = nullptr;

void TForm1::kdReport1DrawObject(TDrawnObject& View) {
  if (View.Name() == "MemoSegue")
    View.SetVisible(!ClientDataSet1->Eof());
  else if (View.Name() == "MemoTotale")
    View.SetVisible(ClientDataSet1->Eof());
}

}  // namespace Unit2
