#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/sqldialect.h"

#include <memory>

class QSqlDriver;

// The transfer's insert into one table of the user's database. The statement is built and
// prepared once per target table; every value is bound, and table and field names are
// quoted by the target's own driver. One record goes in on its own, as its insert runs; more
// go in as one statement of many rows inside one transaction of the user's database, or as
// one copy of rows where the database has one (PostgreSQL's COPY), which gives the table the
// same texts and values and refuses a record as the insert would.
//
// Every failure is sorted: the target refused the record itself (a value it does not take),
// or the target could not be used (not reached, login refused, connection dropped, the table
// or a field unknown, a lock or the disk), in which case the records wait for a later
// transfer. No message of this class shows a password of the connection string.
class TargetInsert {
public:
  enum class Outcome {
    Inserted, // committed in the target
    Refused,  // refused for a reason of the records themselves
    Unusable, // the target cannot be used now; nothing of these records is in it
  };

  explicit TargetInsert(QString connectionString);
  ~TargetInsert();
  TargetInsert(const TargetInsert&) = delete;
  TargetInsert& operator=(const TargetInsert&) = delete;

  // Opens the connection when needed. On failure returns false and error() says why.
  bool open();
  // Opens the connection when needed and prepares the insert of fields into table. On
  // failure returns false, error() says why and connectionLost() whether the connection
  // itself failed (rather than the statement for this table).
  bool prepare(const QString& table, const QStringList& fields);
  // Inserts one record (on its own) or several (one statement, one transaction); each
  // record has one value per field, in the order given to prepare(). A value is bound as
  // the field's own type where it converts to it (the store keeps yes/no as 0 and 1 and
  // dates as text), so a boolean, number or date column receives a value of its kind.
  Outcome insert(const QList<QVariantList>& records);
  // Records sent without waiting for the target's answer, where the database can, so the
  // caller works while the target does; finish() then waits and tells what insert() would
  // have told (a record the quick road did not insert is tried again by the driver's
  // statement, which decides and says why; a batch refused as the records' fault is
  // Refused). False: nothing was sent, and insert() takes the records.
  bool send(const QList<QVariantList>& records);
  Outcome finish();
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] bool connectionLost() const { return m_lost; }

  // The value as a column of the given type takes it.
  [[nodiscard]] static QVariant convertedFor(const QMetaType& type, const QVariant& value);

  // The statement, one piece per line: "insert into T(f1", ",f2", ")", "Values(:af1", ",:af2", ")".
  [[nodiscard]] static QString statementText(const QSqlDriver* driver, const QString& table, const QStringList& fields);
  // The statement for several records: the same column list, then one "(?,?)" per record.
  [[nodiscard]] static QString batchStatementText(const QSqlDriver* driver, const QString& table,
                                                  const QStringList& fields, int records);
  // The placeholder of a field: "a" + field. A field name that cannot stand in a placeholder
  // (anything but ASCII letters, digits and "_") is spelled by its UTF-8 bytes in hex.
  [[nodiscard]] static QString parameterName(const QString& field);
  // A table or field name quoted by the driver, also when it already looks quoted.
  [[nodiscard]] static QString quotedName(const QSqlDriver* driver, const QString& name, bool table);
  // Whether a failure of an insert is one of the records themselves (a value refused, a key
  // taken) rather than of the database (connection, lock, rights, schema, disk).
  [[nodiscard]] static bool refusesTheRecord(const QString& driver, const QSqlError& error);

private:
  Outcome failed(const QSqlError& error);
  // insert() on the connection as it is.
  Outcome insertOpen(const QList<QVariantList>& records);
  // The values as the fields' types take them (convertedFor, field by field).
  [[nodiscard]] QVariantList converted(const QVariantList& values) const;
  // The records by the database's copy of rows; *taken false when it could not be used
  // (the statement then takes the records, nothing of them being in the target).
  Outcome copy(const QList<QVariantList>& records, bool* taken);
  QSqlQuery* statementFor(int records);
  [[nodiscard]] bool alive();
  [[nodiscard]] QString said(const QSqlError& e) const;

  QString m_connectionString;
  QString m_connectionName;
  QSqlDatabase m_db;
  QString m_table;
  QStringList m_fields;
  QSqlQuery m_single;
  QHash<int, QSqlQuery> m_batches;                 // record count -> its prepared statement
  std::unique_ptr<SqlDialect::RowSender> m_sender; // on m_db's connection: goes before it
  QList<QVariantList> m_sent;                      // the records send() sent
  QList<QMetaType> m_types;                        // per field: the type the target reports, or invalid
  bool m_copy = false;                             // many records go in by the database's copy of rows
  QString m_error;
  bool m_lost = false;
};
