/*
 * Exercises CollectionStore against a store file inside a fresh TestInstall, opening a new store
 * through connectionString() in each test. The tests cover id allocation with GetNextId, and the
 * creation of missing catalog tables modelled on the "新闻" table. They also check that items are
 * stored verbatim, including the three picture column groups, that incomplete items and inserts
 * into unknown tables are refused, and that a missing store file is reported rather than created.
 * Each check reads the stored rows back with plain SQL on store.database().
 */
#include "agent/collection/collectionstore.h"
#include "platform/connectionstring.h"
#include "shared/storecolumns.h"
#include "tests/common/testsupport.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

class CollectionStoreTest : public ::testing::Test {
protected:
  // A fatal failure here keeps gtest from running the test body, so no test works on a half-made
  // install.
  void SetUp() override { ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString(); }
  // Every test uses the same store file name inside its own install; only the missing-file test
  // points at a name that does not exist.
  QString connectionString() const { return ConnectionString::forLocalStore(m_install.path("tremcollection.dat")); }

  // The item goes to the "新闻" table with non-empty page text and content, because InsertItem
  // refuses an item missing either. Its three picture addresses default to empty.
  static CollectedItem item(const QString& title, std::array<QString, 3> images = {}) {
    CollectedItem it;
    it.table = QStringLiteral("新闻");
    it.atype = QStringLiteral("国内新闻");
    it.title = title;
    it.pageText = QStringLiteral("page text");
    it.content = QStringLiteral("<p>content</p>");
    it.images = images;
    return it;
  }

  TestInstall m_install;
};

TEST_F(CollectionStoreTest, NextIdIsOneAboveTheLargest) {
  CollectionStore store(connectionString());
  ASSERT_TRUE(store.isOpen()) << store.lastError().toStdString();
  EXPECT_EQ(store.GetNextId(QStringLiteral("新闻")), 1);
  ASSERT_TRUE(store.InsertItem(item("a"), {}, {}));
  ASSERT_TRUE(store.InsertItem(item("b"), {}, {}));
  // Two inserts into an empty table were given ids 1 and 2, so the next id is 3.
  EXPECT_EQ(store.GetNextId(QStringLiteral("新闻")), 3);
  // Ids handed out by the store follow what GetNextId promised.
  QSqlQuery q(store.database());
  // Reads back the row of the second insert to confirm it actually received id 2.
  ASSERT_TRUE(q.exec(QStringLiteral("select id from \"新闻\" where title='b'")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), 2);
}

TEST_F(CollectionStoreTest, MissingCatalogTableIsCreatedLikeTheTemplate) {
  CollectionStore store(connectionString());
  // The blank and the embedded double quotes force both table creation and Store::quoteIdentifier
  // to escape the name correctly.
  const QString catalog = QStringLiteral("体育 \"新闻\"");
  // Asking for an id of an unknown catalog creates its table and still answers 1.
  EXPECT_EQ(store.GetNextId(catalog), 1);
  QSqlQuery q(store.database());
  auto columnsOf = [&](const QString& table) {
    QStringList cols;
    EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Store::quoteIdentifier(table))));
    while (q.next())
      cols << QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                       q.value(5).toString());
    return cols;
  };
  EXPECT_EQ(columnsOf(catalog), columnsOf(QStringLiteral("新闻")));
  ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(Store::quoteIdentifier(catalog))));
  int indexes = 0;
  while (q.next())
    ++indexes;
  // The hard-coded count of four indexes is what the newly created table must carry.
  EXPECT_EQ(indexes, 4);

  CollectedItem it = item("x");
  it.table = catalog;
  ASSERT_TRUE(store.InsertItem(it, {}, {})) << store.lastError().toStdString();
  // In SQLite "folder is null" yields 1 or 0, so the NULL check can be read as an integer.
  ASSERT_TRUE(q.exec(QStringLiteral("select id, ifread, folder is null from %1").arg(Store::quoteIdentifier(catalog))));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);
  EXPECT_EQ(q.value(1).toInt(), 0);
  EXPECT_EQ(q.value(2).toInt(), 1);
  // After one row with id 1, the next id for the created table is 2.
  EXPECT_EQ(store.GetNextId(catalog), 2);
}

TEST_F(CollectionStoreTest, WithoutTemplateTheRunStillStartsAtOne) {
  {
    CollectionStore store(connectionString());
    QSqlQuery q(store.database());
    ASSERT_TRUE(q.exec(QStringLiteral("drop table \"新闻\"")));
  }
  CollectionStore store(connectionString());
  // With no template to copy, GetNextId for a missing catalog still returns 1.
  EXPECT_EQ(store.GetNextId(QStringLiteral("体育")), 1);
  // The default item targets the dropped table, so the insert must fail.
  EXPECT_FALSE(store.InsertItem(item("x"), {}, {}));
}

TEST_F(CollectionStoreTest, StoresItemExactlyAsCollected) {
  CollectionStore store(connectionString());
  // A fixed clock makes the getdate and gettime columns predictable.
  store.setClock([] { return QDateTime(QDate(2005, 5, 1), QTime(13, 14, 15)); });
  CollectedItem it =
      item(QStringLiteral("It's \"quoted\" 标题'; drop table 新闻; --"), {QStringLiteral("http://h/p/a.jpg"), {}, {}});
  it.content = QStringLiteral("<p>O'Neil said \"hi\"</p>");
  ASSERT_TRUE(store.InsertItem(it, {}, {}));
  QSqlQuery q(store.database());
  ASSERT_TRUE(q.exec(QStringLiteral("select * from \"新闻\"")) && q.next());
  const QSqlRecord r = q.record();
  EXPECT_EQ(r.value("bigtype").toString(), QStringLiteral("新闻"));
  EXPECT_EQ(r.value("type").toString(), QStringLiteral("国内新闻"));
  EXPECT_EQ(r.value("title").toString(), it.title);
  EXPECT_EQ(r.value("content").toString(), it.content);
  EXPECT_EQ(r.value("state").toString(), QStringLiteral("未入库"));
  EXPECT_EQ(r.value("getdate").toString(), QStringLiteral("2005-05-01"));
  EXPECT_EQ(r.value("gettime").toString(), QStringLiteral("2005-05-01 13:14:15"));
  // gettime must parse back with Store::toDateTime to the exact moment the clock gave.
  EXPECT_EQ(Store::toDateTime(r.value("gettime")), QDateTime(QDate(2005, 5, 1), QTime(13, 14, 15)));
  // One picture: only the first entries are filled; without downloading, as found.
  EXPECT_EQ(r.value("image1").toString(), QStringLiteral("http://h/p/a.jpg"));
  EXPECT_EQ(r.value("Himage1").toString(), QStringLiteral("http://h/p/a.jpg"));
  EXPECT_EQ(r.value("Limage1").toString(), QString());
  // Unused picture slots hold empty strings rather than NULL.
  for (const char* col : {"image2", "image3", "Himage2", "Himage3", "Limage2", "Limage3"}) {
    EXPECT_FALSE(r.value(col).isNull()) << col;
    EXPECT_EQ(r.value(col).toString(), QString()) << col;
  }
  EXPECT_EQ(r.value("ifread").toInt(), 0);
  EXPECT_TRUE(r.value("folder").isNull());
}

TEST_F(CollectionStoreTest, DownloadingNamesPicturesInTheDirectoryAndUnderThePrefix) {
  CollectionStore store(connectionString());
  const QString dir = QStringLiteral("/data/DownloadFiles/新闻/20050501");
  const QString prefix = QStringLiteral("http://up.example/新闻/20050501");
  // The third address ends in "../" and so yields no usable file name.
  ASSERT_TRUE(store.InsertItem(
      item("t", {QStringLiteral("http://h/p/a.jpg"), QStringLiteral("b.gif"), QStringLiteral("http://h/p/../")}), dir,
      prefix));
  QSqlQuery q(store.database());
  ASSERT_TRUE(q.exec(QStringLiteral("select image1,image2,image3,Limage1,Limage2,Limage3,Himage3 from \"新闻\"")));
  ASSERT_TRUE(q.next());
  // The image column gets the prefix plus "/" plus the file name, while the Limage column gets the
  // directory plus "/" plus the same name.
  EXPECT_EQ(q.value(0).toString(), prefix + QStringLiteral("/a.jpg"));
  // An address without "/" is its own file name.
  EXPECT_EQ(q.value(1).toString(), prefix + QStringLiteral("/b.gif"));
  EXPECT_EQ(q.value(3).toString(), dir + QStringLiteral("/a.jpg"));
  EXPECT_EQ(q.value(4).toString(), dir + QStringLiteral("/b.gif"));
  // An address with no usable file name is not copied and keeps the address as found.
  EXPECT_EQ(q.value(2).toString(), QStringLiteral("http://h/p/../"));
  EXPECT_EQ(q.value(5).toString(), QString());
  EXPECT_EQ(q.value(6).toString(), QStringLiteral("http://h/p/../"));
}

TEST_F(CollectionStoreTest, ImageFileNamesNeverLeaveTheDirectory) {
  // Each address is paired with the name imageFileName must give. Here a query stays in the name,
  // while any backslash traversal, trailing slash or dot-only name yields an empty name.
  const std::vector<std::pair<QString, QString>> cases = {
      {"http://h/a/b.jpg", "b.jpg"},
      {"b.jpg", "b.jpg"},
      {"http://h/a/b.jpg?x=1", "b.jpg?x=1"},
      {"http://h/a/", ""},
      {"http://h/a/..", ""},
      {"..", ""},
      {".", ""},
      {"http://h/a\\..\\..\\x.jpg", ""},
      {"", ""},
  };
  for (const auto& [address, name] : cases)
    EXPECT_EQ(CollectionStore::imageFileName(address), name) << address.toStdString();
}

TEST_F(CollectionStoreTest, NothingStoredWithoutPageTextOrContent) {
  CollectionStore store(connectionString());
  CollectedItem noContent = item("a");
  noContent.content.clear();
  CollectedItem noText = item("b");
  noText.pageText.clear();
  EXPECT_FALSE(store.InsertItem(noContent, {}, {}));
  EXPECT_FALSE(store.InsertItem(noText, {}, {}));
  // Neither refused item used up an id.
  EXPECT_EQ(store.GetNextId(QStringLiteral("新闻")), 1);
}

TEST_F(CollectionStoreTest, InsertIntoMissingTableIsSwallowed) {
  CollectionStore store(connectionString());
  CollectedItem it = item("a");
  it.table = QStringLiteral("nowhere");
  // An unknown table is not created by InsertItem: the insert fails and leaves a message in
  // lastError.
  EXPECT_FALSE(store.InsertItem(it, {}, {}));
  EXPECT_FALSE(store.lastError().isEmpty());
  // The failure does not spoil the store; the next valid insert still succeeds.
  EXPECT_TRUE(store.InsertItem(item("b"), {}, {}));
}

TEST_F(CollectionStoreTest, MissingStoreFileIsReportedNotCreated) {
  CollectionStore store(ConnectionString::forLocalStore(m_install.path("nothere.dat")));
  EXPECT_FALSE(store.isOpen());
  EXPECT_FALSE(store.lastError().isEmpty());
  // Even without a database, GetNextId falls back to 1.
  EXPECT_EQ(store.GetNextId(QStringLiteral("新闻")), 1);
  // Opening must not create the missing file as a side effect.
  EXPECT_FALSE(QFile::exists(m_install.path("nothere.dat")));
}

} // namespace
