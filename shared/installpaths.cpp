/*
 * Builds every path from one absolute, cleaned install folder. Programs in bin/ reach it through
 * fromBinDir, where cleanPath folds "x/bin/.." into "x".
 */
#include "shared/installpaths.h"
#include "shared/storesettings.h"

#include "shared/dataconfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

InstallPaths::InstallPaths(QString installDir) : m_dir(QDir::cleanPath(QDir(installDir).absolutePath())) {}

InstallPaths InstallPaths::fromBinDir(const QString& binDir) {
  return InstallPaths(binDir + QStringLiteral("/.."));
}

InstallPaths InstallPaths::ofRunningProgram() {
  const QString dir = QCoreApplication::applicationDirPath();
  // Only a folder named exactly "bin" counts, so a program anywhere else takes its own folder as
  // the install folder.
  if (QFileInfo(dir).fileName() == QLatin1String("bin")) return fromBinDir(dir);
  return InstallPaths(dir);
}

QString InstallPaths::dataconDir() const {
  return DataconFolder(m_dir).dir();
}

QString InstallPaths::datacon(const QString& name) const {
  return DataconFolder(m_dir).file(name);
}

QString InstallPaths::storeLocation() const {
  return StoreSettings(*this).storeLocation();
}
