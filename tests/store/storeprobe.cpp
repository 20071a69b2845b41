#include "tests/store/storeprobe.h"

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
  QSqlQuery q(m_store.database());
  bool ok = q.prepare(sql);
  if (ok) {
    for (const QVariant& v : values)
      q.addBindValue(v);
    ok = q.exec();
  }
  m_error = ok ? QString() : q.lastError().text();
  return ok;
}

QList<QVariantMap> StoreProbe::rows(const QString& sql, const QVariantList& values) {
  QList<QVariantMap> result;
  if (!m_store.open()) {
    m_error = m_store.error();
    return result;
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
    return result;
  }
  while (q.next()) {
    QVariantMap row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
      row.insert(rec.fieldName(i), q.value(i));
    result << row;
  }
  m_error = q.lastError().isValid() ? q.lastError().text() : QString();
  return result;
}

QVariantList StoreProbe::column(const QString& sql, const QVariantList& values) {
  QVariantList result;
  if (!m_store.open()) {
    m_error = m_store.error();
    return result;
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
    return result;
  }
  while (q.next())
    result << q.value(0);
  m_error.clear();
  return result;
}

QList<QVariantMap> StoreProbe::tableRows(const QString& table) {
  return rows(QStringLiteral("select * from %1 order by id").arg(StoreSchema::quoteIdentifier(table)));
}
