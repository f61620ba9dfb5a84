/*
 * Sets up a new band object: kind okBand, display format 0.
 */
#include "engine/BandView.h"

TkdBandView::TkdBandView(TkdReport* report) : TkdView(report, "Band") {
  ObjectKind = okBand;
  DisplayFormat = 0;
}
