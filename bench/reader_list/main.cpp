// How long the reader takes to open a sub-category of a million records and show its
// first screen, next to sqlite3 running the same listing statement with LIMIT 50.
#include "platform/connectionstring.h"
#include "reader/main/recordlistmodel.h"
#include "reader/main/recordstore.h"
#include "tools/installdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

namespace {

double ms(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

bool fill(const QString& store, int rows) {
  QString error;
  QSqlDatabase db =
      ConnectionString::open(ConnectionString::forLocalStore(store), QStringLiteral("bench-fill"), &error);
  if (!db.isValid()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
  }
  {
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA synchronous=OFF")); // only the filling, not the measuring
    q.exec(QStringLiteral("begin"));
    q.prepare(QStringLiteral("insert into \"新闻\"(bigtype,type,title,content,image1,image2,image3,getdate,gettime,"
                             "state,Himage1,Himage2,Himage3,Limage1,Limage2,Limage3,ifread,folder)"
                             " values('新闻',?,?,?,'','','',?,?,?,'','','','','','',?,?)"));
    const QStringList types = {QStringLiteral("国内新闻"), QStringLiteral("国际新闻"), QStringLiteral("科技新闻")};
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
      // Nine in ten in the sub-category listed below; a run stores ten rows per second.
      q.addBindValue(i % 10 == 9 ? types[1 + i % 2] : types[0]);
      q.addBindValue(QStringLiteral("第%1条新闻的标题").arg(i));
      q.addBindValue(QStringLiteral("<p>第%1条新闻的正文，有几句话长。</p>").arg(i));
      const QDateTime at = start.addSecs(i / 10);
      q.addBindValue(at.date().toString(Qt::ISODate));
      q.addBindValue(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      q.addBindValue(i % 7 == 0 ? QStringLiteral("已入库") : QStringLiteral("未入库"));
      q.addBindValue(i % 3 == 0 ? 1 : 0);
      q.addBindValue(i % 50 == 0 ? QVariant(QStringLiteral("收藏")) : QVariant());
      if (!q.exec()) {
        std::fprintf(stderr, "insert failed: %s\n", qPrintable(q.lastError().text()));
        return false;
      }
    }
    q.exec(QStringLiteral("commit"));
    q.exec(QStringLiteral("analyze"));
  }
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;

  QTemporaryDir dir;
  const QString store = dir.filePath(QStringLiteral("tremcollection.dat"));
  QString error;
  if (!InstallData::createStore(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/store/tremcollection.sql"), store, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  QElapsedTimer t;
  t.start();
  if (!fill(store, rows)) return 1;
  std::printf("filled %d rows into \"新闻\" in %.0f ms\n", rows, ms(t));

  const Listing listing{
      ViewKind::SubCategory, QStringLiteral("新闻"), QStringLiteral("国内新闻"), QStringLiteral("未入库"), {}};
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
