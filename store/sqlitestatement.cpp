/*
 * Runs one SQL statement directly on a SQLite connection handle taken from a Qt connection. The
 * constructor prepares it, bind fills the "?" marks, step walks the rows, and the column readers
 * read the current row. After a failed prepare there is no statement, so each bind does nothing
 * and step reports Failed. Each failure stores SQLite's message and whether its primary code marks
 * a clash worth retrying.
 */
#include "store/sqlitestatement.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

sqlite3* SqliteStatement::handleOf(const QSqlDatabase& db) {
  if (!db.isOpen() || !db.driver()) return nullptr;
  const QVariant v = db.driver()->handle();
  // The type name is checked so that only a SQLite driver's handle is cast; a handle from any
  // other driver gives null.
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db) {
  if (!m_db) {
    m_error = QStringLiteral("Not a SQLite connection");
    return;
  }
  const QByteArray text = sql.toUtf8();
  const int code = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr);
  if (code != SQLITE_OK) {
    failed(code);
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int mark, qint64 value) {
  if (m_stmt) sqlite3_bind_int64(m_stmt, mark, value);
}

void SqliteStatement::bind(int mark, const QString& value) {
  if (!m_stmt) return;
  const QByteArray text = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the text, because the UTF-8 buffer is freed when this
  // method returns.
  sqlite3_bind_text(m_stmt, mark, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindNull(int mark) {
  if (m_stmt) sqlite3_bind_null(m_stmt, mark);
}

SqliteStatement::Step SqliteStatement::step() {
  if (!m_stmt) return Step::Failed;
  const int code = sqlite3_step(m_stmt);
  if (code == SQLITE_ROW) return Step::Row;
  if (code == SQLITE_DONE) return Step::Done;
  failed(code);
  return Step::Failed;
}

qint64 SqliteStatement::int64(int column) const {
  return sqlite3_column_int64(m_stmt, column);
}

QByteArrayView SqliteStatement::utf8(int column) const {
  // The text first, then its length: asking for the text may convert the value.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  return {p, sqlite3_column_bytes(m_stmt, column)};
}

QString SqliteStatement::text(int column) const {
  const QByteArrayView v = utf8(column);
  return v.data() ? QString::fromUtf8(v) : QString();
}

void SqliteStatement::failed(int code) {
  // Extended result codes keep the primary code in the low eight bits, so every busy, locked or
  // schema variant counts as retryable.
  const int primary = code & 0xff;
  m_retryable = primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_SCHEMA;
  m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
}
