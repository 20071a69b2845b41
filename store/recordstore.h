#pragma once

#include "store/listing.h"
#include "store/storeconnection.h"
#include "store/storeditem.h"
#include "store/storeupkeep.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Every statement of the reader on the local store. The store is shared with the agent,
// which inserts rows through its own connection at any time: no statement here keeps a
// read open after it returns, so a later write of ours never meets a stale snapshot, and
// a store busy with the agent's write is waited for, never reported.
//
// Text values are always bound; table names come from Catalog.ini or from a row's bigtype
// and are quoted as identifiers.
class RecordStore {
public:
  explicit RecordStore(const QString& storeFile);
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // The connection opens at the first statement; this opens it now.
  bool open();
  [[nodiscard]] const QString& fileName() const { return m_store.path(); }
  [[nodiscard]] QString lastError() const { return m_lastError; }
  // Whether the last failure was that the store's server could not be reached: it went away,
  // the network to it did, or the connection string names none that answers. Statements then
  // fail at once with the same error, without trying the server, until reconnect(); a window
  // does not wait on each of them, and whoever watches the server says when to try again.
  [[nodiscard]] bool unreachable() const { return m_unreachable; }
  // Forgets the connection and the failure: the next statement connects afresh.
  void reconnect();

  // Number of rows of a listing and how many of them are read. Taken from the counts the
  // store keeps when every table of the listing has them, else counted from the rows.
  [[nodiscard]] std::optional<ListingCount> countListing(const Listing& listing);
  // Rows and read rows of a catalog table in no user folder in one state, every sub-category;
  // with the filter's keywords, only the rows holding them (as a listing counts them).
  [[nodiscard]] std::optional<ListingCount> countCatalog(const QString& table, RecordState state,
                                                         const QString& titleKeyword = {},
                                                         const QString& contentKeyword = {});

  // The counts and title indexes the store keeps for these catalog tables: how many builds
  // they still need, and building them (see StoreUpkeep).
  [[nodiscard]] int pendingUpkeep(const QStringList& tables);
  bool buildUpkeep(const QStringList& tables, const StoreUpkeep::Progress& progress = {});
  // Up to limit rows of a listing, newest gettime first, continuing after `after` (nothing: from the start).
  // A row holds table (the catalog's table, or the row's bigtype in folder and trash views),
  // type, title, getdate, gettime, ifread, and in sub-category views the id.
  [[nodiscard]] std::optional<QList<StoredItem>> fetchListing(const Listing& listing, const StoredItem* after,
                                                              int limit);
  // The listing statement itself with its values written in, for tools that run it elsewhere,
  // in the SQL of a store file or of the store's database that dialect names.
  [[nodiscard]] static QString listingSqlForDisplay(const Listing& listing, int limit,
                                                    const StoreDialect& dialect = StoreDialect::sqlite());

  // The first record of table with this type and title. Nothing with lastError() empty: no such record.
  // It holds bigtype, type, title, content, getdate, gettime, state, the found picture
  // addresses (himage), ifread and folder.
  [[nodiscard]] std::optional<StoredItem> fetchRecord(const QString& table, const QString& type, const QString& title);

  // Read marks.
  bool setRead(const QString& table, const QString& type, const QString& title, RecordState state, bool read);
  bool setAllRead(const QString& table, const QString& type, RecordState state, bool read);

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
  bool restoreFromTrash(const QString& table, const QString& title, RecordState state);

  // Puts every record of table with this title into a user folder.
  bool moveToFolder(const QString& table, const QString& title, const QString& folder);

  [[nodiscard]] bool tableExists(const QString& table);

private:
  bool run(const QString& sql, const QVariantList& values, QList<QVariantList>* rows = nullptr);
  // Runs a statement and hands each row to readRow as it comes; restart is called before
  // every attempt (a busy store is tried again), so a caller starts its result afresh.
  bool run(const QString& sql, const QVariantList& values, const std::function<void()>& restart,
           const std::function<void(const QSqlQuery&)>& readRow);
  std::optional<QStringList> existingTables(const QStringList& tables);
  // The table as the store spells it; empty when there is none (or on failure: see m_lastError).
  QString storedName(const QString& table);
  std::optional<ListingCount> keptCount(const QString& where, const QVariantList& values, bool folderView,
                                        bool trashView);

  StoreConnection m_store;
  QString m_lastError;
  bool m_unreachable = false;
};
