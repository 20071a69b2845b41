// Collects the generated news site twice with vornctl collect at the same Parallel: served
// as plain HTML, and built by scripts (the list page fetch()es its links as JSON, each
// article fills its text cell from an XMLHttpRequest after a timer) with RenderScripts=1.
// Prints articles/s of both, the peak memory of vornctl (VmHWM) and of the page processes
// it started, and whether the rows of both runs are identical.
//   renderbench [--articles N] [--delay MS] [--parallel P]
#include "bench/collect/generatedsite.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"
#include "tests/store/storeprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the integer that follows the flag, or def when the flag is missing or is the last
// argument. A value that is not a number gives 0 from toInt, and main then clamps it with qMax, so
// "--articles x" becomes 1 article.
int argument(const QStringList& args, const QString& name, int def) {
  const int at = int(args.indexOf(name));
  return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : def;
}

// Backslashes are escaped first, so the backslashes added for quotes and newlines are not doubled
// again.
QString escapeJson(QString s) {
  s.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s).replace(u'\n', u"\\n"_s);
  return s;
}

// Registers every path of both sites on the one server, each answering after delayMs. Articles run
// from the highest number down, so the plain list and the JSON list both give the newest first:
// with 2 articles, the items are 2 and then 1.
void serve(LoopbackServer& server, int articles, int delayMs) {
  auto put = [&](const QString& path, const QByteArray& body, const QByteArray& type) {
    LoopbackServer::Response r;
    r.body = body;
    r.contentType = type;
    r.delayMs = delayMs;
    server.set(path, r);
  };
  QString plainList = u"<html><body><ul>\n"_s;
  QString items;
  // One 3000-byte body serves every picture path of both sites.
  const QByteArray picture(3000, 'J');
  for (int i = articles; i >= 1; --i) {
    plainList += GeneratedSite::listItem(i);
    if (!items.isEmpty()) items += u',';
    items += u"{\"url\":\"/news/%1.htm\",\"title\":\"第%1条新闻\"}"_s.arg(i);
    // The scripted article is served GBK-encoded, as its header says; its text cell arrives
    // separately from /api/<i>.json.
    put(u"/news/%1.htm"_s.arg(i), gbk(GeneratedSite::scriptedArticleHtml(i)), "text/html; charset=gbk");
    put(u"/api/%1.json"_s.arg(i), (u"{\"html\":\""_s + escapeJson(GeneratedSite::articleCell(i)) + u"\"}"_s).toUtf8(),
        "application/json; charset=utf-8");
    for (int k = 0; k < GeneratedSite::kPicturesPerArticle; ++k) {
      put(u"/img/%1_%2.jpg"_s.arg(i).arg(k), picture, "image/jpeg");
      put(u"/plain/img/%1_%2.jpg"_s.arg(i).arg(k), picture, "image/jpeg");
    }
  }
  // The plain site under /plain/: its links and pictures are relative, so they stay there.
  put(u"/plain/list.htm"_s, gbk(QString(plainList + u"</ul></body></html>"_s).replace(u"/news/"_s, u"news/"_s)),
      "text/html; charset=gbk");
  // Seen from /plain/news/, "../img/" resolves to /plain/img/, the copies registered in the loop
  // above.
  for (int i = 1; i <= articles; ++i)
    put(u"/plain/news/%1.htm"_s.arg(i), gbk(GeneratedSite::articleHtml(i).replace(u"\"/img/"_s, u"\"../img/"_s)),
        "text/html; charset=gbk");
  put(u"/list.htm"_s, gbk(GeneratedSite::scriptedListHtml()), "text/html; charset=gbk");
  // The list the scripted list page fetches, holding the same url and title pairs as the plain
  // list.
  put(u"/api/list.json"_s, (u'[' + items + u']').toUtf8(), "application/json; charset=utf-8");
}

// Writes the three GBK ini files of an install. Apart from the list URL and Parallel, render
// (RenderScripts 0 or 1) is all that tells the two installs apart; downloads go into the install's
// own dl directory.
void configure(const TestInstall& install, const QString& listUrl, int parallel, int render) {
  writeFileBytes(install.path(u"Configuration/ThreadWebs.ini"_s),
                 gbk(u"[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\naccordantImage=/img/\nCurTable_page=1\n"
                     "CurTableRow=0\nCurTableCell=0\nbeginText={title}\nendText=【完】\n"
                     "InsertTable=新闻\natype=国内新闻\nRenderScripts=%2\n"_s.arg(listUrl)
                         .arg(render)));
  writeFileBytes(install.path(u"Configuration/GeneralIni.ini"_s),
                 gbk(u"[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\nUploadUrl=http://up.example\n"_s.arg(
                     install.path(u"dl"_s))));
  writeFileBytes(install.path(u"Configuration/AcceptAndInsert.ini"_s),
                 gbk(u"[AcceptInsert]\nParallel=%1\n"_s.arg(parallel)));
}

// A field of /proc/<pid>/<file> in kB (status: VmHWM, VmRSS; smaps_rollup: Pss).
qint64 procKb(qint64 pid, const char* file, const char* field) {
  // Returns -1 when the process has gone or the field is absent. The value is the first token
  // after the field name: "VmHWM:   123456 kB" gives 123456.
  QFile status(u"/proc/%1/%2"_s.arg(pid).arg(QLatin1String(file)));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The processes started by pid, and theirs.
QList<qint64> descendants(qint64 pid) {
  // pid itself is not in the result, only the processes below it.
  QList<qint64> found;
  // Builds a map from each numeric /proc entry to its parent, then walks it breadth first from
  // pid. An entry that vanished maps to -1 and so matches no pid.
  const QStringList all = QDir(u"/proc"_s).entryList(QDir::Dirs);
  QHash<qint64, qint64> parent;
  for (const QString& entry : all) {
    bool ok = false;
    const qint64 p = entry.toLongLong(&ok);
    if (ok) parent.insert(p, procKb(p, "status", "PPid:"));
  }
  QList<qint64> queue{pid};
  while (!queue.isEmpty()) {
    const qint64 at = queue.takeFirst();
    for (auto it = parent.cbegin(); it != parent.cend(); ++it)
      if (it.value() == at) {
        found << it.key();
        queue << it.key();
      }
  }
  return found;
}

// The result of one vornctl run.
struct Run {
  // Wall time from just before start until the finished signal, so the program's own start-up is
  // counted.
  double seconds = 0;
  qint64 peakKb = 0; // vornctl's own VmHWM
  // Proportional set sizes (Pss): the engine's libraries, shared by the processes, count once.
  qint64 childrenPeakKb = 0; // the largest sum of its page processes' memory seen
  qint64 totalPeakKb = 0;    // the largest sum of vornctl's and its page processes' memory seen
  int processesPeak = 0;     // the most page processes seen at once
  QString err;
  // Stays -1 when vornctl does not start.
  int exitCode = -1;
};

// Runs vornctl collect on the install and samples its memory and its page processes every 100 ms
// until it finishes. Each peak field keeps the largest value any sample saw.
Run collect(const TestInstall& install) {
  Run run;
  QProcess p;
  QEventLoop wait;
  QObject::connect(&p, &QProcess::finished, &wait, &QEventLoop::quit);
  QTimer sample;
  qint64 pid = 0;
  QObject::connect(&sample, &QTimer::timeout, [&] {
    if (!pid) return;
    const qint64 hwm = procKb(pid, "status", "VmHWM:");
    if (hwm > 0) run.peakKb = std::max(run.peakKb, hwm);
    qint64 children = 0;
    const QList<qint64> pages = descendants(pid);
    run.processesPeak = std::max(run.processesPeak, int(pages.size()));
    for (const qint64 child : pages)
      children += std::max<qint64>(0, procKb(child, "smaps_rollup", "Pss:"));
    run.childrenPeakKb = std::max(run.childrenPeakKb, children);
    // vornctl's Pss is used here rather than its VmHWM, so that libraries it shares with its page
    // processes count once.
    run.totalPeakKb = std::max(run.totalPeakKb, children + std::max<qint64>(0, procKb(pid, "smaps_rollup", "Pss:")));
  });
  QElapsedTimer clock;
  clock.start();
  // The server answers from this thread, so the wait is an event loop.
  p.start(QStringLiteral(VORN_VORNCTL), {u"--install"_s, install.dir(), u"collect"_s, u"新闻"_s});
  // On failure, the returned Run has 0 seconds and exit code -1.
  if (!p.waitForStarted(10000)) return run;
  pid = p.processId();
  sample.start(100);
  // The sampling timer's ticks are also delivered by this loop.
  wait.exec();
  run.seconds = clock.nsecsElapsed() / 1e9;
  run.err = QString::fromUtf8(p.readAllStandardError());
  run.exitCode = p.exitCode();
  return run;
}

// Rows of the "新闻" table made comparable across the two installs. The collection date and time are
// dropped. In string values the install directory becomes "<install>" and "/plain/" becomes "/",
// so ".../plain/news/3.htm" reads ".../news/3.htm".
QList<QVariantMap> rows(const TestInstall& install) {
  QList<QVariantMap> result;
  StoreProbe store(install.path(u"tremcollection.dat"_s));
  for (QVariantMap row : store.tableRows(u"新闻"_s)) {
    row.remove(u"getdate"_s);
    row.remove(u"gettime"_s);
    for (auto it = row.begin(); it != row.end(); ++it)
      if (it->typeId() == QMetaType::QString)
        *it = it->toString().replace(install.dir(), u"<install>"_s).replace(u"/plain/"_s, u"/"_s);
    result << row;
  }
  return result;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Defaults are 200 articles, a 20 ms delay and Parallel=4; each is clamped to a sensible
  // minimum.
  const int articles = qMax(1, argument(args, u"--articles"_s, 200));
  const int delayMs = qMax(0, argument(args, u"--delay"_s, 20));
  const int parallel = qMax(1, argument(args, u"--parallel"_s, 4));
  QTextStream out(stdout);

  // The server answers only while this thread runs an event loop, which collect provides.
  LoopbackServer server;
  serve(server, articles, delayMs);
  out << "articles: " << articles << ", delay per request: " << delayMs << " ms, Parallel=" << parallel << '\n';
  out.flush();

  TestInstall plainInstall;
  TestInstall renderedInstall;
  if (!plainInstall.ok() || !renderedInstall.ok()) {
    out << "cannot lay out an install\n";
    return 1;
  }
  configure(plainInstall, server.url(u"/plain/list.htm"_s), parallel, 0);
  configure(renderedInstall, server.url(u"/list.htm"_s), parallel, 1);
  // The runs are sequential, plain first, so they never compete for the server or the machine.
  const Run plain = collect(plainInstall);
  const Run rendered = collect(renderedInstall);

  auto rate = [&](double seconds) { return seconds > 0 ? articles / seconds : 0.0; };
  auto line = [&](const QString& what, const Run& r) {
    out << QStringLiteral("%1 %2 s, %3 articles/s, vornctl peak (VmHWM) %4 MB\n")
               .arg(what, -36)
               .arg(r.seconds, 7, 'f', 2)
               .arg(rate(r.seconds), 6, 'f', 1)
               .arg(r.peakKb / 1024);
  };
  line(u"plain site, vornctl collect:"_s, plain);
  line(u"scripted site, rendered:"_s, rendered);
  out << QStringLiteral("rendered / plain: %1 (goal at least 0.25)\n")
             .arg(rate(rendered.seconds) / rate(plain.seconds), 0, 'f', 2);
  out << "page processes of the rendered run: at most " << rendered.processesPeak << " at once, peak "
      << rendered.childrenPeakKb / 1024 << " MB together (Pss); vornctl and its page processes: peak "
      << rendered.totalPeakKb / 1024 << " MB (sampled every 100 ms)\n";
  for (const QString& l : rendered.err.split(u'\n'))
    if (l.contains(u"memory with the renderer"_s)) out << l << '\n';
  const QList<QVariantMap> plainRows = rows(plainInstall);
  const QList<QVariantMap> renderedRows = rows(renderedInstall);
  // Equal lists alone are not enough: there must also be exactly one row per article, so two empty
  // or equally short results report DIFFERENT.
  const bool identical = plainRows == renderedRows && plainRows.size() == articles;
  out << "rows: " << plainRows.size() << " plain, " << renderedRows.size() << " rendered, "
      << (identical ? "identical" : "DIFFERENT") << '\n';
  // Only the first rows are compared field by field, each value cut to 200 characters.
  if (!identical && !plainRows.isEmpty() && !renderedRows.isEmpty()) {
    for (auto it = plainRows.first().cbegin(); it != plainRows.first().cend(); ++it)
      if (renderedRows.first().value(it.key()) != it.value())
        out << "  first difference in " << it.key() << ":\n    " << it.value().toString().left(200) << "\n    "
            << renderedRows.first().value(it.key()).toString().left(200) << '\n';
  }
  if (plain.exitCode != 0) out << "plain run failed:\n" << plain.err << '\n';
  if (rendered.exitCode != 0) out << "rendered run failed:\n" << rendered.err << '\n';
  // The exit status reflects only whether the rows match, not the speed goal printed above.
  return identical ? 0 : 1;
}
