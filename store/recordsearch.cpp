#include "store/recordsearch.h"
#include "store/busyretry.h"
#include "store/sqlitestatement.h"
#include "store/storeconnection.h"
#include "store/storelog.h"
#include "store/storeschema.h"
#include "store/storeupkeep.h"
#include "store/titleindex.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// A store busy with another process's write is waited for by the driver's busy time-out;
// what still comes back busy is tried again a few times.
constexpr int kBusyAttempts = 4;

// "Contains" means the text itself: % and _ typed by the user are no wildcards.
QString containsPattern(const QString& text) {
  QString t = text;
  t.replace(u'\\', QStringLiteral("\\\\"));
  t.replace(u'%', QStringLiteral("\\%"));
  t.replace(u'_', QStringLiteral("\\_"));
  return u'%' + t + u'%';
}

// The bounds without a check box exclude nothing (30 Dec 1899 and 28 Dec 3798).
const QDate kEarliest(1899, 12, 30);
const QDate kLatest(3798, 12, 28);

// getdate holds the collection day. A day is within "received after t" when its midnight is
// not earlier than t, and within "received before t" when its midnight is not later than t;
// comparing with the first day in and the first day out keeps this right for any time of
// day in t and for a getdate written with a time.
QString firstDayIn(const QDateTime& after) {
  if (!after.isValid()) return StoreSchema::dateText(kEarliest);
  const QDate d = after.date();
  return StoreSchema::dateText(after.time() == QTime(0, 0) ? d : d.addDays(1));
}

QString firstDayOut(const QDateTime& before) {
  const QDate d = before.isValid() ? before.date() : kLatest;
  return StoreSchema::dateText(d.addDays(1));
}

struct SearchStatement {
  QString sql;
  QVariantList values; // in the order of the "?" marks
};

// The statement of a search on table. narrowing: a match expression of the title index;
// the index then names the rows to look at, in id order, and the same conditions as the
// scan's decide, so both ways find exactly the same rows.
SearchStatement compose(const QString& table, const SearchCriteria& criteria, const QString& narrowing,
                        const QString& like = QStringLiteral("like")) {
  SearchStatement s;
  if (narrowing.isEmpty()) {
    s.sql = QStringLiteral("select t.id, t.type, t.title, t.getdate, t.ifread from %1 t where t.id > ?")
                .arg(StoreSchema::quoteIdentifier(table));
  } else {
    // The index leads: "cross join" keeps the planner from starting at the table instead.
    const QString index = StoreSchema::quoteIdentifier(TitleIndex::indexTableName(table));
    s.sql = QStringLiteral("select t.id, t.type, t.title, t.getdate, t.ifread from %1 f cross join %2 t"
                           " on t.id = f.rowid where f.%1 match ? and t.id > ?")
                .arg(index, StoreSchema::quoteIdentifier(table));
    s.values << narrowing;
  }
  s.values << 0;
  if (!criteria.subCategory.isEmpty()) {
    s.sql += QStringLiteral(" and t.type %1 ? escape '\\'").arg(like);
    s.values << containsPattern(criteria.subCategory);
  }
  if (!criteria.title.isEmpty()) {
    s.sql += QStringLiteral(" and t.title %1 ? escape '\\'").arg(like);
    s.values << containsPattern(criteria.title);
  }
  if (!criteria.state.isEmpty()) {
    s.sql += QStringLiteral(" and t.state = ?");
    s.values << criteria.state;
  }
  s.sql += QStringLiteral(" and t.getdate < ? and t.getdate >= ?");
  s.values << firstDayOut(criteria.receivedBefore) << firstDayIn(criteria.receivedAfter);
  s.sql += narrowing.isEmpty() ? QStringLiteral(" order by t.id") : QStringLiteral(" order by f.rowid");
  return s;
}

// The statement with its values written in, for tools that run it elsewhere.
QString writtenOut(const SearchStatement& s) {
  QString sql;
  int value = 0;
  for (const QChar c : s.sql) {
    if (c == u'?' && value < s.values.size()) {
      const QVariant& v = s.values[value++];
      if (v.typeId() == QMetaType::Int) {
        sql += QString::number(v.toInt());
      } else {
        QString text = v.toString();
        text.replace(u'\'', QStringLiteral("''"));
        sql += u'\'' + text + u'\'';
      }
    } else {
      sql += c;
    }
  }
  return sql;
}

// How many rows of the index hold the run of characters, among the rows with an id above
// after, counted up to cap; cap when the count fails, as if the run were the most common.
qint64 rowsWithRun(sqlite3* db, const QString& index, const QString& run, qint64 after, qint64 cap, bool* busy) {
  SqliteStatement q(
      db, QStringLiteral("select count(*) from (select 1 from %1 where %1 match ? and rowid > ? limit ?)").arg(index));
  q.bind(1, TitleIndex::matchExpression(run));
  q.bind(2, after);
  q.bind(3, cap);
  if (q.step() != SqliteStatement::Step::Row) {
    *busy = *busy || q.retryable();
    return cap;
  }
  return q.int64(0);
}

// A run of characters in fewer rows than this is rare: the rows holding it are few to look at.
constexpr qint64 kRareRows = 1000;
// Where every run is common, their counts among this many newest rows tell which are least so.
constexpr qint64 kSampleRows = 20000;

QString allOf(const QStringList& runs) {
  QStringList terms;
  for (const QString& run : runs)
    terms << TitleIndex::matchExpression(run);
  return terms.join(QStringLiteral(" AND "));
}

// The match expression that narrows a title search most cheaply. Every run of three
// characters of the text is in every title that contains the text, so the rows holding all
// of its rarer runs are few to look at; the phrase of every run would also make the index
// read the long lists of the common ones. Counting stops early: a count up to a small cap
// tells a rare run, and among common ones a count over the newest rows tells the least common.
QString narrowingFor(sqlite3* db, const QString& table, const QString& text, bool* busy) {
  const QStringList runs = TitleIndex::trigrams(text);
  if (runs.size() <= 1) return TitleIndex::matchExpression(text);
  const QString index = StoreSchema::quoteIdentifier(TitleIndex::indexTableName(table));
  QStringList rare;
  for (const QString& run : runs) {
    const qint64 n = rowsWithRun(db, index, run, 0, kRareRows, busy);
    if (n == 0) return TitleIndex::matchExpression(run); // no title holds it: nothing is found
    if (n < kRareRows) rare << run;
  }
  if (!rare.isEmpty()) return allOf(rare);

  qint64 newest = 0;
  {
    SqliteStatement q(db, QStringLiteral("select max(id) from %1").arg(StoreSchema::quoteIdentifier(table)));
    if (q.step() == SqliteStatement::Step::Row) newest = q.int64(0);
    *busy = *busy || q.retryable();
  }
  QList<qint64> hits;
  for (const QString& run : runs)
    hits << rowsWithRun(db, index, run, newest - kSampleRows, kSampleRows, busy);
  const qint64 fewest = *std::min_element(hits.cbegin(), hits.cend());
  QStringList least;
  for (qsizetype i = 0; i < runs.size(); ++i)
    if (hits[i] <= 2 * fewest) least << runs[i];
  return allOf(least);
}

// Found rows come in id order, day after day and mostly of a few sub-categories: a date or a
// sub-category is made once for the rows that repeat it.
class RowReader {
public:
  void read(const SqliteStatement& q, FoundRecord* r) {
    r->id = q.int64(0);
    const QByteArrayView type = q.utf8(1);
    if (!m_hasType || type != QByteArrayView(m_typeBytes) || (type.data() == nullptr) != m_typeNull) {
      m_hasType = true;
      m_typeNull = type.data() == nullptr;
      m_typeBytes = type.toByteArray();
      m_type = m_typeNull ? QString() : QString::fromUtf8(type);
    }
    r->type = m_type;
    r->title = q.text(2);
    const QByteArrayView date = q.utf8(3);
    if (!m_hasDate || date != QByteArrayView(m_dateBytes)) {
      m_hasDate = true;
      m_dateBytes = date.toByteArray();
      m_date = date.data() ? StoreSchema::toDateTime(QString::fromUtf8(date)) : QDateTime();
    }
    r->getdate = m_date;
    r->ifread = q.int64(4) != 0;
  }

private:
  bool m_hasType = false;
  bool m_typeNull = false;
  QByteArray m_typeBytes;
  QString m_type;
  bool m_hasDate = false;
  QByteArray m_dateBytes;
  QDateTime m_date;
};

// A search on a server store, through Qt's driver. The title's trigram index serves the
// "contains" pattern itself, so the statement is the scan's.
bool runOnServer(const QSqlDatabase& db, const SearchCriteria& criteria, bool useIndex, QList<FoundRecord>* rows,
                 bool* usedIndex, QString* statementText, QString* error) {
  const StoreDialect& dialect = StoreDialect::of(db);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(dialect.tableNameSql());
  q.addBindValue(criteria.table);
  if (!q.exec()) {
    *error = q.lastError().text();
    return false;
  }
  if (!q.next()) {
    *error = QStringLiteral("The store has no table %1").arg(criteria.table);
    return false;
  }
  const QString table = q.value(0).toString();
  q.finish();
  *usedIndex = useIndex && TitleIndex::serves(criteria.title) && TitleIndex::exists(db, table);
  // The planner takes the index for a pattern by itself; told not to, it scans the rows.
  QSqlDatabase connection = db;
  const bool scan = !useIndex && connection.transaction();
  if (scan) q.exec(QStringLiteral("set local enable_bitmapscan = off"));
  const auto done = qScopeGuard([&] {
    if (scan) connection.commit();
  });
  const SearchStatement statement = compose(table, criteria, {}, dialect.likeWithoutCase());
  *statementText = writtenOut(statement);
  if (!q.prepare(statement.sql)) {
    *error = q.lastError().text();
    return false;
  }
  for (const QVariant& v : statement.values)
    q.addBindValue(v);
  if (!q.exec()) {
    *error = q.lastError().text();
    return false;
  }
  while (q.next()) {
    FoundRecord& r = rows->emplace_back();
    r.id = q.value(0).toLongLong();
    r.type = q.value(1).isNull() ? QString() : q.value(1).toString();
    r.title = q.value(2).isNull() ? QString() : q.value(2).toString();
    r.getdate = q.value(3).isNull() ? QDateTime() : StoreSchema::toDateTime(q.value(3));
    r.ifread = q.value(4).toLongLong() != 0;
  }
  if (q.lastError().isValid()) {
    *error = q.lastError().text();
    return false;
  }
  return true;
}

} // namespace

RecordSearch::RecordSearch(QString storeFile) : m_storeFile(std::move(storeFile)) {}

RecordSearch::~RecordSearch() = default;

void RecordSearch::setUseTitleIndex(bool use) {
  m_useTitleIndex = use;
}

bool RecordSearch::usedTitleIndex() const {
  return m_usedTitleIndex;
}

QString RecordSearch::titleSearchNote(const QString& storeLocation) {
  if (!StoreConnection::namesServer(storeLocation)) return {};
  StoreConnection store(storeLocation);
  if (!store.open()) return {};
  return StoreUpkeep::titleSearchNote(store.database());
}

QString RecordSearch::lastStatement() const {
  return m_lastStatement;
}

bool RecordSearch::run(const SearchCriteria& criteria, QList<FoundRecord>* rows, QString* error) {
  m_usedTitleIndex = false;
  m_lastStatement.clear();
  rows->clear();
  auto fail = [this, rows, error](const QString& text) {
    rows->clear();
    m_usedTitleIndex = false;
    if (error) *error = text;
    qCDebug(lcStore) << "search failed:" << text;
    return false;
  };
  if (criteria.table.isEmpty()) return fail(QStringLiteral("No catalog table to search"));

  // A connection belongs to the thread that opened it, and the object may run on another
  // thread each time: each run opens its own and closes it at the end.
  StoreConnection store(m_storeFile);
  if (!store.open()) return fail(store.error());
  const QSqlDatabase db = store.database();
  if (store.dialect().isServer()) {
    QString text;
    if (runOnServer(db, criteria, m_useTitleIndex, rows, &m_usedTitleIndex, &m_lastStatement, &text)) return true;
    return fail(text);
  }
  sqlite3* handle = SqliteStatement::handleOf(db);
  if (!handle) return fail(QStringLiteral("The store %1 is not a SQLite file").arg(m_storeFile));

  QString lastError;
  for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
    if (attempt > 0) pauseBeforeBusyRetry(attempt);
    rows->clear();
    // The table is named by Catalog.ini; it must be one of the store's tables, and it goes into
    // the statement quoted, as the store spells it.
    QString table;
    {
      SqliteStatement q(
          handle, QStringLiteral("select name from sqlite_master where type = 'table' and name = ? collate nocase"));
      q.bind(1, criteria.table);
      const SqliteStatement::Step step = q.step();
      if (step == SqliteStatement::Step::Failed) {
        lastError = q.error();
        if (q.retryable()) continue;
        break;
      }
      if (step == SqliteStatement::Step::Done)
        return fail(QStringLiteral("The store has no table %1").arg(criteria.table));
      table = q.text(0);
    }

    const bool indexed = m_useTitleIndex && TitleIndex::serves(criteria.title) && TitleIndex::exists(db, table);
    bool busy = false;
    const QString narrowing = indexed ? narrowingFor(handle, table, criteria.title, &busy) : QString();
    if (busy) {
      lastError = QStringLiteral("The store is busy");
      continue;
    }
    const SearchStatement statement = compose(table, criteria, narrowing);
    m_usedTitleIndex = indexed;
    m_lastStatement = writtenOut(statement);

    SqliteStatement q(handle, statement.sql);
    if (!q.prepared()) {
      lastError = q.error();
      if (q.retryable()) continue;
      break;
    }
    for (int i = 0; i < statement.values.size(); ++i) {
      const QVariant& v = statement.values[i];
      if (v.typeId() == QMetaType::Int)
        q.bind(i + 1, qint64(v.toInt()));
      else
        q.bind(i + 1, v.toString());
    }
    RowReader reader;
    SqliteStatement::Step step;
    while ((step = q.step()) == SqliteStatement::Step::Row)
      reader.read(q, &rows->emplace_back());
    if (step == SqliteStatement::Step::Done) return true;
    lastError = q.error();
    if (!q.retryable()) break;
  }
  return fail(lastError);
}
