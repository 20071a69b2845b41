/*
 * Keeps each catalog's collection run in the store's own database, so that rows stored and the
 * journal's notes on what the run still owes are committed together. The constructor makes the
 * journal's tables, and every journal method returns early while that has not succeeded. A run
 * moves through beginRange, takeLinks for each list page, articleHandled for each link, then
 * beginClosing and endClosing; the picture methods remove picture entries as their files are
 * written. Where the dialect can change several tables in one statement, takeLinks and
 * articleHandled each send one WITH statement; otherwise they run several statements in one
 * transaction. Prepared statements are kept in m_statements by their text and dropped after a
 * failure.
 */
#include "store/runjournal.h"
#include "store/storelog.h"

#include "store/collectionstore.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// Columns added to the journal's tables after their first version: a store made before
// gets them when it is opened.
const std::pair<const char*, const char*> kAddedColumns[] = {
    // The row a picture belongs to, so that the row follows when the picture's file name changes.
    {"vorn_run_picture", "tbl text"},
    {"vorn_run_picture", "item_row integer"},
};

// Runs the statements of body in one transaction; rolled back when body fails.
template <typename Body> bool inTransaction(QSqlDatabase db, QString& error, Body body) {
  if (!db.transaction()) {
    error = db.lastError().text();
    return false;
  }
  // The body records its own error text; only a failed begin or commit is recorded here.
  if (!body()) {
    db.rollback();
    return false;
  }
  if (!db.commit()) {
    error = db.lastError().text();
    // A failed commit is also rolled back, so the connection is not left inside the transaction.
    db.rollback();
    return false;
  }
  return true;
}

// A transaction whose commit reaches the disk before anything outside the store (an INI
// file) is written on the strength of it.
template <typename Body> bool durably(QSqlDatabase db, QString& error, Body body) {
  const StoreDialect& dialect = StoreDialect::of(db);
  dialect.setDurableCommits(db, true);
  const bool ok = inTransaction(db, error, body);
  // Durable commits are switched off again whatever the outcome, so later transactions run without
  // them.
  dialect.setDurableCommits(db, false);
  return ok;
}

// Rows of values for a "values" list: each row its marks and its place in the list, by which
// the rows are inserted in order, so that their sequence numbers follow the list.
QString valueRows(qsizetype rows, int marks) {
  QStringList out;
  // For example rows=2 and marks=4 give "(?, ?, ?, ?, 0), (?, ?, ?, ?, 1)": the trailing place is
  // written into the text, so only marks values are bound per row.
  const QString row = QStringList(marks, u"?"_s).join(u", "_s);
  for (qsizetype i = 0; i < rows; ++i)
    out << u"(%1, %2)"_s.arg(row).arg(i);
  return out.join(u", "_s);
}

} // namespace

RunJournal::RunJournal(CollectionStore& store) : m_store(store) {
  // A store that is not open, or whose journal tables cannot be made, leaves m_ready false and the
  // journal unused.
  m_ready = ensureTables();
}

bool RunJournal::isOpen() const {
  return m_ready;
}

bool RunJournal::ensureTables() {
  if (!m_store.isOpen()) {
    m_lastError = m_store.lastError();
    return false;
  }
  return inTransaction(m_store.connection().database(), m_lastError, [&] {
    // The journal's tables; their names hold characters no catalog of Catalog.ini uses.
    const StoreDialect& dialect = m_store.connection().dialect();
    for (const QString& sql : dialect.journalSchema())
      if (!exec(sql)) return false;
    for (const auto& [table, column] : kAddedColumns) {
      bool present = false;
      // The column's name is its text up to the first space, e.g. "item_row integer" gives
      // "item_row".
      const QString name = QString::fromLatin1(column).section(u' ', 0, 0);
      for (const auto& [c, type] : dialect.columns(m_store.connection().database(), QLatin1String(table)))
        present = present || c == name;
      // Only missing columns are added, so opening a store that already has them changes nothing.
      if (!present && !exec(u"alter table %1 add column %2"_s.arg(QLatin1String(table), QLatin1String(column))))
        return false;
    }
    return true;
  });
}

// The replacement is plain text, so only conditions written exactly as "catalog=?" and
// "conflict(catalog)" are keyed; a statement spelled with spaces keeps the raw comparison.
QString RunJournal::keyed(const QString& sql) const {
  // A catalog's name compares as the store's dialect keys it, so that names differing only in
  // the case of ASCII letters are one catalog's run on a server too.
  const StoreDialect& dialect = m_store.connection().dialect();
  QString out = sql;
  out.replace(u"catalog=?"_s, dialect.catalogKey(u"catalog"_s) + u'=' + dialect.catalogKey(u"?"_s));
  out.replace(u"conflict(catalog)"_s, u"conflict("_s + dialect.catalogKey(u"catalog"_s) + u')');
  return out;
}

QSqlQuery* RunJournal::prepared(const QString& sql) {
  // The returned pointer points into m_statements and is used before the next insert or remove
  // there, either of which may move or drop it.
  auto it = m_statements.find(sql);
  if (it == m_statements.end()) {
    QSqlQuery q(m_store.connection().database());
    // A statement that fails to prepare is not kept, so the next call tries to prepare it again.
    if (!q.prepare(sql)) {
      m_lastError = q.lastError().text();
      return nullptr;
    }
    it = m_statements.insert(sql, q);
  }
  return &*it;
}

bool RunJournal::exec(const QString& sql, const QVariantList& values) {
  // A server prepares only reads and changes of rows: a statement without values (one that
  // makes a table) runs as it is.
  if (values.isEmpty()) {
    QSqlQuery q(m_store.connection().database());
    if (q.exec(sql)) return true;
    m_lastError = q.lastError().text();
    qCWarning(lcStore) << "journal statement failed:" << m_lastError;
    return false;
  }
  QSqlQuery* q = prepared(sql);
  if (!q) return false;
  // Values bind by position, in the order of the statement's "?" marks.
  for (int i = 0; i < values.size(); ++i)
    q->bindValue(i, values.at(i));
  if (!q->exec()) {
    m_lastError = q->lastError().text();
    qCWarning(lcStore) << "journal statement failed:" << m_lastError;
    m_statements.remove(sql); // prepared afresh next time
    return false;
  }
  // finish frees the result while the statement stays prepared for its next use.
  q->finish();
  return true;
}

std::optional<RunJournal::Run> RunJournal::openRun(const QString& catalog) {
  if (!m_ready) return std::nullopt;
  QSqlDatabase db = m_store.connection().database();
  QSqlQuery q(db);
  q.prepare(keyed(u"select firstId, linksTaken, stored, closingLast from vorn_run where catalog=?"_s));
  q.bindValue(0, catalog);
  // No row, or a failed read, means no open run for the catalog.
  if (!q.exec() || !q.next()) return std::nullopt;
  Run run;
  if (!q.value(0).isNull()) run.firstId = q.value(0).toLongLong();
  run.linksTaken = q.value(1).toInt();
  run.stored = q.value(2).toInt();
  if (!q.value(3).isNull()) run.closingLast = q.value(3).toLongLong();
  q.finish();
  // Links come back in seq order, which is the order takeLinks gave them.
  q.prepare(keyed(u"select seq, site, url, title from vorn_run_link where catalog=? order by seq"_s));
  q.bindValue(0, catalog);
  if (q.exec())
    while (q.next())
      run.links.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
  // History values come back by rowid, in the order they were inserted.
  q.prepare(keyed(u"select section, last from vorn_run_history where catalog=? order by rowid"_s));
  q.bindValue(0, catalog);
  if (q.exec())
    while (q.next())
      run.history.append({q.value(0).toString(), q.value(1).toString()});
  return run;
}

bool RunJournal::beginRange(const QString& catalog, qint64 firstId) {
  if (!m_ready) return false;
  // Links left by a stopped run stay with the range that begins here.
  return exec(keyed(u"insert into vorn_run(catalog, firstId, linksTaken, stored, closingLast) values(?, ?, 0, 0, null)"
                    " on conflict(catalog) do update set firstId=excluded.firstId, stored=0, closingLast=null"_s),
              {catalog, firstId});
}

QList<qint64> RunJournal::takeLinks(const QString& catalog, const QString& site, const HistoryValue& history,
                                    const QList<std::pair<QString, QString>>& links) {
  QList<qint64> seqs;
  if (!m_ready) return seqs;
  QSqlDatabase db = m_store.connection().database();
  // Servers that change several tables in one statement take the single-statement path.
  if (m_store.connection().dialect().changesTablesInOneStatement())
    return takeLinksAtOnce(catalog, site, history, links);
  // Committed durably, since the site's history file is written once this returns.
  const bool ok = durably(db, m_lastError, [&] {
    // The count grows by the number of links, e.g. three links add 3.
    if (!exec(keyed(u"update vorn_run set linksTaken = linksTaken + ? where catalog=?"_s),
              {int(links.size()), catalog}))
      return false;
    if (!exec(u"insert into vorn_run_history(catalog, section, last) values(?, ?, ?)"_s,
              {catalog, history.section, history.last}))
      return false;
    QSqlQuery q(db);
    q.prepare(u"insert into vorn_run_link(catalog, site, url, title) values(?, ?, ?, ?)"_s);
    for (const auto& [url, title] : links) {
      q.bindValue(0, catalog);
      q.bindValue(1, site);
      q.bindValue(2, url);
      q.bindValue(3, title);
      if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
      }
      // The inserted row's id is the link's sequence number.
      seqs << q.lastInsertId().toLongLong();
    }
    return true;
  });
  // Numbers gathered before a rollback name rows that no longer exist, so none are returned.
  if (!ok) seqs.clear();
  return seqs;
}

bool RunJournal::articleHandled(const QString& catalog, qint64 linkSeq, const StoredItem* item,
                                QList<Picture>& pictures, bool* journalFailed) {
  // Cleared first, so it is only true after both attempts fail.
  if (journalFailed) *journalFailed = false;
  if (!m_ready) {
    // Without a journal the run stores as it always did.
    return item && m_store.InsertItem(*item);
  }
  QSqlDatabase db = m_store.connection().database();
  if (m_store.connection().dialect().changesTablesInOneStatement()) {
    // First with the item; if that fails, again without it, so the link is still taken off and its
    // pictures noted while false reports the item unstored.
    if (item && handledAtOnce(catalog, linkSeq, item, pictures)) return true;
    if (handledAtOnce(catalog, linkSeq, nullptr, pictures)) return false;
    // Both attempts failed: the link stays for the next run.
    if (journalFailed) *journalFailed = true;
    return false;
  }
  auto handled = [&](bool withItem) {
    return inTransaction(db, m_lastError, [&] {
      // The item is inserted inside the journal's transaction, so its row and its link's removal
      // commit or roll back together.
      if (withItem && !m_store.InsertItem(*item)) return false;
      if (!exec(u"delete from vorn_run_link where seq=?"_s, {linkSeq})) return false;
      if (withItem && !exec(keyed(u"update vorn_run set stored = stored + 1 where catalog=?"_s), {catalog}))
        return false;
      // The pictures of a page are copied whether or not its item is stored.
      QVariant row{QMetaType(QMetaType::LongLong)};
      if (withItem) {
        // No other insert runs between the item's insert and this read, so the id read is the
        // item's row.
        QSqlQuery* last = prepared(m_store.connection().dialect().lastInsertIdSql());
        if (last && last->exec() && last->next()) row = last->value(0).toLongLong();
        if (last) last->finish();
      }
      if (pictures.isEmpty()) return true;
      const QString insertPicture =
          u"insert into vorn_run_picture(catalog, address, file, tbl, item_row) values(?, ?, ?, ?, ?)"_s;
      QSqlQuery* q = prepared(insertPicture);
      if (!q) return false;
      for (Picture& p : pictures) {
        q->bindValue(0, catalog);
        q->bindValue(1, p.address);
        q->bindValue(2, p.file);
        // Without an item the table column is a null string, matching the null row.
        q->bindValue(3, withItem ? QVariant(item->table) : QVariant(QMetaType(QMetaType::QString)));
        q->bindValue(4, row);
        if (!q->exec()) {
          m_lastError = q->lastError().text();
          // The cached insert is dropped so the next use prepares it again.
          m_statements.remove(insertPicture);
          return false;
        }
        // The caller's pictures take their numbers here; an attempt that is rolled back and
        // retried assigns them again.
        p.seq = q->lastInsertId().toLongLong();
      }
      q->finish();
      return true;
    });
  };
  if (item && handled(true)) return true;
  // An item the store refuses is not stored, as ever; its link is handled all the same.
  if (handled(false)) return false;
  if (journalFailed) *journalFailed = true;
  return false;
}

QSqlQuery* RunJournal::ranAtOnce(const QString& sql, const QVariantList& values) {
  // At most two tries; the statement is removed after a failure, so the second try prepares it
  // afresh.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QSqlQuery* q = prepared(sql);
    if (!q) return nullptr;
    for (int i = 0; i < values.size(); ++i)
      q->bindValue(i, values.at(i));
    // The query is returned positioned before its first row; the caller reads its rows and calls
    // finish.
    if (q->exec()) return q;
    const QSqlError error = q->lastError();
    m_lastError = error.text();
    m_statements.remove(sql); // prepared afresh next time
    // Only an error the connection judges may pass on a retry is tried again.
    if (!StoreConnection::mayPassOnRetry(error)) break;
  }
  qCWarning(lcStore) << "journal statement failed:" << m_lastError;
  return nullptr;
}

QList<qint64> RunJournal::takeLinksAtOnce(const QString& catalog, const QString& site, const HistoryValue& history,
                                          const QList<std::pair<QString, QString>>& links) {
  QSqlDatabase db = m_store.connection().database();
  const StoreDialect& dialect = m_store.connection().dialect();
  // One statement, whole or not at all, commits the links with the history value; it waits
  // for the disk, since the site's history file is written on the strength of it.
  QString sql = keyed(u"with run as (update vorn_run set linksTaken = linksTaken + ? where catalog=?),"
                      " history as (insert into vorn_run_history(catalog, section, last) values(?, ?, ?))"_s);
  // Values follow the placeholders in order: the count, the keyed catalog, then the history's
  // catalog, section and last; two links add eight more, four for each link.
  QVariantList values{int(links.size()), catalog, catalog, history.section, history.last};
  if (links.isEmpty()) {
    // With no links the statement still needs a closing select; this one yields no rows, matching
    // zero links.
    sql += u" select 0 where false"_s;
  } else {
    sql += u", link as (insert into vorn_run_link(catalog, site, url, title) select v.c, v.s, v.u, v.t"
           " from (values %1) v(c, s, u, t, o) order by v.o returning seq)"
           " select seq from link order by seq"_s.arg(valueRows(links.size(), 4));
    for (const auto& [url, title] : links)
      values << catalog << site << url << title;
  }
  QList<qint64> seqs;
  dialect.setDurableCommits(db, true);
  if (QSqlQuery* q = ranAtOnce(sql, values)) {
    while (q->next())
      seqs << q->value(0).toLongLong();
    q->finish();
    // Fewer numbers than links counts as failure, and none are returned.
    if (seqs.size() != links.size()) {
      m_lastError = u"the links were not all taken"_s;
      seqs.clear();
    }
  }
  dialect.setDurableCommits(db, false);
  return seqs;
}

bool RunJournal::handledAtOnce(const QString& catalog, qint64 linkSeq, const StoredItem* item,
                               QList<Picture>& pictures) {
  // The item, its link, the run's count and the page's pictures in one statement: one trip to
  // the server, and all of it or nothing kept.
  QVariantList values;
  // Values are appended in the same order as the parts that use them, since the placeholders are
  // numbered through the whole statement.
  QStringList parts;
  if (item) {
    CollectionStore::ItemInsert insert = m_store.itemInsert(*item);
    // The item's id is returned so the pictures' item_row can refer to it.
    parts << u"item as (%1 returning id)"_s.arg(insert.sql);
    values << insert.values;
  }
  parts << u"link as (delete from vorn_run_link where seq=?)"_s;
  values << linkSeq;
  if (item) {
    parts << keyed(u"run as (update vorn_run set stored = stored + 1 where catalog=?)"_s);
    values << catalog;
  }
  QString select;
  if (pictures.isEmpty()) {
    // The statement needs a closing select even when it has nothing to return.
    select = item ? u"select id from item"_s : u"select null::bigint"_s;
  } else {
    parts << u"picture as (insert into vorn_run_picture(catalog, address, file, tbl, item_row)"
             " select v.c, v.a, v.f, v.t, %1 from (values %2) v(c, a, f, t, o) order by v.o returning seq)"_s.arg(
                 item ? u"(select id from item)"_s : u"null::bigint"_s, valueRows(pictures.size(), 4));
    for (const Picture& p : std::as_const(pictures))
      values << catalog << p.address << p.file
             << (item ? QVariant(item->table) : QVariant(QMetaType(QMetaType::QString)));
    select = u"select seq from picture order by seq"_s;
  }
  QSqlQuery* q = ranAtOnce(u"with "_s + parts.join(u", "_s) + u' ' + select, values);
  if (!q) {
    // The store is told of the failed insert, since it did not make the insert itself.
    if (item) m_store.noteInsertFailed(m_lastError);
    return false;
  }
  for (Picture& p : pictures)
    if (q->next()) p.seq = q->value(0).toLongLong();
  q->finish();
  return true;
}

bool RunJournal::beginClosing(const QString& catalog, qint64 last) {
  if (!m_ready) return false;
  // Committed durably before the range is written up to last.
  return durably(m_store.connection().database(), m_lastError, [&] {
    return exec(keyed(u"update vorn_run set closingLast=? where catalog=?"_s), {last, catalog});
  });
}

bool RunJournal::endClosing(const QString& catalog) {
  if (!m_ready) return false;
  QSqlDatabase db = m_store.connection().database();
  return inTransaction(db, m_lastError, [&] {
    QSqlQuery q(db);
    // The links still in the journal decide whether the run is over.
    q.prepare(keyed(u"select count(*) from vorn_run_link where catalog=?"_s));
    q.bindValue(0, catalog);
    if (!q.exec() || !q.next()) {
      m_lastError = q.lastError().text();
      return false;
    }
    const int left = q.value(0).toInt();
    q.finish();
    if (left == 0) {
      // Nothing left: the run row and its history go.
      return exec(keyed(u"delete from vorn_run where catalog=?"_s), {catalog}) &&
             exec(keyed(u"delete from vorn_run_history where catalog=?"_s), {catalog});
    }
    // The history values stay: they were written, and writing them again changes nothing.
    return exec(keyed(u"update vorn_run set firstId=null, linksTaken=?, stored=0, closingLast=null where catalog=?"_s),
                {left, catalog});
  });
}

bool RunJournal::anyTransferred(const QString& table, qint64 first, qint64 last) {
  // Checks only the store, so it works without the journal's tables.
  if (!m_store.isOpen()) return false;
  QSqlQuery q(m_store.connection().database());
  q.prepare(
      u"select 1 from %1 where id between ? and ? and state=? limit 1"_s.arg(StoreSchema::quoteIdentifier(table)));
  q.bindValue(0, first);
  q.bindValue(1, last);
  q.bindValue(2, StoreSchema::stateText(RecordState::Transferred));
  return q.exec() && q.next();
}

QList<RunJournal::Picture> RunJournal::pictures(const QString& catalog) {
  QList<Picture> result;
  if (!m_ready) return result;
  QSqlQuery q(m_store.connection().database());
  q.prepare(keyed(u"select seq, address, file from vorn_run_picture where catalog=? order by seq"_s));
  q.bindValue(0, catalog);
  if (q.exec())
    while (q.next())
      result.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
  return result;
}

bool RunJournal::pictureDone(qint64 seq) {
  if (!m_ready) return false;
  return exec(u"delete from vorn_run_picture where seq=?"_s, {seq});
}

bool RunJournal::pictureWritten(const QString& file, qint64 seq) {
  if (!m_ready) return false;
  // For example entries 4, 7 and 9 of one file, with seq 7, remove 4 and 7 and keep 9.
  return exec(u"delete from vorn_run_picture where file=? and seq<=?"_s, {file, seq});
}

bool RunJournal::pictureRenamed(const QString& file, qint64 seq, const QString& writtenFile) {
  // An unchanged name needs no update, so this counts as success, also without a journal.
  if (!m_ready || file == writtenFile) return true;
  QSqlDatabase db = m_store.connection().database();
  // The name after the last "/", or the whole path when there is none.
  const QString oldName = file.mid(file.lastIndexOf(u'/') + 1);
  const QString newName = writtenFile.mid(writtenFile.lastIndexOf(u'/') + 1);
  return inTransaction(db, m_lastError, [&] {
    QList<std::pair<QString, qint64>> rows;
    QSqlQuery q(db);
    // Only entries whose item table and row are known can lead to rows to update.
    q.prepare(u"select distinct tbl, item_row from vorn_run_picture where file=? and seq<=?"
              " and tbl is not null and item_row is not null"_s);
    q.bindValue(0, file);
    q.bindValue(1, seq);
    if (!q.exec()) {
      m_lastError = q.lastError().text();
      return false;
    }
    while (q.next())
      rows.append({q.value(0).toString(), q.value(1).toLongLong()});
    q.finish();
    for (const auto& [table, row] : rows) {
      const QString quoted = StoreSchema::quoteIdentifier(table);
      q.prepare(u"select image1, image2, image3, Limage1, Limage2, Limage3 from %1 where id=?"_s.arg(quoted));
      q.bindValue(0, row);
      if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
      }
      // The row is gone (deleted by the user): nothing to rename in it.
      if (!q.next()) continue; // the row is gone (deleted by the user)
      QVariantList values;
      QStringList sets;
      for (int i = 0; i < 3; ++i) {
        const QString published = q.value(i).toString();
        const QString local = q.value(i + 3).toString();
        // Only image slots whose local path is file are changed.
        if (local != file) continue;
        sets << u"image%1=?"_s.arg(i + 1) << u"Limage%1=?"_s.arg(i + 1);
        // The published address ends in the same name as the local copy.
        values << (published.endsWith(oldName) ? published.left(published.size() - oldName.size()) + newName
                                               : published)
               << writtenFile;
      }
      q.finish();
      if (sets.isEmpty()) continue;
      values << row;
      // One update per row sets every matching slot; values hold the slot pairs in order, then the
      // row id.
      if (!exec(u"update %1 set %2 where id=?"_s.arg(quoted, sets.join(u", "_s)), values)) return false;
    }
    return true;
  });
}

bool RunJournal::picturesHandled(const QList<std::pair<QString, qint64>>& pictures) {
  if (!m_ready) return false;
  return inTransaction(m_store.connection().database(), m_lastError, [&] {
    for (const auto& [file, seq] : pictures) {
      // An empty file name removes just that entry; otherwise the file's entries up to seq go, as
      // in pictureWritten.
      const bool ok = file.isEmpty() ? exec(u"delete from vorn_run_picture where seq=?"_s, {seq})
                                     : exec(u"delete from vorn_run_picture where file=? and seq<=?"_s, {file, seq});
      if (!ok) return false;
    }
    return true;
  });
}
