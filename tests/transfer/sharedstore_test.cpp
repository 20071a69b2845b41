// Transfers sharing a store on a PostgreSQL server: started together, they copy each record
// once. Without a server (VORN_TEST_PG) the test skips.
#include "shared/storesettings.h"
#include "store/storeschema.h"
#include "tests/store/storebackend.h"
#include "tests/transfer/transferfixture.h"

#include <QProcess>
#include <QUuid>

namespace {

TEST_F(TransferFixture, TwoTransfersStartedTogetherCopyEachRecordOnce) {
  const QString location = StoreBackend::freshServerStore();
  if (location.isEmpty()) GTEST_SKIP() << "no PostgreSQL server (VORN_TEST_PG)";
  ASSERT_TRUE(StoreSettings(paths()).setConnection(location));
  const QString target = QStringLiteral("shared_") + QUuid::createUuid().toString(QUuid::Id128);
  const QString db = postgresTarget({QStringLiteral("create table %1 (t text)").arg(target)});
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), target, "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  // Two runs' ranges and a good many records, so that each transfer is still copying when
  // the other begins.
  addRecords(QStringLiteral("新闻"), 1, 1500);
  pending(QStringLiteral("新闻"), 1, 700);
  pending(QStringLiteral("新闻"), 701, 1500);

  QProcess first;
  QProcess second;
  for (QProcess* p : {&first, &second})
    p->start(QStringLiteral(VORN_VORNCTL), {"--install", m_install.dir(), "transfer", "--all"});
  for (QProcess* p : {&first, &second}) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  }

  EXPECT_EQ(rows(db, QStringLiteral("select count(*), count(distinct t) from %1").arg(target)),
            QStringList{"1500|1500"});
  EXPECT_TRUE(pendingKeys(QStringLiteral("新闻")).isEmpty());
  EXPECT_EQ(stateOf(QStringLiteral("新闻"), 1500), StoreSchema::stateText(RecordState::Transferred));
  postgresTarget({QStringLiteral("drop table %1").arg(target)});
}

} // namespace
