#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The reader's small pictures, drawn rather than shipped.
namespace ReaderPictures {
// Eight 16x16 pictures of the tree: 0 sub-category, 1 root, 2 to 5 the first four
// catalogs, 6 user folder, 7 trash.
QList<QIcon> tree();
// Two 16x16 pictures of the record list: 0 unread, 1 read.
QList<QIcon> list();
// The picture of a command: the desktop theme's icon of that freedesktop name where the
// desktop has one, else our own SVG picture of that file name in the resources.
QIcon command(const QString& themeName, const QString& picture);
} // namespace ReaderPictures
