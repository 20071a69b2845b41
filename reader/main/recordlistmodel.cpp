/*
 * Holds the rows of one listing and hands them to a view in batches of kBatchSize, read from the
 * store on demand. setListing reads the first batch and replaces everything in one reset. The
 * view's canFetchMore and fetchMore then call fetchBatch, which continues after the last loaded
 * row until a short batch sets m_atEnd. m_store, m_listing and m_atEnd are the state these calls
 * share; clear drops the store, so no later batch is read. Read marks and removals change only the
 * loaded rows and tell the view through the model's signals.
 */
#include "reader/main/recordlistmodel.h"

#include "shared/systemtime.h"
#include "store/storeschema.h"

#include <QLocale>

#include <algorithm>

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The store is asked before the reset begins, so a failed read leaves the rows and listing the
// view shows untouched.
bool RecordListModel::setListing(RecordStore* store, const Listing& listing, QString* error) {
  auto first = store->fetchListing(listing, nullptr, kBatchSize);
  if (!first) {
    if (error) *error = store->lastError();
    return false;
  }
  beginResetModel();
  m_store = store;
  m_listing = listing;
  m_rows = *first;
  // A first batch shorter than kBatchSize is the whole listing: 150 rows sets m_atEnd, and no more
  // is fetched. A full 200 leaves it false even if nothing follows; the next read then comes back
  // empty and ends it.
  m_atEnd = m_rows.size() < kBatchSize;
  endResetModel();
  return true;
}

void RecordListModel::clear() {
  beginResetModel();
  m_rows.clear();
  m_atEnd = true;
  m_store = nullptr;
  endResetModel();
}

bool RecordListModel::fetchBatch(QString* error) {
  if (m_atEnd || !m_store) return true;
  // The last loaded row is where the store's listing continues from.
  const StoredItem* after = m_rows.isEmpty() ? nullptr : &m_rows.last();
  auto batch = m_store->fetchListing(m_listing, after, kBatchSize);
  if (!batch) {
    // Not tried again on every scroll: the listing ends here until the next click lists anew.
    m_atEnd = true;
    if (error) *error = m_store->lastError();
    return false;
  }
  m_atEnd = batch->size() < kBatchSize;
  if (batch->isEmpty()) return true;
  // The new rows are announced as one range: with 200 loaded and 200 read, rows 200 to 399.
  beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch->size() - 1));
  m_rows.append(*batch);
  endInsertRows();
  return true;
}

bool RecordListModel::fetchAll(QString* error) {
  // Each pass either ends the listing, adds rows or fails, so the loop ends; on failure the rows
  // read so far stay.
  while (!m_atEnd)
    if (!fetchBatch(error)) return false;
  return true;
}

bool RecordListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !m_atEnd;
}

void RecordListModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid()) return;
  QString error;
  // fetchMore has no return value, so a failure goes out as a signal.
  if (!fetchBatch(&error)) Q_EMIT fetchFailed(error);
}

void RecordListModel::setRead(int index, bool read) {
  if (index < 0 || index >= m_rows.size()) return;
  m_rows[index].ifread = read;
  // Only column 0 draws the read picture, so only that cell is refreshed.
  Q_EMIT dataChanged(this->index(index, 0), this->index(index, 0), {Qt::DecorationRole});
}

void RecordListModel::setAllRead(bool read) {
  for (StoredItem& r : m_rows)
    r.ifread = read;
  if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0), {Qt::DecorationRole});
}

void RecordListModel::removeRowsAt(QList<int> indexes) {
  // Removing from the highest index down keeps the lower indexes valid. Duplicates are dropped
  // after the sort, so no row is removed twice: {2, 5, 2} becomes {5, 2}.
  std::sort(indexes.begin(), indexes.end(), std::greater<int>());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  for (int i : indexes) {
    if (i < 0 || i >= m_rows.size()) continue;
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
  }
}

void RecordListModel::setColumnCaptions(const QStringList& captions) {
  m_captions = captions;
  // Setting captions leaves columnCount unchanged, so all five sections are announced.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordListModel::setReadPictures(const QIcon& unread, const QIcon& read) {
  m_unread = unread;
  m_read = read;
}

QString RecordListModel::dateTimeText(const QVariant& value) {
  // Null stays blank; a value that does not convert to a valid date-time shows as its own text.
  if (value.isNull()) return {};
  const QDateTime t = StoreSchema::toDateTime(value);
  if (!t.isValid()) return value.toString();
  if (t.time() == QTime(0, 0)) return SystemTime::shortDate(t.date());
  return SystemTime::dateTime(t);
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 5;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const StoredItem& r = m_rows.at(index.row());
  // Column 3 holds getdate only in sub-category views; folder and trash views show the row's table
  // there instead.
  const bool subCategory = m_listing.kind == ViewKind::SubCategory;
  switch (role) {
  case Qt::DisplayRole:
  // The tool tip repeats the cell text, so a cut-off title can be read whole.
  case Qt::ToolTipRole:
    switch (index.column()) {
    case 1:
      return r.type;
    case 2:
      return r.title;
    case 3:
      return subCategory ? dateTimeText(r.getdate) : r.table;
    case 4:
      return dateTimeText(r.gettime);
    default:
      return {};
    }
  case Qt::DecorationRole:
    if (index.column() == 0) return r.ifread ? m_read : m_unread;
    return {};
  case Qt::TextAlignmentRole:
    if (index.column() > 0) return int(Qt::AlignCenter);
    return {};
  case Qt::UserRole: // the list picture: 0 unread, 1 read
    return r.ifread ? 1 : 0;
  default:
    return {};
  }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // Sections past the captions given show no text.
  if (role == Qt::DisplayRole && section >= 0 && section < m_captions.size()) return m_captions[section];
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}
