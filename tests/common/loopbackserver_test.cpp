/*
 * Checks LoopbackServer through a real QNetworkAccessManager. It serves one page and one redirect
 * to that page, then fetches the page, the redirect and an unrouted path, and checks the body,
 * that the Content-Type header arrives exactly as set, the 404 for the unrouted path, and the hit
 * counts kept per path.
 */
#include "tests/common/loopbackserver.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

// The server lives in this same thread, so it can only answer while this local event loop runs;
// the loop quits when the reply finishes.
QNetworkReply* getAndWait(QNetworkAccessManager& nam, const QString& url) {
  QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  return reply;
}

TEST(LoopbackServerTest, ServesPagesRedirectsAndMisses) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  server.setPage("/a.htm", "hello", "text/html; charset=gbk");
  server.setRedirect("/old.htm", server.url("/a.htm"));
  QNetworkAccessManager nam;
  std::unique_ptr<QNetworkReply> r(getAndWait(nam, server.url("/a.htm?x=1")));
  EXPECT_EQ(r->readAll(), QByteArray("hello"));
  EXPECT_EQ(r->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/html; charset=gbk"));
  r.reset(getAndWait(nam, server.url("/old.htm")));
  // Qt follows the redirect.
  EXPECT_EQ(r->readAll(), QByteArray("hello"));
  // Hits are kept per exact path, query included, so the followed redirect counts under "/a.htm"
  // and not under "/old.htm" or "/a.htm?x=1".
  EXPECT_EQ(server.hits("/old.htm"), 1);
  r.reset(getAndWait(nam, server.url("/none")));
  EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
  EXPECT_EQ(server.hits("/a.htm?x=1"), 1);
  // The four requests are "/a.htm?x=1", "/old.htm", the redirected "/a.htm" and "/none".
  EXPECT_EQ(server.requestedPaths().size(), 4);
}

} // namespace
