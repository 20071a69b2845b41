#pragma once

#include <QHash>
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDriver;

// The transfer's insert into one table of the user's database. The statement is built and
// prepared once per target table and run once per record; every value is bound, and table
// and field names are quoted by the target's own driver. No transaction: each row is in the
// user's database as soon as its insert has run.
class TargetInsert {
public:
  explicit TargetInsert(QString connectionString);
  ~TargetInsert();
  TargetInsert(const TargetInsert&) = delete;
  TargetInsert& operator=(const TargetInsert&) = delete;

  // Opens the connection when needed and prepares the insert of fields into table. On
  // failure returns false and error() says why (never with a password).
  bool prepare(const QString& table, const QStringList& fields);
  // Binds a value as the field's own type where the value converts to it (the store keeps
  // yes/no as 0 and 1 and dates as text), so a boolean, number or date column of the user's
  // database receives a value of its kind; anything else is bound as it is.
  void bind(const QString& field, const QVariant& value);
  // The value as a column of the given type takes it.
  [[nodiscard]] static QVariant convertedFor(const QMetaType& type, const QVariant& value);
  bool exec();
  [[nodiscard]] QString error() const { return m_error; }

  // The statement, one piece per line: "insert into T(f1", ",f2", ")", "Values(:af1", ",:af2", ")".
  [[nodiscard]] static QString statementText(const QSqlDriver* driver, const QString& table, const QStringList& fields);
  // The placeholder of a field: "a" + field. A field name that cannot stand in a placeholder
  // (anything but ASCII letters, digits and "_") is spelled by its UTF-8 bytes in hex.
  [[nodiscard]] static QString parameterName(const QString& field);
  // A table or field name quoted by the driver, also when it already looks quoted.
  [[nodiscard]] static QString quotedName(const QSqlDriver* driver, const QString& name, bool table);

private:
  QString m_connectionString;
  QString m_connectionName;
  QSqlDatabase m_db;
  QSqlQuery m_query;
  QString m_error;
  QHash<QString, QMetaType> m_fieldTypes; // lower-case field name -> type the target reports
};
