#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QSqlError;

// What differs between the two kinds of database the local store lives in: a SQLite file
// beside the programs (the default) and a PostgreSQL server a team shares. The store's
// statements ask their connection's dialect instead of naming either database.
class StoreDialect {
public:
  virtual ~StoreDialect() = default;

  // A server shared over the network, rather than a file of this machine.
  [[nodiscard]] virtual bool isServer() const = 0;

  // The dialect of an open store connection (SQLite for anything but PostgreSQL).
  [[nodiscard]] static const StoreDialect& of(const QSqlDatabase& db);
  [[nodiscard]] static const StoreDialect& sqlite();
  [[nodiscard]] static const StoreDialect& postgres();

  // Sets up a connection just opened; false with *error when the store cannot be used.
  virtual bool prepareOpened(QSqlDatabase& db, QString* error) const = 0;

  // A statement with one "?" mark, a table name in any case, giving the name of that table
  // as the store spells it (no row: no such table).
  [[nodiscard]] virtual QString tableNameSql() const = 0;
  // The names of every table of the store.
  [[nodiscard]] virtual QString tableListSql() const = 0;
  // Whether the store has a trigger of this name (as the store names its own, any case).
  [[nodiscard]] virtual bool hasTrigger(const QSqlDatabase& db, const QString& name) const = 0;
  // Whether the store has an index of this name.
  [[nodiscard]] virtual bool hasIndex(const QSqlDatabase& db, const QString& name) const = 0;

  // The columns of a table in table order, each with its declared type.
  [[nodiscard]] virtual QList<std::pair<QString, QString>> columns(const QSqlDatabase& db,
                                                                   const QString& table) const = 0;
  // A column of the store's tables as a statement names it, quoted: the server folds names
  // to lower case, so its standard columns are made and named in lower case.
  [[nodiscard]] virtual QString column(const QString& name) const = 0;

  // A condition that holds where column contains the text of the next "?" mark as plain
  // text ("%" and "_" match only themselves).
  [[nodiscard]] virtual QString containsText(const QString& column) const = 0;
  // What an "order by" term adds so that NULL sorts as on a SQLite file: before every value
  // ascending, after every value descending.
  [[nodiscard]] virtual QString nullsAsStored(bool descending) const = 0;
  // The operator that matches a LIKE pattern without regard to the case of Latin letters.
  [[nodiscard]] virtual QString likeWithoutCase() const = 0;

  // Whether one statement may change several tables (inserts, deletes and updates joined by
  // "with"), so that changes that belong together take one trip to a server and are kept
  // whole or not at all without a transaction around them. A file's statements cost no trip;
  // they run one by one in a transaction.
  [[nodiscard]] virtual bool changesTablesInOneStatement() const = 0;

  // A statement giving the id the last insert on this connection gave its row.
  [[nodiscard]] virtual QString lastInsertIdSql() const = 0;

  // Whether a failed statement may pass when run again as it is (another writer held the
  // store or a lock), and whether one that failed to prepare may pass prepared again
  // (another program changed the tables under it).
  [[nodiscard]] virtual bool isBusy(const QSqlError& error) const = 0;
  [[nodiscard]] virtual bool mayPassOnRetry(const QSqlError& error) const = 0;

  // Makes table an empty copy of templateTable: columns, defaults, indexes and, on a server,
  // an id sequence of its own. False with *error when the template is missing or it fails.
  virtual bool createTableLike(const QSqlDatabase& db, const QString& table, const QString& templateTable,
                               QString* error) const = 0;

  // After rows were stored with ids of their own: the table's next id follows the highest. A
  // file's table takes the next id from its rows anyway; a server's from its sequence.
  virtual bool followStoredIds(const QSqlDatabase& db, const QString& table, QString* error,
                               const QString& column = QStringLiteral("id")) const = 0;

  // The statements that make a new, empty store: its template table with its indexes.
  [[nodiscard]] virtual QStringList storeSchema() const = 0;

  // Takes a lock on a name for the rest of the connection's life, without waiting: false when
  // another connection holds it. Always true on a file, which one agent writes.
  virtual bool tryLock(const QSqlDatabase& db, const QString& name, QString* error) const = 0;
  // Gives back a lock tryLock took on this connection.
  virtual void unlock(const QSqlDatabase& db, const QString& name) const = 0;

  // A statement giving the id the next row inserted into table gets, unless a row is inserted
  // with an id of its own meanwhile.
  [[nodiscard]] virtual QString nextIdSql(const QString& table) const = 0;
  // The next row inserted into table gets the id next, or the one after the highest stored
  // id when that is higher. A file's table always takes the one after its highest; a server's
  // sequence is set back after inserts that were rolled back, so a run's rows follow one
  // another without a gap.
  virtual bool continueIdsAt(const QSqlDatabase& db, const QString& table, qint64 next, QString* error) const = 0;

  // Waits for a lock on a name, held until the open transaction ends, so that two programs
  // making the same thing in one transaction take turns. Nothing to wait for on a file, whose
  // writers take turns anyway.
  virtual bool lockUntilCommit(const QSqlDatabase& db, const QString& name, QString* error) const = 0;

  // The statements that make the journal's tables and their indexes where missing.
  [[nodiscard]] virtual QStringList journalSchema() const = 0;

  // A catalog name (a column or a "?" mark) as the journal compares and keys it: two names
  // that differ only in the case of ASCII letters are one catalog, on a file and on a server
  // alike.
  [[nodiscard]] virtual QString catalogKey(const QString& name) const = 0;
  // A catalog or table name as catalogKey() compares it, folded here: its ASCII capitals made
  // small, every other letter as it is. The name a lock on a catalog or a table is taken by.
  [[nodiscard]] static QString foldedName(const QString& name);

  // The statement that makes, where missing, the transfer's side table of records done: one
  // narrow row (tbl, id) per record whose state is set later, many at once.
  [[nodiscard]] virtual QString transferNoteSchema() const = 0;
  // A statement run first in a transaction whose commit must outlive the process but may be
  // lost with the machine; empty where the connection commits so anyway.
  [[nodiscard]] virtual QString commitForTheProcessSql() const = 0;

  // How commits of a connection reach the disk: at once (an INI file is written on the
  // strength of the next commit) or in the store's usual way. Nothing to do on a server,
  // which makes each commit durable.
  virtual void setDurableCommits(const QSqlDatabase& db, bool durable) const = 0;

  // Where the store announces that rows of a catalog table changed (added, marked, moved or
  // deleted), so readers elsewhere follow at once: the channel a connection listens on, and
  // which store and table one announcement names. Empty: the store announces nothing (a file,
  // whose one desktop sees its own changes).
  [[nodiscard]] virtual QString changeChannel() const = 0;
  // The name of the store's namespace on its server, which announcements carry beside the
  // table, since several stores may share a database. Empty on a file.
  [[nodiscard]] virtual QString storeNamespace(const QSqlDatabase& db) const = 0;

  // Whether the connection still reaches its database, after a statement on it failed: false
  // when the server went away or the network between them did.
  [[nodiscard]] virtual bool stillConnected(const QSqlDatabase& db) const = 0;
};
