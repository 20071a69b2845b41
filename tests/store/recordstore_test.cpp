#include "store/collectionstore.h"
#include "store/recordsearch.h"
#include "store/recordstore.h"
#include "store/storeconnection.h"
#include "tests/store/storebackend.h"
#include "tests/store/storefixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

const QString kNews = QStringLiteral("新闻");
const QString kSports = QStringLiteral("体育");
const QString kNew = QStringLiteral("未入库");
const QString kDone = QStringLiteral("已入库");
const QString kTrash = QStringLiteral("删除");

QString t(const char* s) {
  return QString::fromUtf8(s);
}

class RecordStoreTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString(); }

  FixtureRow row(const QString& title, const QString& gettime = t("2026-03-01 10:00:00")) {
    FixtureRow r;
    r.title = title;
    r.gettime = gettime;
    return r;
  }
  static QStringList titles(const QList<StoredItem>& rows) {
    QStringList out;
    for (const StoredItem& r : rows)
      out << r.title;
    return out;
  }
  static Listing subCategory(const QString& type, RecordState state = RecordState::Collected) {
    return {ViewKind::SubCategory, kNews, type, state, {}};
  }
  static Listing folder(const QString& name, RecordState state = RecordState::Collected) {
    return {ViewKind::Folder, {}, name, state, {kNews, kSports}};
  }
  static Listing trash() { return {ViewKind::Trash, {}, t("垃圾箱"), RecordState::Deleted, {kNews, kSports}}; }
  // Every row of a listing, batch after batch, each continuing after the last row of the one before.
  std::optional<QList<StoredItem>> fetchAll(const Listing& listing, int batch) {
    QList<StoredItem> all;
    for (;;) {
      auto rows = m_store.fetchListing(listing, all.isEmpty() ? nullptr : &all.last(), batch);
      if (!rows) return std::nullopt;
      all << *rows;
      if (rows->size() < batch) return all;
    }
  }

  StoreFixture m_fx;
  RecordStore m_store{m_fx.store()};
};

TEST_F(RecordStoreTest, SubCategoryListsItsRowsOutsideFoldersInTheTabStateNewestFirst) {
  m_fx.add(row(t("旧"), t("2026-03-01 08:00:00")));
  m_fx.add(row(t("新"), t("2026-03-02 08:00:00")));
  FixtureRow read = row(t("已读的"), t("2026-03-01 09:00:00"));
  read.ifread = true;
  m_fx.add(read);
  FixtureRow inFolder = row(t("在文件夹"));
  inFolder.folder = t("收藏");
  m_fx.add(inFolder);
  FixtureRow transferred = row(t("已入库的"));
  transferred.state = kDone;
  m_fx.add(transferred);
  FixtureRow trashed = row(t("垃圾"));
  trashed.state = kTrash;
  m_fx.add(trashed);
  FixtureRow otherType = row(t("国际的"));
  otherType.type = t("国际新闻");
  m_fx.add(otherType);

  auto rows = m_store.fetchListing(subCategory(t("国内新闻")), nullptr, 50);
  ASSERT_TRUE(rows) << m_store.lastError().toStdString();
  EXPECT_EQ(titles(*rows), (QStringList{t("新"), t("已读的"), t("旧")}));
  auto count = m_store.countListing(subCategory(t("国内新闻")));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 3);
  EXPECT_EQ(count->read, 1);

  rows = m_store.fetchListing(subCategory(t("国内新闻"), RecordState::Transferred), nullptr, 50);
  ASSERT_TRUE(rows);
  EXPECT_EQ(titles(*rows), QStringList{t("已入库的")});
}

TEST_F(RecordStoreTest, FolderAndTrashUniteEveryCatalogTableAndMergeOnlyEqualRows) {
  FixtureRow a = row(t("同一标题"), t("2026-03-01 10:00:00"));
  a.folder = t("收藏");
  m_fx.add(a);
  m_fx.add(a); // equal in all six columns: one row
  FixtureRow b = a;
  b.table = kSports; // same texts in another table: its own row, since bigtype differs
  b.type = t("足球");
  b.gettime = t("2026-03-03 10:00:00");
  m_fx.add(b);
  FixtureRow c = a;
  c.ifread = true; // differs in ifread: its own row
  c.gettime = t("2026-03-02 10:00:00");
  m_fx.add(c);
  FixtureRow elsewhere = a;
  elsewhere.folder = t("存档");
  m_fx.add(elsewhere);

  auto rows = m_store.fetchListing(folder(t("收藏")), nullptr, 50);
  ASSERT_TRUE(rows) << m_store.lastError().toStdString();
  ASSERT_EQ(rows->size(), 3);
  EXPECT_EQ((*rows)[0].table, kSports);
  EXPECT_EQ((*rows)[1].table, kNews);
  EXPECT_TRUE((*rows)[1].ifread);
  EXPECT_EQ((*rows)[2].table, kNews);
  auto count = m_store.countListing(folder(t("收藏")));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 3);
  EXPECT_EQ(count->read, 1);

  // The trash ignores folders and tabs.
  FixtureRow x = row(t("回收一"));
  x.state = kTrash;
  x.folder = t("收藏");
  m_fx.add(x);
  FixtureRow y = row(t("回收二"), t("2026-03-05 10:00:00"));
  y.table = kSports;
  y.type = t("足球");
  y.state = kTrash;
  m_fx.add(y);
  rows = m_store.fetchListing(trash(), nullptr, 50);
  ASSERT_TRUE(rows);
  EXPECT_EQ(titles(*rows), (QStringList{t("回收二"), t("回收一")}));
}

TEST_F(RecordStoreTest, CatalogWithoutTableYetHasNoRecords) {
  m_fx.add(row(t("唯一")));
  Listing l = folder(t("收藏"));
  l.tables << t("娱乐");
  auto rows = m_store.fetchListing(l, nullptr, 50);
  ASSERT_TRUE(rows) << m_store.lastError().toStdString();
  EXPECT_TRUE(rows->isEmpty());
  Listing sub{ViewKind::SubCategory, t("娱乐"), t("明星"), RecordState::Collected, {}};
  rows = m_store.fetchListing(sub, nullptr, 50);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->isEmpty());
  auto count = m_store.countListing(sub);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 0);
}

// The agent makes a catalog's table while the reader runs: the reader, which listed nothing
// there before, lists the new table's rows at its next listing.
TEST_F(RecordStoreTest, TableMadeAfterAnEmptyListingIsListedAtOnce) {
  const QString table = t("财经");
  Listing sub = subCategory(t("国内新闻"));
  sub.table = table;
  RecordStore reader(m_fx.store());
  auto rows = reader.fetchListing(sub, nullptr, 10);
  ASSERT_TRUE(rows) << reader.lastError().toStdString();
  EXPECT_TRUE(rows->isEmpty());
  {
    CollectionStore agent(m_fx.store());
    ASSERT_TRUE(agent.createTableLike(table));
  }
  FixtureRow r = row(t("新表的一条"));
  r.table = table;
  m_fx.add(r);
  rows = reader.fetchListing(sub, nullptr, 10);
  ASSERT_TRUE(rows) << reader.lastError().toStdString();
  ASSERT_EQ(rows->size(), 1);
  EXPECT_EQ(rows->first().title, t("新表的一条"));
  EXPECT_EQ(rows->first().type, t("国内新闻"));
  EXPECT_EQ(rows->first().table, table);
}

// A run stores many rows within one second; batches must neither skip nor repeat them,
// also when rows leave the listing between two batches.
TEST_F(RecordStoreTest, BatchesContinueAfterTheLastRowShown) {
  const int batch = 200;
  const int n = batch * 2 + 50;
  QList<FixtureRow> rows;
  for (int i = 0; i < n; ++i) {
    FixtureRow r = row(QStringLiteral("标题%1").arg(i, 4, 10, QLatin1Char('0')), t("2026-03-01 10:00:00"));
    rows << r;
    r.state = kTrash;
    r.table = i % 2 ? kNews : kSports;
    rows << r;
  }
  m_fx.add(rows);

  auto distinctRows = [](const QList<StoredItem>& list) {
    QSet<QString> seen;
    for (const StoredItem& r : list)
      seen.insert(r.table + r.title);
    return int(seen.size());
  };
  const auto inTrash = fetchAll(trash(), batch);
  ASSERT_TRUE(inTrash) << m_store.lastError().toStdString();
  EXPECT_EQ(inTrash->size(), n);
  EXPECT_EQ(distinctRows(*inTrash), n);

  auto first = m_store.fetchListing(subCategory(t("国内新闻")), nullptr, batch);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), batch);
  // Records of the first batch go to the trash before the next batch is read.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(m_store.trashFromSubCategory(kNews, t("国内新闻"), (*first)[i].title));
  QList<StoredItem> all = *first;
  for (;;) {
    auto more = m_store.fetchListing(subCategory(t("国内新闻")), &all.last(), batch);
    ASSERT_TRUE(more) << m_store.lastError().toStdString();
    all << *more;
    if (more->size() < batch) break;
  }
  EXPECT_EQ(all.size(), n);
  EXPECT_EQ(distinctRows(all), n);
}

TEST_F(RecordStoreTest, TitlesWithApostrophesAndQuotesAreFoundAndChanged) {
  const QString title = t("It's \"新\" -- 'x'; drop table \"新闻\"");
  FixtureRow r = row(title);
  r.content = t("<b>内容</b>");
  m_fx.add(r);
  auto rec = m_store.fetchRecord(kNews, t("国内新闻"), title);
  ASSERT_TRUE(rec) << m_store.lastError().toStdString();
  EXPECT_EQ(rec->title, title);
  EXPECT_EQ(rec->content, t("<b>内容</b>"));
  ASSERT_TRUE(m_store.setRead(kNews, t("国内新闻"), title, RecordState::Collected, true));
  EXPECT_EQ(m_fx.column(kNews, title, QStringLiteral("ifread")), QVariantList{1});
  ASSERT_TRUE(m_store.trashFromSubCategory(kNews, t("国内新闻"), title));
  EXPECT_EQ(m_fx.column(kNews, title, QStringLiteral("state")), QVariantList{kTrash});
  // The statement shown to other tools selects the same rows.
  ASSERT_TRUE(m_store.restoreFromTrash(kNews, title, RecordState::Collected));
  const QVariantList shown =
      m_fx.probe().column(QStringLiteral("select title from (%1) as listed")
                              .arg(RecordStore::listingSqlForDisplay(subCategory(t("国内新闻")), 50)));
  ASSERT_FALSE(shown.isEmpty()) << m_fx.probe().error().toStdString();
  EXPECT_EQ(shown.first().toString(), title);
}

TEST_F(RecordStoreTest, MissingRecordIsNotAnError) {
  auto rec = m_store.fetchRecord(kNews, t("国内新闻"), t("没有"));
  EXPECT_FALSE(rec);
  EXPECT_TRUE(m_store.lastError().isEmpty());
}

// Each operation against a small table: which records it changes, by the columns that
// place a record (state, folder).
TEST_F(RecordStoreTest, OperationsChangeExactlyTheirRecords) {
  struct Case {
    const char* name;
    std::function<bool(RecordStore&)> op;
    QStringList expected; // state/folder of records A..E afterwards
  };
  // A: in catalog, 未入库; B: in folder 收藏, 已入库; C: in trash from folder 收藏;
  // D: in trash, other sub-category; E: in folder 存档, 未入库. All titled "同题".
  const QString title = t("同题");
  const QList<Case> cases = {
      {"trash from sub-category ignores state and folder",
       [&](RecordStore& s) { return s.trashFromSubCategory(kNews, t("国内新闻"), title); },
       {t("删除/"), t("删除/收藏"), t("删除/收藏"), t("删除/"), t("删除/存档")}},
      {"trash from folder keeps the folder",
       [&](RecordStore& s) { return s.trashFromFolder(kNews, t("收藏"), title); },
       {t("未入库/"), t("删除/收藏"), t("删除/收藏"), t("删除/"), t("未入库/存档")}},
      {"delete in the trash removes every trash record of the title",
       [&](RecordStore& s) { return s.deleteFromTrash(kNews, title); },
       {t("未入库/"), t("已入库/收藏"), t("-"), t("-"), t("未入库/存档")}},
      {"restore from the trash gives every record of the title the tab's state, keeping folders",
       [&](RecordStore& s) { return s.restoreFromTrash(kNews, title, RecordState::Transferred); },
       {t("已入库/"), t("已入库/收藏"), t("已入库/收藏"), t("已入库/"), t("已入库/存档")}},
      {"restore from a folder returns every record of the title to the catalog, from any folder",
       [&](RecordStore& s) { return s.restoreFromFolder(kNews, title); },
       {t("未入库/"), t("已入库/"), t("删除/"), t("删除/"), t("未入库/")}},
      {"move to a folder",
       [&](RecordStore& s) { return s.moveToFolder(kNews, title, t("存档")); },
       {t("未入库/存档"), t("已入库/存档"), t("删除/存档"), t("删除/存档"), t("未入库/存档")}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_fx.probe().exec(QStringLiteral("delete from \"新闻\"")));
    auto add = [&](const QString& type, const QString& state, const QVariant& folder) {
      FixtureRow r = row(title);
      r.type = type;
      r.state = state;
      r.folder = folder;
      m_fx.add(r);
    };
    add(t("国内新闻"), kNew, {});
    add(t("国内新闻"), kDone, t("收藏"));
    add(t("国内新闻"), kTrash, t("收藏"));
    add(t("国际新闻"), kTrash, {});
    add(t("国内新闻"), kNew, t("存档"));
    const QVariantList ids = m_fx.probe().column(QStringLiteral("select min(id) from \"新闻\""));
    ASSERT_EQ(ids.size(), 1);
    const int first = ids.first().toInt();
    ASSERT_TRUE(c.op(m_store)) << c.name << ": " << m_store.lastError().toStdString();
    QStringList got;
    for (int i = 0; i < 5; ++i) {
      const QList<QVariantMap> placed = m_fx.probe().rows(
          QStringLiteral("select state, coalesce(folder, '') as folder from \"新闻\" where id = ?"), {first + i});
      got << (placed.isEmpty() ? QStringLiteral("-")
                               : placed[0].value("state").toString() + u'/' + placed[0].value("folder").toString());
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(RecordStoreTest, ReadMarksUseTheViewsState) {
  FixtureRow a = row(t("标题"));
  m_fx.add(a);
  a.state = kDone;
  m_fx.add(a);
  ASSERT_TRUE(m_store.setRead(kNews, t("国内新闻"), t("标题"), RecordState::Transferred, true));
  EXPECT_EQ(m_fx.column(kNews, t("标题"), QStringLiteral("ifread")), (QVariantList{0, 1}));
  // Mark all reaches the sub-category's records in folders too.
  FixtureRow f = row(t("文件夹里"));
  f.folder = t("收藏");
  m_fx.add(f);
  ASSERT_TRUE(m_store.setAllRead(kNews, t("国内新闻"), RecordState::Collected, true));
  EXPECT_EQ(m_fx.column(kNews, t("文件夹里"), QStringLiteral("ifread")), QVariantList{1});
  EXPECT_EQ(m_fx.column(kNews, t("标题"), QStringLiteral("ifread")), (QVariantList{1, 1}));
}

// The agent writes the store through its own connection while the reader works.
TEST_F(RecordStoreTest, AgentWritingAtTheSameTimeIsWaitedForNotReported) {
  for (int i = 0; i < 5; ++i)
    m_fx.add(row(QStringLiteral("行%1").arg(i)));
  const auto listed = m_store.fetchListing(subCategory(t("国内新闻")), nullptr, 200);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 5);

  // A row inserted after the reader's listing: the reader's next write sees a newer store.
  m_fx.add(row(t("后来的")));
  EXPECT_TRUE(m_store.setRead(kNews, t("国内新闻"), (*listed)[0].title, RecordState::Collected, true))
      << m_store.lastError().toStdString();

  // The agent holds the write lock for a while; the reader's statement waits for it.
  std::atomic<bool> locked{false};
  std::thread agent([&] {
    StoreConnection agentStore(m_fx.store());
    if (!agentStore.open()) {
      locked = true;
      return;
    }
    QSqlQuery q(agentStore.database());
    q.exec(QStringLiteral("begin immediate"));
    q.exec(QStringLiteral("insert into \"新闻\"(type, title, state, gettime) values('国内新闻', '锁着', '未入库', "
                          "'2026-03-09 00:00:00')"));
    locked = true;
    QThread::msleep(400);
    q.exec(QStringLiteral("commit"));
  });
  while (!locked)
    QThread::msleep(5);
  EXPECT_TRUE(m_store.trashFromSubCategory(kNews, t("国内新闻"), (*listed)[1].title))
      << m_store.lastError().toStdString();
  agent.join();
  auto count = m_store.countListing(subCategory(t("国内新闻")));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 6);
}

// A sorted listing read in batches of three gives the rows in the order one ORDER BY over the
// whole listing gives them, though many rows share their sort key across batch edges.
TEST_F(RecordStoreTest, SortedBatchesFollowTheWholeOrderWithoutSkippingOrRepeating) {
  QList<FixtureRow> rows;
  for (int i = 0; i < 40; ++i) {
    FixtureRow r =
        row(QStringLiteral("标题%1").arg(i % 4), QStringLiteral("2026-03-0%1 10:00:0%2").arg(1 + i % 3).arg(i % 2));
    r.getdate = QStringLiteral("2026-03-0%1").arg(1 + i % 2);
    r.ifread = i % 5 == 0;
    r.table = i % 3 == 0 ? kSports : kNews;
    if (i % 2) r.folder = t("收藏");
    if (i % 4 == 3) r.state = kTrash;
    rows << r;
    if (i % 7 == 0) rows << r; // an equal row, which the folder listing merges
  }
  m_fx.add(rows);
  auto keyOf = [](const StoredItem& r) {
    return QStringList{r.table, r.type, r.title, r.getdate, r.gettime, QString::number(r.ifread), QString::number(r.id)}
        .join(u'|');
  };
  struct Case {
    ListingKey key;
    bool descending;
    const char* order; // ORDER BY of the sub-category over the whole table
  };
  const QList<Case> cases = {
      {ListingKey::Newest, false, "gettime desc, id desc"},   {ListingKey::Title, false, "title asc, id asc"},
      {ListingKey::Title, true, "title desc, id desc"},       {ListingKey::Published, false, "getdate asc, id asc"},
      {ListingKey::Published, true, "getdate desc, id desc"}, {ListingKey::Received, false, "gettime asc, id asc"},
      {ListingKey::Received, true, "gettime desc, id desc"},
  };
  // Read once through the table's plain indexes and once through the sort indexes the
  // store keeps once it has built them.
  for (const bool sortIndexes : {false, true}) {
    if (sortIndexes) ASSERT_TRUE(m_store.buildUpkeep({kNews, kSports})) << m_store.lastError().toStdString();
    for (const Case& c : cases) {
      Listing sub = subCategory(t("国内新闻"));
      sub.sort = {c.key, c.descending};
      const auto batched = fetchAll(sub, 3);
      ASSERT_TRUE(batched);
      const QVariantList whole = m_fx.probe().column(
          QStringLiteral("select id from \"新闻\" where type = ? and folder is null and state = ? order by %1")
              .arg(QString::fromUtf8(c.order)),
          {t("国内新闻"), kNew});
      QVariantList ids;
      for (const StoredItem& r : *batched)
        ids << r.id;
      EXPECT_EQ(ids, whole) << c.order << (sortIndexes ? " sort indexes" : "");

      for (const Listing& base : {folder(t("收藏")), trash()}) {
        Listing l = base;
        l.sort = {c.key, c.descending};
        const auto inBatches = fetchAll(l, 3);
        const auto inOne = m_store.fetchListing(l, nullptr, 1000);
        ASSERT_TRUE(inBatches && inOne);
        QStringList a, b;
        for (const StoredItem& r : *inBatches)
          a << keyOf(r);
        for (const StoredItem& r : *inOne)
          b << keyOf(r);
        EXPECT_EQ(a, b) << c.order << " kind " << int(l.kind);
        EXPECT_EQ(QSet<QString>(a.begin(), a.end()).size(), a.size()) << c.order;
      }
    }
  }
  // The title order really is by title: the first rows of an ascending title listing share the smallest title.
  Listing byTitle = subCategory(t("国内新闻"));
  byTitle.sort = {ListingKey::Title, false};
  const auto first = m_store.fetchListing(byTitle, nullptr, 3);
  ASSERT_TRUE(first);
  for (const StoredItem& r : *first)
    EXPECT_EQ(r.title, t("标题0"));
}

// Records stored without a time, a date or a title (NULL), and some with empty texts, lie
// across the batch edges of every sort order: batches of three give every row of the listing
// exactly once, in the order one ORDER BY over the whole listing gives.
TEST_F(RecordStoreTest, RowsWithoutTimeOrDateAreListedInEverySortOrder) {
  QList<FixtureRow> rows;
  for (int i = 0; i < 30; ++i) {
    FixtureRow r = row(QStringLiteral("标题%1").arg(i % 5), QStringLiteral("2026-03-0%1 10:00:00").arg(1 + i % 3));
    r.table = i % 4 == 0 ? kSports : kNews;
    if (i % 2) r.folder = t("收藏");
    if (i % 6 == 5) r.state = kTrash;
    rows << r;
  }
  m_fx.add(rows);
  // Every third row has no time; some have no date, no title, or an empty one.
  for (const QString& table : {kNews, kSports}) {
    ASSERT_TRUE(m_fx.probe().exec(QStringLiteral("update \"%1\" set gettime = null where id % 3 = 0").arg(table)));
    ASSERT_TRUE(m_fx.probe().exec(QStringLiteral("update \"%1\" set getdate = null where id % 4 = 1").arg(table)));
    ASSERT_TRUE(m_fx.probe().exec(QStringLiteral("update \"%1\" set title = null where id % 7 = 2").arg(table)));
    ASSERT_TRUE(m_fx.probe().exec(QStringLiteral("update \"%1\" set title = '' where id % 7 = 4").arg(table)));
  }
  const QList<std::pair<ListingSort, const char*>> sorts = {
      // NULL where a store file puts it by itself: first ascending, last descending.
      {{ListingKey::Newest, false}, "gettime desc nulls last, id desc"},
      {{ListingKey::Received, false}, "gettime asc nulls first, id asc"},
      {{ListingKey::Received, true}, "gettime desc nulls last, id desc"},
      {{ListingKey::Title, false}, "title asc nulls first, id asc"},
      {{ListingKey::Title, true}, "title desc nulls last, id desc"},
      {{ListingKey::Published, false}, "getdate asc nulls first, id asc"},
      {{ListingKey::Published, true}, "getdate desc nulls last, id desc"},
  };
  auto keyOf = [](const StoredItem& r) {
    return QStringList{r.table,
                       r.type.isNull() ? u"<null>"_qs : r.type,
                       r.title.isNull() ? u"<null>"_qs : r.title,
                       r.getdate.isNull() ? u"<null>"_qs : r.getdate,
                       r.gettime.isNull() ? u"<null>"_qs : r.gettime,
                       QString::number(r.ifread)}
        .join(u'|');
  };
  for (const bool sortIndexes : {false, true}) {
    if (sortIndexes) ASSERT_TRUE(m_store.buildUpkeep({kNews, kSports})) << m_store.lastError().toStdString();
    for (const auto& [sort, order] : sorts) {
      for (const int batch : {1, 3, 4}) {
        Listing sub = subCategory(t("国内新闻"));
        sub.sort = sort;
        const auto batched = fetchAll(sub, batch);
        ASSERT_TRUE(batched) << m_store.lastError().toStdString();
        const QVariantList whole = m_fx.probe().column(
            QStringLiteral("select id from \"新闻\" where type = ? and folder is null and state = ? order by %1")
                .arg(QString::fromUtf8(order)),
            {t("国内新闻"), kNew});
        ASSERT_GT(whole.size(), 6);
        QVariantList ids;
        for (const StoredItem& r : *batched)
          ids << r.id;
        EXPECT_EQ(ids, whole) << order << " batch " << batch << (sortIndexes ? " sort indexes" : "");

        for (const Listing& base : {folder(t("收藏")), trash()}) {
          Listing l = base;
          l.sort = sort;
          const auto inBatches = fetchAll(l, batch);
          const auto inOne = m_store.fetchListing(l, nullptr, 1000);
          ASSERT_TRUE(inBatches && inOne) << m_store.lastError().toStdString();
          QStringList a, b;
          for (const StoredItem& r : *inBatches)
            a << keyOf(r);
          for (const StoredItem& r : *inOne)
            b << keyOf(r);
          EXPECT_EQ(a, b) << order << " batch " << batch << " kind " << int(l.kind);
          const auto count = m_store.countListing(l);
          ASSERT_TRUE(count);
          EXPECT_EQ(a.size(), count->rows) << order << " kind " << int(l.kind);
        }
      }
    }
  }
}

// The reader has read the store (its schema with the counts, the title index and their
// triggers) when the agent changes the schema, here by making a catalog table: the reader's
// next change of the records goes through all the same.
TEST_F(RecordStoreTest, ChangesRightAfterAnotherProgramChangedTheSchemaAreMade) {
  ASSERT_TRUE(m_store.buildUpkeep({kNews, kSports})) << m_store.lastError().toStdString();
  FixtureRow trashed = row(t("在垃圾箱里"));
  trashed.state = kTrash;
  m_fx.add(QList<FixtureRow>{row(t("一条")), row(t("两条")), trashed});
  struct Case {
    const char* what;
    std::function<bool(RecordStore&)> change;
  };
  const QList<Case> cases = {
      {"read mark",
       [](RecordStore& s) { return s.setRead(kNews, t("国内新闻"), t("一条"), RecordState::Collected, true); }},
      {"to the trash", [](RecordStore& s) { return s.trashFromSubCategory(kNews, t("国内新闻"), t("两条")); }},
      {"out of the trash for good", [](RecordStore& s) { return s.deleteFromTrash(kNews, t("在垃圾箱里")); }},
  };
  int made = 0;
  for (const Case& c : cases) {
    RecordStore reader(m_fx.store());
    ASSERT_TRUE(reader.fetchListing(subCategory(t("国内新闻")), nullptr, 10));
    {
      CollectionStore agent(m_fx.store());
      ASSERT_TRUE(agent.createTableLike(QStringLiteral("财经%1").arg(++made)));
    }
    EXPECT_TRUE(c.change(reader)) << c.what << ": " << reader.lastError().toStdString();
  }
  EXPECT_EQ(m_fx.count(kNews, t("title = '一条' and ifread <> 0")), 1);
  EXPECT_EQ(m_fx.count(kNews, t("title = '两条' and state = '删除'")), 1);
  EXPECT_EQ(m_fx.count(kNews, t("title = '在垃圾箱里'")), 0);
}

} // namespace

// The windows' thread never sleeps between attempts: there a statement on a store the agent
// keeps busy waits inside the connection's busy time-out, and its result still arrives, as a
// search's does meanwhile.
TEST_F(RecordStoreTest, BusyStoreIsWaitedForOnTheApplicationsThread) {
  SKIP_ON_SERVER_STORE("the write lock another program holds on the file");
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  ASSERT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
  for (int i = 0; i < 3; ++i)
    m_fx.add(row(QStringLiteral("行%1").arg(i)));
  const auto listed = m_store.fetchListing(subCategory(t("国内新闻")), nullptr, 200);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3);

  constexpr int kHeldMs = 600;
  std::atomic<bool> locked{false};
  std::thread agent([&] {
    StoreConnection agentStore(m_fx.store());
    if (!agentStore.open()) {
      locked = true;
      return;
    }
    QSqlQuery q(agentStore.database());
    q.exec(QStringLiteral("begin immediate"));
    q.exec(QStringLiteral("insert into \"新闻\"(type, title, state, gettime) values('国内新闻', '锁着', '未入库', "
                          "'2026-03-09 00:00:00')"));
    locked = true;
    QThread::msleep(kHeldMs);
    q.exec(QStringLiteral("commit"));
  });
  while (!locked)
    QThread::msleep(5);
  QElapsedTimer waited;
  waited.start();
  QList<FoundRecord> found;
  QString searchError;
  EXPECT_TRUE(RecordSearch(m_fx.store()).run({kNews, {}, {}, {}, {}, {}}, &found, &searchError))
      << searchError.toStdString();
  EXPECT_GE(found.size(), 3);
  for (const FoundRecord& r : found)
    EXPECT_NE(r.title, t("锁着")) << "the agent's row is not committed yet";
  EXPECT_TRUE(m_store.setRead(kNews, t("国内新闻"), (*listed)[0].title, RecordState::Collected, true))
      << m_store.lastError().toStdString();
  EXPECT_GE(waited.elapsed(), kHeldMs / 2);
  agent.join();
  EXPECT_EQ(m_fx.column(kNews, (*listed)[0].title, QStringLiteral("ifread")), QVariantList{1});
  auto count = m_store.countListing(subCategory(t("国内新闻")));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 4);
}
