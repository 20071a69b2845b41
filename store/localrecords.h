#pragma once

#include "store/storeconnection.h"
#include "store/storeditem.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>

// The transfer's statements on the local store: marking pending records as transferred and
// reading them back as stored items. The connection is opened when first used. A failing
// statement returns false (or -1) and leaves its text in error().
class LocalRecords {
public:
  // How a column's values compare with the text of a script rule's condition.
  enum class ColumnKind { Text, Number, Boolean, Date, DateTime };

  explicit LocalRecords(const QString& storeFile);
  ~LocalRecords();
  LocalRecords(const LocalRecords&) = delete;
  LocalRecords& operator=(const LocalRecords&) = delete;

  // Sets state "已入库" on the records of ids first..last that are not in the trash.
  bool mark(const QString& table, qint64 first, qint64 last);

  // Opens the records of ids first..last that are not in the trash, in the order the
  // database gives them; returns their number, or -1 on failure. Rows are then read with
  // next() and item().
  int select(const QString& table, qint64 first, qint64 last);
  // False at the end and on failure; a failure leaves its text in readError().
  [[nodiscard]] bool next();
  // The row next() moved to, every column of the table: the standard ones and any other.
  [[nodiscard]] const StoredItem& item() const { return m_item; }
  [[nodiscard]] QString readError() const { return m_readError; }
  void close();

  // The kind of a column of the table the last select read, by its declared type.
  [[nodiscard]] ColumnKind kindOf(const QString& column) const;

  [[nodiscard]] QString error() const { return m_error; }

private:
  bool open();
  bool fail(const QSqlQuery& query);

  StoreConnection m_store;
  QString m_table;
  QSqlQuery m_rows;
  StoredItem m_item;
  QList<int> m_columnIndexes; // per column of the selection: its standard column, or -1
  QString m_readError;
  QString m_error;
  QHash<QString, ColumnKind> m_kinds; // lower-case column name -> kind
};
