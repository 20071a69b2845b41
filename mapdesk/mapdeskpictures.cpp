/*
 * Draws each icon at run time through drawnPicture, on a 16- or 24-pixel square. drum draws the
 * database cylinder, scaled by 1.4 for the 24-pixel pictures, and grid draws the table. A value
 * the switch does not list gives an empty icon.
 */
#include "mapdesk/mapdeskpictures.h"

#include "platform/drawnpicture.h"

#include <QPainter>
#include <QPixmap>

#include <functional>

namespace {

// A database drum: an ellipse on top of a cylinder.
void drum(QPainter& p, const QColor& color, qreal scale) {
  // Scaling first keeps the coordinates below in 16-pixel units. At 1.4 the drum's right edge, 3.5
  // + 9 = 12.5, lands at 17.5 in a 24-pixel picture.
  p.scale(scale, scale);
  p.setPen(color.darker(170));
  p.setBrush(color);
  p.drawRect(QRectF(3.5, 4, 9, 8));
  p.drawEllipse(QRectF(3.5, 10, 9, 4));
  // The body is painted again without a pen. This hides the upper half of the bottom ellipse's
  // outline inside the cylinder, leaving only its lower curve.
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(4, 6, 8, 6));
  p.setPen(color.darker(170));
  p.setBrush(color.lighter(130));
  p.drawEllipse(QRectF(3.5, 2, 9, 4));
  // The transform is reset so the caller's later strokes, such as the cross or the plus, are drawn
  // in unscaled picture coordinates.
  p.resetTransform();
}

// The .5 offsets put one-pixel lines on pixel centres, so they come out sharp.
void grid(QPainter& p, const QColor& head) {
  p.setPen(QColor(0x50, 0x60, 0x70));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.setBrush(head);
  p.drawRect(QRectF(1.5, 2.5, 13, 3));
  p.drawLine(QPointF(6.5, 5.5), QPointF(6.5, 13.5));
  p.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
}

} // namespace

QIcon MapdeskPictures::picture(Picture which) {
  switch (which) {
  case Root:
    return drawnPicture(16, [](QPainter& p) {
      p.setPen(QColor(0x80, 0x60, 0x10));
      p.setBrush(QColor(0xf0, 0xc8, 0x50));
      p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1, 1);
      p.drawRoundedRect(QRectF(1.5, 2.5, 6, 3), 1, 1);
    });
  case Connection:
    return drawnPicture(16, [](QPainter& p) { drum(p, QColor(0x4f, 0x8f, 0xd0), 1); });
  case Unreachable:
    return drawnPicture(16, [](QPainter& p) {
      drum(p, QColor(0xa0, 0xa0, 0xa0), 1);
      p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2));
      p.drawLine(QPointF(8, 8), QPointF(15, 15));
      p.drawLine(QPointF(15, 8), QPointF(8, 15));
    });
  case Table:
    return drawnPicture(16, [](QPainter& p) { grid(p, QColor(0x6f, 0xa8, 0xdc)); });
  case Field:
    return drawnPicture(16, [](QPainter& p) {
      p.setPen(QColor(0x50, 0x60, 0x70));
      p.setBrush(QColor(0xe8, 0xf0, 0xf8));
      p.drawRect(QRectF(2.5, 5.5, 11, 5));
      p.setBrush(QColor(0x21, 0x42, 0x8f));
      p.drawRect(QRectF(4, 7, 4, 2));
    });
  case NewConnection:
    return drawnPicture(24, [](QPainter& p) {
      drum(p, QColor(0x4f, 0x8f, 0xd0), 1.4);
      p.setPen(QPen(QColor(0x20, 0x90, 0x20), 3));
      p.drawLine(QPointF(18, 13), QPointF(18, 23));
      p.drawLine(QPointF(13, 18), QPointF(23, 18));
    });
  case DeleteConnection:
    return drawnPicture(24, [](QPainter& p) {
      drum(p, QColor(0x4f, 0x8f, 0xd0), 1.4);
      p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 3));
      p.drawLine(QPointF(13, 13), QPointF(22, 22));
      p.drawLine(QPointF(22, 13), QPointF(13, 22));
    });
  case Properties:
    return drawnPicture(24, [](QPainter& p) {
      p.setPen(QColor(0x50, 0x60, 0x70));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 2.5, 15, 19));
      p.setPen(QColor(0x21, 0x42, 0x8f));
      for (int y = 7; y <= 17; y += 3)
        p.drawLine(QPointF(7.5, y + 0.5), QPointF(16.5, y + 0.5));
    });
  }
  return {};
}
