#pragma once

#include <QSqlDatabase>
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
