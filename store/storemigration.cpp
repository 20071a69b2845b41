#include "store/storemigration.h"
#include "store/localrecords.h"
#include "store/serverupkeep.h"
#include "store/storeconnection.h"
#include "store/storelog.h"
#include "store/storeschema.h"
#include "store/storeupkeep.h"
#include "store/titleindex.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <optional>

namespace StoreMigration {

namespace {

using Columns = QList<std::pair<QString, QString>>;

// The journal's tables, in the order they are copied.
const QStringList kJournalTables = {QStringLiteral("vorn_run"), QStringLiteral("vorn_run_link"),
                                    QStringLiteral("vorn_run_history"), QStringLiteral("vorn_run_picture")};

// The column every journal table numbers its rows by, where it has one.
const QHash<QString, QString> kJournalSequences = {{QStringLiteral("vorn_run_link"), QStringLiteral("seq")},
                                                   {QStringLiteral("vorn_run_picture"), QStringLiteral("seq")}};

QString ident(const QString& name) {
  return StoreSchema::quoteIdentifier(name);
}

QStringList tablesOf(const QSqlDatabase& db) {
  QStringList out;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (q.exec(StoreDialect::of(db).tableListSql()))
    while (q.next())
      out << q.value(0).toString();
  return out;
}

std::optional<qint64> rowCount(const QSqlDatabase& db, const QString& table, QString* error) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("select count(*) from %1").arg(ident(table))) || !q.next()) {
    *error = q.lastError().text();
    return std::nullopt;
  }
  return q.value(0).toLongLong();
}

bool hasColumn(const Columns& columns, const QString& name) {
  for (const auto& [c, type] : columns)
    if (c.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A catalog table has the columns every listing and the transfer read.
bool isCatalogTable(const Columns& columns) {
  for (const char* c : {"id", "bigtype", "type", "title", "state", "gettime", "ifread", "folder"})
    if (!hasColumn(columns, QLatin1String(c))) return false;
  return true;
}

// The type a column of the source is given on the target: a file takes any declared type as
// it is; a server is given one it knows, of the same kind.
QString targetType(const StoreDialect& target, const QString& declared) {
  if (!target.isServer()) return declared.isEmpty() ? QStringLiteral("TEXT") : declared;
  const QString t = declared.trimmed().toLower();
  if (t.startsWith(u"datetime") || t.startsWith(u"timestamp")) return QStringLiteral("datetime_text");
  if (t.startsWith(u"date")) return QStringLiteral("date_text");
  if (t.startsWith(u"bool")) return QStringLiteral("boolean_integer");
  if (t.contains(u"int")) return QStringLiteral("bigint");
  if (t.startsWith(u"real") || t.startsWith(u"double") || t.startsWith(u"float"))
    return QStringLiteral("double precision");
  if (t.startsWith(u"numeric") || t.startsWith(u"decimal")) return QStringLiteral("numeric");
  if (t.startsWith(u"varchar") || t.startsWith(u"character") || t.startsWith(u"char")) return declared;
  return QStringLiteral("text");
}

bool exec(const QSqlDatabase& db, const QString& sql, QString* error) {
  QSqlQuery q(db);
  if (q.exec(sql)) return true;
  *error = q.lastError().text();
  return false;
}

// A source column and the target column it goes to.
struct ColumnPair {
  QString source;
  QString target;
};

// Makes the target's table for a source table, with every column of the source, and pairs
// the columns up.
std::optional<QList<ColumnPair>> prepareTable(StoreConnection& source, StoreConnection& target, const QString& table,
                                              bool catalog, QString* error) {
  const QSqlDatabase to = target.database();
  const Columns sourceColumns = source.dialect().columns(source.database(), table);
  Columns targetColumns = target.dialect().columns(to, table);
  if (targetColumns.isEmpty()) {
    if (catalog) {
      if (!target.dialect().createTableLike(to, table, StoreSchema::kTemplateTable, error)) return std::nullopt;
    } else {
      for (const QString& sql : target.dialect().journalSchema())
        if (!exec(to, sql, error)) return std::nullopt;
    }
    targetColumns = target.dialect().columns(to, table);
  }
  QList<ColumnPair> pairs;
  for (const auto& [name, type] : sourceColumns) {
    // A server numbers the journal's history in a column of its own; a file does by itself.
    if (name.compare(u"rowid", Qt::CaseInsensitive) == 0) continue;
    QString match;
    for (const auto& [t, tt] : targetColumns)
      if (t.compare(name, Qt::CaseInsensitive) == 0) match = t;
    if (match.isEmpty()) {
      match = name;
      if (!exec(to,
                QStringLiteral("alter table %1 add column %2 %3")
                    .arg(ident(table), ident(name), targetType(target.dialect(), type)),
                error))
        return std::nullopt;
    }
    pairs.append({name, match});
  }
  return pairs;
}

// Copies every row of a table, a batch at a time in id order where it has ids, else whole (the
// journal's history in the order it was written): each batch in a transaction of its own, or
// all in the target's open transaction.
bool copyRows(StoreConnection& source, StoreConnection& target, const QString& table, const QList<ColumnPair>& columns,
              bool byId, int batchRows, bool batchTransactions, const Progress& progress, QString* error) {
  QStringList from, to;
  for (const ColumnPair& c : columns) {
    from << ident(c.source);
    to << ident(c.target);
  }
  const QSqlDatabase src = source.database();
  QSqlDatabase dst = target.database();
  // The journal's history keeps the order it was written in; its other tables have keys.
  const QString order = table.compare(u"vorn_run_history", Qt::CaseInsensitive) == 0 ? QStringLiteral("rowid")
                        : table.compare(u"vorn_run", Qt::CaseInsensitive) == 0       ? QStringLiteral("catalog")
                                                                                     : QStringLiteral("seq");
  const QString select =
      byId ? QStringLiteral("select %1 from %2 where id > ? order by id limit %3")
                 .arg(from.join(u','), ident(table))
                 .arg(batchRows)
           : QStringLiteral("select %1 from %2 order by %3").arg(from.join(u','), ident(table), order);
  const QString insert = QStringLiteral("insert into %1(%2) values(%3)")
                             .arg(ident(table), to.join(u','), QStringList(to.size(), QStringLiteral("?")).join(u','));
  const int idColumn = [&] {
    for (int i = 0; i < columns.size(); ++i)
      if (columns[i].source.compare(u"id", Qt::CaseInsensitive) == 0) return i;
    return -1;
  }();
  qint64 after = std::numeric_limits<qint64>::min();
  qint64 copied = 0;
  for (;;) {
    QList<QVariantList> rows;
    {
      QSqlQuery q(src);
      q.setForwardOnly(true);
      if (!q.prepare(select)) {
        *error = q.lastError().text();
        return false;
      }
      if (byId) q.addBindValue(after);
      if (!q.exec()) {
        *error = q.lastError().text();
        return false;
      }
      while (q.next()) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i)
          row << q.value(i);
        rows << row;
      }
    }
    if (rows.isEmpty()) break;
    if (batchTransactions && !dst.transaction()) {
      *error = dst.lastError().text();
      return false;
    }
    QSqlQuery w(dst);
    bool ok = w.prepare(insert);
    for (qsizetype r = 0; ok && r < rows.size(); ++r) {
      for (int i = 0; i < rows[r].size(); ++i)
        w.bindValue(i, rows[r][i]);
      ok = w.exec();
    }
    if (!ok) *error = QStringLiteral("%1: %2").arg(table, w.lastError().text());
    if (ok && batchTransactions && !dst.commit()) {
      *error = dst.lastError().text();
      ok = false;
    }
    if (!ok) {
      if (batchTransactions) dst.rollback();
      return false;
    }
    copied += rows.size();
    if (progress) progress(table, copied);
    if (!byId || idColumn < 0) break;
    after = rows.last()[idColumn].toLongLong();
  }
  return true;
}

// Whether a target may take a store: a server database that holds no table but the empty
// template and the store's version (which opening it made), else the name of what it holds.
QString whatTargetHolds(const QSqlDatabase& db, QString* error) {
  for (const QString& table : tablesOf(db)) {
    if (table == ServerUpkeep::kVersionTable) continue;
    if (table != StoreSchema::kTemplateTable) return table;
    const auto n = rowCount(db, table, error);
    if (!n) return table;
    if (*n > 0) return table;
  }
  return {};
}

} // namespace

namespace {

// Copies every catalog table (the template among them) and then the journal from source into
// target, and compares the rows each table has on both. A server's target is in one open
// transaction; a file's takes each table and each batch in a transaction of its own.
bool copyStore(StoreConnection& source, StoreConnection& target, int batchRows, const Progress& progress,
               QStringList* catalogs, Report* report, QString* error) {
  const bool batchTransactions = !target.dialect().isServer();
  QStringList journal;
  for (const QString& table : tablesOf(source.database())) {
    if (kJournalTables.contains(table, Qt::CaseInsensitive))
      journal << table;
    else if (isCatalogTable(source.dialect().columns(source.database(), table)))
      *catalogs << table;
  }
  // What a killed transfer noted as done is marked before the move, which takes the records
  // and the journal only: the next transfer then does not copy those records again.
  {
    QSqlQuery noted(source.database());
    noted.prepare(source.dialect().tableNameSql());
    noted.addBindValue(QStringLiteral("vorn_transfer_done"));
    if (noted.exec() && noted.next()) {
      noted.finish();
      LocalRecords records(source.path());
      for (const QString& table : *catalogs)
        if (!records.foldNotes(table)) {
          *error = records.error();
          return false;
        }
    }
  }
  const QSqlDatabase dst = target.database();
  for (const QString& table : *catalogs + journal) {
    const bool catalog = catalogs->contains(table);
    const auto columns = prepareTable(source, target, table, catalog, error);
    if (!columns) return false;
    if (!copyRows(source, target, table, *columns, catalog, batchRows, batchTransactions, progress, error))
      return false;
    const QString numbered = catalog ? QStringLiteral("id") : kJournalSequences.value(table.toLower());
    if (!numbered.isEmpty() && !target.dialect().followStoredIds(dst, table, error, numbered)) return false;
    const auto had = rowCount(source.database(), table, error);
    const auto has = rowCount(dst, table, error);
    if (!had || !has) return false;
    if (*had != *has) {
      *error =
          QStringLiteral("The table %1 has %2 rows in the new store, %3 in the old one").arg(table).arg(*has).arg(*had);
      return false;
    }
    report->tables << table;
    report->rows += *has;
  }
  return true;
}

// A store file with what SQLite keeps beside it.
void removeStoreFile(const QString& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    QFile::remove(file + QLatin1String(suffix));
}

// The new file is written under a name of its own beside the target and takes the target's
// name only once it is whole: a move that stops anywhere leaves no store under that name, and
// the next move starts afresh.
bool migrateToFile(StoreConnection& source, const QString& to, int batchRows, const Progress& progress, Report* report,
                   QString* error) {
  const QString file = QFileInfo(to).absoluteFilePath();
  if (QFileInfo::exists(file)) {
    *error = QStringLiteral("The target %1 already exists; a store is moved only into a new file").arg(to);
    return false;
  }
  // One move into a file at a time; the lock of a move that was killed is taken over.
  QLockFile lock(file + QStringLiteral(".moving.lock"));
  if (!lock.tryLock(0)) {
    *error = QStringLiteral("Another move into %1 is under way").arg(to);
    return false;
  }
  const QString partial = file + QStringLiteral(".moving");
  removeStoreFile(partial);
  // The new file gets the template of a store, as the shipped store has it.
  const QString name = QStringLiteral("vorn-store-new-") + QUuid::createUuid().toString();
  bool made = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(partial);
    made = db.open();
    for (qsizetype i = 0; made && i < StoreDialect::sqlite().storeSchema().size(); ++i)
      made = exec(db, StoreDialect::sqlite().storeSchema()[i], error);
    if (!made && error->isEmpty()) *error = db.lastError().text();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  bool ok = made;
  if (ok) {
    StoreConnection target(partial);
    ok = [&] {
      if (!target.open()) {
        *error = target.error();
        return false;
      }
      QSqlDatabase dst = target.database();
      QStringList catalogs;
      if (!copyStore(source, target, batchRows, progress, &catalogs, report, error)) return false;
      if (progress) progress({}, report->rows);
      // The new store keeps counts and a title index from the start.
      return StoreUpkeep::build(dst, catalogs, {}, error);
    }();
    target.close();
  }
  // Closed, the file holds every row itself; what is left in its log would stay behind.
  if (ok && QFileInfo(partial + QStringLiteral("-wal")).size() > 0) {
    *error = QStringLiteral("The new store %1 was not written whole").arg(partial);
    ok = false;
  }
  if (ok && !QFile::rename(partial, file)) {
    *error = QStringLiteral("The new store could not be named %1").arg(to);
    ok = false;
  }
  if (!ok) removeStoreFile(partial);
  return ok;
}

// The whole move is one transaction of the server: a move that stops anywhere, killed or cut
// off, leaves the database as it was, and the next move starts afresh.
bool migrateToServer(StoreConnection& source, const QString& to, int batchRows, const Progress& progress,
                     Report* report, QString* error) {
  StoreConnection target(to);
  if (!target.open()) {
    *error = target.error();
    return false;
  }
  QSqlDatabase dst = target.database();
  if (!dst.transaction()) {
    *error = dst.lastError().text();
    return false;
  }
  const bool ok = [&] {
    // Two moves into one database take turns: the second finds the store the first made.
    if (!target.dialect().lockUntilCommit(dst, QStringLiteral("vorn store move"), error)) return false;
    if (const QString held = whatTargetHolds(dst, error); !held.isEmpty()) {
      *error = QStringLiteral("The store %1 is not empty (it holds the table %2); a store is moved only into an "
                              "empty database")
                   .arg(target.displayName(), held);
      return false;
    }
    QStringList catalogs;
    if (!copyStore(source, target, batchRows, progress, &catalogs, report, error)) return false;
    if (progress) progress({}, report->rows);
    // The new store keeps counts and a title index from the start.
    return ServerUpkeep::buildInTransaction(dst, catalogs, error);
  }();
  if (ok && dst.commit()) return true;
  if (ok) *error = dst.lastError().text();
  dst.rollback();
  return false;
}

} // namespace

bool migrate(const QString& from, const QString& to, Report* report, QString* error, const Progress& progress,
             int batchRows) {
  *report = {};
  StoreConnection source(from);
  if (!source.open()) {
    *error = source.error();
    return false;
  }
  const bool ok = StoreConnection::namesServer(to) ? migrateToServer(source, to, batchRows, progress, report, error)
                                                   : migrateToFile(source, to, batchRows, progress, report, error);
  if (ok) qCInfo(lcStore) << "store moved:" << report->tables.size() << "tables," << report->rows << "rows";
  return ok;
}

namespace {

struct KeptCount {
  qint64 n = 0;
  qint64 fdup = 0;
  qint64 tdup = 0;
  bool operator==(const KeptCount&) const = default;
};

QString keyOf(const QSqlQuery& q) {
  QStringList parts;
  for (int i = 0; i < 4; ++i)
    parts << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
  return parts.join(u'\x1f');
}

// The counts of a table counted from its rows: each record, folder, state and read mark, and
// how many repeat an earlier record the folder and trash listings merge them with.
std::optional<QHash<QString, KeptCount>> countedFromRows(const QSqlDatabase& db, const QString& table, QString* error) {
  const QString trash = StoreSchema::stateText(RecordState::Deleted);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("select type, folder, state, rd, count(*),"
                           " sum(case when folder is not null and fr > 1 then 1 else 0 end),"
                           " sum(case when state = ? and tr > 1 then 1 else 0 end)"
                           " from (select type, folder, state, case when ifread <> 0 then 1 else 0 end as rd,"
                           " row_number() over (partition by folder, state, gettime, bigtype, title, type, ifread,"
                           " getdate order by id) as fr,"
                           " row_number() over (partition by state, gettime, bigtype, title, type, ifread, getdate"
                           " order by id) as tr from %1) r group by type, folder, state, rd")
                .arg(ident(table)));
  q.addBindValue(trash);
  if (!q.exec()) {
    *error = q.lastError().text();
    return std::nullopt;
  }
  QHash<QString, KeptCount> out;
  while (q.next())
    out.insert(keyOf(q), {q.value(4).toLongLong(), q.value(5).toLongLong(), q.value(6).toLongLong()});
  return out;
}

std::optional<QHash<QString, KeptCount>> keptCounts(const QSqlDatabase& db, const QString& table, QString* error) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("select type, folder, state, ifread, n, fdup, tdup from %1 where tbl = ? and n <> 0")
                .arg(ident(StoreUpkeep::kCountsTable)));
  q.addBindValue(table);
  if (!q.exec()) {
    *error = q.lastError().text();
    return std::nullopt;
  }
  QHash<QString, KeptCount> out;
  while (q.next())
    out.insert(keyOf(q), {q.value(4).toLongLong(), q.value(5).toLongLong(), q.value(6).toLongLong()});
  return out;
}

// Whether the title index holds exactly the titles of the table. A file's index checks itself
// against its table; a server's index is the server's, right once built: it must be whole.
bool titleIndexRight(const QSqlDatabase& db, const QString& table, QString* problem) {
  if (!TitleIndex::exists(db, table)) {
    *problem = QStringLiteral("%1: no title index").arg(table);
    return false;
  }
  if (StoreDialect::of(db).isServer()) return true;
  const QString index = ident(TitleIndex::indexTableName(table));
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("insert into %1(%1, rank) values('integrity-check', 1)").arg(index))) return true;
  *problem =
      QStringLiteral("%1: the title index does not hold the titles of the rows (%2)").arg(table, q.lastError().text());
  return false;
}

} // namespace

bool check(const QString& location, CheckReport* report, QString* error) {
  *report = {};
  StoreConnection store(location);
  if (!store.open()) {
    *error = store.error();
    return false;
  }
  const QSqlDatabase db = store.database();
  for (const QString& table : tablesOf(db)) {
    if (kJournalTables.contains(table, Qt::CaseInsensitive)) continue;
    if (!isCatalogTable(store.dialect().columns(db, table))) continue;
    report->tables << table;
    if (!StoreUpkeep::keepsCounts(db, table)) {
      report->problems << QStringLiteral("%1: no kept counts").arg(table);
    } else {
      const auto counted = countedFromRows(db, table, error);
      const auto kept = keptCounts(db, table, error);
      if (!counted || !kept) return false;
      if (*counted != *kept) {
        qint64 rows = 0, keptRows = 0;
        for (const KeptCount& c : *counted)
          rows += c.n;
        for (const KeptCount& c : *kept)
          keptRows += c.n;
        report->problems << QStringLiteral("%1: the kept counts differ from the rows (%2 rows kept, %3 counted)")
                                .arg(table)
                                .arg(keptRows)
                                .arg(rows);
      }
    }
    QString problem;
    if (!titleIndexRight(db, table, &problem)) report->problems << problem;
  }
  if (store.dialect().isServer()) report->note = StoreUpkeep::titleSearchNote(db);
  return true;
}

} // namespace StoreMigration
