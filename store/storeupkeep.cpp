#include "store/storeupkeep.h"
#include "store/serverupkeep.h"
#include "store/storedialect.h"
#include "store/storelog.h"
#include "store/storeschema.h"
#include "store/storesqltext.h"
#include "store/titleindex.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <limits>
#include <optional>

namespace StoreUpkeep {

namespace {

// Rows a transaction of a build takes, chosen so that one holds the write lock for a few
// tenths of a second on this kind of machine: counting a row costs less than indexing its title.
constexpr int kCountsBatchRows = 50000;
constexpr int kIndexBatchRows = 20000;

// The longest pause between two steps of a build.
constexpr qint64 kLongestPauseMs = 100;

// The mark of each build that runs in batches: the highest id it has covered.
const QString kProgressTable = QStringLiteral("vorn_upkeep");
const QString kCountsBuild = QStringLiteral("counts");
const QString kIndexBuild = QStringLiteral("title index");

// The mark before the first batch: no row is covered.
constexpr qint64 kNothingCovered = std::numeric_limits<qint64>::min();

using StoreSqlText::ident;

using StoreSqlText::literal;

QString trashText() {
  return literal(StoreSchema::stateText(RecordState::Deleted));
}

bool objectExists(const QSqlDatabase& db, const QString& type, const QString& name) {
  return StoreSqlText::sqliteObjectExists(db, type, name);
}

// The first value of a statement's first row; nullopt when it has no row or fails.
std::optional<QVariant> firstValue(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) return std::nullopt;
  for (const QVariant& v : values)
    q.addBindValue(v);
  std::optional<QVariant> value;
  if (q.exec() && q.next()) value = q.value(0);
  q.finish();
  return value;
}

// The table as the store spells it, or empty when the store has no such table.
QString storedName(const QSqlDatabase& db, const QString& table) {
  return firstValue(db,
                    QStringLiteral("select name from sqlite_master where type = 'table' and name = ? collate nocase"),
                    {table})
      .value_or(QVariant())
      .toString();
}

QString countsTrigger(const QString& table, const QString& event) {
  return table + QStringLiteral("_counts_") + event;
}

QString indexTrigger(const QString& table, const QString& event) {
  return TitleIndex::indexTableName(table) + u'_' + event;
}

// While a build runs in batches its triggers have names of their own, so that the plain
// names stand for a complete build.
QString buildingTrigger(const QString& trigger) {
  return trigger + QStringLiteral("_building");
}

// The mark of a build, read where a trigger needs it.
QString markOf(const QString& table, const QString& build) {
  return QStringLiteral("(select upto from %1 where tbl = %2 and build = %3)")
      .arg(ident(kProgressTable), literal(table), literal(build));
}

// The folder and trash listings merge records of one table that agree in bigtype, title,
// type, ifread, gettime and getdate, so their counts leave out every such record after the
// first: fdup counts the records that repeat another of the same folder and state, tdup
// those that repeat another in the trash.
QString sameListedRow(const QString& r) {
  return QStringLiteral("x.id <> %1.id and x.state is %1.state and x.gettime is %1.gettime"
                        " and x.bigtype is %1.bigtype and x.title is %1.title and x.type is %1.type"
                        " and x.ifread is %1.ifread and x.getdate is %1.getdate")
      .arg(r);
}

// The statements a trigger runs to add (sign 1) or take away (sign -1) the record r
// ("new" or "old") from the counts. With a mark the counts cover only the records up to
// it: a record above it is left alone, and only records up to it count as repeats.
QString countStatements(const QString& table, const QString& r, int sign, const QString& mark = {}) {
  const QString covered = mark.isEmpty() ? QString() : QStringLiteral(" and %1.id <= %2").arg(r, mark);
  const QString key = QStringLiteral("tbl = %1 and type is %2.type and folder is %2.folder and state is %2.state"
                                     " and ifread = (%2.ifread <> 0)")
                          .arg(literal(table), r);
  const QString same = sameListedRow(r) + (mark.isEmpty() ? QString() : QStringLiteral(" and x.id <= %1").arg(mark));
  QString s;
  if (sign > 0)
    s += QStringLiteral("insert into %1(tbl, type, folder, state, ifread, n, fdup, tdup)"
                        " select %2, %3.type, %3.folder, %3.state, %3.ifread <> 0, 0, 0, 0"
                        " where not exists (select 1 from %1 where %4)%5;\n")
             .arg(ident(kCountsTable), literal(table), r, key, covered);
  s += QStringLiteral("update %1 set n = n + (%2),"
                      " fdup = fdup + (%2) * (%3.folder is not null and exists (select 1 from %4 x"
                      " where x.folder = %3.folder and %5)),"
                      " tdup = tdup + (%2) * (%3.state = %6 and exists (select 1 from %4 x where %5))"
                      " where %7%8;\n")
           .arg(ident(kCountsTable), QString::number(sign), r, ident(table), same, trashText(), key, covered);
  return s;
}

QStringList countsTriggers(const QString& table, const QString& mark = {}) {
  const QString t = ident(table);
  auto name = [&](const QString& event) {
    const QString plain = countsTrigger(table, event);
    return ident(mark.isEmpty() ? plain : buildingTrigger(plain));
  };
  QStringList s;
  s << QStringLiteral("create trigger if not exists %1 after insert on %2 begin\n%3end")
           .arg(name(QStringLiteral("insert")), t, countStatements(table, QStringLiteral("new"), 1, mark));
  s << QStringLiteral("create trigger if not exists %1 after delete on %2 begin\n%3end")
           .arg(name(QStringLiteral("delete")), t, countStatements(table, QStringLiteral("old"), -1, mark));
  s << QStringLiteral("create trigger if not exists %1 after update of type, folder, state, ifread, bigtype, title, "
                      "gettime, getdate"
                      " on %2 begin\n%3%4end")
           .arg(name(QStringLiteral("update")), t, countStatements(table, QStringLiteral("old"), -1, mark),
                countStatements(table, QStringLiteral("new"), 1, mark));
  return s;
}

// The index holds exactly the titles of the records up to the mark, so a record above it is
// never taken out of the index it is not in yet (which would spoil the index).
QStringList indexTriggers(const QString& table, const QString& mark = {}) {
  const QString t = ident(table);
  const QString index = ident(TitleIndex::indexTableName(table));
  auto name = [&](const QString& event) {
    const QString plain = indexTrigger(table, event);
    return ident(mark.isEmpty() ? plain : buildingTrigger(plain));
  };
  auto add = [&](const QString& r) {
    return mark.isEmpty() ? QStringLiteral("insert into %1(rowid, title) values(%2.id, %2.title);").arg(index, r)
                          : QStringLiteral("insert into %1(rowid, title) select %2.id, %2.title where %2.id <= %3;")
                                .arg(index, r, mark);
  };
  auto remove = [&](const QString& r) {
    return mark.isEmpty()
               ? QStringLiteral("insert into %1(%1, rowid, title) values('delete', %2.id, %2.title);").arg(index, r)
               : QStringLiteral("insert into %1(%1, rowid, title) select 'delete', %2.id, %2.title where %2.id <= %3;")
                     .arg(index, r, mark);
  };
  const QString oldRow = QStringLiteral("old");
  const QString newRow = QStringLiteral("new");
  QStringList s;
  s << QStringLiteral("create trigger if not exists %1 after insert on %2 begin %3 end")
           .arg(name(QStringLiteral("insert")), t, add(newRow));
  s << QStringLiteral("create trigger if not exists %1 after delete on %2 begin %3 end")
           .arg(name(QStringLiteral("delete")), t, remove(oldRow));
  s << QStringLiteral("create trigger if not exists %1 after update of id, title on %2 begin %3 %4 end")
           .arg(name(QStringLiteral("update")), t, remove(oldRow), add(newRow));
  return s;
}

QStringList dropBuildingTriggers(const QString& table,
                                 const std::function<QString(const QString&, const QString&)>& trigger) {
  QStringList s;
  for (const QString& event : {QStringLiteral("insert"), QStringLiteral("delete"), QStringLiteral("update")})
    s << QStringLiteral("drop trigger if exists %1").arg(ident(buildingTrigger(trigger(table, event))));
  return s;
}

// A build that covers the rows of a table in batches of rows in id order, each batch one
// transaction that moves the build's mark. Its triggers keep what is covered right meanwhile,
// and rows added meanwhile get higher ids, so later batches take them.
struct Batched {
  QString build;
  int batchRows;
  // The first transaction: what the build makes, its mark before the first row, its triggers.
  std::function<QStringList(const QString& table)> start;
  // Covers the rows r of a batch, those with r.id > ? and r.id <= ? (the mark and the batch's
  // highest id).
  std::function<QStringList(const QString& table)> cover;
  // The last transaction, once every row is covered: the plain triggers.
  std::function<QStringList(const QString& table)> finish;
  // The update trigger that shows a batch is under way.
  std::function<QString(const QString& table)> buildingTrigger;
};

QStringList progressTable() {
  return {QStringLiteral("create table if not exists %1(tbl text not null, build text not null,"
                         " upto integer not null, primary key(tbl, build))")
              .arg(ident(kProgressTable))};
}

QStringList startMark(const QString& table, const QString& build) {
  return {QStringLiteral("insert or replace into %1(tbl, build, upto) values(%2, %3, %4)")
              .arg(ident(kProgressTable), literal(table), literal(build), QString::number(kNothingCovered))};
}

QStringList endMark(const QString& table, const QString& build) {
  return {QStringLiteral("delete from %1 where tbl = %2 and build = %3")
              .arg(ident(kProgressTable), literal(table), literal(build))};
}

Batched countsBuild(int rows) {
  Batched b;
  b.build = kCountsBuild;
  b.batchRows = rows > 0 ? rows : kCountsBatchRows;
  b.start = [](const QString& table) {
    QStringList s;
    s << QStringLiteral("create table if not exists %1(tbl text not null, type text, folder text, state text,"
                        " ifread integer not null, n integer not null, fdup integer not null, tdup integer not null)")
             .arg(ident(kCountsTable));
    s << QStringLiteral("create index if not exists %1 on %2(tbl, state, folder, type, ifread)")
             .arg(ident(kCountsTable + QStringLiteral("_key")), ident(kCountsTable));
    s << QStringLiteral("delete from %1 where tbl = %2").arg(ident(kCountsTable), literal(table));
    s << progressTable() << startMark(table, kCountsBuild) << dropBuildingTriggers(table, countsTrigger)
      << countsTriggers(table, markOf(table, kCountsBuild));
    return s;
  };
  b.cover = [](const QString& table) {
    const QString t = ident(table);
    const QString rows = QStringLiteral("r.id > ? and r.id <= ?");
    const QString key = QStringLiteral("c.tbl = %1 and c.type is r.type and c.folder is r.folder"
                                       " and c.state is r.state and c.ifread = (r.ifread <> 0)")
                            .arg(literal(table));
    QStringList s;
    s << QStringLiteral("insert into %1(tbl, type, folder, state, ifread, n, fdup, tdup)"
                        " select distinct %2, type, folder, state, ifread <> 0, 0, 0, 0 from %3 r"
                        " where %4 and not exists (select 1 from %1 c where %5)")
             .arg(ident(kCountsTable), literal(table), t, rows, key);
    // Each row of the batch counts as a repeat when a row with a lower id repeats it, as if
    // the rows came one by one in id order: fdup stays the rows less the distinct ones. A case
    // and not an "and", so the lookup runs only for rows in a folder or in the trash.
    s << QStringLiteral("update %1 as c set n = c.n + b.n, fdup = c.fdup + b.fdup, tdup = c.tdup + b.tdup"
                        " from (select type, folder, state, ifread <> 0 as read, count(*) as n,"
                        " sum(case when r.folder is not null then exists (select 1 from %2 x"
                        " where x.folder = r.folder and x.id < r.id and %3) else 0 end) as fdup,"
                        " sum(case when r.state = %4 then exists (select 1 from %2 x"
                        " where x.id < r.id and %3) else 0 end) as tdup"
                        " from %2 r where %5 group by type, folder, state, ifread <> 0) as b"
                        " where c.tbl = %6 and c.type is b.type and c.folder is b.folder and c.state is b.state"
                        " and c.ifread = b.read")
             .arg(ident(kCountsTable), t, sameListedRow(QStringLiteral("r")), trashText(), rows, literal(table));
    return s;
  };
  b.finish = [](const QString& table) {
    return dropBuildingTriggers(table, countsTrigger) + countsTriggers(table) + endMark(table, kCountsBuild);
  };
  b.buildingTrigger = [](const QString& table) {
    return buildingTrigger(countsTrigger(table, QStringLiteral("update")));
  };
  return b;
}

Batched titleIndexBuild(int rows) {
  Batched b;
  b.build = kIndexBuild;
  b.batchRows = rows > 0 ? rows : kIndexBatchRows;
  b.start = [](const QString& table) {
    const QString index = ident(TitleIndex::indexTableName(table));
    QStringList s;
    s << QStringLiteral("create virtual table if not exists %1 using fts5(title, content=%2, content_rowid=id, "
                        "tokenize='trigram')")
             .arg(index, literal(table));
    // An index left from a table of the same name that was dropped starts empty.
    s << QStringLiteral("insert into %1(%1) values('delete-all')").arg(index);
    s << progressTable() << startMark(table, kIndexBuild) << dropBuildingTriggers(table, indexTrigger)
      << indexTriggers(table, markOf(table, kIndexBuild));
    return s;
  };
  b.cover = [](const QString& table) {
    return QStringList{QStringLiteral("insert into %1(rowid, title) select id, title from %2 where id > ? and id <= ?")
                           .arg(ident(TitleIndex::indexTableName(table)), ident(table))};
  };
  b.finish = [](const QString& table) {
    return dropBuildingTriggers(table, indexTrigger) + indexTriggers(table) + endMark(table, kIndexBuild);
  };
  b.buildingTrigger = [](const QString& table) {
    return buildingTrigger(indexTrigger(table, QStringLiteral("update")));
  };
  return b;
}

// The mark of a build under way, or nullopt when the build has to start from the beginning
// (its triggers went with a dropped table, say).
std::optional<qint64> resumeMark(const QSqlDatabase& db, const QString& table, const Batched& b) {
  if (!objectExists(db, QStringLiteral("trigger"), b.buildingTrigger(table))) return std::nullopt;
  if (!objectExists(db, QStringLiteral("table"), kProgressTable)) return std::nullopt;
  const auto mark =
      firstValue(db, QStringLiteral("select upto from %1 where tbl = ? and build = ?").arg(ident(kProgressTable)),
                 {table, b.build});
  if (!mark) return std::nullopt;
  return mark->toLongLong();
}

// A sub-category sorted by title or publish date reads its first batch from these, as the
// newest-first listing reads from the type, state and gettime index.
QString sortIndex(const QString& table, const QString& column) {
  return table + QStringLiteral("_type_state_") + column;
}

const QStringList kSortColumns = {QStringLiteral("title"), QStringLiteral("getdate")};

// Whether the planner has figures for the table's indexes. A new index without figures looks
// more selective to the planner than the table's measured ones, and would be taken for the
// newest-first listing too. So a table never measured is measured once before its sort indexes
// are made, and each sort index is measured as it is made (in the same transaction: an index
// cannot be made in parts); measuring the whole table again would hold the lock far longer.
// Figures from a sample of each index are no help: they take a tab with half the rows for
// one with a thousand.
bool measured(const QSqlDatabase& db, const QString& table) {
  if (!objectExists(db, QStringLiteral("table"), QStringLiteral("sqlite_stat1"))) return false;
  return firstValue(db, QStringLiteral("select 1 from sqlite_stat1 where tbl = ? collate nocase"), {table}).has_value();
}

enum class Work { Counts, TitleIndex, Measure, SortIndex };

struct Build {
  Work work;
  QString table;
  QString column; // of a sort index
  int steps = 1;  // the transactions it is expected to take
};

Batched batched(Work work, int batchRows) {
  return work == Work::Counts ? countsBuild(batchRows) : titleIndexBuild(batchRows);
}

int expectedSteps(const QSqlDatabase& db, const QString& table, const Batched& b) {
  const qint64 mark = resumeMark(db, table, b).value_or(kNothingCovered);
  const qint64 rows = firstValue(db, QStringLiteral("select count(*) from %1 where id > ?").arg(ident(table)), {mark})
                          .value_or(QVariant(0))
                          .toLongLong();
  return int(std::max<qint64>(1, (rows + b.batchRows - 1) / b.batchRows));
}

QList<Build> builds(const QSqlDatabase& db, const QStringList& tables, int batchRows) {
  QList<Build> out;
  QStringList seen;
  for (const QString& wanted : tables) {
    const QString table = storedName(db, wanted);
    if (table.isEmpty() || seen.contains(table, Qt::CaseInsensitive)) continue;
    seen << table;
    if (!keepsCounts(db, table))
      out << Build{Work::Counts, table, {}, expectedSteps(db, table, countsBuild(batchRows))};
    if (!TitleIndex::exists(db, table))
      out << Build{Work::TitleIndex, table, {}, expectedSteps(db, table, titleIndexBuild(batchRows))};
    QList<Build> sorts;
    for (const QString& column : kSortColumns)
      if (!objectExists(db, QStringLiteral("index"), sortIndex(table, column)))
        sorts << Build{Work::SortIndex, table, column};
    if (!sorts.isEmpty() && !measured(db, table)) out << Build{Work::Measure, table, {}};
    out << sorts;
  }
  return out;
}

bool fail(QSqlQuery& q, QString* error) {
  if (error) *error = q.lastError().text();
  qCWarning(lcStore) << "store upkeep failed:" << q.lastError().text();
  return false;
}

bool exec(QSqlQuery& q, const QString& sql, QString* error, const QVariantList& values = {}) {
  if (!q.prepare(sql)) return fail(q, error);
  for (const QVariant& v : values)
    q.addBindValue(v);
  if (q.exec()) return true;
  return fail(q, error);
}

// One step of a build in one transaction. The write lock is taken at the start, so no other
// program writes between what the step reads and what it writes.
bool inTransaction(const QSqlDatabase& db, const std::function<bool(QSqlQuery&)>& step, QString* error) {
  QSqlQuery q(db);
  if (!exec(q, QStringLiteral("begin immediate"), error)) return false;
  if (step(q) && exec(q, QStringLiteral("commit"), error)) return true;
  QSqlQuery(db).exec(QStringLiteral("rollback"));
  return false;
}

bool execAll(QSqlQuery& q, const QStringList& statements, QString* error) {
  for (const QString& sql : statements)
    if (!exec(q, sql, error)) return false;
  return true;
}

// The first value of a statement run inside a step; nullopt when it fails.
std::optional<QVariant> stepValue(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error) {
  if (!exec(q, sql, error, values)) return std::nullopt;
  if (!q.next()) {
    fail(q, error);
    return std::nullopt;
  }
  return q.value(0);
}

// One batch: the next rows above the mark in id order. The batch after which no row is left
// also ends the build. Sets *finished when the build is complete.
bool batchStep(const QSqlDatabase& db, const QString& table, const Batched& b, bool first, bool* finished,
               QString* error) {
  const QString t = ident(table);
  const QString progress = ident(kProgressTable);
  return inTransaction(
      db,
      [&](QSqlQuery& q) {
        if (first && !execAll(q, b.start(table), error)) return false;
        const auto lo = stepValue(q, QStringLiteral("select upto from %1 where tbl = ? and build = ?").arg(progress),
                                  {table, b.build}, error);
        if (!lo) return false;
        const auto hi = stepValue(
            q, QStringLiteral("select max(id) from (select id from %1 where id > ? order by id limit ?)").arg(t),
            {*lo, b.batchRows}, error);
        if (!hi) return false;
        bool more = false;
        if (!hi->isNull()) {
          for (const QString& sql : b.cover(table))
            if (!exec(q, sql, error, {*lo, *hi})) return false;
          const auto left =
              stepValue(q, QStringLiteral("select exists (select 1 from %1 where id > ?)").arg(t), {*hi}, error);
          if (!left) return false;
          more = left->toBool();
        }
        *finished = !more;
        if (more)
          return exec(q, QStringLiteral("update %1 set upto = ? where tbl = ? and build = ?").arg(progress), error,
                      {*hi, table, b.build});
        if (!execAll(q, b.finish(table), error)) return false;
        // The table goes once no build is under way, leaving the store as a store built at once.
        const auto underWay = stepValue(q, QStringLiteral("select count(*) from %1").arg(progress), {}, error);
        if (!underWay) return false;
        return underWay->toInt() > 0 || exec(q, QStringLiteral("drop table %1").arg(progress), error);
      },
      error);
}

QStringList measureTable(const QString& table) {
  return {QStringLiteral("analyze %1").arg(ident(table))};
}

QStringList sortIndexBuild(const QString& table, const QString& column) {
  const QString index = ident(sortIndex(table, column));
  return {QStringLiteral("create index if not exists %1 on %2(type, state, %3)").arg(index, ident(table), column),
          QStringLiteral("analyze %1").arg(index)};
}

} // namespace

bool keepsCounts(const QSqlDatabase& db, const QString& table) {
  return StoreDialect::of(db).hasTrigger(db, countsTrigger(table, QStringLiteral("update")));
}

QString titleSearchNote(const QSqlDatabase& db) {
  return StoreDialect::of(db).isServer() ? ServerUpkeep::titleSearchNote(db) : QString();
}

int pendingBuilds(const QSqlDatabase& db, const QStringList& tables, int batchRows) {
  if (StoreDialect::of(db).isServer()) return ServerUpkeep::pendingBuilds(db, tables);
  int steps = 0;
  for (const Build& b : builds(db, tables, batchRows))
    steps += b.steps;
  return steps;
}

bool build(const QSqlDatabase& db, const QStringList& tables, const Progress& progress, QString* error, int batchRows) {
  if (StoreDialect::of(db).isServer()) return ServerUpkeep::build(db, tables, progress, error);
  const QList<Build> todo = builds(db, tables, batchRows);
  int done = 0;
  // The steps still expected: a build's own count is known only when it ends, as the agent
  // may add or delete rows meanwhile.
  auto report = [&](int current, int currentDone, const QString& table) {
    if (!progress) return;
    int total = done + std::max(todo[current].steps - currentDone, 1);
    for (qsizetype i = current + 1; i < todo.size(); ++i)
      total += todo[i].steps;
    progress(done, total, table);
  };
  // A program waiting for the write lock looks for it again only every so often (up to 100 ms
  // apart once it has waited a while), so a step that began the moment the one before ended
  // would find the lock taken again nearly every time and keep it waiting through the whole
  // build. Between two steps the lock stays free for half as long as the last one held it.
  qint64 lastStepMs = -1;
  QElapsedTimer clock;
  auto step = [&](const QString& table, const std::function<bool()>& run) {
    if (lastStepMs >= 0) QThread::msleep(std::min<qint64>(kLongestPauseMs, lastStepMs / 2));
    clock.start();
    const bool ok = run();
    lastStepMs = clock.elapsed();
    qCDebug(lcStore) << "store upkeep: a step of" << table << "held the write lock" << lastStepMs << "ms";
    return ok;
  };
  for (int i = 0; i < todo.size(); ++i) {
    const Build& b = todo[i];
    if (b.work == Work::Counts || b.work == Work::TitleIndex) {
      const Batched batches = batched(b.work, batchRows);
      bool first = !resumeMark(db, b.table, batches).has_value();
      bool finished = false;
      for (int n = 0; !finished; ++n, ++done) {
        report(i, n, b.table);
        if (!step(b.table, [&] { return batchStep(db, b.table, batches, first, &finished, error); })) return false;
        first = false;
      }
      continue;
    }
    report(i, 0, b.table);
    const QStringList statements = b.work == Work::Measure ? measureTable(b.table) : sortIndexBuild(b.table, b.column);
    if (!step(b.table, [&] {
          return inTransaction(
              db, [&](QSqlQuery& q) { return execAll(q, statements, error); }, error);
        }))
      return false;
    ++done;
  }
  if (progress && !todo.isEmpty()) progress(done, done, {});
  return true;
}

} // namespace StoreUpkeep
