/*
 * Runs the built ftp program as a child process from bin/ of a temporary install folder against
 * the pyftpdlib server, with settings written through FtpSettings. It checks uploads from the
 * default folder and from a configured one, and that unchanged files are skipped on a second run.
 * An unreadable file or a wrong password must give exit code 1. The password must never appear in
 * the output, even in base64, and Ftp.ini must stay at mode 0600. An unattended run must refuse an
 * unknown SFTP server. Output is stdout plus stderr with every debug category on.
 */
#include "ftp/ftpsettings.h"
#include "tests/common/testsupport.h"
#include "tests/ftp/ftpserver.h"
#include "tests/ftp/sshserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Turns the UTF-8 literals of expected messages and paths into QStrings.
QString t(const char* text) {
  return QString::fromUtf8(text);
}

// The program in bin/ of an install folder, as the install lays it out: it reads the folder
// to upload from GeneralIni.ini and the server from Ftp.ini.
class FtpProgramTest : public ::testing::Test {
protected:
  // A server that did not start aborts the test with its reason; the program goes into bin/, where
  // it finds the install folder above it.
  void SetUp() override {
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("bin")));
    ASSERT_TRUE(QFile::copy(VORN_FTP_PROGRAM, m_dir.filePath("bin/ftp")));
  }

  // Writes Configuration/Ftp.ini of the temporary install; the server address points at "www"
  // below the FTP home, so uploads land in www/.
  void saveSettings(const QString& password) {
    FtpSettings settings(InstallPaths(m_dir.path()));
    settings.setServer(m_server.address(QStringLiteral("www")));
    settings.setUser(m_server.options().user);
    settings.setPassword(password);
    ASSERT_TRUE(settings.save());
  }

  // Runs the program to its end with every log category on; the output is stdout and stderr.
  int runProgram(QString* output) {
    QProcess program;
    program.setProgram(m_dir.filePath("bin/ftp"));
    program.setArguments({"--quit-when-done"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every debug category is on, so a password leaking through any log line would show up in the
    // output.
    env.insert("QT_LOGGING_RULES", "*.debug=true");
    // The offscreen platform lets the program's window run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start();
    // A blocking wait is enough here because the FTP server is its own process and needs no event
    // loop in this thread.
    EXPECT_TRUE(program.waitForFinished(60000));
    *output = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
    // A crash or a timeout gives -1, so it never matches an expected exit code.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QTemporaryDir m_dir;
  FtpServer m_server;
};

TEST_F(FtpProgramTest, UploadsTheDefaultFolderThenSkipsIt) {
  saveSettings(m_server.options().password);
  // The nested folder with a non-ASCII name must reappear below www/ with the same name.
  writeFileBytes(m_dir.filePath(t("bin/DownloadFiles/新闻/a.jpg")), "jpeg bytes");
  writeFileBytes(m_dir.filePath("bin/DownloadFiles/b.txt"), "b");
  QString output;
  EXPECT_EQ(runProgram(&output), 0) << output.toStdString();
  EXPECT_EQ(readFileBytes(m_server.path(t("www/新闻/a.jpg"))), "jpeg bytes");
  EXPECT_EQ(readFileBytes(m_server.path("www/b.txt")), "b");
  EXPECT_FALSE(output.contains(m_server.options().password));
  // Run unattended, plain FTP goes ahead with a word about it.
  EXPECT_TRUE(output.contains(t("使用不加密的 FTP"))) << output.toStdString();

  // A settings file others may read is run with, and said to be unsafe before anything else.
  ASSERT_EQ(::chmod(QFile::encodeName(m_dir.filePath("Configuration/Ftp.ini")).constData(), 0644), 0);
  // The second run meets the same two files already on the server: 0 uploaded, 2 skipped, 0
  // failed, and still exit code 0.
  EXPECT_EQ(runProgram(&output), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(t("上传结束：0 个已上传，2 个与服务器上的相同而跳过，0 个失败"))) << output.toStdString();
  // The warning about a settings file readable by others must appear, though the run still goes
  // ahead.
  EXPECT_TRUE(output.contains(t("其他用户也能读取"))) << output.toStdString();
}

TEST_F(FtpProgramTest, UploadsTheConfiguredFolderAndAnUnreadableFileFailsTheRun) {
  saveSettings(m_server.options().password);
  // DownloadUrl in GeneralIni.ini, written in GBK, points the upload at this folder instead of
  // bin/DownloadFiles.
  const QString folder = m_dir.filePath(t("上传目录"));
  writeFileBytes(m_dir.filePath("Configuration/GeneralIni.ini"),
                 gbk(t("[AsciiDownload]\r\nDownloadUrl=%1\r\n").arg(folder)));
  writeFileBytes(folder + "/ok.txt", "ok");
  // A link to a missing target is listed but cannot be read: one failure makes the exit code 1,
  // while ok.txt is still uploaded.
  ASSERT_TRUE(QFile::link(folder + "/missing", folder + "/dangling.txt"));
  QString output;
  EXPECT_EQ(runProgram(&output), 1) << output.toStdString();
  EXPECT_TRUE(output.contains(t("失败：dangling.txt 无法读取"))) << output.toStdString();
  EXPECT_EQ(readFileBytes(m_server.path("www/ok.txt")), "ok");
}

TEST_F(FtpProgramTest, WrongPasswordSaysSoAndIsNowhereInTheOutput) {
  const QString wrong = QStringLiteral("Not-The-Password-93");
  saveSettings(wrong);
  writeFileBytes(m_dir.filePath("bin/DownloadFiles/a.txt"), "a");
  QString output;
  EXPECT_EQ(runProgram(&output), 1);
  EXPECT_TRUE(output.contains(t("登录失败"))) << output.toStdString();
  EXPECT_FALSE(output.contains(wrong)) << output.toStdString();
  // The base64 form is checked as well, since an encoded password would escape the plain search.
  EXPECT_FALSE(output.contains(QString::fromLatin1(wrong.toUtf8().toBase64()))) << output.toStdString();
  // The login fails before any file is sent.
  EXPECT_FALSE(QFile::exists(m_server.path("www/a.txt")));

  // After the run Ftp.ini keeps mode 0600.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(m_dir.filePath("Configuration/Ftp.ini")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
}

// Nobody can accept a new server's key in an unattended run: it is refused with its fingerprint.
TEST_F(FtpProgramTest, UnattendedRunRefusesAnUnknownSftpServer) {
  SshServer ssh;
  // The test is skipped where no sshd can be started.
  if (!ssh.isRunning()) GTEST_SKIP() << ssh.error().toStdString();
  FtpSettings settings(InstallPaths(m_dir.path()));
  settings.setServer(ssh.address());
  settings.setUser("nobody-here");
  settings.setPassword("wrong");
  ASSERT_TRUE(settings.save());
  writeFileBytes(m_dir.filePath("bin/DownloadFiles/a.txt"), "a");
  QString output;
  EXPECT_EQ(runProgram(&output), 1);
  // The refusal names the server's fingerprint, and nothing is added to known_hosts, since no one
  // can accept the key.
  EXPECT_TRUE(output.contains(t("拒绝连接：这台 SFTP 服务器的密钥还没有确认过（指纹 %1）").arg(ssh.fingerprint())))
      << output.toStdString();
  EXPECT_TRUE(readFileBytes(m_dir.filePath("Configuration/known_hosts")).isEmpty());
}

} // namespace
