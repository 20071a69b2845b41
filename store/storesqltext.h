#pragma once

#include "store/storeschema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Small pieces of statement text the store's own files share.
namespace StoreSqlText {

inline QString ident(const QString& name) {
  return StoreSchema::quoteIdentifier(name);
}

// A text as an SQL literal, its quotes doubled.
inline QString literal(const QString& text) {
  QString t = text;
  t.replace(u'\'', QStringLiteral("''"));
  return u'\'' + t + u'\'';
}

// Whether a store file holds a table, index or trigger of that name, whatever its case.
inline bool sqliteObjectExists(const QSqlDatabase& db, const QString& type, const QString& name) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("select 1 from sqlite_master where type = ? and name = ? collate nocase"));
  q.addBindValue(type);
  q.addBindValue(name);
  const bool found = q.exec() && q.next();
  q.finish();
  return found;
}

} // namespace StoreSqlText
