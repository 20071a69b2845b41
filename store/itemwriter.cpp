/*
 * Writes generated items into the store inside one transaction and rolls it all back at the first
 * failure. Each item's columns pick, or lazily prepare, a statement keyed by table and column
 * list. Tables given explicit ids are tracked so that the store's own ids are made to follow them
 * before a row without an id, and again at the end.
 */
#include "store/itemwriter.h"

#include "store/storeconnection.h"
#include "store/storeschema.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

ItemWriter::ItemWriter(StoreConnection& store) : m_store(store) {}

// Copies each listed item into the slot that make fills, so both overloads share one path.
bool ItemWriter::insert(const QList<StoredItem>& items) {
  return insert(items.size(), [&](qsizetype i, StoredItem& item) { item = items[i]; });
}

bool ItemWriter::insert(qsizetype count, const std::function<void(qsizetype, StoredItem&)>& make) {
  if (!m_store.open()) {
    m_error = m_store.error();
    return false;
  }
  QSqlDatabase db = m_store.database();
  if (!db.transaction()) {
    m_error = db.lastError().text();
    return false;
  }
  bool ok = true;
  QStringList tables; // the tables given rows with ids of their own
  {
    // One prepared statement per table and set of columns.
    QHash<QString, std::shared_ptr<QSqlQuery>> statements;
    for (qsizetype i = 0; i < count && ok; ++i) {
      StoredItem item;
      make(i, item);
      // The id column is left out when the id is 0, so the store assigns it.
      QStringList columns;
      for (const QString& c : StoreSchema::kColumns)
        if (c != u"id" || item.id != 0) columns << c;
      for (const auto& [name, value] : item.extra)
        columns << name;
      const QString key = item.table + u'\n' + columns.join(u'\n');
      // Items of one table with a different set of extra columns get a statement of their own.
      std::shared_ptr<QSqlQuery>& q = statements[key];
      if (!q) {
        q = std::make_shared<QSqlQuery>(db);
        QStringList quoted;
        for (const QString& c : columns)
          quoted << m_store.dialect().column(c);
        const QString sql = QStringLiteral("insert into %1(%2) values(%3)")
                                .arg(StoreSchema::quoteIdentifier(item.table), quoted.join(u','),
                                     QStringList(columns.size(), QStringLiteral("?")).join(u','));
        if (!q->prepare(sql)) {
          m_error = q->lastError().text();
          ok = false;
          break;
        }
      }
      // A row left to the store takes its id after the highest given so far.
      if (item.id == 0 && tables.removeAll(item.table) > 0 &&
          !m_store.dialect().followStoredIds(db, item.table, &m_error)) {
        ok = false;
        break;
      }
      for (int c = 0; c < columns.size(); ++c)
        q->bindValue(c, *item.value(columns[c]));
      // Example: rows with ids 5 and 7, then one with id 0, in table t. After 7, t is listed; the
      // id-0 row removes t and calls followStoredIds first, so its id comes after 7.
      if (item.id != 0 && !tables.contains(item.table)) tables << item.table;
      if (!q->exec()) {
        m_error = q->lastError().text();
        ok = false;
      }
    }
  }
  // Only tables whose last explicit-id row had no id-0 row after it are still listed here.
  for (qsizetype i = 0; ok && i < tables.size(); ++i)
    ok = m_store.dialect().followStoredIds(db, tables[i], &m_error);
  if (!ok) {
    db.rollback();
    return false;
  }
  // A failed commit still rolls back, so the connection is not left inside the transaction.
  if (!db.commit()) {
    m_error = db.lastError().text();
    db.rollback();
    return false;
  }
  m_error.clear();
  return true;
}

bool ItemWriter::analyze() {
  if (!m_store.open()) {
    m_error = m_store.error();
    return false;
  }
  QSqlQuery q(m_store.database());
  if (!q.exec(QStringLiteral("analyze"))) {
    m_error = q.lastError().text();
    return false;
  }
  return true;
}
