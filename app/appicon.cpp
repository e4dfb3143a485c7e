/*
 * Paints the application icon at start-up. Every shape is given on a 32 by 32 grid, and the
 * painter scales it to the requested size. applicationIcon gathers several renderings into one
 * QIcon.
 */
#include "app/appicon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap applicationIconPixmap(int size) {
  QPixmap pixmap(size, size);
  // Without this the pixmap's corners, outside the rounded rectangle, would hold undefined pixels.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // At size 16 every coordinate is halved, at 48 it is multiplied by 1.5.
  painter.scale(size / 32.0, size / 32.0);

  // A night sky over a green hill with a vehicle's view cone: what the program renders.
  painter.setPen(QPen(QColor(20, 20, 60), 1.0));
  painter.setBrush(QColor(51, 51, 153));
  // The half-pixel offset puts the one-unit pen on pixel centres, so at 32 pixels the border is
  // sharp.
  painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 4, 4);

  QPainterPath hill;
  hill.moveTo(1, 31);
  hill.lineTo(1, 22);
  hill.cubicTo(8, 14, 16, 14, 22, 19);
  hill.cubicTo(25, 21, 28, 20, 31, 18);
  hill.lineTo(31, 31);
  hill.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(60, 150, 60));
  painter.drawPath(hill);

  QPainterPath cone;
  cone.moveTo(9, 17);
  cone.lineTo(28, 5);
  cone.lineTo(30, 12);
  cone.closeSubpath();
  painter.setBrush(QColor(180, 180, 100, 200));
  painter.drawPath(cone);

  painter.setBrush(QColor(230, 230, 230));
  // The disc sits on the cone's apex and is drawn last, so it covers the cone's tip.
  painter.drawEllipse(QPointF(9, 17), 3, 3);
  return pixmap;
}

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    icon.addPixmap(applicationIconPixmap(size));
  }
  return icon;
}
