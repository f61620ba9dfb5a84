#include "engine/model/BandView.h"

TkdBandView::TkdBandView(TkdReport* report) : TkdView(report, "Band") {
  ObjectKind = okBand;
  DisplayFormat = 0;
}
