/*
 * Provides the first demo's draw handler, which hides the page-footer band at the end of the data.
 */
#include "demos/footer/Unit1.h"

namespace Unit1 {

TForm1* Form1 = nullptr;

void TForm1::kdReport1DrawObject(TDrawnObject& View) {
  if (View.Name() == "BandaFinePagina" && ClientDataSet1->Eof()) View.SetVisible(false);
}

}  // namespace Unit1
