/*
 * Draws the tree and list pictures at run time through drawnPicture, one painting function per
 * shape. It also finds command pictures in the desktop theme or in the compiled-in resources. tree
 * and list make new icons on each call and return them in the fixed order the header numbers.
 * folder takes its colour as a parameter, so one shape serves five entries. command registers the
 * resource file on its first call, before it builds a path into it.
 */
#include "reader/core/readerpictures.h"

#include "platform/drawnpicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The tab is painted first, in a darker shade, so the body painted over it hides the tab's lower
// edge.
QIcon folder(const QColor& color) {
  return drawnPicture(16, [&](QPainter& p) {
    p.setPen(color.darker(160));
    p.setBrush(color.darker(115));
    p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1, 1);
  });
}

QIcon page() {
  // Half-pixel coordinates put the one-pixel outlines on pixel centres inside the 16-pixel square.
  return drawnPicture(16, [](QPainter& p) {
    p.setPen(QColor(0x60, 0x70, 0x80));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setPen(QColor(0x21, 0x42, 0x8f));
    // Draws four text lines, at y 5.5, 7.5, 9.5 and 11.5.
    for (int y = 5; y <= 11; y += 2)
      p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
  });
}

QIcon globe() {
  return drawnPicture(16, [](QPainter& p) {
    p.setPen(QColor(0x21, 0x42, 0x8f));
    p.setBrush(QColor(0x6f, 0xa8, 0xdc));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.setBrush(Qt::NoBrush);
    // With no brush, the inner ellipse is only an outline drawn over the filled globe.
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
  });
}

QIcon trash() {
  return drawnPicture(16, [](QPainter& p) {
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawRect(QRectF(2.5, 3.5, 11, 2));
    QPainterPath bin;
    bin.moveTo(3.5, 5.5);
    bin.lineTo(12.5, 5.5);
    bin.lineTo(11.5, 14.5);
    bin.lineTo(4.5, 14.5);
    bin.closeSubpath();
    p.drawPath(bin);
    for (double x : {6.0, 8.0, 10.0})
      p.drawLine(QPointF(x, 7.5), QPointF(x, 12.5));
  });
}

QIcon envelope(bool open) {
  return drawnPicture(16, [open](QPainter& p) {
    const QColor fill = open ? QColor(0xe8, 0xe8, 0xe8) : QColor(0xff, 0xd8, 0x50);
    p.setPen(QColor(0x70, 0x60, 0x30));
    p.setBrush(fill);
    // An open envelope draws its flap first, so the body covers its lower part. A closed one shows
    // the flap as a V across the body instead.
    if (open) {
      QPainterPath flap;
      flap.moveTo(1.5, 7.5);
      flap.lineTo(8, 2.5);
      flap.lineTo(14.5, 7.5);
      p.drawPath(flap);
    }
    p.drawRect(QRectF(1.5, 5.5, 13, 9));
    if (!open) {
      p.drawLine(QPointF(1.5, 5.5), QPointF(8, 10.5));
      p.drawLine(QPointF(14.5, 5.5), QPointF(8, 10.5));
    } else {
      p.drawLine(QPointF(1.5, 14.5), QPointF(8, 9.5));
      p.drawLine(QPointF(14.5, 14.5), QPointF(8, 9.5));
    }
  });
}

} // namespace

QList<QIcon> ReaderPictures::tree() {
  // The order here is the order of the indexes the tree uses: page, globe, five folder colours,
  // then trash.
  return {page(),
          globe(),
          folder(QColor(0xf0, 0xc0, 0x40)),
          folder(QColor(0x70, 0xb0, 0x60)),
          folder(QColor(0x60, 0x90, 0xd0)),
          folder(QColor(0xd0, 0x70, 0x60)),
          folder(QColor(0xe8, 0xd8, 0xa0)),
          trash()};
}

QList<QIcon> ReaderPictures::list() {
  return {envelope(false), envelope(true)};
}

// The pictures are compiled into a static library, whose resources register only when asked.
static void registerPictures() {
  Q_INIT_RESOURCE(readerpictures);
}

QIcon ReaderPictures::command(const QString& themeName, const QString& picture) {
  // The static local runs registerPictures exactly once, on the first call, because the language
  // makes static initialisation thread-safe.
  static const bool registered = (registerPictures(), true);
  (void)registered;
  const QIcon own = picture.isEmpty() ? QIcon() : QIcon(QStringLiteral(":/reader/pictures/%1.svg").arg(picture));
  if (themeName.isEmpty()) return own;
  // fromTheme returns own when the theme has no icon of that name. An empty themeName skips the
  // theme lookup.
  return QIcon::fromTheme(themeName, own);
}
