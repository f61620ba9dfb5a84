#include "engine/model/SubReportView.h"

#include "engine/model/Pages.h"
#include "engine/core/ReportHost.h"

TkdSubReportView::TkdSubReportView(TkdReportHost* report) : TkdView(report, "SubReport") { ObjectKind = okSubReport; }

TkdSubReportView::~TkdSubReportView() {
  if (PageDeleted || !FreedByPage) return;
  PageDeleted = 1;
  TkdPages* pages = OwnerReport ? OwnerReport->TemplatePages() : nullptr;
  if (!pages || SubPage < 0 || SubPage >= pages->Count()) return;
  try {
    pages->Delete(SubPage, this);
  } catch (...) {
    // Freeing pages swallows its own failures; nothing may leave a destructor.
  }
}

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
