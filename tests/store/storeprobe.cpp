#include "tests/store/storeprobe.h"

#include "store/storeditem.h"
#include "store/storeschema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

StoreProbe::StoreProbe(const QString& storeFile) : m_store(storeFile) {}

bool StoreProbe::exec(const QString& sql, const QVariantList& values) {
  if (!m_store.open()) {
    m_error = m_store.error();
    return false;
  }
  // Like the store's own writers, a statement prepared while another program changed the
  // schema is prepared once more.
  for (int attempt = 0;; ++attempt) {
    QSqlQuery q(m_store.database());
    // A server prepares only reads and changes of rows; a statement without values (begin,
    // commit, alter table) runs as it is.
    bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (ok && !values.isEmpty()) {
      for (const QVariant& v : values)
        q.addBindValue(v);
      ok = q.exec();
    }
    m_error = ok ? QString() : q.lastError().text();
    if (ok || attempt > 0 || !StoreConnection::mayPassOnRetry(q.lastError())) return ok;
  }
}

bool StoreProbe::select(const QString& sql, const QVariantList& values,
                        const std::function<void(const QSqlQuery&)>& readRow) {
  if (!m_store.open()) {
    m_error = m_store.error();
    return false;
  }
  QSqlQuery q(m_store.database());
  q.setForwardOnly(true);
  bool ok = q.prepare(sql);
  if (ok) {
    for (const QVariant& v : values)
      q.addBindValue(v);
    ok = q.exec();
  }
  if (!ok) {
    m_error = q.lastError().text();
    return false;
  }
  while (q.next())
    readRow(q);
  m_error = q.lastError().isValid() ? q.lastError().text() : QString();
  return m_error.isEmpty();
}

QList<QVariantMap> StoreProbe::rows(const QString& sql, const QVariantList& values) {
  QList<QVariantMap> result;
  select(sql, values, [&](const QSqlQuery& q) {
    QVariantMap row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
      // A server names the standard columns in lower case; tests name them as the file does.
      const int standard = StoredItem::standardColumnIndex(rec.fieldName(i));
      row.insert(standard >= 0 ? StoreSchema::kColumns[standard] : rec.fieldName(i), q.value(i));
    }
    result << row;
  });
  return result;
}

QVariantList StoreProbe::column(const QString& sql, const QVariantList& values) {
  QVariantList result;
  select(sql, values, [&](const QSqlQuery& q) { result << q.value(0); });
  return result;
}

QList<QVariantMap> StoreProbe::tableRows(const QString& table) {
  return rows(QStringLiteral("select * from %1 order by id").arg(StoreSchema::quoteIdentifier(table)));
}
