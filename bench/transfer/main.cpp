// Inserts collected rows into PostgreSQL twice: through the transfer engine (range marking,
// per-row binding, progress signals queued to the main thread) and through one prepared
// autocommit statement driven directly. Prints both rates and their ratio.
//
//   bench_transfer [rows [rounds]]     (the server: VORN_TEST_PG, a connection string of the suite)
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transfertexts.h"
#include "platform/connectionstring.h"
#include "shared/connectionlist.h"
#include "shared/installpaths.h"
#include "shared/pendingranges.h"
#include "shared/storecolumns.h"
#include "shared/writeini.h"
#include "tools/installdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

bool exec(QSqlQuery& q, const QString& sql) {
  if (q.exec(sql)) return true;
  err << sql << ": " << q.lastError().text() << "\n";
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
    QSqlDatabase store =
        ConnectionString::open(ConnectionString::forLocalStore(install.store()), "bench-store", &error);
    if (!store.isOpen()) {
      err << error << "\n";
      return 1;
    }
    store.transaction();
    QSqlQuery q(store);
    q.prepare(
        QStringLiteral("insert into \"新闻\"(id,bigtype,type,title,content,image1,image2,image3,getdate,gettime,"
                       "state,Himage1,Himage2,Himage3,Limage1,Limage2,Limage3) values(:id,'新闻','国内新闻',:t,:c,"
                       "'','','','2026-12-16','2026-12-16 08:00:00','未入库','','','','','','')"));
    const QString content = QStringLiteral("<p>").append(QString(1500, u'文')).append(QStringLiteral("</p>"));
    for (int id = 1; id <= rows; ++id) {
      q.bindValue(":id", id);
      q.bindValue(":t", QStringLiteral("标题 %1 it's").arg(id));
      q.bindValue(":c", content);
      if (!q.exec()) {
        err << q.lastError().text() << "\n";
        return 1;
      }
    }
    store.commit();
  }
  QSqlDatabase::removeDatabase("bench-store");

  auto resetTarget = [&]() {
    QSqlDatabase db = ConnectionString::open(pg, "bench-reset", &error);
    QSqlQuery q(db);
    const bool ok = db.isOpen() && exec(q, "drop table if exists bench_news") && exec(q, kTableDdl);
    db.close();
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

  // Through the engine: the ranges are written again before each round.
  auto runEngine = [&](int* inserted, int* failed) -> double {
    PendingRanges(install.datacon("_InsertRecords.qdt")).append(QStringLiteral("新闻"), 1, rows);
    if (!resetTarget()) return -1;
    TransferCommand command(install);
    TransferTexts texts(&command);
    QObject::connect(&command, &TransferCommand::tableFinished,
                     [&](const QString&, const QString&, int i, int f, bool) {
                       *inserted += i;
                       *failed += f;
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

  // One prepared autocommit statement, driven directly over the same rows.
  auto runDirect = [&](int* inserted) -> double {
    if (!resetTarget()) return -1;
    double seconds = -1;
    {
      QSqlDatabase store =
          ConnectionString::open(ConnectionString::forLocalStore(install.store()), "bench-store", &error);
      QSqlDatabase target = ConnectionString::open(pg, "bench-direct", &error);
      if (!target.isOpen()) {
        err << error << "\n";
        return -1;
      }
      QElapsedTimer timer;
      timer.start();
      QSqlQuery read(store);
      read.setForwardOnly(true);
      read.exec(QStringLiteral("select * from \"新闻\" where id>=1 and id<=%1 and state<>'删除'").arg(rows));
      QSqlQuery ins(target);
      ins.prepare("insert into bench_news(id,title,content,getdate,type,source) values(?,?,?,?,?,?)");
      while (read.next()) {
        const QSqlRecord r = read.record();
        ins.bindValue(0, r.value("id"));
        ins.bindValue(1, r.value("title"));
        ins.bindValue(2, r.value("content"));
        ins.bindValue(3, r.value("getdate"));
        ins.bindValue(4, r.value("type"));
        ins.bindValue(5, QStringLiteral("Vorn"));
        if (ins.exec()) ++*inserted;
      }
      seconds = timer.nsecsElapsed() / 1e9;
    }
    QSqlDatabase::removeDatabase("bench-store");
    QSqlDatabase::removeDatabase("bench-direct");
    return seconds;
  };

  // Each commit waits for the disk, which other work on the machine shares: the two ways
  // take turns, so both see the same conditions.
  int inserted = 0;
  int failed = 0;
  int direct = 0;
  double engineSeconds = 0;
  double directSeconds = 0;
  for (int round = 1; round <= rounds; ++round) {
    int i = 0, f = 0, d = 0;
    const double e = runEngine(&i, &f);
    const double s = runDirect(&d);
    if (e < 0 || s < 0) return 1;
    out << "round " << round << ": engine " << QString::number(i / e, 'f', 0) << " rows/s, direct "
        << QString::number(d / s, 'f', 0) << " rows/s\n";
    out.flush();
    inserted += i;
    failed += f;
    direct += d;
    engineSeconds += e;
    directSeconds += s;
  }
  const double engineRate = inserted / engineSeconds;
  const double directRate = direct / directSeconds;
  out << "rows: " << rows << " per round, rounds: " << rounds << "\n";
  out << "engine:  " << inserted << " inserted, " << failed << " failed in " << QString::number(engineSeconds, 'f', 2)
      << " s = " << QString::number(engineRate, 'f', 0) << " rows/s\n";
  out << "direct:  " << direct << " inserted in " << QString::number(directSeconds, 'f', 2)
      << " s = " << QString::number(directRate, 'f', 0) << " rows/s\n";
  out << "engine/direct rate ratio: " << QString::number(engineRate / directRate, 'f', 2) << "\n";
  return inserted == rows * rounds && direct == rows * rounds ? 0 : 1;
}
