// Inserts collected rows into PostgreSQL five ways in one run: through the transfer engine
// with BatchRows 1 (one autocommit insert per record, each marked in the store once it is
// in), through the engine with BatchRows 100 (100 rows per target transaction), and through
// psql over the same rows: one prepared EXECUTE per row in autocommit, the same EXECUTEs in
// one transaction, and \copy. The ways take turns in an order that rotates every round;
// prints each way's rows per second and its multiple of psql's autocommit EXECUTE in the
// same round, as min/median/max over the rounds.
//
//   bench_transfer [rows [rounds [ways]]]   (the server: VORN_TEST_PG, a connection string of the suite)
//
// ways: the numbers of the ways to run, as "0,1" (0 and 1 the engine, 2 to 4 psql), for a
// profile of one of them; all of them by default.
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transfertexts.h"
#include "platform/connectionstring.h"
#include "shared/acceptinsertsettings.h"
#include "shared/connectionlist.h"
#include "shared/installpaths.h"
#include "shared/pendingranges.h"
#include "shared/writeini.h"
#include "store/itemwriter.h"
#include "store/storeconnection.h"
#include "tools/installdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

// A statement on the target database, outside any measurement.
bool exec(const QSqlDatabase& db, const QString& sql) {
  const QSqlError e = db.exec(sql).lastError();
  if (!e.isValid()) return true;
  err << sql << ": " << e.text() << "\n";
  return false;
}

const QString kTableDdl = QStringLiteral("create table bench_news (id integer, title text, content text, "
                                         "getdate date, type text, source text)");

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
  const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
  QList<int> only;
  if (argc > 3)
    for (const QString& n : QString::fromLocal8Bit(argv[3]).split(u',', Qt::SkipEmptyParts))
      only << n.toInt();
  const QString pg = qEnvironmentVariable("VORN_TEST_PG");
  if (pg.isEmpty() || rows <= 0 || rounds <= 0) {
    err << "usage: VORN_TEST_PG='Provider=PostgreSQL;...' bench_transfer [rows [rounds]]\n";
    return 2;
  }

  QTemporaryDir dir;
  QString error;
  if (!InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), dir.path(), &error)) {
    err << "install tree: " << error << "\n";
    return 1;
  }
  const InstallPaths install(dir.path());

  // The collected rows.
  {
    StoreConnection store(install.store());
    ItemWriter writer(store);
    const QString content = QStringLiteral("<p>").append(QString(1500, u'文')).append(QStringLiteral("</p>"));
    const bool filled = writer.insert(rows, [&](qsizetype i, StoredItem& item) {
      item.table = QStringLiteral("新闻");
      item.id = i + 1;
      item.bigtype = QStringLiteral("新闻");
      item.type = QStringLiteral("国内新闻");
      item.title = QStringLiteral("标题 %1 it's").arg(i + 1);
      item.content = content;
      item.image = item.himage = item.limage = {QStringLiteral(""), QStringLiteral(""), QStringLiteral("")};
      item.getdate = QStringLiteral("2026-12-16");
      item.gettime = QStringLiteral("2026-12-16 08:00:00");
      item.state = RecordState::Collected;
    });
    if (!filled) {
      err << writer.error() << "\n";
      return 1;
    }
  }

  auto resetTarget = [&]() {
    bool ok = false;
    {
      QSqlDatabase db = ConnectionString::open(pg, "bench-reset", &error);
      ok = db.isOpen() && exec(db, "drop table if exists bench_news") && exec(db, kTableDdl);
      db.close();
    }
    QSqlDatabase::removeDatabase("bench-reset");
    return ok;
  };

  // The association of the engine: five category fields and a constant.
  ConnectionList(install.file("Datacon")).add("bench");
  TWriteIni w(ConnectionList(install.file("Datacon")).associationFile("bench"));
  w.createConnection(pg);
  w.setTable("bench_news");
  w.setKind(TWriteIni::Category);
  w.setCatalog(QStringLiteral("新闻"));
  for (const auto& [field, label] :
       {std::pair{"id", "编号"}, {"title", "标题"}, {"content", "内容"}, {"getdate", "日期"}, {"type", "类别"}}) {
    w.setField(field);
    w.setValue(QString::fromUtf8(label));
    w.SaveAssociation();
  }
  w.setKind(TWriteIni::Constant);
  w.setField("source");
  w.setValue("Vorn");
  w.SaveAssociation();

  // Through the engine: the ranges are written again and the records set back to
  // collected before each round.
  auto runEngine = [&](int batchRows, int* inserted, int* failed) -> double {
    {
      StoreConnection store(install.store());
      if (!store.open() || !exec(store.database(), QStringLiteral("update \"新闻\" set state='未入库'"))) return -1;
    }
    AcceptInsertSettings(install).setBatchRows(batchRows);
    PendingRanges(install.datacon("_InsertRecords.qdt")).append(QStringLiteral("新闻"), 1, rows);
    if (!resetTarget()) return -1;
    TransferCommand command(install);
    TransferTexts texts(&command);
    QObject::connect(&command, &TransferCommand::event, [&](const TransferEvent& e) {
      if (e.kind != TransferEvent::Kind::TableFinished) return;
      *inserted += e.inserted;
      *failed += e.failed;
    });
    QObject::connect(&texts, &TransferTexts::errorLine, [&](const QString& line) {
      if (*failed < 3) err << line << "\n";
    });
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QObject::connect(&command, &TransferCommand::commandFinished, &loop, &QEventLoop::quit);
    command.transferAll();
    if (command.isRunning()) loop.exec();
    return timer.nsecsElapsed() / 1e9;
  };

  // psql over the same rows: one PREPARE, then one EXECUTE per row, each its own transaction.
  const auto parsed = ConnectionString::parse(pg, &error);
  if (!parsed) {
    err << error << "\n";
    return 1;
  }
  const QString script = dir.filePath(QStringLiteral("psql.sql"));
  {
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    auto literal = [](QString v) { return u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\''; };
    const QString content = QStringLiteral("<p>").append(QString(1500, u'文')).append(QStringLiteral("</p>"));
    QByteArray text = "\\set ON_ERROR_STOP on\n"
                      "prepare ins(integer, text, text, date, text, text) as insert into bench_news"
                      "(id, title, content, getdate, type, source) values ($1, $2, $3, $4, $5, $6);\n";
    for (int i = 1; i <= rows; ++i)
      text += QStringLiteral("execute ins(%1, %2, %3, '2026-12-16', %4, 'Vorn');\n")
                  .arg(i)
                  .arg(literal(QStringLiteral("标题 %1 it's").arg(i)), literal(content),
                       literal(QStringLiteral("国内新闻")))
                  .toUtf8();
    f.write(text);
  }
  // The same rows in COPY's text form, for \copy.
  const QString copyFile = dir.filePath(QStringLiteral("rows.tsv"));
  const QString copyScript = dir.filePath(QStringLiteral("copy.sql"));
  {
    QFile data(copyFile);
    QFile f(copyScript);
    if (!data.open(QIODevice::WriteOnly) || !f.open(QIODevice::WriteOnly)) return 1;
    const QByteArray content =
        QStringLiteral("<p>").append(QString(1500, u'文')).append(QStringLiteral("</p>")).toUtf8();
    QByteArray text;
    for (int i = 1; i <= rows; ++i)
      text += QByteArray::number(i) + '\t' + QStringLiteral("标题 %1 it's").arg(i).toUtf8() + '\t' + content +
              "\t2026-12-16\t" + QStringLiteral("国内新闻").toUtf8() + "\tVorn\n";
    data.write(text);
    f.write("\\set ON_ERROR_STOP on\n\\copy bench_news(id, title, content, getdate, type, source) from '" +
            copyFile.toUtf8() + "'\n");
  }
  auto runPsql = [&](const QString& file, bool oneTransaction, int* inserted) -> double {
    if (!resetTarget()) return -1;
    QProcess psql;
    QStringList args = {"-X", "-q", "-h", parsed->host, "-d", parsed->databaseName, "-f", file};
    if (oneTransaction) args << "--single-transaction";
    if (parsed->port > 0) args << "-p" << QString::number(parsed->port);
    if (!parsed->user.isEmpty()) args << "-U" << parsed->user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!parsed->password.isEmpty()) env.insert("PGPASSWORD", parsed->password);
    psql.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    psql.start(QStringLiteral("psql"), args);
    if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
      err << "psql: " << psql.readAllStandardError() << "\n";
      return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    *inserted += rows;
    return seconds;
  };

  // Each commit waits for the disk, which other work on the machine shares: the ways take
  // turns, starting one later every round, so all see the same conditions.
  struct Way {
    Way(const char* n, std::function<double(int*, int*)> r) : name(n), run(std::move(r)) {}
    const char* name;
    std::function<double(int*, int*)> run;
    int inserted = 0;
    int failed = 0;
    QList<double> rates;  // rows per second, per round
    QList<double> ratios; // per round: the multiple of psql's autocommit EXECUTE
  };
  QList<Way> ways = {
      {"engine, BatchRows 1", [&](int* in, int* f) { return runEngine(1, in, f); }},
      {"engine, BatchRows 100", [&](int* in, int* f) { return runEngine(100, in, f); }},
      {"psql, EXECUTE per row in autocommit", [&](int* in, int*) { return runPsql(script, false, in); }},
      {"psql, EXECUTE per row in one transaction", [&](int* in, int*) { return runPsql(script, true, in); }},
      {"psql, \\copy", [&](int* in, int*) { return runPsql(copyScript, false, in); }},
  };
  constexpr int kPeer = 2; // psql's autocommit EXECUTE: the figure the others are measured against
  auto runs = [&](int w) { return only.isEmpty() || only.contains(w); };
  for (int round = 1; round <= rounds; ++round) {
    QList<double> rate(ways.size());
    out << "round " << round << ":";
    for (int k = 0; k < ways.size(); ++k) {
      const int w = (k + round - 1) % int(ways.size());
      if (!runs(w)) continue;
      const double seconds = ways[w].run(&ways[w].inserted, &ways[w].failed);
      if (seconds < 0) return 1;
      rate[w] = rows / seconds;
    }
    for (int w = 0; w < ways.size(); ++w) {
      if (!runs(w)) continue;
      ways[w].rates << rate[w];
      if (runs(kPeer)) ways[w].ratios << rate[w] / rate[kPeer];
      out << " [" << ways[w].name << "] " << QString::number(rate[w], 'f', 0) << " rows/s";
    }
    out << "\n";
    out.flush();
  }
  auto spread = [](QList<double> v, int decimals) {
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return QStringLiteral("%1/%2/%3")
        .arg(QString::number(v.first(), 'f', decimals), QString::number(median, 'f', decimals),
             QString::number(v.last(), 'f', decimals));
  };
  out << "rows: " << rows << " per round, rounds: " << rounds << " (min/median/max over the rounds)\n";
  for (const Way& w : ways) {
    if (w.rates.isEmpty()) continue;
    out << w.name << ": " << w.inserted << " inserted, " << w.failed << " failed; " << spread(w.rates, 0) << " rows/s";
    if (!w.ratios.isEmpty()) out << " = " << spread(w.ratios, 2) << " x psql's autocommit EXECUTE";
    out << "\n";
  }
  bool complete = true;
  for (const Way& w : ways)
    complete = complete && (w.rates.isEmpty() || (w.inserted == rows * rounds && w.failed == 0));
  return complete ? 0 : 1;
}
