// Inserts collected rows into PostgreSQL twice: through the transfer engine (range marking,
// per-row binding, progress signals queued to the main thread) and through one prepared
// autocommit statement driven directly over the rows read from the store. Prints both
// rates and their ratio.
//
//   bench_transfer [rows [rounds]]     (the server: VORN_TEST_PG, a connection string of the suite)
#include "agent/transfer/targetinsert.h"
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transfertexts.h"
#include "platform/connectionstring.h"
#include "shared/connectionlist.h"
#include "shared/installpaths.h"
#include "shared/pendingranges.h"
#include "shared/writeini.h"
#include "store/itemwriter.h"
#include "store/localrecords.h"
#include "store/storeconnection.h"
#include "tools/installdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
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

  // One prepared autocommit statement, driven directly over the same rows: no ranges, no
  // association file, no signals, no events between rows.
  auto runDirect = [&](int* inserted) -> double {
    if (!resetTarget()) return -1;
    LocalRecords read(install.store());
    TargetInsert ins(pg);
    const QStringList fields = {"id", "title", "content", "getdate", "type", "source"};
    if (!ins.prepare("bench_news", fields)) {
      err << ins.error() << "\n";
      return -1;
    }
    QElapsedTimer timer;
    timer.start();
    if (read.select(QStringLiteral("新闻"), 1, rows) < 0) {
      err << read.error() << "\n";
      return -1;
    }
    while (read.next()) {
      const StoredItem& r = read.item();
      for (const QString& f : fields.mid(0, 5))
        ins.bind(f, *r.value(f));
      ins.bind("source", QStringLiteral("Vorn"));
      if (ins.exec()) ++*inserted;
    }
    return timer.nsecsElapsed() / 1e9;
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
