// vornctl collect over a fresh install: the sample site that ships with it is collected
// without a network.
#include "tests/collection/runfixture.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Outcome of one vornctl run. exitCode is -1 when the process did not exit normally, so a crash
// never looks like a real exit code.
struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs vornctl and blocks for up to 60 seconds. Both streams are decoded as UTF-8, so the Chinese
// catalog names compare directly.
Result vornctl(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(VORN_VORNCTL), args);
  EXPECT_TRUE(p.waitForFinished(60000));
  Result r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

using VornctlCollectTest = RunFixture;

TEST_F(VornctlCollectTest, CollectsTheSampleSiteOnce) {
  const Result first = vornctl({"--install", m_install.dir(), "collect", "示例"});
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  // One summary line per catalog goes to standard output. Progress text such as 正在接收示例信息 goes to
  // standard error.
  EXPECT_EQ(first.out, "示例: 5 links taken, 5 items stored, range 1-5 written\n") << first.err.toStdString();
  EXPECT_TRUE(first.err.contains("正在接收示例信息")) << first.err.toStdString();

  const QList<QVariantMap> r = rows("示例");
  // The rows come back in storage order: three domestic items, then two technology items. Indexes
  // 0 and 3 below therefore check one of each type.
  EXPECT_EQ(column(r, "type"), QStringList({"国内新闻", "国内新闻", "国内新闻", "科技新闻", "科技新闻"}));
  EXPECT_EQ(r[0].value("title").toString(), "我国首座跨海高铁大桥全线贯通");
  // The stored body keeps the four &nbsp; indent of its first paragraph and leaves out the page's
  // 返回列表 link text.
  EXPECT_TRUE(r[0].value("content").toString().startsWith("&nbsp;&nbsp;&nbsp;&nbsp;记者从建设单位获悉"))
      << r[0].value("content").toString().toStdString();
  EXPECT_FALSE(r[0].value("content").toString().contains("返回列表"));
  // The first article's one picture is recorded by its address inside the install's Sample folder,
  // and its second picture field stays empty.
  EXPECT_TRUE(r[0].value("Himage1").toString().endsWith("/Sample/news/images/pic1.jpg"));
  EXPECT_EQ(r[0].value("Himage2").toString(), "");
  EXPECT_TRUE(r[3].value("content").toString().startsWith("&nbsp;&nbsp;&nbsp;&nbsp;研究团队"));
  EXPECT_EQ(ranges("示例"), QStringList({"1-5"}));
  const ProfileFile historyFile(paths().configuration("PelmoCollect.qdt"));
  EXPECT_EQ(historyFile.readSections().size(), 2);

  // --all runs 新闻 and then 示例 and prints a line for each, even when nothing was taken. The rows
  // and range stay as the first run left them.
  const Result second = vornctl({"--install", m_install.dir(), "collect", "--all"});
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_EQ(second.out, "新闻: 0 links taken, 0 items stored, no range written\n"
                        "示例: 0 links taken, 0 items stored, no range written\n");
  EXPECT_EQ(rows("示例").size(), 5);
  EXPECT_EQ(ranges("示例"), QStringList({"1-5"}));
  EXPECT_TRUE(rows("新闻").isEmpty());
}

// Copies a folder with everything in it, empty folders too, as "cp -r" does.
void copyTree(const QString& from, const QString& to) {
  // The root is made first, so an empty source folder still gives an empty target folder.
  ASSERT_TRUE(QDir().mkpath(to));
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString entry = it.next();
    // The entry's path is mapped relative to the source root. From /t/Vorn, the entry
    // /t/Vorn/Sample/a.htm becomes <to>/Sample/a.htm.
    const QString target = to + u'/' + QDir(from).relativeFilePath(entry);
    if (it.fileInfo().isDir()) {
      ASSERT_TRUE(QDir().mkpath(target));
    } else {
      // The parent is made before each file, so the copy does not depend on the order in which the
      // iterator lists folders and files.
      ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
      ASSERT_TRUE(QFile::copy(entry, target)) << entry.toStdString();
    }
  }
}

// An install folder copied elsewhere works on its own files: the sample sites are read from
// the copy, articles and pictures are written into the copy, and the original is left as it
// was. A copy of the copy keeps its collection history and takes nothing twice.
TEST_F(VornctlCollectTest, ACopiedInstallFolderCollectsIntoItselfOnly) {
  // These settings make the run also copy pictures. The summary then ends with "3 pictures
  // copied", and the files land under the copy's bin/DownloadFiles/示例 in a folder named for the
  // day.
  writeConfig("GeneralIni.ini", "[AsciiDownload]\nDownload=1\n示例=1\nDownloadUrl=DownloadFiles\n"
                                "UploadUrl=http://up.example\n");
  // The original store's bytes are kept here, to show at the end that the copy's run never wrote
  // to them.
  const QByteArray originalStore = readFileBytes(paths().store());
  QTemporaryDir elsewhere;
  // The copy sits two folders deep under a non-ASCII folder name inside the temporary folder.
  const QString copy = elsewhere.filePath("搬到这里/Vorn");
  copyTree(m_install.dir(), copy);
  // The original's sample pages are gone, so the copy can only have read its own.
  ASSERT_TRUE(QDir(m_install.path("Sample")).removeRecursively());

  const Result r = vornctl({"--install", copy, "collect", "示例"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.toStdString(), "示例: 5 links taken, 5 items stored, range 1-5 written, 3 pictures copied\n")
      << r.err.toStdString();

  StoreProbe copied(InstallPaths(copy).store());
  const QList<QVariantMap> stored = copied.tableRows("示例");
  ASSERT_EQ(stored.size(), 5) << copied.error().toStdString();
  // Himage1 holds a file URL here; turned into a local path, it must lie in the copy's Sample/news
  // folder.
  EXPECT_TRUE(QUrl(stored[0].value("Himage1").toString()).toLocalFile().startsWith(copy + "/Sample/news/"))
      << stored[0].value("Himage1").toString().toStdString();
  // The day folder is named with an eight-digit year-month-day string, built the same way the
  // pictures' folder is expected to be named.
  const QString day = QDate::currentDate().toString("yyyyMMdd");
  const QString pictures = copy + "/bin/DownloadFiles/示例/" + day;
  EXPECT_FALSE(QDir(pictures).entryList(QDir::Files).isEmpty()) << pictures.toStdString();
  EXPECT_TRUE(stored[0].value("Limage1").toString().startsWith(pictures))
      << stored[0].value("Limage1").toString().toStdString();

  // None of the original's state changes: same store bytes, no picture folder, no history file and
  // no written range.
  EXPECT_EQ(readFileBytes(paths().store()), originalStore);
  EXPECT_FALSE(QFileInfo::exists(m_install.path("bin/DownloadFiles")));
  EXPECT_FALSE(QFileInfo::exists(paths().configuration("PelmoCollect.qdt")));
  EXPECT_TRUE(ranges("示例").isEmpty());

  // The second copy carries the first copy's store and configuration, so its run finds every
  // sample link already taken.
  const QString again = elsewhere.filePath("再搬一次");
  copyTree(copy, again);
  const Result second = vornctl({"--install", again, "collect", "示例"});
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_EQ(second.out.toStdString(), "示例: 0 links taken, 0 items stored, no range written\n")
      << second.err.toStdString();
}

TEST_F(VornctlCollectTest, MissingPiecesGiveAMessageAndFailure) {
  struct Case {
    const char* name;
    QStringList args;
    const char* message;
  };
  const QString dir = m_install.dir();
  // Catalog.ini is renamed away and back rather than deleted, so the cases after it run against a
  // complete install.
  QFile::rename(m_install.path("Configuration/Catalog.ini"), m_install.path("Catalog.saved"));
  const Case noCatalogIni{"no Catalog.ini", {"--install", dir, "collect", "新闻"}, "Catalog.ini does not exist"};
  const Result r1 = vornctl(noCatalogIni.args);
  EXPECT_NE(r1.exitCode, 0);
  EXPECT_TRUE(r1.err.contains(noCatalogIni.message)) << r1.err.toStdString();
  QFile::rename(m_install.path("Catalog.saved"), m_install.path("Configuration/Catalog.ini"));

  // Each case must fail with a non-zero exit code and a message on standard error that names what
  // is missing.
  const Case cases[] = {
      {"unknown catalog", {"--install", dir, "collect", "体育"}, "is not a catalog"},
      {"no catalog named", {"--install", dir, "collect"}, "usage"},
      {"no install folder", {"--install", dir + "/nowhere", "collect", "新闻"}, "does not exist"},
  };
  for (const Case& c : cases) {
    const Result r = vornctl(c.args);
    EXPECT_NE(r.exitCode, 0) << c.name;
    EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
  }
  // tremcollection.dat is removed last, because no later call needs it. The failed run must not
  // create the file again.
  QFile::remove(m_install.path("tremcollection.dat"));
  const Result r2 = vornctl({"--install", dir, "collect", "新闻"});
  EXPECT_NE(r2.exitCode, 0);
  EXPECT_TRUE(r2.err.contains("tremcollection.dat does not exist")) << r2.err.toStdString();
  EXPECT_FALSE(QFile::exists(m_install.path("tremcollection.dat")));
}

// A list page that cannot be read is a failure of the command.
TEST_F(VornctlCollectTest, UnreadableListPageFailsTheCommand) {
  // Port 1 on the loopback address is used for the list page. The expected outcome is exit code 1,
  // an error naming that address, and the zero summary still printed.
  writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n坏站=\n[坏站]\nurl=http://127.0.0.1:1/list.htm\n"
                                               "accordantText=/news/\nInsertTable=新闻\natype=国内新闻\n"));
  const Result r = vornctl({"--install", m_install.dir(), "collect", "新闻"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("http://127.0.0.1:1/list.htm")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("could not be read")) << r.err.toStdString();
  EXPECT_EQ(r.out, "新闻: 0 links taken, 0 items stored, no range written\n");
}

} // namespace

namespace {

// "自动接收完立即入库" makes the command line transfer everything after the chain; without a
// connection that transfer fails, and so does the command, after the collection's summary.
TEST_F(VornctlCollectTest, TransferAfterTheChainReportsItsFailure) {
  writeConfig("AcceptAndInsert.ini", "[Auto]\nAutoInsert=1\n");
  // With --all both catalogs run as a chain. The transfer afterwards fails without a database
  // connection, yet both summaries are printed and the five stored rows remain.
  const Result r = vornctl({"--install", m_install.dir(), "collect", "--all"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_EQ(r.out, "新闻: 0 links taken, 0 items stored, no range written\n"
                   "示例: 5 links taken, 5 items stored, range 1-5 written\n");
  EXPECT_TRUE(r.err.contains("transferring everything")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("no database connection")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("the transfer after the collection failed")) << r.err.toStdString();
  EXPECT_EQ(rows("示例").size(), 5);
}

// A single catalog is no chain: nothing is transferred after it.
TEST_F(VornctlCollectTest, OneCatalogIsNotFollowedByTheTransfer) {
  writeConfig("AcceptAndInsert.ini", "[Auto]\nAutoInsert=1\n");
  // The same AutoInsert setting with one named catalog exits 0 and never starts the transfer.
  const Result r = vornctl({"--install", m_install.dir(), "collect", "示例"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("transferring everything")) << r.err.toStdString();
}

} // namespace
