/*
 * Checks whether a folder name can be written as a catalog-file entry, and adds a folder through
 * CatalogFile, reporting that file's last error when adding fails.
 */
#include "reader/dialogs/userfolders.h"

#include "shared/catalogfile.h"
#include "shared/installpaths.h"

namespace UserFolders {

bool isStorable(const QString& name) {
  return !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r') && !name.startsWith(u'[') &&
         !name.startsWith(u';');
}

bool add(const QString& installDir, const QString& name, QString* error) {
  CatalogFile ini{InstallPaths(installDir)};
  if (ini.addFolder(name)) return true;
  if (error) *error = ini.lastError();
  return false;
}

} // namespace UserFolders
