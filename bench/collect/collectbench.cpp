// Collects a generated site from a loopback server that answers every request after a fixed
// delay, one page at a time and several at a time, and sets the runs beside two plain
// fetches of the same addresses in the same process: one after the other, and eight at a
// time with curl. The server runs on a thread of its own, so that the CPU a run takes (the
// process's CPU less the server's) is the collection's alone. Every article is a GBK page of 20 to 40 KB with tables
// and five pictures, and the runs copy the pictures.
//   collectbench [--articles N] [--delay MS] [--parallel P] [--runs-only] [--no-sequential]
// --runs-only leaves out the plain fetches, for profiling the runs alone; --no-sequential
// leaves out the one-after-the-other fetch only (the longest part of a round).
#include "agent/collection/collectionrunner.h"
#include "bench/collect/generatedsite.h"
#include "platform/hiddenbrowser.h"
#include "shared/installpaths.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>

#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

int argument(const QStringList& args, const QString& name, int def) {
  const int at = int(args.indexOf(name));
  return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : def;
}

using GeneratedSite::articleHtml;
using GeneratedSite::kPicturesPerArticle;

// A small real JPEG (about 3 KB), so that the runs check and copy every picture.
QByteArray jpegPicture() {
  QImage image(160, 120, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x * 255 / 160, y * 255 / 120, (x * y) % 256));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 75);
  return buffer.data();
}

struct Site {
  QStringList pages;    // the list page and the articles
  QStringList pictures; // every picture of every article
};

Site serve(LoopbackServer& server, int articles, int delayMs) {
  Site site;
  QString list = u"<html><body><ul>\n"_s;
  const QByteArray picture = jpegPicture();
  for (int i = articles; i >= 1; --i) {
    const QString path = u"/news/%1.htm"_s.arg(i);
    list += u"<li><a href=\"%1\">第%2条新闻</a></li>\n"_s.arg(path).arg(i);
    LoopbackServer::Response r;
    r.body = gbk(articleHtml(i));
    r.contentType = "text/html; charset=gbk";
    r.delayMs = delayMs;
    server.set(path, r);
    site.pages << server.url(path);
    for (int k = 0; k < kPicturesPerArticle; ++k) {
      LoopbackServer::Response p;
      p.body = picture;
      p.contentType = "image/jpeg";
      p.delayMs = delayMs;
      const QString name = u"/img/%1_%2.jpg"_s.arg(i).arg(k);
      server.set(name, p);
      site.pictures << server.url(name);
    }
  }
  LoopbackServer::Response listPage;
  listPage.body = gbk(list + u"</ul></body></html>"_s);
  listPage.contentType = "text/html; charset=gbk";
  listPage.delayMs = delayMs;
  server.set(u"/list.htm"_s, listPage);
  site.pages.prepend(server.url(u"/list.htm"_s));
  return site;
}

// CPU time in user space and in the kernel.
struct CpuTime {
  double user = 0;
  double system = 0;
  [[nodiscard]] double total() const { return user + system; }
  CpuTime operator-(const CpuTime& o) const { return {user - o.user, system - o.system}; }
};

struct RunResult {
  double seconds = 0;
  CpuTime cpu; // the process's CPU during the run, the server's left out
  CatalogRunSummary summary;
};

double seconds(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

CpuTime cpuOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// The CPU the server's thread has taken so far, asked on that thread.
CpuTime serverCpu(LoopbackServer& server) {
  CpuTime cpu;
  QMetaObject::invokeMethod(
      &server, [&cpu] { cpu = cpuOf(RUSAGE_THREAD); }, Qt::BlockingQueuedConnection);
  return cpu;
}

// The process's CPU less the server's.
CpuTime collectionCpu(LoopbackServer& server) {
  return cpuOf(RUSAGE_SELF) - serverCpu(server);
}

// A collection run of the site as the agent runs it (progress tick of one second included).
RunResult collect(LoopbackServer& server, const QString& listUrl, int parallel) {
  TestInstall install;
  if (!install.ok()) {
    QTextStream(stderr) << "cannot lay out an install: " << install.error() << '\n';
    return {};
  }
  writeFileBytes(install.path(u"Configuration/ThreadWebs.ini"_s),
                 gbk(u"[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\naccordantImage=/img/\nCurTable_page=1\n"
                     "CurTableRow=0\nCurTableCell=0\nbeginText={title}\nendText=【完】\n"
                     "InsertTable=新闻\natype=国内新闻\n"_s.arg(listUrl)));
  writeFileBytes(install.path(u"Configuration/GeneralIni.ini"_s),
                 gbk(u"[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\nUploadUrl=http://up.example\n"_s.arg(
                     install.path(u"dl"_s))));
  writeFileBytes(install.path(u"Configuration/AcceptAndInsert.ini"_s),
                 gbk(u"[AcceptInsert]\nParallel=%1\n"_s.arg(parallel)));
  HiddenBrowser browser;
  CollectionRunner runner(InstallPaths(install.dir()), &browser);
  runner.setCatalogNames({u"新闻"_s});
  RunResult result;
  QObject::connect(&runner, &CollectionRunner::runFinished, [&](const CatalogRunSummary& s) { result.summary = s; });
  QEventLoop loop;
  QObject::connect(&runner, &CollectionRunner::idle, &loop, &QEventLoop::quit);
  QElapsedTimer clock;
  const CpuTime cpuBefore = collectionCpu(server);
  clock.start();
  runner.CatalogGetClick(u"新闻"_s);
  loop.exec();
  result.seconds = clock.nsecsElapsed() / 1e9;
  result.cpu = collectionCpu(server) - cpuBefore;
  return result;
}

// The addresses fetched one after the other, nothing else done with them.
double fetchSequentially(const QStringList& addresses) {
  QNetworkAccessManager network;
  QElapsedTimer clock;
  clock.start();
  for (const QString& address : addresses) {
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    reply->readAll();
    reply->deleteLater();
  }
  return clock.nsecsElapsed() / 1e9;
}

// The addresses fetched by curl, eight connections at a time; -1 without curl.
double fetchWithCurl(const QStringList& addresses, int connections) {
  const QString curl = QStandardPaths::findExecutable(u"curl"_s);
  if (curl.isEmpty()) return -1;
  QTemporaryFile config;
  if (!config.open()) return -1;
  for (const QString& address : addresses)
    config.write("url = \"" + address.toUtf8() + "\"\noutput = \"/dev/null\"\n");
  config.flush();
  QProcess p;
  QEventLoop wait;
  QObject::connect(&p, &QProcess::finished, &wait, &QEventLoop::quit);
  QElapsedTimer clock;
  clock.start();
  // The server answers from this thread, so the wait is an event loop.
  p.start(curl, {u"--silent"_s, u"--parallel"_s, u"--parallel-immediate"_s, u"--parallel-max"_s,
                 QString::number(connections), u"-K"_s, config.fileName()});
  if (!p.waitForStarted(10000)) return -1;
  wait.exec();
  return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int articles = qMax(1, argument(args, u"--articles"_s, 500));
  const int delayMs = qMax(0, argument(args, u"--delay"_s, 20));
  const int parallel = qMax(2, argument(args, u"--parallel"_s, 4));
  QTextStream out(stdout);

  LoopbackServer server;
  const Site site = serve(server, articles, delayMs);
  QThread serverThread;
  server.moveToThread(&serverThread);
  serverThread.start();
  const QStringList everything = site.pages + site.pictures;
  qint64 bytes = 0;
  for (int i = 1; i <= articles; ++i)
    bytes += gbk(articleHtml(i)).size();
  out << "articles: " << articles << " (" << bytes / articles / 1024 << " KB on average, " << kPicturesPerArticle
      << " pictures each), delay per request: " << delayMs << " ms, requests: " << everything.size() << '\n';
  out.flush();

  const RunResult one = collect(server, site.pages.first(), 1);
  const RunResult many = collect(server, site.pages.first(), parallel);
  const bool runsOnly = args.contains(u"--runs-only"_s);
  const double sequential = runsOnly || args.contains(u"--no-sequential"_s) ? 0 : fetchSequentially(everything);
  const double curl8 = runsOnly ? -1 : fetchWithCurl(everything, 8);

  auto rate = [&](double seconds) { return seconds > 0 ? articles / seconds : 0.0; };
  auto line = [&](const QString& what, double seconds) {
    out << QStringLiteral("%1 %2 s, %3 articles/s\n")
               .arg(what, -44)
               .arg(seconds, 7, 'f', 2)
               .arg(rate(seconds), 6, 'f', 1);
  };
  line(u"collection run, Parallel=1:"_s, one.seconds);
  line(u"collection run, Parallel=%1:"_s.arg(parallel), many.seconds);
  if (sequential > 0) line(u"sequential fetch of the same addresses:"_s, sequential);
  if (curl8 > 0)
    line(u"curl, 8 connections, the same addresses:"_s, curl8);
  else if (!runsOnly)
    out << "curl not found: no 8-connection fetch\n";
  if (sequential > 0)
    out << QStringLiteral("Parallel=1 / sequential fetch: %1 (goal at least 0.8)\n")
               .arg(rate(one.seconds) / rate(sequential), 0, 'f', 2);
  if (curl8 > 0)
    out << QStringLiteral("Parallel=%1 / curl 8 connections: %2 (goal at least 0.5)\n")
               .arg(parallel)
               .arg(rate(many.seconds) / rate(curl8), 0, 'f', 2);
  // The network's own limit for a run: a run keeps at most Parallel pages and Parallel
  // pictures on their way, so it takes at least the longer of the two, each request's
  // delay spread over Parallel connections.
  const qsizetype longer = std::max(site.pages.size(), site.pictures.size());
  const double ceiling = double(longer) * delayMs / 1000.0 / parallel;
  if (ceiling > 0)
    out << QStringLiteral("Parallel=%1 / its ceiling (%2 requests x %3 ms over %1 connections, %4 s): %5\n")
               .arg(parallel)
               .arg(longer)
               .arg(delayMs)
               .arg(ceiling, 0, 'f', 2)
               .arg(ceiling / many.seconds, 0, 'f', 2);
  auto perArticle = [&](double seconds) { return QString::number(seconds * 1000 / articles, 'f', 2); };
  out << QStringLiteral("CPU per article: %1 ms at Parallel=1, %2 ms at Parallel=%3 (goal at most 2 ms)\n")
             .arg(perArticle(one.cpu.total()), perArticle(many.cpu.total()))
             .arg(parallel);
  out << QStringLiteral("  of which user %1 + system %2 ms at Parallel=1, user %3 + system %4 ms at Parallel=%5\n")
             .arg(perArticle(one.cpu.user), perArticle(one.cpu.system), perArticle(many.cpu.user),
                  perArticle(many.cpu.system))
             .arg(parallel);
  out << "items stored: " << one.summary.itemsStored << " and " << many.summary.itemsStored
      << ", pictures copied: " << one.summary.picturesCopied << " and " << many.summary.picturesCopied << '\n';
  const bool complete = one.summary.itemsStored == articles && many.summary.itemsStored == articles;
  serverThread.quit();
  serverThread.wait();
  return complete ? 0 : 1;
}
