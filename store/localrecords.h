#pragma once

#include "store/storeconnection.h"
#include "store/storeditem.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>

// The transfer's statements on the local store: reading pending records back as stored
// items and marking them as transferred. The connection is opened when first used. A
// failing statement returns false (or -1) and leaves its text in error().
//
// Records are read a page at a time and no read statement stays open between calls, so
// every mark is committed at once: a mark is what tells a later transfer, after a crash,
// that the record is already in the target.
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
  // Sets state "已入库" on the records of these ids that are not in the trash, in one
  // transaction of the store.
  bool markTransferred(const QString& table, const QList<qint64>& ids);
  // The same mark made ahead, while the records' insert is under way, in a transaction of the
  // store that commitMark() ends (once the target has them) and dropMark() takes back: what
  // is left when the target answers is the commit alone. Only reading runs on the store
  // until then.
  bool stageMark(const QString& table, const QList<qint64>& ids);
  bool commitMark();
  void dropMark();

  // The records done noted in a narrow side table instead, each commit one small write
  // where the mark rewrites every record whole: stageNote() begins the transaction that
  // commitNote() ends and dropNote() takes back, as for a mark made ahead. foldNotes() then
  // marks the noted records of the table "已入库" and forgets their notes, in one
  // transaction. Until folded, a noted record still shows "未入库", and only its transfer
  // knows better: its ranges stay pending until the notes are folded, and select() folds
  // what a killed transfer left noted before it reads the table.
  bool stageNote(const QString& table, const QList<qint64>& ids);
  bool commitNote();
  void dropNote();
  bool foldNotes(const QString& table);
  // The records noted (committed) since the notes were last folded: a transfer folds them a
  // few at a time while the target works, so that no long fold waits at the end.
  [[nodiscard]] qsizetype unfoldedNotes() const { return m_unfolded; }

  // Selects the records of ids first..last that are not in the trash, in the order of their
  // ids; returns their number, or -1 on failure. Rows are then read with next() and item().
  int select(const QString& table, qint64 first, qint64 last);
  // False at the end and on failure; a failure leaves its text in readError().
  [[nodiscard]] bool next();
  // The row next() moved to, every column of the table: the standard ones and any other.
  [[nodiscard]] const StoredItem& item() const { return m_item; }
  // The column names of the selected table, as the store names them.
  [[nodiscard]] const QStringList& columns() const { return m_columns; }
  [[nodiscard]] QString readError() const { return m_readError; }
  void close();

  // Takes the pending ranges of a table for this transfer, until releaseTable() (or the end of
  // the connection): on a server several transfers may run at once, and only the one that
  // holds a table's ranges copies their records. A file, whose transfers its lock serialises,
  // is always taken.
  enum class Claim { Taken, HeldElsewhere, Failed };
  [[nodiscard]] Claim takeTable(const QString& table);
  void releaseTable(const QString& table);

  // The number of records of ids first..last still waiting in the store: state "未入库".
  // -1 on failure.
  int countCollected(const QString& table, qint64 first, qint64 last);

  // The kind of a column of the table the last select read, by its declared type.
  [[nodiscard]] ColumnKind kindOf(const QString& column) const;

  [[nodiscard]] QString error() const { return m_error; }

  // Whether the store's server went away under a statement. From then on every call fails at
  // once, running nothing on the connection, and error() keeps why it went, without a password.
  [[nodiscard]] bool storeLost() const { return m_lost; }
  // The store as a message names it: the file's path, or the server and database.
  [[nodiscard]] const QString& storeName() const { return m_store.displayName(); }

private:
  bool open();
  bool fail(const QSqlQuery& query);
  // Keeps a failure's text; a failure on a server store that no longer answers loses the store.
  bool fail(const QSqlError& error);
  bool fetchPage();
  bool prepareMark(const QString& table);
  bool runMark(const QList<qint64>& ids);
  bool prepareNote();
  // Counts records written and copies a store file's log into the file once enough are.
  void wrote(qsizetype records);
  // Commits the connection's transaction; a failed commit is rolled back and says why.
  bool commit();
  // Ends the transaction a staged flag says is open: kept (committed) or taken back.
  bool endStaged(bool& staged, bool keep);

  StoreConnection m_store;
  QSqlQuery m_mark; // the mark of one record, prepared once per table
  QString m_markTable;
  bool m_lost = false;   // the server went away
  bool m_staged = false; // a transaction holds a mark made ahead
  QSqlQuery m_note;      // the note of one record, prepared once
  bool m_noteReady = false;
  bool m_noting = false;    // a transaction holds notes made ahead
  qsizetype m_staging = 0;  // records in the notes or marks made ahead
  qsizetype m_unfolded = 0; // records noted and not yet folded
  // Records written since the store file's log was last copied into it: a file's log is
  // copied by the transfer itself, after a fold, never by the commit of a note.
  qsizetype m_sinceCheckpoint = 0;
  QString m_table;
  qint64 m_last = 0;
  qint64 m_after = 0; // the id of the last row read; the next page starts above it
  bool m_exhausted = true;
  QList<StoredItem> m_page;
  qsizetype m_pageAt = 0;
  StoredItem m_item;
  QStringList m_columns;
  QString m_readError;
  QString m_error;
  QHash<QString, ColumnKind> m_kinds; // lower-case column name -> kind
};
