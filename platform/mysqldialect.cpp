/*
 * Gives the QMYSQL driver's settings as a SqlDialect kept in one function-local static: the
 * provider names that select it, its connect-timeout option, and which server errors are blamed on
 * the record rather than on the connection or the database.
 */
#include "platform/sqldialect.h"

#include <QSqlError>

namespace {

class MysqlDialect final : public SqlDialect {
public:
  QString driverName() const override { return QStringLiteral("QMYSQL"); }
  QString label() const override { return QStringLiteral("MySQL"); }
  QStringList providerNames() const override {
    return {QStringLiteral("mysql"), QStringLiteral("qmysql"), QStringLiteral("mariadb")};
  }

  QString connectTimeoutOption(int seconds) const override {
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(seconds);
  }

  // A code that is not a number, or one of 2000 and up, is never the record's; of the lower server
  // codes only the listed ones are the database's, so 1062, not listed, returns true.
  bool refusesTheRecord(const QSqlError& error) const override {
    bool ok = false;
    const int n = error.nativeErrorCode().trimmed().toInt(&ok);
    if (!ok || n >= 2000) return false; // client errors: the connection
    // Access, unknown database, table or column, lock wait, deadlock, read-only server.
    static const int database[] = {1040, 1044, 1045, 1046, 1049, 1053, 1054, 1142, 1143, 1146, 1205, 1213, 1290, 1836};
    for (const int d : database)
      if (n == d) return false;
    return true;
  }
};

} // namespace

const SqlDialect& mysqlDialect() {
  static const MysqlDialect dialect;
  return dialect;
}
