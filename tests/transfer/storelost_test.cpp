// The local store's server goes away in the middle of a transfer: the command stops with one
// message that names the store without its password, and nothing else on stderr or in the
// error log; the records not yet copied wait, and once the server is back the next transfer
// copies each of them once.
#include "shared/storesettings.h"
#include "store/storeschema.h"
#include "tests/common/privateserver.h"
#include "tests/transfer/transferfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

constexpr int kRecords = 600;
const QString kMessage = QStringLiteral("无法连接信息库 vorn_test on 127.0.0.1，入库已停止，下次入库从中断处继续（");

class StoreLostTest : public TransferFixture {
protected:
  void SetUp() override {
    TransferFixture::SetUp();
    m_target = QStringLiteral("lost_") + QUuid::createUuid().toString(QUuid::Id128);
    // A target that takes a few milliseconds per record, on the shared server, which stays
    // up: only the store goes away.
    m_db = postgresTarget({QStringLiteral("create table %1 (id integer, t text)").arg(m_target),
                           QStringLiteral("create function %1_slow() returns trigger language plpgsql as "
                                          "$$ begin perform pg_sleep(0.005); return new; end $$")
                               .arg(m_target),
                           QStringLiteral("create trigger slow before insert on %1 for each row execute function "
                                          "%1_slow()")
                               .arg(m_target)});
    if (m_db.isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
    m_server = std::make_unique<PrivateServer>();
    ASSERT_TRUE(m_server->ok()) << m_server->error().toStdString();
    ASSERT_TRUE(StoreSettings(paths()).setConnection(m_server->connection(m_secret)));
    addConnection(QStringLiteral("主站"), m_db);
    category(QStringLiteral("主站"), m_target, "id", QStringLiteral("新闻"), QStringLiteral("编号"));
    category(QStringLiteral("主站"), m_target, "t", QStringLiteral("新闻"), QStringLiteral("标题"));
    addRecords(QStringLiteral("新闻"), 1, kRecords);
    pending(QStringLiteral("新闻"), 1, kRecords);
    // The test's own connection would not outlive the stop.
    m_store.reset();
  }
  void TearDown() override {
    m_store.reset();
    m_server.reset();
    if (!m_db.isEmpty())
      postgresTarget({QStringLiteral("drop table if exists %1").arg(m_target),
                      QStringLiteral("drop function if exists %1_slow()").arg(m_target)});
    TransferFixture::TearDown();
  }

  [[nodiscard]] int copied() {
    return rows(m_db, QStringLiteral("select count(*) from %1").arg(m_target)).value(0).toInt();
  }

  // What the stop left: some records copied, the range still pending. Then, with the server
  // back, the next transfer copies the rest: every record once in the target, and shown so.
  void expectRerunCompletes() {
    const int first = copied();
    EXPECT_GT(first, 100);
    EXPECT_LT(first, kRecords) << "the transfer ended before the server stopped";
    EXPECT_EQ(pendingKeys(QStringLiteral("新闻")), QStringList{QStringLiteral("1-%1").arg(kRecords)});

    ASSERT_TRUE(m_server->start()) << m_server->error().toStdString();
    const CtlResult again = vornctl(m_install.dir(), {"--all"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("无法连接信息库"))) << again.err.toStdString();
    EXPECT_EQ(rows(m_db, QStringLiteral("select count(*), count(distinct id) from %1").arg(m_target)),
              QStringList{QStringLiteral("%1|%1").arg(kRecords)});
    EXPECT_TRUE(pendingKeys(QStringLiteral("新闻")).isEmpty());
    EXPECT_EQ(countByState(QStringLiteral("新闻")),
              QStringList{StoreSchema::stateText(RecordState::Transferred) + QStringLiteral("|%1").arg(kRecords)});
  }

  const QString m_secret = QStringLiteral("pw-%1").arg(QCoreApplication::applicationPid());
  QString m_target;
  QString m_db;
  std::unique_ptr<PrivateServer> m_server;
};

// vornctl: one message on stderr among the progress lines, no warning of the driver, exit 1.
TEST_F(StoreLostTest, VornctlStopsWithOneMessageAndTheRerunCopiesEachRecordOnce) {
  QProcess transfer;
  // A runtime folder of its own, so that Qt has nothing to say about a missing one.
  QTemporaryDir runtime;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  transfer.setProcessEnvironment(environment);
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
      EXPECT_TRUE(m_server->stop());
    }
  }
  ASSERT_EQ(transfer.state(), QProcess::NotRunning) << "vornctl did not end";
  err += QString::fromUtf8(transfer.readAllStandardError());
  out += QString::fromUtf8(transfer.readAllStandardOutput());
  ASSERT_TRUE(stopped) << "the transfer ended before the server stopped\n" << err.toStdString();

  EXPECT_EQ(transfer.exitCode(), 1) << err.toStdString();
  EXPECT_EQ(err.count(QStringLiteral("无法连接信息库")), 1) << err.toStdString();
  EXPECT_TRUE(err.contains(kMessage)) << err.toStdString();
  EXPECT_FALSE(err.contains(m_secret)) << err.toStdString();
  EXPECT_FALSE(out.contains(m_secret)) << out.toStdString();
  // Besides the progress, stderr holds that one message: no driver's warning, no second error.
  for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts))
    EXPECT_TRUE(line.startsWith(u'[') || line.startsWith(QStringLiteral("  正在更新")) || line.startsWith(kMessage))
        << line.toStdString();
  expectRerunCompletes();
}

// The agent's transfer command: one line in the error log, no message box, no other line.
TEST_F(StoreLostTest, TransferCommandLogsOneLineAndTheRerunCopiesEachRecordOnce) {
  TransferCommand command(paths());
  TransferRecord record;
  record.attach(command);
  bool stopped = false;
  onEvent(&command, TransferEvent::Kind::RowInserted, [&](const TransferEvent& e) {
    if (stopped || e.index < 100) return;
    stopped = true;
    EXPECT_TRUE(m_server->stop());
  });
  command.transferAll();
  ASSERT_TRUE(waitUntilDone(command, 120000));
  ASSERT_TRUE(stopped) << "the transfer ended before the server stopped";

  ASSERT_EQ(record.errors.size(), 1) << record.errors.join(u'\n').toStdString();
  EXPECT_TRUE(record.errors[0].startsWith(kMessage)) << record.errors[0].toStdString();
  EXPECT_FALSE(record.errors[0].contains(m_secret));
  EXPECT_TRUE(record.readFailures.isEmpty()) << record.readFailures.join(u'\n').toStdString();
  EXPECT_TRUE(record.commandFailures.isEmpty()) << record.commandFailures.join(u'\n').toStdString();
  expectRerunCompletes();
}

} // namespace
