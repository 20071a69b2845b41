#pragma once

#include <QIcon>
#include <QList>

// The reader's small pictures, drawn rather than shipped.
namespace ReaderPictures {
// Eight 16x16 pictures of the tree: 0 sub-category, 1 root, 2 to 5 the first four
// catalogs, 6 user folder, 7 trash.
QList<QIcon> tree();
// Two 16x16 pictures of the record list: 0 unread, 1 read.
QList<QIcon> list();
// The tool bar's pictures (23x23), in the order of its buttons.
QList<QIcon> toolBar();
} // namespace ReaderPictures
