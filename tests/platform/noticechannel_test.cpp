/*
 * Checks that a notice sent under a name reaches a listener on that same name, that nothing is
 * queued for a listener that starts later, that a newer listener takes over a name still in use,
 * and that a RunNotice survives a round trip through one line of text. The fixture points
 * XDG_RUNTIME_DIR at a temporary folder for each test. Delivery is asynchronous, so the tests pump
 * the event loop through waitFor before checking what arrived.
 */
#include "platform/noticechannel.h"
#include "shared/runnotice.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class NoticeChannelTest : public ::testing::Test {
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
  // Runs the event loop until done() holds or the time is up.
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QEventLoop loop;
    QTimer poll;
    // Checks the condition every 10 ms, because notices only arrive while this loop runs.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Asks again after the loop ends, since the loop may have stopped on the timeout rather than
    // on success.
    return done();
  }

  QTemporaryDir m_runtime;
  QByteArray m_oldXdg;
  bool m_hadXdg = false;
};

TEST_F(NoticeChannelTest, ListenerHearsEachLineAndNothingWaitsForALateListener) {
  const QString name = QStringLiteral("Vorn-测试");
  // Nobody listens: the notice goes nowhere and is not kept.
  NoticeChannel::send(name, "early");
  // A predicate that never holds just runs the loop for 200 ms; a kept "early" line would then
  // show up as a third entry below.
  EXPECT_FALSE(waitFor([] { return false; }, 200));

  NoticeListener listener(name);
  ASSERT_TRUE(listener.listen()) << listener.lastError().toStdString();
  QList<QByteArray> heard;
  QObject::connect(&listener, &NoticeListener::noticeReceived, [&](const QByteArray& line) { heard << line; });
  NoticeChannel::send(name, "one");
  NoticeChannel::send(name, QStringLiteral("二 two").toUtf8());
  ASSERT_TRUE(waitFor([&] { return heard.size() == 2; })) << heard.size();
  // Sorted because the test does not rely on the two lines arriving in order.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (QList<QByteArray>{"one", QStringLiteral("二 two").toUtf8()}));

  // Another name reaches another listener only.
  NoticeChannel::send(QStringLiteral("other"), "elsewhere");
  // No listener has the name "other", so after 300 ms the list still holds the two lines.
  EXPECT_FALSE(waitFor([&] { return heard.size() > 2; }, 300));
}

TEST_F(NoticeChannelTest, ALaterListenerTakesTheNameOverASocketLeftBehind) {
  const QString name = QStringLiteral("Vorn-RunEnded");
  // The first listener stays alive, so its socket file is still in place when the second one
  // listens.
  auto first = std::make_unique<NoticeListener>(name);
  ASSERT_TRUE(first->listen());
  // A crashed program leaves its socket file; the next listener replaces it.
  NoticeListener second(name);
  ASSERT_TRUE(second.listen()) << second.lastError().toStdString();
  QList<QByteArray> heard;
  QObject::connect(&second, &NoticeListener::noticeReceived, [&](const QByteArray& line) { heard << line; });
  NoticeChannel::send(name, "to the newest");
  ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }));
  EXPECT_EQ(heard, QList<QByteArray>{"to the newest"});
}

TEST(RunNoticeLine, ReadsBackWhatWasWrittenAndRefusesOtherLines) {
  RunNotice transfer;
  transfer.kind = RunNotice::Kind::Transfer;
  transfer.catalog = QStringLiteral("新闻");
  transfer.count = 17;
  transfer.failed = 2;
  transfer.unusable = 1;
  transfer.error = QStringLiteral("本地库无法读取");
  // This notice keeps the default kind and fills only its counts.
  RunNotice collection;
  collection.count = 5;
  collection.failed = 1;
  RunNotice none;
  none.kind = RunNotice::Kind::Transfer;
  none.noConnection = true;
  for (const RunNotice& n : {transfer, collection, none}) {
    const QByteArray line = n.toLine();
    EXPECT_FALSE(line.contains('\n')) << "one line on the channel";
    EXPECT_EQ(RunNotice::fromLine(line), n) << line.constData();
  }
  // Each of these must be refused: an empty line, plain text, an unknown kind, an array, and an
  // object with no kind.
  for (const char* bad : {"", "close", "{\"kind\":\"other\"}", "[1,2]", "{\"count\":3}"})
    EXPECT_FALSE(RunNotice::fromLine(bad).has_value()) << bad;
}

} // namespace
