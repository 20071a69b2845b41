// Runs that end before their time: killed outright, stopped, or held up by a page. The next
// run of the catalog finishes what was left, so the store, the ranges, the history and the
// pictures end as an uninterrupted run leaves them, every row stored once.
#include "shared/pendingranges.h"
#include "store/collectionstore.h"
#include "store/runjournal.h"
#include "tests/collection/runfixture.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <functional>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kArticles = 12;

// What a run leaves behind, with the install folder written as "<install>" so that two
// installs compare.
struct Outcome {
  QList<QVariantMap> rows;
  QStringList ranges;
  QString history;
  QMap<QString, QByteArray> pictures; // file under the download folder -> bytes
  int journalLeft = -1;               // links and pictures the journal still holds

  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.rows.size() << " rows, ranges " << o.ranges.join(u',').toStdString() << ", history "
      << o.history.toStdString() << ", " << o.pictures.size() << " pictures, journal " << o.journalLeft;
}

class RestartRunTest : public RunFixture {
protected:
  // A site of kArticles GBK articles, newest first, each with two pictures of its own and
  // one shared by all, pages and pictures answering after a pause.
  void serveSite(int articleDelayMs, int pictureDelayMs) {
    QList<std::pair<QString, QString>> links;
    for (int i = kArticles; i >= 1; --i) {
      const QString path = u"/news/a%1.htm"_s.arg(i);
      links << std::pair{path, u"第%1条新闻"_s.arg(i)};
      // Every third article lacks the keyword and is refused: its link still counts in the range.
      QString html = u"<html><body><table><tr><td>导航</td></tr></table><table><tr><td>第%1条新闻"
                     "<p>正文第一段，第%1条。</p><p>正文第二段。%2</p>【完】</td></tr></table>"_s.arg(i)
                         .arg(i % 3 != 0 ? u"要闻"_s : QString());
      html += u"<img src=\"/img/%1a.jpg\"><img src=\"/img/%1b.jpg?v=2\"><img src=\"/img/shared.jpg\">"_s.arg(i);
      page(path, html + u"</body></html>"_s, articleDelayMs);
      for (const QString& name : {u"%1a.jpg"_s.arg(i), u"%1b.jpg"_s.arg(i)}) {
        LoopbackServer::Response r;
        r.body = pictureBytes("jpeg", 2 * i + int(name.contains(u'b')));
        r.contentType = "image/jpeg";
        r.delayMs = pictureDelayMs;
        m_server.set(u"/img/"_s + name, r);
      }
    }
    LoopbackServer::Response shared;
    shared.body = pictureBytes("jpeg", 99);
    shared.contentType = "image/jpeg";
    shared.delayMs = pictureDelayMs;
    m_server.set(u"/img/shared.jpg"_s, shared);
    listPage("/list.htm", links);
  }

  void configure(const TestInstall& install, int parallel = 4) {
    auto write = [&](const QString& name, const QString& text) {
      writeFileBytes(install.path(u"Configuration/"_s + name), gbk(text));
    };
    write("ThreadWebs.ini", u"[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\naccordantImage=/img/\n"
                            "CurTable_page=1\nCurTableRow=0\nCurTableCell=0\nbeginText={title}\nendText=【完】\n"
                            "KeywordsText=要闻\nInsertTable=新闻\natype=国内新闻\n"_s.arg(url("/list.htm")));
    write("GeneralIni.ini", u"[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\nUploadUrl=http://up.example\n"_s.arg(
                                install.path("dl")));
    write("AcceptAndInsert.ini", u"[AcceptInsert]\nParallel=%1\nPageTimeout=5\n"_s.arg(parallel));
  }

  // Runs vornctl collect over install while this thread serves the site; kills it with
  // SIGKILL as soon as killWhen holds. Returns whether it was killed.
  bool runVornctl(const TestInstall& install, const std::function<bool()>& killWhen = {}) {
    QProcess p;
    p.start(QStringLiteral(VORN_VORNCTL), {"--install", install.dir(), "collect", "新闻"});
    EXPECT_TRUE(p.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (p.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
      if (killWhen && killWhen()) {
        p.kill();
        p.waitForFinished(10000);
        return true;
      }
      QTest::qWait(1);
    }
    EXPECT_EQ(p.state(), QProcess::NotRunning) << "vornctl did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return false;
  }

  Outcome outcome(const TestInstall& install) {
    Outcome o;
    StoreProbe store(install.path("tremcollection.dat"));
    for (QVariantMap row : store.tableRows(u"新闻"_s)) {
      row.remove("getdate");
      row.remove("gettime");
      for (auto it = row.begin(); it != row.end(); ++it)
        if (it->typeId() == QMetaType::QString) *it = it->toString().replace(install.dir(), "<install>");
      o.rows << row;
    }
    const QVariantList left =
        store.column(u"select (select count(*) from vorn_run_link) + (select count(*) from vorn_run_picture)"_s);
    o.journalLeft = left.isEmpty() ? -1 : left.first().toInt();
    o.ranges = ProfileFile(install.path("Datacon/_InsertRecords.qdt")).readSection(u"新闻"_s);
    o.history = ProfileFile(install.path("Configuration/PelmoCollect.qdt")).readString(url("/list.htm"), "Last");
    QDirIterator files(install.path("dl"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString file = files.next();
      o.pictures.insert(QDir(install.path("dl")).relativeFilePath(file), readFileBytes(file));
    }
    return o;
  }
};

// The run that nothing interrupts: what every interrupted run must end as.
TEST_F(RestartRunTest, UninterruptedRunCollectsEveryArticleAndPicture) {
  serveSite(0, 0);
  configure(m_install);
  EXPECT_FALSE(runVornctl(m_install));
  const Outcome done = outcome(m_install);
  EXPECT_EQ(done.rows.size(), kArticles - kArticles / 3);
  EXPECT_EQ(done.ranges, QStringList({u"1-%1"_s.arg(kArticles)}));
  EXPECT_EQ(done.history, u"第%1条新闻"_s.arg(kArticles));
  // Two pictures of each article and the shared one.
  EXPECT_EQ(done.pictures.size(), 2 * kArticles + 1);
  EXPECT_EQ(done.journalLeft, 0);
}

struct KillPoint {
  const char* name;
  int articleDelayMs;
  int pictureDelayMs;
  // When to kill, from what the server has seen.
  std::function<bool(const LoopbackServer&)> when;
};

void PrintTo(const KillPoint& point, std::ostream* os) {
  *os << point.name;
}

class KillPointTest : public RestartRunTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KillPointTest, KilledRunIsFinishedByTheNextAsIfNothingHappened) {
  const KillPoint& point = GetParam();
  serveSite(point.articleDelayMs, point.pictureDelayMs);

  // The killed run comes first, so that what the server has seen is its own.
  configure(m_install);
  ASSERT_TRUE(runVornctl(m_install, [&] { return point.when(m_server); })) << "the run ended before the kill";
  const Outcome killed = outcome(m_install);

  EXPECT_FALSE(runVornctl(m_install));
  const Outcome rerun = outcome(m_install);
  // Nothing more to do: a further run takes nothing and writes nothing.
  EXPECT_FALSE(runVornctl(m_install));
  EXPECT_EQ(outcome(m_install), rerun);

  TestInstall reference;
  ASSERT_TRUE(reference.ok());
  configure(reference);
  EXPECT_FALSE(runVornctl(reference));
  const Outcome expected = outcome(reference);
  ASSERT_EQ(expected.rows.size(), kArticles - kArticles / 3);
  EXPECT_NE(killed, expected) << "the kill came too late to leave anything undone";
  EXPECT_EQ(rerun, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KillPointTest,
    ::testing::Values(KillPoint{"AfterTheScan", 400, 0,
                                [](const LoopbackServer& s) { return s.hits(u"/news/a%1.htm"_s.arg(kArticles)) > 0; }},
                      KillPoint{"BetweenArticles", 60, 0,
                                [](const LoopbackServer& s) { return s.hits(u"/news/a5.htm"_s) > 0; }},
                      KillPoint{"InThePicturePhase", 0, 300,
                                [](const LoopbackServer& s) { return s.hits(u"/img/shared.jpg"_s) > 0; }},
                      // Every article handled, the pictures slow, the range not yet written.
                      KillPoint{"AfterTheLastArticle", 0, 800,
                                [since = std::make_shared<QElapsedTimer>()](const LoopbackServer& s) {
                                  if (s.hits(u"/news/a1.htm"_s) == 0) return false;
                                  if (!since->isValid()) since->start();
                                  return since->elapsed() > 300;
                                }}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// One page at a time or four: the same rows, ids, history and ranges.
TEST_F(RestartRunTest, ParallelLoadingStoresWhatOneByOneStores) {
  serveSite(0, 0);
  // Pages answer out of order: the later ones first.
  for (int i = 1; i <= kArticles; ++i) {
    const QString path = u"/news/a%1.htm"_s.arg(i);
    LoopbackServer::Response r;
    r.body = gbk(u"<html><body><table><tr><td>x</td></tr></table><table><tr><td>第%1条新闻<p>正文%1 要闻</p>【完】"
                 "</td></tr></table><img src=\"/img/%1a.jpg\"></body></html>"_s.arg(i));
    r.contentType = "text/html; charset=gbk";
    r.delayMs = (i % 4) * 40;
    m_server.set(path, r);
  }
  TestInstall one;
  ASSERT_TRUE(one.ok());
  configure(one, 1);
  configure(m_install, 4);
  EXPECT_FALSE(runVornctl(one));
  EXPECT_FALSE(runVornctl(m_install));
  const Outcome a = outcome(one);
  const Outcome b = outcome(m_install);
  EXPECT_EQ(a.rows.size(), kArticles);
  EXPECT_EQ(a, b);
}

// A page nested far too deep is refused at once; the articles after it are collected.
TEST_F(RestartRunTest, DeeplyNestedPageIsSkippedAndTheRunGoesOn) {
  writeConfig("ThreadWebs.ini", u"[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\nInsertTable=新闻\n"
                                "atype=国内新闻\n"_s.arg(url("/list.htm")));
  writeConfig("AcceptAndInsert.ini", "[AcceptInsert]\nPageTimeout=3\n");
  listPage("/list.htm", {{"/news/deep.htm", "很深的页"}, {"/news/ok.htm", "正常的页"}});
  QByteArray deep = "<html><body>";
  for (int i = 0; i < 200000; ++i)
    deep += "<div>";
  page("/news/deep.htm", QString::fromLatin1(deep) + u"底</body></html>"_s);
  articlePage("/news/ok.htm", "正常的正文");
  QElapsedTimer clock;
  clock.start();
  const CatalogRunSummary s = collect("新闻");
  EXPECT_LT(clock.elapsed(), 3000 + 2000);
  EXPECT_EQ(s.articlesHandled, 2);
  EXPECT_EQ(column(rows(), "title"), QStringList({"正常的页"}));
  EXPECT_EQ(ranges(), QStringList({"1-2"}));
}

// A termination request ends vornctl within a second; the next run completes the list.
TEST_F(RestartRunTest, TerminationStopsAtOnceAndTheNextRunCompletesTheList) {
  serveSite(300, 0);
  configure(m_install, 1);
  TestInstall reference;
  ASSERT_TRUE(reference.ok());
  configure(reference, 1);
  EXPECT_FALSE(runVornctl(reference));
  const Outcome expected = outcome(reference);

  QProcess p;
  const int before = m_server.hits(u"/news/a9.htm"_s);
  p.start(QStringLiteral(VORN_VORNCTL), {"--install", m_install.dir(), "collect", "新闻"});
  ASSERT_TRUE(p.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.hits(u"/news/a9.htm"_s) > before; }, 20000));
  p.terminate();
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000));
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
  const Outcome stopped = outcome(m_install);
  EXPECT_LT(stopped.rows.size(), expected.rows.size());
  // The range written covers exactly the rows stored.
  if (!stopped.rows.isEmpty()) {
    EXPECT_EQ(stopped.ranges, QStringList({u"1-%1"_s.arg(stopped.rows.last().value("id").toInt())}));
  }

  EXPECT_FALSE(runVornctl(m_install));
  const Outcome completed = outcome(m_install);
  EXPECT_EQ(completed.rows, expected.rows);
  EXPECT_EQ(completed.pictures, expected.pictures);
  EXPECT_EQ(completed.history, expected.history);
  EXPECT_EQ(completed.journalLeft, 0);
  // Every row in exactly one range.
  QList<int> covered;
  for (const QString& key : completed.ranges) {
    const auto range = PendingRanges::parse(key);
    ASSERT_TRUE(range);
    for (qint64 id = range->first; id <= range->last; ++id)
      covered << int(id);
  }
  for (const QVariantMap& row : completed.rows)
    EXPECT_EQ(covered.count(row.value("id").toInt()), 1) << row.value("id").toInt();
}

// A run that ended while it was writing its range: the next run writes the range unless
// the file has it or a transfer has taken it, so it is neither lost nor written twice.
TEST_F(RestartRunTest, RangeBeingWrittenWhenTheRunEndedIsWrittenOnce) {
  struct Case {
    const char* name;
    bool written;     // the range reached the file
    bool transferred; // and a transfer took it
    QStringList expected;
  };
  const Case cases[] = {
      {"not yet written", false, false, {"1-3"}},
      {"written", true, false, {"1-3"}},
      {"written and taken by a transfer", true, true, {}},
  };
  writeConfig("ThreadWebs.ini", u"[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\nInsertTable=新闻\n"
                                "atype=国内新闻\n"_s.arg(url("/list.htm")));
  listPage("/list.htm", {{"/news/a3.htm", "第三条"}, {"/news/a2.htm", "第二条"}, {"/news/a1.htm", "第一条"}});
  const QString rangesFile = paths().datacon(u"_InsertRecords.qdt"_s);
  for (const Case& c : cases) {
    QFile::remove(rangesFile);
    execSql(u"delete from \"新闻\""_s);
    {
      CollectionStore store(paths().store());
      RunJournal journal(store);
      ASSERT_TRUE(journal.isOpen()) << journal.lastError().toStdString();
      ASSERT_TRUE(journal.beginRange(u"新闻"_s, 1));
      const QList<qint64> seqs = journal.takeLinks(
          u"新闻"_s, u"站点"_s, {url("/list.htm"), u"第三条"_s},
          {{url("/news/a3.htm"), u"第三条"_s}, {url("/news/a2.htm"), u"第二条"_s}, {url("/news/a1.htm"), u"第一条"_s}});
      ASSERT_EQ(seqs.size(), 3);
      for (int i = 0; i < 3; ++i) {
        StoredItem item;
        item.table = item.bigtype = u"新闻"_s;
        item.title = u"条%1"_s.arg(i);
        item.content = u"正文"_s;
        QList<RunJournal::Picture> none;
        ASSERT_TRUE(journal.articleHandled(u"新闻"_s, seqs[i], &item, none));
      }
      ASSERT_TRUE(journal.beginClosing(u"新闻"_s, 3));
    }
    if (c.written) {
      ASSERT_TRUE(PendingRanges(rangesFile).append(u"新闻"_s, 1, 3));
    }
    if (c.transferred) {
      // What a transfer does: it takes the key and marks the rows.
      (void)PendingRanges(rangesFile).take(u"新闻"_s);
      execSql(u"update \"新闻\" set state='已入库'"_s);
    }
    const CatalogRunSummary s = collect("新闻");
    EXPECT_EQ(s.linksTaken, 0) << c.name;
    EXPECT_EQ(ranges(), c.expected) << c.name;
    EXPECT_EQ(rows().size(), 3) << c.name;
    StoreProbe probe(paths().store());
    EXPECT_EQ(probe.column(u"select count(*) from vorn_run"_s), QVariantList{0}) << c.name;
  }
}

} // namespace
