/*
 * Constructs band objects, marking their kind and clearing display format.
 */
#include "engine/model/BandView.h"

TkdBandView::TkdBandView(TkdReportHost* report) : TkdView(report, "Band") {
  ObjectKind = okBand;
  DisplayFormat = 0;
}
