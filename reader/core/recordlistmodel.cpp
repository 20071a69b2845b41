/*
 * Shows a listing of stored records as a table model that fetches them from a RecordStore in
 * batches of kBatchSize, continuing after the last row held when the view asks for more.
 * setListing and sortBy replace the rows and the listing that later calls act on, and fetchBatch,
 * fetchAll and fetchMore extend those rows. The marking, deleting, restoring and moving calls
 * change the store and the held rows together, so the view updates without listing again. data
 * formats the store's own date texts directly and other values through the system's formats.
 */
#include "reader/core/recordlistmodel.h"

#include "shared/plaintext.h"
#include "shared/systemtime.h"
#include "store/storeschema.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

// data is const, so the cached font is filled here on first use. A default QFont takes the
// application's font, so bold is that font made bold. m_boldBase only tells when to make it again.
const QVariant& RecordListModel::boldFont() const {
  // Made once for every row, and again only when the application's font changes.
  const QFont font = QGuiApplication::font();
  if (!m_boldFont.isValid() || font != m_boldBase) {
    m_boldBase = font;
    QFont bold;
    bold.setBold(true);
    m_boldFont = bold;
  }
  return m_boldFont;
}

bool RecordListModel::setListing(RecordStore* store, const Listing& listing, QString* error) {
  auto first = store->fetchListing(listing, nullptr, kBatchSize);
  // On failure the old rows and listing stay as they were, and only error is set.
  if (!first) {
    if (error) *error = store->lastError();
    return false;
  }
  beginResetModel();
  m_store = store;
  m_listing = listing;
  m_rows = *first;
  // A first batch shorter than kBatchSize means the listing is complete. Exactly kBatchSize rows
  // leaves one more fetch, which may come back empty.
  m_atEnd = m_rows.size() < kBatchSize;
  endResetModel();
  return true;
}

bool RecordListModel::sortBy(const ListingSort& sort, QString* error) {
  if (!m_store) {
    if (error) *error = QStringLiteral("nothing listed");
    return false;
  }
  // Sorting lists again from the start rather than reordering the held rows, since rows not yet
  // fetched may belong among them.
  Listing sorted = m_listing;
  sorted.sort = sort;
  return setListing(m_store, sorted, error);
}

std::optional<ListingKey> RecordListModel::sortKeyOf(int column) {
  switch (column) {
  case TitleColumn:
    return ListingKey::Title;
  case DateOrTableColumn:
    return ListingKey::Published;
  case GetTimeColumn:
    return ListingKey::Received;
  default:
    return std::nullopt;
  }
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
  // The last row held is the point the store continues after. With no rows, the store starts from
  // the beginning.
  const StoredItem* after = m_rows.isEmpty() ? nullptr : &m_rows.last();
  auto batch = m_store->fetchListing(m_listing, after, kBatchSize);
  if (!batch) {
    // Not tried again on every scroll: the listing ends here until the next click lists anew.
    m_atEnd = true;
    if (error) *error = m_store->lastError();
    return false;
  }
  m_atEnd = batch->size() < kBatchSize;
  // An empty batch inserts nothing, because beginInsertRows needs first no greater than last.
  if (batch->isEmpty()) return true;
  beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch->size() - 1));
  m_rows.append(std::move(*batch));
  endInsertRows();
  return true;
}

bool RecordListModel::fetchAll(QString* error) {
  // Stops at the first failure. fetchBatch has then set m_atEnd, so a later call returns true at
  // once.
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
  // The view's call has no return value, so a failure is reported through fetchFailed.
  if (!fetchBatch(&error)) Q_EMIT fetchFailed(error);
}

void RecordListModel::setRead(int index, bool read) {
  if (index < 0 || index >= m_rows.size()) return;
  m_rows[index].ifread = read;
  // Only the picture and the bold font depend on the read flag, so only those roles are announced.
  Q_EMIT dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1), {Qt::DecorationRole, Qt::FontRole});
}

void RecordListModel::setAllRead(bool read) {
  for (StoredItem& r : m_rows)
    r.ifread = read;
  if (!m_rows.isEmpty())
    Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1), {Qt::DecorationRole, Qt::FontRole});
}

void RecordListModel::removeRowsAt(QList<int> indexes) {
  // Removing from the highest index down keeps the lower indexes valid; e.g. {2, 5, 2} becomes {5,
  // 2}, and row 5 goes before row 2.
  std::sort(indexes.begin(), indexes.end(), std::greater<int>());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  for (int i : indexes) {
    if (i < 0 || i >= m_rows.size()) continue;
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
  }
}

// Operations on listed rows act on the listing that produced them.
bool RecordListModel::markRead(int index, bool read, QString* error) {
  // Out of range, or with nothing listed, it changes nothing and reports success. The listing's
  // state, not a state of the row, is passed to the store.
  if (index < 0 || index >= m_rows.size() || !m_store) return true;
  setRead(index, read);
  const StoredItem& row = m_rows.at(index);
  const Listing& l = m_listing;
  const bool ok = m_store->setRead(row.table, row.type, row.title, l.state, read);
  if (!ok && error) *error = m_store->lastError();
  return ok;
}

bool RecordListModel::markAllRead(bool read, QString* error) {
  const Listing& l = m_listing;
  // Only a sub-category listing with a table marks every row. Any other listing returns true
  // without a change.
  if (l.kind != ViewKind::SubCategory || l.table.isEmpty() || !m_store) return true;
  setAllRead(read);
  const bool ok = m_store->setAllRead(l.table, l.nodeText, l.state, read);
  if (!ok && error) *error = m_store->lastError();
  return ok;
}

bool RecordListModel::deleteRows(const QList<int>& indexes, QString* error) {
  if (!m_store) return true;
  const Listing& l = m_listing;
  int done = 0;
  // Rows go to the store one at a time. rowDeleted carries the count so far (1, 2, 3 and on), and
  // removeRowsAt runs only once every row has succeeded.
  for (int r : indexes) {
    if (r < 0 || r >= m_rows.size()) continue;
    const StoredItem& row = m_rows.at(r);
    bool ok = false;
    // The listing's kind picks the store call: rows of a sub-category or a folder go to the trash,
    // and rows of the trash are deleted.
    switch (l.kind) {
    case ViewKind::SubCategory:
      ok = m_store->trashFromSubCategory(row.table, l.nodeText, row.title);
      break;
    case ViewKind::Folder:
      ok = m_store->trashFromFolder(row.table, l.nodeText, row.title);
      break;
    case ViewKind::Trash:
      ok = m_store->deleteFromTrash(row.table, row.title);
      break;
    }
    if (!ok) {
      if (error) *error = m_store->lastError();
      return false;
    }
    Q_EMIT rowDeleted(++done);
  }
  removeRowsAt(indexes);
  return true;
}

bool RecordListModel::restore(int index, RecordState tabState, QString* error) {
  const Listing& l = m_listing;
  // A sub-category row has nothing to restore from, so nothing happens. A folder row goes back
  // through restoreFromFolder, and a trash row through restoreFromTrash with tabState.
  if (l.kind == ViewKind::SubCategory || index < 0 || index >= m_rows.size() || !m_store) return true;
  const StoredItem row = m_rows.at(index);
  if (row.title.isEmpty()) return true;
  const bool ok = l.kind == ViewKind::Folder ? m_store->restoreFromFolder(row.table, row.title)
                                             : m_store->restoreFromTrash(row.table, row.title, tabState);
  if (!ok) {
    if (error) *error = m_store->lastError();
    return false;
  }
  removeRowsAt({index});
  return true;
}

bool RecordListModel::moveToFolder(const QList<int>& indexes, const QString& folder, bool move, QString* error) {
  if (!m_store) return true;
  QList<int> rows = indexes;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  int removed = 0;
  for (int r : rows) {
    // Rows are taken in ascending order, and each removal shifts later rows up by one. So moving
    // rows 2 and 5 removes row 2 first, then finds the old row 5 at index 4.
    const int at = r - removed;
    if (at < 0 || at >= m_rows.size()) continue;
    // This is a copy, because with move set the row leaves m_rows before the store call reads its
    // table and title.
    const StoredItem row = m_rows.at(at);
    if (move) {
      removeRowsAt({at});
      ++removed;
    }
    if (!m_store->moveToFolder(row.table, row.title, folder)) {
      if (error) *error = m_store->lastError();
      return false;
    }
  }
  return true;
}

void RecordListModel::setColumnCaptions(const QStringList& captions) {
  m_captions = captions;
  // columnCount() is always ColumnCount, however many captions were given.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordListModel::setReadPictures(const QIcon& unread, const QIcon& read) {
  m_unread = unread;
  m_read = read;
}

namespace {

// The value of n digits of s from `at`; -1 unless they are all digits.
int digits(QStringView s, qsizetype at, qsizetype n) {
  int v = 0;
  for (qsizetype i = at; i < at + n; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    // Callers read at most four digits, so v stays far inside the range of int.
    v = v * 10 + (c - u'0');
  }
  return v;
}

// The texts of the forms the store writes ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"), made from
// their digits: a screen of rows shows a hundred of them, and reading each as a local
// date-time first costs more than drawing it. Nothing for any other text.
std::optional<QString> storedFormText(const QString& s) {
  // Only lengths 10 and 19 are taken, then the separators are checked. The output is
  // year/month/day with month, day and hour unpadded; e.g. "2020-03-05 07:08:09" becomes "2020/3/5
  // 7:08:09".
  if (s.size() != 10 && s.size() != 19) return std::nullopt;
  if (s[4] != u'-' || s[7] != u'-') return std::nullopt;
  // A non-digit makes digits return -1, which QDate and QTime reject as invalid.
  const QDate date(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
  if (!date.isValid() || date.year() < 1) return std::nullopt;
  QTime time(0, 0);
  if (s.size() == 19) {
    if (s[10] != u' ' || s[13] != u':' || s[16] != u':') return std::nullopt;
    time = QTime(digits(s, 11, 2), digits(s, 14, 2), digits(s, 17, 2));
    if (!time.isValid()) return std::nullopt;
  }
  QString text = QString::number(date.year()).rightJustified(4, u'0') + u'/' + QString::number(date.month()) + u'/' +
                 QString::number(date.day());
  // Midnight shows the date alone, the same rule dateTimeText applies to other values, so "...
  // 00:00:00" looks like a plain date.
  if (time == QTime(0, 0)) return text;
  text += u' ' + QString::number(time.hour()) + u':';
  if (time.minute() < 10) text += u'0';
  text += QString::number(time.minute()) + u':';
  if (time.second() < 10) text += u'0';
  text += QString::number(time.second());
  return text;
}

} // namespace

QString RecordListModel::dateTimeText(const QVariant& value) {
  if (value.isNull()) return {};
  if (value.typeId() == QMetaType::QString) {
    if (auto text = storedFormText(value.toString())) return *text;
  }
  // Other values are read through StoreSchema::toDateTime. A value it cannot read is shown as its
  // own text.
  const QDateTime t = StoreSchema::toDateTime(value);
  if (!t.isValid()) return value.toString();
  if (t.time() == QTime(0, 0)) return SystemTime::shortDate(t.date());
  return SystemTime::dateTime(t);
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  // A row past the end, e.g. from an index kept over a reset, shows nothing.
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const StoredItem& r = m_rows.at(index.row());
  const bool subCategory = m_listing.kind == ViewKind::SubCategory;
  switch (role) {
  case Qt::ToolTipRole:
    // A tip guesses rich text; a collected title is shown as written.
    return PlainText::escaped(data(index, Qt::DisplayRole).toString());
  case Qt::DisplayRole:
    switch (index.column()) {
    case TypeColumn:
      return r.type;
    case TitleColumn:
      return r.title;
    case DateOrTableColumn:
      // The third column shows the publication date in a sub-category listing and the table name
      // in every other listing.
      return subCategory ? dateTimeText(r.getdate) : r.table;
    case GetTimeColumn:
      return dateTimeText(r.gettime);
    default:
      return {};
    }
  case Qt::DecorationRole:
    if (index.column() == PictureColumn) return r.ifread ? m_read : m_unread;
    return {};
  case Qt::TextAlignmentRole:
    // Every text column is centred. The picture column keeps the view's default alignment.
    if (index.column() != PictureColumn) return int(Qt::AlignCenter);
    return {};
  case Qt::FontRole:
    // Unread rows stand out in bold, as in a mail reader.
    if (!r.ifread) return boldFont();
    return {};
  case ReadPictureRole:
    // 0 for unread and 1 for read, the same indexes as ReaderPictures::list.
    return r.ifread ? 1 : 0;
  default:
    return {};
  }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // A section without a caption shows an empty header.
  if (role == Qt::DisplayRole && section >= 0 && section < m_captions.size()) return m_captions[section];
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}
