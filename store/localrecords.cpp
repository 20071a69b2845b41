#include "store/localrecords.h"

#include "platform/connectionstring.h"

#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <utility>

namespace {

// Rows read per statement: enough to keep the reading cheap, few enough to keep memory low
// with long contents.
constexpr int kPageRows = 200;

// Records written (noted or folded) before a store file's log is copied into the file: about
// as often as the store's own connections copy theirs.
constexpr qsizetype kCheckpointRecords = 500;

LocalRecords::ColumnKind kindOfDeclaredType(const QString& declared) {
  const QString t = declared.trimmed().toLower();
  using K = LocalRecords::ColumnKind;
  if (t.startsWith(u"datetime") || t.startsWith(u"timestamp")) return K::DateTime;
  if (t.startsWith(u"date")) return K::Date;
  if (t.startsWith(u"bool")) return K::Boolean;
  if (t.contains(u"int") || t.startsWith(u"real") || t.startsWith(u"double") || t.startsWith(u"float") ||
      t.startsWith(u"numeric") || t.startsWith(u"decimal"))
    return K::Number;
  return K::Text;
}

} // namespace

LocalRecords::LocalRecords(const QString& storeFile) : m_store(storeFile) {}

LocalRecords::~LocalRecords() {
  dropMark();
  dropNote();
  close();
}

bool LocalRecords::open() {
  // A lost server is not asked again in this object's life: the command ends, and the next
  // one connects afresh.
  if (m_lost) return false;
  if (m_store.isOpen()) return true;
  if (!m_store.open()) {
    m_error = m_store.error();
    return false;
  }
  // A mark must outlive the process at once (a killed transfer must not copy the record
  // again): a commit written to the log does, without waiting for the disk. A power cut may
  // lose the last marks, which copies those records again but never loses one; the log is
  // still synced before it is copied into the store, so a power cut cannot tear the store.
  // A server store commits the same way: its own crash may lose the last marks, never a row.
  m_store.dialect().setDurableCommits(m_store.database(), false);
  // A store file copies its log into the file (and waits for the disk twice) on the commit
  // that finds the log long: on a note's commit that wait would hold the next record back.
  // This connection copies it after a fold instead, while the target works.
  if (!m_store.dialect().isServer()) QSqlQuery(m_store.database()).exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
  return true;
}

bool LocalRecords::fail(const QSqlQuery& query) {
  return fail(query.lastError());
}

bool LocalRecords::fail(const QSqlError& error) {
  m_error = error.text();
  if (m_lost || !m_store.dialect().isServer() || m_store.dialect().stillConnected(m_store.database())) return false;
  m_lost = true;
  m_error = ConnectionString::scrubbed(error.text(), m_store.path()).simplified();
  // The transactions under way went with the connection; nothing is left to end.
  m_staged = false;
  m_noting = false;
  return false;
}

bool LocalRecords::mark(const QString& table, qint64 first, qint64 last) {
  if (!open()) return false;
  QSqlQuery q(m_store.database());
  if (!q.prepare(QStringLiteral("update %1 set state=:done where id>=:first and id<=:last and state<>:trash")
                     .arg(StoreSchema::quoteIdentifier(table))))
    return fail(q);
  q.bindValue(QStringLiteral(":done"), StoreSchema::stateText(RecordState::Transferred));
  q.bindValue(QStringLiteral(":first"), first);
  q.bindValue(QStringLiteral(":last"), last);
  q.bindValue(QStringLiteral(":trash"), StoreSchema::stateText(RecordState::Deleted));
  if (!q.exec()) return fail(q);
  wrote(std::max(q.numRowsAffected(), 0));
  return true;
}

bool LocalRecords::prepareMark(const QString& table) {
  if (m_markTable == table) return true;
  m_mark = QSqlQuery(m_store.database());
  if (!m_mark.prepare(QStringLiteral("update %1 set state=:done where id=:id and state<>:trash")
                          .arg(StoreSchema::quoteIdentifier(table)))) {
    m_markTable.clear();
    return fail(m_mark);
  }
  m_markTable = table;
  return true;
}

bool LocalRecords::runMark(const QList<qint64>& ids) {
  for (const qint64 id : ids) {
    m_mark.bindValue(QStringLiteral(":done"), StoreSchema::stateText(RecordState::Transferred));
    m_mark.bindValue(QStringLiteral(":id"), id);
    m_mark.bindValue(QStringLiteral(":trash"), StoreSchema::stateText(RecordState::Deleted));
    if (!m_mark.exec()) return fail(m_mark);
  }
  return true;
}

bool LocalRecords::markTransferred(const QString& table, const QList<qint64>& ids) {
  if (ids.isEmpty()) return true;
  if (!open() || !prepareMark(table)) return false;
  QSqlDatabase db = m_store.database();
  const bool transaction = ids.size() > 1 && db.transaction();
  if (!runMark(ids)) {
    if (transaction) db.rollback();
    return false;
  }
  if (transaction && !db.commit()) {
    const QSqlError error = db.lastError();
    db.rollback();
    return fail(error);
  }
  wrote(ids.size());
  return true;
}

bool LocalRecords::stageMark(const QString& table, const QList<qint64>& ids) {
  if (!open() || !prepareMark(table)) return false;
  QSqlDatabase db = m_store.database();
  if (!db.transaction()) return fail(db.lastError());
  m_staged = true;
  if (!runMark(ids)) {
    dropMark();
    return false;
  }
  m_staging = ids.size();
  return true;
}

bool LocalRecords::commit() {
  QSqlDatabase db = m_store.database();
  if (db.commit()) return true;
  const QSqlError error = db.lastError();
  db.rollback();
  return fail(error);
}

bool LocalRecords::endStaged(bool& staged, bool keep) {
  if (m_lost) return !keep;
  if (!std::exchange(staged, false)) return true;
  if (keep) return commit();
  m_store.database().rollback();
  return true;
}

bool LocalRecords::commitMark() {
  const bool staged = m_staged;
  const qsizetype records = std::exchange(m_staging, 0);
  if (!endStaged(m_staged, true)) return false;
  if (staged) wrote(records);
  return true;
}

void LocalRecords::dropMark() {
  endStaged(m_staged, false);
  m_staging = 0;
}

bool LocalRecords::prepareNote() {
  if (m_noteReady) return true;
  QSqlQuery make(m_store.database());
  if (!make.exec(m_store.dialect().transferNoteSchema())) return fail(make);
  QSqlQuery note(m_store.database());
  if (!note.prepare(QStringLiteral("insert into vorn_transfer_done(tbl, id) values(?, ?) on conflict do nothing")))
    return fail(note);
  m_note = std::move(note);
  m_noteReady = true;
  return true;
}

bool LocalRecords::stageNote(const QString& table, const QList<qint64>& ids) {
  if (!open() || !prepareNote()) return false;
  QSqlDatabase db = m_store.database();
  if (!db.transaction()) return fail(db.lastError());
  m_noting = true;
  // A note must outlive a killed transfer, nothing more: lost with the machine, it only
  // makes the next transfer copy its record again.
  if (const QString sql = m_store.dialect().commitForTheProcessSql(); !sql.isEmpty()) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
      fail(q);
      dropNote();
      return false;
    }
  }
  m_note.bindValue(0, table);
  for (const qint64 id : ids) {
    m_note.bindValue(1, id);
    if (!m_note.exec()) {
      fail(m_note);
      dropNote();
      return false;
    }
  }
  m_staging = ids.size();
  return true;
}

bool LocalRecords::commitNote() {
  const bool staged = m_noting;
  if (!endStaged(m_noting, true)) return false;
  if (staged) {
    m_unfolded += m_staging;
    m_sinceCheckpoint += m_staging;
  }
  m_staging = 0;
  return true;
}

void LocalRecords::dropNote() {
  endStaged(m_noting, false);
  m_staging = 0;
}

bool LocalRecords::foldNotes(const QString& table) {
  if (m_noting) {
    m_error = QStringLiteral("notes are being made");
    return false;
  }
  if (!open() || !prepareNote()) return false;
  QSqlDatabase db = m_store.database();
  if (!db.transaction()) return fail(db.lastError());
  QSqlQuery mark(db);
  QSqlQuery forget(db);
  const bool ok =
      mark.prepare(QStringLiteral("update %1 set state=? where id in (select id from vorn_transfer_done where tbl=?) "
                                  "and state<>?")
                       .arg(StoreSchema::quoteIdentifier(table))) &&
      forget.prepare(QStringLiteral("delete from vorn_transfer_done where tbl=?"));
  if (ok) {
    mark.addBindValue(StoreSchema::stateText(RecordState::Transferred));
    mark.addBindValue(table);
    mark.addBindValue(StoreSchema::stateText(RecordState::Deleted));
    forget.addBindValue(table);
  }
  if (!ok || !mark.exec() || !forget.exec()) {
    const QSqlError error = (mark.lastError().isValid() ? mark : forget).lastError();
    db.rollback();
    return fail(error);
  }
  const qsizetype folded = std::max<qsizetype>(mark.numRowsAffected(), 0);
  mark.finish();
  forget.finish();
  if (!commit()) return false;
  m_unfolded = 0;
  wrote(folded);
  return true;
}

void LocalRecords::wrote(qsizetype records) {
  m_sinceCheckpoint += records;
  if (m_sinceCheckpoint < kCheckpointRecords || m_store.dialect().isServer()) return;
  // Passive: it copies what no reader still needs and never waits for another connection.
  QSqlQuery(m_store.database()).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
  m_sinceCheckpoint = 0;
}

int LocalRecords::select(const QString& table, qint64 first, qint64 last) {
  close();
  if (!open()) return -1;
  // What a killed transfer noted is marked before anything is read, so it is not copied again.
  if (!foldNotes(table)) return -1;
  const QSqlDatabase db = m_store.database();
  const QString quoted = StoreSchema::quoteIdentifier(table);

  m_kinds.clear();
  m_columns.clear();
  for (const auto& [column, type] : m_store.dialect().columns(db, table)) {
    m_columns << column;
    m_kinds.insert(column.toLower(), kindOfDeclaredType(type));
  }

  // The records of the range less those in the trash: the state lies behind the content in a
  // record, and the trash is counted from the index on the state, so that counting does not
  // read every record's content before the records are read.
  QSqlQuery count(db);
  if (!count.prepare(QStringLiteral("select (select count(*) from %1 where id>=:first and id<=:last) - "
                                    "(select count(*) from %1 where state=:trash and +id>=:first2 and +id<=:last2)")
                         .arg(quoted))) {
    fail(count);
    return -1;
  }
  count.bindValue(QStringLiteral(":first"), first);
  count.bindValue(QStringLiteral(":last"), last);
  count.bindValue(QStringLiteral(":trash"), StoreSchema::stateText(RecordState::Deleted));
  count.bindValue(QStringLiteral(":first2"), first);
  count.bindValue(QStringLiteral(":last2"), last);
  if (!count.exec() || !count.next()) {
    fail(count);
    return -1;
  }
  const int n = count.value(0).toInt();
  count.finish();

  m_table = table;
  m_last = last;
  m_after = first - 1;
  m_exhausted = false;
  m_readError.clear();
  if (!fetchPage()) {
    m_error = m_readError;
    return -1;
  }
  return n;
}

bool LocalRecords::fetchPage() {
  m_page.clear();
  m_pageAt = 0;
  if (m_lost) {
    m_readError = m_error;
    m_exhausted = true;
    return false;
  }
  QSqlQuery rows(m_store.database());
  rows.setForwardOnly(true);
  if (!rows.prepare(QStringLiteral("select * from %1 where id>:after and id<=:last and state<>:trash "
                                   "order by id limit %2")
                        .arg(StoreSchema::quoteIdentifier(m_table))
                        .arg(kPageRows))) {
    m_readError = rows.lastError().text();
    m_exhausted = true;
    fail(rows);
    return false;
  }
  rows.bindValue(QStringLiteral(":after"), m_after);
  rows.bindValue(QStringLiteral(":last"), m_last);
  rows.bindValue(QStringLiteral(":trash"), StoreSchema::stateText(RecordState::Deleted));
  if (!rows.exec()) {
    m_readError = rows.lastError().text();
    m_exhausted = true;
    fail(rows);
    return false;
  }
  // The columns are looked up once per page; each row is then read value by value, without a
  // record of names and values per row.
  QList<int> indexes; // per column of the selection: its standard column, or -1
  QStringList names;
  while (rows.next()) {
    if (names.isEmpty()) {
      const QSqlRecord record = rows.record();
      for (int i = 0; i < record.count(); ++i) {
        names << record.fieldName(i);
        indexes << StoredItem::standardColumnIndex(names.last());
      }
    }
    StoredItem item;
    item.table = m_table;
    for (int i = 0; i < names.size(); ++i) {
      if (indexes[i] >= 0)
        item.setStandardValue(indexes[i], rows.value(i));
      else
        item.setValue(names[i], rows.value(i));
    }
    m_page.append(std::move(item));
  }
  const QSqlError e = rows.lastError();
  rows.finish();
  if (e.isValid()) {
    m_readError = e.text();
    m_exhausted = true;
    fail(e);
    return false;
  }
  if (m_page.size() < kPageRows) m_exhausted = true;
  if (!m_page.isEmpty()) m_after = m_page.last().id;
  return true;
}

bool LocalRecords::next() {
  if (m_pageAt >= m_page.size()) {
    if (m_exhausted) return false;
    if (!fetchPage() || m_page.isEmpty()) return false;
  }
  m_item = std::move(m_page[m_pageAt++]);
  return true;
}

void LocalRecords::close() {
  m_page.clear();
  m_pageAt = 0;
  m_exhausted = true;
}

int LocalRecords::countCollected(const QString& table, qint64 first, qint64 last) {
  if (!open()) return -1;
  QSqlQuery q(m_store.database());
  if (!q.prepare(QStringLiteral("select count(*) from %1 where id>=:first and id<=:last and state=:collected")
                     .arg(StoreSchema::quoteIdentifier(table)))) {
    fail(q);
    return -1;
  }
  q.bindValue(QStringLiteral(":first"), first);
  q.bindValue(QStringLiteral(":last"), last);
  q.bindValue(QStringLiteral(":collected"), StoreSchema::stateText(RecordState::Collected));
  if (!q.exec() || !q.next()) {
    fail(q);
    return -1;
  }
  return q.value(0).toInt();
}

LocalRecords::ColumnKind LocalRecords::kindOf(const QString& column) const {
  return m_kinds.value(column.toLower(), ColumnKind::Text);
}

namespace {
QString rangesLockName(const QString& table) {
  // Names compare without case, as the transfer's claims do.
  return QStringLiteral("vorn ranges ") + table.toLower();
}
} // namespace

LocalRecords::Claim LocalRecords::takeTable(const QString& table) {
  if (!open()) return Claim::Failed;
  QString error;
  if (m_store.dialect().tryLock(m_store.database(), rangesLockName(table), &error)) return Claim::Taken;
  if (error.isEmpty()) return Claim::HeldElsewhere;
  m_error = error;
  if (m_store.dialect().isServer() && !m_store.dialect().stillConnected(m_store.database())) {
    m_lost = true;
    m_error = ConnectionString::scrubbed(error, m_store.path()).simplified();
  }
  return Claim::Failed;
}

void LocalRecords::releaseTable(const QString& table) {
  if (!m_lost && m_store.isOpen()) m_store.dialect().unlock(m_store.database(), rangesLockName(table));
}
