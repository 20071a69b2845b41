#include "store/titleindex.h"
#include "store/storedialect.h"
#include "store/storeschema.h"

#include <QSqlQuery>

namespace TitleIndex {

QString indexTableName(const QString& table) {
  return table + QStringLiteral("_title_index");
}

bool serves(const QString& text) {
  // Characters, not UTF-16 units: the index cuts titles into runs of three characters.
  return text.toUcs4().size() >= 3;
}

QString matchExpression(const QString& text) {
  // One phrase: the whole text, quotes doubled, so no character of it acts as syntax.
  QString t = text;
  t.replace(u'"', QStringLiteral("\"\""));
  return u'"' + t + u'"';
}

QStringList trigrams(const QString& text) {
  const QList<uint> chars = text.toUcs4();
  QStringList out;
  for (qsizetype i = 0; i + 3 <= chars.size(); ++i) {
    const QString run = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + i, 3);
    if (!out.contains(run)) out << run;
  }
  return out;
}

bool exists(const QSqlDatabase& db, const QString& table) {
  // The build makes the update trigger under this name in its last step only.
  const QString index = indexTableName(table);
  // On a server the index is one index of the table, usable once it is built whole.
  if (StoreDialect::of(db).isServer()) return StoreDialect::of(db).hasIndex(db, index);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("select count(*) from sqlite_master where (type = 'table' and name = ? collate nocase)"
                           " or (type = 'trigger' and name = ? collate nocase)"));
  q.addBindValue(index);
  q.addBindValue(index + QStringLiteral("_update"));
  const bool complete = q.exec() && q.next() && q.value(0).toInt() == 2;
  q.finish();
  return complete;
}

} // namespace TitleIndex
