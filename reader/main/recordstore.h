#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// What the record list shows (the view kinds of the reader).
enum class ViewKind {
  SubCategory = 1, // one sub-category of one catalog table, outside user folders, one state
  Folder = 2,      // one user folder, from every catalog table, one state
  Trash = 3        // state "删除", from every catalog table
};

// The listing statement of one tree node.
struct Listing {
  ViewKind kind = ViewKind::SubCategory;
  QString table;      // SubCategory: the catalog's table
  QString nodeText;   // SubCategory: the sub-category (type); Folder: the folder name
  QString state;      // the tab caption, or "删除" for the trash
  QStringList tables; // Folder and Trash: the catalog tables, in key order
};

// One row of the record list.
struct ListRow {
  QString table; // the row's own table: the catalog's table, or the row's bigtype in folder and trash views
  QString type;
  QString title;
  QVariant getdate;
  QVariant gettime;
  bool ifread = false;
  qint64 id = 0; // sub-category views only: the key that continues the listing after this row
};

struct ListingCount {
  int rows = 0;
  int read = 0;
};

// One record as the page and the preview need it.
struct StoredRecord {
  QString bigtype;
  QString type;
  QString title;
  QString content;
  QVariant getdate;
  QVariant gettime;
  QString state;
  QString himage[3];
  bool ifread = false;
  QVariant folder;
};

// Every statement of the reader on the local store. The store is shared with the agent,
// which inserts rows through its own connection at any time: no statement here keeps a
// read open after it returns, so a later write of ours never meets a stale snapshot, and
// a store busy with the agent's write is waited for, never reported.
//
// Text values are always bound; table names come from Catalog.ini or from a row's bigtype
// and are quoted as identifiers.
class RecordStore {
public:
  explicit RecordStore(QString storeFile);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // The connection opens at the first statement; this opens it now.
  bool open();
  [[nodiscard]] QSqlDatabase database();
  [[nodiscard]] const QString& fileName() const { return m_file; }
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // Number of rows of a listing and how many of them are read.
  [[nodiscard]] std::optional<ListingCount> countListing(const Listing& listing);
  // Up to limit rows of a listing, newest gettime first, continuing after `after` (nothing: from the start).
  [[nodiscard]] std::optional<QList<ListRow>> fetchListing(const Listing& listing, const ListRow* after, int limit);
  // The listing statement itself with its values written in, for tools that run it elsewhere.
  [[nodiscard]] static QString listingSqlForDisplay(const Listing& listing, int limit);

  // The first record of table with this type and title. Nothing with lastError() empty: no such record.
  [[nodiscard]] std::optional<StoredRecord> fetchRecord(const QString& table, const QString& type,
                                                        const QString& title);

  // Read marks.
  bool setRead(const QString& table, const QString& type, const QString& title, const QString& state, bool read);
  bool setAllRead(const QString& table, const QString& type, const QString& state, bool read);

  // Delete from a sub-category view: every record of that sub-category and title goes to the trash.
  bool trashFromSubCategory(const QString& table, const QString& type, const QString& title);
  // Delete from a folder view: the folder's records of that title go to the trash, keeping their folder.
  bool trashFromFolder(const QString& table, const QString& folder, const QString& title);
  // Delete in the trash: the records of that title are removed for good.
  bool deleteFromTrash(const QString& table, const QString& title);

  // Restore from a folder: every record of table with that title returns to its catalog,
  // whatever folder it is in; the title alone names what is restored.
  bool restoreFromFolder(const QString& table, const QString& title);
  // Restore from the trash: every record of table with that title takes the given state
  // (the selected tab's); the title alone names what is restored.
  bool restoreFromTrash(const QString& table, const QString& title, const QString& state);

  // Puts every record of table with this title into a user folder.
  bool moveToFolder(const QString& table, const QString& title, const QString& folder);

  [[nodiscard]] bool tableExists(const QString& table);

private:
  bool run(const QString& sql, const QVariantList& values, QList<QVariantList>* rows = nullptr);
  std::optional<QStringList> existingTables(const QStringList& tables);

  QString m_file;
  QString m_connectionName;
  QSqlDatabase m_db;
  QString m_lastError;
};
