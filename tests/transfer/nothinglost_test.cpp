// Nothing collected is lost on the way into the user's database: a record leaves the pending
// set only once the target has it or refused it for a reason of its own, a killed transfer
// is completed by the next one, and no message shows a password.
#include "agent/transfer/transferwindows.h"
#include "agent/transfer/uerrlog.h"
#include "shared/acceptinsertsettings.h"
#include "store/storeschema.h"
#include "tests/transfer/transferfixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>

namespace {

const QString kNews = QStringLiteral("新闻");

// Target and BatchRows.
using Setup = std::tuple<const char*, int>;

class NothingLostTest : public TransferFixture, public ::testing::WithParamInterface<Setup> {
protected:
  [[nodiscard]] bool postgres() const { return QString(std::get<0>(GetParam())) == u"postgresql"; }
  [[nodiscard]] int batchRows() const { return std::get<1>(GetParam()); }
  // A table K (id, t) on the target, with a name of its own per test; statements extra run
  // after it is made.
  QString target(const QString& table, const QStringList& extra = {}) {
    QStringList ddl = {QStringLiteral("drop table if exists %1").arg(table),
                       QStringLiteral("create table %1 (id integer, t text check (t <> 'bad'))").arg(table)};
    ddl << extra;
    if (postgres()) return postgresTarget(ddl);
    return sqliteTarget(table + QStringLiteral(".db"), ddl);
  }
  void associate(const QString& db, const QString& table) {
    addConnection("site", db);
    category("site", table, "id", kNews, QStringLiteral("编号"));
    category("site", table, "t", kNews, QStringLiteral("标题"));
    ASSERT_TRUE(AcceptInsertSettings(paths()).setBatchRows(batchRows()));
  }
};

std::string setupName(const ::testing::TestParamInfo<Setup>& info) {
  return std::string(std::get<0>(info.param)) + "_BatchRows" + std::to_string(std::get<1>(info.param));
}

// One record the target refuses fails alone and is logged alone, also inside a batch; every
// other record arrives once, and all leave the pending set.
TEST_P(NothingLostTest, RefusedRecordFailsAlone) {
  const QString table = QStringLiteral("alone_%1").arg(batchRows());
  const QString db = target(table);
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  associate(db, table);
  addRecords(kNews, 1, 120);
  setField(kNews, 37, "title", "bad");
  pending(kNews, 1, 60);
  pending(kNews, 61, 120);

  const TransferRecord run = runAll();
  ASSERT_EQ(run.errors.size(), 1) << run.errors.join("\n").toStdString();
  EXPECT_TRUE(run.errors[0].startsWith(QStringLiteral("插入  \"bad\"  错误：   "))) << run.errors[0].toStdString();
  ASSERT_EQ(run.tables.size(), 1);
  EXPECT_EQ(run.tables[0].inserted, 119);
  EXPECT_EQ(run.tables[0].failed, 1);
  EXPECT_EQ(run.line2, QStringLiteral("共有120条纪录,正在更新第120条"));
  QStringList expected;
  for (int id = 1; id <= 120; ++id)
    if (id != 37) expected << QString::number(id);
  EXPECT_EQ(rows(db, QStringLiteral("select id from %1 order by id").arg(table)), expected);
  for (const int id : {1, 37, 120})
    EXPECT_EQ(stateOf(kNews, id), StoreSchema::stateText(RecordState::Transferred)) << id;
  EXPECT_TRUE(pendingKeys(kNews).isEmpty());
}

// kill -9 of the transfer at several moments, each time followed by a new transfer that is
// killed in its turn, and a last one left to finish: the target then holds every record, at
// most the record (BatchRows 1) or batch in flight at each kill twice, and nothing is pending.
TEST_P(NothingLostTest, KilledTransfersAreCompletedByTheNextOne) {
  const QString table = QStringLiteral("killed_%1").arg(batchRows());
  constexpr int kRecords = 300;
  // Each insert costs the target some time, so a kill finds the transfer at work.
  const QStringList slow =
      postgres() ? QStringList{QStringLiteral("create or replace function vorn_slow() returns trigger language plpgsql "
                                              "as $$ begin perform pg_sleep(0.002); return new; end $$"),
                               QStringLiteral("create trigger slow before insert on %1 for each row execute function "
                                              "vorn_slow()")
                                   .arg(table)}
                 : QStringList{"create table burn (x integer)",
                               "insert into burn with recursive c(x) as (select 1 union all select x + 1 from c "
                               "where x < 250) select x from c",
                               QStringLiteral("create trigger slow after insert on %1 begin "
                                              "select count(*) from burn a, burn b where a.x + b.x < 0; end")
                                   .arg(table)};
  const QString db = target(table, slow);
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  associate(db, table);
  addRecords(kNews, 1, kRecords);
  pending(kNews, 1, 100);
  pending(kNews, 101, 200);
  pending(kNews, 201, kRecords);

  auto copied = [&] { return rows(db, QStringLiteral("select count(*) from %1").arg(table)).value(0).toInt(); };
  // Kill points: as soon as it starts, after the first record, inside each range, near the end.
  int kills = 0;
  for (const int at : {0, 1, 40, 150, 230, 295}) {
    QProcess child;
    child.start(QStringLiteral(VORN_VORNCTL), {"--install", m_install.dir(), "transfer", "--all"});
    ASSERT_TRUE(child.waitForStarted());
    while (child.state() == QProcess::Running && copied() < at)
      QTest::qWait(2);
    if (child.state() == QProcess::Running) {
      child.kill();
      ++kills;
    }
    child.waitForFinished();
  }
  EXPECT_GE(kills, 4) << "the transfer ran too fast to be killed";

  const CtlResult last = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(last.exitCode, 0) << last.err.toStdString();
  EXPECT_TRUE(last.out.endsWith(QStringLiteral("pending 0\n"))) << last.out.toStdString();

  const QStringList perId = rows(db, QStringLiteral("select id, count(*) from %1 group by id order by id").arg(table));
  ASSERT_EQ(perId.size(), kRecords) << "records lost";
  int extra = 0;
  for (const QString& r : perId)
    extra += r.section(u'|', 1).toInt() - 1;
  EXPECT_LE(extra, kills * batchRows()) << "more copied twice than the records in flight";
  if (batchRows() == 1)
    for (const QString& r : perId)
      EXPECT_LE(r.section(u'|', 1).toInt(), 2) << r.toStdString();
  EXPECT_TRUE(pendingKeys(kNews).isEmpty());
  for (const int id : {1, 100, 101, 250, kRecords})
    EXPECT_EQ(stateOf(kNews, id), StoreSchema::stateText(RecordState::Transferred)) << id;
  // Every record shows that it was transferred, whichever run copied it.
  EXPECT_EQ(countByState(kNews),
            (QStringList{StoreSchema::stateText(RecordState::Transferred) + u'|' + QString::number(kRecords)}));
}

INSTANTIATE_TEST_SUITE_P(Targets, NothingLostTest,
                         ::testing::Combine(::testing::Values("sqlite", "postgresql"), ::testing::Values(1, 50)),
                         setupName);

// A target that cannot be used keeps every record pending with one line for the connection:
// a server on a closed port, and an SQLite file in a folder that does not exist.
TEST_F(TransferFixture, UnreachableTargetKeepsEveryRecordPending) {
  const std::vector<std::pair<const char*, QString>> cases = {
      {"closed port", QStringLiteral("Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x;User ID=vorn")},
      {"no such folder", QStringLiteral("Provider=SQLite;Data Source=") + m_targets.filePath("missing/site.db")},
  };
  addRecords(kNews, 1, 4);
  pending(kNews, 1, 4);
  addConnection("site", QString());
  category("site", "T", "t", kNews, QStringLiteral("标题"));
  category("site", "U", "t", kNews, QStringLiteral("标题"));
  for (const auto& [name, text] : cases) {
    ASSERT_TRUE(TWriteIni(ConnectionList(paths().file("Datacon")).associationFile("site")).writeConnectionString(text));
    const TransferRecord run = runAll();
    ASSERT_EQ(run.errors.size(), 1) << name << run.errors.join("\n").toStdString();
    EXPECT_TRUE(run.errors[0].contains(QStringLiteral("site.qdt"))) << run.errors[0].toStdString();
    EXPECT_EQ(run.inserted(), 0) << name;
    EXPECT_EQ(pendingKeys(kNews), QStringList{"1-4"}) << name;
    for (int id = 1; id <= 4; ++id)
      EXPECT_EQ(stateOf(kNews, id), StoreSchema::stateText(RecordState::Collected)) << name << id;
  }
}

// The server drops the connection in the middle of a table: what was committed is marked,
// the rest waits with one line, and the next transfer copies it without a second copy.
TEST_F(TransferFixture, DroppedConnectionLeavesTheRestPending) {
  const QString db =
      postgresTarget({"drop table if exists dropped", "create table dropped (id integer, t text, pid integer)",
                      "create or replace function vorn_slow() returns trigger language plpgsql as "
                      "$$ begin perform pg_sleep(0.005); return new; end $$",
                      "create trigger slow before insert on dropped for each row execute function vorn_slow()"});
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  addConnection("site", db);
  category("site", "dropped", "id", kNews, QStringLiteral("编号"));
  category("site", "dropped", "t", kNews, QStringLiteral("标题"));
  script("site", "dropped", "pid", {{QStringLiteral("编号"), "0", "0"}});
  addRecords(kNews, 1, 80);
  pending(kNews, 1, 80);

  TransferCommand command(paths());
  command.setClock([] { return kClock; });
  TransferRecord record;
  record.attach(command);
  bool dropped = false;
  onEvent(&command, TransferEvent::Kind::RowInserted, [&](const TransferEvent& e) {
    if (dropped || e.index < 20) return;
    dropped = true;
    // The transfer's connection: the other one that has written into the table. Tests that
    // run alongside share the database, and keep theirs.
    rows(db, "select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid() "
             "and datname = current_database() and query ilike '%dropped%'");
  });
  command.transferAll();
  ASSERT_TRUE(waitUntilDone(command));
  ASSERT_TRUE(dropped);
  ASSERT_EQ(record.errors.size(), 1) << record.errors.join("\n").toStdString();
  EXPECT_TRUE(record.errors[0].contains(QStringLiteral("site.qdt"))) << record.errors[0].toStdString();
  const int first = rows(db, "select count(*) from dropped").value(0).toInt();
  EXPECT_LT(first, 80);
  EXPECT_EQ(record.inserted(), first);
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-80"});
  // The records in the target show so while their range waits; the rest wait.
  EXPECT_EQ(countByState(kNews),
            (QStringList{StoreSchema::stateText(RecordState::Transferred) + u'|' + QString::number(first),
                         StoreSchema::stateText(RecordState::Collected) + u'|' + QString::number(80 - first)}));

  const TransferRecord again = runAll();
  EXPECT_TRUE(again.errors.isEmpty()) << again.errors.join("\n").toStdString();
  EXPECT_EQ(again.inserted(), 80 - first);
  EXPECT_EQ(rows(db, "select count(*), count(distinct id) from dropped"), QStringList{"80|80"});
  EXPECT_TRUE(pendingKeys(kNews).isEmpty());
  EXPECT_EQ(countByState(kNews),
            (QStringList{StoreSchema::stateText(RecordState::Transferred) + QStringLiteral("|80")}));
}

// Connection strings whose password a careless parser would show: the password's text is in
// no line of stderr or stdout of vornctl, no line of the error-log window, the log saved from
// it, or any file of the install tree but the association file that holds the string.
TEST_F(TransferFixture, NoMessageShowsThePasswordWhateverTheStringsShape) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"Pw-open-brace-491",
       "Provider=PostgreSQL;Server={127.0.0.1;Port=1;Database=x;User ID=vorn;Password=Pw-open-brace-491"},
      {"Pw-typo-582", "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x;User ID=vorn;Passwort=Pw-typo-582"},
      {"Pw-semicolon-613", "Provider=PostgreSQL;Server=127.0.0.1 Password=Pw-semicolon-613;Database=x"},
      {"Pw-quote-704", "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x;Pwd=\"Pw-quote-704"},
      {"Pw-host-815", "Provider=PostgreSQL;Server=no-such-host.invalid;Database=x;User ID=Pw-host-815 pwd=Pw-host-815"},
  };
  addRecords(kNews, 1, 3);
  int n = 0;
  for (const auto& [password, text] : cases) {
    const QString connection = QStringLiteral("site%1").arg(++n);
    addConnection(connection, text);
    category(connection, "T", "t", kNews, QStringLiteral("标题"));
  }
  pending(kNews, 1, 3);

  TransferCommand command(paths());
  TransferWindows windows(&command, paths());
  command.transferAll();
  ASSERT_TRUE(waitUntilDone(command));
  const QString saved = m_targets.filePath("errors.log");
  ASSERT_TRUE(windows.errorLog()->saveToFile(saved));
  const QStringList lines = windows.errorLog()->lines();
  // Only the first connection's table is fed; one line names it and its file.
  ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("site1.qdt"))) << lines[0].toStdString();

  // Each string alone, through vornctl, so every shape reaches the driver.
  QString printed;
  for (int i = 1; i <= int(cases.size()); ++i) {
    ProfileFile ini(paths().datacon("datacon.ini"));
    for (int j = 1; j <= int(cases.size()); ++j)
      ASSERT_TRUE(ini.deleteKey("ConnectionFiles", QStringLiteral("site%1").arg(j)));
    ASSERT_TRUE(ini.writeString("ConnectionFiles", QStringLiteral("site%1").arg(i), ""));
    const CtlResult r = vornctl(m_install.dir(), {"--all"});
    EXPECT_EQ(r.exitCode, 1) << cases[i - 1].second.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("site%1.qdt").arg(i))) << r.err.toStdString();
    printed += r.out + r.err;
  }

  QStringList files;
  for (QDirIterator it(m_install.dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString f = it.next();
    if (!f.endsWith(QStringLiteral(".qdt")) || f.endsWith(QStringLiteral("_InsertRecords.qdt"))) files << f;
  }
  files << saved;
  for (const auto& [password, text] : cases) {
    EXPECT_FALSE(printed.contains(password)) << password.toStdString() << "\n" << printed.toStdString();
    EXPECT_FALSE(lines.join("\n").contains(password)) << password.toStdString();
    for (const QString& f : files)
      EXPECT_FALSE(readFileBytes(f).contains(password.toUtf8())) << f.toStdString() << " " << password.toStdString();
  }
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-3"});
}

// A server that asks for a password: a wrong one is refused with one line that names the
// connection and shows no password; the right one copies everything that waited.
TEST_F(TransferFixture, WrongPasswordKeepsTheRecordsForTheRightOne) {
  const QString base = qEnvironmentVariable("VORN_TEST_PG_PASSWORD");
  const QString password = qEnvironmentVariable("VORN_TEST_PG_PASSWORD_SECRET");
  if (base.isEmpty() || password.isEmpty())
    GTEST_SKIP() << "VORN_TEST_PG_PASSWORD is not set (a server role that logs in with a password)";
  const QString wrong = QStringLiteral("Wr0ng-") + password;
  addConnection("site", base + QStringLiteral(";Password=") + wrong);
  category("site", "pw_target", "t", kNews, QStringLiteral("标题"));
  addRecords(kNews, 1, 3);
  pending(kNews, 1, 3);
  {
    QString error;
    QSqlDatabase admin = ConnectionString::open(base + QStringLiteral(";Password=") + password, "pw-admin", &error);
    ASSERT_TRUE(admin.isOpen()) << error.toStdString();
    QSqlQuery q(admin);
    ASSERT_TRUE(q.exec("drop table if exists pw_target"));
    ASSERT_TRUE(q.exec("create table pw_target (t text)"));
    admin.close();
  }
  QSqlDatabase::removeDatabase("pw-admin");

  const CtlResult r = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_EQ(r.err.count(QStringLiteral("无法使用")), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("site.qdt"))) << r.err.toStdString();
  EXPECT_FALSE((r.out + r.err).contains(wrong)) << r.err.toStdString();
  EXPECT_FALSE((r.out + r.err).contains(password)) << r.err.toStdString();
  EXPECT_EQ(pendingKeys(kNews), QStringList{"1-3"});

  const QString right = base + QStringLiteral(";Password=") + password;
  ASSERT_TRUE(TWriteIni(ConnectionList(paths().file("Datacon")).associationFile("site")).writeConnectionString(right));
  const CtlResult ok = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
  EXPECT_EQ(rows(right, "select count(*) from pw_target"), QStringList{"3"});
}

} // namespace
