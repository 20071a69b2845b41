/*
 * Tests RecordStore's listing, counting and record-changing statements against a fixture store,
 * and RecordListModel's batching and folder moves on top of it. Listings select rows by view kind,
 * catalog table, sub-category or folder name, state and, for folders and the trash, the tables to
 * unite. RecordStoreTest gives each test a fresh ReaderFixture and a RecordStore over it. Results
 * are read back through the fixture's database handle by table and title, or by id, so each check
 * sees what the statement left in the tables.
 */
#include "platform/connectionstring.h"
#include "reader/main/recordlistmodel.h"
#include "reader/main/recordstore.h"
#include "tests/reader/readerfixture.h"

#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Table names of the two catalogs the tests fill.
const QString kNews = QStringLiteral("新闻");
const QString kSports = QStringLiteral("体育");
// State values the tests give records; subCategory() and folder() list kNew unless told otherwise.
const QString kNew = QStringLiteral("未入库");
const QString kDone = QStringLiteral("已入库");
const QString kTrash = QStringLiteral("删除");

QString t(const char* s) {
  return QString::fromUtf8(s);
}

// SetUp stops a test whose fixture store failed to open; m_store is declared after m_fx, so it is
// built from an already created store.
class RecordStoreTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString(); }

  // Only title and gettime are set; the other fields keep FixtureRow's defaults, which the tests
  // below rely on to put a row in kNews, in the 国内新闻 sub-category, in state kNew, unread and in no
  // folder.
  FixtureRow row(const QString& title, const QString& gettime = t("2026-03-01 10:00:00")) {
    FixtureRow r;
    r.title = title;
    r.gettime = gettime;
    return r;
  }
  static QStringList titles(const QList<ListRow>& rows) {
    QStringList out;
    for (const ListRow& r : rows)
      out << r.title;
    return out;
  }
  // A sub-category listing inside kNews; its table list stays empty, the catalog field naming the
  // one table.
  static Listing subCategory(const QString& type, const QString& state = kNew) {
    return {ViewKind::SubCategory, kNews, type, state, {}};
  }
  // Folder listings unite both catalog tables, so a folder shows rows of kNews and kSports alike.
  static Listing folder(const QString& name, const QString& state = kNew) {
    return {ViewKind::Folder, {}, name, state, {kNews, kSports}};
  }
  // The trash lists by kTrash and also unites both tables.
  static Listing trash() { return {ViewKind::Trash, {}, t("垃圾箱"), kTrash, {kNews, kSports}}; }

  ReaderFixture m_fx;
  RecordStore m_store{m_fx.store()};
};

TEST_F(RecordStoreTest, SubCategoryListsItsRowsOutsideFoldersInTheTabStateNewestFirst) {
  m_fx.add(row(t("旧"), t("2026-03-01 08:00:00")));
  m_fx.add(row(t("新"), t("2026-03-02 08:00:00")));
  FixtureRow read = row(t("已读的"), t("2026-03-01 09:00:00"));
  read.ifread = true;
  m_fx.add(read);
  FixtureRow inFolder = row(t("在文件夹"));
  inFolder.folder = t("收藏");
  m_fx.add(inFolder);
  FixtureRow transferred = row(t("已入库的"));
  transferred.state = kDone;
  m_fx.add(transferred);
  FixtureRow trashed = row(t("垃圾"));
  trashed.state = kTrash;
  m_fx.add(trashed);
  FixtureRow otherType = row(t("国际的"));
  otherType.type = t("国际新闻");
  m_fx.add(otherType);

  // Only the first three rows match: same type, state kNew and no folder; the read row stays
  // listed and is counted in read.
  auto rows = m_store.fetchListing(subCategory(t("国内新闻")), nullptr, 50);
  ASSERT_TRUE(rows) << m_store.lastError().toStdString();
  // Ordered by gettime descending, the read row falling between the other two by its time.
  EXPECT_EQ(titles(*rows), (QStringList{t("新"), t("已读的"), t("旧")}));
  auto count = m_store.countListing(subCategory(t("国内新闻")));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 3);
  EXPECT_EQ(count->read, 1);

  // Changing only the state lists the kDone row and none of the kNew ones.
  rows = m_store.fetchListing(subCategory(t("国内新闻"), kDone), nullptr, 50);
  ASSERT_TRUE(rows);
  EXPECT_EQ(titles(*rows), QStringList{t("已入库的")});
}

TEST_F(RecordStoreTest, FolderAndTrashUniteEveryCatalogTableAndMergeOnlyEqualRows) {
  FixtureRow a = row(t("同一标题"), t("2026-03-01 10:00:00"));
  a.folder = t("收藏");
  m_fx.add(a);
  m_fx.add(a); // equal in all six columns: one row
  FixtureRow b = a;
  b.table = kSports; // same texts in another table: its own row, since bigtype differs
  b.type = t("足球");
  b.gettime = t("2026-03-03 10:00:00");
  m_fx.add(b);
  FixtureRow c = a;
  c.ifread = true; // differs in ifread: its own row
  c.gettime = t("2026-03-02 10:00:00");
  m_fx.add(c);
  FixtureRow elsewhere = a;
  // Same texts in another folder, so it is left out of the listing.
  elsewhere.folder = t("存档");
  m_fx.add(elsewhere);

  // Three rows remain: a and its duplicate merge, b and c stay separate, and elsewhere is left
  // out; newest gettime first gives b, then c, then a.
  auto rows = m_store.fetchListing(folder(t("收藏")), nullptr, 50);
  ASSERT_TRUE(rows) << m_store.lastError().toStdString();
  ASSERT_EQ(rows->size(), 3);
  EXPECT_EQ((*rows)[0].table, kSports);
  EXPECT_EQ((*rows)[1].table, kNews);
  EXPECT_TRUE((*rows)[1].ifread);
  EXPECT_EQ((*rows)[2].table, kNews);
  // Counts follow the merged rows: three rows, c the only read one.
  auto count = m_store.countListing(folder(t("收藏")));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 3);
  EXPECT_EQ(count->read, 1);

  // The trash ignores folders and tabs.
  FixtureRow x = row(t("回收一"));
  x.state = kTrash;
  // x keeps a folder yet is listed, since the trash selects by state alone.
  x.folder = t("收藏");
  m_fx.add(x);
  FixtureRow y = row(t("回收二"), t("2026-03-05 10:00:00"));
  y.table = kSports;
  y.type = t("足球");
  y.state = kTrash;
  m_fx.add(y);
  // y has the later gettime, so it comes first.
  rows = m_store.fetchListing(trash(), nullptr, 50);
  ASSERT_TRUE(rows);
  EXPECT_EQ(titles(*rows), (QStringList{t("回收二"), t("回收一")}));
}

TEST_F(RecordStoreTest, CatalogWithoutTableYetHasNoRecords) {
  m_fx.add(row(t("唯一")));
  Listing l = folder(t("收藏"));
  // A catalog whose table the fixture never created; uniting it must not make the statement fail.
  l.tables << t("娱乐");
  auto rows = m_store.fetchListing(l, nullptr, 50);
  ASSERT_TRUE(rows) << m_store.lastError().toStdString();
  EXPECT_TRUE(rows->isEmpty());
  // A sub-category listing on the absent table gives an empty list and a zero count, not an error.
  Listing sub{ViewKind::SubCategory, t("娱乐"), t("明星"), kNew, {}};
  rows = m_store.fetchListing(sub, nullptr, 50);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->isEmpty());
  auto count = m_store.countListing(sub);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows, 0);
}

// A run stores many rows within one second; batches must neither skip nor repeat them,
// also when rows leave the listing between two batches.
TEST_F(RecordStoreTest, BatchesContinueAfterTheLastRowShown) {
  // Twice the batch size plus 50, so listing takes three batches, the last one partial.
  const int n = RecordListModel::kBatchSize * 2 + 50;
  // Every row gets the same gettime, so ordering by time alone cannot tell them apart; the inserts
  // run in one explicit transaction.
  QSqlQuery(m_fx.db()).exec(QStringLiteral("begin"));
  for (int i = 0; i < n; ++i) {
    FixtureRow r = row(QStringLiteral("标题%1").arg(i, 4, 10, QLatin1Char('0')), t("2026-03-01 10:00:00"));
    m_fx.add(r);
    // Each title is added twice, as a kNew row in kNews and as a trashed row that alternates
    // between kSports and kNews, so the trash holds n rows over two tables.
    r.state = kTrash;
    r.table = i % 2 ? kNews : kSports;
    m_fx.add(r);
  }
  QSqlQuery(m_fx.db()).exec(QStringLiteral("commit"));

  // Counts rows by table plus title, so a repeated row brings the result below rowCount.
  auto distinctRows = [](const RecordListModel& model) {
    QSet<QString> seen;
    for (int i = 0; i < model.rowCount(); ++i)
      seen.insert(model.row(i).table + model.row(i).title);
    return int(seen.size());
  };
  RecordListModel trashList;
  ASSERT_TRUE(trashList.setListing(&m_store, trash()));
  ASSERT_TRUE(trashList.fetchAll());
  EXPECT_EQ(trashList.rowCount(), n);
  EXPECT_EQ(distinctRows(trashList), n);

  RecordListModel model;
  // The sub-category listing sees the n kNew rows of kNews; the trashed copies are excluded by
  // state.
  ASSERT_TRUE(model.setListing(&m_store, subCategory(t("国内新闻"))));
  EXPECT_EQ(model.rowCount(), RecordListModel::kBatchSize);
  // Records of the first batch go to the trash before the next batch is read.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(m_store.trashFromSubCategory(kNews, t("国内新闻"), model.row(i).title));
  // The ten trashed rows left the kNew listing after being shown, yet the later batches must
  // follow on from the last row shown, so the model ends with n distinct rows.
  ASSERT_TRUE(model.fetchAll());
  EXPECT_EQ(model.rowCount(), n);
  EXPECT_EQ(distinctRows(model), n);
}

TEST_F(RecordStoreTest, TitlesWithApostrophesAndQuotesAreFoundAndChanged) {
  // Apostrophes, double quotes, a comment marker and a statement inside the title; every operation
  // must match it as a plain value.
  const QString title = t("It's \"新\" -- 'x'; drop table \"新闻\"");
  FixtureRow r = row(title);
  r.content = t("<b>内容</b>");
  m_fx.add(r);
  auto rec = m_store.fetchRecord(kNews, t("国内新闻"), title);
  ASSERT_TRUE(rec) << m_store.lastError().toStdString();
  EXPECT_EQ(rec->title, title);
  EXPECT_EQ(rec->content, t("<b>内容</b>"));
  ASSERT_TRUE(m_store.setRead(kNews, t("国内新闻"), title, kNew, true));
  // ifread is stored as the integer 1.
  EXPECT_EQ(m_fx.column(kNews, title, QStringLiteral("ifread")), QVariantList{1});
  ASSERT_TRUE(m_store.trashFromSubCategory(kNews, t("国内新闻"), title));
  EXPECT_EQ(m_fx.column(kNews, title, QStringLiteral("state")), QVariantList{kTrash});
  // The statement shown to other tools selects the same rows.
  ASSERT_TRUE(m_store.restoreFromTrash(kNews, title, kNew));
  QSqlQuery q(m_fx.db());
  // listingSqlForDisplay returns the statement as text that runs as it stands; the title is the
  // third value of its first row.
  ASSERT_TRUE(q.exec(RecordStore::listingSqlForDisplay(subCategory(t("国内新闻")), 50)));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(2).toString(), title);
}

// A lookup that finds nothing returns an empty optional and leaves lastError empty, which tells a
// missing record from a failed statement.
TEST_F(RecordStoreTest, MissingRecordIsNotAnError) {
  auto rec = m_store.fetchRecord(kNews, t("国内新闻"), t("没有"));
  EXPECT_FALSE(rec);
  EXPECT_TRUE(m_store.lastError().isEmpty());
}

// Each operation against a small table: which records it changes, by the columns that
// place a record (state, folder).
TEST_F(RecordStoreTest, OperationsChangeExactlyTheirRecords) {
  // expected holds state/folder of records A..E after op, with '-' for a record no longer in the
  // table.
  struct Case {
    const char* name;
    std::function<bool(RecordStore&)> op;
    QStringList expected; // state/folder of records A..E afterwards
  };
  // A: in catalog, 未入库; B: in folder 收藏, 已入库; C: in trash from folder 收藏;
  // D: in trash, other sub-category; E: in folder 存档, 未入库. All titled "同题".
  const QString title = t("同题");
  const QList<Case> cases = {
      {"trash from sub-category ignores state and folder",
       [&](RecordStore& s) { return s.trashFromSubCategory(kNews, t("国内新闻"), title); },
       {t("删除/"), t("删除/收藏"), t("删除/收藏"), t("删除/"), t("删除/存档")}},
      {"trash from folder keeps the folder",
       [&](RecordStore& s) { return s.trashFromFolder(kNews, t("收藏"), title); },
       {t("未入库/"), t("删除/收藏"), t("删除/收藏"), t("删除/"), t("未入库/存档")}},
      {"delete in the trash removes every trash record of the title",
       [&](RecordStore& s) { return s.deleteFromTrash(kNews, title); },
       {t("未入库/"), t("已入库/收藏"), t("-"), t("-"), t("未入库/存档")}},
      {"restore from the trash gives every record of the title the tab's state, keeping folders",
       [&](RecordStore& s) { return s.restoreFromTrash(kNews, title, kDone); },
       {t("已入库/"), t("已入库/收藏"), t("已入库/收藏"), t("已入库/"), t("已入库/存档")}},
      {"restore from a folder returns every record of the title to the catalog, from any folder",
       [&](RecordStore& s) { return s.restoreFromFolder(kNews, title); },
       {t("未入库/"), t("已入库/"), t("删除/"), t("删除/"), t("未入库/")}},
      {"move to a folder",
       [&](RecordStore& s) { return s.moveToFolder(kNews, title, t("存档")); },
       {t("未入库/存档"), t("已入库/存档"), t("删除/存档"), t("删除/存档"), t("未入库/存档")}},
  };
  for (const Case& c : cases) {
    // Each case starts from an emptied kNews table and adds the same five records.
    QSqlQuery(m_fx.db()).exec(QStringLiteral("delete from \"新闻\""));
    auto add = [&](const QString& type, const QString& state, const QVariant& folder) {
      FixtureRow r = row(title);
      r.type = type;
      r.state = state;
      r.folder = folder;
      m_fx.add(r);
    };
    add(t("国内新闻"), kNew, {});
    add(t("国内新闻"), kDone, t("收藏"));
    add(t("国内新闻"), kTrash, t("收藏"));
    add(t("国际新闻"), kTrash, {});
    add(t("国内新闻"), kNew, t("存档"));
    // The reads below take the five records as the ids first to first + 4 in the order they were
    // added.
    QSqlQuery ids(m_fx.db());
    ASSERT_TRUE(ids.exec(QStringLiteral("select min(id) from \"新闻\"")) && ids.next());
    const int first = ids.value(0).toInt();
    ids.finish(); // an open read would keep showing the store as it was
    ASSERT_TRUE(c.op(m_store)) << c.name << ": " << m_store.lastError().toStdString();
    QStringList got;
    // A record that no longer exists reads as '-'.
    for (int i = 0; i < 5; ++i) {
      QSqlQuery q(m_fx.db());
      // coalesce turns a null folder into an empty string, so a record outside folders reads as
      // its state and a slash.
      q.prepare(QStringLiteral("select state, coalesce(folder, '') from \"新闻\" where id = ?"));
      q.addBindValue(first + i);
      got << ((q.exec() && q.next()) ? q.value(0).toString() + u'/' + q.value(1).toString() : QStringLiteral("-"));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(RecordStoreTest, ReadMarksUseTheViewsState) {
  FixtureRow a = row(t("标题"));
  m_fx.add(a);
  // The same title again in state kDone, added as the second row.
  a.state = kDone;
  m_fx.add(a);
  // setRead with kDone marks only the kDone record; the kNew one keeps ifread 0.
  ASSERT_TRUE(m_store.setRead(kNews, t("国内新闻"), t("标题"), kDone, true));
  EXPECT_EQ(m_fx.column(kNews, t("标题"), QStringLiteral("ifread")), (QVariantList{0, 1}));
  // Mark all reaches the sub-category's records in folders too.
  FixtureRow f = row(t("文件夹里"));
  f.folder = t("收藏");
  m_fx.add(f);
  // setAllRead reaches the sub-category's kNew records inside folders too, and the kDone record
  // marked before stays read.
  ASSERT_TRUE(m_store.setAllRead(kNews, t("国内新闻"), kNew, true));
  EXPECT_EQ(m_fx.column(kNews, t("文件夹里"), QStringLiteral("ifread")), QVariantList{1});
  EXPECT_EQ(m_fx.column(kNews, t("标题"), QStringLiteral("ifread")), (QVariantList{1, 1}));
}

// The agent writes the store through its own connection while the reader works.
TEST_F(RecordStoreTest, AgentWritingAtTheSameTimeIsWaitedForNotReported) {
  for (int i = 0; i < 5; ++i)
    m_fx.add(row(QStringLiteral("行%1").arg(i)));
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&m_store, subCategory(t("国内新闻"))));

  // A row inserted after the reader's listing: the reader's next write sees a newer store.
  m_fx.add(row(t("后来的")));
  // The write must succeed although the store changed after the listing was read.
  EXPECT_TRUE(m_store.setRead(kNews, t("国内新闻"), model.row(0).title, kNew, true))
      << m_store.lastError().toStdString();

  // The agent holds the write lock for a while; the reader's statement waits for it.
  std::atomic<bool> locked{false};
  // The agent opens its own named connection, takes the write lock with begin immediate, inserts a
  // sixth matching row, holds the lock for 400 ms and commits.
  std::thread agent([&] {
    const QString name = QStringLiteral("agent-thread");
    {
      QString error;
      QSqlDatabase db = ConnectionString::open(ConnectionString::forLocalStore(m_fx.store()), name, &error);
      QSqlQuery q(db);
      q.exec(QStringLiteral("begin immediate"));
      q.exec(QStringLiteral("insert into \"新闻\"(type, title, state, gettime) values('国内新闻', '锁着', '未入库', "
                            "'2026-03-09 00:00:00')"));
      // Set only after the insert, so the main thread's write starts while the lock is held.
      locked = true;
      QThread::msleep(400);
      q.exec(QStringLiteral("commit"));
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
  });
  // Waits in 5 ms steps until the agent holds the lock.
  while (!locked)
    QThread::msleep(5);
  // This write has to wait for the agent's commit and then succeed, not fail because the store is
  // busy.
  EXPECT_TRUE(m_store.trashFromSubCategory(kNews, t("国内新闻"), model.row(1).title))
      << m_store.lastError().toStdString();
  agent.join();
  auto count = m_store.countListing(subCategory(t("国内新闻")));
  ASSERT_TRUE(count);
  // Five rows, plus the later one, plus the agent's, minus the one trashed: 5 + 1 + 1 - 1 = 6.
  EXPECT_EQ(count->rows, 6);
}

// Moving and copying act row by row on each row's own table; moving takes the rows out of
// the list, copying leaves them.
TEST_F(RecordStoreTest, MovingToAFolderTakesTheRowsOutOfTheListAndCopyingLeavesThem) {
  const char* names[] = {"甲", "乙", "丙"};
  for (int i = 0; i < 3; ++i) {
    FixtureRow r = row(t(names[i]), QStringLiteral("2026-03-0%1 10:00:00").arg(3 - i)); // newest first
    // 甲 is in kNews, 乙 and 丙 in kSports, all in the same folder.
    r.table = i == 0 ? kNews : kSports;
    r.type = i == 0 ? t("国内新闻") : t("足球");
    r.folder = t("收藏");
    m_fx.add(r);
  }
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&m_store, folder(t("收藏"))));
  ASSERT_EQ(model.rowCount(), 3);

  QString error;
  // Rows 2 and 0 are given out of order; both leave the list and only 乙 remains, at row 0.
  ASSERT_TRUE(model.moveToFolder({2, 0}, t("存档"), true, &error)) << error.toStdString();
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.row(0).title, t("乙"));
  EXPECT_EQ(m_fx.column(kNews, t("甲"), QStringLiteral("folder")), QVariantList{t("存档")});
  EXPECT_EQ(m_fx.column(kSports, t("丙"), QStringLiteral("folder")), QVariantList{t("存档")});
  EXPECT_EQ(m_fx.column(kSports, t("乙"), QStringLiteral("folder")), QVariantList{t("收藏")});

  // Copying (false) changes the record's folder in the store but keeps its row listed.
  ASSERT_TRUE(model.moveToFolder({0}, t("存档"), false, &error)) << error.toStdString();
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(m_fx.column(kSports, t("乙"), QStringLiteral("folder")), QVariantList{t("存档")});
}

// A failing statement stops a move at its row, which has already left the list; the rows
// before it stay moved, the rows after it stay listed and in their folder.
TEST_F(RecordStoreTest, AFailedMoveStopsAtItsRow) {
  const char* names[] = {"甲", "乙", "丙"};
  for (int i = 0; i < 3; ++i) {
    FixtureRow r = row(t(names[i]), QStringLiteral("2026-03-0%1 10:00:00").arg(3 - i));
    // Only 乙 lives in kSports, the table dropped below.
    r.table = i == 1 ? kSports : kNews;
    r.folder = t("收藏");
    m_fx.add(r);
  }
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&m_store, folder(t("收藏"))));
  ASSERT_EQ(model.rowCount(), 3);
  // Without the kSports table, the statement for 乙 fails.
  ASSERT_TRUE(QSqlQuery(m_fx.db()).exec(QStringLiteral("drop table \"体育\"")));

  QString error;
  // Rows are moved in order: 甲 succeeds, 乙 leaves the list and then fails, 丙 is never moved and
  // stays as the only row listed.
  EXPECT_FALSE(model.moveToFolder({0, 1, 2}, t("存档"), true, &error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.row(0).title, t("丙"));
  EXPECT_EQ(m_fx.column(kNews, t("甲"), QStringLiteral("folder")), QVariantList{t("存档")});
  EXPECT_EQ(m_fx.column(kNews, t("丙"), QStringLiteral("folder")), QVariantList{t("收藏")});
}

TEST(RecordListText, DateTimeLeavesOutMidnight) {
  // The expected texts follow the system locale's short date: a midnight time is dropped, and any
  // other time follows the date after a space.
  const QLocale locale = QLocale::system();
  EXPECT_EQ(RecordListModel::dateTimeText(QStringLiteral("2002-03-06")),
            locale.toString(QDate(2002, 3, 6), QLocale::ShortFormat));
  EXPECT_EQ(RecordListModel::dateTimeText(QStringLiteral("2002-03-06 00:00:00")),
            locale.toString(QDate(2002, 3, 6), QLocale::ShortFormat));
  const QString withTime = RecordListModel::dateTimeText(QStringLiteral("2002-03-06 14:05:09"));
  EXPECT_TRUE(withTime.startsWith(locale.toString(QDate(2002, 3, 6), QLocale::ShortFormat) + u' '));
  // Only the seconds are checked, since the rest of the time format depends on the locale.
  EXPECT_TRUE(withTime.contains(QStringLiteral("05"))) << withTime.toStdString();
  EXPECT_TRUE(RecordListModel::dateTimeText(QVariant()).isEmpty());
}

} // namespace
