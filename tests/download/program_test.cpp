#include "platform/instancelock.h"
#include "tests/common/testsupport.h"
#include "tests/download/downloadfixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString t(const char* text) {
  return QString::fromUtf8(text);
}

// The program placed at the top of an install folder, as the install lays it out: it reads
// the list and the download folder from the folder's configuration.
class DownloadProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.isListening());
    ASSERT_TRUE(QFile::copy(VORN_DOWNLOAD_PROGRAM, m_dir.path() + "/Download"));
  }

  int runProgram(QString* errors = nullptr) {
    QProcess program;
    program.setProgram(m_dir.path() + "/Download");
    program.setArguments({"--quit-when-done"});
    // A runtime folder of the test's own: a Download the user runs does not count.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    program.setProcessEnvironment(env);
    if (!errors) program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start();
    // The fixture server answers from this thread's event loop while the spy waits.
    EXPECT_TRUE(finished.wait(30000));
    if (errors) *errors = QString::fromLocal8Bit(program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QTemporaryDir m_dir;
  QTemporaryDir m_runtime;
  LoopbackServer m_server;
};

TEST_F(DownloadProgramTest, FetchesTheListIntoTheDefaultFolder) {
  // The request carries the path in UTF-8, percent-encoded.
  m_server.set("/" + QString::fromLatin1(QUrl::toPercentEncoding(t("资料"))) + "/readme.txt",
               answer(200, "read me", "text/plain"));
  m_server.set("/bin/tool.bin", answer(200, binaryBytes(70000, 9), "application/octet-stream"));
  writeFileBytes(m_dir.path() + "/Configuration/DownloadLinks.ini",
                 gbk(t("[DownloadLinks]\r\n说明=%1\r\n%2\r\n")
                         .arg(m_server.url(t("/资料/readme.txt")), m_server.url("/bin/tool.bin"))));
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(folderEntries(m_dir.path() + "/bin/DownloadFiles"), QStringList({"readme.txt", "tool.bin"}));
  EXPECT_EQ(readFileBytes(m_dir.path() + "/bin/DownloadFiles/tool.bin"), binaryBytes(70000, 9));
}

TEST_F(DownloadProgramTest, UsesTheConfiguredFolderAndReportsFailures) {
  m_server.set("/a.txt", answer(200, "a", "text/plain"));
  const QString target = m_dir.path() + t("/下载目录");
  writeFileBytes(m_dir.path() + "/Configuration/GeneralIni.ini",
                 gbk(t("[AsciiDownload]\r\nDownloadUrl=%1\r\n").arg(target)));
  writeFileBytes(m_dir.path() + "/Configuration/DownloadLinks.ini",
                 gbk(t("[DownloadLinks]\r\n1=%1\r\n2=%2\r\n").arg(m_server.url("/a.txt"), m_server.url("/gone"))));
  EXPECT_EQ(runProgram(), 1);
  EXPECT_EQ(folderEntries(target), QStringList({"a.txt"}));
  EXPECT_FALSE(QFile::exists(m_dir.path() + "/bin/DownloadFiles"));
}

// A second copy would fetch the same list into the same folder again: it ends at once.
TEST_F(DownloadProgramTest, ASecondCopyEndsAtOnce) {
  m_server.set("/a.txt", answer(200, "a", "text/plain"));
  writeFileBytes(m_dir.path() + "/Configuration/DownloadLinks.ini",
                 gbk(t("[DownloadLinks]\r\n1=%1\r\n").arg(m_server.url("/a.txt"))));
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
  {
    InstanceLock running(QStringLiteral("Download"));
    ASSERT_EQ(running.tryLock(), InstanceLock::Result::Acquired) << running.lastError().toStdString();
    QString errors;
    EXPECT_EQ(runProgram(&errors), 2);
    EXPECT_TRUE(errors.contains(t("Download 已经在运行"))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/bin/DownloadFiles/a.txt"));
    EXPECT_EQ(m_server.hits("/a.txt"), 0);
  }
  // Once the first copy has ended, the next one runs.
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(readFileBytes(m_dir.path() + "/bin/DownloadFiles/a.txt"), "a");
  if (oldRuntime.isNull())
    qunsetenv("XDG_RUNTIME_DIR");
  else
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

} // namespace
