#pragma once

#include "store/recordstore.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <QStringList>

#include <optional>

// The record list: the rows of one listing, fetched from the store in batches as the view
// scrolls, so a sub-category of a million records shows its first screen at once. The
// operations on listed rows (read marks, delete, restore, folders) act on the store and on
// the rows together, each row on its own table.
class RecordListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kBatchSize = 200;

  // The list's columns; the ones after the picture are the row's sub-items 0 to 3.
  enum Column {
    PictureColumn,     // the read picture only
    TypeColumn,        // type
    TitleColumn,       // title
    DateOrTableColumn, // getdate in a sub-category view, the row's own table in folder and trash views
    GetTimeColumn,     // gettime
    ColumnCount
  };
  enum Role {
    ReadPictureRole = Qt::UserRole // the list picture: 0 unread, 1 read
  };

  explicit RecordListModel(QObject* parent = nullptr);

  // Replaces the rows by the first batch of a listing. On failure the model keeps its rows,
  // returns false and sets *error.
  bool setListing(RecordStore* store, const Listing& listing, QString* error = nullptr);
  void clear();

  // Lists the same node again in another order, from its first batch. False with *error when
  // nothing is listed or the first batch cannot be read; the rows stay as they were.
  bool sortBy(const ListingSort& sort, QString* error = nullptr);
  // The order a click on a column's header asks for: title, publish date (getdate in a
  // sub-category, the row's table in folder and trash views) or receive time; nothing for
  // the picture and type columns.
  [[nodiscard]] static std::optional<ListingKey> sortKeyOf(int column);

  [[nodiscard]] const Listing& listing() const { return m_listing; }
  // The store the rows come from; nullptr while nothing is listed.
  [[nodiscard]] RecordStore* store() const { return m_store; }
  [[nodiscard]] const StoredItem& row(int index) const { return m_rows.at(index); }
  [[nodiscard]] int loadedRows() const { return int(m_rows.size()); }

  // Reads every row still in the store, for operations on the whole list.
  bool fetchAll(QString* error = nullptr);
  // Reads the rows the list holds (at least a batch) again from the store, after others
  // changed it: rows gone from the store leave the list, new ones join it in their place and
  // changed ones show their change, while the rows that stay keep their place, so the view's
  // selection and scrolling stay with them. On failure the rows stay as they were.
  bool refresh(QString* error = nullptr);

  void setRead(int index, bool read);
  void setAllRead(bool read);
  // Removes the rows of these indexes.
  void removeRowsAt(QList<int> indexes);

  // Operations on the listed rows. Each changes the store at once and returns false with
  // *error set at the first failing statement; the rows handled before it stay changed.

  // The row's picture at once, then ifread of the records of its type and title in the
  // listing's state.
  bool markRead(int index, bool read, QString* error = nullptr);
  // Sub-category listings only: every row's picture, then ifread of every record of the
  // sub-category in the listing's state, also of those in user folders, which it never shows.
  bool markAllRead(bool read, QString* error = nullptr);
  // Deletes the rows' records as the listing's kind says (to the trash from a sub-category or
  // a folder, for good in the trash) and removes the rows. Reports each row done through
  // rowDeleted; after a failure every row stays in the list.
  bool deleteRows(const QList<int>& indexes, QString* error = nullptr);
  // Folder and trash listings: the records of the row's table with the row's title return to
  // their catalog (folder) or take tabState (trash), and the row leaves the list. A row
  // without a title restores nothing.
  bool restore(int index, RecordState tabState, QString* error = nullptr);
  // Puts the records of the rows' titles into a user folder, row by row in index order; in
  // move mode each row leaves the list before its statement runs.
  bool moveToFolder(const QList<int>& indexes, const QString& folder, bool move, QString* error = nullptr);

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
  // deleteRows has handled `done` of its rows.
  void rowDeleted(int done);

private:
  bool fetchBatch(QString* error);
  // What tells a row from the others of its listing.
  [[nodiscard]] QString rowKey(const StoredItem& row) const;
  [[nodiscard]] const QVariant& boldFont() const;

  RecordStore* m_store = nullptr;
  Listing m_listing;
  QList<StoredItem> m_rows;
  bool m_atEnd = true;
  QStringList m_captions;
  QIcon m_unread;
  QIcon m_read;
  mutable QFont m_boldBase;
  mutable QVariant m_boldFont; // the font of unread rows
};
