#include "store/localrecords.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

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
  close();
}

bool LocalRecords::open() {
  if (m_store.open()) return true;
  m_error = m_store.error();
  return false;
}

bool LocalRecords::fail(const QSqlQuery& query) {
  m_error = query.lastError().text();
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
  return true;
}

int LocalRecords::select(const QString& table, qint64 first, qint64 last) {
  m_columnIndexes.clear();
  close();
  if (!open()) return -1;
  const QSqlDatabase db = m_store.database();
  const QString quoted = StoreSchema::quoteIdentifier(table);

  m_kinds.clear();
  QSqlQuery info(db);
  if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted)))
    while (info.next())
      m_kinds.insert(info.value(1).toString().toLower(), kindOfDeclaredType(info.value(2).toString()));

  const QString where = QStringLiteral(" from %1 where id>=:first and id<=:last and state<>:trash").arg(quoted);
  const QString trash = StoreSchema::stateText(RecordState::Deleted);
  QSqlQuery count(db);
  if (!count.prepare(QStringLiteral("select count(*)") + where)) {
    fail(count);
    return -1;
  }
  count.bindValue(QStringLiteral(":first"), first);
  count.bindValue(QStringLiteral(":last"), last);
  count.bindValue(QStringLiteral(":trash"), trash);
  if (!count.exec() || !count.next()) {
    fail(count);
    return -1;
  }
  const int n = count.value(0).toInt();

  m_rows = QSqlQuery(db);
  m_rows.setForwardOnly(true);
  if (!m_rows.prepare(QStringLiteral("select *") + where)) {
    fail(m_rows);
    return -1;
  }
  m_rows.bindValue(QStringLiteral(":first"), first);
  m_rows.bindValue(QStringLiteral(":last"), last);
  m_rows.bindValue(QStringLiteral(":trash"), trash);
  if (!m_rows.exec()) {
    fail(m_rows);
    return -1;
  }
  m_table = table;
  m_readError.clear();
  return n;
}

bool LocalRecords::next() {
  if (m_rows.next()) {
    m_item = StoredItem();
    m_item.table = m_table;
    const QSqlRecord record = m_rows.record();
    // The columns are looked up once per selection, then set by position.
    if (m_columnIndexes.size() != record.count()) {
      m_columnIndexes.clear();
      for (int i = 0; i < record.count(); ++i)
        m_columnIndexes << StoredItem::standardColumnIndex(record.fieldName(i));
    }
    for (int i = 0; i < record.count(); ++i) {
      if (m_columnIndexes[i] >= 0)
        m_item.setStandardValue(m_columnIndexes[i], record.value(i));
      else
        m_item.setValue(record.fieldName(i), record.value(i));
    }
    return true;
  }
  const QSqlError e = m_rows.lastError();
  if (e.isValid()) m_readError = e.text();
  return false;
}

void LocalRecords::close() {
  if (m_rows.isActive()) m_rows.finish();
  m_rows = QSqlQuery();
}

LocalRecords::ColumnKind LocalRecords::kindOf(const QString& column) const {
  return m_kinds.value(column.toLower(), ColumnKind::Text);
}
