// Several agents collecting into one store on a PostgreSQL server: each catalog is collected
// by one agent at a time, an agent killed outright frees its catalog and its restart goes on
// where it stopped, and a server that goes away stops a run with one message and loses nothing.
// Without a server (VORN_TEST_PG) these tests skip.
#include "agent/collection/collectiontexts.h"
#include "shared/pendingranges.h"
#include "shared/storesettings.h"
#include "store/collectionstore.h"
#include "store/storeschema.h"
#include "store/storeupkeep.h"
#include "tests/collection/runfixture.h"
#include "tests/common/privateserver.h"
#include "tests/store/storebackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kArticles = 16;

// A vornctl process running one command over an install.
struct Agent {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QString out;
  QString err;

  void start(const QString& install, const QStringList& command) {
    process->start(QStringLiteral(VORN_VORNCTL), QStringList{u"--install"_s, install} + command);
    EXPECT_TRUE(process->waitForStarted(10000));
  }
  [[nodiscard]] bool running() const { return process->state() != QProcess::NotRunning; }
  void collectOutput() {
    out += QString::fromUtf8(process->readAllStandardOutput());
    err += QString::fromUtf8(process->readAllStandardError());
  }
  void kill() {
    process->kill();
    process->waitForFinished(10000);
  }
};

class TeamStoreTest : public RunFixture {
protected:
  // The catalogs 新闻 and 体育, each with a list page of kArticles articles answering after a pause.
  void serveSite(int articleDelayMs) {
    for (int c = 0; c < 2; ++c) {
      QList<std::pair<QString, QString>> links;
      for (int i = kArticles; i >= 1; --i) {
        const QString path = u"/c%1/a%2.htm"_s.arg(c).arg(i);
        links << std::pair{path, title(c, i)};
        page(path,
             u"<html><body><table><tr><td>导航</td></tr></table><table><tr><td>%1<p>要闻正文，第%2条。</p>【完】"
             "</td></tr></table></body></html>"_s.arg(title(c, i))
                 .arg(i),
             articleDelayMs);
      }
      listPage(u"/c%1/list.htm"_s.arg(c), links);
    }
  }
  static QString title(int catalog, int i) { return u"%1第%2条"_s.arg(kCatalogs[catalog]).arg(i); }

  // An install whose store is location, collecting the site; the sites of the catalogs insert
  // into insertTables (by default each into its catalog's own table).
  void configure(const TestInstall& install, const QString& location, const QStringList& insertTables = kCatalogs) {
    auto write = [&](const QString& name, const QString& text) {
      writeFileBytes(install.path(u"Configuration/"_s + name), gbk(text));
    };
    write(u"Catalog.ini"_s, u"[Catalogs]\n新闻=新闻\n体育=体育\n"_s);
    QString sites = u"[新闻]\n站点0=\n[体育]\n站点1=\n"_s;
    for (int c = 0; c < 2; ++c)
      sites += u"[站点%1]\nurl=%2\naccordantText=/c%1/\nCurTable_page=1\nCurTableRow=0\nCurTableCell=0\n"
               "beginText={title}\nendText=【完】\nKeywordsText=要闻\nInsertTable=%3\natype=要闻\n"_s.arg(c)
                   .arg(url(u"/c%1/list.htm"_s.arg(c)), insertTables[c]);
    write(u"ThreadWebs.ini"_s, sites);
    write(u"AcceptAndInsert.ini"_s, u"[AcceptInsert]\nParallel=1\nPageTimeout=5\n"_s);
    ASSERT_TRUE(StoreSettings(InstallPaths(install.dir())).setConnection(location));
  }

  // The store keeps counts for the catalog tables it makes, as a store the reader has opened does.
  static void keepCounts(const QString& location) {
    StoreConnection store(location);
    ASSERT_TRUE(store.open()) << store.error().toStdString();
    QString error;
    ASSERT_TRUE(StoreUpkeep::build(store.database(), {StoreSchema::kTemplateTable}, {}, &error)) << error.toStdString();
  }

  // Waits for every agent to end, serving the site meanwhile; calls poll on the way.
  static void waitFor(std::initializer_list<Agent*> agents, const std::function<void()>& poll = {}) {
    QElapsedTimer clock;
    clock.start();
    auto anyRunning = [&] {
      for (Agent* a : agents)
        if (a->running()) return true;
      return false;
    };
    while (anyRunning() && clock.elapsed() < 90000) {
      if (poll) poll();
      for (Agent* a : agents)
        a->collectOutput();
      QTest::qWait(5);
    }
    for (Agent* a : agents) {
      a->collectOutput();
      EXPECT_FALSE(a->running()) << "vornctl did not end";
    }
  }

  // Every article of the catalog stored once, each row in exactly one pending range of the
  // installs, and the kept counts those of the rows.
  void expectComplete(const QString& location, int catalog, const QList<const TestInstall*>& installs) {
    const QString table = kCatalogs[catalog];
    StoreProbe store(location);
    QStringList titles;
    QList<qint64> ids;
    for (const QVariantMap& row : store.tableRows(table)) {
      titles << row.value(u"title"_s).toString();
      ids << row.value(u"id"_s).toLongLong();
    }
    QStringList expected;
    for (int i = 1; i <= kArticles; ++i)
      expected << title(catalog, i);
    QStringList sorted = titles;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected) << table.toStdString() << ": every article once";

    QList<IdRange> ranges;
    for (const TestInstall* install : installs)
      for (const QString& key : PendingRanges(install->path(u"Datacon/_InsertRecords.qdt"_s)).keys(table))
        if (const auto r = PendingRanges::parse(key)) ranges << *r;
    for (const qint64 id : std::as_const(ids)) {
      int in = 0;
      for (const IdRange& r : std::as_const(ranges))
        in += id >= r.first && id <= r.last ? 1 : 0;
      EXPECT_EQ(in, 1) << table.toStdString() << ": row " << id << " is in " << in << " pending ranges";
    }

    const QVariantList kept = store.column(u"select coalesce(sum(n), 0) from vorn_counts where tbl = ?"_s, {table});
    ASSERT_EQ(kept.size(), 1) << store.error().toStdString();
    EXPECT_EQ(kept.first().toLongLong(), ids.size()) << table.toStdString() << ": kept count";
    const QVariantList left = store.column(u"select count(*) from vorn_run_link where catalog = ?"_s, {table});
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().toInt(), 0) << table.toStdString() << ": links left in the journal";
  }

  static inline const QStringList kCatalogs{u"新闻"_s, u"体育"_s};
};

// Two agents on two machines (installs) collect one catalog each; one is killed outright
// mid-run and started again, while the other goes on. A reader reads the lists meanwhile.
TEST_F(TeamStoreTest, TwoAgentsWithOneKilledAndRestartedStoreEveryArticleOnce) {
  const QString location = StoreBackend::freshServerStore();
  if (location.isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
  keepCounts(location);
  serveSite(40);
  TestInstall other;
  ASSERT_TRUE(other.ok());
  configure(m_install, location);
  configure(other, location);

  Agent first;
  Agent second;
  first.start(m_install.dir(), {u"collect"_s, u"新闻"_s});
  second.start(other.dir(), {u"collect"_s, u"体育"_s});
  bool killed = false;
  int reads = 0;
  StoreProbe reader(location);
  waitFor({&first, &second}, [&] {
    if (!killed && m_server.hits(u"/c0/a8.htm"_s) > 0) {
      first.kill();
      killed = true;
    }
    // The reader's list of the other catalog, read while both agents write.
    if (reads < 20 && reader.column(u"select count(*) from 体育"_s).size() == 1) ++reads;
  });
  ASSERT_TRUE(killed) << "the first agent ended before the kill";
  EXPECT_GT(reads, 0) << reader.error().toStdString();
  EXPECT_EQ(second.process->exitCode(), 0) << second.err.toStdString();

  // Its catalog is free again at once: the server ended the killed agent's session.
  Agent restarted;
  restarted.start(m_install.dir(), {u"collect"_s, u"新闻"_s});
  waitFor({&restarted});
  EXPECT_EQ(restarted.process->exitCode(), 0) << restarted.err.toStdString();
  EXPECT_FALSE(restarted.out.contains(u"skipped"_s)) << restarted.out.toStdString();

  expectComplete(location, 0, {&m_install, &other});
  expectComplete(location, 1, {&m_install, &other});
}

// A catalog another agent is collecting is skipped with a log line and a tray tip; the
// others are collected, and the catalog once free is collected as ever.
TEST_F(TeamStoreTest, SecondAgentSkipsTheCatalogTheFirstHolds) {
  const QString location = StoreBackend::freshServerStore();
  if (location.isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
  keepCounts(location);
  serveSite(0);
  configure(m_install, location);

  auto holder = std::make_unique<CollectionStore>(location);
  ASSERT_TRUE(holder->takeCatalog(u"新闻"_s)) << holder->lastError().toStdString();

  Agent agent;
  agent.start(m_install.dir(), {u"collect"_s, u"--all"_s});
  waitFor({&agent});
  EXPECT_EQ(agent.process->exitCode(), 0) << agent.err.toStdString();
  EXPECT_TRUE(agent.err.contains(u"vorn.collection: 新闻: skipped, another agent is collecting it"_s))
      << agent.err.toStdString();
  EXPECT_TRUE(agent.out.contains(u"新闻: skipped, another agent is collecting it"_s)) << agent.out.toStdString();
  EXPECT_EQ(m_server.hits(u"/c0/list.htm"_s), 0);
  EXPECT_EQ(StoreProbe(location).tableRows(u"体育"_s).size(), kArticles);

  // The agent's tray says so, and keeps saying so once nothing is received.
  {
    auto runner = makeRunner();
    CollectionTexts texts(runner.get());
    QStringList tips;
    QObject::connect(&texts, &CollectionTexts::trayTipChanged, [&](const QString& tip) { tips << tip; });
    const CatalogRunSummary summary = collect(u"新闻"_s, runner.get());
    EXPECT_TRUE(summary.heldElsewhere);
    ASSERT_FALSE(tips.isEmpty());
    EXPECT_TRUE(tips.contains(u"新闻正由另一个采集程序接收，本机已跳过"_s)) << tips.join(u'|').toStdString();
    EXPECT_TRUE(tips.last().endsWith(u"新闻正由另一个采集程序接收，本机已跳过"_s)) << tips.last().toStdString();
  }
  EXPECT_EQ(m_server.hits(u"/c0/list.htm"_s), 0);

  holder->releaseCatalog();
  Agent again;
  again.start(m_install.dir(), {u"collect"_s, u"新闻"_s});
  waitFor({&again});
  EXPECT_EQ(again.process->exitCode(), 0) << again.err.toStdString();
  expectComplete(location, 0, {&m_install});
}

// Two catalogs whose sites insert into one table, collected by two agents at once: the second
// finds the table taken with the first's catalog and skips its catalog, so the table's ids
// are one run's alone and every row is in exactly one pending range.
TEST_F(TeamStoreTest, CatalogsSharingAnInsertTableAreNotCollectedAtOnce) {
  const QString location = StoreBackend::freshServerStore();
  if (location.isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
  keepCounts(location);
  // Slow enough that the first still collects when the second has started.
  serveSite(250);
  TestInstall other;
  ASSERT_TRUE(other.ok());
  const QStringList oneTable{kCatalogs[0], kCatalogs[0]};
  configure(m_install, location, oneTable);
  configure(other, location, oneTable);

  Agent first;
  Agent second;
  first.start(m_install.dir(), {u"collect"_s, u"新闻"_s});
  QElapsedTimer clock;
  clock.start();
  // The second starts once the first is reading its site, its catalog and table taken.
  while (m_server.hits(u"/c0/list.htm"_s) == 0 && clock.elapsed() < 30000)
    QTest::qWait(5);
  ASSERT_GT(m_server.hits(u"/c0/list.htm"_s), 0) << "the first agent did not begin";
  second.start(other.dir(), {u"collect"_s, u"体育"_s});
  waitFor({&first, &second});
  EXPECT_EQ(first.process->exitCode(), 0) << first.err.toStdString();
  EXPECT_EQ(second.process->exitCode(), 0) << second.err.toStdString();
  EXPECT_FALSE(first.out.contains(u"skipped"_s)) << first.out.toStdString();
  EXPECT_TRUE(second.out.contains(u"体育: skipped, another agent is collecting it"_s)) << second.out.toStdString();
  EXPECT_TRUE(second.err.contains(u"vorn.collection: 体育: skipped, another agent is collecting it"_s))
      << second.err.toStdString();
  EXPECT_EQ(m_server.hits(u"/c1/list.htm"_s), 0);
  EXPECT_TRUE(PendingRanges(other.path(u"Datacon/_InsertRecords.qdt"_s)).keys(kCatalogs[1]).isEmpty());
  expectComplete(location, 0, {&m_install, &other});
}

// The server stops in the middle of a run: the run stops with one message that names the
// store without its password; once the server is back, the next run completes the catalog.
TEST_F(TeamStoreTest, ServerStoppedMidRunThenRerunCompletes) {
  if (StoreBackend::freshServerStore().isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
  PrivateServer server;
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  const QString secret = u"pw-%1"_s.arg(QCoreApplication::applicationPid());
  const QString location = server.connection(secret);
  keepCounts(location);
  serveSite(60);
  configure(m_install, location);

  Agent agent;
  agent.start(m_install.dir(), {u"collect"_s, u"新闻"_s});
  bool stopped = false;
  waitFor({&agent}, [&] {
    if (!stopped && m_server.hits(u"/c0/a8.htm"_s) > 0) {
      stopped = true;
      EXPECT_TRUE(server.stop());
    }
  });
  ASSERT_TRUE(stopped) << "the run ended before the server stopped";
  EXPECT_EQ(agent.process->exitCode(), 1) << agent.err.toStdString();
  EXPECT_EQ(agent.err.count(u"无法连接信息库"_s), 1) << agent.err.toStdString();
  EXPECT_TRUE(agent.err.contains(u"无法连接信息库 vorn_test on 127.0.0.1，新闻的采集已停止"_s))
      << agent.err.toStdString();
  EXPECT_FALSE(agent.err.contains(secret)) << agent.err.toStdString();
  EXPECT_FALSE(agent.out.contains(secret));
  EXPECT_TRUE(PendingRanges(m_install.path(u"Datacon/_InsertRecords.qdt"_s)).keys(u"新闻"_s).isEmpty())
      << "a range was written without its server";

  ASSERT_TRUE(server.start()) << server.error().toStdString();
  Agent rerun;
  rerun.start(m_install.dir(), {u"collect"_s, u"新闻"_s});
  waitFor({&rerun});
  EXPECT_EQ(rerun.process->exitCode(), 0) << rerun.err.toStdString();
  EXPECT_EQ(m_server.hits(u"/c0/a16.htm"_s), 1) << "an article taken before the stop was loaded again";
  expectComplete(location, 0, {&m_install});
}

} // namespace
