/*
 * Checks the close channel from both ends: a CloseListener that listens under a caption gets close
 * requests sent by CloseChannel::requestClose, and the sender receives Closed or Kept as the
 * listener replied, NoWindow when nothing listens, or NoAnswer when its timeout runs out.
 * Listeners created in this process are asked through the peer program in "send" mode while this
 * thread runs its event loop. Listeners in peer processes ("listen" mode) are asked directly from
 * here, since requestClose returns its answer. Every test points XDG_RUNTIME_DIR at its own
 * temporary folder, so sockets never reach across tests or runs.
 */
#include "platform/closechannel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

namespace {

// A caption with characters beyond ASCII, so every test also puts such a caption through
// serverPath and the socket name derived from it.
const QString settingsCaption = QStringLiteral("Vorn设置");

// Points the runtime folder into a temporary folder for the test's life; the peer processes
// inherit it.
class CloseChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_runtime.isValid());
    // Both the value and whether the variable existed are kept, because TearDown must tell an
    // unset variable from an empty one when it restores the earlier state.
    m_oldXdg = qgetenv("XDG_RUNTIME_DIR");
    m_hadXdg = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    // Set before any listener or peer exists, so that both sides derive the same socket path
    // inside m_runtime.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
  }
  void TearDown() override {
    // Peers that are still running, such as keepers and silent listeners, are killed and reaped
    // here so that none outlives the test.
    for (QProcess* peer : m_peers) {
      peer->kill();
      peer->waitForFinished();
      delete peer;
    }
    if (m_hadXdg)
      qputenv("XDG_RUNTIME_DIR", m_oldXdg);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }

  // Sends a close request from another process while this thread's event loop serves the
  // listeners living here; returns the answer the other process received.
  QString requestFromOtherProcess(const QString& caption, int timeoutMs = 5000) {
    QProcess sender;
    QEventLoop loop;
    QObject::connect(&sender, &QProcess::finished, &loop, &QEventLoop::quit);
    // A hard cap of 15 s on top of the sender's own timeout (5000 ms by default); if it fires
    // first, the sender is still running and the result is "hung".
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    sender.start(QStringLiteral(CLOSECHANNEL_PEER), {QStringLiteral("send"), caption, QString::number(timeoutMs)});
    if (!sender.waitForStarted()) return QStringLiteral("not started");
    // Runs this thread's event loop so that listeners living here can accept the connection and
    // emit closeRequested; a blocking waitForFinished would keep them from ever answering.
    loop.exec();
    if (sender.state() != QProcess::NotRunning) {
      sender.kill();
      sender.waitForFinished();
      return QStringLiteral("hung");
    }
    // The peer prints the answer's name, such as "Closed" or "NoWindow", so the trimmed output
    // compares directly with the expected string.
    return QString::fromUtf8(sender.readAllStandardOutput()).trimmed();
  }

  // Starts a window in another process listening under caption; returns once it listens.
  QProcess* startListener(const QString& caption, const QString& decision) {
    auto* peer = new QProcess;
    m_peers.append(peer);
    peer->start(QStringLiteral(CLOSECHANNEL_PEER), {QStringLiteral("listen"), caption, decision});
    if (!peer->waitForStarted()) return nullptr;
    // The peer prints "listening" only after listen() succeeded, or "refused ..." before it exits,
    // so any first line other than "listening", or 10 s with no data, yields nullptr; the process
    // stays in m_peers for TearDown either way.
    while (!peer->canReadLine())
      if (!peer->waitForReadyRead(10000)) return nullptr;
    return peer->readLine().trimmed() == "listening" ? peer : nullptr;
  }

  QTemporaryDir m_runtime;
  QByteArray m_oldXdg;
  bool m_hadXdg = false;
  QList<QProcess*> m_peers;
};

// How a window answers one request, and which answer name the sender must see.
struct DecisionCase {
  const char* name;
  bool close;
  int answerAfterMs; // -1: within the handler, else later, as after asking the user
  const char* answer;
};

// Lets the test output name each case instead of printing its bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) {
  *os << c.name;
}

class CloseListenerDecisionTest : public CloseChannelTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(CloseListenerDecisionTest, SenderGetsWhatTheWindowDecided) {
  const DecisionCase& c = GetParam();
  CloseListener listener(settingsCaption);
  int requests = 0;
  // The counter proves that each request from the sender reaches the handler exactly once. With
  // answerAfterMs at 300, the reply comes from a timer after the handler has returned, the way a
  // window replies after asking its user.
  QObject::connect(&listener, &CloseListener::closeRequested, [&] {
    ++requests;
    if (c.answerAfterMs < 0)
      listener.reply(c.close);
    else
      QTimer::singleShot(c.answerAfterMs, &listener, [&] { listener.reply(c.close); });
  });
  ASSERT_TRUE(listener.listen()) << listener.lastError().toStdString();

  EXPECT_EQ(requestFromOtherProcess(settingsCaption), QString::fromLatin1(c.answer));
  EXPECT_EQ(requests, 1);
  // The listener goes on listening until its window goes: a window that stayed open can be
  // asked again.
  EXPECT_EQ(requestFromOtherProcess(settingsCaption), QString::fromLatin1(c.answer));
  EXPECT_EQ(requests, 2);
}

INSTANTIATE_TEST_SUITE_P(Decisions, CloseListenerDecisionTest,
                         ::testing::Values(DecisionCase{"ClosesAtOnce", true, -1, "Closed"},
                                           DecisionCase{"KeptAtOnce", false, -1, "Kept"},
                                           DecisionCase{"ClosesAfterAsking", true, 300, "Closed"},
                                           DecisionCase{"KeptAfterAsking", false, 300, "Kept"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloseChannelTest, WindowInAnotherProcessAnswersAndCloses) {
  // The "keep" peer replies false, so the sender gets Kept and the peer must still be running
  // afterwards.
  QProcess* keeper = startListener(settingsCaption, QStringLiteral("keep"));
  ASSERT_TRUE(keeper);
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 5000), CloseChannel::Answer::Kept);
  EXPECT_EQ(keeper->state(), QProcess::Running);
  keeper->kill();
  keeper->waitForFinished();

  QProcess* closer = startListener(settingsCaption, QStringLiteral("close"));
  ASSERT_TRUE(closer);
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 5000), CloseChannel::Answer::Closed);
  // The "close" peer replies true and quits its event loop, so it must end on its own with exit
  // code 0.
  ASSERT_TRUE(closer->waitForFinished(5000));
  EXPECT_EQ(closer->exitCode(), 0);
  // The window is gone and took its socket with it.
  EXPECT_FALSE(QFile::exists(CloseChannel::serverPath(settingsCaption)));
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 5000), CloseChannel::Answer::NoWindow);
}

TEST_F(CloseChannelTest, NoWindowAtOnceWhenNothingListens) {
  QElapsedTimer clock;
  clock.start();
  // Even with a 10 s timeout, a caption with no socket must give NoWindow well under 1 s; a
  // missing window is not waited for.
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 10000), CloseChannel::Answer::NoWindow);
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(CloseChannelTest, SilentWindowGivesNoAnswerWhenTheTimeRunsOut) {
  ASSERT_TRUE(startListener(settingsCaption, QStringLiteral("silent")));
  QElapsedTimer clock;
  clock.start();
  // The silent peer never replies, so the 400 ms timeout must run out: at least 350 ms, which
  // leaves slack for timer precision, and well under 3 s.
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 400), CloseChannel::Answer::NoAnswer);
  EXPECT_GE(clock.elapsed(), 350);
  EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(CloseChannelTest, SocketOfAKilledWindowDoesNotStopANewOne) {
  QProcess* crashed = startListener(settingsCaption, QStringLiteral("keep"));
  ASSERT_TRUE(crashed);
  crashed->kill(); // SIGKILL: no chance to remove its socket
  crashed->waitForFinished();
  const QString path = CloseChannel::serverPath(settingsCaption);
  ASSERT_TRUE(QFileInfo(path).exists()) << "the killed listener should have left its socket";

  QElapsedTimer clock;
  clock.start();
  // A socket file with no process behind it must be treated like no window, and at once, not after
  // the 10 s timeout.
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 10000), CloseChannel::Answer::NoWindow);
  EXPECT_LT(clock.elapsed(), 1000);

  CloseListener listener(settingsCaption);
  QObject::connect(&listener, &CloseListener::closeRequested, [&] { listener.reply(true); });
  // The new listener must be able to take the caption over the file the killed one left behind.
  ASSERT_TRUE(listener.listen()) << listener.lastError().toStdString();
  EXPECT_EQ(requestFromOtherProcess(settingsCaption), QStringLiteral("Closed"));
}

TEST_F(CloseChannelTest, LiveWindowKeepsItsCaption) {
  QProcess* first = startListener(settingsCaption, QStringLiteral("keep"));
  ASSERT_TRUE(first);
  CloseListener second(settingsCaption);
  // A caption already served by a live listener is refused, with a reason in lastError.
  EXPECT_FALSE(second.listen());
  EXPECT_FALSE(second.lastError().isEmpty());
  EXPECT_FALSE(second.isListening());
  // The first window still gets the requests.
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 5000), CloseChannel::Answer::Kept);
  // A second start in another process is refused just the same.
  QProcess* third = startListener(settingsCaption, QStringLiteral("close"));
  // The peer cannot listen either, so it prints "refused ..." instead of "listening" and
  // startListener returns nullptr.
  EXPECT_FALSE(third);
  EXPECT_EQ(CloseChannel::requestClose(settingsCaption, 5000), CloseChannel::Answer::Kept);
}

TEST_F(CloseChannelTest, CaptionsDoNotCross) {
  const QString other = QStringLiteral("Vorn");
  CloseListener settings(settingsCaption);
  CloseListener reader(other);
  QStringList asked;
  QObject::connect(&settings, &CloseListener::closeRequested, [&] {
    asked << settingsCaption;
    settings.reply(true);
  });
  QObject::connect(&reader, &CloseListener::closeRequested, [&] {
    asked << other;
    reader.reply(false);
  });
  ASSERT_TRUE(settings.listen());
  ASSERT_TRUE(reader.listen());
  EXPECT_NE(CloseChannel::serverPath(settingsCaption), CloseChannel::serverPath(other));

  EXPECT_EQ(requestFromOtherProcess(other), QStringLiteral("Kept"));
  EXPECT_EQ(asked, QStringList{other});
  EXPECT_EQ(requestFromOtherProcess(settingsCaption), QStringLiteral("Closed"));
  EXPECT_EQ(asked, (QStringList{other, settingsCaption}));
  // A caption that differs only by a trailing blank is a different caption and reaches neither
  // listener.
  EXPECT_EQ(requestFromOtherProcess(QStringLiteral("Vorn设置 ")), QStringLiteral("NoWindow"));
  EXPECT_EQ(asked.size(), 2);
}

TEST_F(CloseChannelTest, WindowDestroyedWhileARequestWaitsCountsAsClosed) {
  auto* listener = new CloseListener(settingsCaption);
  // The window goes away without a word, as when it is deleted instead of answering.
  QObject::connect(listener, &CloseListener::closeRequested, listener, &QObject::deleteLater);
  ASSERT_TRUE(listener->listen());
  EXPECT_EQ(requestFromOtherProcess(settingsCaption), QStringLiteral("Closed"));
  EXPECT_FALSE(QFile::exists(CloseChannel::serverPath(settingsCaption)));
}

TEST_F(CloseChannelTest, SocketIsReachableOnlyByTheUser) {
  CloseListener listener(settingsCaption);
  ASSERT_TRUE(listener.listen());
  const QFileInfo socket(CloseChannel::serverPath(settingsCaption));
  ASSERT_TRUE(socket.exists());
  EXPECT_EQ(socket.absolutePath(), InstanceLock::runtimeFolder());
  EXPECT_EQ(socket.ownerId(), ::geteuid());
  const auto othersMay =
      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  // Neither the socket nor its folder may give group or others any read, write or execute
  // permission.
  EXPECT_EQ(socket.permissions() & othersMay, QFile::Permissions{});
  const QFileInfo folder(socket.absolutePath());
  EXPECT_EQ(folder.permissions() & othersMay, QFile::Permissions{});
}

} // namespace
