#include "store/collectionstore.h"
#include "store/recordstore.h"
#include "tests/common/testsupport.h"
#include "tests/store/storebackend.h"
#include "tests/store/storeprobe.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CollectionStoreTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString(); }
  QString storeFile() const { return StoreBackend::storeOf(m_install); }

  static StoredItem item(const QString& title) {
    StoredItem it;
    it.table = QStringLiteral("新闻");
    it.bigtype = QStringLiteral("新闻");
    it.type = QStringLiteral("国内新闻");
    it.title = title;
    it.content = QStringLiteral("<p>content</p>");
    return it;
  }

  TestInstall m_install;
};

TEST_F(CollectionStoreTest, NextIdIsOneAboveTheLargest) {
  CollectionStore store(storeFile());
  ASSERT_TRUE(store.isOpen()) << store.lastError().toStdString();
  EXPECT_EQ(store.GetNextId(QStringLiteral("新闻")), 1);
  ASSERT_TRUE(store.InsertItem(item("a")));
  ASSERT_TRUE(store.InsertItem(item("b")));
  EXPECT_EQ(store.GetNextId(QStringLiteral("新闻")), 3);
  // Ids handed out by the store follow what GetNextId promised.
  StoreProbe probe(storeFile());
  EXPECT_EQ(probe.column(QStringLiteral("select id from \"新闻\" where title='b'")), QVariantList{2});
}

// A run's range is its first id and the number of rows it stored: its rows follow the
// promised id one by one, whatever was deleted before it or rolled back during it.
TEST_F(CollectionStoreTest, InsertsFollowThePromisedIdAfterDeletesAndRollbacks) {
  CollectionStore store(storeFile());
  ASSERT_TRUE(store.isOpen()) << store.lastError().toStdString();
  for (const char* title : {"a", "b", "c"})
    ASSERT_TRUE(store.InsertItem(item(title)));
  StoreProbe probe(storeFile());
  ASSERT_TRUE(probe.exec(QStringLiteral("delete from \"新闻\" where title='c'"))) << probe.error().toStdString();
  const int next = store.GetNextId(QStringLiteral("新闻"));
  ASSERT_TRUE(store.InsertItem(item("d")));
  EXPECT_EQ(probe.column(QStringLiteral("select id from \"新闻\" where title='d'")), QVariantList{next});

  // The row being stored when the process or the server went away.
  QSqlDatabase db = store.connection().database();
  ASSERT_TRUE(db.transaction());
  ASSERT_TRUE(store.InsertItem(item("lost")));
  ASSERT_TRUE(db.rollback());
  ASSERT_TRUE(store.continueIdsAt(QStringLiteral("新闻"), next + 1)) << store.lastError().toStdString();
  ASSERT_TRUE(store.InsertItem(item("e")));
  EXPECT_EQ(probe.column(QStringLiteral("select id from \"新闻\" where title='e'")), QVariantList{next + 1});
  // Never below a stored row, which would make the next insert fail.
  ASSERT_TRUE(store.continueIdsAt(QStringLiteral("新闻"), 1));
  ASSERT_TRUE(store.InsertItem(item("f")));
  EXPECT_EQ(probe.column(QStringLiteral("select id from \"新闻\" where title='f'")), QVariantList{next + 2});
}

TEST_F(CollectionStoreTest, MissingCatalogTableIsCreatedLikeTheTemplate) {
  CollectionStore store(storeFile());
  const QString catalog = QStringLiteral("体育 \"新闻\"");
  EXPECT_EQ(store.GetNextId(catalog), 1);
  StoreProbe probe(storeFile());
  auto columnsOf = [&](const QString& table) {
    QStringList cols;
    const QList<QVariantMap> info =
        probe.rows(QStringLiteral("PRAGMA table_info(%1)").arg(StoreSchema::quoteIdentifier(table)));
    EXPECT_TRUE(probe.error().isEmpty()) << probe.error().toStdString();
    for (const QVariantMap& c : info)
      cols << QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(c.value("name").toString(), c.value("type").toString(), c.value("notnull").toString(),
                       c.value("dflt_value").toString(), c.value("pk").toString());
    return cols;
  };
  // The file's own description of its tables; a server's copy is made by the server itself.
  if (!StoreBackend::onServer()) {
    EXPECT_EQ(columnsOf(catalog), columnsOf(QStringLiteral("新闻")));
    EXPECT_EQ(probe.rows(QStringLiteral("PRAGMA index_list(%1)").arg(StoreSchema::quoteIdentifier(catalog))).size(), 4);
  }

  StoredItem it = item("x");
  it.table = catalog;
  ASSERT_TRUE(store.InsertItem(it)) << store.lastError().toStdString();
  const QList<QVariantMap> r = probe.rows(QStringLiteral("select id, ifread, folder is null as nofolder from %1")
                                              .arg(StoreSchema::quoteIdentifier(catalog)));
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].value("id").toInt(), 1);
  EXPECT_EQ(r[0].value("ifread").toInt(), 0);
  EXPECT_EQ(r[0].value("nofolder").toInt(), 1);
  EXPECT_EQ(store.GetNextId(catalog), 2);
}

TEST_F(CollectionStoreTest, WithoutTemplateTheRunStillStartsAtOne) {
  SKIP_ON_SERVER_STORE("a server's store gets its template back whenever it is opened");
  ASSERT_TRUE(StoreProbe(storeFile()).exec(QStringLiteral("drop table \"新闻\"")));
  CollectionStore store(storeFile());
  EXPECT_EQ(store.GetNextId(QStringLiteral("体育")), 1);
  EXPECT_FALSE(store.InsertItem(item("x")));
}

TEST_F(CollectionStoreTest, StoresItemExactlyAsCollected) {
  CollectionStore store(storeFile());
  store.setClock([] { return QDateTime(QDate(2005, 5, 1), QTime(13, 14, 15)); });
  StoredItem it = item(QStringLiteral("It's \"quoted\" 标题'; drop table 新闻; --"));
  it.content = QStringLiteral("<p>O'Neil said \"hi\"</p>");
  it.image = {QStringLiteral("http://up/a.jpg"), QStringLiteral("http://up/b.jpg"), QString()};
  it.himage = {QStringLiteral("http://h/p/a.jpg"), QStringLiteral("http://h/p/b.jpg"), QString()};
  it.limage = {QStringLiteral("/dl/a.jpg"), QString(), QString()};
  // What the store decides itself, whatever the item says.
  it.state = RecordState::Deleted;
  it.ifread = true;
  it.folder = QStringLiteral("收藏");
  it.getdate = QStringLiteral("1999-01-01");
  ASSERT_TRUE(store.InsertItem(it));
  const QList<QVariantMap> rows = StoreProbe(storeFile()).tableRows(QStringLiteral("新闻"));
  ASSERT_EQ(rows.size(), 1);
  const QVariantMap& r = rows[0];
  EXPECT_EQ(r.value("bigtype").toString(), QStringLiteral("新闻"));
  EXPECT_EQ(r.value("type").toString(), QStringLiteral("国内新闻"));
  EXPECT_EQ(r.value("title").toString(), it.title);
  EXPECT_EQ(r.value("content").toString(), it.content);
  EXPECT_EQ(r.value("state").toString(), QStringLiteral("未入库"));
  EXPECT_EQ(r.value("getdate").toString(), QStringLiteral("2005-05-01"));
  EXPECT_EQ(r.value("gettime").toString(), QStringLiteral("2005-05-01 13:14:15"));
  EXPECT_EQ(StoreSchema::toDateTime(r.value("gettime")), QDateTime(QDate(2005, 5, 1), QTime(13, 14, 15)));
  EXPECT_EQ(r.value("image1").toString(), QStringLiteral("http://up/a.jpg"));
  EXPECT_EQ(r.value("image2").toString(), QStringLiteral("http://up/b.jpg"));
  EXPECT_EQ(r.value("Himage1").toString(), QStringLiteral("http://h/p/a.jpg"));
  EXPECT_EQ(r.value("Himage2").toString(), QStringLiteral("http://h/p/b.jpg"));
  EXPECT_EQ(r.value("Limage1").toString(), QStringLiteral("/dl/a.jpg"));
  // A missing picture is stored as "", never as NULL.
  for (const char* col : {"image3", "Himage3", "Limage2", "Limage3"}) {
    EXPECT_FALSE(r.value(col).isNull()) << col;
    EXPECT_EQ(r.value(col).toString(), QString()) << col;
  }
  EXPECT_EQ(r.value("ifread").toInt(), 0);
  EXPECT_TRUE(r.value("folder").isNull());
}

// The agent's connection has read the store (its schema with the title index and its triggers)
// when the reader changes the schema, here by making a catalog table with its counts and index:
// the first insert after that is stored all the same.
TEST_F(CollectionStoreTest, AnInsertRightAfterAnotherProgramChangedTheSchemaIsStored) {
  {
    RecordStore reader(storeFile());
    ASSERT_TRUE(reader.buildUpkeep({QStringLiteral("新闻")})) << reader.lastError().toStdString();
  }
  CollectionStore agent(storeFile());
  EXPECT_EQ(agent.GetNextId(QStringLiteral("新闻")), 1);
  {
    CollectionStore other(storeFile());
    ASSERT_TRUE(other.createTableLike(QStringLiteral("财经")));
  }
  EXPECT_TRUE(agent.InsertItem(item("after the change"))) << agent.lastError().toStdString();
  StoreProbe probe(storeFile());
  EXPECT_EQ(probe.column(QStringLiteral("select title from \"新闻\"")),
            QVariantList{QStringLiteral("after the change")});
}

TEST_F(CollectionStoreTest, InsertIntoMissingTableIsSwallowed) {
  CollectionStore store(storeFile());
  StoredItem it = item("a");
  it.table = QStringLiteral("nowhere");
  EXPECT_FALSE(store.InsertItem(it));
  EXPECT_FALSE(store.lastError().isEmpty());
  EXPECT_TRUE(store.InsertItem(item("b")));
}

TEST_F(CollectionStoreTest, MissingStoreFileIsReportedNotCreated) {
  CollectionStore store(m_install.path("nothere.dat"));
  EXPECT_FALSE(store.isOpen());
  EXPECT_FALSE(store.lastError().isEmpty());
  EXPECT_EQ(store.GetNextId(QStringLiteral("新闻")), 1);
  EXPECT_FALSE(store.InsertItem(item("a")));
  EXPECT_FALSE(QFile::exists(m_install.path("nothere.dat")));
}

// On a shared server one agent collects a catalog at a time; a file's one agent always may.
TEST_F(CollectionStoreTest, ACatalogIsCollectedByOneAgentAtATime) {
  auto first = std::make_unique<CollectionStore>(storeFile());
  CollectionStore second(storeFile());
  ASSERT_TRUE(first->takeCatalog(QStringLiteral("体育")));
  EXPECT_EQ(second.takeCatalog(QStringLiteral("体育")), !StoreBackend::onServer());
  EXPECT_TRUE(second.takeCatalog(QStringLiteral("新闻"))) << "another catalog is free";
  // The run that held it ends: the catalog is free for the next.
  first.reset();
  EXPECT_TRUE(second.takeCatalog(QStringLiteral("体育")));
  EXPECT_FALSE(CollectionStore(m_install.path("nothere.dat")).takeCatalog(QStringLiteral("体育")));
}

// Catalogs and the tables they write are taken by their names as the run's journal compares
// them (ASCII letters without case, every other letter as it is), and a catalog is refused
// while another run holds a table it writes.
TEST_F(CollectionStoreTest, CatalogsAndTheirTablesAreTakenByTheJournalsNames) {
  const QString location = StoreBackend::freshServerStore();
  if (location.isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
  struct Case {
    const char* name;
    QString held;
    QStringList heldTables;
    QString asked;
    QStringList askedTables;
    bool free;
    bool forATable = false; // refused for a table alone, its catalog free
  };
  const Case cases[] = {
      {"ASCII capitals fold", "News", {}, "nEWS", {}, false},
      {"other capitals do not", QStringLiteral("Äpfel"), {}, QStringLiteral("äpfel"), {}, true},
      {"an insert table that is the held catalog's own",
       QStringLiteral("体育"),
       {},
       QStringLiteral("新闻"),
       {QStringLiteral("体育")},
       false,
       true},
      {"one insert table, in two spellings",
       QStringLiteral("体育"),
       {"Shared"},
       QStringLiteral("新闻"),
       {"SHARED"},
       false,
       true},
      {"insert tables of their own", QStringLiteral("体育"), {"A"}, QStringLiteral("新闻"), {"B"}, true},
  };
  for (const Case& c : cases) {
    auto holder = std::make_unique<CollectionStore>(location);
    ASSERT_TRUE(holder->takeCatalog(c.held, c.heldTables)) << c.name << holder->lastError().toStdString();
    CollectionStore asker(location);
    EXPECT_EQ(asker.takeCatalog(c.asked, c.askedTables), c.free) << c.name;
    if (c.free) continue;
    // Refused for a table, it holds nothing: its own catalog and table stay free to another.
    if (c.forATable) {
      CollectionStore third(location);
      EXPECT_TRUE(third.takeCatalog(c.asked)) << c.name;
    }
    holder.reset();
    EXPECT_TRUE(asker.takeCatalog(c.asked, c.askedTables)) << c.name << " once the holder is gone";
  }
}

} // namespace
