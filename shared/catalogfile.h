#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QString>
#include <QStringList>

// Configuration/Catalog.ini: the catalogs with their store tables, sub-categories and field
// columns, the names of the reader tree's root and trash, and the user folders. Nothing is
// cached: every call reads the file as it is now, so a folder another window added shows.
class CatalogFile {
public:
  static inline const QString kFileName = QStringLiteral("Catalog.ini");

  explicit CatalogFile(const InstallPaths& install);
  explicit CatalogFile(QString path);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }
  [[nodiscard]] QString lastError() const { return m_ini.lastError(); }

  // The catalog names in file order: the order of the tree, the menus and the all-catalog chain.
  [[nodiscard]] QStringList catalogs() const;
  // The store table of a catalog (empty when the catalog is not listed).
  [[nodiscard]] QString catalogTable(const QString& catalog) const;
  // The sub-categories of a catalog: the keys of its own section, in file order.
  [[nodiscard]] QStringList subCategories(const QString& catalog) const;
  // The store column a catalog field stands for (empty when the catalog has no such field).
  [[nodiscard]] QString fieldColumn(const QString& catalog, const QString& catalogField) const;
  // The catalog fields of a catalog: the keys of its section catalog + "Fields", in file order.
  [[nodiscard]] QStringList catalogFields(const QString& catalog) const;

  // The texts of the tree's root node and of its trash node.
  [[nodiscard]] QString rootName() const;
  [[nodiscard]] QString trashName() const;

  // The user folders in file order.
  [[nodiscard]] QStringList folders() const;
  // Each returns false when the file could not be written (lastError says why).
  bool addFolder(const QString& name);
  // The new name is written before the old one goes, so a failed write loses no folder;
  // names equal but for case are one key, which is written anew under the new spelling.
  bool renameFolder(const QString& oldName, const QString& newName);
  bool removeFolder(const QString& name);

private:
  ProfileFile m_ini;
};
