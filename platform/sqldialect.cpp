/*
 * Supplies the base dialect's defaults and the lookups over the one list of dialects. Every
 * default answers as a database with nothing special: no connect options, nothing run after
 * opening, no system tables, no copy road or row sender, and no field kinds or declared types of
 * its own. Only refusesTheRecord decides anything. A subclass overrides only what its database
 * does differently. forDriver and forProvider walk all() in order and return the first dialect
 * that answers. of() never returns null: it falls back to a plain dialect that keeps every
 * default.
 */
#include "platform/sqldialect.h"

#include <QSqlError>

QString SqlDialect::connectTimeoutOption(int) const {
  return {};
}

QString SqlDialect::connectOptions(bool) const {
  return {};
}

void SqlDialect::prepareOpened(QSqlDatabase&, bool) const {}

bool SqlDialect::isSystemTable(const QString&) const {
  return false;
}

// Every statement error counts as the record's. Connection, transaction and unknown errors count
// as the database's.
bool SqlDialect::refusesTheRecord(const QSqlError& error) const {
  return error.type() == QSqlError::StatementError;
}

bool SqlDialect::copiesInto(const QSqlDatabase&, const QString&) const {
  return false;
}

SqlDialect::CopyResult SqlDialect::copyRows(const QSqlDatabase&, const QString&, const QStringList&,
                                            const QList<QVariantList>&, QSqlError*) const {
  return CopyResult::NotTaken;
}

std::unique_ptr<SqlDialect::RowSender> SqlDialect::rowSender(const QSqlDatabase&, const QString&,
                                                             const QStringList&) const {
  return nullptr;
}

std::optional<FieldKind> SqlDialect::fieldKind(const QSqlField&) const {
  return std::nullopt;
}

QStringList SqlDialect::declaredTypes(const QSqlDatabase&, const QString&, int) const {
  return {};
}

// The list is built once, on the first call. Its order is also the search order of forDriver and
// forProvider, so an earlier dialect wins when two answer to the same name.
const QList<const SqlDialect*>& SqlDialect::all() {
  // A new kind of database: its file, and one line here.
  static const QList<const SqlDialect*> dialects = {&sqliteDialect(), &postgresDialect(), &mysqlDialect(),
                                                    &odbcDialect()};
  return dialects;
}

const SqlDialect* SqlDialect::forDriver(const QString& driverName) {
  for (const SqlDialect* d : all())
    if (d->driverName() == driverName) return d;
  return nullptr;
}

const SqlDialect* SqlDialect::forProvider(const QString& provider) {
  // providerNames are kept in lower case, and contains() compares exactly. So the name is trimmed
  // and lowered first: " PostgreSQL " becomes "postgresql".
  const QString name = provider.trimmed().toLower();
  for (const SqlDialect* d : all())
    if (d->providerNames().contains(name)) return d;
  return nullptr;
}

const SqlDialect& SqlDialect::of(const QString& driverName) {
  // Plain overrides only the three pure functions, each with an empty answer, and so keeps every
  // default of the base class.
  class Plain final : public SqlDialect {
  public:
    QString driverName() const override { return {}; }
    QString label() const override { return {}; }
    QStringList providerNames() const override { return {}; }
  };
  // It is a function-local static, built on first use, so the reference returned stays valid for
  // as long as the program runs.
  static const Plain plain;
  const SqlDialect* d = forDriver(driverName);
  return d ? *d : plain;
}
