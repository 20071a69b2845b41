// The transfer on its worker thread: the GUI thread goes on while it copies, a command asked
// for meanwhile runs after it, and the worker ends cleanly with its command or the program.
#include "store/storeschema.h"
#include "tests/transfer/transferfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

const QString kNews = QStringLiteral("新闻");
const QString kSport = QStringLiteral("体育新闻");
// Rows of table T: each insert into T costs the target some milliseconds of work (a trigger),
// so copying them takes many turns of the GUI thread's event loop on any machine.
constexpr int kManyRows = 60;

class TransferWorkerTest : public TransferFixture {
protected:
  // One connection: table T fed by 新闻 (rows 1..newsRows pending), then table S fed by
  // 体育新闻 (rows 1..3 pending). Returns the target's connection string.
  QString twoTables(int newsRows) {
    addCatalog(kSport);
    const QString db = sqliteTarget(
        "site.db", {"create table T (id integer, t text)", "create table S (t text)", "create table burn (x integer)",
                    "insert into burn with recursive c(x) as (select 1 union all select x + 1 from c where x < 400) "
                    "select x from c",
                    "create trigger slow after insert on T begin "
                    "select count(*) from burn a, burn b where a.x + b.x < 0; end"});
    addConnection("site", db);
    category("site", "T", "id", kNews, QStringLiteral("编号"));
    category("site", "T", "t", kNews, QStringLiteral("标题"));
    category("site", "S", "t", kSport, QStringLiteral("标题"));
    addRecords(kNews, 1, newsRows);
    addRecords(kSport, 1, 3);
    pending(kNews, 1, newsRows);
    pending(kSport, 1, 3);
    return db;
  }
};

TEST_F(TransferWorkerTest, GuiThreadKeepsRunningWhileATransferCopies) {
  const QString db = twoTables(kManyRows);
  TransferCommand command(paths());
  TransferRecord record;
  record.attach(command);

  QElapsedTimer clock;
  QList<qint64> ticks;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] { ticks << clock.elapsed(); });
  QList<QThread*> reportThreads;
  onEvent(&command, TransferEvent::Kind::RowInserted, [&](const TransferEvent&) {
    if (reportThreads.isEmpty()) reportThreads << QThread::currentThread();
  });
  qint64 finishedAt = -1;
  QObject::connect(&command, &TransferCommand::commandFinished, [&] { finishedAt = clock.elapsed(); });

  clock.start();
  timer.start();
  command.transferAll();
  const qint64 returnedAt = clock.elapsed();
  EXPECT_TRUE(command.isRunning());
  ASSERT_TRUE(waitUntilDone(command));
  timer.stop();

  EXPECT_LT(returnedAt, 100) << "transferAll waited for the copying";
  EXPECT_EQ(reportThreads, QList<QThread*>{qApp->thread()}) << "reports arrive on the GUI thread";
  EXPECT_EQ(rows(db, "select count(*) from T"), QStringList{QString::number(kManyRows)});
  EXPECT_EQ(record.inserted(), kManyRows + 3);

  // The timer kept ticking all along: no gap between ticks as long as the copying.
  ASSERT_GT(finishedAt, 0);
  qint64 previous = 0;
  qint64 longestGap = 0;
  int ticksDuring = 0;
  for (const qint64 t : ticks) {
    if (t > finishedAt) break;
    longestGap = std::max(longestGap, t - previous);
    previous = t;
    ++ticksDuring;
  }
  longestGap = std::max(longestGap, finishedAt - previous);
  EXPECT_GE(ticksDuring, 10) << "the transfer took " << finishedAt << " ms";
  EXPECT_LT(longestGap, 250) << "the transfer took " << finishedAt << " ms";
}

// Commands asked for from the GUI thread while one copies wait for it, then run in the
// order asked; each finished callback follows its own command.
TEST_F(TransferWorkerTest, CommandsAskedForDuringATransferRunAfterItInOrder) {
  const QString db = twoTables(kManyRows);
  TransferCommand command(paths());
  TransferRecord record;
  record.attach(command);
  QStringList done;
  QStringList eventsWhenAsked;

  QTimer asker;
  asker.setInterval(1);
  QObject::connect(&asker, &QTimer::timeout, [&] {
    if (record.position < 0) return; // the first command has not reported a row yet
    asker.stop();
    eventsWhenAsked = record.events;
    addRecords(kNews, kManyRows + 1, kManyRows + 2);
    pending(kNews, kManyRows + 1, kManyRows + 2);
    command.transferCatalog(kSport, [&] { done << "second"; });
    command.transferAll([&] { done << "third"; });
  });
  asker.start();
  command.transferCatalog(kNews, [&] { done << "first"; });
  ASSERT_TRUE(waitUntilDone(command));

  EXPECT_EQ(eventsWhenAsked, (QStringList{QStringLiteral("start 新闻"), QStringLiteral("table site/T<-新闻")}));
  EXPECT_EQ(record.events, (QStringList{QStringLiteral("start 新闻"), QStringLiteral("table site/T<-新闻"),
                                        QStringLiteral("finish 新闻"), QStringLiteral("start 体育新闻"),
                                        QStringLiteral("table site/S<-体育新闻"), QStringLiteral("finish 体育新闻"),
                                        "start all", QStringLiteral("table site/T<-新闻"),
                                        QStringLiteral("table site/S<-体育新闻"), "finish all"}));
  EXPECT_EQ(done, (QStringList{"first", "second", "third"}));
  EXPECT_EQ(rows(db, "select count(*) from T"), QStringList{QString::number(kManyRows + 2)});
  EXPECT_EQ(rows(db, "select count(*) from S"), QStringList{"3"});
}

// The question of a command without connection, queued behind a running transfer, is asked
// on the GUI thread after that transfer has ended.
TEST_F(TransferWorkerTest, NoConnectionQuestionOfAWaitingCommandComesAfterTheRunningOne) {
  twoTables(kManyRows);
  TransferCommand command(paths());
  TransferRecord record;
  record.attach(command);
  QList<QThread*> askedOn;
  QStringList eventsWhenAsked;
  command.setConfirmCreateConnection([&] {
    askedOn << QThread::currentThread();
    eventsWhenAsked = record.events;
    return true;
  });
  bool asked = false;
  onEvent(&command, TransferEvent::Kind::RowInserted, [&](const TransferEvent&) {
    if (asked) return;
    asked = true;
    // The connection list is read when the waiting command starts.
    writeFileBytes(paths().datacon("datacon.ini"), "[ConnectionFiles]\r\n");
    command.transferAll();
  });
  command.transferCatalog(kNews);
  ASSERT_TRUE(waitUntilDone(command));
  EXPECT_EQ(askedOn, QList<QThread*>{qApp->thread()});
  EXPECT_EQ(eventsWhenAsked, (QStringList{QStringLiteral("start 新闻"), QStringLiteral("table site/T<-新闻"),
                                          QStringLiteral("finish 新闻"), "start all"}));
  EXPECT_TRUE(record.mapdeskRequested);
  EXPECT_EQ(record.events.last(), "finish all");
}

// Destroying the command, or the program quitting, while a table is copied: the table is
// finished, so no record is marked as transferred without being copied, the tables after it
// keep their ranges for the next transfer, and the worker thread is gone.
class WorkerEndTest : public TransferWorkerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WorkerEndTest, WorkerEndsCleanlyWithItsCommandOrTheProgram) {
  const bool quit = GetParam();
  const QString db = twoTables(kManyRows);
  auto command = std::make_unique<TransferCommand>(paths());
  TransferRecord record;
  record.attach(*command);
  onEvent(command.get(), TransferEvent::Kind::RowInserted, [&](const TransferEvent&) {
    if (!quit || record.position != 0) return;
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
  command->transferAll();
  if (quit) {
    // Ends after the first row; the worker is ended as the program quits, before the
    // command is destroyed.
    QCoreApplication::exec();
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.position >= 0; }, 60000));
    command.reset();
  }

  EXPECT_EQ(rows(db, "select count(*) from T"), QStringList{QString::number(kManyRows)});
  EXPECT_EQ(stateOf(kNews, kManyRows), StoreSchema::stateText(RecordState::Transferred));
  EXPECT_EQ(rows(db, "select count(*) from S"), QStringList{"0"});
  EXPECT_EQ(pendingKeys(kSport), QStringList{"1-3"});
  EXPECT_EQ(stateOf(kSport, 1), StoreSchema::stateText(RecordState::Collected));
  command.reset();
}

INSTANTIATE_TEST_SUITE_P(Ends, WorkerEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ProgramQuits") : std::string("CommandDestroyed");
                         });

} // namespace
