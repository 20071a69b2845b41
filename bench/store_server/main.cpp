// The store on a PostgreSQL server beside the store file, each holding the same million
// records: the reader's first batch of a sub-category, its count text, a selective title
// search, and the rows a collection run stores per second (each article with its journal in
// one transaction, as the agent stores it). Beside each, psql or sqlite3 running the same
// statement. Every figure is min / median / max over the rounds, the two stores taking turns.
//
//   store_server [rows] [connection string of a server database; default $VORN_TEST_PG]
//
// The server's store is made in a schema of its own, vorn_store_bench, dropped first.
#include "bench/common/newsfill.h"
#include "platform/connectionstring.h"
#include "store/collectionstore.h"
#include "store/recordsearch.h"
#include "store/recordstore.h"
#include "store/runjournal.h"
#include "store/schemafile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kRounds = 5;
// Articles a round of collection stores, and the links a list page gives at a time.
constexpr int kCollected = 1000;
constexpr int kLinksPerPage = 20;

const QString kSchema = u"vorn_store_bench"_s;
const QString kTable = u"新闻"_s;

double ms(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

QString figures(QList<double> v, const char* unit = "ms") {
  if (v.isEmpty()) return u"-"_s;
  std::sort(v.begin(), v.end());
  return u"%1 / %2 / %3 %4"_s.arg(v.first(), 0, 'f', 2)
      .arg(v[v.size() / 2], 0, 'f', 2)
      .arg(v.last(), 0, 'f', 2)
      .arg(QLatin1String(unit));
}

// Titles of words of a small vocabulary and a number, so that a number is found in a handful
// of records: the selective search.
const QStringList kWords = {u"经济"_s,   u"人工智能"_s,   u"足球"_s,     u"发布会"_s, u"天气"_s,
                            u"交通"_s,   u"教育"_s,       u"医疗改革"_s, u"市场"_s,   u"科技"_s,
                            u"旅游"_s,   u"新能源汽车"_s, u"房价"_s,     u"股市"_s,   u"会议"_s,
                            u"Report"_s, u"China"_s,      u"年度"_s,     u"调查"_s,   u"政策"_s};

bool fillFile(const QString& store, int rows) {
  quint32 seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000003u;
  };
  return BenchFill::news(store, rows, [&](qsizetype i, StoredItem& item) {
    item.type = i % 10 == 9 ? u"国际新闻"_s : u"国内新闻"_s;
    QString title;
    const int words = 2 + int(next() % 3);
    for (int w = 0; w < words; ++w)
      title += kWords[int(next() % kWords.size())];
    item.title = title + u"第%1期"_s.arg(next() % 200000);
    item.content = u"<p>第%1条新闻的正文，有几句话长。</p>"_s.arg(i);
    if (i % 7 == 0) item.state = RecordState::Transferred;
    if (i % 50 == 0) item.folder = u"收藏"_s;
  });
}

// psql and sqlite3, each run afresh on a script; the time the statement took as the program
// itself reports it (its own start not counted), its rows written to /dev/null.
struct Tools {
  ConnectionParts server;
  QString sqlite3 = QStandardPaths::findExecutable(u"sqlite3"_s);
  QString psql = QStandardPaths::findExecutable(u"psql"_s);

  QProcess* startPsql(QProcess& p, const QStringList& extra = {}) const {
    QStringList args = {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.host, "-d", server.databaseName};
    if (server.port > 0) args << "-p" << QString::number(server.port);
    if (!server.user.isEmpty()) args << "-U" << server.user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!server.password.isEmpty()) env.insert(u"PGPASSWORD"_s, server.password);
    env.insert(u"PGOPTIONS"_s, u"-c search_path=%1,public"_s.arg(kSchema));
    p.setProcessEnvironment(env);
    p.start(psql, args + extra);
    return &p;
  }

  // Milliseconds psql reports for the statement; -1 when it failed.
  double psqlTime(const QString& sql) const {
    if (psql.isEmpty()) return -1;
    QProcess p;
    startPsql(p);
    p.write(u"\\o /dev/null\n\\timing on\n%1;\n"_s.arg(sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
      if (line.startsWith("Time: ")) return line.mid(6).split(' ').value(0).toDouble();
    std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
    return -1;
  }

  double sqliteTime(const QString& file, const QString& sql) const {
    if (sqlite3.isEmpty()) return -1;
    QProcess p;
    p.start(sqlite3, {file});
    p.write(u".output /dev/null\n.timer on\n%1;\n"_s.arg(sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
      if (line.startsWith("Run Time: real ")) return 1000.0 * line.mid(15).split(' ').value(0).toDouble();
    std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
    return -1;
  }

  // Runs a script through psql (a file of statements): its time in ms, start included.
  double psqlScript(const QString& script) const {
    QProcess p;
    QElapsedTimer t;
    t.start();
    startPsql(p, {"-f", script});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
    return p.exitCode() == 0 ? ms(t) : -1;
  }
  double sqliteScript(const QString& file, const QString& script) const {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.setStandardInputFile(script);
    p.start(sqlite3, {file});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
    return p.exitCode() == 0 ? ms(t) : -1;
  }
};

// The server's store: a fresh schema with the extension the title index needs.
bool makeSchema(const QString& pg, QString* error) {
  const QString name = u"vorn-store-bench-admin"_s;
  bool ok = false;
  {
    QSqlDatabase db = ConnectionString::open(pg, name, error);
    if (db.isValid()) {
      QSqlQuery q(db);
      ok = q.exec(u"drop schema if exists %1 cascade"_s.arg(kSchema)) &&
           q.exec(u"create extension if not exists pg_trgm with schema public"_s) &&
           q.exec(u"create schema %1"_s.arg(kSchema));
      if (!ok) *error = q.lastError().text();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

// The columns copied from the file to the server, as both name them.
const QString kColumns = u"id, bigtype, type, title, content, image1, image2, image3, getdate, gettime, state,"
                         " himage1, himage2, himage3, limage1, limage2, limage3, ifread, folder"_s;

// The file's rows into the server's table with COPY: the same records on both.
bool copyRows(const Tools& tools, const QString& file, const QString& dir) {
  const QString csv = dir + u"/rows.csv"_s;
  QProcess out;
  out.setStandardOutputFile(csv);
  out.start(tools.sqlite3, {u"-csv"_s, u"-cmd"_s, u".nullvalue <null>"_s, file,
                            u"select %1 from \"%2\" order by id"_s.arg(kColumns, kTable)});
  out.waitForFinished(-1);
  if (out.exitCode() != 0) return false;
  const QString script = dir + u"/copy.sql"_s;
  QFile f(script);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(u"\\copy \"%1\"(%2) from '%3' with (format csv, null '<null>')\n"
          "select setval(pg_get_serial_sequence('\"%1\"', 'id'), max(id)) from \"%1\";\nanalyze \"%1\";\n"_s
              .arg(kTable, kColumns, csv)
              .toUtf8());
  f.close();
  return tools.psqlScript(script) >= 0;
}

// One round of collection: links taken a list page at a time, each article stored with its
// journal in one transaction. Rows per second.
double collect(const QString& store, int round) {
  CollectionStore collection(store);
  RunJournal journal(collection);
  if (!journal.isOpen()) {
    std::fprintf(stderr, "journal: %s\n", qPrintable(journal.lastError()));
    return -1;
  }
  const QString catalog = u"新闻"_s;
  QElapsedTimer t;
  t.start();
  if (!journal.beginRange(catalog, collection.GetNextId(kTable))) return -1;
  int stored = 0;
  for (int page = 0; stored < kCollected; ++page) {
    QList<std::pair<QString, QString>> links;
    for (int i = 0; i < kLinksPerPage; ++i)
      links.append({u"http://site/%1/%2/%3.htm"_s.arg(round).arg(page).arg(i), u"标题%1"_s.arg(i)});
    const QList<qint64> seqs =
        journal.takeLinks(catalog, u"站点"_s, {u"http://site/list.htm"_s, links[0].second}, links);
    for (int i = 0; i < seqs.size(); ++i) {
      StoredItem item;
      item.table = item.bigtype = kTable;
      item.type = u"国内新闻"_s;
      item.title = u"采集第%1轮第%2条新闻"_s.arg(round).arg(stored);
      item.content = u"<p>第%1条新闻的正文，有几句话长。</p>"_s.arg(stored);
      item.getdate = u"2026-12-17"_s;
      item.gettime = u"2026-12-17 09:00:00"_s;
      item.state = RecordState::Collected;
      QList<RunJournal::Picture> pictures;
      if (!journal.articleHandled(catalog, seqs[i], &item, pictures)) {
        std::fprintf(stderr, "store: %s\n", qPrintable(journal.lastError()));
        return -1;
      }
      ++stored;
    }
  }
  if (!journal.endClosing(catalog)) return -1;
  return stored / (ms(t) / 1000.0);
}

// The same inserts as one collection round stores, each in its own transaction, as a script.
QString insertScript(const QString& dir, const char* name, int round) {
  const QString path = dir + u'/' + QLatin1String(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  QByteArray text;
  for (int i = 0; i < kCollected; ++i)
    text += u"insert into \"新闻\"(bigtype, type, title, content, getdate, gettime, state, ifread) values('新闻',"
            " '国内新闻', '脚本第%1轮第%2条新闻', '<p>第%2条新闻的正文，有几句话长。</p>', '2026-12-17',"
            " '2026-12-17 09:00:00', '未入库', 0);\n"_s.arg(round)
                .arg(i)
                .toUtf8();
  f.write(text);
  return path;
}

struct Backend {
  const char* name;
  QString store;
  QList<double> batch, count, search, collected;
  QList<double> cliBatch, cliCount, cliSearch, cliCollected;
  QString batchSql, countSql, searchSql;
  qsizetype found = 0;
  int listed = 0; // rows of the listing, as its count text says
  bool usedIndex = false;
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
  const QString pg = argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("VORN_TEST_PG");
  if (pg.isEmpty()) {
    std::fprintf(stderr, "usage: store_server [rows] CONNECTION (or set VORN_TEST_PG)\n");
    return 2;
  }
  QString error;
  Tools tools;
  const auto parts = ConnectionString::parse(pg, &error);
  if (!parts || tools.sqlite3.isEmpty() || tools.psql.isEmpty()) {
    std::fprintf(stderr, "needs a server connection string, sqlite3 and psql: %s\n", qPrintable(error));
    return 1;
  }
  tools.server = *parts;

  QTemporaryDir dir;
  const QString file = dir.filePath(u"tremcollection.dat"_s);
  const QString server = pg + u";Options=\"options='-c search_path=%1,public'\""_s.arg(kSchema);
  QElapsedTimer t;
  t.start();
  if (!SchemaFile::createDatabase(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/store/tremcollection.sql"), file, &error) ||
      !fillFile(file, rows)) {
    std::fprintf(stderr, "file: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("filled %d rows into the file in %.0f ms\n", rows, ms(t));
  t.restart();
  if (!makeSchema(pg, &error) || !CollectionStore(server).isOpen() || !copyRows(tools, file, dir.path())) {
    std::fprintf(stderr, "server: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("copied them to the server (COPY) in %.0f ms\n", ms(t));
  QList<Backend> backends = {{"PostgreSQL", server}, {"SQLite", file}};
  for (Backend& b : backends) {
    t.restart();
    RecordStore upkeep(b.store);
    if (!upkeep.buildUpkeep({kTable})) {
      std::fprintf(stderr, "upkeep on %s: %s\n", b.name, qPrintable(upkeep.lastError()));
      return 1;
    }
    std::printf("%s: counts, title index and sort indexes built in %.0f ms\n", b.name, ms(t));
  }

  const Listing listing{ViewKind::SubCategory, kTable, u"国内新闻"_s, RecordState::Collected, {}};
  const SearchCriteria criteria{kTable, u"第123456期"_s, {}, {}, {}, {}};
  constexpr int kBatch = 200; // the reader's batch
  for (int round = 0; round < kRounds; ++round) {
    for (Backend& b : backends) {
      const bool onServer = StoreConnection::namesServer(b.store);
      RecordStore reader(b.store);
      if (!reader.open()) {
        std::fprintf(stderr, "%s: %s\n", b.name, qPrintable(reader.lastError()));
        return 1;
      }
      QElapsedTimer c;
      c.start();
      const auto batch = reader.fetchListing(listing, nullptr, kBatch);
      b.batch << ms(c);
      c.restart();
      const auto count = reader.countListing(listing);
      b.count << ms(c);
      if (count) b.listed = count->rows;
      if (!batch || !count) {
        std::fprintf(stderr, "%s: %s\n", b.name, qPrintable(reader.lastError()));
        return 1;
      }
      RecordSearch search(b.store);
      QList<FoundRecord> found;
      c.restart();
      if (!search.run(criteria, &found, &error)) {
        std::fprintf(stderr, "%s search: %s\n", b.name, qPrintable(error));
        return 1;
      }
      b.search << ms(c);
      b.found = found.size();
      b.usedIndex = search.usedTitleIndex();
      b.searchSql = search.lastStatement();
      b.batchSql = RecordStore::listingSqlForDisplay(listing, kBatch,
                                                     onServer ? StoreDialect::postgres() : StoreDialect::sqlite());
      b.countSql = u"select coalesce(sum(n), 0), coalesce(sum(n * ifread), 0) from vorn_counts where tbl = '新闻'"
                   " and type = '国内新闻' and folder is null and state = '未入库'"_s;
      b.collected << collect(b.store, round * 2 + (onServer ? 0 : 1));
      auto cli = [&](const QString& sql) { return onServer ? tools.psqlTime(sql) : tools.sqliteTime(b.store, sql); };
      b.cliBatch << cli(b.batchSql);
      b.cliCount << cli(b.countSql);
      b.cliSearch << cli(b.searchSql);
      const QString script = insertScript(dir.path(), "inserts.sql", round);
      const double scriptMs = onServer ? tools.psqlScript(script) : tools.sqliteScript(b.store, script);
      if (scriptMs > 0) b.cliCollected << kCollected / (scriptMs / 1000.0);
    }
  }

  std::printf("\n%d rows; min / median / max of %d rounds; \"beside\": psql or sqlite3 running the same statement\n",
              rows, kRounds);
  for (const Backend& b : backends) {
    std::printf("%s\n", b.name);
    std::printf("  first batch (%d rows):   ours %s, beside %s\n", kBatch, qPrintable(figures(b.batch)),
                qPrintable(figures(b.cliBatch)));
    std::printf("  count text:               ours %s, beside %s (%d rows listed)\n", qPrintable(figures(b.count)),
                qPrintable(figures(b.cliCount)), b.listed);
    std::printf("  title search \"%s\": ours %s, beside %s (%lld rows, %s)\n", qPrintable(criteria.title),
                qPrintable(figures(b.search)), qPrintable(figures(b.cliSearch)), qlonglong(b.found),
                b.usedIndex ? "title index" : "scan");
    std::printf("  collection:               ours %s, beside %s (plain inserts, one transaction each, start"
                " included)\n",
                qPrintable(figures(b.collected, "rows/s")), qPrintable(figures(b.cliCollected, "rows/s")));
  }
  for (const Backend& b : backends)
    std::printf("%s statements:\n  %s\n  %s\n  %s\n", b.name, qPrintable(b.batchSql), qPrintable(b.countSql),
                qPrintable(b.searchSql));
  return 0;
}
