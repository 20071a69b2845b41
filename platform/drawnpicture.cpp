/*
 * Paints a caller's drawing, antialiased, onto a new transparent square pixmap.
 */
#include "platform/drawnpicture.h"

QPixmap drawnPicture(int size, const std::function<void(QPainter&)>& paint) {
  QPixmap pm(size, size);
  // A new pixmap's pixels are undefined until filled.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  return pm;
}
