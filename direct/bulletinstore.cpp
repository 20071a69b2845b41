/*
 * Runs every statement on the bulletin store through one StoreConnection: read loads all types and
 * items into a BulletinContents, and add inserts what one update brought inside a single
 * transaction. Each failure goes through fail, which keeps the text for error() and logs it, so
 * callers only look at the return value. Both methods open the connection first.
 */
#include "direct/bulletinstore.h"
#include "direct/directlog.h"

#include <QSqlError>
#include <QSqlQuery>

BulletinStore::BulletinStore(QString path) : m_connection(std::move(path)) {}

bool BulletinStore::fail(const QString& text) {
  m_error = text;
  qCWarning(lcDirect) << "bulletin store:" << text;
  return false;
}

bool BulletinStore::open() {
  if (!m_connection.open()) return fail(m_connection.error());
  return true;
}

std::optional<BulletinContents> BulletinStore::read() {
  if (!open()) return std::nullopt;
  BulletinContents contents;
  QSqlQuery q(m_connection.database());
  // The rows are read once, in order, so a forward-only query is enough.
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("select id, type from type"))) {
    fail(q.lastError().text());
    return std::nullopt;
  }
  while (q.next())
    contents.types.append({q.value(0).toLongLong(), q.value(1).toString()});
  // Newest first; dates stored as "yyyy-MM-dd HH:mm:ss" sort in time order when compared as text.
  if (!q.exec(QStringLiteral("select type, title, detailUrl, ReleaseDate from NewInfo order by ReleaseDate desc"))) {
    fail(q.lastError().text());
    return std::nullopt;
  }
  while (q.next()) {
    BulletinItem item;
    bool isNumber = false;
    const qint64 type = q.value(0).toLongLong(&isNumber);
    // The isNull test keeps a stored null from being read as type 0.
    if (isNumber && !q.value(0).isNull()) item.type = type;
    item.title = q.value(1).toString();
    item.detailUrl = q.value(2).toString();
    item.releaseDate = q.value(3).toString();
    contents.items.append(item);
  }
  return contents;
}

bool BulletinStore::add(const QList<BulletinType>& types, const QList<BulletinItem>& items) {
  if (!open()) return false;
  QSqlDatabase db = m_connection.database();
  if (!db.transaction()) return fail(db.lastError().text());
  QString error;
  {
    QSqlQuery q(db);
    // When a prepare fails, error is already set, so both loops stop at once and the rollback
    // below runs.
    if (!q.prepare(QStringLiteral("insert into type(id, type) values(:aid, :atype)"))) error = q.lastError().text();
    for (const BulletinType& t : types) {
      if (!error.isEmpty()) break;
      q.bindValue(QStringLiteral(":aid"), t.id);
      q.bindValue(QStringLiteral(":atype"), t.name);
      if (!q.exec()) error = q.lastError().text();
    }
    if (error.isEmpty() && !q.prepare(QStringLiteral("insert into NewInfo(type, title, detailUrl, ReleaseDate) "
                                                     "values(:atype, :atitle, :adetailUrl, :aReleaseDate)")))
      error = q.lastError().text();
    for (const BulletinItem& item : items) {
      if (!error.isEmpty()) break;
      // A null type is bound as a typed null LongLong, so the column receives NULL and not 0 or an
      // empty string.
      q.bindValue(QStringLiteral(":atype"), item.type.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : item.type);
      q.bindValue(QStringLiteral(":atitle"), item.title);
      q.bindValue(QStringLiteral(":adetailUrl"), item.detailUrl);
      q.bindValue(QStringLiteral(":aReleaseDate"), item.releaseDate);
      if (!q.exec()) error = q.lastError().text();
    }
  }
  if (!error.isEmpty()) {
    db.rollback();
    return fail(error);
  }
  // A failed commit is rolled back as well, so the connection is not left inside an open
  // transaction.
  if (!db.commit()) {
    const QString text = db.lastError().text();
    db.rollback();
    return fail(text);
  }
  return true;
}
