#include "shared/dataconfolder.h"

#include "shared/associationformat.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kFolderName = QStringLiteral("Datacon");
}

DataconFolder::DataconFolder(const QString& installDir) {
  const QString found = findEntry(installDir, kFolderName, true);
  m_dir = found.isEmpty() ? QDir(installDir).filePath(kFolderName) : found;
}

QString DataconFolder::findEntry(const QString& folder, const QString& name, bool directory) {
  const QDir dir(folder);
  const QString exact = dir.filePath(name);
  const QFileInfo info(exact);
  if (info.exists() && info.isDir() == directory) return exact;
  const QDir::Filters filter = (directory ? QDir::Dirs : QDir::Files) | QDir::Hidden | QDir::NoDotAndDotDot;
  for (const QString& entry : dir.entryList(filter))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  return {};
}

QString DataconFolder::file(const QString& name) const {
  const QString found = findEntry(m_dir, name, false);
  return found.isEmpty() ? QDir(m_dir).filePath(name) : found;
}

QString DataconFolder::connectionListFile() const {
  return file(Association::kConnectionListFile);
}

bool DataconFolder::ensureExists() const {
  return QDir().mkpath(m_dir);
}
