// The record list after others changed the store: read again in place, and on a server
// store, followed through the store's announcements.
#include "reader/core/recordlistmodel.h"
#include "reader/core/storewatch.h"
#include "store/recordstore.h"
#include "tests/reader/readerfixture.h"
#include "tests/store/storebackend.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

const QStringList kTables = {t("新闻"), t("体育")};

FixtureRow row(const char* title, const char* gettime, bool read = false) {
  FixtureRow r;
  r.title = t(title);
  r.gettime = t(gettime);
  r.ifread = read;
  return r;
}

QStringList titlesOf(const RecordListModel& model) {
  QStringList out;
  for (int i = 0; i < model.rowCount(); ++i)
    out << model.row(i).title;
  return out;
}

int unreadOf(const RecordListModel& model) {
  int n = 0;
  for (int i = 0; i < model.rowCount(); ++i)
    n += model.row(i).ifread ? 0 : 1;
  return n;
}

Listing subCategory() {
  Listing l;
  l.kind = ViewKind::SubCategory;
  l.table = t("新闻");
  l.nodeText = t("国内新闻");
  l.state = RecordState::Collected;
  return l;
}

class RecordListRefresh : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString(); }
  ReaderFixture m_fx;
};

// Rows deleted, added and marked elsewhere: the list follows, and the rows that stay keep
// their place in the view (a persistent index still points at the same record).
TEST_F(RecordListRefresh, FollowsTheStoreAndKeepsTheRowsThatStay) {
  m_fx.add({row("A", "2026-03-01 10:05:00"), row("B", "2026-03-01 10:04:00"), row("C", "2026-03-01 10:03:00"),
            row("D", "2026-03-01 10:02:00"), row("E", "2026-03-01 10:01:00")});
  RecordStore store(m_fx.store());
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, subCategory()));
  ASSERT_EQ(titlesOf(model), QStringList({"A", "B", "C", "D", "E"}));
  const QPersistentModelIndex c = model.index(2, RecordListModel::TitleColumn);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title in ('B', 'E')")));
  ASSERT_TRUE(m_fx.probe().exec(t("update 新闻 set ifread = 1 where title = 'D'")));
  m_fx.add(row("N", "2026-03-01 10:09:00"));
  m_fx.add(row("M", "2026-03-01 10:04:30")); // between A and C in the newest-first order

  ASSERT_TRUE(model.refresh());
  EXPECT_EQ(titlesOf(model), QStringList({"N", "A", "M", "C", "D"}));
  EXPECT_TRUE(model.row(4).ifread);
  EXPECT_EQ(unreadOf(model), 4);
  ASSERT_TRUE(c.isValid());
  EXPECT_EQ(c.data().toString(), "C");
  EXPECT_EQ(resets.count(), 0);
}

// The folder and trash listings merge equal records of a table: a record marked read
// elsewhere is another row, which takes the place of the unread one.
TEST_F(RecordListRefresh, FolderRowMarkedReadElsewhereShowsRead) {
  FixtureRow a = row("A", "2026-03-01 10:05:00");
  a.folder = t("收藏");
  FixtureRow b = row("B", "2026-03-01 10:04:00");
  b.folder = t("收藏");
  m_fx.add({a, b});
  RecordStore store(m_fx.store());
  RecordListModel model;
  Listing l;
  l.kind = ViewKind::Folder;
  l.nodeText = t("收藏");
  l.tables = kTables;
  ASSERT_TRUE(model.setListing(&store, l));
  ASSERT_EQ(titlesOf(model), QStringList({"A", "B"}));

  ASSERT_TRUE(m_fx.probe().exec(t("update 新闻 set ifread = 1 where title = 'B'")));
  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title = 'A'")));
  ASSERT_TRUE(model.refresh());
  ASSERT_EQ(titlesOf(model), QStringList({"B"}));
  EXPECT_TRUE(model.row(0).ifread);
}

// Every row of a long list is read again, not only the first batch, and the list still
// continues where it ends.
TEST_F(RecordListRefresh, ReadsAgainAsManyRowsAsTheListHolds) {
  QList<FixtureRow> rows;
  for (int i = 0; i < RecordListModel::kBatchSize * 2 + 10; ++i)
    rows << row(qPrintable(QStringLiteral("R%1").arg(i, 4, 10, QChar(u'0'))),
                qPrintable(QStringLiteral("2026-03-01 %1:%2:00").arg(10 + i / 60).arg(i % 60, 2, 10, QChar(u'0'))));
  m_fx.add(rows);
  RecordStore store(m_fx.store());
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, subCategory()));
  model.fetchMore({});
  ASSERT_EQ(model.rowCount(), RecordListModel::kBatchSize * 2);
  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title = 'R0300'")));
  ASSERT_TRUE(model.refresh());
  // The row after the last one held moves up into the list.
  EXPECT_EQ(model.rowCount(), RecordListModel::kBatchSize * 2);
  EXPECT_FALSE(titlesOf(model).contains("R0300"));
  EXPECT_EQ(model.row(model.rowCount() - 1).title, "R0009");
  ASSERT_TRUE(model.canFetchMore({}));
  ASSERT_TRUE(model.fetchAll());
  EXPECT_EQ(model.rowCount(), RecordListModel::kBatchSize * 2 + 9);
}

// On a server, the store announces its changes and a reader's list follows them.
class StoreChanges : public ::testing::Test {
protected:
  void SetUp() override {
    if (!StoreBackend::onServer()) GTEST_SKIP() << "a store file announces no changes";
    ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
    RecordStore upkeep(m_fx.store());
    ASSERT_TRUE(upkeep.buildUpkeep(kTables)) << upkeep.lastError().toStdString();
  }
  // A watch that has started to listen.
  std::unique_ptr<StoreWatch> watch() {
    auto w = std::make_unique<StoreWatch>(m_fx.store(), 200);
    EXPECT_TRUE(w->watches());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->isListening(); }, 10000));
    return w;
  }
  ReaderFixture m_fx;
};

TEST_F(StoreChanges, ListFollowsRowsAddedMarkedAndDeletedElsewhere) {
  m_fx.add({row("A", "2026-03-01 10:03:00"), row("B", "2026-03-01 10:02:00"), row("C", "2026-03-01 10:01:00")});
  RecordStore store(m_fx.store());
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, subCategory()));
  auto w = watch();
  QStringList changed;
  QObject::connect(w.get(), &StoreWatch::tablesChanged, [&](const QStringList& tables) {
    changed << tables;
    ASSERT_TRUE(model.refresh());
  });

  // Another reader or agent, on a connection of its own.
  m_fx.add(row("N", "2026-03-01 10:09:00"));
  ASSERT_TRUE(m_fx.probe().exec(t("update 新闻 set ifread = 1 where title = 'A'")));
  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title = 'B'")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return titlesOf(model) == QStringList({"N", "A", "C"});
      },
      10000))
      << titlesOf(model).join(u',').toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return unreadOf(model) == 2; }, 10000));
  EXPECT_TRUE(changed.contains(t("新闻"), Qt::CaseInsensitive)) << changed.join(u',').toStdString();

  // A change to another catalog names that catalog's table only.
  changed.clear();
  FixtureRow sport = row("S", "2026-03-01 10:00:00");
  sport.table = t("体育");
  sport.type = t("足球");
  m_fx.add(sport);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10000));
  EXPECT_EQ(changed, QStringList{t("体育")});
}

// Many writes in a row give one refresh per burst, not one per write; and a rolled back
// write announces nothing.
TEST_F(StoreChanges, BurstOfWritesGivesFewRefreshes) {
  auto w = watch();
  QSignalSpy bursts(w.get(), &StoreWatch::tablesChanged);
  constexpr int kWrites = 40;
  for (int i = 0; i < kWrites; ++i)
    m_fx.add(row(qPrintable(QStringLiteral("W%1").arg(i)), "2026-03-01 10:00:00"));
  ASSERT_TRUE(bursts.wait(10000));
  QTest::qWait(StoreWatch::kBurstMs * 3);
  EXPECT_LE(bursts.count(), 5);
  for (const QList<QVariant>& burst : bursts)
    EXPECT_EQ(burst.at(0).toStringList(), QStringList{t("新闻")});

  bursts.clear();
  ASSERT_TRUE(m_fx.probe().exec("begin"));
  m_fx.add(row("undone", "2026-03-01 10:00:00"));
  ASSERT_TRUE(m_fx.probe().exec("rollback"));
  QTest::qWait(StoreWatch::kBurstMs * 3);
  EXPECT_EQ(bursts.count(), 0);
}

// Stores of other schemas on the same database announce on the same channel; a watch hears
// only its own.
TEST_F(StoreChanges, ChangesOfAnotherStoreAreNotHeard) {
  auto w = watch();
  QSignalSpy bursts(w.get(), &StoreWatch::tablesChanged);
  ReaderFixture other;
  ASSERT_TRUE(other.ok());
  {
    RecordStore upkeep(other.store());
    ASSERT_TRUE(upkeep.buildUpkeep(kTables));
  }
  other.add(row("elsewhere", "2026-03-01 10:00:00"));
  QTest::qWait(StoreWatch::kBurstMs * 3);
  EXPECT_EQ(bursts.count(), 0);
  m_fx.add(row("here", "2026-03-01 10:00:00"));
  EXPECT_TRUE(bursts.wait(10000));
}

} // namespace
