/*
 * Keeps ten tool buttons in step with a data set through a data link: every link event recomputes
 * which buttons are enabled, and a click runs the matching data-set call. Buttons are built in
 * TNavigateBtn order, so index i of kHints, buttons_ and the enabled table in UpdateButtons name
 * the same button.
 */
#include "platform/forms/DBNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/forms/Application.h"

// Every event the link reports ends in UpdateButtons, so the buttons follow opening, editing,
// changes and each cursor move.
class TDBNavigator::Link : public TDataLink {
 public:
  explicit Link(TDBNavigator* nav) : nav_(nav) {}

 protected:
  void ActiveChanged() override { nav_->UpdateButtons(); }
  void EditingChanged() override { nav_->UpdateButtons(); }
  void DataSetChanged() override { nav_->UpdateButtons(); }
  void DataSetScrolled(int) override { nav_->UpdateButtons(); }

 private:
  TDBNavigator* nav_;
};

namespace {

// Tooltips indexed by TNavigateBtn value, in the enum's order.
const char* const kHints[10] = {
    "Primo record",     "Record precedente", "Record successivo",  "Ultimo record",     "Inserisci record",
    "Elimina record",   "Modifica record",   "Conferma modifiche", "Annulla modifiche", "Aggiorna dati",
};

// The buttons' pictures, drawn rather than shipped: arrows to move, a plus,
// a minus, a caret, a tick, a cross and a circling arrow.
QIcon Glyph(TNavigateBtn b) {
  // A 16 by 16 transparent pixmap with one black pen and brush. left(x) is a triangle with its tip
  // at (x, 8) and its base 5 pixels to the right, spanning y 3.5 to 12.5; right(x) mirrors it.
  // nbFirst is a bar at x 4 and a triangle from 6 to 11.
  const int s = 16;
  QPixmap pm(s, s);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0, 0, 0);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(ink);
  auto left = [&](qreal x) { p.drawPolygon(QPolygonF({QPointF(x, 8), QPointF(x + 5, 3.5), QPointF(x + 5, 12.5)})); };
  auto right = [&](qreal x) { p.drawPolygon(QPolygonF({QPointF(x + 5, 8), QPointF(x, 3.5), QPointF(x, 12.5)})); };
  switch (b) {
    case nbFirst: p.drawLine(QPointF(4, 3.5), QPointF(4, 12.5)); left(6); break;
    case nbPrior: left(5.5); break;
    case nbNext: right(5.5); break;
    case nbLast: right(5); p.drawLine(QPointF(12, 3.5), QPointF(12, 12.5)); break;
    case nbInsert: p.drawLine(QPointF(8, 3), QPointF(8, 13)); p.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
    case nbDelete: p.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
    case nbEdit: p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(3.5, 11), QPointF(12.5, 11)})); break;
    case nbPost:
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
      break;
    case nbCancel: p.drawLine(QPointF(4, 4), QPointF(12, 12)); p.drawLine(QPointF(12, 4), QPointF(4, 12)); break;
    case nbRefresh: {
      p.setBrush(Qt::NoBrush);
      QPainterPath arc;
      // The arc starts at the top and sweeps 270 degrees, leaving the upper right quarter open;
      // the arrowhead drawn next sits at its start.
      arc.arcMoveTo(QRectF(3, 3, 10, 10), 90);
      arc.arcTo(QRectF(3, 3, 10, 10), 90, 270);
      p.drawPath(arc);
      p.setBrush(ink);
      p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(11, 3), QPointF(8, 5.5)}));
      break;
    }
  }
  return QIcon(pm);
}

}  // namespace

TDBNavigator::TDBNavigator(TComponent* owner, QWidget* parent) : QWidget(parent), TComponent(owner, parent == nullptr), link_(std::make_unique<Link>(this)) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  for (int i = 0; i < 10; ++i) {
    auto* btn = new QToolButton(this);
    auto b = TNavigateBtn(i);
    btn->setIcon(Glyph(b));
    btn->setToolTip(QString::fromLatin1(kHints[i]));
    btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // No focus: a click leaves the keyboard focus where it was.
    btn->setFocusPolicy(Qt::NoFocus);
    QObject::connect(btn, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
    lay->addWidget(btn);
    buttons_[size_t(i)] = btn;
  }
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() { link_->SetDataSource(nullptr); }

TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* ds) {
  // Free notifications move from the old data source to the new one, so Notification hears when
  // the one in use is destroyed.
  if (TDataSource* old = link_->DataSource()) RemoveFreeNotification(old);
  link_->SetDataSource(ds);
  if (ds) FreeNotification(ds);
  UpdateButtons();
}

void TDBNavigator::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  // The data source being freed: the navigator lets go of it, and with no data set every button is
  // disabled.
  if (op == opRemove && c == link_->DataSource()) SetDataSource(nullptr);
}

void TDBNavigator::UpdateButtons() {
  TDataSet* ds = link_->DataSet();
  // An active link without a data set counts as closed, and while closed every button is off,
  // Refresh included.
  const bool active = link_->Active() && ds;
  // On the first record First and Prior are off, on the last Next and Last; Delete is off when
  // both hold, as in an empty data set.
  const bool up = active && !ds->Bof();
  const bool down = active && !ds->Eof();
  const bool canModify = active && ds->CanModify();
  const bool editing = link_->Editing();
  // In button order: first prior next last insert delete edit post cancel refresh.
  const bool enabled[] = {up, up, down, down, canModify, canModify && !(ds->Bof() && ds->Eof()),
                          canModify && !editing, canModify && editing, canModify && editing, active};
  // Called for every record a report build walks through: a button whose
  // state stays is left alone.
  for (size_t b = nbFirst; b <= nbRefresh; ++b)
    if (buttons_[b]->testAttribute(Qt::WA_ForceDisabled) == enabled[b]) buttons_[b]->setEnabled(enabled[b]);
}

void TDBNavigator::BtnClick(TNavigateBtn b) {
  TDataSet* ds = link_->DataSet();
  // Nothing happens without an open data set, even when called directly on a button that looks
  // enabled.
  if (!ds || !link_->Active()) return;
  Application().HandleExceptions([&] {
    switch (b) {
      case nbFirst: ds->First(); break;
      case nbPrior: ds->Prior(); break;
      case nbNext: ds->Next(); break;
      case nbLast: ds->Last(); break;
      case nbInsert: ds->Insert(); break;
      case nbDelete:
        // With ConfirmDelete off the record is deleted at once; otherwise only an OK answer
        // deletes it.
        if (!ConfirmDelete || Ui().MessageBox(DataMessages::DeleteRecordQuestion, DataMessages::ConfirmCaption,
                                              MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
          ds->Delete();
        break;
      case nbEdit: ds->Edit(); break;
      case nbPost: ds->Post(); break;
      case nbCancel: ds->Cancel(); break;
      case nbRefresh: ds->Refresh(); break;
    }
  });
}
