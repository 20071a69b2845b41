#pragma once

#include "store/recordsearch.h"

#include <QAbstractTableModel>
#include <QIcon>

// The rows a search found, in the order the store gave them. The columns after the picture
// are the row's sub-items: sub-category, title, receiving day and, once more, the sub-category
// (shown under "文件夹"). The main window's preview operation reads a found row by the same
// columns and picture role as a row of its own list.
class SearchResultModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { PictureColumn, TypeColumn, TitleColumn, ReceivedColumn, FolderColumn, ColumnCount };
  enum Role {
    ReadPictureRole = Qt::UserRole // the list picture: 0 unread, 1 read
  };

  explicit SearchResultModel(QObject* parent = nullptr);

  void setRows(QList<FoundRecord> rows);
  void clear();
  [[nodiscard]] const FoundRecord& row(int index) const { return m_rows.at(index); }
  [[nodiscard]] int readRows() const;
  void setReadPictures(const QIcon& unread, const QIcon& read);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  QList<FoundRecord> m_rows;
  QIcon m_unread;
  QIcon m_read;
};
