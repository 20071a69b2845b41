// How long the reader takes to open a sub-category of a million records and show its
// first screen, its first batch next to sqlite3 running the same listing statement in the
// same round; how long its count text takes counted from the rows and from the counts the
// store keeps, next to sqlite3 running the same count; and how long further batches take in
// each order. The rounds print min / median / max.
//
//   reader_list [rows [rounds [kept-store-file]]]
#include "bench/common/newsfill.h"
#include "reader/core/recordlistmodel.h"
#include "reader/views/recordlistview.h"
#include "store/recordstore.h"
#include "store/schemafile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace {

double ms(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

bool fill(const QString& store, int rows) {
  const QStringList types = {QStringLiteral("国内新闻"), QStringLiteral("国际新闻"), QStringLiteral("科技新闻")};
  return BenchFill::news(store, rows, [&](qsizetype i, StoredItem& item) {
    // Nine in ten in the sub-category listed below; a run stores ten rows per second.
    item.type = i % 10 == 9 ? types[1 + i % 2] : types[0];
    item.title = QStringLiteral("第%1条新闻的标题").arg(i);
    item.content = QStringLiteral("<p>第%1条新闻的正文，有几句话长。</p>").arg(i);
    if (i % 7 == 0) item.state = RecordState::Transferred;
    if (i % 50 == 0) item.folder = QStringLiteral("收藏");
  });
}

// The listing timed: the sub-category holding nine in ten of the records.
Listing listed() {
  Listing l;
  l.kind = ViewKind::SubCategory;
  l.table = QStringLiteral("新闻");
  l.nodeText = QStringLiteral("国内新闻");
  l.state = RecordState::Collected;
  return l;
}

const Listing kListing = listed();

constexpr const char* kFirstBatch = "reader: first batch, mean of 100 on one connection";
constexpr const char* kFirstBatchCpu = "reader: first batch, mean of 100, CPU time";
constexpr const char* kCli = "sqlite3: the same statement, mean of 100 (its own timer)";
constexpr const char* kCliCpu = "sqlite3: the same statement, mean of 100, CPU time (its own timer)";

QString spread(std::vector<double> values) {
  if (values.empty()) return QStringLiteral("-");
  std::sort(values.begin(), values.end());
  return QStringLiteral("%1 / %2 / %3")
      .arg(values.front(), 0, 'f', 2)
      .arg(values[values.size() / 2], 0, 'f', 2)
      .arg(values.back(), 0, 'f', 2);
}

constexpr int kRepeats = 100;

// The time sqlite3 itself reports (".timer on", without starting the program) for the
// statement run kRepeats times on one line, over kRepeats: its timer counts whole
// milliseconds. The schema is read first, as the reader reads it when it opens the store.
struct CliTime {
  double realMs = 0;
  double cpuMs = 0; // user and system
};

std::optional<CliTime> cliStatementMs(const QString& sqlite3, const QString& store, const QString& sql) {
  QProcess p;
  p.start(sqlite3, {store});
  QByteArray line;
  for (int i = 0; i < kRepeats; ++i)
    line += sql.toUtf8() + "; ";
  p.write("select count(*) from sqlite_master;\n.timer on\n" + line + "\n.quit\n");
  p.closeWriteChannel();
  p.waitForFinished(-1);
  const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
  for (auto at = lines.rbegin(); at != lines.rend(); ++at)
    if (at->startsWith("Run Time: real ")) {
      // Run Time: real 0.143 user 0.120000 sys 0.020000
      const QList<QByteArray> f = at->split(' ');
      return CliTime{f.value(3).toDouble() * 1000 / kRepeats,
                     (f.value(5).toDouble() + f.value(7).toDouble()) * 1000 / kRepeats};
    }
  return std::nullopt;
}

// The CPU time of the calling thread: on a busy machine the wall time also counts the waits
// for a core, this does not.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void figure(const char* name, double value) {
  std::printf("%s=%.3f\n", name, value);
}

// One round in a process of its own: the reader's list in a shown window asks for the
// listing, lays its columns out and paints, as the main window does on a click in the tree;
// then the listing's further batches in each order.
int round(int argc, char** argv, const QString& store) {
  QApplication app(argc, argv);
  RecordListView view;
  view.setRootIsDecorated(false);
  view.setUniformRowHeights(true);
  view.setAllColumnsShowFocus(true);
  view.setSelectionMode(QAbstractItemView::ExtendedSelection);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setColumnCaptionsFor(ViewKind::SubCategory);
  view.resize(1000, 400);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return 1;
  app.processEvents();

  RecordStore readerStore(store);
  QElapsedTimer t;
  t.start();
  if (!readerStore.open()) return 1;
  figure("reader: opening the store", ms(t));
  t.restart();
  const double cpuStart = threadCpuMs();
  QString error;
  if (!view.list(&readerStore, kListing, &error)) {
    std::fprintf(stderr, "listing failed: %s\n", qPrintable(error));
    return 1;
  }
  const double listMs = ms(t);
  view.fitColumns();
  const double fitMs = ms(t) - listMs;
  view.repaint();
  app.processEvents();
  const double screenMs = ms(t);
  figure("reader: first screen, CPU time of the window's thread", threadCpuMs() - cpuStart);
  figure("reader: first screen, listing", listMs);
  figure("reader: first screen, column widths", fitMs);
  figure("reader: first screen, painting", screenMs - listMs - fitMs);
  figure("reader: first screen painted after the listing is asked for", screenMs);

  {
    // The first batch alone, on a model without a view.
    RecordListModel model;
    t.restart();
    if (!model.setListing(&readerStore, kListing, &error)) {
      std::fprintf(stderr, "listing failed: %s\n", qPrintable(error));
      return 1;
    }
    figure("reader: first batch, on a model without a view", ms(t));
    // The same first batch again, as sqlite3 runs its statement again.
    t.restart();
    const double cpu = threadCpuMs();
    for (int i = 0; i < kRepeats; ++i)
      if (!model.setListing(&readerStore, kListing, &error)) return 1;
    figure(kFirstBatch, ms(t) / kRepeats);
    figure(kFirstBatchCpu, (threadCpuMs() - cpu) / kRepeats);
  }

  for (const auto& [name, key, descending] :
       {std::tuple{"reader: 50 further batches by title", ListingKey::Title, false},
        std::tuple{"reader: 50 further batches by publish date", ListingKey::Published, true},
        std::tuple{"reader: 50 further batches by receive time", ListingKey::Received, false},
        std::tuple{"reader: 50 further batches newest first", ListingKey::Newest, false}}) {
    Listing sorted = kListing;
    sorted.sort = {key, descending};
    RecordListModel sortedModel;
    if (!sortedModel.setListing(&readerStore, sorted, &error)) {
      std::fprintf(stderr, "sorted listing failed: %s\n", qPrintable(error));
      return 1;
    }
    t.restart();
    const double cpu = threadCpuMs();
    for (int i = 0; i < 50 && sortedModel.canFetchMore({}); ++i)
      sortedModel.fetchMore({});
    figure(name, ms(t));
    figure((QByteArray(name) + ", CPU time").constData(), threadCpuMs() - cpu);
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc >= 3 && qstrcmp(argv[1], "--round") == 0) return round(argc, argv, QString::fromLocal8Bit(argv[2]));
  QApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
  const int rounds = std::max(3, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);

  QTemporaryDir dir;
  const QString store = dir.filePath(QStringLiteral("tremcollection.dat"));
  QString error;
  // A third argument keeps the filled store in that file and takes it from there next time.
  const QString kept = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  QElapsedTimer t;
  t.start();
  if (!kept.isEmpty() && QFile::exists(kept)) {
    if (!QFile::copy(kept, store)) return 1;
    std::printf("store copied from %s\n", qPrintable(kept));
  } else {
    if (!SchemaFile::createDatabase(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/store/tremcollection.sql"), store,
                                    &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
    if (!fill(store, rows)) return 1;
    std::printf("filled %d rows into \"新闻\" in %.0f ms\n", rows, ms(t));
    if (!kept.isEmpty()) QFile::copy(store, kept);
  }

  const Listing& listing = kListing;

  // The count text before and after the store keeps counts, beside sqlite3's count.
  const QString sqlite3Path = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  auto timeCli = [&](const QString& sql, QString* out) {
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
      QProcess p;
      QElapsedTimer c;
      c.start();
      p.start(sqlite3Path, {store, sql});
      p.waitForFinished(-1);
      best = std::min(best, ms(c));
      if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    return best;
  };
  auto timeCount = [&](ListingCount* result) {
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
      RecordStore counter(store);
      counter.open();
      QElapsedTimer c;
      c.start();
      const auto n = counter.countListing(listing);
      best = std::min(best, ms(c));
      if (n) *result = *n;
    }
    return best;
  };
  {
    ListingCount before;
    const double beforeMs = timeCount(&before);
    std::printf("count text counted from the rows: %.1f ms (%d rows, %d read)\n", beforeMs, before.rows, before.read);
    if (!sqlite3Path.isEmpty()) {
      QString out;
      const double startMs = timeCli(QStringLiteral("select 1"), nullptr);
      const double scanCli = timeCli(QStringLiteral("select count(*), coalesce(sum(ifread <> 0), 0) from \"新闻\" where"
                                                    " type = '国内新闻' and folder is null and state = '未入库'"),
                                     &out);
      std::printf(
          "  sqlite3, the same count: %.1f ms less %.1f ms starting sqlite3 = %.1f ms (%s); reader %.2fx of it\n",
          scanCli, startMs, scanCli - startMs, qPrintable(out), beforeMs / std::max(scanCli - startMs, 0.001));
    }
    RecordStore upkeep(store);
    t.restart();
    if (!upkeep.buildUpkeep({QStringLiteral("新闻")})) {
      std::fprintf(stderr, "upkeep failed: %s\n", qPrintable(upkeep.lastError()));
      return 1;
    }
    std::printf("counts, title index and sort indexes built once: %.0f ms\n", ms(t));
    if (!kept.isEmpty() && !sqlite3Path.isEmpty()) {
      // The built store beside the kept one, for single rounds: reader_list --round FILE.
      const QString built = kept + QStringLiteral(".built");
      QFile::remove(built);
      QProcess::execute(sqlite3Path, {store, QStringLiteral("vacuum into '%1'").arg(built)});
    }
    ListingCount after;
    const double afterMs = timeCount(&after);
    std::printf("count text from the kept counts: %.2f ms (%d rows, %d read)\n", afterMs, after.rows, after.read);
    if (!sqlite3Path.isEmpty()) {
      QString out;
      const double startMs = timeCli(QStringLiteral("select 1"), nullptr);
      const double keptCli =
          timeCli(QStringLiteral("select coalesce(sum(n), 0), coalesce(sum(n * ifread), 0) from vorn_counts"
                                 " where tbl = '新闻' and type = '国内新闻' and folder is null and state = '未入库'"),
                  &out);
      std::printf("  sqlite3, the same kept count: %.1f ms less %.1f ms starting sqlite3 = %.1f ms (%s)\n", keptCli,
                  startMs, keptCli - startMs, qPrintable(out));
    }
  }
  // Rounds, each in a process of its own (fonts, caches and the heap start cold as the
  // reader's do), beside sqlite3 running the first batch's statement in the same round; the
  // order of the two turns round from one round to the next.
  const QString sql = RecordStore::listingSqlForDisplay(listing, RecordListModel::kBatchSize);
  std::printf("statement: %s\n", qPrintable(sql));
  std::map<QString, std::vector<double>> figures;
  const QString self = QCoreApplication::applicationFilePath();
  for (int round = 0; round < rounds; ++round) {
    auto runReader = [&] {
      QProcess child;
      child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      child.start(self, {QStringLiteral("--round"), store});
      if (!child.waitForFinished(-1) || child.exitCode() != 0) return false;
      for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.lastIndexOf('=');
        if (eq > 0) figures[QString::fromUtf8(line.left(eq))].push_back(line.mid(eq + 1).toDouble());
      }
      return true;
    };
    auto runSqlite3 = [&] {
      if (sqlite3Path.isEmpty()) return;
      const auto timed = cliStatementMs(sqlite3Path, store, sql);
      if (!timed) return;
      figures[QString::fromUtf8(kCli)].push_back(timed->realMs);
      figures[QString::fromUtf8(kCliCpu)].push_back(timed->cpuMs);
    };
    if (round % 2 == 0) {
      if (!runReader()) return 1;
      runSqlite3();
    } else {
      runSqlite3();
      if (!runReader()) return 1;
    }
  }
  std::printf("\n%d rounds, min / median / max:\n", rounds);
  for (const auto& [name, values] : figures)
    std::printf("  %-58s %s ms\n", qPrintable(name), qPrintable(spread(values)));
  // Ratios round by round: the wall times of a busy machine wait for its cores, the CPU times
  // do not.
  auto ratio = [&](const QString& ours, const QString& peer) {
    const auto& a = figures[ours];
    const auto& b = figures[peer];
    std::vector<double> r;
    if (a.size() == b.size())
      for (size_t i = 0; i < a.size(); ++i)
        r.push_back(a[i] / std::max(b[i], 0.001));
    return spread(r);
  };
  std::printf("  first batch against sqlite3: %sx (CPU time %sx)\n",
              qPrintable(ratio(QString::fromUtf8(kFirstBatch), QString::fromUtf8(kCli))),
              qPrintable(ratio(QString::fromUtf8(kFirstBatchCpu), QString::fromUtf8(kCliCpu))));
  const QString received = QStringLiteral("reader: 50 further batches by receive time");
  for (const QString order : {QStringLiteral("title"), QStringLiteral("publish date")}) {
    const QString sorted = QStringLiteral("reader: 50 further batches by ") + order;
    std::printf("  further batches by %s against receive time: %sx (CPU time %sx)\n", qPrintable(order),
                qPrintable(ratio(sorted, received)),
                qPrintable(ratio(sorted + QStringLiteral(", CPU time"), received + QStringLiteral(", CPU time"))));
  }
  return 0;
}
