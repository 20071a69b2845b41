// Collects a generated site of many articles from a loopback server that answers each page
// after a fixed delay, and compares the run with a plain sequential fetch of the same pages.
//   collectbench [--articles N] [--delay MS]
#include "agent/collection/collectionrunner.h"
#include "platform/hiddenbrowser.h"
#include "shared/installpaths.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>

#include <cstdio>

namespace {

int argument(const QStringList& args, const QString& name, int def) {
  const int at = int(args.indexOf(name));
  return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : def;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int articles = qMax(1, argument(args, QStringLiteral("--articles"), 500));
  const int delayMs = qMax(0, argument(args, QStringLiteral("--delay"), 20));
  QTextStream out(stdout);

  TestInstall install;
  if (!install.ok()) {
    QTextStream(stderr) << "cannot lay out an install: " << install.error() << '\n';
    return 1;
  }
  LoopbackServer server;
  QStringList pages;
  QString list = QStringLiteral("<html><body><ul>\n");
  for (int i = articles; i >= 1; --i) {
    const QString path = QStringLiteral("/news/%1.htm").arg(i);
    list += QStringLiteral("<li><a href=\"%1\">第%2条新闻</a></li>\n").arg(path).arg(i);
    LoopbackServer::Response r;
    r.body = gbk(QStringLiteral("<html><body><table><tr><td>导航</td></tr></table><table><tr><td>第%1条新闻"
                                "<p>正文第一段，说明这条新闻的来龙去脉。</p><p>正文第二段。</p>【完】</td></tr>"
                                "</table></body></html>")
                     .arg(i));
    r.contentType = "text/html; charset=gbk";
    r.delayMs = delayMs;
    server.set(path, r);
    pages << server.url(path);
  }
  LoopbackServer::Response listPage;
  listPage.body = gbk(list + QStringLiteral("</ul></body></html>"));
  listPage.contentType = "text/html; charset=gbk";
  listPage.delayMs = delayMs;
  server.set(QStringLiteral("/list.htm"), listPage);
  pages.prepend(server.url(QStringLiteral("/list.htm")));

  writeFileBytes(install.path(QStringLiteral("Configuration/ThreadWebs.ini")),
                 gbk(QStringLiteral("[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\nCurTable_page=1\n"
                                    "CurTableRow=0\nCurTableCell=0\nbeginText={title}\nendText=【完】\n"
                                    "InsertTable=新闻\natype=国内新闻\n")
                         .arg(server.url(QStringLiteral("/list.htm")))));

  // The collection run, as the agent runs it (progress tick of one second included).
  HiddenBrowser browser;
  CollectionRunner runner(InstallPaths(install.dir()), &browser);
  runner.setCatalogNames({QStringLiteral("新闻")});
  CatalogRunSummary summary;
  QObject::connect(&runner, &CollectionRunner::runFinished, [&](const CatalogRunSummary& s) { summary = s; });
  QEventLoop loop;
  QObject::connect(&runner, &CollectionRunner::idle, &loop, &QEventLoop::quit);
  QElapsedTimer runClock;
  runClock.start();
  runner.CatalogGetClick(QStringLiteral("新闻"));
  loop.exec();
  const double runSeconds = runClock.nsecsElapsed() / 1e9;

  // The same pages fetched one after the other, nothing else done with them.
  QNetworkAccessManager network;
  QElapsedTimer fetchClock;
  fetchClock.start();
  for (const QString& page : pages) {
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(page)));
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    reply->readAll();
    reply->deleteLater();
  }
  const double fetchSeconds = fetchClock.nsecsElapsed() / 1e9;

  out << "articles: " << articles << ", delay per page: " << delayMs << " ms\n";
  out << "links taken: " << summary.linksTaken << ", items stored: " << summary.itemsStored << '\n';
  out << QStringLiteral("collection run: %1 s, %2 articles/s\n")
             .arg(runSeconds, 0, 'f', 2)
             .arg(articles / runSeconds, 0, 'f', 1);
  out << QStringLiteral("sequential fetch of the %1 pages: %2 s\n").arg(pages.size()).arg(fetchSeconds, 0, 'f', 2);
  out << QStringLiteral("run / sequential fetch: %1\n").arg(runSeconds / fetchSeconds, 0, 'f', 2);
  return summary.itemsStored == articles ? 0 : 1;
}
