#include "reader/views/userfolders.h"

#include "reader/views/readermessages.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"

#include <QMessageBox>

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

bool addTyped(QWidget* parent, const QString& installDir, const QString& name, const QString& emptyMessage,
              QString* error) {
  if (name.isEmpty() || !isStorable(name)) {
    QMessageBox::information(parent, ReaderMessages::kTitle, name.isEmpty() ? emptyMessage : kUnstorableName);
    return false;
  }
  if (add(installDir, name, error)) return true;
  if (error && error->isEmpty()) *error = QStringLiteral("Cannot write the folder %1").arg(name);
  return false;
}

} // namespace UserFolders
