/*
 * A flat table model of search results that setRows replaces all at once with a model reset. Its
 * column and role numbers are checked at compile time against RecordListModel's, so code that
 * reads record-list rows can read found rows the same way. Dates are shown through
 * RecordListModel::dateTimeText.
 */
#include "reader/core/searchresultmodel.h"

#include "reader/core/recordlistmodel.h"

#include <algorithm>

// If either enum gains or moves a column, this stops the build.
static_assert(int(SearchResultModel::TypeColumn) == int(RecordListModel::TypeColumn) &&
                  int(SearchResultModel::TitleColumn) == int(RecordListModel::TitleColumn) &&
                  int(SearchResultModel::PictureColumn) == int(RecordListModel::PictureColumn) &&
                  int(SearchResultModel::ReadPictureRole) == int(RecordListModel::ReadPictureRole),
              "the preview operation reads found rows as rows of the record list");

SearchResultModel::SearchResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void SearchResultModel::setRows(QList<FoundRecord> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

void SearchResultModel::clear() {
  setRows({});
}

// Counts the found rows whose ifread is set.
int SearchResultModel::readRows() const {
  return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const FoundRecord& r) { return r.ifread; }));
}

void SearchResultModel::setReadPictures(const QIcon& unread, const QIcon& read) {
  m_unread = unread;
  m_read = read;
}

int SearchResultModel::rowCount(const QModelIndex& parent) const {
  // A valid parent gets no rows, which keeps the model flat.
  return parent.isValid() ? 0 : int(m_rows.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
  // An index past the rows, as can happen after a reset, gets no data.
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const FoundRecord& r = m_rows.at(index.row());
  // This role answers for every column, not only the picture's.
  if (role == ReadPictureRole) return r.ifread ? 1 : 0;
  if (role == Qt::DecorationRole && index.column() == PictureColumn) return r.ifread ? m_read : m_unread;
  // The title, received and folder columns are centred; the picture and type columns are not.
  if (role == Qt::TextAlignmentRole && index.column() > TypeColumn) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
  case TypeColumn:
  // The folder column shows the sub-category again.
  case FolderColumn:
    return r.type;
  case TitleColumn:
    return r.title;
  case ReceivedColumn:
    // A getdate at exactly midnight shows as the date alone.
    return RecordListModel::dateTimeText(r.getdate);
  default:
    return {};
  }
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole && section > TypeColumn) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  // The captions are indexed by Column, so their order must follow the enum.
  static const QString captions[ColumnCount] = {QStringLiteral("!"), QStringLiteral("@"), QStringLiteral("标题"),
                                                QStringLiteral("接收时间"), QStringLiteral("文件夹")};
  return section >= 0 && section < ColumnCount ? captions[section] : QVariant();
}
