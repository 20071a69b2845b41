#include "shared/connectionlist.h"

#include "shared/associationformat.h"

#include <QDir>
#include <QFileInfo>

using namespace Association;

ConnectionList::ConnectionList(QString dataconDir)
    : m_dir(std::move(dataconDir)), m_ini(m_dir + u'/' + kConnectionListFile) {}

ConnectionList::ConnectionList(QString dataconDir, const QString& listFile)
    : m_dir(std::move(dataconDir)), m_ini(listFile) {}

QStringList ConnectionList::names() const {
  return m_ini.readSection(kConnectionFilesSection);
}

QString ConnectionList::associationFile(const QString& name) const {
  if (!isUsableConnectionName(name)) return {};
  const QString fileName = name + kFileExtension;
  const QString exact = m_dir + u'/' + fileName;
  if (QFileInfo::exists(exact)) return exact;
  const QStringList entries = QDir(m_dir).entryList(QDir::Files | QDir::Hidden);
  for (const QString& entry : entries)
    if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return m_dir + u'/' + entry;
  return exact;
}

bool ConnectionList::add(const QString& name) {
  return m_ini.writeString(kConnectionFilesSection, name, QString());
}

bool ConnectionList::remove(const QString& name) {
  return m_ini.deleteKey(kConnectionFilesSection, name);
}

bool ConnectionList::rename(const QString& oldName, const QString& newName) {
  return remove(oldName) && add(newName);
}
