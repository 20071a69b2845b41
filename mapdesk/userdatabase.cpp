/*
 * Wraps a named Qt SQL connection built from a connection string. open connects lazily and each
 * query method calls it first, returning nullopt and recording m_error on any failure. tables
 * lists user tables without the dialect's system tables, fields pairs the driver's record with
 * declared types to give name, kind and length, and rowCount counts rows. error returns the
 * recorded message with the connection string, any driver string and the password masked. The
 * destructor closes and removes the connection, and test opens a temporary instance.
 */
#include "mapdesk/userdatabase.h"

#include "platform/connectionstring.h"
#include "platform/sqldialect.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString nextConnectionName() {
  static QAtomicInt counter;
  // The atomic counter gives each instance its own connection name, e.g. mapdesk-user-0 then
  // mapdesk-user-1, so instances do not share a QSqlDatabase.
  return QStringLiteral("mapdesk-user-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

UserDatabase::UserDatabase(QString connectionString)
    : m_connectionString(std::move(connectionString)), m_connectionName(nextConnectionName()) {}

UserDatabase::~UserDatabase() {
  if (m_db.isValid()) m_db.close();
  // The handle is dropped before removeDatabase, which expects no QSqlDatabase copies of the
  // connection to remain in use.
  m_db = QSqlDatabase();
  if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

bool UserDatabase::open() {
  // An open connection is reused, so every query method can call open first.
  if (m_db.isOpen()) return true;
  QString error;
  const auto parsed = ConnectionString::parse(m_connectionString, &error);
  if (!parsed) {
    // A blank string gets its own message instead of the parser's.
    m_error = m_connectionString.trimmed().isEmpty() ? QStringLiteral("没有连接字符串") : error;
    return false;
  }
  const SqlDialect& dialect = SqlDialect::of(parsed->driver);
  // SQLite would make an empty database where the file is missing.
  if (dialect.address() == SqlDialect::Address::File && !QFileInfo::exists(parsed->databaseName)) {
    m_error = QStringLiteral("数据库文件不存在：%1").arg(parsed->databaseName) + parsed->fileNote;
    return false;
  }
  // A server that does not answer must not hold the tree for minutes.
  ConnectionParts link = *parsed;
  // The dialect's connect-timeout option for 8 is added only when the connection string gave no
  // options; given options are kept unchanged.
  if (link.options.isEmpty()) link.options = dialect.connectTimeoutOption(8);
  m_db = ConnectionString::open(link, m_connectionName, &error);
  if (!m_db.isOpen()) {
    m_error = error;
    return false;
  }
  return true;
}

std::optional<QStringList> UserDatabase::tables() {
  if (!open()) return std::nullopt;
  QStringList names = m_db.tables(QSql::Tables);
  // A driver error behind an empty list becomes nullopt rather than an empty table list.
  if (m_db.lastError().isValid()) {
    m_error = m_db.lastError().text();
    return std::nullopt;
  }
  const SqlDialect& dialect = SqlDialect::of(m_db.driverName());
  names.removeIf([&dialect](const QString& n) { return dialect.isSystemTable(n); });
  return names;
}

std::optional<QList<UserDatabase::Field>> UserDatabase::fields(const QString& table) {
  if (!open()) return std::nullopt;
  const QSqlRecord record = m_db.record(table);
  // An empty record means a missing table or a driver error; the driver's text is used when it has
  // one.
  if (record.isEmpty()) {
    m_error = m_db.lastError().isValid() ? m_db.lastError().text() : QStringLiteral("表 %1 没有字段").arg(table);
    return std::nullopt;
  }
  const QString driver = m_db.driverName();
  QStringList declared = SqlDialect::of(driver).declaredTypes(m_db, table, record.count());
  // Padding makes declared[i] exist for every field even when the dialect returns fewer types or
  // none.
  while (declared.size() < record.count())
    declared << QString();
  QList<Field> list;
  for (int i = 0; i < record.count(); ++i) {
    const QSqlField f = record.field(i);
    Field field{f.name(), fieldKindOf(f, driver, declared[i]), std::max(0, f.length())};
    // A driver without types of its own keeps the declared length only in the declared
    // type: "varchar(50)".
    if (!declared[i].isEmpty() && field.length == 0) {
      const QString t = declared[i];
      const int open = t.indexOf(u'('), close = t.indexOf(u')');
      // For "varchar(50)" open is 7 and close is 10, so mid gives "50"; for "decimal(10,2)"
      // section keeps "10". Fields of kind Other keep length 0.
      if (open > 0 && close > open && field.kind != FieldKind::Other)
        field.length = std::max(0, t.mid(open + 1, close - open - 1).section(u',', 0, 0).trimmed().toInt());
    }
    list.append(field);
  }
  return list;
}

std::optional<qint64> UserDatabase::rowCount(const QString& table) {
  if (!open()) return std::nullopt;
  QSqlQuery q(m_db);
  // The driver escapes the table name as an identifier; a failed exec and a missing result row
  // both report the query's error.
  if (!q.exec(QStringLiteral("select count(*) from %1")
                  .arg(m_db.driver()->escapeIdentifier(table, QSqlDriver::TableName))) ||
      !q.next()) {
    m_error = q.lastError().text();
    return std::nullopt;
  }
  return q.value(0).toLongLong();
}

QString UserDatabase::error() const {
  // Whatever a driver or a statement said may repeat the connection string, the ODBC string
  // built from it or a password read from a data link file.
  QString message = ConnectionString::scrubbed(m_error, m_connectionString);
  // When the string no longer parses, only its whole text is masked.
  if (const auto parts = ConnectionString::parse(m_connectionString)) {
    if (SqlDialect::of(parts->driver).address() == SqlDialect::Address::DriverString)
      message = ConnectionString::scrubbed(message, parts->databaseName);
    // An empty password is skipped.
    if (!parts->password.isEmpty()) message.replace(parts->password, QStringLiteral("******"));
  }
  return message;
}

QString UserDatabase::test(const QString& connectionString) {
  UserDatabase db(connectionString);
  if (!db.open()) return db.error();
  // An empty result means the connection opened; the instance is destroyed on return, closing and
  // removing its connection.
  return {};
}
