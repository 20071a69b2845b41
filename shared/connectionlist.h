#pragma once

#include "shared/profilefile.h"

#include <QString>
#include <QStringList>

// The user's database connections: the keys of ConnectionFiles in Datacon/datacon.ini, in
// the order they were created, and the association file of each.
class ConnectionList {
public:
  // dataconDir: the Datacon folder of the install tree.
  explicit ConnectionList(QString dataconDir);
  // listFile: the connection list itself, when it is spelled otherwise than datacon.ini
  // (a copy from another system may say DATACON.INI).
  ConnectionList(QString dataconDir, const QString& listFile);

  [[nodiscard]] const QString& dataconDir() const { return m_dir; }

  // Connection names in file order, as listed (unusable names included, see associationFile).
  [[nodiscard]] QStringList names() const;

  // The association file of a connection: name + ".qdt" in the Datacon folder, matched
  // without regard to case when a file of that name in another case exists. Empty for a
  // name that cannot be a file there (a path, or the pending ranges file).
  [[nodiscard]] QString associationFile(const QString& name) const;

  bool add(const QString& name);
  bool remove(const QString& name);
  // A renamed connection moves to the end of the list.
  bool rename(const QString& oldName, const QString& newName);

private:
  QString m_dir;
  ProfileFile m_ini;
};
