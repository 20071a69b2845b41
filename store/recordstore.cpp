/*
 * Runs every read and write of the reader against the store through one StoreConnection that opens
 * at the first statement. Statements go through run(), which prepares, binds, executes and streams
 * rows into callbacks, then finishes the query; it makes up to four attempts on busy errors, and a
 * second one after a first-attempt error the connection says may pass. After a failure on a server
 * that no longer answers, the object stays unreachable until reconnect(). m_lastError is shared
 * state: run() clears it on success, so callers such as existingTables and fetchListing read it
 * after a call to tell a missing table from a failed statement. Counts come from the kept counts
 * table when no keyword narrows the listing and every table keeps counts; otherwise the rows are
 * counted.
 */
#include "store/recordstore.h"

#include "platform/connectionstring.h"
#include "store/busyretry.h"
#include "store/listingstatements.h"
#include "store/sqlitestatement.h"
#include "store/storelog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The count a "select <rows>, <read rows>" statement gave.
ListingCount countOf(const QList<QVariantList>& rows) {
  // An empty result leaves the counts as a default ListingCount holds them; only the first row's
  // first two columns are read, so the statement must select all rows first and read rows second.
  ListingCount c;
  if (!rows.isEmpty()) {
    c.rows = rows[0][0].toInt();
    c.read = rows[0][1].toInt();
  }
  return c;
}

// NULL reads as a null text.
QString textOf(const QVariant& v) {
  return v.isNull() ? QString() : v.toString();
}

QString q(const QString& table) {
  return StoreSchema::quoteIdentifier(table);
}

QString text(RecordState state) {
  return StoreSchema::stateText(state);
}

// A store busy with another process's write is waited for by the driver's busy time-out;
// what still comes back busy (a snapshot overtaken by the agent's insert) is simply tried again.
bool isBusy(const QSqlError& e) {
  // Both dialects are asked, so a busy error is recognised whichever kind of store the connection
  // serves.
  return StoreDialect::sqlite().isBusy(e) || StoreDialect::postgres().isBusy(e);
}

// Counts the first try too: at most three retries, each after pauseBeforeBusyRetry.
constexpr int kBusyAttempts = 4;

// Writes a value as SQL text for display only: integers and booleans as digits (true gives 1),
// NULL as NULL, anything else single-quoted with each quote doubled, so it's becomes 'it''s'.
QString literal(const QVariant& v) {
  if (v.isNull()) return QStringLiteral("NULL");
  if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
    return QString::number(v.toLongLong());
  QString s = v.toString();
  s.replace(u'\'', QStringLiteral("''"));
  return u'\'' + s + u'\'';
}

using ListingSql::keywordConditions;
using ListingSql::ListingStatement;
using ListingSql::subCategoryContinuation;
using ListingSql::subCategoryStatement;
using ListingSql::unionPage;
using ListingSql::unionStatement;

// Binds a listing's values to the "?" marks in order: whole numbers as numbers, NULL as NULL,
// the rest as text.
void bindAll(SqliteStatement& statement, const QVariantList& values) {
  for (qsizetype i = 0; i < values.size(); ++i) {
    const QVariant& v = values[i];
    // SQLite marks count from 1, so values[0] binds to mark 1.
    const int mark = int(i) + 1;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
      statement.bind(mark, v.toLongLong());
    else if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull()))
      statement.bindNull(mark);
    else
      statement.bind(mark, v.toString());
  }
}

// A text column of a listing's row. Rows in a batch share their sub-category and, many of
// them, their publish date and receive time, so a value equal to the previous row's shares
// that row's text instead of being decoded again.
void readText(const SqliteStatement& statement, int column, QByteArray* lastBytes, QString* last, QString* out) {
  // A view with no data pointer is taken as SQL NULL and gives a null string, which is never
  // cached.
  const QByteArrayView bytes = statement.utf8(column);
  if (!bytes.data()) {
    *out = QString();
    return;
  }
  // The cached text starts null for date and time, so the first row is decoded; type is seeded
  // with the sub-category, so even the first row's type is shared without decoding.
  if (!last->isNull() && bytes == *lastBytes) {
    *out = *last;
    return;
  }
  *lastBytes = bytes.toByteArray();
  *last = QString::fromUtf8(bytes);
  *out = *last;
}

// The rows of one sub-category statement read straight from a store file's handle, appended
// after the first `keep` rows of *rows (what earlier statements of the batch read). A busy
// store, or a schema changed under the statement, is tried again from `keep`.
bool readSubCategoryRows(sqlite3* file, const QString& sql, const QVariantList& values, const Listing& l,
                         qsizetype keep, QList<StoredItem>* rows, QString* error) {
  // Each attempt starts over: the rows a failed attempt appended are dropped back to keep, and the
  // statement is prepared again.
  for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
    if (attempt > 0) pauseBeforeBusyRetry(attempt);
    rows->resize(keep);
    SqliteStatement statement(file, sql);
    if (statement.prepared()) {
      bindAll(statement, values);
      // The sub-category is the one asked for, so a row's type is that text itself.
      QByteArray typeBytes = l.nodeText.toUtf8();
      QString type = l.nodeText;
      QByteArray dateBytes, timeBytes;
      QString date, time;
      SqliteStatement::Step step;
      while ((step = statement.step()) == SqliteStatement::Step::Row) {
        StoredItem& row = rows->emplace_back();
        row.table = l.table;
        row.id = statement.int64(0);
        readText(statement, 1, &typeBytes, &type, &row.type);
        row.title = statement.text(2);
        readText(statement, 3, &dateBytes, &date, &row.getdate);
        readText(statement, 4, &timeBytes, &time, &row.gettime);
        row.ifread = statement.int64(5) != 0;
      }
      // The loop stops at the first step that is not a row; only Done is success, and any other
      // step falls through to the error.
      if (step == SqliteStatement::Step::Done) return true;
    }
    *error = statement.error();
    // A statement error that is not retryable ends at once; after the last attempt the last error
    // is the one logged and returned.
    if (!statement.retryable()) break;
  }
  qCDebug(lcStore) << "statement failed:" << *error;
  return false;
}

} // namespace

RecordStore::RecordStore(const QString& storeFile) : m_store(storeFile) {}

bool RecordStore::open() {
  // Once a server is marked unreachable, open fails without trying it and keeps the earlier error,
  // until reconnect().
  if (m_unreachable) return false;
  if (m_store.open()) return true;
  m_lastError = m_store.error();
  // A file that cannot be opened is a fault to report; a server that does not answer may
  // answer later.
  m_unreachable = m_store.dialect().isServer();
  return false;
}

void RecordStore::reconnect() {
  // Closing and clearing the flag and error makes the next open() connect afresh.
  m_store.close();
  m_unreachable = false;
  m_lastError.clear();
}

bool RecordStore::run(const QString& sql, const QVariantList& values, QList<QVariantList>* rows) {
  // With no row list, no row callback is passed, so the statement only executes and its rows are
  // never stepped.
  if (!rows) return run(sql, values, {}, {});
  return run(
      sql, values, [rows] { rows->clear(); },
      [rows](const QSqlQuery& query) {
        // Each row is copied into a QVariantList in column order.
        const int n = query.record().count();
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
          row << query.value(i);
        rows->append(row);
      });
}

bool RecordStore::run(const QString& sql, const QVariantList& values, const std::function<void()>& restart,
                      const std::function<void(const QSqlQuery&)>& readRow) {
  if (!open()) return false;
  QSqlError error;
  for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
    if (attempt > 0) pauseBeforeBusyRetry(attempt);
    QSqlQuery query(m_store.database());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
      error = query.lastError();
      // Busy errors are retried on every attempt; an error the connection says may pass on retry
      // is retried only when it came on the first attempt.
      if (isBusy(error) || (attempt == 0 && StoreConnection::mayPassOnRetry(error))) continue;
      break;
    }
    for (const QVariant& v : values)
      query.addBindValue(v);
    if (!query.exec()) {
      error = query.lastError();
      if (isBusy(error) || (attempt == 0 && StoreConnection::mayPassOnRetry(error))) continue;
      break;
    }
    // Without readRow (writes, or results nobody wants) the rows are not read.
    if (readRow) {
      if (restart) restart();
      while (query.next())
        readRow(query);
      // An error after some rows were read: a busy store re-runs the whole statement, and restart
      // drops the partial rows; any other error fails.
      if (query.lastError().isValid()) {
        error = query.lastError();
        if (isBusy(error)) continue;
        break;
      }
    }
    // Ends the statement's read at once (see the class comment).
    query.finish();
    // Clearing on success is what lets callers read an empty m_lastError as "the last statement
    // worked".
    m_lastError.clear();
    return true;
  }
  // Reached when the attempts ran out or a non-retryable error ended them.
  m_lastError = error.text();
  qCDebug(lcStore) << "statement failed:" << m_lastError;
  // A statement that failed because the server went away leaves a connection that serves no
  // other: it is closed, and the failure says that the store cannot be reached.
  if (m_store.dialect().isServer() && !m_store.dialect().stillConnected(m_store.database())) {
    m_unreachable = true;
    // The driver's text goes through ConnectionString::scrubbed with the store's path before it
    // enters the message.
    m_lastError = QStringLiteral("Cannot reach the store %1: %2")
                      .arg(m_store.displayName(), ConnectionString::scrubbed(error.text(), m_store.path()));
    m_store.close();
  }
  return false;
}

bool RecordStore::tableExists(const QString& table) {
  QList<QVariantList> rows;
  // Any row back from the dialect's table-name statement means the table exists; a failed open or
  // statement also gives false, with the failure in m_lastError.
  if (!open() || !run(m_store.dialect().tableNameSql(), {table}, &rows)) return false;
  return !rows.isEmpty();
}

// A catalog whose table the agent has not created yet simply has no records.
std::optional<QStringList> RecordStore::existingTables(const QStringList& tables) {
  QStringList result;
  for (const QString& t : tables) {
    // Names equal but for case are looked up once, keeping the first spelling: News and news give
    // one entry.
    if (result.contains(t, Qt::CaseInsensitive)) continue;
    const bool exists = tableExists(t);
    // run() clears m_lastError on success, so a non-empty error here means this lookup failed, not
    // that the table is missing.
    if (!m_lastError.isEmpty()) return std::nullopt;
    if (exists) result << t;
  }
  return result;
}

QString RecordStore::storedName(const QString& table) {
  QList<QVariantList> rows;
  if (!open() || !run(m_store.dialect().tableNameSql(), {table}, &rows)) return {};
  // The store's own spelling is what the count statements quote and match against tbl.
  return rows.isEmpty() ? QString() : rows[0][0].toString();
}

// The sums of the kept counts over the rows of vorn_counts that where selects. Folder and
// trash views leave out the records their listing merges with an equal one.
std::optional<ListingCount> RecordStore::keptCount(const QString& where, const QVariantList& values, bool folderView,
                                                   bool trashView) {
  // Folder views subtract fdup and trash views tdup; other views take n. Two counts rows with n =
  // 10, ifread = 0 and n = 4, ifread = 1 give 14 rows, 4 read.
  const QString shown = folderView  ? QStringLiteral("(n - fdup)")
                        : trashView ? QStringLiteral("(n - tdup)")
                                    : QStringLiteral("n");
  QList<QVariantList> rows;
  // coalesce turns the NULL sums of no matching rows into 0 and 0.
  if (!run(QStringLiteral("select coalesce(sum(%1), 0), coalesce(sum(%1 * ifread), 0) from %2 where %3")
               .arg(shown, q(StoreUpkeep::kCountsTable), where),
           values, &rows))
    return std::nullopt;
  return countOf(rows);
}

std::optional<ListingCount> RecordStore::countListing(const Listing& listing) {
  // The filter's keywords narrow the rows, which the kept counts do not know of.
  const bool narrowed = !listing.titleKeyword.isEmpty() || !listing.contentKeyword.isEmpty();
  if (!open()) return std::nullopt;
  QString sql;
  QVariantList values;
  // A sub-category listing reads one catalog table.
  if (listing.kind == ViewKind::SubCategory) {
    const QString table = storedName(listing.table);
    // An empty name with no error means the table does not exist yet, which counts as zero; with
    // an error it is a failure.
    if (table.isEmpty()) return m_lastError.isEmpty() ? std::optional(ListingCount{}) : std::nullopt;
    if (!narrowed && StoreUpkeep::keepsCounts(m_store.database(), table))
      return keptCount(QStringLiteral("tbl = ? and type = ? and folder is null and state = ?"),
                       {table, listing.nodeText, text(listing.state)}, false, false);
    // The read count adds 1 for every row whose ifread is not 0.
    sql = QStringLiteral("select count(*), coalesce(sum(case when ifread <> 0 then 1 else 0 end), 0) from %1"
                         " where type = ? and folder is null and state = ?")
              .arg(q(table));
    values << listing.nodeText << text(listing.state);
    // keywordConditions appends its conditions and pushes its values after the type and state
    // already in values, keeping the marks in order.
    sql += keywordConditions(m_store.dialect(), listing, &values);
  } else {
    std::optional<QStringList> tables = existingTables(listing.tables);
    if (!tables) return std::nullopt;
    if (tables->isEmpty()) return ListingCount{};
    QStringList stored;
    for (const QString& t : *tables) {
      const QString name = storedName(t);
      if (!m_lastError.isEmpty()) return std::nullopt;
      // The first table without kept counts ends the loop, so stored comes out shorter than tables
      // and the rows are counted instead.
      if (!StoreUpkeep::keepsCounts(m_store.database(), name)) break;
      stored << name;
    }
    if (!narrowed && stored.size() == tables->size()) {
      const QString marks = QStringList(stored.size(), QStringLiteral("?")).join(u',');
      // The stored names fill the tbl marks first, then folder or state follow, matching the order
      // of the marks in the condition.
      QVariantList keyValues(stored.begin(), stored.end());
      if (listing.kind == ViewKind::Folder) {
        keyValues << listing.nodeText << text(listing.state);
        return keptCount(QStringLiteral("tbl in (%1) and folder = ? and state = ?").arg(marks), keyValues, true, false);
      }
      // Every kind other than SubCategory and Folder reaches here and is counted as the trash
      // view.
      keyValues << text(RecordState::Deleted);
      return keptCount(QStringLiteral("tbl in (%1) and state = ?").arg(marks), keyValues, false, true);
    }
    // Without kept counts, the listing's own union statement is wrapped and its rows counted,
    // keywords included.
    const ListingStatement inner = unionStatement(m_store.dialect(), listing, *tables);
    sql =
        QStringLiteral("select count(*), coalesce(sum(case when ifread <> 0 then 1 else 0 end), 0) from (%1) as listed")
            .arg(inner.sql);
    values = inner.values;
  }
  QList<QVariantList> rows;
  if (!run(sql, values, &rows)) return std::nullopt;
  return countOf(rows);
}

std::optional<ListingCount> RecordStore::countCatalog(const QString& table, RecordState state,
                                                      const QString& titleKeyword, const QString& contentKeyword) {
  if (!open()) return std::nullopt;
  const QString name = storedName(table);
  // As in countListing: a missing table counts as zero, a failed lookup is a failure.
  if (name.isEmpty()) return m_lastError.isEmpty() ? std::optional(ListingCount{}) : std::nullopt;
  // The kept counts know nothing of the filter's keywords.
  const bool narrowed = !titleKeyword.isEmpty() || !contentKeyword.isEmpty();
  if (!narrowed && StoreUpkeep::keepsCounts(m_store.database(), name))
    return keptCount(QStringLiteral("tbl = ? and folder is null and state = ?"), {name, text(state)}, false, false);
  // The state value comes first because its mark precedes the keyword conditions.
  QVariantList values{text(state)};
  // A bare Listing carries only the keywords, so keywordConditions can be reused here.
  Listing keywords;
  keywords.titleKeyword = titleKeyword;
  keywords.contentKeyword = contentKeyword;
  const QString sql = QStringLiteral("select count(*), coalesce(sum(case when ifread <> 0 then 1 else 0 end), 0) from "
                                     "%1 where folder is null and state = ?")
                          .arg(q(name)) +
                      keywordConditions(m_store.dialect(), keywords, &values);
  QList<QVariantList> rows;
  if (!run(sql, values, &rows)) return std::nullopt;
  return countOf(rows);
}

int RecordStore::pendingUpkeep(const QStringList& tables) {
  // A store that cannot be opened reports 0, the same as nothing pending.
  if (!open()) return 0;
  return StoreUpkeep::pendingBuilds(m_store.database(), tables);
}

bool RecordStore::buildUpkeep(const QStringList& tables, const StoreUpkeep::Progress& progress) {
  if (!open()) return false;
  QString error;
  if (StoreUpkeep::build(m_store.database(), tables, progress, &error)) return true;
  m_lastError = error;
  return false;
}

std::optional<QList<StoredItem>> RecordStore::fetchListing(const Listing& listing, const StoredItem* after, int limit) {
  QList<StoredItem> result;
  if (listing.kind == ViewKind::SubCategory) {
    if (!open()) return std::nullopt;
    // A first page is one statement; a continuation may be several, each filling what the earlier
    // ones left of the limit.
    const QList<ListingStatement> statements =
        after ? subCategoryContinuation(m_store.dialect(), listing, *after, limit)
              : QList<ListingStatement>{subCategoryStatement(m_store.dialect(), listing, nullptr, limit)};
    result.reserve(limit);
    // When the connection exposes a SQLite handle the rows are read straight from it; otherwise a
    // null handle sends them through run().
    sqlite3* file = SqliteStatement::handleOf(m_store.database());
    bool ok = true;
    for (const ListingStatement& s : statements) {
      const qsizetype before = result.size();
      // Once the page is full, the later statements are not run.
      if (before >= limit) break;
      QVariantList values = s.values;
      // Each statement's last value is its row limit, rewritten to what remains: limit 50 with 30
      // rows read gives 20.
      values.last() = limit - int(before);
      if (file) {
        QString error;
        // before is passed as keep, so a retry drops only this statement's rows, not the earlier
        // statements'.
        ok = readSubCategoryRows(file, s.sql, values, listing, before, &result, &error);
        if (ok)
          m_lastError.clear();
        else
          m_lastError = error;
      } else {
        ok = run(
            s.sql, values, [&result, before] { result.resize(before); },
            [&](const QSqlQuery& q) {
              StoredItem& row = result.emplace_back();
              row.table = listing.table;
              row.id = q.value(0).toLongLong();
              row.type = textOf(q.value(1));
              row.title = textOf(q.value(2));
              row.getdate = textOf(q.value(3));
              row.gettime = textOf(q.value(4));
              row.ifread = q.value(5).toLongLong() != 0;
            });
      }
      if (!ok) break;
    }
    if (ok) return result;
    // A catalog whose table the agent has not created yet simply has no records. The table
    // is looked for only when its listing fails, so a listing takes one statement.
    const QString listingError = m_lastError;
    const bool exists = tableExists(listing.table);
    // A missing table, found missing without error, is an empty page, not a failure.
    if (!exists && m_lastError.isEmpty()) return QList<StoredItem>();
    // When the table exists the listing's own error is reported; when the lookup failed, the
    // lookup's error stays.
    if (exists) m_lastError = listingError;
    return std::nullopt;
  }
  const std::optional<QStringList> tables = existingTables(listing.tables);
  if (!tables) return std::nullopt;
  // None of the listed tables exist: an empty page and success.
  if (tables->isEmpty()) return result;
  const ListingStatement s = unionPage(m_store.dialect(), listing, *tables, after, limit);
  result.reserve(limit);
  const bool ok = run(
      s.sql, s.values, [&result] { result.clear(); },
      [&](const QSqlQuery& q) {
        StoredItem& row = result.emplace_back();
        row.bigtype = textOf(q.value(0));
        // In folder and trash views a row's table is the bigtype it names, since the page mixes
        // tables.
        row.table = row.bigtype;
        row.title = textOf(q.value(1));
        row.type = textOf(q.value(2));
        row.ifread = q.value(3).toLongLong() != 0;
        row.gettime = textOf(q.value(4));
        row.getdate = textOf(q.value(5));
      });
  if (!ok) return std::nullopt;
  return result;
}

// Builds the page without a connection, so every table of listing.tables is used as given, whether
// or not it exists.
QString RecordStore::listingSqlForDisplay(const Listing& listing, int limit, const StoreDialect& d) {
  const ListingStatement s = listing.kind == ViewKind::SubCategory
                                 ? subCategoryStatement(d, listing, nullptr, limit)
                                 : unionPage(d, listing, listing.tables, nullptr, limit);
  QString sql;
  int value = 0;
  for (const QChar c : s.sql) {
    // Marks are filled in order; marks beyond the values stay as they are.
    if (c == u'?' && value < s.values.size())
      sql += literal(s.values[value++]);
    else
      sql += c;
  }
  return sql;
}

std::optional<StoredItem> RecordStore::fetchRecord(const QString& table, const QString& type, const QString& title) {
  QList<QVariantList> rows;
  if (!run(QStringLiteral("select bigtype, type, title, content, getdate, gettime, state, himage1, himage2, himage3,"
                          " ifread, folder from %1 where type = ? and title = ? limit 1")
               .arg(q(table)),
           {type, title}, &rows))
    return std::nullopt;
  // No matching row: nothing, with m_lastError left empty by the successful run.
  if (rows.isEmpty()) return std::nullopt;
  // The names pair with the selected columns by position, so both lists must change together.
  static const QStringList columns = {QStringLiteral("bigtype"), QStringLiteral("type"),    QStringLiteral("title"),
                                      QStringLiteral("content"), QStringLiteral("getdate"), QStringLiteral("gettime"),
                                      QStringLiteral("state"),   QStringLiteral("Himage1"), QStringLiteral("Himage2"),
                                      QStringLiteral("Himage3"), QStringLiteral("ifread"),  QStringLiteral("folder")};
  StoredItem rec;
  rec.table = table;
  for (int i = 0; i < columns.size(); ++i)
    rec.setValue(columns[i], rows[0][i]);
  return rec;
}

bool RecordStore::setRead(const QString& table, const QString& type, const QString& title, RecordState state,
                          bool read) {
  // The read mark is written as 1 or 0.
  return run(QStringLiteral("update %1 set ifread = ? where type = ? and title = ? and state = ?").arg(q(table)),
             {read ? 1 : 0, type, title, text(state)});
}

bool RecordStore::setAllRead(const QString& table, const QString& type, RecordState state, bool read) {
  return run(QStringLiteral("update %1 set ifread = ? where type = ? and state = ?").arg(q(table)),
             {read ? 1 : 0, type, text(state)});
}

bool RecordStore::trashFromSubCategory(const QString& table, const QString& type, const QString& title) {
  return run(QStringLiteral("update %1 set state = ? where type = ? and title = ?").arg(q(table)),
             {text(RecordState::Deleted), type, title});
}

bool RecordStore::trashFromFolder(const QString& table, const QString& folder, const QString& title) {
  return run(QStringLiteral("update %1 set state = ? where folder = ? and title = ?").arg(q(table)),
             {text(RecordState::Deleted), folder, title});
}

bool RecordStore::deleteFromTrash(const QString& table, const QString& title) {
  // Only rows already in the deleted state are removed; the same title in other states stays.
  return run(QStringLiteral("delete from %1 where state = ? and title = ?").arg(q(table)),
             {text(RecordState::Deleted), title});
}

bool RecordStore::restoreFromFolder(const QString& table, const QString& title) {
  return run(QStringLiteral("update %1 set folder = null where title = ?").arg(q(table)), {title});
}

bool RecordStore::restoreFromTrash(const QString& table, const QString& title, RecordState state) {
  // The state is not checked: every row of this title takes the given state, trashed or not.
  return run(QStringLiteral("update %1 set state = ? where title = ?").arg(q(table)), {text(state), title});
}

bool RecordStore::moveToFolder(const QString& table, const QString& title, const QString& folder) {
  return run(QStringLiteral("update %1 set folder = ? where title = ?").arg(q(table)), {folder, title});
}
