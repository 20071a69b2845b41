#pragma once

#include "store/recordstore.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

// The record list: the rows of one listing, fetched from the store in batches as the view
// scrolls, so a sub-category of a million records shows its first screen at once.
//
// Columns: 0 the read picture only, 1 type, 2 title, 3 getdate (sub-category view) or the
// row's table (folder and trash views), 4 gettime.
class RecordListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kBatchSize = 200;

  explicit RecordListModel(QObject* parent = nullptr);

  // Replaces the rows by the first batch of a listing. On failure the model keeps its rows,
  // returns false and sets *error.
  bool setListing(RecordStore* store, const Listing& listing, QString* error = nullptr);
  void clear();

  [[nodiscard]] const Listing& listing() const { return m_listing; }
  [[nodiscard]] const StoredItem& row(int index) const { return m_rows.at(index); }
  [[nodiscard]] int loadedRows() const { return int(m_rows.size()); }

  // Reads every row still in the store, for operations on the whole list.
  bool fetchAll(QString* error = nullptr);

  void setRead(int index, bool read);
  void setAllRead(bool read);
  // Removes the rows of these indexes.
  void removeRowsAt(QList<int> indexes);

  void setColumnCaptions(const QStringList& captions);
  void setReadPictures(const QIcon& unread, const QIcon& read);

  // A date-time as the list shows it: the short date, a blank and the long time, the time
  // left out at exactly midnight (so a day alone shows as a date).
  [[nodiscard]] static QString dateTimeText(const QVariant& value);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
  // A batch after the first could not be read; the list stays as it is.
  void fetchFailed(const QString& error);

private:
  bool fetchBatch(QString* error);

  RecordStore* m_store = nullptr;
  Listing m_listing;
  QList<StoredItem> m_rows;
  bool m_atEnd = true;
  QStringList m_captions;
  QIcon m_unread;
  QIcon m_read;
};
