#pragma once

#include "store/storeditem.h"

#include <QByteArray>
#include <QString>

#include <array>

// The names a picture found on an article page is kept under: as found (Himage), in the
// download directory (Limage) and where it is published (image).
//
// The download directory is published as it is, so nothing but pictures may land there, and
// never under a name a web server treats as anything but a picture: a file name always ends
// in the extension of a picture format, the one its bytes turn out to be, and never starts
// with a dot.
class PictureNames {
public:
  // The file name a picture address is stored under in the download directory: the part
  // of its path after the last "/", or the whole path when it has none, without leading
  // dots; the fragment is dropped, and a query gives the name a tag made from the address,
  // so that two addresses that differ only in the query never share a file. A name that does
  // not end in a picture extension (jpg, jpeg, png, gif, webp, bmp) gets ".jpg" in place of
  // its own; the bytes fetched decide the extension finally written (withExtension). Empty
  // when that name could leave the directory or is no usable name (empty, ".", "..", only
  // dots, holding a separator or a control character).
  [[nodiscard]] static QString fileName(const QString& address);

  // The extension of the picture format the bytes decode as ("jpg", "png", "gif", "webp",
  // "bmp"); empty when they are no picture of these formats, whatever the server said.
  [[nodiscard]] static QString pictureExtension(const QByteArray& bytes);

  // The path with its extension replaced by extension, unless it already names that format
  // ("x.JPEG" stays for "jpg").
  [[nodiscard]] static QString withExtension(const QString& path, const QString& extension);

  // Fills the item's three pictures of each kind from the addresses found ("" where none).
  // Without a download directory a picture is published as found; with one it is copied
  // into it and published under the upload prefix, except an address without a usable
  // file name, which is not copied and keeps the address as found.
  static void assign(StoredItem& item, const std::array<QString, 3>& found, const QString& downloadDir,
                     const QString& uploadPrefix);
};
