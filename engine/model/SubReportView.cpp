/*
 * Copies, loads and saves sub-report objects, handling the base view fields first and SubPage
 * after them, so load and save keep the same order.
 */
#include "engine/model/SubReportView.h"

// ObjectKind is the tag the template writer stores ahead of this object's record.
TkdSubReportView::TkdSubReportView(TkdReportHost* report) : TkdView(report, "SubReport") { ObjectKind = okSubReport; }

void TkdSubReportView::Assign(const TkdView& source) {
  const auto* other = dynamic_cast<const TkdSubReportView*>(&source);
  if (!other) throw EInvalidCast(SysMessages::InvalidCast);
  TkdView::Assign(source);
  SubPage = other->SubPage;
}

void TkdSubReportView::LoadFromStream(TStream& stream) {
  TkdView::LoadFromStream(stream);
  stream.ReadPlain(SubPage);
}

void TkdSubReportView::SaveToStream(TStream& stream) const {
  TkdView::SaveToStream(stream);
  stream.WriteValue(SubPage);
}
