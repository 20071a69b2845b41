// Inserts collected rows into PostgreSQL three ways in one run: through the transfer engine
// with BatchRows 1 (one autocommit insert per record, each marked in the store once it is
// in), through the engine with BatchRows 100 (a statement of 100 rows per target
// transaction), and through psql running one prepared EXECUTE per row in autocommit over the
// same rows. Prints the three rates and the engine's rates as multiples of psql's.
//
//   bench_transfer [rows [rounds]]     (the server: VORN_TEST_PG, a connection string of the suite)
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
  const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2;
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
  auto runPsql = [&](int* inserted) -> double {
    if (!resetTarget()) return -1;
    QProcess psql;
    QStringList args = {"-X", "-q", "-h", parsed->host, "-d", parsed->databaseName, "-f", script};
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

  // Each commit waits for the disk, which other work on the machine shares: the three ways
  // take turns, so all see the same conditions.
  struct Way {
    const char* name;
    int inserted = 0;
    int failed = 0;
    double seconds = 0;
  };
  Way one{"engine, BatchRows 1"}, hundred{"engine, BatchRows 100"}, viaPsql{"psql, EXECUTE per row"};
  for (int round = 1; round <= rounds; ++round) {
    const double a = runEngine(1, &one.inserted, &one.failed);
    const double b = runEngine(100, &hundred.inserted, &hundred.failed);
    const double c = runPsql(&viaPsql.inserted);
    if (a < 0 || b < 0 || c < 0) return 1;
    one.seconds += a;
    hundred.seconds += b;
    viaPsql.seconds += c;
    out << "round " << round << ": BatchRows 1 " << QString::number(rows / a, 'f', 0) << " rows/s, BatchRows 100 "
        << QString::number(rows / b, 'f', 0) << " rows/s, psql " << QString::number(rows / c, 'f', 0) << " rows/s\n";
    out.flush();
  }
  const double psqlRate = viaPsql.inserted / viaPsql.seconds;
  out << "rows: " << rows << " per round, rounds: " << rounds << "\n";
  for (const Way* w : {&one, &hundred, &viaPsql}) {
    const double rate = w->inserted / w->seconds;
    out << w->name << ": " << w->inserted << " inserted, " << w->failed << " failed in "
        << QString::number(w->seconds, 'f', 2) << " s = " << QString::number(rate, 'f', 0)
        << " rows/s = " << QString::number(rate / psqlRate, 'f', 2) << " x psql\n";
  }
  const int inserted = one.inserted + hundred.inserted;
  const int direct = viaPsql.inserted;
  return inserted == 2 * rows * rounds && direct == rows * rounds ? 0 : 1;
}
