// How long a title search of the search window takes on a catalog of a million records, by
// the title index and by the scan, next to sqlite3 running the same statements on the same
// file in the same run.
#include "bench/common/newsfill.h"
#include "store/recordsearch.h"
#include "store/recordstore.h"
#include "store/schemafile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

double ms(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

// Titles made of words of a small vocabulary and a number, so a word is found in a few
// records in a hundred and a number in a handful.
const QStringList kWords = {
    QStringLiteral("经济"),  QStringLiteral("人工智能"), QStringLiteral("足球"), QStringLiteral("发布会"),
    QStringLiteral("天气"),  QStringLiteral("交通"),     QStringLiteral("教育"), QStringLiteral("医疗改革"),
    QStringLiteral("市场"),  QStringLiteral("科技"),     QStringLiteral("旅游"), QStringLiteral("新能源汽车"),
    QStringLiteral("房价"),  QStringLiteral("股市"),     QStringLiteral("会议"), QStringLiteral("Report"),
    QStringLiteral("China"), QStringLiteral("年度"),     QStringLiteral("调查"), QStringLiteral("政策")};

// A body of about bodyBytes bytes of UTF-8 (at least one sentence).
QString body(qsizetype i, int bodyBytes) {
  QString text = QStringLiteral("<p>第%1条新闻的正文，有几句话长。</p>").arg(i);
  const QString sentence = QStringLiteral("<p>记者从有关方面获悉，这项工作将在今年内分三个阶段推进。</p>");
  while (text.toUtf8().size() + sentence.toUtf8().size() <= bodyBytes)
    text += sentence;
  return text;
}

bool fill(const QString& store, int rows, int bodyBytes) {
  quint32 seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000003u;
  };
  return BenchFill::news(store, rows, [&](qsizetype i, StoredItem& item) {
    item.type = i % 10 == 9 ? QStringLiteral("国际新闻") : QStringLiteral("国内新闻");
    QString title;
    const int words = 2 + int(next() % 3);
    for (int w = 0; w < words; ++w)
      title += kWords[int(next() % kWords.size())];
    item.title = title + QStringLiteral("第%1期").arg(next() % 200000);
    item.content = body(i, bodyBytes);
    if (i % 7 == 0) item.state = RecordState::Transferred;
  });
}

// One run of a search: its time and its number of rows.
std::pair<double, qsizetype> timeSearch(const QString& store, const SearchCriteria& c, bool index, bool* usedIndex,
                                        QString* statement) {
  RecordSearch search(store);
  search.setUseTitleIndex(index);
  QList<FoundRecord> found;
  QElapsedTimer t;
  t.start();
  if (!search.run(c, &found)) return {-1, 0};
  const double took = ms(t);
  *usedIndex = search.usedTitleIndex();
  *statement = search.lastStatement();
  return {took, found.size()};
}

// One sqlite3 run of a statement in a fresh sqlite3, as each search has a fresh connection,
// timed by sqlite3 itself (".timer on": the statement with writing its rows, to /dev/null,
// without starting the program); then, untimed, the number of its rows. The rows are not
// read into this process, whose heap would then be in another state for the next search.
std::pair<double, int> timeCli(const QString& sqlite3, const QString& store, const QString& sql) {
  QProcess p;
  p.start(sqlite3, {store});
  p.write(QStringLiteral(".output /dev/null\n.timer on\n%1;\n.timer off\n.output stdout\nselect count(*) from (%1);\n")
              .arg(sql)
              .toUtf8());
  p.closeWriteChannel();
  p.waitForFinished(-1);
  double took = -1;
  int rows = -1;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (line.startsWith("Run Time: real "))
      took = 1000.0 * line.mid(15).split(' ').value(0).toDouble();
    else if (!line.isEmpty())
      rows = line.toInt();
  }
  return {took, rows};
}

// The best of the rounds: what the search takes when the machine is not busy elsewhere.
double best(const QList<double>& v) {
  return v.isEmpty() ? -1 : *std::min_element(v.cbegin(), v.cend());
}

// Rounds of each pair of runs: ours and sqlite3's take turns, so a busy moment of the
// machine falls on both.
constexpr int kRounds = 7;

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
  // A second argument names a store file to keep: filled on the first run, searched again as
  // it is on the next ones.
  const QString kept = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  // A third gives the size of each record's body in bytes; a stored article is a few
  // thousand, the default keeps the store small.
  const int bodyBytes = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;

  QTemporaryDir dir;
  const QString store = kept.isEmpty() ? dir.filePath(QStringLiteral("tremcollection.dat")) : kept;
  QElapsedTimer t;
  t.start();
  if (kept.isEmpty() || !QFileInfo::exists(kept)) {
    QString error;
    if (!SchemaFile::createDatabase(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/store/tremcollection.sql"), store,
                                    &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
    if (!fill(store, rows, bodyBytes)) return 1;
    std::printf("filled %d rows into \"新闻\" (bodies of about %d bytes) in %.0f ms; the store is %.0f MB\n", rows,
                std::max(bodyBytes, 60), ms(t), double(QFileInfo(store).size()) / 1e6);
  } else {
    std::printf("searching the kept store %s\n", qPrintable(kept));
  }

  {
    RecordStore upkeep(store);
    t.restart();
    if (!upkeep.buildUpkeep({QStringLiteral("新闻")}, [&](int done, int total, const QString&) {
          std::printf("  upkeep build %d of %d at %.0f ms\n", done, total, ms(t));
        })) {
      std::fprintf(stderr, "upkeep failed: %s\n", qPrintable(upkeep.lastError()));
      return 1;
    }
    std::printf("counts, title index and sort indexes built once in %.0f ms\n", ms(t));
  }

  const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  const QList<QString> texts = {QStringLiteral("人工智能"), QStringLiteral("新能源汽车发布会"),
                                QStringLiteral("第123456期"), QStringLiteral("ReportChina")};
  std::printf("best of %d rounds, ours and sqlite3's taking turns\n", kRounds);
  for (const QString& text : texts) {
    const SearchCriteria c{QStringLiteral("新闻"), text, {}, {}, {}, {}};
    bool used = false;
    QString scanStatement;
    QString indexStatement;
    QList<double> scan, index, cliScan, cliIndex;
    qsizetype scanRows = 0, indexRows = 0;
    int scanLines = 0, indexLines = 0;
    for (int round = 0; round < kRounds; ++round) {
      const auto [s1, r1] = timeSearch(store, c, false, &used, &scanStatement);
      const auto [s2, r2] = timeSearch(store, c, true, &used, &indexStatement);
      scan << s1;
      index << s2;
      scanRows = r1;
      indexRows = r2;
      if (sqlite3.isEmpty()) continue;
      const auto [c1, l1] = timeCli(sqlite3, store, scanStatement);
      const auto [c2, l2] = timeCli(sqlite3, store, indexStatement);
      cliScan << c1;
      cliIndex << c2;
      scanLines = l1;
      indexLines = l2;
    }
    const double scanMs = best(scan);
    const double indexMs = best(index);
    std::printf("title contains \"%s\": scan %.1f ms, title index %.1f ms (%s; %lld rows, %lld by the scan);"
                " %.0fx faster\n",
                qPrintable(text), scanMs, indexMs, used ? "index used" : "index NOT used", qlonglong(indexRows),
                qlonglong(scanRows), scanMs / std::max(indexMs, 0.001));
    if (sqlite3.isEmpty()) continue;
    std::printf("  sqlite3, same statements: scan %.1f ms (%d rows), title index %.1f ms (%d rows);"
                " scan %.2fx of sqlite3's, index %.2fx of sqlite3's\n",
                best(cliScan), scanLines, best(cliIndex), indexLines, scanMs / std::max(best(cliScan), 0.001),
                indexMs / std::max(best(cliIndex), 0.001));
    std::printf("  statements: %s\n              %s\n", qPrintable(scanStatement), qPrintable(indexStatement));
  }
  return 0;
}
