#include "tests/store/storebackend.h"
#include "tests/store/storefixture.h"

#include "store/collectionstore.h"
#include "store/localrecords.h"
#include "store/recordstore.h"
#include "store/runjournal.h"
#include "store/storemigration.h"
#include "store/storeschema.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

const QStringList kTables = {u"新闻"_s, u"体育"_s};

// Each row of a table as text, every column by its name in lower case, NULL told apart from
// "", so two stores compare whatever types their drivers hand back.
QStringList rowsOf(const QString& store, const QString& table) {
  StoreProbe probe(store);
  QStringList out;
  for (const QVariantMap& row : probe.tableRows(table)) {
    QStringList cells;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
      cells << it.key().toLower() + u'=' + (it.value().isNull() ? u"<null>"_s : it.value().toString());
    cells.sort();
    out << cells.join(u'|');
  }
  return out;
}

// The journal's rows as text, in their own order.
QStringList journalOf(const QString& store) {
  StoreProbe probe(store);
  QStringList out;
  for (const QString& sql :
       {u"select catalog, firstId, linksTaken, stored, closingLast from vorn_run order by catalog"_s,
        u"select seq, catalog, site, url, title from vorn_run_link order by seq"_s,
        u"select catalog, section, last from vorn_run_history order by rowid"_s}) {
    for (const QVariantMap& row : probe.rows(sql)) {
      QStringList cells;
      for (const QVariant& v : row)
        cells << (v.isNull() ? u"<null>"_s : v.toString());
      out << cells.join(u'|');
    }
    EXPECT_TRUE(probe.error().isEmpty()) << probe.error().toStdString();
  }
  return out;
}

class StoreMigrationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
    QList<FixtureRow> rows;
    for (int i = 0; i < 40; ++i) {
      FixtureRow r;
      r.table = kTables[i % 2];
      r.title = u"标题%1"_s.arg(i % 13);
      r.type = i % 3 ? u"国内新闻"_s : u"国际新闻"_s;
      r.state = i % 5 == 0 ? u"删除"_s : i % 4 == 0 ? u"已入库"_s : u"未入库"_s;
      if (i % 6 == 1) r.folder = u"收藏"_s;
      r.ifread = i % 7 == 0;
      r.himage[0] = i % 2 ? u"http://h/p/%1.jpg"_s.arg(i) : QString();
      rows << r;
    }
    m_fx.add(rows);
    // Ids with gaps, as deletes leave them, and a column only one table has.
    ASSERT_TRUE(m_fx.probe().exec(u"delete from \"新闻\" where id % 4 = 2"_s));
    ASSERT_TRUE(m_fx.probe().exec(u"alter table \"体育\" add column \"Author\" varchar(20)"_s));
    ASSERT_TRUE(m_fx.probe().exec(u"update \"体育\" set \"Author\" = '某人' where id % 2 = 0"_s));
    ASSERT_TRUE(m_fx.probe().exec(u"update \"体育\" set gettime = null where id = 3"_s));
    // A run that stopped halfway: its range, its links and its history.
    CollectionStore store(m_fx.store());
    RunJournal journal(store);
    ASSERT_TRUE(journal.isOpen()) << journal.lastError().toStdString();
    ASSERT_TRUE(journal.beginRange(u"体育"_s, 21));
    ASSERT_EQ(journal
                  .takeLinks(u"体育"_s, u"站点"_s, {u"http://s/list.htm"_s, u"第二条"_s},
                             {{u"http://s/a2.htm"_s, u"第二条"_s}, {u"http://s/a1.htm"_s, u"第一条"_s}})
                  .size(),
              2);
    RecordStore reader(m_fx.store());
    ASSERT_TRUE(reader.buildUpkeep(kTables)) << reader.lastError().toStdString();
  }

  StoreFixture m_fx;
};

// A record a killed transfer noted as done arrives marked, so the next transfer does not copy
// it again.
TEST_F(StoreMigrationTest, RecordsNotedAsTransferredArriveMarked) {
  if (StoreBackend::onServer()) GTEST_SKIP() << "the move is tried from a store file";
  const QString server = StoreBackend::freshServerStore();
  if (server.isEmpty()) GTEST_SKIP() << "no test server (VORN_TEST_PG)";
  const QVariantList ids =
      StoreProbe(m_fx.store()).column(u"select id from \"新闻\" where state = '未入库' order by id limit 2"_s);
  ASSERT_EQ(ids.size(), 2);
  {
    LocalRecords killed(m_fx.store());
    ASSERT_TRUE(killed.stageNote(u"新闻"_s, {ids[0].toLongLong()})) << killed.error().toStdString();
    ASSERT_TRUE(killed.commitNote()) << killed.error().toStdString();
  }
  const QString sql = u"select state from \"新闻\" where id in (?, ?) order by id"_s;
  ASSERT_EQ(StoreProbe(m_fx.store()).column(sql, ids), (QVariantList{u"未入库"_s, u"未入库"_s}));

  StoreMigration::Report report;
  QString error;
  ASSERT_TRUE(StoreMigration::migrate(m_fx.store(), server, &report, &error)) << error.toStdString();
  EXPECT_EQ(StoreProbe(server).column(sql, ids), (QVariantList{u"已入库"_s, u"未入库"_s}));
}

TEST_F(StoreMigrationTest, MovedToTheServerAndBackEveryRowIsAsItWas) {
  if (StoreBackend::onServer()) GTEST_SKIP() << "the move is tried from a store file";
  const QString server = StoreBackend::freshServerStore();
  if (server.isEmpty()) GTEST_SKIP() << "no test server (VORN_TEST_PG)";

  StoreMigration::Report report;
  QString error;
  ASSERT_TRUE(StoreMigration::migrate(m_fx.store(), server, &report, &error)) << error.toStdString();
  EXPECT_TRUE(report.tables.contains(u"新闻"_s) && report.tables.contains(u"体育"_s) &&
              report.tables.contains(u"vorn_run_link"_s))
      << report.tables.join(u' ').toStdString();
  for (const QString& table : kTables)
    EXPECT_EQ(rowsOf(server, table), rowsOf(m_fx.store(), table)) << table.toStdString();
  EXPECT_EQ(journalOf(server), journalOf(m_fx.store()));

  // The moved store works on: its counts and title index are right, and the next row stored
  // takes the id after the highest.
  StoreMigration::CheckReport check;
  ASSERT_TRUE(StoreMigration::check(server, &check, &error)) << error.toStdString();
  EXPECT_EQ(check.problems, QStringList{});
  EXPECT_EQ(check.tables.size(), 2);
  {
    CollectionStore agent(server);
    const QVariantList highest = StoreProbe(server).column(u"select max(id) from \"新闻\""_s);
    StoredItem item;
    item.table = item.bigtype = u"新闻"_s;
    item.title = u"新来的"_s;
    ASSERT_TRUE(agent.InsertItem(item)) << agent.lastError().toStdString();
    EXPECT_EQ(StoreProbe(server).column(u"select id from \"新闻\" where title = '新来的'"_s),
              QVariantList{highest.value(0).toLongLong() + 1});
    ASSERT_TRUE(StoreProbe(server).exec(u"delete from \"新闻\" where title = '新来的'"_s));
  }

  const QString back = m_fx.path(u"back.dat"_s);
  ASSERT_TRUE(StoreMigration::migrate(server, back, &report, &error)) << error.toStdString();
  for (const QString& table : kTables)
    EXPECT_EQ(rowsOf(back, table), rowsOf(m_fx.store(), table)) << table.toStdString();
  EXPECT_EQ(journalOf(back), journalOf(m_fx.store()));
  ASSERT_TRUE(StoreMigration::check(back, &check, &error)) << error.toStdString();
  EXPECT_EQ(check.problems, QStringList{});
}

TEST_F(StoreMigrationTest, ATargetThatIsNotEmptyIsRefusedAndLeftAsItWas) {
  if (StoreBackend::onServer()) GTEST_SKIP() << "the move is tried from a store file";
  QString error;
  StoreMigration::Report report;
  // A file that exists.
  const QString file = m_fx.path(u"other.dat"_s);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("mine");
  f.close();
  EXPECT_FALSE(StoreMigration::migrate(m_fx.store(), file, &report, &error));
  EXPECT_TRUE(error.contains(u"already exists"_s)) << error.toStdString();
  QFile read(file);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  EXPECT_EQ(read.readAll(), QByteArray("mine"));

  const QString server = StoreBackend::freshServerStore();
  if (server.isEmpty()) GTEST_SKIP() << "no test server (VORN_TEST_PG)";
  StoreProbe target(server);
  FixtureRow r;
  ASSERT_TRUE(target.exec(u"insert into \"新闻\"(title, state, ifread) values('在那里', '未入库', 0)"_s))
      << target.error().toStdString();
  EXPECT_FALSE(StoreMigration::migrate(m_fx.store(), server, &report, &error));
  EXPECT_TRUE(error.contains(u"not empty"_s)) << error.toStdString();
  EXPECT_EQ(target.column(u"select title from \"新闻\""_s), QVariantList{u"在那里"_s});
  EXPECT_EQ(target.column(u"select count(*) from \"体育\""_s), QVariantList{});
}

// The check compares the kept counts with the rows: a count that drifted is told.
TEST_F(StoreMigrationTest, CheckTellsCountsThatDifferFromTheRows) {
  StoreMigration::CheckReport check;
  QString error;
  ASSERT_TRUE(StoreMigration::check(m_fx.store(), &check, &error)) << error.toStdString();
  EXPECT_EQ(check.problems, QStringList{});
  ASSERT_TRUE(m_fx.probe().exec(u"update vorn_counts set n = n + 1 where tbl = '体育' and state = '未入库'"_s));
  ASSERT_TRUE(StoreMigration::check(m_fx.store(), &check, &error)) << error.toStdString();
  ASSERT_EQ(check.problems.size(), 1) << check.problems.join(u'\n').toStdString();
  EXPECT_TRUE(check.problems.first().startsWith(u"体育"_s)) << check.problems.first().toStdString();
}

// Where a move is killed, told by the progress it reports: the table and its rows copied so
// far, or no table once every row is copied and the counts and title index are being made.
struct MoveKillCase {
  const char* name;
  std::function<bool(const QString& table, qint64 rows)> reached;
};

const MoveKillCase kMoveKillCases[] = {
    {"AfterTheFirstBatch", [](const QString&, qint64) { return true; }},
    {"HalfwayThroughACatalogTable",
     [](const QString& table, qint64 rows) { return kTables.contains(table) && rows >= 10; }},
    {"InTheJournal", [](const QString& table, qint64) { return table.startsWith(u"vorn_run"_s); }},
    {"WhileTheCountsAndTitleIndexAreMade", [](const QString& table, qint64) { return table.isEmpty(); }},
};

// Moves from into to in a child process, five rows at a time, that kills itself as soon as
// its progress shows point; the child's wait status (exit 3: the move ended first).
int moveKilledWhen(const std::function<bool(const QString&, qint64)>& point, const QString& from, const QString& to) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    StoreMigration::Report report;
    QString error;
    StoreMigration::migrate(
        from, to, &report, &error,
        [&](const QString& table, qint64 rows) {
          if (point(table, rows)) raise(SIGKILL);
        },
        5);
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class StoreMigrationKillTest : public StoreMigrationTest, public ::testing::WithParamInterface<MoveKillCase> {
protected:
  // Moves from into to once more, after the killed move, and finds every row as the fixture has it.
  void expectMovedWhole(const QString& from, const QString& to) {
    StoreMigration::Report report;
    QString error;
    ASSERT_TRUE(StoreMigration::migrate(from, to, &report, &error, {}, 5)) << error.toStdString();
    for (const QString& table : kTables)
      EXPECT_EQ(rowsOf(to, table), rowsOf(m_fx.store(), table)) << table.toStdString();
    EXPECT_EQ(journalOf(to), journalOf(m_fx.store()));
    StoreMigration::CheckReport check;
    ASSERT_TRUE(StoreMigration::check(to, &check, &error)) << error.toStdString();
    EXPECT_EQ(check.problems, QStringList{});
    StoreMigration::CheckReport original;
    ASSERT_TRUE(StoreMigration::check(m_fx.store(), &original, &error)) << error.toStdString();
    EXPECT_EQ(check.tables.size(), original.tables.size()) << check.tables.join(u' ').toStdString();
  }

  // Only the store itself is left in the folder of a moved file: nothing written under
  // another name stays behind.
  void expectOnlyTheStoreFile(const QString& file) {
    const QFileInfo info(file);
    const QStringList beside =
        QDir(info.absolutePath()).entryList({info.fileName() + u"*"_s}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(beside, QStringList{info.fileName()});
  }
};

// A move into a new file killed anywhere leaves no file under the target's name; the move run
// again makes the whole store there.
TEST_P(StoreMigrationKillTest, AMoveIntoAFileKilledAnywhereIsMadeWholeByTheNextMove) {
  if (StoreBackend::onServer()) GTEST_SKIP() << "the move is tried from a store file";
  const QString target = m_fx.path(u"moved.dat"_s);
  const int status = moveKilledWhen(GetParam().reached, m_fx.store(), target);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_FALSE(QFileInfo::exists(target));
  expectMovedWhole(m_fx.store(), target);
  expectOnlyTheStoreFile(target);
}

// A move to the server killed anywhere leaves its database without the store, and so does a
// move back from it into a file; each run again moves the store whole, and there and back
// every row is as it was.
TEST_P(StoreMigrationKillTest, AMoveToTheServerAndBackKilledAnywhereIsMadeWholeByTheNextMove) {
  if (StoreBackend::onServer()) GTEST_SKIP() << "the move is tried from a store file";
  const QString server = StoreBackend::freshServerStore();
  if (server.isEmpty()) GTEST_SKIP() << "no test server (VORN_TEST_PG)";

  int status = moveKilledWhen(GetParam().reached, m_fx.store(), server);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  {
    // The database holds the empty template and the store's version its opening made, and
    // nothing the move wrote.
    StoreProbe probe(server);
    EXPECT_EQ(probe.column(u"select count(*) from \"新闻\""_s), QVariantList{0});
    EXPECT_EQ(probe.column(u"select string_agg(relname::text, ' ' order by relname::text) from pg_class"
                           " where relnamespace = current_schema()::regnamespace and relkind = 'r'"_s),
              QVariantList{u"vorn_store_version 新闻"_s});
  }
  expectMovedWhole(m_fx.store(), server);

  const QString back = m_fx.path(u"back.dat"_s);
  status = moveKilledWhen(GetParam().reached, server, back);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_FALSE(QFileInfo::exists(back));
  expectMovedWhole(server, back);
  expectOnlyTheStoreFile(back);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, StoreMigrationKillTest, ::testing::ValuesIn(kMoveKillCases),
                         [](const ::testing::TestParamInfo<MoveKillCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
