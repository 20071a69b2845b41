// How much memory the reader holds with a store of a million records once it has shown one
// record and idled: the resident size of the reader and of each of its page engine's
// processes, and their sum. The reader runs in a child process set up as the program Vorn
// sets itself up; --flags-as-before leaves out the engine settings the program now makes, for
// the figure to compare with.
//
//   reader_memory [--rows N] [--idle S] [--store FILE] [--xvfb] [--extra-flags "..."]
//                 [--check-page DIR] [--only-before | --only-now]
//
// --store keeps the filled store in FILE and uses it again on the next start. --check-page DIR
// saves a picture of the window and a printout of the page into DIR before the idle time (the
// printing itself costs memory, so figures of such a run are not comparable).
#include "bench/common/newsfill.h"
#include "platform/programstart.h"
#include "reader/main/umain.h"
#include "reader/views/recordpageview.h"
#include "store/schemafile.h"
#include "tools/installdata.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEngineView>

#include <cstdio>
#include <map>
#include <vector>

namespace {

bool fill(const QString& store, int rows) {
  const QStringList types = {QStringLiteral("国内新闻"), QStringLiteral("国际新闻"), QStringLiteral("科技新闻")};
  return BenchFill::news(store, rows, [&](qsizetype i, StoredItem& item) {
    item.type = i % 10 == 9 ? types[1 + i % 2] : types[0];
    item.title = QStringLiteral("第%1条新闻的标题").arg(i);
    item.content = QStringLiteral("<p>第%1条新闻的正文，有几句话长。</p><p>还有第二段，说得更多一些。</p>").arg(i);
    // Every page shows a picture of the template's folder.
    item.image = item.limage = {QString(), QString(), QString()};
    item.himage = {QStringLiteral("images/logo.gif"), QString(), QString()};
  });
}

// The reader in this process: opens the sub-category, shows its first record, says so on
// stdout and stays until it is ended.
int runReader(int argc, char** argv, const QString& installDir, bool asBefore, const QString& checkDir) {
  ProgramStart start(QStringLiteral("Halvaring-Vorn2.01-bench"), ProgramStart::Engine::WebEngine);
  if (!asBefore) RecordPageView::prepareEngine();
  QApplication app(argc, argv);
  start.setUp(app);
  TFrmMain window(installDir);
  window.showMaximized();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window was not shown\n");

  auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
  QTreeWidgetItem* node = nullptr;
  for (QTreeWidgetItem* item : tree->findItems(QStringLiteral("国内新闻"), Qt::MatchExactly | Qt::MatchRecursive))
    if (item->parent() && item->parent()->text(0) == u"新闻") node = item;
  if (!node) {
    std::fprintf(stderr, "no node 新闻/国内新闻\n");
    return 1;
  }
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
    p->setExpanded(true);
  tree->scrollToItem(node);
  tree->doItemsLayout();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());

  auto* list = window.findChild<QTreeView*>(QStringLiteral("ListView1"));
  auto* page = window.findChild<QWebEngineView*>(QStringLiteral("WebBrowser1"));
  QSignalSpy loaded(page, &QWebEngineView::loadFinished);
  const QModelIndex first = list->model()->index(0, 2);
  if (!first.isValid()) {
    std::fprintf(stderr, "the list is empty\n");
    return 1;
  }
  list->scrollTo(first);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
  if (!loaded.wait(60000) || !loaded.last().at(0).toBool()) {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }
  if (!checkDir.isEmpty()) {
    // What the page view must still do: draw the page with its picture, and print it.
    const QString name = checkDir + (asBefore ? QStringLiteral("/before") : QStringLiteral("/now"));
    QTest::qWait(1500);
    window.grab().save(name + QStringLiteral(".png"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(name + QStringLiteral(".pdf"));
    QSignalSpy printed(page, &QWebEngineView::printFinished);
    page->print(&printer);
    if (!printed.wait(60000) || !printed.last().at(0).toBool()) std::fprintf(stderr, "the page did not print\n");
  }
  std::printf("shown %s\n", qPrintable(page->title()));
  std::fflush(stdout);
  return app.exec();
}

struct ProcessMemory {
  int pid = 0;
  QString name;
  qint64 rssKb = 0;
  qint64 anonKb = 0;
  qint64 fileKb = 0;
  qint64 pssKb = 0;
};

QByteArray procFile(int pid, const char* name) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 fieldKb(const QByteArray& text, const QByteArray& field) {
  for (const QByteArray& line : text.split('\n'))
    if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// The process and everything it started, however deep.
std::vector<ProcessMemory> processTree(int root) {
  std::multimap<int, int> children;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const int pid = entry.toInt(&isPid);
    if (!isPid) continue;
    const QByteArray stat = procFile(pid, "stat");
    const int close = stat.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 1) children.emplace(fields.at(1).toInt(), pid);
  }
  std::vector<ProcessMemory> out;
  std::vector<int> todo{root};
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    ProcessMemory m;
    m.pid = pid;
    m.name = QString::fromLocal8Bit(procFile(pid, "comm").trimmed());
    const QList<QByteArray> args = procFile(pid, "cmdline").split('\0');
    for (const QByteArray& a : args)
      if (a.startsWith("--type=")) m.name += u' ' + QString::fromLatin1(a.mid(7));
    const QByteArray status = procFile(pid, "status");
    m.rssKb = fieldKb(status, "VmRSS");
    m.anonKb = fieldKb(status, "RssAnon");
    m.fileKb = fieldKb(status, "RssFile") + fieldKb(status, "RssShmem");
    m.pssKb = fieldKb(procFile(pid, "smaps_rollup"), "Pss");
    out.push_back(m);
    for (auto [it, end] = children.equal_range(pid); it != end; ++it)
      todo.push_back(it->second);
  }
  return out;
}

// Starts the reader on the install folder, waits for its page, idles and measures.
bool measure(const QString& self, const QString& installDir, bool asBefore, int idleSeconds, const QString& extraFlags,
             const QString& display, const QString& checkDir, qint64* sumKb) {
  QProcess reader;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (display.isEmpty()) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  } else {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
  }
  // The program's own settings are measured, not those of the shell the bench runs in;
  // --extra-flags tries further engine switches on top.
  env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
  if (!extraFlags.isEmpty()) env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), extraFlags);
  reader.setProcessEnvironment(env);
  reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList readerArgs = {QStringLiteral("--reader"), installDir,
                            asBefore ? QStringLiteral("before") : QStringLiteral("now")};
  if (!checkDir.isEmpty()) readerArgs.append(checkDir);
  reader.start(self, readerArgs);
  QElapsedTimer t;
  t.start();
  if (!reader.waitForReadyRead(120000)) {
    std::fprintf(stderr, "the reader did not show its record\n");
    return false;
  }
  const QByteArray shown = reader.readLine().trimmed();
  std::printf("%s: %s after %.1f s; idling %d s\n", asBefore ? "as before" : "now", shown.constData(),
              double(t.elapsed()) / 1000, idleSeconds);
  QThread::sleep(idleSeconds);
  const std::vector<ProcessMemory> tree = processTree(int(reader.processId()));
  qint64 rss = 0, pss = 0;
  for (const ProcessMemory& m : tree) {
    std::printf("  %7d  %-28s RSS %6.1f MB (own %6.1f, mapped files %6.1f)  PSS %6.1f MB\n", m.pid, qPrintable(m.name),
                double(m.rssKb) / 1024, double(m.anonKb) / 1024, double(m.fileKb) / 1024, double(m.pssKb) / 1024);
    rss += m.rssKb;
    pss += m.pssKb;
  }
  std::printf("  %d processes, sum RSS %.1f MB (PSS %.1f MB)\n", int(tree.size()), double(rss) / 1024,
              double(pss) / 1024);
  std::fflush(stdout);
  *sumKb = rss;
  reader.terminate();
  if (!reader.waitForFinished(20000)) {
    reader.kill();
    reader.waitForFinished(5000);
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && qstrcmp(argv[1], "--reader") == 0)
    return runReader(argc, argv, QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "before") == 0,
                     argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString());

  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  auto option = [&](const QString& name, const QString& def) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
  };
  const int rows = option(QStringLiteral("--rows"), QStringLiteral("1000000")).toInt();
  const int idle = option(QStringLiteral("--idle"), QStringLiteral("30")).toInt();
  const QString keptStore = option(QStringLiteral("--store"), {});
  const QString extraFlags = option(QStringLiteral("--extra-flags"), {});
  const QString checkDir = option(QStringLiteral("--check-page"), {});
  if (!checkDir.isEmpty()) QDir().mkpath(checkDir);

  QTemporaryDir dir;
  QString error;
  if (!InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), dir.path(), &error)) {
    std::fprintf(stderr, "install tree: %s\n", qPrintable(error));
    return 1;
  }
  const QString store = dir.filePath(QStringLiteral("tremcollection.dat"));
  QFile::remove(store);
  if (!keptStore.isEmpty() && QFile::exists(keptStore)) {
    if (!QFile::copy(keptStore, store)) return 1;
    std::printf("store: copied from %s\n", qPrintable(keptStore));
  } else {
    if (!SchemaFile::createDatabase(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/store/tremcollection.sql"), store,
                                    &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!fill(store, rows)) return 1;
    std::printf("store: %d records filled in %.1f s\n", rows, double(t.elapsed()) / 1000);
    if (!keptStore.isEmpty()) QFile::copy(store, keptStore);
  }
  std::fflush(stdout);

  // --xvfb: the reader draws on a virtual X display, with the GL drivers a desktop loads,
  // instead of the offscreen platform.
  QString display;
  QProcess xvfb;
  if (args.contains(QStringLiteral("--xvfb"))) {
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForReadyRead(20000)) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    display = u':' + QString::fromLatin1(xvfb.readLine().trimmed());
    std::printf("display: Xvfb %s\n", qPrintable(display));
  } else {
    std::printf("display: offscreen\n");
  }

  const QString self = QCoreApplication::applicationFilePath();
  qint64 before = 0, now = 0;
  if (!args.contains(QStringLiteral("--only-now")) &&
      !measure(self, dir.path(), true, idle, extraFlags, display, checkDir, &before))
    return 1;
  if (!args.contains(QStringLiteral("--only-before")) &&
      !measure(self, dir.path(), false, idle, extraFlags, display, checkDir, &now))
    return 1;
  if (xvfb.state() != QProcess::NotRunning) {
    xvfb.terminate();
    xvfb.waitForFinished(5000);
  }
  if (before > 0 && now > 0)
    std::printf("sum of resident sizes: %.1f MB as before, %.1f MB now\n", double(before) / 1024, double(now) / 1024);
  return 0;
}
