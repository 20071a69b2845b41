// The local store's server goes away in the middle of a transfer: the command stops with one
// message that names the store without its password, and nothing else on stderr; the records
// not yet copied wait, and once the server is back the next transfer copies each of them once.
#include "shared/storesettings.h"
#include "store/storeschema.h"
#include "tests/common/privateserver.h"
#include "tests/transfer/transferfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QUuid>

namespace {

constexpr int kRecords = 600;

TEST_F(TransferFixture, StoreServerStoppedMidTransferStopsOnceAndRerunCopiesEachRecordOnce) {
  const QString target = QStringLiteral("lost_") + QUuid::createUuid().toString(QUuid::Id128);
  // A target that takes a few milliseconds per record, on the shared server, which stays up:
  // only the store goes away.
  const QString db = postgresTarget(
      {QStringLiteral("create table %1 (id integer, t text)").arg(target),
       "create or replace function vorn_slow() returns trigger language plpgsql as "
       "$$ begin perform pg_sleep(0.005); return new; end $$",
       QStringLiteral("create trigger slow before insert on %1 for each row execute function vorn_slow()")
           .arg(target)});
  if (db.isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
  PrivateServer server;
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  const QString secret = QStringLiteral("pw-%1").arg(QCoreApplication::applicationPid());
  ASSERT_TRUE(StoreSettings(paths()).setConnection(server.connection(secret)));
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), target, "id", QStringLiteral("新闻"), QStringLiteral("编号"));
  category(QStringLiteral("主站"), target, "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  addRecords(QStringLiteral("新闻"), 1, kRecords);
  pending(QStringLiteral("新闻"), 1, kRecords);
  m_store.reset();

  QProcess transfer;
  transfer.start(QStringLiteral(VORN_VORNCTL), {"--install", m_install.dir(), "transfer", "--all"});
  ASSERT_TRUE(transfer.waitForStarted(10000));
  QString err;
  QString out;
  bool stopped = false;
  QElapsedTimer clock;
  clock.start();
  while (transfer.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
    transfer.waitForReadyRead(20);
    err += QString::fromUtf8(transfer.readAllStandardError());
    out += QString::fromUtf8(transfer.readAllStandardOutput());
    // Past its first hundred records: the server stops while the transfer goes on.
    if (!stopped && err.contains(QStringLiteral("正在更新第101条"))) {
      stopped = true;
      EXPECT_TRUE(server.stop());
    }
  }
  ASSERT_TRUE(transfer.waitForFinished(10000));
  err += QString::fromUtf8(transfer.readAllStandardError());
  out += QString::fromUtf8(transfer.readAllStandardOutput());
  ASSERT_TRUE(stopped) << "the transfer ended before the server stopped\n" << err.toStdString();

  EXPECT_EQ(transfer.exitCode(), 1) << err.toStdString();
  EXPECT_EQ(err.count(QStringLiteral("无法连接信息库")), 1) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("无法连接信息库 vorn_test on 127.0.0.1，入库已停止，下次入库从中断处继续（")))
      << err.toStdString();
  EXPECT_FALSE(err.contains(secret)) << err.toStdString();
  EXPECT_FALSE(out.contains(secret)) << out.toStdString();
  // Besides the progress, stderr holds that one message: no driver's warning, no second error.
  for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts))
    EXPECT_TRUE(line.startsWith(u'[') || line.startsWith(QStringLiteral("  正在更新")) ||
                line.startsWith(QStringLiteral("无法连接信息库")))
        << line.toStdString();
  const int first = rows(db, QStringLiteral("select count(*) from %1").arg(target)).value(0).toInt();
  EXPECT_GT(first, 100);
  EXPECT_LT(first, kRecords) << "the transfer ended before the server stopped";
  EXPECT_EQ(pendingKeys(QStringLiteral("新闻")), QStringList{QStringLiteral("1-%1").arg(kRecords)});

  ASSERT_TRUE(server.start()) << server.error().toStdString();
  const CtlResult again = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_FALSE(again.err.contains(QStringLiteral("无法连接信息库"))) << again.err.toStdString();
  EXPECT_EQ(rows(db, QStringLiteral("select count(*), count(distinct id) from %1").arg(target)),
            QStringList{QStringLiteral("%1|%1").arg(kRecords)});
  EXPECT_TRUE(pendingKeys(QStringLiteral("新闻")).isEmpty());
  EXPECT_EQ(countByState(QStringLiteral("新闻")),
            QStringList{StoreSchema::stateText(RecordState::Transferred) + QStringLiteral("|%1").arg(kRecords)});
  m_store.reset();
  postgresTarget({QStringLiteral("drop table %1").arg(target)});
}

} // namespace
