#pragma once

#include "shared/pendingranges.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

// The transfer's statements on the local store: marking pending records as transferred and
// reading them back. The connection is opened when first used. Failures throw
// TransferFailure, since without the local records the command cannot go on.
class LocalRecords {
public:
  // How a column's values compare with the text of a script rule's condition.
  enum class ColumnKind { Text, Number, Boolean, Date, DateTime };

  explicit LocalRecords(QString connectionString);
  ~LocalRecords();
  LocalRecords(const LocalRecords&) = delete;
  LocalRecords& operator=(const LocalRecords&) = delete;

  // Sets state "已入库" on the records of the range that are not in the trash.
  void mark(const QString& table, const IdRange& range);

  // Opens the records of the span that are not in the trash, in the order the database
  // gives them; returns their number. Rows are then read with next() and record().
  int select(const QString& table, const IdRange& span);
  // False at the end and on failure; a failure leaves its text in readError().
  [[nodiscard]] bool next();
  [[nodiscard]] QSqlRecord record() const { return m_rows.record(); }
  [[nodiscard]] QString readError() const { return m_readError; }
  void close();

  // The kind of a column of the table the last select read, by its declared type.
  [[nodiscard]] ColumnKind kindOf(const QString& column) const;

private:
  QSqlDatabase& database();

  QString m_connectionString;
  QString m_connectionName;
  QSqlDatabase m_db;
  QSqlQuery m_rows;
  QString m_readError;
  QHash<QString, ColumnKind> m_kinds; // lower-case column name -> kind
};
