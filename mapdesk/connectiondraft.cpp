/*
 * Turns the builder's fields into a connection string and a connection string back into fields.
 * missingPart names the one field each driver needs, and connectionString returns an empty string
 * while it names one. fromConnectionString parses through ConnectionString and picks the driver
 * from the dialect's address kind; empty text, text naming a data link file, or text that does not
 * parse gives a default draft.
 */
#include "mapdesk/connectiondraft.h"

#include "platform/connectionstring.h"
#include "platform/sqldialect.h"

#include <QStringList>

namespace {

// A value that holds a separator or quotes, or spaces at either end, is quoted.
QString pair(const QString& key, const QString& value) {
  // E.g. "x;y" becomes Data Source="x;y", and a"b becomes Password="a""b"; a value without ; " '
  // or end spaces is written bare.
  const bool quote = value.contains(u';') || value.contains(u'"') || value.contains(u'\'') || value != value.trimmed();
  if (!quote) return key + u'=' + value;
  return key + QStringLiteral("=\"") + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

QString ConnectionDraft::driverLabel(Driver driver) {
  switch (driver) {
  case SQLite:
    return QStringLiteral("SQLite");
  case PostgreSQL:
    return QStringLiteral("PostgreSQL");
  case MySQL:
    return QStringLiteral("MySQL");
  case ODBC:
    return QStringLiteral("ODBC");
  }
  return {};
}

// SQLite and ODBC have no port, so they get 0.
int ConnectionDraft::defaultPort(Driver driver) {
  switch (driver) {
  case PostgreSQL:
    return 5432;
  case MySQL:
    return 3306;
  default:
    return 0;
  }
}

QString ConnectionDraft::missingPart() const {
  switch (driver) {
  case SQLite:
    if (file.trimmed().isEmpty()) return QStringLiteral("请选择数据库文件");
    break;
  case ODBC:
    if (database.trimmed().isEmpty()) return QStringLiteral("请填写 ODBC 数据源");
    break;
  case PostgreSQL:
  case MySQL:
    if (database.trimmed().isEmpty()) return QStringLiteral("请填写数据库名");
    break;
  }
  return {};
}

// E.g. PostgreSQL with host db1, port 0, database news, user u and no password gives
// "Provider=PostgreSQL;Server=db1;Database=news;User ID=u": an empty host, a port of 0 and empty
// credentials are left out. User and password are not trimmed, so spaces at their ends make pair
// quote them.
QString ConnectionDraft::connectionString() const {
  if (!missingPart().isEmpty()) return {};
  QStringList parts;
  switch (driver) {
  case SQLite:
    parts << QStringLiteral("Provider=SQLite") << pair(QStringLiteral("Data Source"), file.trimmed());
    break;
  case ODBC:
    // The driver manager takes the rest of the string as it is.
    return QStringLiteral("Provider=MSDASQL;") + database.trimmed();
  case PostgreSQL:
  case MySQL:
    parts << QStringLiteral("Provider=") + driverLabel(driver);
    if (!host.trimmed().isEmpty()) parts << pair(QStringLiteral("Server"), host.trimmed());
    if (port > 0) parts << QStringLiteral("Port=%1").arg(port);
    parts << pair(QStringLiteral("Database"), database.trimmed());
    if (!user.isEmpty()) parts << pair(QStringLiteral("User ID"), user);
    if (!password.isEmpty()) parts << pair(QStringLiteral("Password"), password);
    break;
  }
  return parts.join(u';');
}

ConnectionDraft ConnectionDraft::fromConnectionString(const QString& text) {
  ConnectionDraft draft;
  // A data link file is chosen with the other button; its string is not taken apart here.
  if (text.trimmed().isEmpty() || text.contains(QStringLiteral("file name"), Qt::CaseInsensitive)) return draft;
  const auto parsed = ConnectionString::parse(text);
  if (!parsed) return draft;
  const SqlDialect& dialect = SqlDialect::of(parsed->driver);
  switch (dialect.address()) {
  case SqlDialect::Address::File:
    draft.driver = SQLite;
    draft.file = parsed->databaseName;
    return draft;
  case SqlDialect::Address::DriverString:
    draft.driver = ODBC;
    draft.database = parsed->databaseName;
    return draft;
  case SqlDialect::Address::Server:
    break;
  }
  // A server address means PostgreSQL unless the dialect's label equals the MySQL label exactly.
  draft.driver = PostgreSQL;
  for (const Driver server : {PostgreSQL, MySQL})
    if (driverLabel(server) == dialect.label()) draft.driver = server;
  draft.host = parsed->host;
  // A negative parsed port becomes 0, which connectionString leaves out.
  draft.port = std::max(0, parsed->port);
  draft.database = parsed->databaseName;
  draft.user = parsed->user;
  draft.password = parsed->password;
  return draft;
}
