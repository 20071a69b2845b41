#include "platform/instancelock.h"
#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the runtime folder into a temporary folder for the test's life.
class InstanceLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_runtime.isValid());
    m_oldXdg = qgetenv("XDG_RUNTIME_DIR");
    m_hadXdg = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
  }
  void TearDown() override {
    if (m_hadXdg)
      qputenv("XDG_RUNTIME_DIR", m_oldXdg);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }

  QTemporaryDir m_runtime;
  QByteArray m_oldXdg;
  bool m_hadXdg = false;
};

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilTheFirstLetsGo) {
  InstanceLock first(QStringLiteral("Halvaring-Vorn2.01"));
  InstanceLock second(QStringLiteral("Halvaring-Vorn2.01"));
  InstanceLock agent(QStringLiteral("Halvaring-VornAgent"));
  EXPECT_EQ(first.tryLock(), InstanceLock::Result::Acquired);
  EXPECT_EQ(second.tryLock(), InstanceLock::Result::HeldByOther);
  EXPECT_FALSE(second.isHeld());
  EXPECT_EQ(agent.tryLock(), InstanceLock::Result::Acquired) << "another name is another lock";
  EXPECT_EQ(first.lockFilePath(), m_runtime.path() + QStringLiteral("/vorn/Halvaring-Vorn2.01.lock"));
  first.release();
  EXPECT_EQ(second.tryLock(), InstanceLock::Result::Acquired);
}

TEST_F(InstanceLockTest, LockDiesWithTheProcessHoldingIt) {
  const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
  if (flock.isEmpty()) GTEST_SKIP() << "flock(1) is not installed";
  InstanceLock probe(QStringLiteral("Halvaring-VornAgent"));
  const QString path = probe.lockFilePath();
  ASSERT_FALSE(path.isEmpty());

  QProcess holder;
  // --no-fork: the process that holds the lock is the one killed below, not a child left behind.
  holder.start(flock, {QStringLiteral("--no-fork"), path, QStringLiteral("sleep"), QStringLiteral("60")});
  ASSERT_TRUE(holder.waitForStarted());
  // Wait until the other process really holds the lock (flock -n fails while it does).
  bool held = false;
  for (int i = 0; i < 100 && !held; ++i) {
    held = QProcess::execute(flock, {QStringLiteral("-n"), path, QStringLiteral("true")}) == 1;
    if (!held) QThread::msleep(50);
  }
  ASSERT_TRUE(held);
  EXPECT_EQ(probe.tryLock(), InstanceLock::Result::HeldByOther);

  holder.kill();
  holder.waitForFinished();
  EXPECT_EQ(probe.tryLock(), InstanceLock::Result::Acquired);
  // And now the other way round: our lock keeps another process out.
  EXPECT_EQ(QProcess::execute(flock, {QStringLiteral("-n"), path, QStringLiteral("true")}), 1);
}

TEST_F(InstanceLockTest, RuntimeFolderIsPrivate) {
  const QString dir = InstanceLock::runtimeFolder();
  ASSERT_EQ(dir, m_runtime.path() + QStringLiteral("/vorn"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder of the user's own left open to others is closed again.
  ::chmod(QFile::encodeName(dir).constData(), 0777);
  EXPECT_EQ(InstanceLock::runtimeFolder(), dir);
  ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without a session's runtime folder the programs meet in a private folder of the user's home,
// never in a shared place another user could take first.
TEST_F(InstanceLockTest, WithoutSessionRuntimeFolderAFolderOfTheHomeServes) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  qunsetenv("XDG_RUNTIME_DIR");
  const QString expected = home.path() + QStringLiteral("/.cache/vorn-runtime");
  QString error;
  EXPECT_EQ(InstanceLock::runtimeFolder(&error), expected) << error.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  InstanceLock first(QStringLiteral("Halvaring-Vorn2.01"));
  InstanceLock second(QStringLiteral("Halvaring-Vorn2.01"));
  EXPECT_EQ(first.tryLock(), InstanceLock::Result::Acquired);
  EXPECT_EQ(second.tryLock(), InstanceLock::Result::HeldByOther);
  first.release();

  // A folder of another user there is refused.
  if (::geteuid() == 0 && ::chown(QFile::encodeName(expected).constData(), 65534, 65534) == 0) {
    EXPECT_TRUE(InstanceLock::runtimeFolder(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("user 65534"))) << error.toStdString();
  }
  qputenv("HOME", oldHome);
}

TEST_F(InstanceLockTest, FolderPlantedAsLinkIsRefused) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), m_runtime.path() + QStringLiteral("/vorn")));
  QString error;
  EXPECT_TRUE(InstanceLock::runtimeFolder(&error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  InstanceLock lock(QStringLiteral("Halvaring-Vorn2.01"));
  EXPECT_EQ(lock.tryLock(), InstanceLock::Result::Failed);
  EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/Halvaring-Vorn2.01.lock")));
}

} // namespace
