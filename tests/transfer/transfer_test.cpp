/*
 * Runs the transfer engine end to end into SQLite files and, when a PostgreSQL server is
 * configured, into PostgreSQL tables. Each test fills a store catalog with records, maps target
 * columns to catalog fields, constants or script rules, and writes pending key ranges. It then
 * runs a command through runAll, runCatalog, or a TransferCommand followed by waitUntilDone. A
 * TransferRecord attached to the command collects its events, progress lines, errors and failures,
 * and the test checks them against the target rows, the record states and the pending keys left
 * behind. Tests that need PostgreSQL skip when the target helper returns an empty connection
 * string.
 */
#include "shared/profilefile.h"
#include "store/storeschema.h"
#include "tests/transfer/transferfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

using Association::ScriptRule;

namespace {

// The catalog most tests fill. Its name appears both as the catalog of records and pending ranges
// and inside expected event strings such as "table site/T<-新闻".
const QString kNews = QStringLiteral("新闻");

// The same transfer into a SQLite file and into PostgreSQL: Chinese table and field names,
// values with apostrophes and quotes, a constant and a script field.
class TransferIntoTargetTest : public TransferFixture, public ::testing::WithParamInterface<const char*> {
protected:
  // Drops the table before creating it, so a PostgreSQL table left by an earlier run does not
  // carry rows over. Returns the connection string, which is empty without a server; callers turn
  // that into a skip.
  QString target() {
    const QStringList ddl = {
        QStringLiteral("drop table if exists \"新闻表\""),
        QStringLiteral("create table \"新闻表\" (\"编号\" integer, \"标题\" varchar(200), \"内容\" text, "
                       "\"日期\" date, \"来源\" varchar(50), \"分类\" varchar(20))")};
    // The test parameter chooses the backend. "sqlite" builds site.db through the fixture, and any
    // other value, here "postgresql", goes to the shared server.
    if (QString(GetParam()) == u"sqlite") return sqliteTarget("site.db", ddl);
    return postgresTarget(ddl);
  }
};

// Covers two pending ranges with a deleted record in each, a title built to break quoting, a
// constant containing quotes, and a two-rule script.
TEST_P(TransferIntoTargetTest, CopiesThePendingRangesAndMarksThem) {
  const QString db = target();
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  addRecords(kNews, 1, 45);
  // If this title were spliced into the statement text, it would close the literal and drop the
  // table. It must instead arrive unchanged as record 12's title.
  const QString tricky = QStringLiteral("It's \"quoted\" 标题'); drop table \"新闻表\"; --");
  setField(kNews, 12, "title", tricky);
  // Records 15 and 33 sit inside the two ranges. Every expected count below leaves them out.
  setField(kNews, 15, "state", StoreSchema::stateText(RecordState::Deleted));
  setField(kNews, 33, "state", StoreSchema::stateText(RecordState::Deleted));
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("编号"), kNews, QStringLiteral("编号"));
  category(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("标题"), kNews, QStringLiteral("标题"));
  category(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("内容"), kNews, QStringLiteral("内容"));
  category(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("日期"), kNews, QStringLiteral("日期"));
  constant(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("来源"),
           QStringLiteral("O'Brien's \"feed\""));
  script(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("分类"),
         {{QStringLiteral("类别"), QStringLiteral("国内新闻"), "gn"},
          {QStringLiteral("类别"), QStringLiteral("国际新闻"), "gj"}});
  // These two ranges leave 21 to 30 without a pending key. The counts below show those records are
  // copied anyway, but only keys inside the ranges are marked.
  pending(kNews, 10, 20);
  pending(kNews, 31, 40);

  const TransferRecord run = runAll();
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
  EXPECT_TRUE(run.commandFailures.isEmpty()) << run.commandFailures.join("\n").toStdString();
  // Ids 10 to 40 but the two in the trash, 21 to 30 included.
  EXPECT_EQ(run.inserted(), 29);
  // The count is 29 and position 28 is zero-based, while line2 shows the same last record
  // one-based as 第29条.
  EXPECT_EQ(run.maximum, 29);
  EXPECT_EQ(run.line1, QStringLiteral("正在更新  新闻  内容"));
  EXPECT_EQ(run.line2, QStringLiteral("共有29条纪录,正在更新第29条"));
  EXPECT_EQ(run.position, 28);

  // rows returns each row as one string with columns joined by "|". The ordering makes the list
  // comparison exact.
  const QStringList copied = rows(db, QStringLiteral("select \"编号\" from \"新闻表\" order by \"编号\""));
  QStringList expected;
  for (int id = 10; id <= 40; ++id)
    if (id != 15 && id != 33) expected << QString::number(id);
  EXPECT_EQ(copied, expected);
  // The expectations show 类别 cycling with the id: 12 is 国内新闻, 13 is 国际新闻, and 14 matches no rule.
  // rows reports NULL as "<null>", and the content addRecords gives record N is <p>cN</p>.
  EXPECT_EQ(rows(db, QStringLiteral(
                         "select \"标题\", \"内容\", \"来源\", \"分类\" from \"新闻表\" where \"编号\" in (12, 13, 14) "
                         "order by \"编号\"")),
            (QStringList{tricky + QStringLiteral("|<p>c12</p>|O'Brien's \"feed\"|gn"),
                         QStringLiteral("t13|<p>c13</p>|O'Brien's \"feed\"|gj"),
                         QStringLiteral("t14|<p>c14</p>|O'Brien's \"feed\"|<null>")})); // 科技新闻 matches no rule
  // Exactly one copied record carries the compared day, so 日期 arrives as a value that both targets
  // compare equal to a date literal.
  EXPECT_EQ(rows(db, QStringLiteral("select count(*) from \"新闻表\" where \"日期\" = '2026-12-15'")),
            QStringList{"1"});

  // Records 21 to 30 were copied but stay Collected. Records 1 to 9 and 41 to 45 are never
  // touched.
  for (int id = 1; id <= 45; ++id) {
    QString state = StoreSchema::stateText(RecordState::Collected);
    if (id == 15 || id == 33)
      state = StoreSchema::stateText(RecordState::Deleted);
    else if ((id >= 10 && id <= 20) || (id >= 31 && id <= 40))
      state = StoreSchema::stateText(RecordState::Transferred);
    EXPECT_EQ(stateOf(kNews, id), state) << id;
  }
  EXPECT_TRUE(pendingKeys(kNews).isEmpty());

  // The ranges served once: a second command copies nothing.
  const TransferRecord again = runAll();
  EXPECT_EQ(again.inserted(), 0);
  // The pending keys are gone, so the second command still visits the table, as its event list
  // shows, but inserts nothing. The row count stays at 29.
  EXPECT_EQ(again.events, (QStringList{"start all", QStringLiteral("table 主站/新闻表<-新闻"), "finish all"}));
  EXPECT_EQ(rows(db, QStringLiteral("select count(*) from \"新闻表\"")), QStringList{"29"});
}

// Over many records and several ranges, one record at a time: each record is told once and in
// order, the target holds each once, and every record ends transferred, with nothing the
// transfer noted on the way left in the store.
TEST_P(TransferIntoTargetTest, EveryRecordIsToldOnceInOrderAndEndsTransferred) {
  const QString db = target();
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  // With record 77 deleted, 149 of these 150 records are copied.
  constexpr int kRecords = 150;
  addRecords(kNews, 1, kRecords);
  setField(kNews, 77, "state", StoreSchema::stateText(RecordState::Deleted));
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("编号"), kNews, QStringLiteral("编号"));
  category(QStringLiteral("主站"), QStringLiteral("新闻表"), QStringLiteral("标题"), kNews, QStringLiteral("标题"));
  // Three contiguous ranges that together cover ids 1 to 150.
  pending(kNews, 1, 40);
  pending(kNews, 41, 100);
  pending(kNews, 101, kRecords);

  TransferCommand command(paths());
  TransferRecord record;
  record.attach(command);
  QList<int> told;
  // Collects the index of every RowInserted event. The expected list shows the index runs
  // zero-based across the whole command and does not restart for each range.
  onEvent(&command, TransferEvent::Kind::RowInserted, [&](const TransferEvent& e) { told << e.index; });
  command.transferAll();
  ASSERT_TRUE(waitUntilDone(command));
  EXPECT_TRUE(record.errors.isEmpty()) << record.errors.join("\n").toStdString();

  QList<int> inOrder;
  // Builds the list 0 to 148, one entry for each of the 149 copied records.
  for (int i = 0; i < kRecords - 1; ++i)
    inOrder << i;
  EXPECT_EQ(told, inOrder);
  EXPECT_EQ(record.line2, QStringLiteral("共有149条纪录,正在更新第149条"));
  QStringList ids;
  for (int id = 1; id <= kRecords; ++id)
    if (id != 77) ids << QString::number(id);
  EXPECT_EQ(rows(db, QStringLiteral("select \"编号\" from \"新闻表\" order by \"编号\"")), ids);
  EXPECT_EQ(countByState(kNews),
            (QStringList{StoreSchema::stateText(RecordState::Deleted) + QStringLiteral("|1"),
                         StoreSchema::stateText(RecordState::Transferred) + QStringLiteral("|149")}));
  // Queried through the test's own store connection. A count above zero would mean notes written
  // during the copy outlived a finish without errors.
  QSqlQuery notes(store());
  ASSERT_TRUE(notes.exec(QStringLiteral("select count(*) from vorn_transfer_done")) && notes.next())
      << notes.lastError().text().toStdString();
  EXPECT_EQ(notes.value(0).toInt(), 0);
  EXPECT_TRUE(pendingKeys(kNews).isEmpty());
}

// One store field, 已读, feeds three target columns of different kinds: boolean, integer and
// varchar. Record 1 keeps the default value and record 2 is set to 1.
TEST_P(TransferIntoTargetTest, StoreValuesArriveAsTheKindsOfTheTargetColumns) {
  const QStringList ddl = {
      QStringLiteral("drop table if exists \"已读表\""),
      QStringLiteral("create table \"已读表\" (\"编号\" integer, \"已读\" boolean, \"已读数\" integer, "
                     "\"已读文字\" varchar(10), \"日期\" date, \"时间\" timestamp)")};
  // Builds its own table rather than calling target(), because the columns differ from 新闻表.
  const QString db = QString(GetParam()) == u"sqlite" ? sqliteTarget("typed.db", ddl) : postgresTarget(ddl);
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  addRecords(kNews, 1, 2);
  // The checks below tie ifread to the field 已读 and gettime to 接收时间.
  setField(kNews, 2, "ifread", 1);
  setField(kNews, 2, "gettime", QStringLiteral("2026-12-16 23:59:58"));
  addConnection(QStringLiteral("主站"), db);
  const QString t = QStringLiteral("已读表");
  category(QStringLiteral("主站"), t, QStringLiteral("编号"), kNews, QStringLiteral("编号"));
  category(QStringLiteral("主站"), t, QStringLiteral("已读"), kNews, QStringLiteral("已读"));
  category(QStringLiteral("主站"), t, QStringLiteral("已读数"), kNews, QStringLiteral("已读"));
  category(QStringLiteral("主站"), t, QStringLiteral("已读文字"), kNews, QStringLiteral("已读"));
  category(QStringLiteral("主站"), t, QStringLiteral("日期"), kNews, QStringLiteral("日期"));
  category(QStringLiteral("主站"), t, QStringLiteral("时间"), kNews, QStringLiteral("接收时间"));
  pending(kNews, 1, 2);

  const TransferRecord run = runAll();
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
  EXPECT_EQ(run.inserted(), 2);
  const QStringList got = rows(db, QStringLiteral("select \"编号\", case when \"已读\" then 'yes' else 'no' end, "
                                                  "\"已读数\", \"已读文字\" from \"已读表\" order by \"编号\""));
  // Each column shows the same store value converted to its kind: no/0/0 for record 1 and yes/1/1
  // for record 2.
  EXPECT_EQ(got, (QStringList{"1|no|0|0", "2|yes|1|1"}));
  EXPECT_EQ(rows(db, QStringLiteral("select count(*) from \"已读表\" where \"时间\" = '2026-12-16 23:59:58'")),
            QStringList{"1"});
  // Both records' dates land in the date column as non-NULL values.
  EXPECT_EQ(rows(db, QStringLiteral("select count(*) from \"已读表\" where \"日期\" is not null")), QStringList{"2"});
}

// Each TEST_P runs once per backend. The PostgreSQL instances skip without a server.
INSTANTIATE_TEST_SUITE_P(Targets, TransferIntoTargetTest, ::testing::Values("sqlite", "postgresql"));

// Three tables across two connections are all fed by the same catalog.
TEST_F(TransferFixture, FirstTableFedByACatalogTakesItsRanges) {
  const QStringList ddl = {"create table A (t text)", "create table B (t text)"};
  addConnection(QStringLiteral("甲"), sqliteTarget("a.db", ddl));
  addConnection(QStringLiteral("乙"), sqliteTarget("b.db", ddl));
  category(QStringLiteral("甲"), "A", "t", kNews, QStringLiteral("标题"));
  category(QStringLiteral("甲"), "B", "t", kNews, QStringLiteral("标题"));
  category(QStringLiteral("乙"), "A", "t", kNews, QStringLiteral("标题"));
  addRecords(kNews, 1, 3);
  pending(kNews, 1, 3);

  const TransferRecord run = runAll();
  // All three tables are visited. Only the first declared, 甲/A, copies the three records, and the
  // ranges it consumes leave nothing for B or 乙/A.
  ASSERT_EQ(run.tables.size(), 3);
  EXPECT_EQ(run.tables[0].connection + "/" + run.tables[0].table, QStringLiteral("甲/A"));
  EXPECT_EQ(run.tables[0].inserted, 3);
  EXPECT_EQ(run.tables[1].inserted + run.tables[2].inserted, 0);
}

// Two catalogs feed two tables of one connection, but the command names only kNews.
TEST_F(TransferFixture, TransferCatalogLeavesOtherCatalogsPending) {
  addCatalog(QStringLiteral("体育新闻"));
  const QString db = sqliteTarget("site.db", {"create table News (t text)", "create table Sport (t text)"});
  addConnection("site", db);
  category("site", "Sport", "t", QStringLiteral("体育新闻"), QStringLiteral("标题"));
  category("site", "News", "t", kNews, QStringLiteral("标题"));
  addRecords(kNews, 1, 2);
  addRecords(QStringLiteral("体育新闻"), 1, 3);
  pending(kNews, 1, 2);
  pending(QStringLiteral("体育新闻"), 1, 3);

  // The events show only the News table. 体育新闻 keeps its range "1-3" until the runAll below copies
  // its 3 records.
  const TransferRecord run = runCatalog(kNews);
  EXPECT_EQ(run.events, (QStringList{QStringLiteral("start 新闻"), QStringLiteral("table site/News<-新闻"),
                                     QStringLiteral("finish 新闻")}));
  EXPECT_EQ(rows(db, "select count(*) from News"), QStringList{"2"});
  EXPECT_EQ(rows(db, "select count(*) from Sport"), QStringList{"0"});
  EXPECT_EQ(pendingKeys(QStringLiteral("体育新闻")), QStringList{"1-3"});

  EXPECT_EQ(runAll().inserted(), 3);
  EXPECT_EQ(rows(db, "select count(*) from Sport"), QStringList{"3"});
}

// Rules are checked in order and each match overwrites the value, so the last matching rule wins.
// A record matching no rule leaves NULL.
TEST_F(TransferFixture, ScriptRulesCompareAsValuesAndTheLastMatchWins) {
  const QString db = sqliteTarget("site.db", {"create table T (id integer, kind text, ten text, day text)"});
  addConnection("site", db);
  category("site", "T", "id", kNews, QStringLiteral("编号"));
  script("site", "T", "kind",
         {{QStringLiteral("类别"), QStringLiteral("国内新闻"), "first"},
          {QStringLiteral("类别"), QStringLiteral("国内新闻"), "second"},
          {QStringLiteral("类别"), QStringLiteral("国际新闻"), "abroad"},
          {QStringLiteral("类别"), "TECH", "upper"},
          {QStringLiteral("类别"), "", "empty"}});
  // Numbers and dates compare as values of the column's type, not as text.
  script("site", "T", "ten", {{QStringLiteral("编号"), "10.0", "ten"}, {QStringLiteral("编号"), "x", "never"}});
  // The condition includes a time, yet it matches record 11, because it is compared as a value of
  // 日期's type.
  script("site", "T", "day", {{QStringLiteral("日期"), "2026-12-12 00:00:00", "day"}});
  // Ids 9 to 14 give two full turns of the three 类别 values before records 12 to 14 are overwritten
  // below.
  addRecords(kNews, 9, 14);
  // The lowercase text does not match the "TECH" rule, so the comparison is case-sensitive.
  setField(kNews, 12, "type", "tech");
  setField(kNews, 13, "type", QVariant());
  // Record 13 becomes NULL and record 14 the empty text. Only 14 matches the rule whose condition
  // is "".
  setField(kNews, 14, "type", "");
  pending(kNews, 9, 14);

  const TransferRecord run = runAll();
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
  EXPECT_EQ(rows(db, "select id, kind, ten, day from T order by id"),
            (QStringList{"9|second|<null>|<null>",  // 国内新闻: both rules match, the later one wins
                         "10|abroad|ten|<null>",    // 国际新闻; 10 equals 10.0
                         "11|<null>|<null>|day",    // 科技新闻 matches nothing: NULL; getdate 2026-12-12
                         "12|<null>|<null>|<null>", // "tech" is not "TECH"
                         "13|<null>|<null>|<null>", // a NULL value equals no condition, not even ""
                         "14|empty|<null>|<null>"}));
}

// A catalog table may have columns of its own: a field of Catalog.ini that names one is
// copied like a standard column, and a script rule compares it as its declared type.
TEST_F(TransferFixture, ColumnsOnlyTheCatalogTableHasAreCopiedByTheirFieldNames) {
  // The target has an author column and a long column, neither of them a standard store field.
  const QString db = sqliteTarget("site.db", {"create table T (id integer, author text, long text)"});
  QSqlQuery q(store());
  // Adds two columns straight to the store table 新闻 through the test's store connection, before
  // any records exist.
  ASSERT_TRUE(q.exec(QStringLiteral("alter table \"新闻\" add column \"Author\" varchar(20)")));
  ASSERT_TRUE(q.exec(QStringLiteral("alter table \"新闻\" add column \"字数\" integer")));
  ProfileFile catalogIni(paths().configuration(QStringLiteral("Catalog.ini")));
  // The column is named without regard to case, as the store names columns.
  ASSERT_TRUE(catalogIni.writeString(QStringLiteral("新闻Fields"), QStringLiteral("作者"), QStringLiteral("author")));
  // 字数 maps to a column of the same name, declared integer above.
  ASSERT_TRUE(catalogIni.writeString(QStringLiteral("新闻Fields"), QStringLiteral("字数"), QStringLiteral("字数")));
  addRecords(kNews, 1, 3);
  setField(kNews, 1, "Author", QStringLiteral("O'Brien"));
  setField(kNews, 1, QStringLiteral("字数"), 1200);
  setField(kNews, 2, QStringLiteral("字数"), 800);
  addConnection("site", db);
  category("site", "T", "id", kNews, QStringLiteral("编号"));
  category("site", "T", "author", kNews, QStringLiteral("作者"));
  // "1200.0" matches record 1's integer 1200 because the comparison uses the integer type. Record
  // 2 with 800 and record 3 with no value get NULL.
  script("site", "T", "long", {{QStringLiteral("字数"), "1200.0", "long"}});
  pending(kNews, 1, 3);

  const TransferRecord run = runAll();
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
  EXPECT_EQ(rows(db, "select id, author, long from T order by id"),
            (QStringList{"1|O'Brien|long", "2|<null>|<null>", "3|<null>|<null>"}));
}

// No usable connection list: the command asks whether to create one, and the records stay pending.
TEST_F(TransferFixture, WithoutConnectionTheUserIsAskedToCreateOne) {
  addRecords(kNews, 1, 2);
  pending(kNews, 1, 2);
  // Runs first with no datacon.ini at all, then with one whose ConnectionFiles section is empty.
  // The expectations below hold for both.
  for (const bool withEmptyList : {false, true}) {
    if (withEmptyList) writeFileBytes(paths().datacon("datacon.ini"), "[ConnectionFiles]\r\n");
    // Both answers are tried. mapdeskRequested follows the answer, and no table is visited either
    // way.
    for (const bool yes : {true, false}) {
      TransferCommand command(paths());
      // The question's text is the windows' (TransferWindowsTest checks the box); the engine
      // asks once, on the GUI thread.
      QList<QThread*> asked;
      // Records the thread each call runs on. The comparison below checks the question was asked
      // exactly once, on the application's thread.
      command.setConfirmCreateConnection([&] {
        asked << QThread::currentThread();
        return yes;
      });
      TransferRecord record;
      record.attach(command);
      command.transferAll();
      ASSERT_TRUE(waitUntilDone(command));
      EXPECT_EQ(asked, QList<QThread*>{qApp->thread()});
      EXPECT_TRUE(record.noConnection);
      EXPECT_EQ(record.mapdeskRequested, yes);
      EXPECT_TRUE(record.tables.isEmpty());
    }
  }
  // After four commands, the range and the record state are unchanged.
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-2"});
  EXPECT_EQ(stateOf(kNews, 1), StoreSchema::stateText(RecordState::Collected));
}

// The store file is deleted, but no range is pending. The command ends without a failure and
// visits the table with zero inserts.
TEST_F(TransferFixture, NoRangeMeansNothingHappensNotEvenInTheStore) {
  addConnection("site", sqliteTarget("site.db", {"create table T (t text)"}));
  category("site", "T", "t", kNews, QStringLiteral("标题"));
  ASSERT_TRUE(QFile::remove(paths().store()));
  const TransferRecord run = runAll();
  EXPECT_TRUE(run.commandFailures.isEmpty());
  EXPECT_TRUE(run.errors.isEmpty());
  ASSERT_EQ(run.tables.size(), 1);
  EXPECT_EQ(run.tables[0].inserted, 0);
  EXPECT_FALSE(run.tables[0].errorFlag);
  // -1 shows that no record count was ever set.
  EXPECT_EQ(run.maximum, -1);
}

// The connection is listed, but its association file has no connection string yet.
TEST_F(TransferFixture, MissingConnectionStringKeepsTheRecordsPendingWithOneLine) {
  ConnectionList(paths().file("Datacon")).add("site");
  category("site", "T", "t", kNews, QStringLiteral("标题"));
  category("site", "U", "t", kNews, QStringLiteral("标题"));
  addRecords(kNews, 1, 3);
  // Record 2's title is NULL. The rerun below still copies it and marks it Transferred.
  setField(kNews, 2, "title", QVariant());
  pending(kNews, 1, 3);

  const TransferRecord run = runAll();
  // One line for the connection, naming it and its file, not one per record or table.
  ASSERT_EQ(run.errors.size(), 1) << run.errors.join("\n").toStdString();
  // The line ends with eleven spaces and the log timestamp of the fixture clock kClock.
  const QString stamp = QString(11, u' ') + TransferTexts::logTimestamp(kClock);
  EXPECT_TRUE(run.errors[0].startsWith(QStringLiteral("数据库联系 \"site\"（site.qdt）无法使用")))
      << run.errors[0].toStdString();
  EXPECT_TRUE(run.errors[0].endsWith(stamp)) << run.errors[0].toStdString();
  EXPECT_TRUE(run.errors[0].contains("Provider")) << run.errors[0].toStdString();
  // Both T and U are reported. The first carries the error flag with zero failed records, since no
  // record was tried.
  ASSERT_EQ(run.tables.size(), 2);
  EXPECT_TRUE(run.tables[0].errorFlag);
  EXPECT_EQ(run.tables[0].failed, 0);
  EXPECT_EQ(run.inserted(), 0);
  // Nothing was copied, so nothing left the pending set.
  for (int id = 1; id <= 3; ++id)
    EXPECT_EQ(stateOf(kNews, id), StoreSchema::stateText(RecordState::Collected)) << id;
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-3"});

  // Once the connection has its string, the next transfer copies them.
  const QString db = sqliteTarget("site.db", {"create table T (t text)", "create table U (t text)"});
  // Writes the SQLite path into the association file, so the next command can open the connection.
  ASSERT_TRUE(TWriteIni(ConnectionList(paths().file("Datacon")).associationFile("site")).writeConnectionString(db));
  const TransferRecord again = runAll();
  EXPECT_TRUE(again.errors.isEmpty()) << again.errors.join("\n").toStdString();
  EXPECT_EQ(rows(db, "select count(*) from T"), QStringList{"3"});
  EXPECT_EQ(stateOf(kNews, 2), StoreSchema::stateText(RecordState::Transferred));
  EXPECT_TRUE(pendingKeys(kNews).isEmpty());
}

// A field of Catalog.ini the catalog does not know is the association's fault, not a
// record's: the table copies nothing, says so once, and its records wait.
TEST_F(TransferFixture, CatalogFieldUnknownToTheCatalogKeepsTheTablePending) {
  // T maps "t" to 作者, and S, whose relation entry is pointed below at 体育新闻, has a script rule on
  // 作者.
  const QString db = sqliteTarget("site.db", {"create table T (t text, k text)", "create table S (k text)"});
  addConnection("site", db);
  category("site", "T", "t", kNews, QStringLiteral("作者"));
  script("site", "S", "k", {{QStringLiteral("作者"), "x", "y"}});
  addCatalog(QStringLiteral("体育新闻"));
  ProfileFile(ConnectionList(paths().file("Datacon")).associationFile("site"))
      .writeString("ConnRelation", "S", QStringLiteral("体育新闻"));
  addRecords(kNews, 1, 2);
  addRecords(QStringLiteral("体育新闻"), 1, 1);
  pending(kNews, 1, 2);
  pending(QStringLiteral("体育新闻"), 1, 1);
  const TransferRecord run = runAll();
  // One line per table. T's line names its column and table, and S's line names the field.
  ASSERT_EQ(run.errors.size(), 2) << run.errors.join("\n").toStdString();
  EXPECT_TRUE(run.errors[0].contains("\"t\"")) << run.errors[0].toStdString();
  EXPECT_TRUE(run.errors[0].contains("\"T\"")) << run.errors[0].toStdString();
  EXPECT_TRUE(run.errors[1].contains(QStringLiteral("作者"))) << run.errors[1].toStdString();
  EXPECT_EQ(run.inserted(), 0);
  // Both catalogs keep their ranges and their records stay Collected.
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-2"});
  EXPECT_EQ(pendingKeys(QStringLiteral("体育新闻")), QStringList{"1-1"});
  EXPECT_EQ(stateOf(kNews, 1), StoreSchema::stateText(RecordState::Collected));
}

TEST_F(TransferFixture, WrongLoginIsLoggedOnceWithoutThePassword) {
  QString db = postgresTarget({});
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  // Replaces the user in the connection string with an unknown one and adds a password. The single
  // error must name the user and site.qdt but not the password.
  db.replace(QStringLiteral("User ID=vorn"), QStringLiteral("User ID=vorn_nobody;Password=Pw-s3cret-77"));
  addConnection("site", db);
  category("site", "T", "t", kNews, QStringLiteral("标题"));
  addRecords(kNews, 1, 2);
  pending(kNews, 1, 2);
  const TransferRecord run = runAll();
  ASSERT_EQ(run.errors.size(), 1) << run.errors.join("\n").toStdString();
  EXPECT_FALSE(run.errors[0].contains(QStringLiteral("s3cret"))) << run.errors[0].toStdString();
  EXPECT_TRUE(run.errors[0].contains(QStringLiteral("vorn_nobody"))) << run.errors[0].toStdString();
  EXPECT_TRUE(run.errors[0].contains(QStringLiteral("site.qdt"))) << run.errors[0].toStdString();
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-2"});
  EXPECT_EQ(stateOf(kNews, 2), StoreSchema::stateText(RecordState::Collected));
}

// A field listed twice is refused by the target before any record: the table says so once
// and its records wait for the association to be mended.
TEST_F(TransferFixture, FieldWithTwoEntriesKeepsTheRecordsPendingWithOneLine) {
  // The category and the constant below both target column title.
  const QString db = postgresTarget({"drop table if exists twice", "create table twice (title text)"});
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  addConnection("site", db);
  category("site", "twice", "title", kNews, QStringLiteral("标题"));
  constant("site", "twice", "title", "fixed");
  addRecords(kNews, 1, 4);
  pending(kNews, 1, 4);
  const TransferRecord run = runAll();
  // PostgreSQL refuses the insert. One error names the table, no row arrives, and all four records
  // stay pending.
  ASSERT_EQ(run.errors.size(), 1) << run.errors.join("\n").toStdString();
  EXPECT_TRUE(run.errors[0].contains(QStringLiteral("\"twice\""))) << run.errors[0].toStdString();
  EXPECT_EQ(rows(db, "select count(*) from twice"), QStringList{"0"});
  EXPECT_EQ(stateOf(kNews, 4), StoreSchema::stateText(RecordState::Collected));
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-4"});
}

// C is fed by kNews only through its relation entry and constants, yet each record still produces
// one row.
TEST_F(TransferFixture, TableWithoutCategoryFieldsStartsWithItsConstants) {
  const QString db = sqliteTarget("site.db", {"create table C (a text, b text)", "create table E (a text)"});
  addConnection("site", db);
  // Relation entries without a field in their relation sections.
  ProfileFile ini(ConnectionList(paths().file("Datacon")).associationFile("site"));
  // Without this entry, C would have no relation to kNews, because constants alone give none.
  ASSERT_TRUE(ini.writeString("ConnRelation", "C", kNews));
  constant("site", "C", "a", "");
  constant("site", "C", "b", "x");
  addRecords(kNews, 1, 2);
  pending(kNews, 1, 2);
  EXPECT_EQ(runAll().inserted(), 2);
  // "<>" is the empty text, not NULL.
  EXPECT_EQ(rows(db, "select a, b from C"), (QStringList{"|x", "|x"}));

  // A table with no field at all is skipped with one line, and the ranges wait for it.
  ASSERT_TRUE(ini.writeString("ConnRelation", "C", QStringLiteral("无")));
  // C is pointed at 无, so only E is related to kNews, and E has neither fields nor constants.
  ASSERT_TRUE(ini.writeString("ConnRelation", "E", kNews));
  // The first run cleared the range, so it is written again for the second run.
  pending(kNews, 1, 2);
  const TransferRecord run = runAll();
  ASSERT_EQ(run.errors.size(), 1);
  EXPECT_TRUE(run.errors[0].contains("\"E\"")) << run.errors[0].toStdString();
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-2"});
}

// A malformed key in one catalog's pending list stops the command before any table is copied,
// including the other connection's.
TEST_F(TransferFixture, UnreadableRangeEndsTheWholeCommand) {
  addCatalog(QStringLiteral("体育新闻"));
  const QString db = sqliteTarget("site.db", {"create table News (t text)", "create table Sport (t text)"});
  addConnection("a", db);
  addConnection("b", db);
  category("a", "News", "t", kNews, QStringLiteral("标题"));
  category("b", "Sport", "t", QStringLiteral("体育新闻"), QStringLiteral("标题"));
  addRecords(kNews, 1, 5);
  addRecords(QStringLiteral("体育新闻"), 1, 2);
  pending(kNews, 1, 2);
  // Writes the key "3-x" straight into _InsertRecords.qdt under kNews, next to the well-formed key
  // "1-2".
  ProfileFile(paths().datacon("_InsertRecords.qdt")).writeString(kNews, "3-x", "");
  pending(QStringLiteral("体育新闻"), 1, 2);

  const TransferRecord run = runAll();
  // One failure names the bad key, and the events still end with "finish all".
  ASSERT_EQ(run.commandFailures.size(), 1);
  EXPECT_TRUE(run.commandFailures[0].contains("3-x")) << run.commandFailures[0].toStdString();
  EXPECT_EQ(run.events.last(), "finish all");
  // Every key is read before anything changes: nothing is marked or copied, the ranges wait
  // but the key that names no records, and the next connection did not run.
  EXPECT_EQ(stateOf(kNews, 1), StoreSchema::stateText(RecordState::Collected));
  EXPECT_EQ(stateOf(kNews, 3), StoreSchema::stateText(RecordState::Collected));
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-2"});
  EXPECT_EQ(pendingKeys(QStringLiteral("体育新闻")), QStringList{"1-2"});
  // News got nothing, so the first connection never started inserting.
  EXPECT_EQ(rows(db, "select count(*) from News"), QStringList{"0"});
}

// A pending range with no store file makes the command fail with the store file's name.
TEST_F(TransferFixture, MissingStoreEndsTheCommandWithItsName) {
  addConnection("site", sqliteTarget("site.db", {"create table T (t text)"}));
  category("site", "T", "t", kNews, QStringLiteral("标题"));
  pending(kNews, 1, 2);
  ASSERT_TRUE(QFile::remove(paths().store()));
  const TransferRecord run = runAll();
  ASSERT_EQ(run.commandFailures.size(), 1);
  EXPECT_TRUE(run.commandFailures[0].contains("tremcollection.dat")) << run.commandFailures[0].toStdString();
}

// Asks for a second command from inside the first command's first RowInserted event.
TEST_F(TransferFixture, CommandAskedForDuringATransferWaitsForIt) {
  addConnection("site", sqliteTarget("site.db", {"create table T (t text)"}));
  category("site", "T", "t", kNews, QStringLiteral("标题"));
  addRecords(kNews, 1, 3);
  pending(kNews, 1, 2);

  TransferCommand command(paths());
  TransferRecord record;
  record.attach(command);
  bool asked = false;
  onEvent(&command, TransferEvent::Kind::RowInserted, [&](const TransferEvent&) {
    if (asked) return;
    asked = true;
    // As a command of the agent arriving while the transfer runs.
    pending(kNews, 3, 3);
    // The request arrives while the command is running, so it is queued and isRunning is still
    // true.
    command.transferCatalog(kNews);
    EXPECT_TRUE(command.isRunning());
  });
  command.transferAll();
  ASSERT_TRUE(waitUntilDone(command));
  // The second run starts only after the first has finished.
  EXPECT_EQ(record.events,
            (QStringList{"start all", QStringLiteral("table site/T<-新闻"), "finish all", QStringLiteral("start 新闻"),
                         QStringLiteral("table site/T<-新闻"), QStringLiteral("finish 新闻")}));
  // Two records come from the first run and record 3 from the queued one.
  EXPECT_EQ(record.inserted(), 3);
  EXPECT_FALSE(command.isRunning());
}

// The fixture tables have names with quotes, a statement terminator and spaces. The keep table
// must survive.
TEST_F(TransferFixture, NamesFromTheFilesCannotChangeTheStatement) {
  const QString db = sqliteTarget(
      "site.db", {"create table keep (x)", "create table q (a)", "create table \"\"\"q\"\"\" (a)",
                  "create table \"x\"\"); drop table keep; --\" (\"a\"\"b\" text, \"c d\" text, \"标 题\" text)"});
  addConnection("site", db);
  const QString evil = QStringLiteral("x\"); drop table keep; --");
  category("site", evil, "a\"b", kNews, QStringLiteral("标题"));
  category("site", evil, "c d", kNews, QStringLiteral("内容"));
  constant("site", evil, QStringLiteral("标 题"), "k");
  // A name that already looks quoted is still one name: the table called "q" with its quotes.
  addCatalog(QStringLiteral("体育新闻"));
  // This string names the table whose name includes the quotes, which is a different table from q.
  category("site", "\"q\"", "a", QStringLiteral("体育新闻"), QStringLiteral("标题"));
  addRecords(kNews, 1, 2);
  pending(kNews, 1, 2);
  addRecords(QStringLiteral("体育新闻"), 5, 5);
  pending(QStringLiteral("体育新闻"), 5, 5);

  const TransferRecord run = runAll();
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
  EXPECT_EQ(rows(db, QStringLiteral("select \"a\"\"b\", \"c d\", \"标 题\" from \"x\"\"); drop table keep; --\"")),
            (QStringList{"t1|<p>c1</p>|k", "t2|<p>c2</p>|k"}));
  // keep still exists and is empty, q is empty, and the quoted table holds record 5's title.
  EXPECT_EQ(rows(db, "select count(*) from keep"), QStringList{"0"});
  EXPECT_EQ(rows(db, "select count(*) from q"), QStringList{"0"});
  EXPECT_EQ(rows(db, "select a from \"\"\"q\"\"\""), QStringList{"t5"});
}

} // namespace
