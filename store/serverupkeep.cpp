#include "store/serverupkeep.h"
#include "store/storedialect.h"
#include "store/storelog.h"
#include "store/storeschema.h"
#include "store/storesqltext.h"
#include "store/titleindex.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ServerUpkeep {

namespace {

const QString kCountsTable = QStringLiteral("vorn_counts");

using StoreSqlText::ident;

using StoreSqlText::literal;

QString countsTrigger(const QString& table, const QString& event) {
  return table + QStringLiteral("_counts_") + event;
}

// Builds of the store's shared objects wait for each other, so two programs never make the
// same function or table at once.
constexpr qint64 kUpkeepLock = 0x766f726f;

// The statements every table's counts share. A record r (as jsonb) is added to (sign 1) or
// taken from (sign -1) the counts of its table t; the folder and trash listings merge records
// equal in every listed column, so fdup and tdup count those that repeat another one.
QStringList sharedStatements() {
  const QString same = QStringLiteral(
      " x.id <> $2 and x.state is not distinct from $3 and x.gettime is not distinct from $4"
      " and x.bigtype is not distinct from $5 and x.title is not distinct from $6 and x.type is not distinct from $7"
      " and x.ifread is not distinct from $8 and x.getdate is not distinct from $9");
  const QString values = QStringLiteral("r->>'folder', (r->>'id')::bigint, r->>'state', r->>'gettime', r->>'bigtype',"
                                        " r->>'title', r->>'type', (r->>'ifread')::integer, r->>'getdate'");
  return {
      QStringLiteral("create table if not exists %1(tbl text not null, type text, folder text, state text,"
                     " ifread integer not null, n bigint not null, fdup bigint not null, tdup bigint not null)")
          .arg(ident(kCountsTable)),
      QStringLiteral("create unique index if not exists %1 on %2 (tbl, state, folder, type, ifread) nulls not distinct")
          .arg(ident(kCountsTable + QStringLiteral("_key")), ident(kCountsTable)),
      QStringLiteral(
          "create or replace function vorn_counts_add(t text, r jsonb, sign integer) returns void"
          " language plpgsql as $f$\n"
          "declare\n"
          "  folder_dup integer := 0;\n"
          "  trash_dup integer := 0;\n"
          "  rd integer := case when coalesce((r->>'ifread')::integer, 0) <> 0 then 1 else 0 end;\n"
          "begin\n"
          "  if r->>'folder' is not null then\n"
          "    execute format('select count(*) from (select 1 from %I x where x.folder = $1 and%1 limit 1) s', t)\n"
          "      into folder_dup using %2;\n"
          "  end if;\n"
          "  if r->>'state' = %3 then\n"
          "    execute format('select count(*) from (select 1 from %I x where%1 limit 1) s', t)\n"
          "      into trash_dup using %2;\n"
          "  end if;\n"
          "  if sign > 0 then\n"
          "    insert into %4(tbl, type, folder, state, ifread, n, fdup, tdup)\n"
          "      values (t, r->>'type', r->>'folder', r->>'state', rd, 0, 0, 0) on conflict do nothing;\n"
          "  end if;\n"
          "  update %4 set n = n + sign, fdup = fdup + sign * folder_dup, tdup = tdup + sign * trash_dup\n"
          "    where tbl = t and type is not distinct from r->>'type' and folder is not distinct from r->>'folder'\n"
          "      and state is not distinct from r->>'state' and ifread = rd;\n"
          "end\n"
          "$f$")
          .arg(same, values, literal(StoreSchema::stateText(RecordState::Deleted)), ident(kCountsTable)),
      // A record in no folder and not in the trash repeats no other in a merged listing: its
      // count changes by one, straight from the record's columns, without looking for equal
      // records. Others go through vorn_counts_add.
      QStringLiteral(
          "create or replace function vorn_counts_keep() returns trigger language plpgsql as $f$\n"
          "declare\n"
          "  plain_old boolean := tg_op <> 'INSERT' and old.folder is null and old.state is distinct from %2;\n"
          "  plain_new boolean := tg_op <> 'DELETE' and new.folder is null and new.state is distinct from %2;\n"
          "  read_old integer := case when tg_op <> 'INSERT' and coalesce(old.ifread, 0) <> 0 then 1 else 0 end;\n"
          "  read_new integer := case when tg_op <> 'DELETE' and coalesce(new.ifread, 0) <> 0 then 1 else 0 end;\n"
          "begin\n"
          "  if tg_op = 'UPDATE' and plain_old and plain_new and new.type is not distinct from old.type\n"
          "     and new.state is not distinct from old.state and read_new = read_old then\n"
          "    null;\n"
          "  else\n"
          "    if tg_op <> 'INSERT' then\n"
          "      if plain_old then\n"
          "        insert into %3 as c(tbl, type, folder, state, ifread, n, fdup, tdup)\n"
          "          values (tg_table_name, old.type, null, old.state, read_old, -1, 0, 0)\n"
          "          on conflict (tbl, state, folder, type, ifread) do update set n = c.n - 1;\n"
          "      else\n"
          "        perform vorn_counts_add(tg_table_name, to_jsonb(old), -1);\n"
          "      end if;\n"
          "    end if;\n"
          "    if tg_op <> 'DELETE' then\n"
          "      if plain_new then\n"
          "        insert into %3 as c(tbl, type, folder, state, ifread, n, fdup, tdup)\n"
          "          values (tg_table_name, new.type, null, new.state, read_new, 1, 0, 0)\n"
          "          on conflict (tbl, state, folder, type, ifread) do update set n = c.n + 1;\n"
          "      else\n"
          "        perform vorn_counts_add(tg_table_name, to_jsonb(new), 1);\n"
          "      end if;\n"
          "    end if;\n"
          "  end if;\n"
          // Readers elsewhere follow the table. Equal announcements of one transaction
          // reach them once, at its commit, and none when it rolls back.
          "  perform pg_notify(%1, tg_table_schema || '.' || tg_table_name);\n"
          "  if tg_op = 'DELETE' then return old; end if;\n"
          "  return new;\n"
          "end\n"
          "$f$")
          .arg(literal(StoreDialect::postgres().changeChannel()), literal(StoreSchema::stateText(RecordState::Deleted)),
               ident(kCountsTable)),
  };
}

// The counts of one table from its rows, and the triggers that keep them from then on. The
// table's writers wait meanwhile, so no row is counted twice or missed. The triggers run
// before each row's change: a statement that changes several rows then counts each against
// the rows as the statement left them so far, where triggers after the change would all see
// the statement's end and count equal rows changed together as repeats of each other.
QStringList countsBuild(const QString& table) {
  const QString t = ident(table);
  const QString trash = literal(StoreSchema::stateText(RecordState::Deleted));
  QStringList s;
  s << QStringLiteral("lock table %1 in share row exclusive mode").arg(t);
  for (const QString& event : {QStringLiteral("insert"), QStringLiteral("delete"), QStringLiteral("update")})
    s << QStringLiteral("drop trigger if exists %1 on %2").arg(ident(countsTrigger(table, event)), t);
  s << QStringLiteral("delete from %1 where tbl = %2").arg(ident(kCountsTable), literal(table));
  // A record repeats another when one with a lower id is equal in every listed column: as
  // if the records had come one by one in id order, which is what the triggers count.
  s << QStringLiteral("insert into %1(tbl, type, folder, state, ifread, n, fdup, tdup)"
                      " select %2, type, folder, state, rd, count(*),"
                      " sum(case when folder is not null and fr > 1 then 1 else 0 end),"
                      " sum(case when state = %3 and tr > 1 then 1 else 0 end)"
                      " from (select type, folder, state, case when ifread <> 0 then 1 else 0 end as rd,"
                      " row_number() over (partition by folder, state, gettime, bigtype, title, type, ifread, getdate"
                      " order by id) as fr,"
                      " row_number() over (partition by state, gettime, bigtype, title, type, ifread, getdate"
                      " order by id) as tr from %4) r group by type, folder, state, rd")
           .arg(ident(kCountsTable), literal(table), trash, t);
  s << QStringLiteral("create trigger %1 before insert on %2 for each row execute function vorn_counts_keep()")
           .arg(ident(countsTrigger(table, QStringLiteral("insert"))), t);
  s << QStringLiteral("create trigger %1 before delete on %2 for each row execute function vorn_counts_keep()")
           .arg(ident(countsTrigger(table, QStringLiteral("delete"))), t);
  s << QStringLiteral("create trigger %1 before update of type, folder, state, ifread, bigtype, title, gettime, getdate"
                      " on %2 for each row execute function vorn_counts_keep()")
           .arg(ident(countsTrigger(table, QStringLiteral("update"))), t);
  return s;
}

QString storedName(const QSqlDatabase& db, const QString& table) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(StoreDialect::of(db).tableNameSql());
  q.addBindValue(table);
  return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool fail(QSqlQuery& q, QString* error) {
  if (error) *error = q.lastError().text();
  qCWarning(lcStore) << "store upkeep failed:" << q.lastError().text();
  return false;
}

bool inTransaction(const QSqlDatabase& database, const QStringList& statements, QString* error) {
  QSqlDatabase db = database;
  if (!db.transaction()) {
    if (error) *error = db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  bool ok = q.exec(QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kUpkeepLock));
  for (qsizetype i = 0; ok && i < statements.size(); ++i)
    ok = q.exec(statements[i]);
  if (!ok) {
    fail(q, error);
    db.rollback();
    return false;
  }
  if (!db.commit()) {
    if (error) *error = db.lastError().text();
    db.rollback();
    return false;
  }
  return true;
}

bool extensionInstalled(const QSqlDatabase& db) {
  QSqlQuery q(db);
  return q.exec(QStringLiteral("select 1 from pg_extension where extname = 'pg_trgm'")) && q.next();
}

bool extensionAvailable(const QSqlDatabase& db) {
  QSqlQuery q(db);
  return q.exec(QStringLiteral("select 1 from pg_available_extensions where name = 'pg_trgm'")) && q.next();
}

// Makes the extension where the server has it and the user may; false when it cannot be had.
bool ensureExtension(const QSqlDatabase& db) {
  if (extensionInstalled(db)) return true;
  if (!extensionAvailable(db)) return false;
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("create extension if not exists pg_trgm"))) return true;
  qCWarning(lcStore) << "pg_trgm not made:" << q.lastError().text();
  return false;
}

// A title index left invalid by a build that did not finish is dropped before it is made again.
bool dropInvalidIndex(const QSqlDatabase& db, const QString& index, QString* error) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("select 1 from pg_index i join pg_class c on c.oid = i.indexrelid"
                           " where c.relnamespace = current_schema()::regnamespace and c.relname = ?"
                           " and not i.indisvalid"));
  q.addBindValue(index);
  if (!q.exec()) return fail(q, error);
  if (!q.next()) return true;
  q.finish();
  return q.exec(QStringLiteral("drop index concurrently if exists %1").arg(ident(index))) || fail(q, error);
}

} // namespace

bool keepsCounts(const QSqlDatabase& db, const QString& table) {
  return StoreDialect::of(db).hasTrigger(db, countsTrigger(table, QStringLiteral("update")));
}

bool titleIndexPossible(const QSqlDatabase& db) {
  return extensionInstalled(db) || extensionAvailable(db);
}

QString titleSearchNote(const QSqlDatabase& db) {
  if (titleIndexPossible(db)) return {};
  return QStringLiteral("The title search reads every row of the store: the PostgreSQL extension pg_trgm is not "
                        "installed on the server. Install the server's contrib package and run "
                        "\"create extension pg_trgm\" in the store's database.");
}

int pendingBuilds(const QSqlDatabase& db, const QStringList& tables) {
  const bool indexable = titleIndexPossible(db);
  int n = 0;
  QStringList seen;
  for (const QString& wanted : tables) {
    const QString table = storedName(db, wanted);
    if (table.isEmpty() || seen.contains(table)) continue;
    seen << table;
    if (!keepsCounts(db, table)) ++n;
    if (indexable && !TitleIndex::exists(db, table)) ++n;
  }
  return n;
}

bool build(const QSqlDatabase& db, const QStringList& tables,
           const std::function<void(int done, int total, const QString& table)>& progress, QString* error) {
  const int total = pendingBuilds(db, tables);
  if (total == 0) return true;
  int done = 0;
  const bool indexable = ensureExtension(db);
  if (!indexable) qCWarning(lcStore).noquote() << titleSearchNote(db);
  bool sharedMade = false;
  QStringList seen;
  for (const QString& wanted : tables) {
    const QString table = storedName(db, wanted);
    if (table.isEmpty() || seen.contains(table)) continue;
    seen << table;
    if (!keepsCounts(db, table)) {
      if (progress) progress(done, total, table);
      QStringList statements = countsBuild(table);
      if (!sharedMade) statements = sharedStatements() + statements;
      if (!inTransaction(db, statements, error)) return false;
      sharedMade = true;
      ++done;
    }
    if (indexable && !TitleIndex::exists(db, table)) {
      if (progress) progress(done, total, table);
      const QString index = TitleIndex::indexTableName(table);
      if (!dropInvalidIndex(db, index, error)) return false;
      // Made beside the writers: a concurrent build never holds off the agent's inserts.
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("create index concurrently if not exists %1 on %2 using gin (title gin_trgm_ops)")
                      .arg(ident(index), ident(table))))
        return fail(q, error);
      ++done;
    }
  }
  if (progress) progress(done, done, {});
  return true;
}

bool buildInTransaction(const QSqlDatabase& db, const QStringList& tables, QString* error) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kUpkeepLock))) return fail(q, error);
  // The extension is made where the user may; where not, the transaction goes on without it.
  bool indexable = extensionInstalled(db);
  if (!indexable && extensionAvailable(db)) {
    if (!q.exec(QStringLiteral("savepoint vorn_extension"))) return fail(q, error);
    indexable = q.exec(QStringLiteral("create extension if not exists pg_trgm"));
    if (!indexable) qCWarning(lcStore) << "pg_trgm not made:" << q.lastError().text();
    if (!q.exec(indexable ? QStringLiteral("release savepoint vorn_extension")
                          : QStringLiteral("rollback to savepoint vorn_extension")))
      return fail(q, error);
  }
  if (!indexable) qCWarning(lcStore).noquote() << titleSearchNote(db);
  QStringList statements = sharedStatements();
  QStringList seen;
  for (const QString& wanted : tables) {
    const QString table = storedName(db, wanted);
    if (table.isEmpty() || seen.contains(table)) continue;
    seen << table;
    if (!keepsCounts(db, table)) statements << countsBuild(table);
    if (indexable && !TitleIndex::exists(db, table))
      statements << QStringLiteral("create index if not exists %1 on %2 using gin (title gin_trgm_ops)")
                        .arg(ident(TitleIndex::indexTableName(table)), ident(table));
  }
  for (const QString& sql : statements)
    if (!q.exec(sql)) return fail(q, error);
  return true;
}

bool bringUpToDate(const QSqlDatabase& db, QString* error) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kUpkeepLock))) return fail(q, error);
  // The count functions as this version keeps them: they announce changes, and count a record
  // in no folder and not in the trash straight away. The triggers call them by name.
  if (!q.exec(QStringLiteral("select to_regclass(%1) is not null").arg(literal(ident(kCountsTable)))) || !q.next())
    return fail(q, error);
  if (q.value(0).toBool())
    for (const QString& sql : sharedStatements())
      if (!q.exec(sql)) return fail(q, error);
  // Sort indexes made before they ended in the id: each is built anew beside the old one,
  // which then goes and leaves its name to it, so the table has one of the two at any time.
  if (!q.exec(
          QStringLiteral("select x.relname::text, c.relname::text, k.cols[3] from pg_index i"
                         " join pg_class x on x.oid = i.indexrelid join pg_class c on c.oid = i.indrelid"
                         " cross join lateral (select array_agg(a.attname::text order by u.n) as cols"
                         "   from unnest(i.indkey::int2[]) with ordinality u(attnum, n)"
                         "   join pg_attribute a on a.attrelid = i.indrelid and a.attnum = u.attnum) k"
                         " where c.relnamespace = current_schema()::regnamespace and c.relkind = 'r' and i.indnatts = 3"
                         " and i.indexprs is null and i.indpred is null and k.cols[1] = 'type' and k.cols[2] = 'state'"
                         " and k.cols[3] in ('gettime', 'title', 'getdate') order by 2, 1")))
    return fail(q, error);
  struct OldIndex {
    QString name, table, key;
  };
  QList<OldIndex> old;
  while (q.next())
    old.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
  for (const OldIndex& index : old) {
    const QString fresh = QStringLiteral("vorn_sort_index_new");
    if (!q.exec(QStringLiteral("create index %1 on %2(type, state, %3 nulls first, id)")
                    .arg(ident(fresh), ident(index.table), ident(index.key))) ||
        !q.exec(QStringLiteral("drop index %1").arg(ident(index.name))) ||
        !q.exec(QStringLiteral("alter index %1 rename to %2").arg(ident(fresh), ident(index.name))))
      return fail(q, error);
  }
  if (!old.isEmpty()) qCInfo(lcStore) << old.size() << "sort indexes of the store were made anew";
  return true;
}

} // namespace ServerUpkeep
