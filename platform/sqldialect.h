#pragma once

#include "platform/fieldkind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlField;

// What differs between the kinds of database the user's tables may live in: the Qt SQL
// driver, the provider names a connection string gives it, how a connection is set up and
// tested, which failures are a record's own, and the type names of its fields. One subclass
// per kind, each in a file of its own, listed once in sqldialect.cpp; everything else asks
// the dialect instead of comparing driver names.
class SqlDialect {
public:
  virtual ~SqlDialect() = default;

  // The Qt SQL driver ("QPSQL").
  [[nodiscard]] virtual QString driverName() const = 0;
  // The name the connection builder shows ("PostgreSQL").
  [[nodiscard]] virtual QString label() const = 0;
  // The Provider names of a connection string that mean this kind, in lower case without a
  // version ("postgresql", "postgres", ...).
  [[nodiscard]] virtual QStringList providerNames() const = 0;

  // How a connection string names the database: a file, the whole string the driver manager
  // reads (ODBC), or a server with host, port, database, user and password.
  enum class Address { File, DriverString, Server };
  [[nodiscard]] virtual Address address() const { return Address::Server; }

  // Driver options that make a connection attempt give up after seconds instead of
  // holding the caller for minutes; empty where the driver has none.
  [[nodiscard]] virtual QString connectTimeoutOption(int seconds) const;
  // Options every connection gets, and what runs on it once it is open. localStore: the file
  // is one the suite and other programs write at the same time.
  [[nodiscard]] virtual QString connectOptions(bool localStore) const;
  virtual void prepareOpened(QSqlDatabase& db, bool localStore) const;

  // Whether a table the driver lists is the database's own rather than the user's.
  [[nodiscard]] virtual bool isSystemTable(const QString& table) const;
  // Whether a failed insert was refused for the record itself (a value it does not take, a
  // key taken) rather than for the database (connection, lock, rights, schema, disk). The
  // default: a statement error on a connection that still answers is the record's.
  [[nodiscard]] virtual bool refusesTheRecord(const QSqlError& error) const;

  // A road for many records that is faster than one insert statement of many rows (a copy
  // of rows into the table in one command), where the kind of database has one. copiesInto
  // says whether it takes the same course as an insert into this table (a view, or a table
  // whose inserts are rewritten by rules, takes only inserts). copyRows runs inside the
  // caller's transaction of the open connection; table and fields are quoted names, values
  // those the fields take (one list per record). NotTaken: a value has no form this road
  // carries, nothing was sent. Failed: error says why, sorted like an insert's failure.
  enum class CopyResult { Copied, Failed, NotTaken };
  [[nodiscard]] virtual bool copiesInto(const QSqlDatabase& db, const QString& table) const;
  [[nodiscard]] virtual CopyResult copyRows(const QSqlDatabase& db, const QString& table, const QStringList& fields,
                                            const QList<QVariantList>& records, QSqlError* error) const;

  // Records sent without waiting for the answer, so the caller works while the server
  // does; one sending at a time. One record goes as its insert, more as one copy of rows
  // (only where copiesInto() said so). send() is false when nothing was sent (a value of a
  // kind this road does not carry, or the connection did not take it); inserted() waits for
  // the answer and is true when the records are committed, else error says why (sorted like
  // an insert's failure). Records it did not insert leave nothing in the target.
  class RowSender {
  public:
    virtual ~RowSender() = default;
    virtual bool send(const QList<QVariantList>& records) = 0;
    virtual bool inserted(QSqlError* error) = 0;
  };
  // The sender of the inserts into table (quoted names); null where the database has none.
  [[nodiscard]] virtual std::unique_ptr<RowSender> rowSender(const QSqlDatabase& db, const QString& table,
                                                             const QStringList& fields) const;

  // The kind of a field where the driver's report says it; nothing where the declared type
  // or the field's value type must tell.
  [[nodiscard]] virtual std::optional<FieldKind> fieldKind(const QSqlField& field) const;
  // The types the table's fields were declared with, in field order, where the driver
  // reports none of its own (count entries; empty where the driver reports types).
  [[nodiscard]] virtual QStringList declaredTypes(const QSqlDatabase& db, const QString& table, int count) const;

  // Every dialect, in the order the connection builder offers them.
  [[nodiscard]] static const QList<const SqlDialect*>& all();
  // The dialect of a Qt SQL driver; null for a driver no dialect names.
  [[nodiscard]] static const SqlDialect* forDriver(const QString& driverName);
  // The dialect of a Provider name (any case, without its version); null when none answers to it.
  [[nodiscard]] static const SqlDialect* forProvider(const QString& provider);
  // The dialect of a driver, or the plain one (every default above) for a driver none names.
  [[nodiscard]] static const SqlDialect& of(const QString& driverName);
};

// The dialects, one file each (registered in SqlDialect::all()).
const SqlDialect& sqliteDialect();
const SqlDialect& postgresDialect();
const SqlDialect& mysqlDialect();
const SqlDialect& odbcDialect();
