#include "ftp/uploadwindow.h"
#include "tests/common/testsupport.h"
#include "tests/ftp/ftpserver.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class UploadWindowTest : public ::testing::Test {
protected:
  QString settingsPath() const { return m_dir.filePath(QStringLiteral("Configuration/Ftp.ini")); }
  QString folder() const { return m_dir.filePath(QStringLiteral("DownloadFiles")); }
  template <typename T> static T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
  }

  QTemporaryDir m_dir;
};

TEST_F(UploadWindowTest, SavedPasswordIsNeverInTheFieldAndAnEmptyFieldKeepsIt) {
  FtpSettings saved(settingsPath());
  saved.setServer(QStringLiteral("ftp://example.org/up"));
  saved.setUser(QStringLiteral("me"));
  saved.setPassword(QStringLiteral("KeepMe-123"));
  ASSERT_TRUE(saved.save());

  UploadWindow window(folder(), FtpSettings(settingsPath()));
  auto* password = child<QLineEdit>(window, "passwordEdit");
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(password->text().isEmpty());
  EXPECT_EQ(child<QLineEdit>(window, "serverEdit")->text(), QStringLiteral("ftp://example.org/up"));
  EXPECT_EQ(child<QLineEdit>(window, "userEdit")->text(), QStringLiteral("me"));

  // Saving with the field empty changes the user but keeps the password.
  child<QLineEdit>(window, "userEdit")->setText(QStringLiteral("you"));
  child<QPushButton>(window, "saveButton")->click();
  FtpSettings after(settingsPath());
  after.load();
  EXPECT_EQ(after.user(), QStringLiteral("you"));
  EXPECT_EQ(after.password(), QStringLiteral("KeepMe-123"));

  // A typed password replaces it and leaves the field.
  password->setText(QStringLiteral("NewOne-456"));
  child<QPushButton>(window, "saveButton")->click();
  after.load();
  EXPECT_EQ(after.password(), QStringLiteral("NewOne-456"));
  EXPECT_TRUE(password->text().isEmpty());
  for (const QString& line : window.lines())
    EXPECT_FALSE(line.contains(QStringLiteral("NewOne-456")) || line.contains(QStringLiteral("KeepMe-123")));
}

TEST_F(UploadWindowTest, WarnsWhenTheSettingsFileIsReadableByOthers) {
  FtpSettings saved(settingsPath());
  saved.setPassword(QStringLiteral("x"));
  ASSERT_TRUE(saved.save());
  {
    UploadWindow window(folder(), FtpSettings(settingsPath()));
    EXPECT_TRUE(window.lines().isEmpty());
  }
  ASSERT_EQ(::chmod(QFile::encodeName(settingsPath()).constData(), 0644), 0);
  UploadWindow window(folder(), FtpSettings(settingsPath()));
  ASSERT_EQ(window.lines().size(), 1);
  EXPECT_TRUE(window.lines().first().contains(QStringLiteral("其他用户也能读取")));
}

TEST_F(UploadWindowTest, RunShowsEveryFailureAndEndsWithTheCounts) {
  FtpServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  writeFileBytes(folder() + "/a/ok.txt", "fine");
  ASSERT_TRUE(QFile::link(folder() + "/nowhere", folder() + "/a/broken.txt"));

  UploadWindow window(folder(), FtpSettings(settingsPath()));
  window.setQuestion([](const QString&) { return true; });
  window.show();
  child<QLineEdit>(window, "serverEdit")->setText(server.address(QStringLiteral("site")));
  child<QLineEdit>(window, "userEdit")->setText(server.options().user);
  child<QLineEdit>(window, "passwordEdit")->setText(server.options().password);
  QSignalSpy finished(&window, &UploadWindow::finished);
  child<QPushButton>(window, "startButton")->click();
  EXPECT_FALSE(child<QPushButton>(window, "startButton")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(window, "stopButton")->isEnabled());
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_TRUE(child<QPushButton>(window, "startButton")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(window, "stopButton")->isEnabled());
  EXPECT_EQ(readFileBytes(server.path("site/a/ok.txt")), "fine");
  const QStringList lines = window.lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("已上传：a/ok.txt（4 字节）"))) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("失败：a/broken.txt 无法读取（")).size(), 1) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.last(), QStringLiteral("上传结束：1 个已上传，0 个与服务器上的相同而跳过，1 个失败"));
  EXPECT_EQ(child<QProgressBar>(window, "progressBar")->value(), child<QProgressBar>(window, "progressBar")->maximum());
}

// Plain FTP sends the password in clear: the window asks before the first login to such an
// address, and remembers a yes for that address only.
TEST_F(UploadWindowTest, PlainFtpIsConfirmedOnceForEachAddress) {
  FtpServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  writeFileBytes(folder() + "/a.txt", "a");
  auto run = [&](const QString& address, bool answer, QStringList* asked) {
    UploadWindow window(folder(), FtpSettings(settingsPath()));
    window.setQuestion([&](const QString& text) {
      *asked << text;
      return answer;
    });
    child<QLineEdit>(window, "serverEdit")->setText(address);
    child<QLineEdit>(window, "userEdit")->setText(server.options().user);
    child<QLineEdit>(window, "passwordEdit")->setText(server.options().password);
    QSignalSpy finished(&window, &UploadWindow::finished);
    window.start();
    if (window.run()) {
      EXPECT_TRUE(finished.wait(60000));
    }
    return window.lines();
  };
  const QString plain = server.address(QStringLiteral("one"));
  QStringList asked;
  // No: nothing is sent, not even the login.
  QStringList lines = run(plain, false, &asked);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains(QStringLiteral("不加密")) && asked[0].contains(plain)) << asked[0].toStdString();
  EXPECT_FALSE(QFile::exists(server.path("one/a.txt")));
  EXPECT_EQ(lines.last(), QStringLiteral("没有上传：不加密的 FTP 没有得到确认"));

  // Yes: the upload goes, and the next time the same address is not asked about.
  asked.clear();
  run(plain, true, &asked);
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(readFileBytes(server.path("one/a.txt")), "a");
  asked.clear();
  run(plain, false, &asked);
  EXPECT_TRUE(asked.isEmpty());

  // Another plain address is asked about again.
  run(server.address(QStringLiteral("two")), false, &asked);
  EXPECT_EQ(asked.size(), 1);

  // Without a scheme the address means TLS, which this server cannot do: nothing is asked and
  // nothing is sent in clear.
  asked.clear();
  QString bare = server.address(QStringLiteral("three"));
  bare.remove(QStringLiteral("ftp://"));
  lines = run(bare, true, &asked);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_FALSE(QFile::exists(server.path("three/a.txt")));
  EXPECT_EQ(lines.filter(QStringLiteral("无法连接服务器")).size(), 1) << lines.join('\n').toStdString();
}

} // namespace
