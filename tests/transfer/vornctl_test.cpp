/*
 * Drives the vornctl command-line program against a fixture install folder and checks four things:
 * the per-connection summary on standard output, the error lines, the exit code, and the target
 * rows and record states that result. Each test builds a SQLite target, a connection to it, a
 * category that maps a store catalog field to a target column, and pending record ranges. It then
 * runs vornctl once, or twice to see what a repeat run does. The cases are a row refused by a
 * unique column, an unreachable connection whose range waits until its connection string is
 * repointed, a Datacon folder in other letter cases, startup failures, and shipped samples.
 */
#include "store/storeschema.h"
#include "tests/transfer/transferfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

namespace {

// Records 1 to 3 carry titles t1 to t3 until record 3 is given t1, so only records 1 and 2 reach
// the table, as the rows check shows.
TEST_F(TransferFixture, VornctlTransfersAndSummarisesPerTable) {
  const QString db = sqliteTarget("site.db", {"create table T (t text unique)"});
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  addRecords(QStringLiteral("新闻"), 1, 3);
  setField(QStringLiteral("新闻"), 3, "title", "t1"); // refused by the unique column
  pending(QStringLiteral("新闻"), 1, 3);

  // With --all every catalog is transferred, and the output has one tab-separated line per
  // connection followed by a total line.
  const CtlResult r = vornctl(m_install.dir(), {"--all"});
  // A record failed: the user must look, so the exit code says so.
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("主站\tinserted 2\tfailed 1\tpending 0\ntotal\tinserted 2\tfailed 1\tpending 0\n"));
  EXPECT_TRUE(r.err.contains(QStringLiteral("插入  \"t1\"  错误：   "))) << r.err.toStdString();
  EXPECT_EQ(rows(db, "select t from T order by t"), (QStringList{"t1", "t2"}));
  // The refused record is still marked Transferred rather than kept pending, so the second run
  // below finds nothing left to retry.
  EXPECT_EQ(stateOf(QStringLiteral("新闻"), 3), StoreSchema::stateText(RecordState::Transferred));

  // Naming the catalog alone finds nothing pending, so it inserts nothing and exits 0.
  const CtlResult again = vornctl(m_install.dir(), {QStringLiteral("新闻")});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(again.out,
            QStringLiteral("主站\tinserted 0\tfailed 0\tpending 0\ntotal\tinserted 0\tfailed 0\tpending 0\n"));
}

// A target that cannot be reached: the records stay pending, the counts say how many, the
// exit code is not 0, and once the target is back the next transfer copies them.
TEST_F(TransferFixture, VornctlCountsPendingRecordsOfAnUnreachableTarget) {
  const QString db = sqliteTarget("site.db", {"create table T (t text)"});
  // 主站 points at PostgreSQL on port 1 of the loopback address, where the test expects no server,
  // while 备站 points at the SQLite target.
  addConnection(QStringLiteral("主站"), QStringLiteral("Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x"));
  addConnection(QStringLiteral("备站"), db);
  category(QStringLiteral("主站"), "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  category(QStringLiteral("备站"), "T", "t", QStringLiteral("体育新闻"), QStringLiteral("标题"));
  addCatalog(QStringLiteral("体育新闻"));
  addRecords(QStringLiteral("新闻"), 1, 5);
  addRecords(QStringLiteral("体育新闻"), 1, 2);
  pending(QStringLiteral("新闻"), 1, 5);
  pending(QStringLiteral("体育新闻"), 1, 2);

  const CtlResult r = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("主站\tinserted 0\tfailed 0\tpending 5\n备站\tinserted 2\tfailed 0\tpending 0\n"
                                  "total\tinserted 2\tfailed 0\tpending 5\n"));
  // The unreachable connection is reported once, not once per record, and the message names its
  // 主站.qdt file.
  EXPECT_EQ(r.err.count(QStringLiteral("无法使用")), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("主站.qdt"))) << r.err.toStdString();
  // The whole range 1-5 stays pending and record 5 keeps the Collected state.
  EXPECT_EQ(pendingKeys(QStringLiteral("新闻")), QStringList{"1-5"});
  EXPECT_EQ(stateOf(QStringLiteral("新闻"), 5), StoreSchema::stateText(RecordState::Collected));

  // Rewriting 主站's association file to the SQLite connection string makes it reachable, so the
  // next run copies the five waiting rows beside the two already there: 7 in all.
  ASSERT_TRUE(TWriteIni(ConnectionList(paths().file("Datacon")).associationFile(QStringLiteral("主站")))
                  .writeConnectionString(db));
  const CtlResult back = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(back.exitCode, 0) << back.err.toStdString();
  EXPECT_EQ(rows(db, "select count(*) from T"), QStringList{"7"});
  EXPECT_TRUE(pendingKeys(QStringLiteral("新闻")).isEmpty());
}

// A copy from another system may spell the folder and its files in other letter cases; the
// transfer finds them as Mapdesk does.
TEST_F(TransferFixture, VornctlFindsDataconWhateverItsLetterCase) {
  const QString db = sqliteTarget("site.db", {"create table T (t text)"});
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  addRecords(QStringLiteral("新闻"), 1, 2);
  pending(QStringLiteral("新闻"), 1, 2);
  QDir install(m_install.dir());
  // The folder is renamed to lower case and the list file to upper case, so on a case-sensitive
  // file system the default spellings no longer match.
  ASSERT_TRUE(install.rename(QStringLiteral("Datacon"), QStringLiteral("datacon")));
  ASSERT_TRUE(QFile::rename(install.filePath(QStringLiteral("datacon/datacon.ini")),
                            install.filePath(QStringLiteral("datacon/DATACON.INI"))));

  const CtlResult r = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(rows(db, "select t from T order by t"), (QStringList{"t1", "t2"}));
  // The range file is written inside the renamed folder, and no second Datacon folder with the
  // default spelling is created.
  EXPECT_TRUE(QFileInfo(install.filePath(QStringLiteral("datacon/_InsertRecords.qdt"))).exists());
  EXPECT_FALSE(QFileInfo::exists(install.filePath(QStringLiteral("Datacon"))));
}

// Each step adds one missing piece: first no connection, then a connection but no store file, then
// an unknown catalog name, whose error must name it. An empty argument list exits with 2, a code
// apart from the failures above.
TEST_F(TransferFixture, VornctlFailsClearlyWhenNothingCanBeDone) {
  const CtlResult none = vornctl(m_install.dir(), {"--all"});
  EXPECT_NE(none.exitCode, 0);
  EXPECT_TRUE(none.err.contains("no database connection")) << none.err.toStdString();

  addConnection("site", sqliteTarget("site.db", {"create table T (t text)"}));
  category("site", "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  // With the store file deleted, vornctl must fail and name tremcollection.dat in its error.
  ASSERT_TRUE(QFile::remove(paths().store()));
  const CtlResult noStore = vornctl(m_install.dir(), {"--all"});
  EXPECT_NE(noStore.exitCode, 0);
  EXPECT_TRUE(noStore.err.contains("tremcollection.dat")) << noStore.err.toStdString();

  const CtlResult unknown = vornctl(m_install.dir(), {QStringLiteral("体育")});
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("体育"))) << unknown.err.toStdString();

  EXPECT_EQ(vornctl(m_install.dir(), {}).exitCode, 2);
}

} // namespace

namespace {

// The sample sites that ship fill a catalog of their own: collecting everything and then
// transferring everything, with the user's association on 新闻, leaves the user's table
// without them; they stay in the local store for the user to read.
TEST_F(TransferFixture, ShippedSamplesNeverReachTheUsersTable) {
  const QString db = sqliteTarget("site.db", {"create table T (t text)"});
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));

  // Runs vornctl's collect subcommand with its own --install option and waits up to two minutes;
  // the shipped sample sites put five items into the 示例 catalog.
  QProcess collect;
  collect.start(QStringLiteral(VORN_VORNCTL), {"--install", m_install.dir(), "collect", "--all"});
  ASSERT_TRUE(collect.waitForFinished(120000));
  const QString collected = QString::fromUtf8(collect.readAllStandardOutput());
  ASSERT_EQ(collect.exitCode(), 0) << collect.readAllStandardError().toStdString();
  EXPECT_TRUE(collected.contains(QStringLiteral("示例: 5 links taken, 5 items stored"))) << collected.toStdString();

  // No category maps 示例 to the target, so transferring all inserts nothing, and the five records
  // stay in the store with the state text 未入库.
  const CtlResult r = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(rows(db, "select count(*) from T"), QStringList{"0"});
  QSqlQuery q(store());
  ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from \"示例\" where state = '未入库'")))
      << q.lastError().text().toStdString();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 5);
}

} // namespace
