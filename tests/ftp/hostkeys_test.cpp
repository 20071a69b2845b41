// SFTP servers' keys: remembered in a file of the install's own, never in the user's ssh
// files; a server met for the first time is used only once the user accepted its key, and
// one whose key changed is refused. Against a real sshd on 127.0.0.1.
#include "ftp/uploadrun.h"
#include "ftp/uploadwindow.h"
#include "tests/common/testsupport.h"
#include "tests/ftp/sshserver.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Result {
  UploadRun::Problem problem = UploadRun::Problem::None;
  QString detail;
};

class HostKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_server.isRunning()) GTEST_SKIP() << m_server.error().toStdString();
    // The user's own ssh folder is a fresh one, to see that nothing is written there.
    m_oldHome = qgetenv("HOME");
    m_changedHome = true;
    qputenv("HOME", QFile::encodeName(m_home.path()));
    writeFileBytes(m_dir.filePath("DownloadFiles/a.txt"), "a");
  }
  void TearDown() override {
    if (!m_changedHome) return;
    if (m_oldHome.isNull())
      qunsetenv("HOME");
    else
      qputenv("HOME", m_oldHome);
  }

  QString knownHosts() const { return m_dir.filePath("Configuration/known_hosts"); }

  Result upload(const QString& accepted = {}) {
    Result r;
    UploadRun run;
    run.setTimeoutSeconds(10);
    run.setKnownHostsFile(knownHosts());
    run.setAcceptedHostKey(accepted);
    QObject::connect(&run, &UploadRun::runFailed, &run, [&](UploadRun::Problem p, const QString& d) {
      r.problem = p;
      r.detail = d;
    });
    QSignalSpy finished(&run, &UploadRun::finished);
    run.start(m_dir.filePath("DownloadFiles"), m_server.address(), "nobody-here", "wrong-password");
    EXPECT_TRUE(finished.wait(60000));
    return r;
  }

  static mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : mode_t(-1);
  }

  QTemporaryDir m_dir;
  QTemporaryDir m_home;
  QByteArray m_oldHome;
  bool m_changedHome = false;
  SshServer m_server;
};

TEST_F(HostKeysTest, NewKeyNeedsTheUsersWordAndAChangedKeyIsRefused) {
  // Unknown: refused, with the fingerprint ssh itself shows.
  Result r = upload();
  EXPECT_EQ(r.problem, UploadRun::Problem::UnknownHostKey);
  EXPECT_EQ(r.detail, m_server.fingerprint());
  EXPECT_EQ(readFileBytes(knownHosts()), QByteArray());
  EXPECT_EQ(modeOf(knownHosts()), mode_t(0600));

  // Another key than the one accepted is refused just the same.
  r = upload(QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
  EXPECT_EQ(r.problem, UploadRun::Problem::UnknownHostKey);

  // Accepted: remembered, and the run goes on to the login (which this server refuses).
  r = upload(m_server.fingerprint());
  EXPECT_EQ(r.problem, UploadRun::Problem::LoginRefused) << r.detail.toStdString();
  EXPECT_TRUE(readFileBytes(knownHosts()).startsWith("127.0.0.1")) << readFileBytes(knownHosts()).toStdString();
  EXPECT_EQ(modeOf(knownHosts()), mode_t(0600));

  // Known now: no word needed.
  r = upload();
  EXPECT_EQ(r.problem, UploadRun::Problem::LoginRefused) << r.detail.toStdString();

  // The same address with another key: refused, even with the new key "accepted".
  ASSERT_TRUE(m_server.changeKey()) << m_server.error().toStdString();
  r = upload(m_server.fingerprint());
  EXPECT_EQ(r.problem, UploadRun::Problem::HostKeyChanged) << r.detail.toStdString();
  EXPECT_EQ(r.detail, m_server.fingerprint());

  EXPECT_FALSE(QFileInfo::exists(m_home.filePath(".ssh"))) << "the user's ssh folder is never touched";
}

TEST_F(HostKeysTest, KnownHostsFileIsMadePrivate) {
  writeFileBytes(knownHosts(), "");
  ASSERT_EQ(::chmod(QFile::encodeName(knownHosts()).constData(), 0644), 0);
  upload();
  EXPECT_EQ(modeOf(knownHosts()), mode_t(0600));
}

TEST_F(HostKeysTest, WindowShowsTheFingerprintAndGoesOnOnceAccepted) {
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    UploadWindow window(m_dir.filePath("DownloadFiles"), FtpSettings(m_dir.filePath("Configuration/Ftp.ini")));
    EXPECT_EQ(window.knownHostsFile(), knownHosts());
    QStringList asked;
    window.setQuestion([&](const QString& text) {
      asked << text;
      return accept;
    });
    window.findChild<QLineEdit*>("serverEdit")->setText(m_server.address());
    window.findChild<QLineEdit*>("userEdit")->setText("nobody-here");
    window.findChild<QLineEdit*>("passwordEdit")->setText("wrong-password");
    QSignalSpy finished(&window, &UploadWindow::finished);
    window.start();
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(m_server.fingerprint())) << asked[0].toStdString();
    const QStringList lines = window.lines();
    // Refused, the run ends there; accepted, it reaches the login.
    EXPECT_EQ(lines.filter(QStringLiteral("登录失败")).size(), accept ? 1 : 0) << lines.join('\n').toStdString();
    EXPECT_EQ(readFileBytes(knownHosts()).isEmpty(), !accept);
  }
}

} // namespace
