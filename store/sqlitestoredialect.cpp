#include "store/storeconnection.h"
#include "store/storedialect.h"
#include "store/storesqltext.h"

#include "platform/sqlitewal.h"
#include "store/storeschema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

using StoreSqlText::ident;

bool objectExists(const QSqlDatabase& db, const QString& type, const QString& name) {
  return StoreSqlText::sqliteObjectExists(db, type, name);
}

class SqliteStoreDialect final : public StoreDialect {
public:
  bool isServer() const override { return false; }

  // An error while entering WAL and a journal mode other than "wal" both fail the open; only after
  // both checks does the busy timeout let statements wait for another writer.
  bool prepareOpened(QSqlDatabase& db, QString* error) const override {
    QString mode;
    if (const QSqlError e = SqliteWal::enterWal(db, &mode); e.isValid()) {
      *error = e.text();
      return false;
    }
    if (mode != u"wal") {
      *error = QStringLiteral("cannot be written");
      return false;
    }
    SqliteWal::setBusyTimeout(db, StoreConnection::kBusyTimeoutMs);
    return true;
  }

  QString tableNameSql() const override {
    // The nocase collation finds the table whatever case the caller uses and returns the name as
    // stored.
    return QStringLiteral("select name from sqlite_master where type = 'table' and name = ? collate nocase");
  }
  QString tableListSql() const override {
    // The underscore is escaped because like reads a bare "_" as any one character, which would
    // also hide a user table such as "sqliteX" along with SQLite's internal tables.
    return QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite\\_%' "
                          "escape '\\' order by name");
  }
  bool hasTrigger(const QSqlDatabase& db, const QString& name) const override {
    return objectExists(db, QStringLiteral("trigger"), name);
  }
  bool hasIndex(const QSqlDatabase& db, const QString& name) const override {
    return objectExists(db, QStringLiteral("index"), name);
  }

  QList<std::pair<QString, QString>> columns(const QSqlDatabase& db, const QString& table) const override {
    QList<std::pair<QString, QString>> out;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(ident(table))))
      while (q.next())
        out.append({q.value(1).toString(), q.value(2).toString()});
    return out;
  }
  QString column(const QString& name) const override { return ident(name); }

  // instr() takes the text as it is, where like would read "%" and "_" as wildcards.
  QString containsText(const QString& column) const override { return QStringLiteral("instr(%1, ?) > 0").arg(column); }
  // Returns an empty text because SQLite needs no clause here, whatever the argument.
  QString nullsAsStored(bool) const override { return {}; }
  QString likeWithoutCase() const override { return QStringLiteral("like"); }
  bool changesTablesInOneStatement() const override { return false; }
  // last_insert_rowid() belongs to the connection, so it must run on the same connection as the
  // insert.
  QString lastInsertIdSql() const override { return QStringLiteral("select last_insert_rowid()"); }

  bool isBusy(const QSqlError& e) const override {
    const QString code = e.nativeErrorCode();
    // The native error code arrives as text, so the codes are compared as strings.
    return code == u"5" || code == u"6" || code == u"517" || code == u"261" || code == u"262";
  }
  bool mayPassOnRetry(const QSqlError& error) const override {
    // SQLITE_SCHEMA: the schema changed under the statement.
    return error.nativeErrorCode() == u"17";
  }

  bool createTableLike(const QSqlDatabase& db, const QString& table, const QString& templateTable,
                       QString* error) const override;

  // The following methods succeed at once without doing anything on a file store.
  bool followStoredIds(const QSqlDatabase&, const QString&, QString*, const QString&) const override { return true; }

  bool tryLock(const QSqlDatabase&, const QString&, QString*) const override { return true; }
  void unlock(const QSqlDatabase&, const QString&) const override {}

  QString nextIdSql(const QString& table) const override {
    // Only positive ids count, and an empty table gives 1; with ids 3, 7 and -2 the next id is 8.
    return QStringLiteral("select coalesce(max(id), 0) + 1 from %1 where id > 0").arg(ident(table));
  }
  bool continueIdsAt(const QSqlDatabase&, const QString&, qint64, QString*) const override { return true; }
  bool lockUntilCommit(const QSqlDatabase&, const QString&, QString*) const override { return true; }

  // As the shipped store has it.
  QStringList storeSchema() const override {
    const QString t = ident(StoreSchema::kTemplateTable);
    auto index = [&](const QString& suffix, const QString& columns) {
      // Each index is named after the template plus its suffix, so createTableLike can later swap
      // the template's name for the new table's.
      return QStringLiteral("CREATE INDEX %1 ON %2(%3)").arg(ident(StoreSchema::kTemplateTable + suffix), t, columns);
    };
    return {
        QStringLiteral("CREATE TABLE %1 (\"id\" INTEGER PRIMARY KEY, \"bigtype\" TEXT, \"type\" TEXT, \"title\" TEXT,"
                       " \"content\" TEXT, \"image1\" TEXT, \"image2\" TEXT, \"image3\" TEXT, \"getdate\" DATE,"
                       " \"gettime\" DATETIME, \"state\" TEXT, \"Himage1\" TEXT, \"Himage2\" TEXT, \"Himage3\" TEXT,"
                       " \"Limage1\" TEXT, \"Limage2\" TEXT, \"Limage3\" TEXT,"
                       " \"ifread\" BOOLEAN NOT NULL DEFAULT 0, \"folder\" TEXT DEFAULT NULL)")
            .arg(t),
        index(QStringLiteral("_type_state_gettime"), QStringLiteral("\"type\", \"state\", \"gettime\"")),
        index(QStringLiteral("_folder_state_gettime"), QStringLiteral("\"folder\", \"state\", \"gettime\"")),
        index(QStringLiteral("_state_gettime"), QStringLiteral("\"state\", \"gettime\"")),
        index(QStringLiteral("_type_title"), QStringLiteral("\"type\", \"title\"")),
    };
  }

  QStringList journalSchema() const override {
    // "if not exists" lets these statements run on every open without failing once the journal is
    // there.
    return {
        QStringLiteral("create table if not exists vorn_run(catalog text primary key collate nocase, firstId integer,"
                       " linksTaken integer not null default 0, stored integer not null default 0,"
                       " closingLast integer)"),
        QStringLiteral("create table if not exists vorn_run_link(seq integer primary key,"
                       " catalog text not null collate nocase, site text, url text, title text)"),
        QStringLiteral("create table if not exists vorn_run_history(catalog text not null collate nocase,"
                       " section text, last text)"),
        QStringLiteral("create table if not exists vorn_run_picture(seq integer primary key,"
                       " catalog text not null collate nocase, address text, file text)"),
        QStringLiteral("create index if not exists vorn_run_picture_file on vorn_run_picture(file)"),
    };
  }

  // The journal's catalog columns compare without case by their own collation.
  QString catalogKey(const QString& name) const override { return name; }

  QString transferNoteSchema() const override {
    // The key (tbl, id) records each row of each table at most once, and without rowid stores the
    // table as that key alone.
    return QStringLiteral("create table if not exists vorn_transfer_done(tbl text not null collate nocase,"
                          " id integer not null, primary key(tbl, id)) without rowid");
  }
  // The store's usual commit reaches the log without waiting for the disk.
  QString commitForTheProcessSql() const override { return {}; }

  void setDurableCommits(const QSqlDatabase& db, bool durable) const override {
    QSqlQuery(db).exec(durable ? QStringLiteral("PRAGMA synchronous=FULL")
                               : QStringLiteral("PRAGMA synchronous=NORMAL"));
  }

  QString changeChannel() const override { return {}; }
  QString storeNamespace(const QSqlDatabase&) const override { return {}; }
  // A file does not go away between two statements.
  bool stillConnected(const QSqlDatabase& db) const override { return db.isOpen(); }
};

bool SqliteStoreDialect::createTableLike(const QSqlDatabase& database, const QString& table,
                                         const QString& templateTable, QString* error) const {
  // A non-const copy of the handle, which refers to the same connection, because transaction,
  // rollback and commit are not const.
  QSqlDatabase db = database;
  QSqlQuery q(db);
  const QString tmpl = ident(templateTable);
  // A table that does not exist gives no rows, which the empty check below reports as a missing
  // template.
  if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tmpl))) {
    *error = q.lastError().text();
    return false;
  }
  QStringList columns;
  QStringList pk;
  QStringList pkColumns;
  // table_info gives per column: 1 name, 2 declared type, 3 not-null flag, 4 default as SQL text,
  // 5 position in the primary key (0 if not part of it).
  while (q.next()) {
    const QString name = q.value(1).toString();
    QString def = ident(name);
    const QString type = q.value(2).toString();
    if (!type.isEmpty()) def += u' ' + type;
    if (q.value(3).toInt() != 0) def += QStringLiteral(" NOT NULL");
    // The default is copied as the SQL text SQLite keeps for it, so an expression default carries
    // over unchanged.
    if (!q.value(4).isNull()) def += QStringLiteral(" DEFAULT ") + q.value(4).toString();
    columns << def;
    if (q.value(5).toInt() > 0) {
      pk << def;
      pkColumns << ident(name);
    }
  }
  if (columns.isEmpty()) {
    *error = QStringLiteral("the template table %1 does not exist").arg(templateTable);
    return false;
  }
  if (pkColumns.size() == 1) {
    // A single INTEGER PRIMARY KEY stays the row id, so ids keep coming in order.
    const int i = columns.indexOf(pk.first());
    columns[i] += QStringLiteral(" PRIMARY KEY");
  } else if (pkColumns.size() > 1) {
    // A key of several columns becomes a table constraint after the column definitions.
    columns << QStringLiteral("PRIMARY KEY(%1)").arg(pkColumns.join(u','));
  }

  struct Index {
    QString name;
    bool unique;
    QStringList keys;
  };
  QList<Index> indexes;
  if (q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(tmpl))) {
    while (q.next()) {
      const QString origin = q.value(3).toString();
      if (origin == u"pk") continue;
      indexes.append({q.value(1).toString(), q.value(2).toInt() != 0, {}});
    }
  }
  for (Index& ix : indexes) {
    QSqlQuery iq(db);
    if (!iq.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(ident(ix.name)))) continue;
    while (iq.next()) {
      if (iq.value(5).toInt() == 0) continue; // not a key column
      if (iq.value(1).toInt() < 0) {          // an expression: cannot be copied by name
        // Cleared keys make the loop below skip the whole index rather than create it with some
        // columns missing.
        ix.keys.clear();
        break;
      }
      QString key = ident(iq.value(2).toString());
      const QString coll = iq.value(4).toString();
      // BINARY is the default collation, so it is left out.
      if (!coll.isEmpty() && coll.compare(u"BINARY", Qt::CaseInsensitive) != 0)
        key += QStringLiteral(" COLLATE ") + coll;
      if (iq.value(3).toInt() != 0) key += QStringLiteral(" DESC");
      ix.keys << key;
    }
  }

  // The table and all its indexes are made in one transaction, so a failure at any step leaves no
  // half-copied table behind.
  if (!db.transaction()) {
    *error = db.lastError().text();
    return false;
  }
  const QString target = ident(table);
  if (!q.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(target, columns.join(QStringLiteral(", "))))) {
    *error = q.lastError().text();
    db.rollback();
    return false;
  }
  for (const Index& ix : indexes) {
    if (ix.keys.isEmpty()) continue;
    QString suffix = ix.name;
    // The template's name is stripped from the front without regard to case and replaced by the
    // new table's name. With template "tmpl" and table "cat", "tmpl_type_title" becomes
    // "cat_type_title", while an index named "byDate" becomes "cat_byDate".
    if (suffix.startsWith(templateTable, Qt::CaseInsensitive)) suffix = suffix.mid(templateTable.size());
    const QString name = ident(table + (suffix.startsWith(u'_') ? QString() : QStringLiteral("_")) + suffix);
    const QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3(%4)")
                            .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), name, target, ix.keys.join(u','));
    if (!q.exec(sql)) {
      *error = q.lastError().text();
      db.rollback();
      return false;
    }
  }
  // A failed commit is rolled back so that the connection is not left inside the transaction.
  if (!db.commit()) {
    *error = db.lastError().text();
    db.rollback();
    return false;
  }
  return true;
}

} // namespace

const StoreDialect& StoreDialect::sqlite() {
  // A function-local static is built once, on first use, and its initialisation is thread-safe in
  // C++11 and later.
  static const SqliteStoreDialect dialect;
  return dialect;
}
