/*
 * Fetches what the bulletin server holds beyond the local store and adds it. run asks for types
 * whose ids are above the last held type id and for items whose ids are above the number of held
 * items, both as remote rowsets. It turns the rows into BulletinType and BulletinItem values and
 * hands them all to BulletinStore::add in one call. It returns the number of items added, 0 when
 * nothing new came, or -1 after keeping the error text.
 */
#include "direct/bulletinupdate.h"
#include "direct/directlog.h"
#include "direct/remoterowset.h"

#include <QDateTime>

namespace {

const QString kUpdatePage = QStringLiteral("/update/update.asp?UpdateSql=");

std::optional<qint64> integerOf(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

BulletinUpdate::BulletinUpdate(BulletinStore& store, QString server, QNetworkAccessManager* network, int timeoutMs)
    : m_store(store), m_server(std::move(server)), m_network(network), m_timeoutMs(timeoutMs) {}

QUrl BulletinUpdate::typesRequest(const QString& server, qint64 lastTypeId) {
  // The query travels in the address with "+" for spaces; an empty store sends "id>-1", which asks
  // for every type.
  return QUrl(server + kUpdatePage + QStringLiteral("select+*+from+type+where+id>") + QString::number(lastTypeId));
}

QUrl BulletinUpdate::itemsRequest(const QString& server, qint64 itemCount) {
  // The count of held items serves as the id bound: with 40 items held, ids above 40 are asked
  // for.
  return QUrl(server + kUpdatePage + QStringLiteral("select+*+from+newinfo+where+id>") + QString::number(itemCount));
}

QString BulletinUpdate::detailAddress(const QString& server, qint64 id) {
  return server + QStringLiteral("/DetailHeadLine.asp?id=") + QString::number(id);
}

QString BulletinUpdate::storedDate(const QString& sent) {
  const QString text = sent.trimmed();
  QDateTime when = QDateTime::fromString(text, Qt::ISODate);
  // ISO form first, then the space-separated form, then a bare date with 00:00:00 appended; text
  // matching none is returned as sent, untrimmed.
  if (!when.isValid()) when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!when.isValid()) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) when = QDateTime(day, QTime(0, 0));
  }
  return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : sent;
}

int BulletinUpdate::fail(const QString& text) {
  m_error = text;
  return -1;
}

int BulletinUpdate::run(const BulletinContents& held) {
  const RemoteRowset remote(m_network, m_timeoutMs);
  QString error;
  const auto typeRows = remote.open(typesRequest(m_server, held.lastTypeId()), &error);
  if (!typeRows) return fail(error);
  // Both requests finish before anything is stored, so a failed items request adds no types
  // either.
  const auto itemRows = remote.open(itemsRequest(m_server, held.itemCount()), &error);
  if (!itemRows) return fail(error);

  QList<BulletinType> types;
  for (const RowsetRow& row : *typeRows) {
    const auto id = integerOf(row.value(QStringLiteral("id")));
    if (!id) {
      qCWarning(lcDirect) << "bulletin type skipped, its id is no number:" << row.value(QStringLiteral("id"));
      continue;
    }
    types.append({*id, row.value(QStringLiteral("type"))});
  }
  QList<BulletinItem> items;
  for (const RowsetRow& row : *itemRows) {
    // The detail address is made from the id, so only a number may go into it.
    const auto id = integerOf(row.value(QStringLiteral("id")));
    if (!id) {
      qCWarning(lcDirect) << "bulletin item skipped, its id is no number:" << row.value(QStringLiteral("id"));
      continue;
    }
    BulletinItem item;
    // A type that is no number leaves item.type null, which add stores as NULL.
    if (const auto type = integerOf(row.value(QStringLiteral("type")))) item.type = *type;
    item.title = row.value(QStringLiteral("title"));
    item.detailUrl = detailAddress(m_server, *id);
    item.releaseDate = storedDate(row.value(QStringLiteral("ReleaseDate")));
    items.append(item);
  }
  // Nothing new leaves the store untouched, and the result is 0 rather than an error.
  if (types.isEmpty() && items.isEmpty()) return 0;
  if (!m_store.add(types, items)) return fail(m_store.error());
  return int(items.size());
}
