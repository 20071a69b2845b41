#pragma once

#include "shared/dataconfolder.h"
#include "shared/connectionlist.h"

#include <QString>
#include <QStringList>

// The user's connections as the association manager keeps them: the keys of datacon.ini and
// one association file each, in the Datacon folder of the install tree. Nothing is cached.
class MapdeskConnections {
public:
  enum class CreateResult { Created, Empty, Duplicate, Refused, WriteFailed };

  explicit MapdeskConnections(const QString& installDir);

  [[nodiscard]] const DataconFolder& folder() const { return m_folder; }
  [[nodiscard]] QStringList names() const;
  // The association file of a connection (found without regard to case).
  [[nodiscard]] QString associationFile(const QString& name) const;
  [[nodiscard]] QString connectionString(const QString& name) const;

  // A new connection: the key in datacon.ini and a file holding only the format version.
  // A name equal to an existing one but for case is a duplicate: the list's keys and the
  // file names compare without regard to case. *why says why a name was refused.
  CreateResult create(const QString& name, QString* why = nullptr);
  // Undoes create: the key and the file go.
  bool cancelCreate(const QString& name);
  bool writeConnectionString(const QString& name, const QString& connectionString);
  // The key moves to the end of the list under the new name and the file is renamed; a file
  // that already bears the new name keeps the old file where it is.
  bool rename(const QString& oldName, const QString& newName);
  // The key and the file go, without asking.
  bool remove(const QString& name);

  [[nodiscard]] QString lastError() const { return m_error; }

private:
  [[nodiscard]] ConnectionList list() const;

  DataconFolder m_folder;
  QString m_error;
};
