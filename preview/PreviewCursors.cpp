/*
 * Paints the preview's cursors as 32 by 32 pixmaps at run time, each with its hot spot at the
 * centre. Hands are white shapes merged into one black outline. Arrow cursors are black arrow
 * heads with a centre dot over a 3-pixel white halo, so they show on both the grey background and
 * white pages. Load and Free walk the consecutive slots HAND_FLAT to MOVE_SW in and out of the
 * screen's cursor table.
 */
#include "preview/PreviewCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

#include "platform/forms/Application.h"

namespace {

constexpr int kSide = 32;
constexpr QPointF kCentre(15.5, 15.5);

// A filled arrow head pointing along angle (degrees, 0 = east, counter-
// clockwise), its tip at distance reach from the centre.
QPolygonF ArrowHead(double angle, double reach) {
  // Screen y grows downwards, so the sine is negated and 90 points up. Example: angle 90 with
  // reach 14 gives the tip (15.5, 1.5), a base 7 pixels back at (15.5, 8.5) and corners 5 pixels
  // to either side.
  const double a = angle * M_PI / 180;
  const QPointF dir(std::cos(a), -std::sin(a));
  const QPointF side(-dir.y(), dir.x());
  const QPointF tip = kCentre + dir * reach;
  const QPointF base = tip - dir * 7;
  return QPolygonF({tip, base + side * 5, base - side * 5});
}

void StrokeAndFill(QPainter& p, const QPainterPath& path) {
  // The wide white stroke is drawn first and the black fill over it, leaving only a white rim
  // outside the black.
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::black);
  p.drawPath(path);
}

// An open or closed hand: palm and fingers as rounded shapes.
QPixmap Hand(bool closed) {
  QPixmap pm(kSide, kSide);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(8, 14, 16, 13), 4, 4);
  const double fingerTop = closed ? 10 : 4;
  // A finger's height shrinks as its top drops, so every finger ends at y 18, inside the palm that
  // starts at 14.
  for (int i = 0; i < 4; ++i) path.addRoundedRect(QRectF(8 + i * 4, fingerTop, 3.5, 14 - (fingerTop - 4)), 1.7, 1.7);
  path.addRoundedRect(QRectF(closed ? 5 : 3, closed ? 15 : 12, 6, 3.5), 1.7, 1.7);  // thumb
  path.setFillRule(Qt::WindingFill);
  p.setPen(QPen(Qt::black, 1.2));
  p.setBrush(Qt::white);
  // simplified() merges the overlapping rounded rects into one outline, so no lines are drawn
  // where the fingers meet the palm.
  p.drawPath(path.simplified());
  return pm;
}

QPixmap Arrows(std::initializer_list<double> angles, bool dot) {
  QPixmap pm(kSide, kSide);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  for (double a : angles) path.addPolygon(ArrowHead(a, 14));
  if (dot) path.addEllipse(kCentre, 3, 3);
  path.setFillRule(Qt::WindingFill);
  StrokeAndFill(p, path);
  return pm;
}

}  // namespace

QCursor MakePreviewCursor(int slot) {
  switch (slot) {
    // The hot spot (15, 15) is the pixel that holds kCentre.
    case HAND_FLAT: return QCursor(Hand(false), 15, 15);
    case HAND_GRAB: return QCursor(Hand(true), 15, 15);
    case MOVE_ALL: return QCursor(Arrows({90, 270, 0, 180}, true), 15, 15);
    case MOVE_N: return QCursor(Arrows({90}, true), 15, 15);
    case MOVE_S: return QCursor(Arrows({270}, true), 15, 15);
    case MOVE_E: return QCursor(Arrows({0}, true), 15, 15);
    case MOVE_W: return QCursor(Arrows({180}, true), 15, 15);
    case MOVE_NE: return QCursor(Arrows({45}, true), 15, 15);
    case MOVE_NW: return QCursor(Arrows({135}, true), 15, 15);
    case MOVE_SE: return QCursor(Arrows({315}, true), 15, 15);
    case MOVE_SW: return QCursor(Arrows({225}, true), 15, 15);
    default: return QCursor(Qt::ArrowCursor);
  }
}

void LoadPreviewCursors() {
  for (int slot = HAND_FLAT; slot <= MOVE_SW; ++slot) Screen().SetCursor(slot, MakePreviewCursor(slot));
}

void FreePreviewCursors() {
  for (int slot = HAND_FLAT; slot <= MOVE_SW; ++slot) Screen().RemoveCursor(slot);
}
