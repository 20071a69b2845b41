#pragma once

#include "tests/store/storefixture.h"

#include <QString>

// A fresh install tree whose Catalog.ini has two catalogs, "新闻" (the shipped table) and
// "体育" (a second table made like it), the user folders "收藏" and "存档", and a store the
// test fills itself.
class ReaderFixture : public StoreFixture {
public:
  ReaderFixture();

  void setReadIni(bool show, int seconds);

  static const QString kCatalogIni;
};
