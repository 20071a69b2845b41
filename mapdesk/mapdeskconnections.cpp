/*
 * Keeps the connection list and the association files in step: one key per connection in the list
 * file, and one file per key in the same folder. Every call reads the list afresh through list().
 * create writes the key before the file and takes the key back if the file fails. rename and
 * remove change the key first and the file second. A failure leaves its message for lastError().
 */
#include "mapdesk/mapdeskconnections.h"

#include "mapdesk/connectionnames.h"
#include "mapdesk/mapdesklog.h"
#include "shared/associationformat.h"
#include "shared/profilefile.h"
#include "shared/readini.h"
#include "shared/writeini.h"

#include <QFile>
#include <QFileInfo>

using namespace Association;

MapdeskConnections::MapdeskConnections(const QString& installDir) : m_folder(installDir) {}

ConnectionList MapdeskConnections::list() const {
  return ConnectionList(m_folder.dir(), m_folder.connectionListFile());
}

QStringList MapdeskConnections::names() const {
  return list().names();
}

QString MapdeskConnections::associationFile(const QString& name) const {
  return list().associationFile(name);
}

QString MapdeskConnections::connectionString(const QString& name) const {
  const QString file = associationFile(name);
  // A name the list does not know gives an empty string, and no file is read.
  if (file.isEmpty()) return {};
  return TReadIni(file).connectionString();
}

MapdeskConnections::CreateResult MapdeskConnections::create(const QString& name, QString* why) {
  if (name.isEmpty()) return CreateResult::Empty;
  // Names equal but for case would share one key of datacon.ini and one file.
  if (names().contains(name, Qt::CaseInsensitive)) return CreateResult::Duplicate;
  if (const QString refusal = ConnectionNames::refusal(name); !refusal.isEmpty()) {
    if (why) *why = refusal;
    return CreateResult::Refused;
  }
  // For the first connection the folder may not exist yet; without it neither the list nor the
  // file could be written.
  if (!m_folder.ensureExists()) {
    m_error = QStringLiteral("无法建立文件夹 %1").arg(m_folder.dir());
    return CreateResult::WriteFailed;
  }
  ConnectionList connections = list();
  if (!connections.add(name)) {
    m_error = QStringLiteral("无法写入 %1").arg(m_folder.connectionListFile());
    return CreateResult::WriteFailed;
  }
  // The file is made readable and writable by its owner only, as it will later hold the connection
  // string, which may carry a password.
  ProfileFile file(connections.associationFile(name));
  file.setNewFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!file.writeString(kVersionSection, kVersionKey, kVersion)) {
    m_error = file.lastError();
    // The key is taken back, so a failed create leaves no key without its file.
    connections.remove(name);
    return CreateResult::WriteFailed;
  }
  return CreateResult::Created;
}

bool MapdeskConnections::cancelCreate(const QString& name) {
  const QString file = associationFile(name);
  const bool removed = list().remove(name);
  // The key is removed even when the file cannot be, and the result is true only when both went.
  if (!file.isEmpty() && QFileInfo::exists(file)) return QFile::remove(file) && removed;
  return removed;
}

bool MapdeskConnections::writeConnectionString(const QString& name, const QString& connectionString) {
  const QString file = associationFile(name);
  if (file.isEmpty()) return false;
  TWriteIni writer(file);
  if (!writer.writeConnectionString(connectionString)) {
    m_error = writer.lastError();
    return false;
  }
  return true;
}

bool MapdeskConnections::rename(const QString& oldName, const QString& newName) {
  const QString oldFile = associationFile(oldName);
  ConnectionList connections = list();
  if (!connections.rename(oldName, newName)) {
    m_error = QStringLiteral("无法写入 %1").arg(m_folder.connectionListFile());
    return false;
  }
  // A connection with no association file has only its key to rename.
  if (oldFile.isEmpty() || !QFileInfo::exists(oldFile)) return true;
  const QString newFile = m_folder.dir() + u'/' + newName + kFileExtension;
  // Names equal but for case name one file.
  if (QFileInfo(oldFile).fileName() == QFileInfo(newFile).fileName()) return true;
  // When another file already bears the new name, the old file stays where it is and the call
  // still succeeds, because the key already carries the new name.
  if (oldFile.compare(newFile, Qt::CaseInsensitive) != 0 && QFileInfo::exists(newFile)) {
    qCWarning(lcMapdesk) << "rename: a file named" << newFile << "exists; the association file keeps its name";
    return true;
  }
  if (!QFile::rename(oldFile, newFile)) {
    m_error = QStringLiteral("无法把 %1 改名为 %2").arg(oldFile, newFile);
    return false;
  }
  return true;
}

bool MapdeskConnections::remove(const QString& name) {
  const QString file = associationFile(name);
  const bool removed = list().remove(name);
  // Unlike cancelCreate, a file that cannot be deleted fails the call with a message, although the
  // key is already gone.
  if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file)) {
    m_error = QStringLiteral("无法删除 %1").arg(file);
    return false;
  }
  return removed;
}
