#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QString>

// Configuration/Store.ini: where the local store lives. [Store] Connection holds a connection
// string of the same form as Datacon's; empty (the default, and a missing file) means the
// install folder's tremcollection.dat. A team keeps one store on a PostgreSQL server this way.
// Nothing is cached: every program reads it when it opens the store.
class StoreSettings {
public:
  static inline const QString kFileName = QStringLiteral("Store.ini");

  explicit StoreSettings(const InstallPaths& install);
  // A settings file outside an install folder: the empty connection then names no file.
  explicit StoreSettings(QString path);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }
  [[nodiscard]] QString lastError() const { return m_ini.lastError(); }

  // The connection string as written, trimmed; empty when the local file is meant.
  [[nodiscard]] QString connection() const;
  bool setConnection(const QString& connection);

  // What the store's programs open: the connection string when one is set, else the local
  // store file of the install folder.
  [[nodiscard]] QString storeLocation() const;

private:
  ProfileFile m_ini;
  QString m_localStore;
};
