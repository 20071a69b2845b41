#pragma once

#include "store/storeditem.h"

#include <QString>

#include <array>

// The names a picture found on an article page is kept under: as found (Himage), in the
// download directory (Limage) and where it is published (image).
class PictureNames {
public:
  // The file name a picture address is stored under in the download directory: the part
  // of its path after the last "/", or the whole path when it has none; the fragment is
  // dropped, and a query gives the name a tag made from the address, so that two addresses
  // that differ only in the query never share a file. Empty when that name could leave the
  // directory (empty, ".", "..", or holding a separator).
  [[nodiscard]] static QString fileName(const QString& address);

  // Fills the item's three pictures of each kind from the addresses found ("" where none).
  // Without a download directory a picture is published as found; with one it is copied
  // into it and published under the upload prefix, except an address without a usable
  // file name, which is not copied and keeps the address as found.
  static void assign(StoredItem& item, const std::array<QString, 3>& found, const QString& downloadDir,
                     const QString& uploadPrefix);
};
