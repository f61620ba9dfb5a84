/*
 * A preview window that draws prepared pages, shown either modally in a local event loop on the
 * caller's report or non-modally on a private copy. The copy is made by saving the pages to a
 * memory stream and loading them into a new report from NewReport, so the window keeps pages of
 * its own. Hiding runs DoHide, except when minimised or re-shown by ShowPreparedPages: DoHide
 * calls OnHide, quits the modal loop, drops the copy, unlists the window from the engine's
 * PreviewList and deletes it later.
 */
#include "engine/delivery/Preview.h"

#include <QEventLoop>
#include <QHideEvent>
#include <QPointer>
#include <algorithm>

#include "engine/core/ReportHost.h"
#include "engine/pages/PreparedPages.h"
#include "platform/graphics/PainterDevice.h"

TkdPreview::TkdPreview(TComponent* owner) : TForm(owner) {}

TkdPreview::~TkdPreview() {
  auto& list = Engine().PreviewList;
  // Erase-remove drops every entry for this window, so the engine never keeps a pointer to a
  // destroyed preview.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // A modal loop still running is quit so that ShowModal's exec returns.
  if (modalLoop_) modalLoop_->quit();
}

void TkdPreview::DrawPage(TDeviceContext* dc, int pageIndex, const TRect& rect) {
  if (!Report || !dc) return;
  const TkdPreparedPage* page = Report->PreparedPages()->Pages(pageIndex);
  if (!page->Metafile) return;
  auto* device = dynamic_cast<TPainterDevice*>(dc);
  if (!device || !device->Painter()) return;
  // The rectangle is in the device's logical units; the painter is driven in
  // device pixels.
  device->PreparePainter();
  const TRect r = dc->LPtoDP(rect);
  QPainter* painter = device->Painter();
  painter->save();
  painter->resetTransform();
  // The transform is reset so the logical mapping is not applied a second time on top of the
  // converted rectangle.
  page->Metafile->Play(*painter, QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
  painter->restore();
}

void TkdPreview::ShowPreparedPages(TkdReportHost* report) {
  if (isVisible()) {
    // Taken down for the new showing only: it stays listed and alive.
    hiding_ = true;
    hide();
    hiding_ = false;
  }
  // ModalFlag also decides whether DoHide later drops Report.
  ModalFlag = report->ModalPreview;
  if (ModalFlag) {
    Report = report;
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    setWindowState(Qt::WindowMaximized);
    ShowModal();
    return;
  }
  CopyStream = std::make_unique<TMemoryStream>();
  report->PreparedPages()->SaveToStream(*CopyStream);
  std::unique_ptr<TkdReportHost> copy = report->NewReport(Owner());
  CopyStream->SetPosition(0);
  copy->PreparedPages()->LoadFromStream(*CopyStream);
  CopyStream.reset();
  privateCopy_ = std::move(copy);
  Report = privateCopy_.get();
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowState(Qt::WindowMaximized);
  ShowNonModal();
}

void TkdPreview::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  show();
  // A window that did not appear would never be hidden, and the loop would then never end.
  if (!isVisible()) return;
  QEventLoop loop;
  modalLoop_ = &loop;
  // The window may be destroyed while the loop runs (shut-down).
  QPointer<TkdPreview> self(this);
  loop.exec();
  // After a shut-down that destroyed the window, no member may be touched.
  if (self) modalLoop_ = nullptr;
}

void TkdPreview::ShowNonModal() { show(); }

// deleteLater defers the delete to the event loop, so hideEvent and DoHide finish on a live
// object.
void TkdPreview::Release() { deleteLater(); }

void TkdPreview::hideEvent(QHideEvent* event) {
  TForm::hideEvent(event);
  // Minimising is not hiding for the engine.
  if (event->spontaneous() || hiding_) return;
  DoHide();
}

void TkdPreview::DoHide() {
  if (OnHide) OnHide(this);
  if (modalLoop_) modalLoop_->quit();
  // A modal preview borrows the caller's report and leaves it; a non-modal one frees its own copy.
  if (!ModalFlag) {
    Report = nullptr;
    privateCopy_.reset();
  }
  auto& list = Engine().PreviewList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  Release();
}

void SetPreviewClass(TkdPreviewClass previewClass) { Engine().PreviewClass = std::move(previewClass); }
