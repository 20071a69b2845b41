// How long the reader takes to open a sub-category of a million records and show its
// first screen, next to sqlite3 running the same listing statement with LIMIT 50; how long
// its count text takes counted from the rows and from the counts the store keeps, next to
// sqlite3 running the same count; and how long a listing sorted by a column takes to open.
#include "bench/common/newsfill.h"
#include "reader/core/recordlistmodel.h"
#include "store/recordstore.h"
#include "store/schemafile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <tuple>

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

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;

  QTemporaryDir dir;
  const QString store = dir.filePath(QStringLiteral("tremcollection.dat"));
  QString error;
  if (!SchemaFile::createDatabase(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/store/tremcollection.sql"), store, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  QElapsedTimer t;
  t.start();
  if (!fill(store, rows)) return 1;
  std::printf("filled %d rows into \"新闻\" in %.0f ms\n", rows, ms(t));

  const Listing listing{
      ViewKind::SubCategory, QStringLiteral("新闻"), QStringLiteral("国内新闻"), RecordState::Collected, {}};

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
  QTreeView view;
  view.resize(1000, 400);
  view.setUniformRowHeights(true);
  view.setRootIsDecorated(false);
  view.show();
  app.processEvents();

  RecordStore readerStore(store);
  RecordListModel model;
  t.restart();
  if (!readerStore.open()) return 1;
  const double openMs = ms(t);
  t.restart();
  if (!model.setListing(&readerStore, listing, &error)) {
    std::fprintf(stderr, "listing failed: %s\n", qPrintable(error));
    return 1;
  }
  const double batchMs = ms(t);
  const int batchRows = model.rowCount();
  t.restart();
  view.setModel(&model);
  view.repaint();
  app.processEvents();
  const double paintMs = ms(t);
  t.restart();
  const auto count = readerStore.countListing(listing);
  const double countMs = ms(t);
  if (!count) {
    std::fprintf(stderr, "count failed: %s\n", qPrintable(readerStore.lastError()));
    return 1;
  }
  std::printf("reader: open %.1f ms, first batch of %d rows %.1f ms, first screen painted %.1f ms;"
              " first screen after %.1f ms\n",
              openMs, batchRows, batchMs, paintMs, openMs + batchMs + paintMs);
  std::printf("reader: count text (taken beside the window) %.1f ms: %d rows, %d read\n", countMs, count->rows,
              count->read);

  for (const auto& [name, key, descending] :
       {std::tuple{"title", ListingKey::Title, false}, std::tuple{"publish date", ListingKey::Published, true},
        std::tuple{"receive time", ListingKey::Received, false}}) {
    Listing sorted = listing;
    sorted.sort = {key, descending};
    RecordListModel sortedModel;
    QElapsedTimer s;
    s.start();
    if (!sortedModel.setListing(&readerStore, sorted, &error)) {
      std::fprintf(stderr, "sorted listing failed: %s\n", qPrintable(error));
      return 1;
    }
    const double firstMs = ms(s);
    s.restart();
    for (int i = 0; i < 50 && sortedModel.canFetchMore({}); ++i)
      sortedModel.fetchMore({});
    std::printf("reader: sorted by %s%s: first batch %.1f ms, 50 further batches %.1f ms\n", name,
                descending ? " (descending)" : "", firstMs, ms(s));
  }

  // Scrolling on: the next batches continue after the last row, however far down.
  t.restart();
  for (int i = 0; i < 50 && model.canFetchMore({}); ++i)
    model.fetchMore({});
  std::printf("reader: 50 further batches (to row %d) %.1f ms\n", model.rowCount(), ms(t));

  const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (sqlite3.isEmpty()) {
    std::printf("sqlite3: not installed\n");
    return 0;
  }
  const QString sql = RecordStore::listingSqlForDisplay(listing, 50);
  QProcess p;
  t.restart();
  p.start(sqlite3, {store, sql});
  p.waitForFinished(-1);
  const double cliMs = ms(t);
  const int lines = int(p.readAllStandardOutput().count('\n'));
  t.restart();
  p.start(sqlite3, {store, QStringLiteral("select 1")});
  p.waitForFinished(-1);
  const double startMs = ms(t);
  std::printf("sqlite3: the same statement with LIMIT 50: %.1f ms (%d rows; of which starting sqlite3 %.1f ms)\n",
              cliMs, lines, startMs);
  std::printf("statement: %s\n", qPrintable(sql));
  return 0;
}
