#include "platform/webfetch.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Waits for one fetch; nullopt when done never ran.
std::optional<WebFetch::Answer> fetch(WebFetch& web, const QString& address, const WebFetch::Limits& limits) {
  std::optional<WebFetch::Answer> answer;
  web.get(QUrl(address), limits, [&](const WebFetch::Answer& a) { answer = a; });
  QElapsedTimer clock;
  clock.start();
  while (!answer && clock.elapsed() < 10000)
    QTest::qWait(5);
  return answer;
}

WebFetch::Limits pictureLimits() {
  WebFetch::Limits limits;
  limits.maxBytes = 1000;
  limits.stallMs = 1000;
  limits.redirects = 10;
  return limits;
}

// Fetched the way pictures are: redirects followed up to ten, web addresses only, a cap on
// the size, a stall ends the fetch.
TEST(WebFetchTest, FollowsRedirectsWithinTheirLimits) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  server.setPage("/p.jpg", "JPEG", "image/jpeg");
  for (int i = 0; i < 11; ++i)
    server.setRedirect(QStringLiteral("/r%1").arg(i), i < 10 ? QStringLiteral("/r%1").arg(i + 1) : "/p.jpg");
  QTemporaryDir dir;
  server.setRedirect("/tofile", QUrl::fromLocalFile(dir.filePath("x.jpg")).toString());
  WebFetch web;

  const auto ten = fetch(web, server.url("/r1"), pictureLimits());
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->error, QNetworkReply::NoError);
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->body, "JPEG");
  EXPECT_EQ(ten->url, QUrl(server.url("/p.jpg")));

  const auto eleven = fetch(web, server.url("/r0"), pictureLimits());
  ASSERT_TRUE(eleven);
  EXPECT_EQ(eleven->error, QNetworkReply::TooManyRedirectsError);
  EXPECT_TRUE(eleven->body.isEmpty());

  const auto toFile = fetch(web, server.url("/tofile"), pictureLimits());
  ASSERT_TRUE(toFile);
  EXPECT_EQ(toFile->error, QNetworkReply::InsecureRedirectError);

  // Without following, a redirect comes back as it is.
  const auto asIs = fetch(web, server.url("/r10"), WebFetch::Limits{});
  ASSERT_TRUE(asIs);
  EXPECT_EQ(asIs->status, 302);
  EXPECT_TRUE(asIs->hasLocation);
  EXPECT_EQ(asIs->location, "/p.jpg");
}

TEST(WebFetchTest, FailuresAreNamedAsTheQtNetworkLayerNamesThem) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  server.setPage("/big.jpg", QByteArray(5000, 'x'), "image/jpeg");
  LoopbackServer::Response silent;
  silent.noAnswer = true;
  server.set("/silent.jpg", silent);
  WebFetch web;

  const auto missing = fetch(web, server.url("/missing.jpg"), pictureLimits());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  const auto big = fetch(web, server.url("/big.jpg"), pictureLimits());
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->tooLarge);
  EXPECT_TRUE(big->body.isEmpty());

  const auto refused = fetch(web, QStringLiteral("http://127.0.0.1:1/x.jpg"), pictureLimits());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, QNetworkReply::ConnectionRefusedError);
  EXPECT_EQ(refused->status, 0);

  QElapsedTimer clock;
  clock.start();
  const auto stalled = fetch(web, server.url("/silent.jpg"), pictureLimits());
  ASSERT_TRUE(stalled);
  EXPECT_NE(stalled->error, QNetworkReply::NoError);
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST(WebFetchTest, CancelledFetchNeverAnswers) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  LoopbackServer::Response slow;
  slow.body = "late";
  slow.delayMs = 200;
  server.set("/slow.jpg", slow);
  WebFetch web;
  bool answered = false;
  const quint64 ticket = web.get(QUrl(server.url("/slow.jpg")), {}, [&](const WebFetch::Answer&) { answered = true; });
  web.cancel(ticket);
  EXPECT_EQ(web.running(), 0);
  QTest::qWait(600);
  EXPECT_FALSE(answered);
  // The fetcher goes on serving.
  const auto next = fetch(web, server.url("/slow.jpg"), {});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "late");
}

// Fetches beyond the connection limit wait on the fetcher's thread and start there as
// connections free up: every one is answered, no sooner than the limit allows, and one
// cancelled while it waits never is.
TEST(WebFetchTest, FetchesBeyondTheConnectionLimitWaitTheirTurn) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  for (int i = 0; i < 7; ++i) {
    LoopbackServer::Response slow;
    slow.body = "picture " + QByteArray::number(i);
    slow.delayMs = 200;
    server.set(QStringLiteral("/p%1.jpg").arg(i), slow);
  }
  WebFetch web;
  web.setMaxConnections(2);
  QHash<int, QByteArray> bodies;
  bool cancelledAnswered = false;
  QElapsedTimer clock;
  clock.start();
  quint64 last = 0;
  for (int i = 0; i < 7; ++i)
    last = web.get(QUrl(server.url(QStringLiteral("/p%1.jpg").arg(i))), pictureLimits(),
                   [&, i](const WebFetch::Answer& a) {
                     if (i == 6) cancelledAnswered = true;
                     bodies.insert(i, a.body);
                   });
  web.cancel(last); // the seventh waits behind the first two
  while (bodies.size() < 6 && clock.elapsed() < 10000)
    QTest::qWait(5);
  // Three rounds of two: the server answers each request after 200 ms.
  EXPECT_GE(clock.elapsed(), 3 * 200 - 20);
  ASSERT_EQ(bodies.size(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(bodies.value(i), "picture " + QByteArray::number(i));
  QTest::qWait(300);
  EXPECT_FALSE(cancelledAnswered);
  EXPECT_EQ(server.hits(QStringLiteral("/p6.jpg")), 0);
}

} // namespace
