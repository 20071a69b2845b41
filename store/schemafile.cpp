/*
 * Builds a SQLite database from a schema file by running its statements one by one into a ".new"
 * file beside the target, then moving that file over the target only when every statement
 * succeeded.
 */
#include "store/schemafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
void setError(QString* error, const QString& text) {
  if (error) *error = text;
}
} // namespace

bool SchemaFile::createDatabase(const QString& schemaFile, const QString& databaseFile, QString* error) {
  QFile schema(schemaFile);
  if (!schema.open(QIODevice::ReadOnly)) {
    setError(error, QStringLiteral("cannot read %1").arg(schemaFile));
    return false;
  }
  const QString text = QString::fromUtf8(schema.readAll());
  QDir().mkpath(QFileInfo(databaseFile).absolutePath());
  const QString tmp = databaseFile + QStringLiteral(".new");
  // A leftover temporary file from an earlier attempt is removed first.
  QFile::remove(tmp);
  // A unique connection name keeps concurrent builds from sharing a connection.
  const QString name = QStringLiteral("schemafile-") + QUuid::createUuid().toString();
  bool ok = true;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(tmp);
    if (!db.open()) {
      setError(error, db.lastError().text());
      ok = false;
    }
    QSqlQuery q(db);
    QString statement;
    for (const QString& line : text.split(u'\n')) {
      if (!ok) break;
      // Only whole lines starting with "--" are skipped; text after ";" on the same line stays in
      // the statement.
      if (line.trimmed().startsWith(QLatin1String("--"))) continue;
      statement += line + u'\n';
      // A statement runs once a line ends with ";"; trailing text without one is never run.
      if (line.trimmed().endsWith(u';')) {
        if (!q.exec(statement.trimmed())) {
          setError(error, QStringLiteral("%1: %2").arg(schemaFile, q.lastError().text()));
          ok = false;
        }
        statement.clear();
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  if (!ok) {
    QFile::remove(tmp);
    return false;
  }
  // The old file is removed first, since QFile::rename does not replace an existing file.
  QFile::remove(databaseFile);
  if (!QFile::rename(tmp, databaseFile)) {
    setError(error, QStringLiteral("cannot write %1").arg(databaseFile));
    return false;
  }
  return true;
}
