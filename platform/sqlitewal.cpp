#include "platform/sqlitewal.h"

#include <QSqlQuery>

namespace SqliteWal {

QString busyTimeoutOption(int timeoutMs) {
  return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeoutMs);
}

QSqlError enterWal(const QSqlDatabase& db, QString* mode) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) return q.lastError();
  if (mode) *mode = q.next() ? q.value(0).toString().toLower() : QString();
  return {};
}

void setBusyTimeout(const QSqlDatabase& db, int timeoutMs) {
  QSqlQuery q(db);
  q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(timeoutMs));
}

} // namespace SqliteWal
