// The dry run in its own process: its report is read, its failures and crashes are told,
// and stopping ends it.
#include "sitedesk/tryrun.h"

#include "tests/sitedesk/sitedeskfixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Outcome records which of TryRun's three signals arrived. finished and failed both fill text.
struct Outcome {
  bool finished = false;
  bool failed = false;
  bool stopped = false;
  TryReport report;
  QString text; // errors or the failure message
};

// The lambdas capture o by reference, so o must stay alive for as long as tr can emit.
void watch(TryRun& tr, Outcome& o) {
  QObject::connect(&tr, &TryRun::finished, [&](const TryReport& r, const QString& e) {
    o.finished = true;
    o.report = r;
    o.text = e;
  });
  QObject::connect(&tr, &TryRun::failed, [&](const QString& m) {
    o.failed = true;
    o.text = m;
  });
  QObject::connect(&tr, &TryRun::stopped, [&] { o.stopped = true; });
}

TEST(TryRunTest, ReportIsReadAndTheRulesOnScreenAreTried) {
  QTemporaryDir dir;
  TryRun tr;
  TryRun::Request request;
  // The program written here records its arguments in args.txt under dir, one per line, as the
  // test reads them back below.
  request.program =
      writeTryStandIn(dir.path(), tryReport("回环站", false), 1, "echo '回环站 would yield nothing' >&2\n");
  request.installDir = "/opt/vorn";
  request.catalog = "新闻";
  request.site = "回环站";
  request.threadWebs = dir.filePath("draft/ThreadWebs.ini");
  request.articles = 2;
  Outcome o;
  watch(tr, o);
  tr.start(request);
  ASSERT_TRUE(waitUntil([&] { return o.finished; }, 10000));

  QFile args(dir.filePath("args.txt"));
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  // The arguments come in this order: --install, then the try subcommand with the catalog, then
  // --site, --articles and --threadwebs, and last --json.
  EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
            (QStringList{"--install", "/opt/vorn", "try", "新闻", "--site", "回环站", "--articles", "2", "--threadwebs",
                         dir.filePath("draft/ThreadWebs.ini"), "--json"}));
  // What the program wrote to stderr arrives as finished's second argument, without its final line
  // break.
  EXPECT_EQ(o.text, "回环站 would yield nothing");
  ASSERT_EQ(o.report.sites.size(), 1);
  const TriedSite& s = o.report.sites[0];
  EXPECT_FALSE(s.yields);
  EXPECT_EQ(s.reason, "没有链接");
  EXPECT_EQ(s.settings.value("CurTable_page"), "3");
  ASSERT_EQ(s.links.size(), 2);
  EXPECT_EQ(s.links[1].verdict, "accordantText");
  ASSERT_EQ(s.articles.size(), 1);
  const TriedArticle& a = s.articles[0];
  EXPECT_EQ(a.selectionKind, "cell");
  EXPECT_EQ(std::tuple(a.table, a.row, a.cell), std::tuple(3, 1, 0));
  EXPECT_TRUE(a.selectionFound);
  EXPECT_FALSE(a.endFound);
  EXPECT_EQ(a.pictures, QStringList{"http://127.0.0.1/1.jpg"});
  EXPECT_EQ(a.warnings, QStringList{"页面很长"});
}

TEST(TryRunTest, FailuresAndCrashesAreTold) {
  struct Case {
    const char* name;
    QByteArray report;
    int status;
    QByteArray extra;
    const char* message;
  };
  // A nonzero exit with stderr output fails with that output. Exit 0 with text that is not a
  // report fails with 试采失败. A process killed by a signal fails with 异常终止.
  const Case cases[] = {
      {"usage error", "", 2, "echo 'unknown site 乙' >&2\n", "unknown site 乙"},
      {"not a report", "garbage", 0, "", "试采失败"},
      {"crash", "", 0, "kill -SEGV $$\n", "异常终止"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    TryRun tr;
    TryRun::Request request;
    request.program = writeTryStandIn(dir.path(), c.report, c.status, c.extra);
    request.catalog = "新闻";
    Outcome o;
    watch(tr, o);
    tr.start(request);
    ASSERT_TRUE(waitUntil([&] { return o.failed || o.finished; }, 10000));
    EXPECT_TRUE(o.failed);
    EXPECT_TRUE(o.text.contains(c.message)) << o.text.toStdString();
  }
  TryRun tr;
  Outcome o;
  watch(tr, o);
  // The program path does not exist, so the process never starts and failed reports 无法启动.
  tr.start(TryRun::Request{"/nonexistent/vornctl", "/opt/vorn", "新闻", {}, {}, 3});
  ASSERT_TRUE(waitUntil([&] { return o.failed; }, 10000));
  EXPECT_TRUE(o.text.contains("无法启动")) << o.text.toStdString();
}

TEST(TryRunTest, StopEndsAHangingRunAtOnce) {
  QTemporaryDir dir;
  TryRun tr;
  TryRun::Request request;
  request.program = writeTryStandIn(dir.path(), "", 0, "exec sleep 60\n");
  request.catalog = "新闻";
  Outcome o;
  watch(tr, o);
  tr.start(request);
  // Waiting for args.txt makes sure the process is running before stop() is called. exec makes
  // sleep take over the shell's process, so stopping ends the sleep itself.
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("args.txt")); }, 10000));
  EXPECT_TRUE(tr.isRunning());
  tr.stop();
  // stopped must come within 5 seconds, well before the 60-second sleep would end. Neither failed
  // nor finished may fire.
  ASSERT_TRUE(waitUntil([&] { return o.stopped; }, 5000));
  EXPECT_FALSE(o.failed);
  EXPECT_FALSE(o.finished);
  EXPECT_FALSE(tr.isRunning());
}

} // namespace
