#include "platform/sqldialect.h"

#include "platform/connectionstring.h"
#include "platform/sqlitewal.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

class SqliteDialect final : public SqlDialect {
public:
  QString driverName() const override { return QStringLiteral("QSQLITE"); }
  QString label() const override { return QStringLiteral("SQLite"); }
  QStringList providerNames() const override { return {QStringLiteral("sqlite"), QStringLiteral("qsqlite")}; }
  Address address() const override { return Address::File; }

  // Other programs may write the same file: a statement waits for their lock a while.
  QString connectOptions(bool) const override { return SqliteWal::busyTimeoutOption(kLocalStoreBusyTimeoutMs); }
  void prepareOpened(QSqlDatabase& db, bool localStore) const override {
    if (localStore) (void)SqliteWal::enterWal(db);
    SqliteWal::setBusyTimeout(db, kLocalStoreBusyTimeoutMs);
  }

  // SQLite lists its own sequence table among the user's.
  bool isSystemTable(const QString& table) const override { return table.startsWith(u"sqlite_"); }

  bool refusesTheRecord(const QSqlError& error) const override {
    bool ok = false;
    const int primary = error.nativeErrorCode().trimmed().toInt(&ok) & 0xff;
    if (!ok) return error.type() == QSqlError::StatementError;
    // SQLITE_ERROR, SQLITE_TOOBIG, SQLITE_CONSTRAINT, SQLITE_MISMATCH, SQLITE_RANGE; not
    // BUSY, LOCKED, READONLY, IOERR, CORRUPT, FULL, CANTOPEN and the like.
    return primary == 1 || primary == 18 || primary == 19 || primary == 20 || primary == 25;
  }

  // The driver reports no types of its own; the table's declaration has them.
  QStringList declaredTypes(const QSqlDatabase& db, const QString& table, int count) const override {
    QStringList types;
    QSqlQuery q(db);
    if (q.exec(
            QStringLiteral("pragma table_info(%1)").arg(db.driver()->escapeIdentifier(table, QSqlDriver::TableName))))
      while (q.next())
        types << q.value(2).toString();
    while (types.size() < count)
      types << QString();
    return types;
  }
};

} // namespace

const SqlDialect& sqliteDialect() {
  static const SqliteDialect dialect;
  return dialect;
}
