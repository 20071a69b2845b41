/*
 * Draws the agent's icons with QPainter, for use where the desktop theme has none. Each of the
 * three 23-pixel menu pictures (globe, database, cog) is made by drawnPicture from a drawing
 * lambda. The globe and the database share arrowDown for their arrow. menu() offers the pictures
 * as fallbacks to named theme icons in a fixed order, and tray() gathers the tray picture at
 * several sizes into one icon.
 */
#include "agent/shell/agentpictures.h"

#include "platform/drawnpicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// The tip is the arrow's lowest point: the head is 10 wide and 5 high above it, and the shaft 4
// wide reaches 10 above the tip. The outline is a darker shade of the fill.
void arrowDown(QPainter& p, QPointF tip, const QColor& color) {
  QPainterPath arrow;
  arrow.moveTo(tip);
  arrow.lineTo(tip + QPointF(-5, -5));
  arrow.lineTo(tip + QPointF(-2, -5));
  arrow.lineTo(tip + QPointF(-2, -10));
  arrow.lineTo(tip + QPointF(2, -10));
  arrow.lineTo(tip + QPointF(2, -5));
  arrow.lineTo(tip + QPointF(5, -5));
  arrow.closeSubpath();
  p.setPen(color.darker(150));
  p.setBrush(color);
  p.drawPath(arrow);
}

// A globe with an arrow: pages come in.
QPixmap collect() {
  return drawnPicture(23, [](QPainter& p) {
    p.setPen(QColor(0x21, 0x42, 0x8f));
    p.setBrush(QColor(0x6f, 0xa8, 0xdc));
    p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5.5, 1.5, 7, 15));
    p.drawLine(QPointF(1.5, 9), QPointF(16.5, 9));
    // The tip at (16.5, 21.5) puts the arrow below the globe, at its lower right.
    arrowDown(p, QPointF(16.5, 21.5), QColor(0x3c, 0xb0, 0x3c));
  });
}

// A database with an arrow: records go in.
QPixmap transfer() {
  return drawnPicture(23, [](QPainter& p) {
    const QColor body(0xe0, 0xa8, 0x40);
    p.setPen(body.darker(170));
    p.setBrush(body);
    p.drawRect(QRectF(6.5, 7.5, 13, 11));
    p.drawEllipse(QRectF(6.5, 15, 13, 6));
    p.setPen(Qt::NoPen);
    // This pen-less rectangle, just inside the body, covers the upper arc of the bottom ellipse
    // and the rectangle's own lower edge. Only the sides and the lower curve stay outlined.
    p.drawRect(QRectF(7, 8, 12, 10));
    p.setPen(body.darker(170));
    p.setBrush(body.lighter(130));
    p.drawEllipse(QRectF(6.5, 4.5, 13, 6));
    // The arrow sits on the left edge of the body, with its tip at mid-height.
    arrowDown(p, QPointF(6.5, 12.5), QColor(0x3c, 0x78, 0xd8));
  });
}

// A cog: the settings.
QPixmap settings() {
  return drawnPicture(23, [](QPainter& p) {
    // The origin moves to the cog's centre so that every tooth can be drawn at the same place and
    // turned into position.
    p.translate(11.5, 11.5);
    p.setPen(QColor(0x50, 0x50, 0x58));
    p.setBrush(QColor(0xa0, 0xa4, 0xb0));
    // Eight turns of 45° make a full 360°, so the painter ends up back at its starting angle.
    for (int i = 0; i < 8; ++i) {
      p.drawRoundedRect(QRectF(-2, -10.5, 4, 5), 1, 1);
      p.rotate(45);
    }
    // The body is drawn after the teeth, so its radius of 7 covers their inner ends, which reach
    // in to 5.5 from the centre.
    p.drawEllipse(QRectF(-7, -7, 14, 14));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(-3, -3, 6, 6));
  });
}

QPixmap trayPicture(int size) {
  return drawnPicture(size, [size](QPainter& p) {
    // The picture is drawn on a 32-unit grid scaled to the requested size. For example, at 16 the
    // scale is 0.5, so the 4-wide pen of the V is 2 pixels.
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient fill(0, 0, 0, 32);
    fill.setColorAt(0, QColor(0x3f, 0x7f, 0xd9));
    fill.setColorAt(1, QColor(0x1d, 0x4a, 0x9a));
    p.setPen(QColor(0x12, 0x30, 0x66));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QPainterPath v;
    v.moveTo(7, 8);
    v.lineTo(16, 25);
    v.lineTo(25, 8);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
  });
}

} // namespace

// Each entry takes the theme icon of that name and falls back to the drawn picture. TrayMenu picks
// the icons by index 0, 1 and 2, so the order matters. Each call draws all three pictures again.
QList<QIcon> AgentPictures::menu() {
  return {QIcon::fromTheme(QStringLiteral("emblem-downloads"), QIcon(collect())),
          QIcon::fromTheme(QStringLiteral("document-import"), QIcon(transfer())),
          QIcon::fromTheme(QStringLiteral("preferences-system"), QIcon(settings()))};
}

QIcon AgentPictures::tray() {
  QIcon icon;
  // Several sizes let the tray pick the one nearest its own size instead of scaling a single
  // picture.
  for (int size : {16, 22, 32, 48})
    icon.addPixmap(trayPicture(size));
  return icon;
}
