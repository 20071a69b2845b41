#include "store/collectionstore.h"
#include "store/recordsearch.h"
#include "store/recordstore.h"
#include "store/storeconnection.h"
#include "store/storeupkeep.h"
#include "store/titleindex.h"
#include "tests/store/storebackend.h"
#include "tests/store/storefixture.h"

#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

const QString kNews = t("新闻");
const QString kSports = t("体育");
const QStringList kTables = {kNews, kSports};
const QString kNew = t("未入库");
const QString kDone = t("已入库");
const QString kTrash = t("删除");

// The listings whose counts are checked: every sub-category, folder and tab in the fixture, and the trash.
QList<Listing> listings() {
  QList<Listing> out;
  for (RecordState state : {RecordState::Collected, RecordState::Transferred}) {
    for (const QString& table : kTables)
      for (const QString& type : {t("国内新闻"), t("国际新闻")})
        out << Listing{ViewKind::SubCategory, table, type, state, {}};
    for (const QString& folder : {t("收藏"), t("备查")})
      out << Listing{ViewKind::Folder, {}, folder, state, kTables};
  }
  out << Listing{ViewKind::Trash, {}, t("垃圾箱"), RecordState::Deleted, kTables};
  return out;
}

QString describe(const Listing& l) {
  return QStringLiteral("kind %1 table %2 node %3 state %4")
      .arg(int(l.kind))
      .arg(l.table, l.nodeText, StoreSchema::stateText(l.state));
}

// Rows of a batch in the tests: small, so a table of the fixture takes many batches.
constexpr int kBatchRows = 400;

// What another program does to the records while the build runs, spread over the whole id
// range so that it touches rows the build has covered and rows it has not: copies of rows
// (which the folder and trash listings merge with their originals), new titles, moves
// between folders, the trash and read marks, and deletes. Each round changes other rows.
bool changeRows(StoreProbe& store, int round) {
  for (const QString& table : kTables) {
    const QString t = StoreSchema::quoteIdentifier(table);
    const QString r = QString::number(round);
    const QStringList statements = {
        QStringLiteral("insert into %1(bigtype, type, title, state, gettime, getdate, folder, ifread)"
                       " select bigtype, type, title, state, gettime, getdate, folder, ifread from %1"
                       " where id % 211 = %2")
            .arg(t, r),
        QStringLiteral("insert into %1(bigtype, type, title, state, gettime, getdate, folder, ifread)"
                       " select bigtype, type, '新写的' || title, state, gettime, getdate, folder, ifread from %1"
                       " where id % 223 = %2")
            .arg(t, r),
        QStringLiteral("update %1 set title = title || '改' where id % 89 = %2").arg(t, r),
        QStringLiteral("update %1 set folder = '收藏' where id % 83 = %2").arg(t, r),
        QStringLiteral("update %1 set folder = null where id % 79 = %2").arg(t, r),
        QStringLiteral("update %1 set state = case state when '删除' then '未入库' else '删除' end where id % 73 = %2")
            .arg(t, r),
        QStringLiteral("update %1 set ifread = not ifread where id % 71 = %2").arg(t, r),
        QStringLiteral("delete from %1 where id % 67 = %2").arg(t, r),
    };
    for (const QString& sql : statements)
      if (!store.exec(sql)) return false;
  }
  return true;
}

// The rows up to a build's mark and all rows of the table, while the build is under way.
std::optional<std::pair<int, int>> covered(const QSqlDatabase& db, const QString& table, const QString& build) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("select 1 from sqlite_master where name = 'vorn_upkeep'")) || !q.next()) return {};
  q.prepare(QStringLiteral("select (select count(*) from %1 where id <= upto), (select count(*) from %1)"
                           " from vorn_upkeep where tbl = ? and build = ?")
                .arg(StoreSchema::quoteIdentifier(table)));
  q.addBindValue(table);
  q.addBindValue(build);
  if (!q.exec() || !q.next()) return {};
  return std::pair{q.value(0).toInt(), q.value(1).toInt()};
}

bool hasObject(const QSqlDatabase& db, const QString& name) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("select 1 from sqlite_master where name = ?"));
  q.addBindValue(name);
  return q.exec() && q.next();
}

class StoreUpkeepTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString(); }

  // Rows of both tables across two sub-categories, two folders and every state, with pairs
  // that a folder or the trash listing shows as one row.
  void addMixedRows(int copies = 1) {
    QList<FixtureRow> rows;
    int i = 0;
    for (int c = 0; c < copies; ++c)
      for (const QString& table : kTables)
        for (const QString& type : {t("国内新闻"), t("国际新闻")})
          for (const QVariant& folder : {QVariant(), QVariant(t("收藏")), QVariant(t("备查"))})
            for (const QString& state : {kNew, kDone, kTrash})
              for (bool read : {false, true}) {
                FixtureRow r;
                r.table = table;
                r.type = type;
                r.folder = folder;
                r.state = state;
                r.ifread = read;
                r.title = QStringLiteral("标题%1").arg(i);
                r.gettime = QStringLiteral("2026-03-01 10:00:%1").arg(i % 60, 2, 10, QChar(u'0'));
                rows << r;
                // Every third row comes twice, equal in every listed column.
                if (i++ % 3 == 0) rows << r;
              }
    m_fx.add(rows);
    // A pair in the trash from two folders, and a pair that differs only in read mark.
    FixtureRow a;
    a.title = t("同一条");
    a.state = kTrash;
    a.folder = t("收藏");
    FixtureRow b = a;
    b.folder = t("备查");
    FixtureRow c = a;
    c.folder = QVariant();
    c.ifread = true;
    m_fx.add(QList<FixtureRow>{a, b, c});
  }

  // Each listing counted from its rows by a store that keeps no counts, against the kept counts.
  void expectCountsMatchRows(const char* step) {
    RecordStore kept(m_fx.store());
    for (const Listing& l : listings()) {
      const auto keptCount = kept.countListing(l);
      ASSERT_TRUE(keptCount) << kept.lastError().toStdString();
      const auto rowsCount = scanCount(l);
      EXPECT_EQ(keptCount->rows, rowsCount.rows) << step << ": " << describe(l).toStdString();
      EXPECT_EQ(keptCount->read, rowsCount.read) << step << ": " << describe(l).toStdString();
    }
    for (const QString& table : kTables)
      for (RecordState state : {RecordState::Collected, RecordState::Transferred}) {
        const auto keptCount = kept.countCatalog(table, state);
        ASSERT_TRUE(keptCount);
        const int rows =
            m_fx.count(table, QStringLiteral("folder is null and state = '%1'").arg(StoreSchema::stateText(state)));
        const int read = m_fx.count(
            table,
            QStringLiteral("folder is null and ifread <> 0 and state = '%1'").arg(StoreSchema::stateText(state)));
        EXPECT_EQ(keptCount->rows, rows) << step;
        EXPECT_EQ(keptCount->read, read) << step;
      }
  }

  // The listing's own rows, counted: the sub-category by COUNT(*), the folder and trash by
  // fetching every row of the listing (which merges equal rows).
  ListingCount scanCount(const Listing& l) {
    ListingCount c;
    if (l.kind == ViewKind::SubCategory) {
      const QString where = QStringLiteral("type = '%1' and folder is null and state = '%2'")
                                .arg(l.nodeText, StoreSchema::stateText(l.state));
      c.rows = m_fx.count(l.table, where);
      c.read = m_fx.count(l.table, where + QStringLiteral(" and ifread <> 0"));
      return c;
    }
    RecordStore plain(m_fx.store());
    const auto rows = plain.fetchListing(l, nullptr, 1000000);
    EXPECT_TRUE(rows);
    for (const StoredItem& r : rows.value_or(QList<StoredItem>{})) {
      ++c.rows;
      if (r.ifread) ++c.read;
    }
    return c;
  }

  // The title index of each table holds exactly the titles of its rows, and a search through
  // it finds what the scan finds.
  void expectIndexMatchesTitles(const char* step) {
    for (const QString& table : kTables) {
      const QString index = StoreSchema::quoteIdentifier(table + QStringLiteral("_title_index"));
      EXPECT_TRUE(m_fx.probe().exec(QStringLiteral("insert into %1(%1, rank) values('integrity-check', 1)").arg(index)))
          << step << ": " << table.toStdString() << ": " << m_fx.probe().error().toStdString();
    }
    expectSearchMatchesScan(step, true);
  }

  // A search finds what the scan finds; with indexed, it runs through the index.
  void expectSearchMatchesScan(const char* step, std::optional<bool> indexed = {}) {
    for (const QString& table : kTables)
      for (const QString& text : {t("标题1"), t("标题2改"), t("同一条"), t("新写的标题")}) {
        RecordSearch search(m_fx.store());
        QList<FoundRecord> found;
        QList<FoundRecord> scanned;
        ASSERT_TRUE(search.run({table, text, {}, {}, {}, {}}, &found));
        if (indexed) EXPECT_EQ(search.usedTitleIndex(), *indexed) << step;
        search.setUseTitleIndex(false);
        ASSERT_TRUE(search.run({table, text, {}, {}, {}, {}}, &scanned));
        QList<qint64> a, b;
        for (const FoundRecord& r : found)
          a << r.id;
        for (const FoundRecord& r : scanned)
          b << r.id;
        EXPECT_EQ(a, b) << step << ": " << table.toStdString() << " " << text.toStdString();
      }
  }

  // Nothing of a build under way is left: no mark and no trigger of a build.
  void expectNoBuildUnderWay() {
    EXPECT_EQ(m_fx.probe().column(QStringLiteral("select name from sqlite_master where name = 'vorn_upkeep'"
                                                 " or name like '%\\_building' escape '\\'")),
              QVariantList{});
  }

  StoreFixture m_fx;
};

TEST_F(StoreUpkeepTest, AStoreMadeBeforeTheCountsGetsThemOnceAndThenRight) {
  addMixedRows();
  RecordStore store(m_fx.store());
  // At least the counts, the index and the sort indexes of each table; a server's tables have
  // their sort indexes from the template.
  const int pending = store.pendingUpkeep(kTables);
  EXPECT_GE(pending, StoreBackend::onServer() ? 4 : 6);
  QList<int> steps;
  ASSERT_TRUE(store.buildUpkeep(kTables, [&](int done, int total, const QString&) {
    EXPECT_EQ(total, pending);
    steps << done;
  })) << store.lastError().toStdString();
  QList<int> expected;
  for (int i = 0; i <= pending; ++i)
    expected << i;
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(store.pendingUpkeep(kTables), 0);
  steps.clear();
  EXPECT_TRUE(store.buildUpkeep(kTables, [&](int done, int, const QString&) { steps << done; }));
  EXPECT_TRUE(steps.isEmpty());
  expectCountsMatchRows("built");
}

// The filter's keywords narrow a listing below what the kept counts know: its count then
// comes from the narrowed rows themselves.
TEST_F(StoreUpkeepTest, AListingNarrowedByKeywordsIsCountedFromItsRows) {
  addMixedRows();
  RecordStore store(m_fx.store());
  ASSERT_TRUE(store.buildUpkeep(kTables)) << store.lastError().toStdString();
  bool narrowed = false;
  for (Listing l : listings()) {
    l.titleKeyword = QStringLiteral("标题1");
    const auto counted = store.countListing(l);
    ASSERT_TRUE(counted) << store.lastError().toStdString();
    const auto rows = store.fetchListing(l, nullptr, 1000000);
    ASSERT_TRUE(rows);
    int read = 0;
    for (const StoredItem& r : *rows)
      if (r.ifread) ++read;
    EXPECT_EQ(counted->rows, rows->size()) << describe(l).toStdString();
    EXPECT_EQ(counted->read, read) << describe(l).toStdString();
    if (counted->rows < scanCount(Listing{l.kind, l.table, l.nodeText, l.state, l.tables}).rows) narrowed = true;
  }
  EXPECT_TRUE(narrowed) << "the keyword narrowed no listing";
}

TEST_F(StoreUpkeepTest, CountsFollowEveryChangeOfTheRecords) {
  RecordStore store(m_fx.store());
  ASSERT_TRUE(store.buildUpkeep(kTables));
  addMixedRows();
  expectCountsMatchRows("insert");
  ASSERT_TRUE(store.setRead(kNews, t("国内新闻"), t("标题0"), RecordState::Collected, true));
  ASSERT_TRUE(store.setAllRead(kSports, t("国际新闻"), RecordState::Transferred, true));
  expectCountsMatchRows("read marks");
  ASSERT_TRUE(store.setAllRead(kNews, t("国际新闻"), RecordState::Collected, false));
  expectCountsMatchRows("unread marks");
  ASSERT_TRUE(store.moveToFolder(kNews, t("标题2"), t("收藏")));
  ASSERT_TRUE(store.moveToFolder(kSports, t("标题38"), t("备查")));
  expectCountsMatchRows("move to folder");
  ASSERT_TRUE(store.trashFromSubCategory(kNews, t("国内新闻"), t("标题4")));
  ASSERT_TRUE(store.trashFromFolder(kSports, t("收藏"), t("标题42")));
  expectCountsMatchRows("to the trash");
  ASSERT_TRUE(store.restoreFromTrash(kNews, t("标题4"), RecordState::Collected));
  ASSERT_TRUE(store.restoreFromFolder(kNews, t("标题2")));
  expectCountsMatchRows("restore");
  for (const QString& title : {t("同一条"), t("标题14"), t("标题15")})
    ASSERT_TRUE(store.deleteFromTrash(kNews, title));
  expectCountsMatchRows("empty trash");
  ASSERT_TRUE(m_fx.probe().exec(QStringLiteral("delete from \"新闻\"")));
  expectCountsMatchRows("every record gone");
}

TEST_F(StoreUpkeepTest, TitleIndexFollowsInsertsDeletesAndTitleChanges) {
  RecordStore store(m_fx.store());
  addMixedRows();
  ASSERT_TRUE(store.buildUpkeep(kTables));
  addMixedRows();
  ASSERT_TRUE(m_fx.probe().exec(t("delete from \"新闻\" where id % 5 = 0")));
  ASSERT_TRUE(m_fx.probe().exec(t("update \"新闻\" set title = '改过的' || title where id % 7 = 0")));
  for (const QString& text : {t("标题1"), t("改过的"), t("改过的标题2"), t("同一条")}) {
    RecordSearch search(m_fx.store());
    QList<FoundRecord> indexed;
    QList<FoundRecord> scanned;
    ASSERT_TRUE(search.run({kNews, text, {}, {}, {}, {}}, &indexed));
    EXPECT_TRUE(search.usedTitleIndex());
    search.setUseTitleIndex(false);
    ASSERT_TRUE(search.run({kNews, text, {}, {}, {}, {}}, &scanned));
    EXPECT_FALSE(search.usedTitleIndex());
    QList<qint64> a, b;
    for (const FoundRecord& r : indexed)
      a << r.id;
    for (const FoundRecord& r : scanned)
      b << r.id;
    EXPECT_EQ(a, b) << text.toStdString();
    EXPECT_FALSE(b.isEmpty()) << text.toStdString();
  }
}

// A catalog table the agent creates after the build keeps its counts and index from its first row.
TEST_F(StoreUpkeepTest, ATableCreatedLaterKeepsCountsAtOnce) {
  RecordStore store(m_fx.store());
  ASSERT_TRUE(store.buildUpkeep(kTables));
  const QString later = t("财经");
  {
    CollectionStore agent(m_fx.store());
    ASSERT_TRUE(agent.createTableLike(later, kNews)) << agent.lastError().toStdString();
  }
  EXPECT_EQ(store.pendingUpkeep({later}), 0);
  FixtureRow r;
  r.table = later;
  r.title = t("财经要闻");
  m_fx.add(r);
  const auto count = store.countListing({ViewKind::SubCategory, later, r.type, RecordState::Collected, {}});
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 1);
  EXPECT_EQ(m_fx.probe().column(t("select count(*) from vorn_counts where tbl = '财经'")), QVariantList{1});
  RecordSearch search(m_fx.store());
  QList<FoundRecord> found;
  ASSERT_TRUE(search.run({later, t("财经要"), {}, {}, {}, {}}, &found));
  EXPECT_TRUE(search.usedTitleIndex());
  EXPECT_EQ(found.size(), 1);
}

// A build killed halfway leaves the store as it was before that build; the next start builds
// what is missing and the counts and index are right.
TEST_F(StoreUpkeepTest, ABuildKilledHalfwayIsFinishedByTheNextStart) {
  SKIP_ON_SERVER_STORE("the batched builds of a store file");
  addMixedRows(100);
  const int before = RecordStore(m_fx.store()).pendingUpkeep(kTables);
  const QString marker = m_fx.path(QStringLiteral("building"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StoreConnection connection(m_fx.store());
    if (!connection.open()) _exit(2);
    StoreUpkeep::build(connection.database(), kTables, [&](int done, int, const QString&) {
      if (done == 1) {
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
      }
    });
    _exit(0);
  }
  // Killed inside the second build, once the first is committed.
  for (int i = 0; i < 60000 && !QFile::exists(marker); ++i)
    QThread::msleep(1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(QFile::exists(marker));

  RecordStore store(m_fx.store());
  EXPECT_EQ(m_fx.probe().column(QStringLiteral("pragma integrity_check")), QVariantList{QStringLiteral("ok")});
  const int pending = store.pendingUpkeep(kTables);
  EXPECT_GE(pending, 1);
  EXPECT_LT(pending, before);
  ASSERT_TRUE(store.buildUpkeep(kTables)) << store.lastError().toStdString();
  EXPECT_EQ(store.pendingUpkeep(kTables), 0);
  expectCountsMatchRows("finished after the kill");
}

// Where a build in batches is killed, told by what the store holds between two of its steps.
struct KillCase {
  const char* name;
  std::function<bool(const QSqlDatabase&)> reached;
};

std::function<bool(const QSqlDatabase&)> buildCovers(const QString& table, const QString& build,
                                                     std::function<bool(int upto, int rows)> test) {
  return [=](const QSqlDatabase& db) {
    const auto c = covered(db, table, build);
    return c && test(c->first, c->second);
  };
}

const QString kCounts = QStringLiteral("counts");
const QString kIndex = QStringLiteral("title index");

const KillCase kKillCases[] = {
    {"AfterTheFirstBatchOfTheCounts", buildCovers(kNews, kCounts, [](int upto, int) { return upto > 0; })},
    {"BeforeTheLastBatchOfTheCounts",
     buildCovers(kNews, kCounts, [](int upto, int rows) { return upto > 0 && rows - upto <= kBatchRows; })},
    {"BetweenTheCountsAndTheTitleIndex",
     [](const QSqlDatabase& db) {
       return StoreUpkeep::keepsCounts(db, kNews) && !hasObject(db, kNews + QStringLiteral("_title_index"));
     }},
    {"AfterTheFirstBatchOfTheTitleIndex", buildCovers(kNews, kIndex, [](int upto, int) { return upto > 0; })},
    {"HalfwayThroughTheTitleIndex", buildCovers(kNews, kIndex, [](int upto, int rows) { return upto * 2 >= rows; })},
    {"BeforeTheLastBatchOfTheTitleIndex",
     buildCovers(kNews, kIndex, [](int upto, int rows) { return upto > 0 && rows - upto <= kBatchRows; })},
    {"BetweenTheSortIndexes",
     [](const QSqlDatabase& db) {
       return hasObject(db, kNews + QStringLiteral("_type_state_title")) !=
              hasObject(db, kNews + QStringLiteral("_type_state_getdate"));
     }},
    {"HalfwayThroughTheSecondTable",
     buildCovers(kSports, kCounts, [](int upto, int rows) { return upto * 2 >= rows; })},
};

// Runs the build in batches in a child process that kills itself at the first step after
// which the store shows point; the child's wait status (exit 3: the build ended first).
int buildKilledWhen(const std::function<bool(const QSqlDatabase&)>& point, const QString& store) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    StoreConnection connection(store);
    if (!connection.open()) _exit(2);
    const QSqlDatabase db = connection.database();
    StoreUpkeep::build(
        db, kTables,
        [&](int, int, const QString&) {
          if (point(db)) raise(SIGKILL);
        },
        nullptr, kBatchRows);
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class StoreUpkeepKillTest : public StoreUpkeepTest, public ::testing::WithParamInterface<KillCase> {};

// A build in batches killed between two of its steps leaves a store whose listings count
// right and whose searches find what the scan finds; the agent goes on writing it, and the
// next start finishes the build from where it stopped, exactly.
TEST_P(StoreUpkeepKillTest, ABuildInBatchesKilledAnywhereIsFinishedExactly) {
  SKIP_ON_SERVER_STORE("the batched builds of a store file");
  addMixedRows(100);
  const int status = buildKilledWhen(GetParam().reached, m_fx.store());
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

  EXPECT_EQ(m_fx.probe().column(QStringLiteral("pragma integrity_check")), QVariantList{QStringLiteral("ok")});
  expectCountsMatchRows("killed");
  expectSearchMatchesScan("killed");
  ASSERT_TRUE(changeRows(m_fx.probe(), 5)) << m_fx.probe().error().toStdString();
  ASSERT_TRUE(changeRows(m_fx.probe(), 6)) << m_fx.probe().error().toStdString();
  expectCountsMatchRows("changed after the kill");
  expectSearchMatchesScan("changed after the kill");

  RecordStore store(m_fx.store());
  ASSERT_GE(store.pendingUpkeep(kTables), 1);
  ASSERT_TRUE(store.buildUpkeep(kTables)) << store.lastError().toStdString();
  EXPECT_EQ(store.pendingUpkeep(kTables), 0);
  expectNoBuildUnderWay();
  expectCountsMatchRows("finished");
  expectIndexMatchesTitles("finished");
  ASSERT_TRUE(changeRows(m_fx.probe(), 7));
  expectCountsMatchRows("changed after the build");
  expectIndexMatchesTitles("changed after the build");
}

INSTANTIATE_TEST_SUITE_P(KillPoints, StoreUpkeepKillTest, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A catalog table dropped while its build was under way and made again by the agent starts
// its build afresh: what the old table's build had covered counts for nothing in the new one.
TEST_F(StoreUpkeepTest, ATableMadeAgainAfterAHalfBuildIsBuiltAfresh) {
  SKIP_ON_SERVER_STORE("the batched builds of a store file");
  addMixedRows(100);
  const int status =
      buildKilledWhen(buildCovers(kSports, kIndex, [](int upto, int rows) { return upto * 2 >= rows; }), m_fx.store());
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

  ASSERT_TRUE(m_fx.probe().exec(QStringLiteral("drop table \"体育\"")));
  {
    CollectionStore agent(m_fx.store());
    ASSERT_TRUE(agent.createTableLike(kSports, kNews)) << agent.lastError().toStdString();
  }
  addMixedRows(3);
  RecordStore store(m_fx.store());
  EXPECT_EQ(store.pendingUpkeep(kTables), 0);
  expectNoBuildUnderWay();
  expectCountsMatchRows("made again");
  expectIndexMatchesTitles("made again");
}

// Another program (the agent) writes the store all through a build in batches, with a short
// busy time-out: none of its writes fails, and what it changed, in rows the build had covered
// and in rows it had not yet, is counted and indexed exactly at the end. Between two steps
// the build holds no lock, so changes are made there too; each step covers one batch.
TEST_F(StoreUpkeepTest, WritesDuringABuildInBatchesNeverFailAndAreKeptExactly) {
  SKIP_ON_SERVER_STORE("the batched builds of a store file");
  addMixedRows(100);
  const QString ready = m_fx.path(QStringLiteral("writing"));
  const QString stop = m_fx.path(QStringLiteral("stop"));
  const QString failed = m_fx.path(QStringLiteral("write failed"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StoreProbe agent(m_fx.store());
    if (!agent.exec(QStringLiteral("pragma busy_timeout = 2000"))) _exit(2);
    QFile(ready).open(QIODevice::WriteOnly);
    int round = 0;
    while (!QFile::exists(stop)) {
      if (!changeRows(agent, 10 + round % 50)) {
        QFile f(failed);
        if (f.open(QIODevice::WriteOnly)) f.write(agent.error().toUtf8());
        _exit(1);
      }
      ++round;
      QThread::msleep(2);
    }
    _exit(round > 0 ? 0 : 4);
  }
  for (int i = 0; i < 10000 && !QFile::exists(ready); ++i)
    QThread::msleep(1);
  ASSERT_TRUE(QFile::exists(ready));

  QList<int> done;
  QHash<QString, int> lastCovered;
  StoreConnection connection(m_fx.store());
  ASSERT_TRUE(connection.open());
  const QSqlDatabase db = connection.database();
  QString error;
  const bool built = StoreUpkeep::build(
      db, kTables,
      [&](int step, int total, const QString& table) {
        done << step;
        EXPECT_LE(step, total);
        // A half-built index never serves a search.
        if (!table.isEmpty() && !TitleIndex::exists(db, table)) {
          RecordSearch search(m_fx.store());
          QList<FoundRecord> found;
          EXPECT_TRUE(search.run({table, t("标题1"), {}, {}, {}, {}}, &found));
          EXPECT_FALSE(search.usedTitleIndex());
        }
        // A step covers at most one batch beyond what the one before covered (deletes only
        // take rows away, copies get ids above every mark).
        for (const QString& build : {kCounts, kIndex}) {
          const auto c = covered(db, table, build);
          if (!c) continue;
          const QString key = table + u'/' + build;
          if (lastCovered.contains(key)) EXPECT_LE(c->first - lastCovered[key], kBatchRows) << step;
          lastCovered[key] = c->first;
        }
        EXPECT_TRUE(changeRows(m_fx.probe(), step % 50)) << m_fx.probe().error().toStdString();
      },
      &error, kBatchRows);
  QFile(stop).open(QIODevice::WriteOnly);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(built) << error.toStdString();
  QFile failure(failed);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the writer failed: " << (failure.open(QIODevice::ReadOnly) ? failure.readAll().toStdString() : "")
      << (WIFSIGNALED(status) ? " signal " : " exit ")
      << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));

  for (int i = 0; i < done.size(); ++i)
    EXPECT_EQ(done[i], i);
  RecordStore store(m_fx.store());
  EXPECT_EQ(store.pendingUpkeep(kTables), 0);
  expectNoBuildUnderWay();
  expectCountsMatchRows("built while written");
  expectIndexMatchesTitles("built while written");
}

} // namespace
