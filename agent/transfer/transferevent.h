#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One thing that happened in a transfer command, as data: the windows, the command line and
// the tests read the fields its kind fills and make their own sentences of it.
struct TransferEvent {
  enum class Kind {
    TableStarted,           // connection, table, catalog: the progress window is shown
    RowsSelected,           // count: the records selected for the table, the bar's maximum
    RowInserted,            // catalog, index (from 0), count
    RowFailed,              // title, reason, when: the record was not inserted
    TableWithoutFields,     // table, when: no field associated, nothing inserted, the ranges wait
    RangesKept,             // file, localTable, reason, when: the ranges could not be deleted from file
    ReadFailed,             // reason: moving through the selected records failed
    ConnectionUnusable,     // connection, file, reason, when: once per connection and command
    TableUnusable,          // connection, file, table, reason, when: the target cannot take the table
    TableLeftPending,       // connection, table, count: records of the catalog still pending
    TableFinished,          // connection, table, inserted, failed, errorFlag
    ConnectionNameUnusable, // connection, when: its name cannot name its association file
    CommandFailed,          // reason: the local store could not be marked or read; the command ends
    StoreUnreachable,       // store, reason, when: the local store's server went away; the command ends and
                            // what it did not copy waits for the next transfer
  };

  Kind kind = Kind::TableStarted;
  QString connection;
  QString file; // the connection's association file, or the pending ranges file
  QString table;
  QString catalog;
  QString localTable;
  QString title;
  QString store; // the local store as a message names it (never its connection string)
  QString reason;
  int index = 0;
  int count = 0;
  int inserted = 0;
  int failed = 0;
  bool errorFlag = false;
  QDateTime when;

  [[nodiscard]] static TransferEvent tableStarted(const QString& connection, const QString& table,
                                                  const QString& catalog);
  [[nodiscard]] static TransferEvent rowsSelected(int count);
  [[nodiscard]] static TransferEvent rowInserted(const QString& catalog, int index, int count);
  [[nodiscard]] static TransferEvent rowFailed(const QString& title, const QString& reason, const QDateTime& when);
  [[nodiscard]] static TransferEvent tableWithoutFields(const QString& table, const QDateTime& when);
  [[nodiscard]] static TransferEvent rangesKept(const QString& file, const QString& localTable, const QString& reason,
                                                const QDateTime& when);
  [[nodiscard]] static TransferEvent readFailed(const QString& reason);
  [[nodiscard]] static TransferEvent connectionUnusable(const QString& connection, const QString& file,
                                                        const QString& reason, const QDateTime& when);
  [[nodiscard]] static TransferEvent tableUnusable(const QString& connection, const QString& file, const QString& table,
                                                   const QString& reason, const QDateTime& when);
  [[nodiscard]] static TransferEvent tableLeftPending(const QString& connection, const QString& table, int pending);
  [[nodiscard]] static TransferEvent tableFinished(const QString& connection, const QString& table, int inserted,
                                                   int failed, bool errorFlag);
  [[nodiscard]] static TransferEvent connectionNameUnusable(const QString& name, const QDateTime& when);
  [[nodiscard]] static TransferEvent commandFailed(const QString& message);
  [[nodiscard]] static TransferEvent storeUnreachable(const QString& store, const QString& reason,
                                                      const QDateTime& when);
};

// What one transfer command did, handed over once when it has finished.
struct TransferResult {
  struct Connection {
    QString name;
    int inserted = 0;
    int failed = 0;  // records the target refused
    int pending = 0; // records left pending when its tables ended
  };

  bool all = true;
  QString catalog;
  QList<Connection> connections; // in the order the command first reported on each
  // Something went wrong: a record refused, a connection, table or name that could not be
  // used, a read that failed, or the command ended early.
  bool troubled = false;
  QString failure; // why the command ended early; empty when it ran to its end

  // Adds what an event tells.
  void add(const TransferEvent& event);
  [[nodiscard]] Connection total() const;
};

Q_DECLARE_METATYPE(TransferEvent)
Q_DECLARE_METATYPE(TransferResult)
