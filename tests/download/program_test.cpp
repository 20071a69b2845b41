#include "tests/common/testsupport.h"
#include "tests/download/downloadfixture.h"

#include <QFile>
#include <QProcess>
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

  int runProgram() {
    QProcess program;
    program.setProgram(m_dir.path() + "/Download");
    program.setArguments({"--quit-when-done"});
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start();
    // The fixture server answers from this thread's event loop while the spy waits.
    EXPECT_TRUE(finished.wait(30000));
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QTemporaryDir m_dir;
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

} // namespace
