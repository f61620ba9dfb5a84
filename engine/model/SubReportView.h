// Sub-report objects: stand in a band and name another template page, which
// is printed at the object's place. The template page that frees one has
// the page it prints deleted (and, through that page's own sub-report
// objects, theirs): see TkdPage::DeleteObject.
#pragma once

#include <cstdint>

#include "engine/model/View.h"

class TkdSubReportView : public TkdView {
 public:
  // Named SubReport followed by the first free number; names page 0.
  explicit TkdSubReportView(TkdReportHost* report);

  // The base fields, then SubPage. The source must be a sub-report object:
  // any other kind raises EInvalidCast and nothing is copied.
  void Assign(const TkdView& source) override;
  // Sub-report objects are printed through their page; their design look is
  // a designer's business, so nothing is drawn here.
  void Draw(TCanvas* canvas) override {}
  // The base record, then SubPage as a 32-bit integer (a short read leaves
  // it as it was). PageDeleted is not stored.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // The target page has been deleted already (for this object, or by the
  // page list), or is not to be: an object freed off a page deletes nothing
  // more then.
  uint8_t PageDeleted = 0;
  // Index of the target page in the report's pages (0-based).
  int32_t SubPage = 0;
};
