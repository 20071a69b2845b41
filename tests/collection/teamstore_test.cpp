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
#include "tests/store/storebackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kArticles = 16;

// The server's tools run as the postgres user when the tests run as root (the server refuses root).
QStringList asServerUser(const QStringList& command) {
  if (::geteuid() != 0) return command;
  return QStringList{u"runuser"_s, u"-u"_s, u"postgres"_s, u"--"_s} + command;
}

bool runTool(const QStringList& command, QString* output = nullptr, bool serverUser = true) {
  const QStringList full = serverUser ? asServerUser(command) : command;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(full.first(), full.mid(1));
  const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return ok;
}

// A PostgreSQL cluster of the test's own, which it may stop and start again without disturbing
// the server other tests share.
class PrivateServer {
public:
  PrivateServer() {
    QDir lib(u"/usr/lib/postgresql"_s);
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
    if (versions.isEmpty() || !m_dir.isValid()) {
      m_error = u"PostgreSQL is not installed"_s;
      return;
    }
    m_bin = lib.filePath(versions.last() + u"/bin"_s);
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    m_port = probe.serverPort();
    probe.close();
    QDir().mkpath(data());
    if (::geteuid() == 0 && !runTool({u"chown"_s, u"-R"_s, u"postgres:postgres"_s, m_dir.path()}, &m_error, false))
      return;
    if (!runTool({m_bin + u"/initdb"_s, u"-D"_s, data(), u"-U"_s, u"vorn"_s, u"--auth=trust"_s, u"-E"_s, u"UTF8"_s,
                  u"--locale=C.UTF-8"_s},
                 &m_error))
      return;
    if (!start()) return;
    m_ok = runTool({m_bin + u"/createdb"_s, u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(m_port), u"-U"_s,
                    u"vorn"_s, u"vorn_test"_s},
                   &m_error);
  }
  ~PrivateServer() { stop(); }

  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] QString error() const { return m_error; }
  // A password the server does not ask for (it trusts loopback), so a message can be seen
  // to leave it out.
  [[nodiscard]] QString connection(const QString& password) const {
    return u"Provider=PostgreSQL;Server=127.0.0.1;Port=%1;Database=vorn_test;User ID=vorn;Password=%2"_s.arg(m_port)
        .arg(password);
  }

  bool start() {
    return runTool({m_bin + u"/pg_ctl"_s, u"-D"_s, data(), u"-l"_s, m_dir.path() + u"/server.log"_s, u"-w"_s, u"-o"_s,
                    u"-c listen_addresses=127.0.0.1 -p %1 -k %2"_s.arg(m_port).arg(m_dir.path()), u"start"_s},
                   &m_error);
  }
  bool stop() {
    if (!QFile::exists(data() + u"/postmaster.pid"_s)) return true;
    return runTool({m_bin + u"/pg_ctl"_s, u"-D"_s, data(), u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s});
  }

private:
  QString data() const { return m_dir.path() + u"/data"_s; }

  QTemporaryDir m_dir;
  QString m_bin;
  quint16 m_port = 0;
  bool m_ok = false;
  QString m_error;
};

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

  // An install whose store is location, collecting the site.
  void configure(const TestInstall& install, const QString& location) {
    auto write = [&](const QString& name, const QString& text) {
      writeFileBytes(install.path(u"Configuration/"_s + name), gbk(text));
    };
    write(u"Catalog.ini"_s, u"[Catalogs]\n新闻=新闻\n体育=体育\n"_s);
    QString sites = u"[新闻]\n站点0=\n[体育]\n站点1=\n"_s;
    for (int c = 0; c < 2; ++c)
      sites += u"[站点%1]\nurl=%2\naccordantText=/c%1/\nCurTable_page=1\nCurTableRow=0\nCurTableCell=0\n"
               "beginText={title}\nendText=【完】\nKeywordsText=要闻\nInsertTable=%3\natype=要闻\n"_s.arg(c)
                   .arg(url(u"/c%1/list.htm"_s.arg(c)), kCatalogs[c]);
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
