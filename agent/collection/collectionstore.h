#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// What the run hands to the store for one article.
struct CollectedItem {
  QString table; // the site's InsertTable, also written into bigtype
  QString atype; // sub-category
  QString title; // text of the link that led to the article
  QString pageText;
  QString content;               // HTML fragment
  std::array<QString, 3> images; // addresses of the first three accepted pictures, "" where none
};

// The collection engine's access to the local store: one object per catalog run, opened
// when the run begins and released when it ends.
class CollectionStore {
public:
  // Opens the store named by a connection string of the suite
  // ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;...").
  explicit CollectionStore(const QString& connectionString);
  ~CollectionStore();
  CollectionStore(const CollectionStore&) = delete;
  CollectionStore& operator=(const CollectionStore&) = delete;

  [[nodiscard]] bool isOpen() const;
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // The id the next row inserted into the catalog's table will get. A catalog whose table
  // does not exist yet gets an empty copy of the template table, and 1.
  [[nodiscard]] int GetNextId(const QString& catalog);

  // Stores one item with state "未入库". Nothing is stored unless both the page text and the
  // content are non-empty; a failing insert is swallowed (the run goes on), and reported
  // through the result and lastError() for callers that count.
  bool InsertItem(const CollectedItem& item, const QString& downloadDir, const QString& uploadPrefix);

  // The file name a picture address is stored under in the download directory: the part
  // after the last "/", or the whole address when it has none. Empty when that name could
  // leave the directory (empty, ".", "..", or holding a separator).
  [[nodiscard]] static QString imageFileName(const QString& address);

  // Creates table as an empty copy of the template table: same column definitions,
  // defaults and indexes. False when the template is missing or the statement fails.
  bool createTableLike(const QString& table, const QString& templateTable);

  // The clock of adate and anow (tests fix it).
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

  [[nodiscard]] QSqlDatabase database() const { return m_db; }

private:
  bool tableExists(const QString& table);
  std::optional<int> selectNextId(const QString& catalog);

  QString m_connectionName;
  QSqlDatabase m_db;
  QString m_lastError;
  std::function<QDateTime()> m_clock;
};
