#include "store/storeupkeep.h"
#include "store/storelog.h"
#include "store/storeschema.h"
#include "store/titleindex.h"

#include <QSqlError>
#include <QSqlQuery>

namespace StoreUpkeep {

namespace {

QString ident(const QString& name) {
  return StoreSchema::quoteIdentifier(name);
}

QString literal(const QString& text) {
  QString t = text;
  t.replace(u'\'', QStringLiteral("''"));
  return u'\'' + t + u'\'';
}

QString trashText() {
  return literal(StoreSchema::stateText(RecordState::Deleted));
}

bool objectExists(const QSqlDatabase& db, const QString& type, const QString& name) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("select 1 from sqlite_master where type = ? and name = ? collate nocase"));
  q.addBindValue(type);
  q.addBindValue(name);
  const bool found = q.exec() && q.next();
  q.finish();
  return found;
}

// The table as the store spells it, or empty when the store has no such table.
QString storedName(const QSqlDatabase& db, const QString& table) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("select name from sqlite_master where type = 'table' and name = ? collate nocase"));
  q.addBindValue(table);
  QString name;
  if (q.exec() && q.next()) name = q.value(0).toString();
  q.finish();
  return name;
}

QString countsTrigger(const QString& table, const QString& event) {
  return table + QStringLiteral("_counts_") + event;
}

QString indexTrigger(const QString& table, const QString& event) {
  return table + QStringLiteral("_title_index_") + event;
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
// ("new" or "old") from the counts.
QString countStatements(const QString& table, const QString& r, int sign) {
  const QString key = QStringLiteral("tbl = %1 and type is %2.type and folder is %2.folder and state is %2.state"
                                     " and ifread = (%2.ifread <> 0)")
                          .arg(literal(table), r);
  const QString same = sameListedRow(r);
  QString s;
  if (sign > 0)
    s += QStringLiteral("insert into %1(tbl, type, folder, state, ifread, n, fdup, tdup)"
                        " select %2, %3.type, %3.folder, %3.state, %3.ifread <> 0, 0, 0, 0"
                        " where not exists (select 1 from %1 where %4);\n")
             .arg(ident(kCountsTable), literal(table), r, key);
  s += QStringLiteral("update %1 set n = n + (%2),"
                      " fdup = fdup + (%2) * (%3.folder is not null and exists (select 1 from %4 x"
                      " where x.folder = %3.folder and %5)),"
                      " tdup = tdup + (%2) * (%3.state = %6 and exists (select 1 from %4 x where %5))"
                      " where %7;\n")
           .arg(ident(kCountsTable), QString::number(sign), r, ident(table), same, trashText(), key);
  return s;
}

bool exec(QSqlQuery& q, const QString& sql, QString* error) {
  if (q.exec(sql)) return true;
  if (error) *error = q.lastError().text();
  qCWarning(lcStore) << "store upkeep failed:" << q.lastError().text();
  return false;
}

// One build in one transaction; the write lock is taken at the start, so no other program
// writes between the snapshot the build reads and its triggers taking over.
bool inTransaction(const QSqlDatabase& db, const QStringList& statements, QString* error) {
  QSqlQuery q(db);
  if (!exec(q, QStringLiteral("begin immediate"), error)) return false;
  for (const QString& sql : statements) {
    if (!exec(q, sql, error)) {
      q.exec(QStringLiteral("rollback"));
      return false;
    }
  }
  return exec(q, QStringLiteral("commit"), error);
}

QStringList countsBuild(const QString& table) {
  const QString t = ident(table);
  QStringList s;
  s << QStringLiteral("create table if not exists %1(tbl text not null, type text, folder text, state text,"
                      " ifread integer not null, n integer not null, fdup integer not null, tdup integer not null)")
           .arg(ident(kCountsTable));
  s << QStringLiteral("create index if not exists %1 on %2(tbl, state, folder, type, ifread)")
           .arg(ident(kCountsTable + QStringLiteral("_key")), ident(kCountsTable));
  s << QStringLiteral("delete from %1 where tbl = %2").arg(ident(kCountsTable), literal(table));
  s << QStringLiteral("insert into %1(tbl, type, folder, state, ifread, n, fdup, tdup)"
                      " select %2, type, folder, state, ifread <> 0, count(*),"
                      " sum(r.folder is not null and exists (select 1 from %3 x where x.folder = r.folder"
                      " and x.id < r.id and %4)),"
                      " sum(r.state = %5 and exists (select 1 from %3 x where x.id < r.id and %4))"
                      " from %3 r group by type, folder, state, ifread <> 0")
           .arg(ident(kCountsTable), literal(table), t, sameListedRow(QStringLiteral("r")), trashText());
  s << QStringLiteral("create trigger if not exists %1 after insert on %2 begin\n%3end")
           .arg(ident(countsTrigger(table, QStringLiteral("insert"))), t,
                countStatements(table, QStringLiteral("new"), 1));
  s << QStringLiteral("create trigger if not exists %1 after delete on %2 begin\n%3end")
           .arg(ident(countsTrigger(table, QStringLiteral("delete"))), t,
                countStatements(table, QStringLiteral("old"), -1));
  s << QStringLiteral("create trigger if not exists %1 after update of type, folder, state, ifread, bigtype, title, "
                      "gettime, getdate"
                      " on %2 begin\n%3%4end")
           .arg(ident(countsTrigger(table, QStringLiteral("update"))), t,
                countStatements(table, QStringLiteral("old"), -1), countStatements(table, QStringLiteral("new"), 1));
  return s;
}

QStringList titleIndexBuild(const QString& table) {
  const QString t = ident(table);
  const QString index = ident(TitleIndex::indexTableName(table));
  QStringList s;
  s << QStringLiteral(
           "create virtual table if not exists %1 using fts5(title, content=%2, content_rowid=id, tokenize='trigram')")
           .arg(index, literal(table));
  s << QStringLiteral("insert into %1(%1) values('rebuild')").arg(index);
  s << QStringLiteral("create trigger if not exists %1 after insert on %2 begin"
                      " insert into %3(rowid, title) values(new.id, new.title); end")
           .arg(ident(indexTrigger(table, QStringLiteral("insert"))), t, index);
  s << QStringLiteral("create trigger if not exists %1 after delete on %2 begin"
                      " insert into %3(%3, rowid, title) values('delete', old.id, old.title); end")
           .arg(ident(indexTrigger(table, QStringLiteral("delete"))), t, index);
  s << QStringLiteral("create trigger if not exists %1 after update of id, title on %2 begin"
                      " insert into %3(%3, rowid, title) values('delete', old.id, old.title);"
                      " insert into %3(rowid, title) values(new.id, new.title); end")
           .arg(ident(indexTrigger(table, QStringLiteral("update"))), t, index);
  return s;
}

// A sub-category sorted by title or publish date reads its first batch from these, as the
// newest-first listing reads from the type, state and gettime index.
QString sortIndex(const QString& table, const QString& column) {
  return table + QStringLiteral("_type_state_") + column;
}

QStringList sortIndexBuild(const QString& table) {
  QStringList s;
  for (const QString& column : {QStringLiteral("title"), QStringLiteral("getdate")})
    s << QStringLiteral("create index if not exists %1 on %2(type, state, %3)")
             .arg(ident(sortIndex(table, column)), ident(table), column);
  // New indexes without figures look more selective to the planner than the table's measured
  // ones, and would be taken for the newest-first listing too: the table is measured anew.
  s << QStringLiteral("analyze %1").arg(ident(table));
  return s;
}

struct Build {
  QString table;
  QStringList statements;
};

QList<Build> builds(const QSqlDatabase& db, const QStringList& tables) {
  QList<Build> out;
  QStringList seen;
  for (const QString& wanted : tables) {
    const QString table = storedName(db, wanted);
    if (table.isEmpty() || seen.contains(table, Qt::CaseInsensitive)) continue;
    seen << table;
    if (!keepsCounts(db, table)) out << Build{table, countsBuild(table)};
    if (!TitleIndex::exists(db, table)) out << Build{table, titleIndexBuild(table)};
    if (!objectExists(db, QStringLiteral("index"), sortIndex(table, QStringLiteral("getdate"))))
      out << Build{table, sortIndexBuild(table)};
  }
  return out;
}

} // namespace

bool keepsCounts(const QSqlDatabase& db, const QString& table) {
  return objectExists(db, QStringLiteral("trigger"), countsTrigger(table, QStringLiteral("update")));
}

int pendingBuilds(const QSqlDatabase& db, const QStringList& tables) {
  return int(builds(db, tables).size());
}

bool build(const QSqlDatabase& db, const QStringList& tables, const Progress& progress, QString* error) {
  const QList<Build> todo = builds(db, tables);
  for (int i = 0; i < todo.size(); ++i) {
    if (progress) progress(i, int(todo.size()), todo[i].table);
    if (!inTransaction(db, todo[i].statements, error)) return false;
  }
  if (progress && !todo.isEmpty()) progress(int(todo.size()), int(todo.size()), {});
  return true;
}

} // namespace StoreUpkeep
