#pragma once

#include "store/storeconnection.h"
#include "store/storeditem.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

// The collection engine's statements on the local store: one object per catalog run,
// opened when the run begins and released when it ends.
class CollectionStore {
public:
  // Opens the store file at path.
  explicit CollectionStore(const QString& storeFile);
  // Gives a taken catalog back at once: the server ends a closed session's locks only some
  // time after the connection is gone.
  ~CollectionStore();
  CollectionStore(const CollectionStore&) = delete;
  CollectionStore& operator=(const CollectionStore&) = delete;

  [[nodiscard]] bool isOpen() const;
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // The id the next row inserted into the catalog's table will get. A catalog whose table
  // does not exist yet gets an empty copy of the template table, and 1.
  [[nodiscard]] int GetNextId(const QString& catalog);

  // Stores a collected item in item.table with state "未入库", getdate and gettime taken
  // from the clock: bigtype, type, title, content and the three pictures of each kind as
  // the item has them, a missing text as "" (never NULL). A failing insert is swallowed
  // (the run goes on), and reported through the result and lastError() for callers that count.
  bool InsertItem(const StoredItem& item);

  // The insert InsertItem runs for item, its values in the order of its "?" marks, so that the
  // run's journal can store the item in the same statement as its own changes.
  struct ItemInsert {
    QString sql;
    QVariantList values;
  };
  [[nodiscard]] ItemInsert itemInsert(const StoredItem& item) const;
  // Notes a failure of a statement that stored an item, as InsertItem does its own.
  void noteInsertFailed(const QString& error) { m_lastError = error; }

  // Creates table as an empty copy of the template table: same column definitions,
  // defaults and indexes. False when the template is missing or the statement fails.
  bool createTableLike(const QString& table, const QString& templateTable = StoreSchema::kTemplateTable);

  // Takes the catalog for this run, and every table its rows go into (its own, whose ids begin
  // its range, and its sites' insert tables): on a server shared by several agents, one agent
  // collects a catalog at a time and writes a table for one run at a time, so that the ids a
  // run's range covers are its own rows. It holds them until this object is gone (or its
  // connection is lost). A file serves one machine, whose agent runs once: it is always taken.
  // False, holding nothing, when another agent holds the catalog or one of the tables, or the
  // store is not open. Names compare as the journal compares catalogs (StoreDialect::foldedName).
  [[nodiscard]] bool takeCatalog(const QString& catalog, const QStringList& tables = {});
  // Gives the catalog and its tables back before this object is gone.
  void releaseCatalog();

  // The next row inserted into the catalog's table gets the id next (or the one after the
  // highest stored, when that is higher). A run that goes on with its range after a stored
  // row was rolled back (the process or the server went away mid-way) keeps its ids in a row.
  bool continueIdsAt(const QString& catalog, qint64 next);

  // Whether the store still answers: a server can go away while a run goes on.
  [[nodiscard]] bool reachable();

  // The connection the run's journal shares, so that an item and its journal entry change
  // in one transaction.
  [[nodiscard]] StoreConnection& connection() { return m_store; }

  // The clock of getdate and gettime (tests fix it).
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
  bool tableExists(const QString& table);
  std::optional<int> selectNextId(const QString& catalog);

  StoreConnection m_store;
  QString m_lastError;
  QStringList m_takenLocks; // the names of the locks takeCatalog() holds
  std::function<QDateTime()> m_clock;
  // The insert of each table, prepared once for all the rows a run stores there; declared
  // after the connection, so that they go before it.
  QHash<QString, QSqlQuery> m_inserts;
};
