#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class QThread;

// One connection to a store file, named by its path. The reader and the agent write the
// same file at the same time, so it runs in WAL mode and a statement waits up to
// kBusyTimeoutMs for another process's write. Each object has a connection of its own, and
// like every Qt SQL connection it belongs to the thread that made it.
class StoreConnection {
public:
  static constexpr int kBusyTimeoutMs = 10000;

  explicit StoreConnection(QString path);
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  // Opens the file unless it is open. A missing file is an error, never created empty; so
  // is a file that cannot be written or holds no database. On failure error() says why,
  // naming the file.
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
  [[nodiscard]] const QString& path() const { return m_path; }
  [[nodiscard]] QString error() const { return m_error; }

private:
  bool fail(const QString& error);

  QString m_path;
  QString m_connectionName;
  QSqlDatabase m_db;
  QString m_error;
  QThread* m_thread;
};
