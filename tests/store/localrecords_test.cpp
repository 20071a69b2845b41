#include "store/itemwriter.h"
#include "store/localrecords.h"
#include "store/storeconnection.h"
#include "tests/common/testsupport.h"
#include "tests/store/storebackend.h"
#include "tests/store/storeprobe.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QString kNews = QStringLiteral("新闻");

class LocalRecordsTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString(); }
  QString storeFile() const { return StoreBackend::storeOf(m_install); }

  // Records ids 1..6 titled "t<id>"; id 3 in the trash.
  void addRecords(const QList<std::pair<QString, QVariant>>& extra = {}) {
    StoreConnection store(storeFile());
    ItemWriter writer(store);
    ASSERT_TRUE(writer.insert(6, [&](qsizetype i, StoredItem& item) {
      item.table = kNews;
      item.id = i + 1;
      item.bigtype = kNews;
      item.type = QStringLiteral("国内新闻");
      item.title = QStringLiteral("t%1").arg(i + 1);
      item.getdate = QStringLiteral("2026-12-16");
      item.gettime = QStringLiteral("2026-12-16 08:00:00");
      item.state = i + 1 == 3 ? RecordState::Deleted : RecordState::Collected;
      item.extra = extra;
    })) << writer.error().toStdString();
  }
  QVariantList states() {
    return StoreProbe(storeFile()).column(QStringLiteral("select state from \"新闻\" order by id"));
  }

  TestInstall m_install;
};

TEST_F(LocalRecordsTest, MarkingLeavesTheTrashAndTheIdsOutsideTheRange) {
  addRecords();
  LocalRecords records(storeFile());
  ASSERT_TRUE(records.mark(kNews, 2, 5)) << records.error().toStdString();
  EXPECT_EQ(states(), (QVariantList{QStringLiteral("未入库"), QStringLiteral("已入库"), QStringLiteral("删除"),
                                    QStringLiteral("已入库"), QStringLiteral("已入库"), QStringLiteral("未入库")}));
}

// A mark made ahead is seen by nobody else until it is committed, reading goes on meanwhile,
// and a mark taken back leaves the records waiting.
TEST_F(LocalRecordsTest, MarkMadeAheadCountsOnlyOnceCommitted) {
  addRecords();
  LocalRecords records(storeFile());
  ASSERT_EQ(records.select(kNews, 1, 6), 5) << records.error().toStdString();
  ASSERT_TRUE(records.next());
  ASSERT_TRUE(records.stageMark(kNews, {1})) << records.error().toStdString();
  EXPECT_EQ(states().value(0), QVariant(QStringLiteral("未入库")));
  ASSERT_TRUE(records.next());
  EXPECT_EQ(records.item().id, 2);
  ASSERT_TRUE(records.commitMark()) << records.error().toStdString();
  EXPECT_EQ(states().value(0), QVariant(QStringLiteral("已入库")));

  ASSERT_TRUE(records.stageMark(kNews, {2})) << records.error().toStdString();
  records.dropMark();
  EXPECT_EQ(states().value(1), QVariant(QStringLiteral("未入库")));
  // Committing with nothing made ahead changes nothing.
  EXPECT_TRUE(records.commitMark());
  EXPECT_EQ(records.countCollected(kNews, 1, 6), 4);
}

// Records noted as done keep showing "未入库" until their notes are folded in; the next reader
// of the table (the transfer after a killed one) folds what was noted before it reads, so it
// sees them transferred. A note taken back, the trash and another table's notes stay as they are.
TEST_F(LocalRecordsTest, NotedRecordsAreMarkedOnceFolded) {
  addRecords();
  StoreProbe other(storeFile());
  const QVariantList collected = {QStringLiteral("未入库"), QStringLiteral("未入库"), QStringLiteral("删除"),
                                  QStringLiteral("未入库"), QStringLiteral("未入库"), QStringLiteral("未入库")};
  {
    LocalRecords killed(storeFile());
    ASSERT_EQ(killed.select(kNews, 1, 6), 5) << killed.error().toStdString();
    ASSERT_TRUE(killed.next());
    ASSERT_TRUE(killed.stageNote(kNews, {1})) << killed.error().toStdString();
    killed.dropNote();
    ASSERT_TRUE(killed.stageNote(kNews, {2, 3, 4})) << killed.error().toStdString();
    ASSERT_TRUE(killed.next());
    EXPECT_EQ(killed.item().id, 2);
    ASSERT_TRUE(killed.commitNote()) << killed.error().toStdString();
    ASSERT_TRUE(killed.stageNote(QStringLiteral("体育新闻"), {5})) << killed.error().toStdString();
    ASSERT_TRUE(killed.commitNote()) << killed.error().toStdString();
    EXPECT_EQ(states(), collected);
    EXPECT_EQ(killed.countCollected(kNews, 1, 6), 5);
  }
  EXPECT_EQ(states(), collected);

  LocalRecords next(storeFile());
  ASSERT_EQ(next.select(kNews, 1, 6), 5) << next.error().toStdString();
  QList<qint64> transferred;
  while (next.next())
    if (next.item().state == RecordState::Transferred) transferred << next.item().id;
  EXPECT_EQ(transferred, (QList<qint64>{2, 4}));
  EXPECT_EQ(states(), (QVariantList{QStringLiteral("未入库"), QStringLiteral("已入库"), QStringLiteral("删除"),
                                    QStringLiteral("已入库"), QStringLiteral("未入库"), QStringLiteral("未入库")}));
  EXPECT_EQ(other.column(QStringLiteral("select tbl || ':' || id from vorn_transfer_done")),
            QVariantList{QStringLiteral("体育新闻:5")});

  // Folding with nothing noted changes nothing; notes made meanwhile wait for their commit.
  ASSERT_TRUE(next.foldNotes(kNews)) << next.error().toStdString();
  ASSERT_TRUE(next.stageNote(kNews, {6})) << next.error().toStdString();
  EXPECT_FALSE(next.foldNotes(kNews));
  ASSERT_TRUE(next.commitNote()) << next.error().toStdString();
  ASSERT_TRUE(next.foldNotes(kNews)) << next.error().toStdString();
  EXPECT_EQ(next.countCollected(kNews, 1, 6), 2);
  EXPECT_EQ(states().value(5), QVariant(QStringLiteral("已入库")));
}

// The span is read with every column of the table, also those only this table has, which a
// field mapping in Catalog.ini may name.
TEST_F(LocalRecordsTest, SelectReadsEveryColumnOfTheSpanOutsideTheTrash) {
  StoreProbe probe(storeFile());
  ASSERT_TRUE(probe.exec(QStringLiteral("alter table \"新闻\" add column \"Author\" varchar(20)")));
  ASSERT_TRUE(probe.exec(QStringLiteral("alter table \"新闻\" add column \"页数\" integer")));
  addRecords({{QStringLiteral("Author"), QStringLiteral("O'Brien")}, {QStringLiteral("页数"), 12}});
  ASSERT_TRUE(probe.exec(QStringLiteral("update \"新闻\" set \"Author\" = null where id = 5")));

  LocalRecords records(storeFile());
  ASSERT_EQ(records.select(kNews, 2, 6), 4) << records.error().toStdString();
  QStringList titles;
  QVariantList authors;
  while (records.next()) {
    const StoredItem& item = records.item();
    EXPECT_EQ(item.table, kNews);
    EXPECT_EQ(item.id, item.title.mid(1).toLongLong());
    EXPECT_EQ(item.state, RecordState::Collected);
    EXPECT_EQ(item.value(QStringLiteral("页数")), QVariant(qlonglong(12)));
    EXPECT_EQ(item.value(QStringLiteral("GETDATE")), QVariant(QStringLiteral("2026-12-16")));
    titles << item.title;
    authors << *item.value(QStringLiteral("author"));
  }
  EXPECT_TRUE(records.readError().isEmpty());
  EXPECT_EQ(titles, (QStringList{"t2", "t4", "t5", "t6"}));
  EXPECT_EQ(authors.size(), 4);
  EXPECT_EQ(authors[0], QVariant(QStringLiteral("O'Brien")));
  EXPECT_TRUE(authors[2].isNull());

  using K = LocalRecords::ColumnKind;
  const std::vector<std::pair<QString, K>> kinds = {{"title", K::Text},
                                                    {"ID", K::Number},
                                                    {"ifread", K::Boolean},
                                                    {"getdate", K::Date},
                                                    {"gettime", K::DateTime},
                                                    {"author", K::Text},
                                                    {QStringLiteral("页数"), K::Number},
                                                    {"nosuch", K::Text}};
  for (const auto& [column, kind] : kinds)
    EXPECT_EQ(records.kindOf(column), kind) << column.toStdString();
}

// The transfer marks each record while it reads the span: every mark is in the file at once,
// for another connection to see (no read left open holds it back), across many pages of rows.
TEST_F(LocalRecordsTest, MarksMadeWhileReadingAreInTheFileAtOnce) {
  StoreConnection store(storeFile());
  ItemWriter writer(store);
  ASSERT_TRUE(writer.insert(650, [&](qsizetype i, StoredItem& item) {
    item.table = kNews;
    item.id = i + 1;
    item.title = QStringLiteral("t%1").arg(i + 1);
    item.state = i + 1 == 300 ? RecordState::Deleted : RecordState::Collected;
  })) << writer.error().toStdString();
  store.close();

  LocalRecords records(storeFile());
  StoreProbe other(storeFile());
  ASSERT_EQ(records.select(kNews, 2, 640), 638) << records.error().toStdString();
  QList<qint64> ids;
  while (records.next()) {
    const qint64 id = records.item().id;
    ids << id;
    if (id % 97 != 0) continue;
    ASSERT_TRUE(records.markTransferred(kNews, {id})) << records.error().toStdString();
    EXPECT_EQ(other.column(QStringLiteral("select state from \"新闻\" where id = ?"), {id}),
              QVariantList{QStringLiteral("已入库")})
        << id;
  }
  EXPECT_TRUE(records.readError().isEmpty());
  ASSERT_EQ(ids.size(), 638);
  EXPECT_EQ(ids.first(), 2);
  EXPECT_EQ(ids.last(), 640);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_FALSE(ids.contains(300));

  // Several in one transaction; the trash stays the trash.
  ASSERT_TRUE(records.markTransferred(kNews, {1, 300, 650}));
  EXPECT_EQ(other.column(QStringLiteral("select state from \"新闻\" where id in (1, 300, 650) order by id")),
            (QVariantList{QStringLiteral("已入库"), QStringLiteral("删除"), QStringLiteral("已入库")}));
  // 650 records, one in the trash, six marked while reading and two after.
  EXPECT_EQ(records.countCollected(kNews, 1, 650), 650 - 1 - 6 - 2);
}

TEST_F(LocalRecordsTest, FailuresSayWhy) {
  addRecords();
  LocalRecords records(storeFile());
  EXPECT_FALSE(records.mark(QStringLiteral("没有的表"), 1, 2));
  EXPECT_TRUE(records.error().contains(QStringLiteral("没有的表"))) << records.error().toStdString();
  EXPECT_EQ(records.select(QStringLiteral("没有的表"), 1, 2), -1);
  EXPECT_FALSE(records.next());

  // A missing store is a file's failure; a server store's failures are its connection's.
  if (StoreBackend::onServer()) return;
  ASSERT_TRUE(QFile::remove(storeFile()));
  LocalRecords missing(storeFile());
  EXPECT_FALSE(missing.mark(kNews, 1, 2));
  EXPECT_TRUE(missing.error().contains("tremcollection.dat")) << missing.error().toStdString();
  EXPECT_EQ(missing.select(kNews, 1, 2), -1);
  EXPECT_FALSE(QFile::exists(storeFile()));
}

} // namespace
