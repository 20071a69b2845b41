#include "store/storeconnection.h"

#include "platform/sqlitewal.h"
#include "store/storelog.h"

#include "platform/connectionstring.h"
#include "platform/sqldialect.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

namespace {
QAtomicInt s_counter;

// The parts of a location that is a connection string; nothing for a plain path.
std::optional<ConnectionParts> connectionParts(const QString& location) {
  // A store file's path holds no "=" where a connection string always does.
  if (!location.contains(u'=')) return std::nullopt;
  return ConnectionString::parse(location);
}
} // namespace

StoreConnection::StoreConnection(QString location)
    : m_path(std::move(location)), m_file(m_path), m_displayName(m_path), m_dialect(&StoreDialect::sqlite()),
      m_connectionName(QStringLiteral("vorn-store-%1").arg(s_counter.fetchAndAddRelaxed(1))),
      m_thread(QThread::currentThread()) {
  if (const auto parts = connectionParts(m_path)) {
    if (parts->driver == u"QPSQL") {
      m_dialect = &StoreDialect::postgres();
      m_file.clear();
      m_displayName = QStringLiteral("%1 on %2")
                          .arg(parts->databaseName, parts->host.isEmpty() ? QStringLiteral("localhost") : parts->host);
    } else if (parts->driver == u"QSQLITE") {
      m_file = parts->databaseName;
      m_displayName = m_file;
    }
  } else if (m_path.contains(u'=')) {
    // A string that does not parse is shown by no value of it.
    m_file.clear();
    m_displayName = ConnectionString::masked(m_path);
  }
}

StoreConnection::~StoreConnection() {
  close();
}

bool StoreConnection::namesServer(const QString& location) {
  const auto parts = connectionParts(location);
  return parts && parts->driver != u"QSQLITE";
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
  // The codes of the two databases never meet: SQLite's are numbers, the server's SQLSTATEs
  // hold a letter or five digits.
  return StoreDialect::sqlite().mayPassOnRetry(error) || StoreDialect::postgres().mayPassOnRetry(error);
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
  if (m_dialect->isServer()) return openServer();
  if (m_file.isEmpty())
    return fail(QStringLiteral("The store %1 cannot be read as a connection string").arg(m_displayName));
  return openFile(m_file);
}

bool StoreConnection::openFile(const QString& path) {
  const QFileInfo file(path);
  // SQLite would create an empty file; a missing store is an error the user must see.
  if (!file.exists()) return fail(QStringLiteral("The store %1 does not exist").arg(path));
  if (!file.isFile()) return fail(QStringLiteral("The store %1 is not a file").arg(path));
  // SQLite would open it read-only without a word, and only the first write would fail.
  if (!file.isWritable()) return fail(QStringLiteral("The store %1 cannot be written").arg(path));

  m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
  m_db.setDatabaseName(path);
  m_db.setConnectOptions(SqliteWal::busyTimeoutOption(kBusyTimeoutMs));
  if (!m_db.open()) return fail(QStringLiteral("Cannot open the store %1: %2").arg(path, m_db.lastError().text()));
  QString error;
  if (!m_dialect->prepareOpened(m_db, &error)) {
    if (error == u"cannot be written") return fail(QStringLiteral("The store %1 cannot be written").arg(path));
    return fail(QStringLiteral("Cannot open the store %1: %2").arg(path, error));
  }
  m_error.clear();
  return true;
}

bool StoreConnection::openServer() {
  QString error;
  auto parts = ConnectionString::parse(m_path, &error);
  if (!parts) return fail(QStringLiteral("The store's connection string is not valid: %1").arg(error));
  const QString timeout = SqlDialect::of(parts->driver).connectTimeoutOption(kConnectTimeoutSeconds);
  if (!timeout.isEmpty() && !parts->options.contains(QStringLiteral("connect_timeout")))
    parts->options += (parts->options.isEmpty() ? QString() : QStringLiteral(";")) + timeout;
  m_db = ConnectionString::open(*parts, m_connectionName, &error);
  if (!m_db.isValid())
    return fail(
        QStringLiteral("Cannot reach the store %1: %2").arg(m_displayName, ConnectionString::scrubbed(error, m_path)));
  if (!m_dialect->prepareOpened(m_db, &error))
    return fail(
        QStringLiteral("Cannot open the store %1: %2").arg(m_displayName, ConnectionString::scrubbed(error, m_path)));
  m_error.clear();
  return true;
}
