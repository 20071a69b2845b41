#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What the search window asks of one catalog's table.
struct SearchCriteria {
  QString table;            // store table of the catalog (from Catalog.ini); empty or unknown: the search fails
  QString title;            // title contains; empty: no condition
  QString subCategory;      // type contains; empty: no condition
  QString state;            // "已入库", "未入库" or empty (no condition)
  QDateTime receivedBefore; // getdate <= this; invalid: no bound
  QDateTime receivedAfter;  // getdate >= this; invalid: no bound
};

// One row the search found.
struct FoundRecord {
  qint64 id = 0;
  QString type;
  QString title;
  QDateTime getdate;
  bool ifread = false;
};
// Its members move as bytes, so a growing list of found rows moves them in one copy.
Q_DECLARE_TYPEINFO(FoundRecord, Q_RELOCATABLE_TYPE);

// One search on a connection of its own to the store file; an object is used on one thread
// at a time (it may be created on one thread and run on another).
class RecordSearch {
public:
  explicit RecordSearch(QString storeFile);
  ~RecordSearch();
  RecordSearch(const RecordSearch&) = delete;
  RecordSearch& operator=(const RecordSearch&) = delete;

  // false with *error when the statement fails (empty or unknown table, unreadable store).
  // Rows come in id order.
  bool run(const SearchCriteria& criteria, QList<FoundRecord>* rows, QString* error = nullptr);
  void setUseTitleIndex(bool use);           // default true; false forces the scan
  [[nodiscard]] bool usedTitleIndex() const; // whether the last run used the title index

  // The statement the last run ran, with its values written in, for tools that run it
  // elsewhere.
  [[nodiscard]] QString lastStatement() const;

  // What the user is told when a title search of this store must read every row (a server
  // without pg_trgm); empty when it need not, on a file, and when the store cannot be read.
  [[nodiscard]] static QString titleSearchNote(const QString& storeLocation);

private:
  QString m_storeFile;
  bool m_useTitleIndex = true;
  bool m_usedTitleIndex = false;
  QString m_lastStatement;
};
