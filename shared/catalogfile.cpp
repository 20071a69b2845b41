#include "shared/catalogfile.h"

namespace {

const QString kApplicationSection = QStringLiteral("Application");
const QString kRootNameKey = QStringLiteral("Name");
const QString kCatalogsSection = QStringLiteral("Catalogs");
// A catalog's fields live in the section named by the catalog followed by this: "新闻Fields".
const QString kFieldsSuffix = QStringLiteral("Fields");
const QString kFoldersSection = QStringLiteral("UserCatalogs");
const QString kTrashSection = QStringLiteral("Trash");
const QString kTrashKey = QStringLiteral("Trash");

} // namespace

CatalogFile::CatalogFile(const InstallPaths& install) : m_ini(install.configuration(kFileName)) {}

CatalogFile::CatalogFile(QString path) : m_ini(std::move(path)) {}

QStringList CatalogFile::catalogs() const {
  return m_ini.readSection(kCatalogsSection);
}

QString CatalogFile::catalogTable(const QString& catalog) const {
  return m_ini.readString(kCatalogsSection, catalog);
}

QStringList CatalogFile::subCategories(const QString& catalog) const {
  return m_ini.readSection(catalog);
}

QString CatalogFile::fieldColumn(const QString& catalog, const QString& catalogField) const {
  return m_ini.readString(catalog + kFieldsSuffix, catalogField);
}

QString CatalogFile::rootName() const {
  return m_ini.readString(kApplicationSection, kRootNameKey);
}

QString CatalogFile::trashName() const {
  return m_ini.readString(kTrashSection, kTrashKey);
}

QStringList CatalogFile::folders() const {
  return m_ini.readSection(kFoldersSection);
}

bool CatalogFile::addFolder(const QString& name) {
  return m_ini.writeString(kFoldersSection, name, name);
}

bool CatalogFile::renameFolder(const QString& oldName, const QString& newName) {
  if (oldName.compare(newName, Qt::CaseInsensitive) == 0) return removeFolder(oldName) && addFolder(newName);
  return addFolder(newName) && removeFolder(oldName);
}

bool CatalogFile::removeFolder(const QString& name) {
  return m_ini.deleteKey(kFoldersSection, name);
}

QStringList CatalogFile::catalogFields(const QString& catalog) const {
  return m_ini.readSection(catalog + kFieldsSuffix);
}
