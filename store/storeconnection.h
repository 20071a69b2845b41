#pragma once

#include "store/storedialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class QThread;

// One connection to the store, named by its location: the path of a store file, or a
// connection string naming the store on a PostgreSQL server (see StoreSettings). The reader
// and the agent write a file at the same time, so it runs in WAL mode and a statement waits
// up to kBusyTimeoutMs for another process's write. Each object has a connection of its own,
// and like every Qt SQL connection it belongs to the thread that made it.
class StoreConnection {
public:
  static constexpr int kBusyTimeoutMs = 10000;
  // Seconds a connection to a server waits for it before giving up.
  static constexpr int kConnectTimeoutSeconds = 10;

  explicit StoreConnection(QString location);
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  // Whether a location names a store on a server rather than a file: a connection string
  // (key=value pairs) for a server database. A string for a Jet or SQLite file names that file.
  [[nodiscard]] static bool namesServer(const QString& location);

  // Opens the store unless it is open. A missing file is an error, never created empty; so
  // is a file that cannot be written or holds no database. A server database without the
  // store's tables gets them. On failure error() says why, naming the file or the server,
  // never a password.
  bool open();
  [[nodiscard]] bool isOpen() const;
  void close();

  // Whether a failed statement may pass when prepared and run once more. A statement that
  // fires the triggers of a title index can fail to prepare, the schema having changed under
  // it ("no such table"), when another program changed the schema after this connection read
  // it and before the connection first used that index (the store's upkeep build does, and so
  // does a catalog table made meanwhile); prepared again, it passes.
  [[nodiscard]] static bool mayPassOnRetry(const QSqlError& error);

  // The open connection (invalid before open()).
  [[nodiscard]] QSqlDatabase database() const;
  // The dialect of the store's database (known from the location, also before open()).
  [[nodiscard]] const StoreDialect& dialect() const { return *m_dialect; }
  // The location as given; for a file, its path.
  [[nodiscard]] const QString& path() const { return m_path; }
  // The store as a message names it: the file's path, or the server and database.
  [[nodiscard]] const QString& displayName() const { return m_displayName; }
  [[nodiscard]] QString error() const { return m_error; }

private:
  bool fail(const QString& error);
  bool openFile(const QString& file);
  bool openServer();

  QString m_path;
  QString m_file; // the file a file store is opened from
  QString m_displayName;
  const StoreDialect* m_dialect;
  QString m_connectionName;
  QSqlDatabase m_db;
  QString m_error;
  QThread* m_thread;
};
