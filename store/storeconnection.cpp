#include "store/storeconnection.h"

#include "platform/sqlitewal.h"
#include "store/storelog.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

namespace {
QAtomicInt s_counter;
}

StoreConnection::StoreConnection(QString path)
    : m_path(std::move(path)), m_connectionName(QStringLiteral("vorn-store-%1").arg(s_counter.fetchAndAddRelaxed(1))),
      m_thread(QThread::currentThread()) {}

StoreConnection::~StoreConnection() {
  close();
}

bool StoreConnection::isOpen() const {
  return m_db.isValid() && m_db.isOpen();
}

QSqlDatabase StoreConnection::database() const {
  Q_ASSERT_X(QThread::currentThread() == m_thread, "StoreConnection", "used from another thread");
  return m_db;
}

void StoreConnection::close() {
  if (m_db.isValid()) m_db.close();
  m_db = QSqlDatabase();
  if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

bool StoreConnection::mayPassOnRetry(const QSqlError& error) {
  // SQLITE_SCHEMA: the schema changed under the statement.
  return error.nativeErrorCode() == u"17";
}

bool StoreConnection::fail(const QString& error) {
  m_error = error;
  qCWarning(lcStore) << "store not opened:" << error;
  close();
  return false;
}

bool StoreConnection::open() {
  Q_ASSERT_X(QThread::currentThread() == m_thread, "StoreConnection", "used from another thread");
  if (isOpen()) return true;
  const QFileInfo file(m_path);
  // SQLite would create an empty file; a missing store is an error the user must see.
  if (!file.exists()) return fail(QStringLiteral("The store %1 does not exist").arg(m_path));
  if (!file.isFile()) return fail(QStringLiteral("The store %1 is not a file").arg(m_path));
  // SQLite would open it read-only without a word, and only the first write would fail.
  if (!file.isWritable()) return fail(QStringLiteral("The store %1 cannot be written").arg(m_path));

  m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
  m_db.setDatabaseName(m_path);
  m_db.setConnectOptions(SqliteWal::busyTimeoutOption(kBusyTimeoutMs));
  if (!m_db.open()) return fail(QStringLiteral("Cannot open the store %1: %2").arg(m_path, m_db.lastError().text()));
  QString mode;
  if (const QSqlError error = SqliteWal::enterWal(m_db, &mode); error.isValid())
    return fail(QStringLiteral("Cannot open the store %1: %2").arg(m_path, error.text()));
  if (mode != u"wal") return fail(QStringLiteral("The store %1 cannot be written").arg(m_path));
  SqliteWal::setBusyTimeout(m_db, kBusyTimeoutMs);
  m_error.clear();
  return true;
}
