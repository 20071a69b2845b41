#include "reader/main/recordlistmodel.h"
#include "store/recordstore.h"
#include "tests/reader/readerfixture.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kNews = QStringLiteral("新闻");
const QString kSports = QStringLiteral("体育");
const QString kTrash = QStringLiteral("删除");

QString t(const char* s) {
  return QString::fromUtf8(s);
}

// A run stores many rows within one second; the list's batches must neither skip nor
// repeat them, also when rows leave the listing between two batches.
TEST(RecordListModelTest, BatchesContinueAfterTheLastRowShown) {
  ReaderFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  RecordStore store(fx.store());
  const int n = RecordListModel::kBatchSize * 2 + 50;
  QList<FixtureRow> rows;
  for (int i = 0; i < n; ++i) {
    FixtureRow r;
    r.title = QStringLiteral("标题%1").arg(i, 4, 10, QLatin1Char('0'));
    r.gettime = t("2026-03-01 10:00:00");
    rows << r;
    r.state = kTrash;
    r.table = i % 2 ? kNews : kSports;
    rows << r;
  }
  fx.add(rows);

  auto distinctRows = [](const RecordListModel& model) {
    QSet<QString> seen;
    for (int i = 0; i < model.rowCount(); ++i)
      seen.insert(model.row(i).table + model.row(i).title);
    return int(seen.size());
  };
  RecordListModel trashList;
  ASSERT_TRUE(trashList.setListing(&store, {ViewKind::Trash, {}, t("垃圾箱"), RecordState::Deleted, {kNews, kSports}}));
  ASSERT_TRUE(trashList.fetchAll());
  EXPECT_EQ(trashList.rowCount(), n);
  EXPECT_EQ(distinctRows(trashList), n);

  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, {ViewKind::SubCategory, kNews, t("国内新闻"), RecordState::Collected, {}}));
  EXPECT_EQ(model.rowCount(), RecordListModel::kBatchSize);
  // Records of the first batch go to the trash before the next batch is read.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(store.trashFromSubCategory(kNews, t("国内新闻"), model.row(i).title));
  ASSERT_TRUE(model.fetchAll());
  EXPECT_EQ(model.rowCount(), n);
  EXPECT_EQ(distinctRows(model), n);
}

TEST(RecordListText, DateTimeLeavesOutMidnight) {
  const QLocale locale = QLocale::system();
  EXPECT_EQ(RecordListModel::dateTimeText(QStringLiteral("2002-03-06")),
            locale.toString(QDate(2002, 3, 6), QLocale::ShortFormat));
  EXPECT_EQ(RecordListModel::dateTimeText(QStringLiteral("2002-03-06 00:00:00")),
            locale.toString(QDate(2002, 3, 6), QLocale::ShortFormat));
  const QString withTime = RecordListModel::dateTimeText(QStringLiteral("2002-03-06 14:05:09"));
  EXPECT_TRUE(withTime.startsWith(locale.toString(QDate(2002, 3, 6), QLocale::ShortFormat) + u' '));
  EXPECT_TRUE(withTime.contains(QStringLiteral("05"))) << withTime.toStdString();
  EXPECT_TRUE(RecordListModel::dateTimeText(QVariant()).isEmpty());
}

} // namespace
