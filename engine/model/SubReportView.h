// Sub-report objects: stand in a band and name another template page, which
// is printed at the object's place. Destroying one deletes the page it
// prints (and, through that page's own sub-report objects, theirs).
#pragma once

#include <cstdint>

#include "engine/model/View.h"

class TkdSubReportView : public TkdView {
 public:
  // Named SubReport followed by the first free number; names page 0.
  explicit TkdSubReportView(TkdReportHost* report);
  // When its page frees it (FreedByPage) and its target page is not already
  // gone, deletes that page from its own report's pages. While the report's
  // page list is cleared as a whole, or when SubPage names no page, nothing
  // is deleted.
  ~TkdSubReportView() override;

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

  // The target page has been deleted already (by this object or by the
  // page list).
  uint8_t PageDeleted = 0;
  // Index of the target page in the report's pages (0-based).
  int32_t SubPage = 0;
  // Set by the template page that frees the object. Only an object that
  // stood on a page deletes its target page: one never placed (a copy, a
  // scratch object) names page 0 or whatever it read, and takes nothing.
  uint8_t FreedByPage = 0;
};
