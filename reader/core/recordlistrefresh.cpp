#include "reader/core/recordlistmodel.h"

#include <QHash>

#include <algorithm>

// A list read again after others changed the store: the rows that stay keep their place.

QString RecordListModel::rowKey(const StoredItem& r) const {
  // A sub-category lists records by their id, which a file gives again to a record stored
  // after the newest was deleted, so the title and time go with it; folder and trash listings
  // merge equal records of a table, so a row there is its listed values.
  const QChar apart(0x1f);
  if (m_listing.kind == ViewKind::SubCategory) return QString::number(r.id) + apart + r.title + apart + r.gettime;
  const QString read = r.ifread ? QStringLiteral("1") : QStringLiteral("0");
  return QStringList{r.table, r.type, r.title, r.getdate, r.gettime, read}.join(apart);
}

bool RecordListModel::refresh(QString* error) {
  if (!m_store) return true;
  const int wanted = std::max(int(m_rows.size()), kBatchSize);
  auto read = m_store->fetchListing(m_listing, nullptr, wanted);
  if (!read) {
    if (error) *error = m_store->lastError();
    return false;
  }
  QList<StoredItem> fresh = std::move(*read);
  m_atEnd = fresh.size() < wanted;

  QHash<QString, qsizetype> freshAt;
  freshAt.reserve(fresh.size());
  for (qsizetype i = 0; i < fresh.size(); ++i)
    freshAt.insert(rowKey(fresh[i]), i);

  // Rows gone from the store leave, in runs from the end, so the indexes ahead stay valid.
  for (qsizetype last = m_rows.size() - 1; last >= 0;) {
    if (freshAt.contains(rowKey(m_rows[last]))) {
      --last;
      continue;
    }
    qsizetype first = last;
    while (first > 0 && !freshAt.contains(rowKey(m_rows[first - 1])))
      --first;
    beginRemoveRows({}, int(first), int(last));
    m_rows.remove(first, last - first + 1);
    endRemoveRows();
    last = first - 1;
  }

  // The rows that stay come in the listing's order, each once, unless a sort column of theirs
  // changed elsewhere; then the list is laid out afresh.
  qsizetype previous = -1;
  for (const StoredItem& r : m_rows) {
    const qsizetype at = freshAt.value(rowKey(r));
    if (at <= previous) {
      beginResetModel();
      m_rows = std::move(fresh);
      endResetModel();
      return true;
    }
    previous = at;
  }

  // New rows join in their place; rows that stay take their stored values.
  for (qsizetype i = 0; i < fresh.size(); ++i) {
    if (i < m_rows.size() && rowKey(m_rows[i]) == rowKey(fresh[i])) {
      const bool changed = m_rows[i].ifread != fresh[i].ifread || m_rows[i].type != fresh[i].type ||
                           m_rows[i].title != fresh[i].title || m_rows[i].getdate != fresh[i].getdate ||
                           m_rows[i].gettime != fresh[i].gettime;
      m_rows[i] = fresh[i];
      if (changed) Q_EMIT dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
      continue;
    }
    // The run of new rows ends at the next row the list already holds.
    const qsizetype end = i < m_rows.size() ? freshAt.value(rowKey(m_rows[i])) : fresh.size();
    beginInsertRows({}, int(i), int(end - 1));
    for (qsizetype k = i; k < end; ++k)
      m_rows.insert(k, fresh[k]);
    endInsertRows();
    i = end - 1;
  }
  return true;
}
