// The agent program as the user and the reader meet it: started from an install tree's bin/,
// one copy per user, driven by vornctl post, closed by the close request.
#include "platform/closechannel.h"
#include "shared/profilefile.h"
#include "tests/common/testsupport.h"
#include "tests/store/storeprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AgentProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
    ASSERT_TRUE(m_runtime.isValid());
    // The agent finds its install tree above its own folder, as the installed one does.
    ASSERT_TRUE(QDir().mkpath(m_install.path("bin")));
    ASSERT_TRUE(QFile::copy(VORN_AGENT, m_install.path("bin/Agent")));
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
  }
  void TearDown() override {
    for (auto& p : m_processes) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
  }

  QProcess* start(const QString& program, const QStringList& args = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->start(program, args);
    EXPECT_TRUE(p->waitForStarted(10000));
    m_processes.push_back(std::move(p));
    return m_processes.back().get();
  }
  QProcess* startAgent() { return start(m_install.path("bin/Agent")); }

  // The agent is ready once its window listens for the close request.
  bool waitListening(QProcess* agent) {
    const QString socket = CloseChannel::serverPath("Vorn设置");
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && agent->state() == QProcess::Running) {
      if (QFileInfo::exists(socket)) return true;
      QThread::msleep(20);
    }
    return false;
  }
  static bool waitFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      if (condition()) return true;
      QThread::msleep(50);
    }
    return condition();
  }

  TestInstall m_install;
  QTemporaryDir m_runtime;
  QByteArray m_oldRuntime;
  std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(AgentProgramTest, SecondCopyEndsAtOnceSilently) {
  QProcess* first = startAgent();
  ASSERT_TRUE(waitListening(first)) << first->readAllStandardError().toStdString();
  QProcess* second = startAgent();
  ASSERT_TRUE(second->waitForFinished(10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(second->readAllStandardOutput().isEmpty());
  EXPECT_EQ(first->state(), QProcess::Running);

  EXPECT_EQ(CloseChannel::requestClose("Vorn设置", 10000), CloseChannel::Answer::Closed);
  ASSERT_TRUE(first->waitForFinished(10000));
  EXPECT_EQ(first->exitCode(), 0);
}

// vornctl post drives the running agent exactly as the reader does: it collects the sample
// site, its progress window comes and goes, and the agent stays in the tray.
TEST_F(AgentProgramTest, PostedCollectCommandCollectsTheSampleSiteAndTheAgentStays) {
  QProcess* agent = startAgent();
  ASSERT_TRUE(waitListening(agent)) << agent->readAllStandardError().toStdString();

  QProcess* post = start(VORN_VORNCTL, {"post", "示例Get"});
  ASSERT_TRUE(post->waitForFinished(10000));
  ASSERT_EQ(post->exitCode(), 0) << post->readAllStandardError().toStdString();

  const QString ranges = m_install.path("Datacon/_InsertRecords.qdt");
  ASSERT_TRUE(waitFor([&] { return !ProfileFile(ranges).readSection("示例").isEmpty(); }, 30000))
      << agent->readAllStandardError().toStdString();
  StoreProbe store(m_install.path("tremcollection.dat"));
  EXPECT_FALSE(store.tableRows("示例").isEmpty());

  // The progress window closed with the run; the agent goes on.
  QThread::msleep(300);
  EXPECT_EQ(agent->state(), QProcess::Running);
  EXPECT_EQ(CloseChannel::requestClose("Vorn设置", 10000), CloseChannel::Answer::Closed);
  ASSERT_TRUE(agent->waitForFinished(10000));
  EXPECT_EQ(agent->exitCode(), 0);
}

} // namespace
