#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A statement run straight on the SQLite handle of a store connection, for reads that hand
// over many rows: Qt's query object wraps every value of every row in a variant, which costs
// more than finding the rows. Used on the thread that owns the connection, like the
// connection itself.
class SqliteStatement {
public:
  // The SQLite handle of an open connection, or null when the connection is not SQLite.
  [[nodiscard]] static sqlite3* handleOf(const QSqlDatabase& db);

  SqliteStatement(sqlite3* db, const QString& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  [[nodiscard]] bool prepared() const { return m_stmt != nullptr; }

  // Values for the "?" marks, from the first.
  void bind(int mark, qint64 value);
  void bind(int mark, const QString& value);
  void bindNull(int mark);

  enum class Step { Row, Done, Failed };
  Step step();

  [[nodiscard]] qint64 int64(int column) const;
  // The column's text as stored (UTF-8); valid until the next step.
  [[nodiscard]] QByteArrayView utf8(int column) const;
  [[nodiscard]] QString text(int column) const;

  // The error of the last failed call, and whether trying again may pass: the store was busy
  // with another writer, or another program changed its tables under the statement.
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] bool retryable() const { return m_retryable; }

private:
  void failed(int code);

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmt = nullptr;
  QString m_error;
  bool m_retryable = false;
};
