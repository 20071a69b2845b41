// How long the one-time upkeep build of a large catalog holds the store's write lock, and how
// long an insert of the agent waits meanwhile. The store named on the command line (say one
// that search_bench filled) is copied, the copy loses its counts, title index, sort indexes
// and the planner's figures, as a store made before them, and is built again while a second
// thread inserts a record every few milliseconds with the agent's busy time-out.
#include "store/collectionstore.h"
#include "store/recordstore.h"
#include "store/storeconnection.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kTable = QStringLiteral("新闻");

double ms(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

bool exec(QSqlQuery& q, const QString& sql) {
  if (q.exec(sql)) return true;
  std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
  return false;
}

// Takes away what the upkeep build makes for the table, so the copy is a store made before it.
bool strip(const QString& store) {
  StoreConnection connection(store);
  if (!connection.open()) return false;
  QSqlQuery q(connection.database());
  QStringList drops;
  q.exec(QStringLiteral("select type, name from sqlite_master where (type = 'trigger' and tbl_name = '%1')"
                        " or (type = 'index' and name in ('%1_type_state_title', '%1_type_state_getdate'))"
                        " or (type = 'table' and name in ('%1_title_index', 'vorn_counts', 'vorn_upkeep'))")
             .arg(kTable));
  while (q.next())
    drops << QStringLiteral("drop %1 if exists \"%2\"").arg(q.value(0).toString(), q.value(1).toString());
  q.finish();
  // Nothing measured the table's indexes yet either.
  q.exec(QStringLiteral("select 1 from sqlite_master where name = 'sqlite_stat1'"));
  if (q.next()) drops << QStringLiteral("delete from sqlite_stat1 where tbl = '%1'").arg(kTable);
  q.finish();
  for (const QString& sql : drops)
    if (!exec(q, sql)) return false;
  return exec(q, QStringLiteral("vacuum"));
}

// What the build's debug log said about each step, and where other messages go.
QList<int>* s_held = nullptr;
QtMessageHandler s_previous = nullptr;

struct WriterFigures {
  int inserts = 0;
  int failed = 0;
  double worstMs = 0;
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: upkeep_bench STORE [COPY]\n");
    return 2;
  }
  const QString source = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir dir;
  const QString store = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("tremcollection.dat"));
  QFile::remove(store);
  if (!QFile::copy(source, store) || !strip(store)) {
    std::fprintf(stderr, "cannot copy and strip %s\n", argv[1]);
    return 1;
  }
  std::printf("built anew: %s\n", qPrintable(store));

  QAtomicInt stop;
  WriterFigures writer;
  QThread* agent = QThread::create([&] {
    CollectionStore inserts(store);
    StoredItem item;
    item.table = kTable;
    item.bigtype = kTable;
    item.type = QStringLiteral("国内新闻");
    while (!stop.loadRelaxed()) {
      item.title = QStringLiteral("构建中写入的第%1条新闻").arg(writer.inserts);
      QElapsedTimer t;
      t.start();
      if (!inserts.InsertItem(item)) {
        ++writer.failed;
        std::printf("  insert failed after %.0f ms: %s\n", ms(t), qPrintable(inserts.lastError()));
      }
      if (ms(t) > 500) std::printf("  an insert waited %.0f ms\n", ms(t));
      writer.worstMs = std::max(writer.worstMs, ms(t));
      ++writer.inserts;
      QThread::msleep(5);
    }
  });
  agent->start();

  // The build says in its debug log how long each step held the write lock.
  QLoggingCategory::setFilterRules(QStringLiteral("vorn.store.debug=true"));
  s_held = new QList<int>;
  s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
    static const QRegularExpression held(QStringLiteral("held the write lock (\\d+) ms"));
    const QRegularExpressionMatch match = held.match(m);
    if (match.hasMatch())
      s_held->append(match.captured(1).toInt());
    else if (s_previous)
      s_previous(type, context, m);
  });

  QElapsedTimer total;
  int steps = 0;
  bool ok = false;
  {
    RecordStore upkeep(store);
    total.start();
    ok = upkeep.buildUpkeep({kTable}, [&](int done, int all, const QString&) {
      if (done > 0) std::printf("  step %d of %d ended at %.0f ms\n", done, all, ms(total));
      steps = all;
    });
    if (!ok) std::fprintf(stderr, "upkeep failed: %s\n", qPrintable(upkeep.lastError()));
  }
  const double whole = ms(total);
  qInstallMessageHandler(s_previous);
  stop.storeRelaxed(1);
  agent->wait();
  delete agent;
  if (!ok) return 1;
  QList<int> held = *s_held;
  std::sort(held.begin(), held.end(), std::greater<>());
  QStringList longest;
  for (int i = 0; i < std::min<qsizetype>(5, held.size()); ++i)
    longest << QString::number(held[i]);
  std::printf("build: %d steps in %.0f ms; the write lock held longest (ms): %s\n", steps, whole,
              qPrintable(longest.join(QStringLiteral(", "))));
  if (held.size() > 5) std::printf("  the step in the middle held it %d ms\n", held[held.size() / 2]);
  std::printf("agent: %d inserts meanwhile, %d failed, the longest took %.0f ms\n", writer.inserts, writer.failed,
              writer.worstMs);

  StoreConnection check(store);
  if (!check.open()) return 1;
  QSqlQuery q(check.database());
  QElapsedTimer t;
  t.start();
  // Compares the index with the titles of the table itself.
  const bool exact = q.exec(QStringLiteral("insert into \"%1_title_index\"(\"%1_title_index\", rank)"
                                           " values('integrity-check', 1)")
                                .arg(kTable));
  std::printf("title index %s the table's titles (checked in %.0f ms)\n", exact ? "matches" : "DOES NOT match", ms(t));
  // The kept counts against the rows counted anew, both ways.
  const QString rows =
      QStringLiteral("select type, folder, state, ifread <> 0, count(*) from \"%1\" group by 1, 2, 3, 4").arg(kTable);
  const QString kept =
      QStringLiteral("select type, folder, state, ifread, n from vorn_counts where tbl = '%1' and n > 0").arg(kTable);
  t.restart();
  q.exec(QStringLiteral("select (select count(*) from (%1 except %2)) + (select count(*) from (%2 except %1))")
             .arg(rows, kept));
  const bool counted = q.next() && q.value(0).toInt() == 0;
  std::printf("kept counts %s the rows (checked in %.0f ms)\n", counted ? "match" : "DO NOT match", ms(t));
  q.exec(QStringLiteral("select count(*) from \"%1_title_index_data\"").arg(kTable));
  if (q.next()) std::printf("title index: %lld blocks\n", q.value(0).toLongLong());
  return exact && counted && writer.failed == 0 ? 0 : 1;
}
