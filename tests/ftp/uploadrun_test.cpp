#include "ftp/uploadrun.h"
#include "tests/common/testsupport.h"
#include "tests/ftp/ftpserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QString t(const char* text) {
  return QString::fromUtf8(text);
}

QByteArray bytesOf(int size, int seed) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i)
    b[i] = char((i * 31 + seed * 7 + i / 253) & 0xff);
  return b;
}

using Tree = QMap<QString, QByteArray>;

void writeTree(const QString& folder, const Tree& tree) {
  for (auto it = tree.begin(); it != tree.end(); ++it)
    writeFileBytes(folder + u'/' + it.key(), it.value());
}

// Every file below a folder with its contents.
Tree readTree(const QString& folder) {
  Tree tree;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    tree.insert(QDir(folder).relativeFilePath(path), readFileBytes(path));
  }
  return tree;
}

struct Outcome {
  int uploaded = -1;
  int skipped = -1;
  int failed = -1;
  UploadRun::Problem problem = UploadRun::Problem::None;
  QString problemDetail;
  QStringList uploadedPaths;
  QMap<QString, std::pair<UploadRun::Failure, QString>> failures;
};

Outcome upload(const QString& folder, const QString& address, const QString& user, const QString& password,
               const std::function<void(UploadRun&)>& during = {}) {
  Outcome o;
  UploadRun run;
  run.setTimeoutSeconds(10);
  // With the run as context the signals arrive on this thread, as a window gets them.
  QObject::connect(&run, &UploadRun::fileUploaded, &run,
                   [&](int, const QString& path, qint64) { o.uploadedPaths.append(path); });
  QObject::connect(&run, &UploadRun::fileFailed, &run,
                   [&](int, const QString& path, UploadRun::Failure f, const QString& d) {
                     o.failures[path] = {f, d};
                   });
  QObject::connect(&run, &UploadRun::runFailed, &run, [&](UploadRun::Problem p, const QString& d) {
    o.problem = p;
    o.problemDetail = d;
  });
  QSignalSpy finished(&run, &UploadRun::finished);
  run.start(folder, address, user, password);
  if (during) during(run);
  if (finished.isEmpty() && !finished.wait(60000)) {
    ADD_FAILURE() << "the run did not finish";
    return o;
  }
  o.uploaded = finished.at(0).at(0).toInt();
  o.skipped = finished.at(0).at(1).toInt();
  o.failed = finished.at(0).at(2).toInt();
  EXPECT_FALSE(run.isRunning());
  return o;
}

class UploadRunTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString(); }
  QString password() const { return m_server.options().password; }
  QString user() const { return m_server.options().user; }

  QTemporaryDir m_local;
  FtpServer m_server;
};

const Tree kTree = {
    {"top.txt", "top level"},
    {"empty.dat", ""},
    {t("新闻/2026/图片 1.jpg"), bytesOf(300000, 1)},
    {t("新闻/2026/03/深处/小.gif"), bytesOf(77, 2)},
    {"music/a.mp3", bytesOf(65536, 3)},
};

TEST_F(UploadRunTest, NestedTreeArrivesByteIdenticalAndASecondRunSkipsWhatIsThere) {
  writeTree(m_local.path(), kTree);
  Outcome first = upload(m_local.path(), m_server.address(t("站点/files")), user(), password());
  EXPECT_EQ(first.problem, UploadRun::Problem::None) << first.problemDetail.toStdString();
  EXPECT_EQ(first.uploaded, int(kTree.size()));
  EXPECT_EQ(first.failed, 0);
  EXPECT_EQ(readTree(m_server.path(t("站点/files"))), kTree);

  // Same sizes: nothing goes up. A file whose size changed goes up again, as does a new one.
  writeFileBytes(m_local.filePath("music/a.mp3"), bytesOf(70000, 4));
  writeFileBytes(m_local.filePath(t("新闻/新的.txt")), "new");
  Outcome second = upload(m_local.path(), m_server.address(t("站点/files")), user(), password());
  EXPECT_EQ(second.problem, UploadRun::Problem::None);
  EXPECT_EQ(second.uploaded, 2);
  EXPECT_EQ(second.skipped, int(kTree.size()) - 1);
  EXPECT_EQ(second.failed, 0);
  std::sort(second.uploadedPaths.begin(), second.uploadedPaths.end());
  EXPECT_EQ(second.uploadedPaths, QStringList({"music/a.mp3", t("新闻/新的.txt")}));
  EXPECT_EQ(readTree(m_server.path(t("站点/files"))), readTree(m_local.path()));
}

// The folder is published as a web site: hidden files and folders (a server's own settings),
// files still being written and links that lead out of the folder stay at home.
TEST_F(UploadRunTest, HiddenUnfinishedAndOutsideFilesNeverGoUp) {
  QTemporaryDir outside;
  writeFileBytes(outside.filePath("secret.txt"), "outside");
  writeTree(m_local.path(), {{"p.jpg", "picture"},
                             {t("新闻/q.png"), "png"},
                             {".htaccess", "AddType application/x-httpd-php .jpg"},
                             {".git/config", "[core]"},
                             {t("新闻/.hidden/x.jpg"), "in a hidden folder"},
                             {t("新闻/r.jpg.part"), "half a picture"}});
  ASSERT_TRUE(QFile::link(outside.filePath("secret.txt"), m_local.filePath("leak.jpg")));
  ASSERT_TRUE(QFile::link(outside.filePath("missing.txt"), m_local.filePath("later.jpg")));
  ASSERT_TRUE(QFile::link(outside.path(), m_local.filePath("outdir")));
  ASSERT_TRUE(QFile::link(m_local.filePath("p.jpg"), m_local.filePath(t("新闻/same.jpg"))));
  ASSERT_TRUE(QFile::link(QStringLiteral("../p.jpg"), m_local.filePath(t("新闻/relative.jpg"))));

  QStringList listed;
  for (const UploadFile& f : UploadTree::list(m_local.path()))
    listed << f.relativePath;
  EXPECT_EQ(listed, QStringList({"p.jpg", t("新闻/q.png"), t("新闻/relative.jpg"), t("新闻/same.jpg")}));

  Outcome o = upload(m_local.path(), m_server.address(), user(), password());
  EXPECT_EQ(o.problem, UploadRun::Problem::None) << o.problemDetail.toStdString();
  EXPECT_EQ(o.failed, 0);
  EXPECT_EQ(readTree(m_server.path({})), Tree({{"p.jpg", "picture"},
                                               {t("新闻/q.png"), "png"},
                                               {t("新闻/relative.jpg"), "picture"},
                                               {t("新闻/same.jpg"), "picture"}}));
}

TEST_F(UploadRunTest, WrongPasswordEndsTheRunWithoutRepeatingIt) {
  writeTree(m_local.path(), kTree);
  const QString wrong = QStringLiteral("WrongPass-4711");
  Outcome o = upload(m_local.path(), m_server.address(), user(), wrong);
  EXPECT_EQ(o.problem, UploadRun::Problem::LoginRefused);
  EXPECT_FALSE(o.problemDetail.contains(wrong));
  EXPECT_FALSE(o.problemDetail.contains(password()));
  EXPECT_EQ(o.uploaded, 0);
  EXPECT_TRUE(o.failures.isEmpty()) << "one message for the run, not one per file";
  EXPECT_TRUE(readTree(m_server.path({})).isEmpty());
}

TEST_F(UploadRunTest, UnreadableFilesGetTheirOwnMessageAndTheOthersStillGoUp) {
  writeTree(m_local.path(), kTree);
  ASSERT_TRUE(QFile::link(m_local.filePath("gone.txt"), m_local.filePath(t("新闻/链接.txt"))));
  QStringList unreadable = {t("新闻/链接.txt")};
  // Root reads every file whatever its mode; only another user can try this one.
  if (::geteuid() != 0) {
    writeFileBytes(m_local.filePath("music/locked.mp3"), "locked");
    QFile::setPermissions(m_local.filePath("music/locked.mp3"), QFileDevice::WriteOwner);
    unreadable.append("music/locked.mp3");
  }
  Outcome o = upload(m_local.path(), m_server.address(), user(), password());
  EXPECT_EQ(o.problem, UploadRun::Problem::None);
  EXPECT_EQ(o.uploaded, int(kTree.size()));
  EXPECT_EQ(o.failed, int(unreadable.size()));
  for (const QString& path : unreadable) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(o.failures.contains(path));
    EXPECT_EQ(o.failures[path].first, UploadRun::Failure::CannotRead);
    EXPECT_FALSE(o.failures[path].second.isEmpty());
  }
  EXPECT_EQ(readTree(m_server.path({})), kTree);
}

TEST(UploadRunServerTest, AFolderTheServerRefusesFailsItsFilesOnly) {
  FtpServer::Options options;
  options.readOnlyFolder = QStringLiteral("locked");
  FtpServer server(options);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  QTemporaryDir local;
  writeTree(local.path(), {{"locked/a.txt", "a"}, {"locked/sub/b.txt", "b"}, {"open/c.txt", "c"}});
  Outcome o = upload(local.path(), server.address(), options.user, options.password);
  EXPECT_EQ(o.problem, UploadRun::Problem::None);
  EXPECT_EQ(o.uploaded, 1);
  EXPECT_EQ(o.failed, 2);
  for (const QString& path : {QStringLiteral("locked/a.txt"), QStringLiteral("locked/sub/b.txt")}) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(o.failures.contains(path));
    EXPECT_EQ(o.failures[path].first, UploadRun::Failure::Refused);
    EXPECT_FALSE(o.failures[path].second.isEmpty());
  }
  EXPECT_EQ(readFileBytes(server.path("open/c.txt")), "c");
}

TEST(UploadRunServerTest, StopEndsTheRunMidFile) {
  FtpServer::Options options;
  options.bytesPerSecond = 256 * 1024;
  FtpServer server(options);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  QTemporaryDir local;
  // At the server's pace the first file alone takes about half a minute.
  writeTree(local.path(), {{"a-big.bin", bytesOf(8 * 1024 * 1024, 5)}, {"b-next.txt", "never"}});
  bool sawProgress = false;
  Outcome o = upload(local.path(), server.address(), options.user, options.password, [&](UploadRun& run) {
    QSignalSpy progress(&run, &UploadRun::fileProgress);
    sawProgress = progress.wait(20000);
    run.stop();
  });
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(o.uploaded, 0);
  EXPECT_EQ(o.failed, 1);
  ASSERT_TRUE(o.failures.contains("a-big.bin"));
  EXPECT_EQ(o.failures["a-big.bin"].first, UploadRun::Failure::Stopped);
  EXPECT_FALSE(QFile::exists(server.path("b-next.txt")));
}

TEST(UploadRunProblemTest, RunsThatCannotStartSayWhy) {
  QTemporaryDir local;
  writeFileBytes(local.filePath("a.txt"), "a");
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 refusedPort = closed.serverPort();
  closed.close();
  struct Case {
    QString folder;
    QString address;
    UploadRun::Problem problem;
  };
  const QList<Case> cases = {
      {local.path(), QStringLiteral("ftp://127.0.0.1:%1/").arg(refusedPort), UploadRun::Problem::CannotConnect},
      {local.path(), QStringLiteral("http://127.0.0.1/"), UploadRun::Problem::BadAddress},
      {local.path(), QStringLiteral("ftp://u:pw@127.0.0.1/"), UploadRun::Problem::BadAddress},
      {local.filePath("missing"), QStringLiteral("ftp://127.0.0.1:%1/").arg(refusedPort), UploadRun::Problem::NoFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    Outcome o = upload(c.folder, c.address, QStringLiteral("u"), QStringLiteral("pw"));
    EXPECT_EQ(o.problem, c.problem);
    EXPECT_FALSE(o.problemDetail.isEmpty());
    EXPECT_EQ(o.uploaded, 0);
  }
}

TEST_F(UploadRunTest, ExplicitTlsIsNeverQuietlyDroppedToPlainText) {
  // This server speaks no TLS; an address that asks for it must not log in without it.
  writeTree(m_local.path(), {{"a.txt", "a"}});
  QString address = m_server.address();
  address.replace(QStringLiteral("ftp://"), QStringLiteral("ftpes://"));
  Outcome o = upload(m_local.path(), address, user(), password());
  EXPECT_EQ(o.problem, UploadRun::Problem::CannotConnect) << o.problemDetail.toStdString();
  EXPECT_EQ(o.uploaded, 0);
  EXPECT_FALSE(QFile::exists(m_server.path("a.txt")));
}

} // namespace
