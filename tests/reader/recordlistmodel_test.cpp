#include "reader/core/recordlistmodel.h"
#include "store/recordstore.h"
#include "tests/reader/readerfixture.h"

#include <QFont>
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

// Moving and copying act row by row on each row's own table; moving takes the rows out of
// the list, copying leaves them.
TEST(RecordListModelTest, MovingToAFolderTakesTheRowsOutOfTheListAndCopyingLeavesThem) {
  ReaderFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  RecordStore store(fx.store());
  const char* names[] = {"甲", "乙", "丙"};
  for (int i = 0; i < 3; ++i) {
    FixtureRow r;
    r.title = t(names[i]);
    r.gettime = QStringLiteral("2026-03-0%1 10:00:00").arg(3 - i); // newest first
    r.table = i == 0 ? kNews : kSports;
    r.type = i == 0 ? t("国内新闻") : t("足球");
    r.folder = t("收藏");
    fx.add(r);
  }
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, {ViewKind::Folder, {}, t("收藏"), RecordState::Collected, {kNews, kSports}}));
  ASSERT_EQ(model.rowCount(), 3);

  QString error;
  ASSERT_TRUE(model.moveToFolder({2, 0}, t("存档"), true, &error)) << error.toStdString();
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.row(0).title, t("乙"));
  EXPECT_EQ(fx.column(kNews, t("甲"), QStringLiteral("folder")), QVariantList{t("存档")});
  EXPECT_EQ(fx.column(kSports, t("丙"), QStringLiteral("folder")), QVariantList{t("存档")});
  EXPECT_EQ(fx.column(kSports, t("乙"), QStringLiteral("folder")), QVariantList{t("收藏")});

  ASSERT_TRUE(model.moveToFolder({0}, t("存档"), false, &error)) << error.toStdString();
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(fx.column(kSports, t("乙"), QStringLiteral("folder")), QVariantList{t("存档")});
}

// A failing statement stops a move at its row, which has already left the list; the rows
// before it stay moved, the rows after it stay listed and in their folder.
TEST(RecordListModelTest, AFailedMoveStopsAtItsRow) {
  ReaderFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  RecordStore store(fx.store());
  const char* names[] = {"甲", "乙", "丙"};
  for (int i = 0; i < 3; ++i) {
    FixtureRow r;
    r.title = t(names[i]);
    r.gettime = QStringLiteral("2026-03-0%1 10:00:00").arg(3 - i);
    r.table = i == 1 ? kSports : kNews;
    r.folder = t("收藏");
    fx.add(r);
  }
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, {ViewKind::Folder, {}, t("收藏"), RecordState::Collected, {kNews, kSports}}));
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_TRUE(fx.probe().exec(QStringLiteral("drop table \"体育\""))) << fx.probe().error().toStdString();

  QString error;
  EXPECT_FALSE(model.moveToFolder({0, 1, 2}, t("存档"), true, &error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.row(0).title, t("丙"));
  EXPECT_EQ(fx.column(kNews, t("甲"), QStringLiteral("folder")), QVariantList{t("存档")});
  EXPECT_EQ(fx.column(kNews, t("丙"), QStringLiteral("folder")), QVariantList{t("收藏")});
}

// A header click lists the node again in the store's order for that column; the rows of
// every batch follow on, and the listing keeps its node and state.
TEST(RecordListModelTest, SortingByAColumnListsTheNodeInThatOrder) {
  ReaderFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  RecordStore store(fx.store());
  const int n = RecordListModel::kBatchSize + 30;
  QList<FixtureRow> rows;
  for (int i = 0; i < n; ++i) {
    FixtureRow r;
    r.title = QStringLiteral("标题%1").arg((i * 37) % n, 4, 10, QLatin1Char('0'));
    r.gettime = QStringLiteral("2026-03-01 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
    r.getdate = QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    rows << r;
  }
  FixtureRow other;
  other.title = t("别的子类别");
  other.type = t("国际新闻");
  rows << other;
  fx.add(rows);

  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, {ViewKind::SubCategory, kNews, t("国内新闻"), RecordState::Collected, {}}));
  struct Case {
    int column;
    bool descending;
    QString (*key)(const StoredItem&);
  };
  const QList<Case> cases = {
      {RecordListModel::TitleColumn, false, [](const StoredItem& r) { return r.title; }},
      {RecordListModel::TitleColumn, true, [](const StoredItem& r) { return r.title; }},
      {RecordListModel::DateOrTableColumn, false, [](const StoredItem& r) { return r.getdate; }},
      {RecordListModel::GetTimeColumn, true, [](const StoredItem& r) { return r.gettime; }},
  };
  for (const Case& c : cases) {
    const auto key = RecordListModel::sortKeyOf(c.column);
    ASSERT_TRUE(key);
    ASSERT_TRUE(model.sortBy({*key, c.descending}));
    EXPECT_EQ(model.rowCount(), RecordListModel::kBatchSize);
    ASSERT_TRUE(model.fetchAll());
    ASSERT_EQ(model.rowCount(), n) << c.column;
    for (int i = 1; i < n; ++i) {
      const QString a = c.key(model.row(i - 1));
      const QString b = c.key(model.row(i));
      EXPECT_TRUE(c.descending ? a >= b : a <= b) << c.column << " row " << i;
    }
  }
  EXPECT_FALSE(RecordListModel::sortKeyOf(RecordListModel::PictureColumn));
  EXPECT_FALSE(RecordListModel::sortKeyOf(RecordListModel::TypeColumn));
}

TEST(RecordListModelTest, UnreadRowsAreBold) {
  ReaderFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  RecordStore store(fx.store());
  FixtureRow unread;
  unread.title = t("未读");
  unread.gettime = t("2026-03-02 10:00:00");
  FixtureRow read = unread;
  read.title = t("已读");
  read.gettime = t("2026-03-01 10:00:00");
  read.ifread = true;
  fx.add(QList<FixtureRow>{unread, read});
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, {ViewKind::SubCategory, kNews, t("国内新闻"), RecordState::Collected, {}}));
  ASSERT_EQ(model.rowCount(), 2);
  auto bold = [&](int row, int column) {
    return model.data(model.index(row, column), Qt::FontRole).value<QFont>().bold();
  };
  for (int column = 0; column < RecordListModel::ColumnCount; ++column) {
    EXPECT_TRUE(bold(0, column)) << column;
    EXPECT_FALSE(bold(1, column)) << column;
  }
  ASSERT_TRUE(model.markRead(0, true));
  EXPECT_FALSE(bold(0, RecordListModel::TitleColumn));
}

// The list (and the search results, which share its texts) shows the Chinese short date and
// long time, whatever locale the reader runs under; CTest runs this again under English and C.
TEST(RecordListText, DateTimeInChineseFormsLeavingOutMidnight) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"2002-03-06", "2002/3/6"},
      {"2002-03-06 00:00:00", "2002/3/6"},
      {"2002-03-06 14:05:09", "2002/3/6 14:05:09"},
      {"2026-12-16 09:30:05", "2026/12/16 9:30:05"},
      {"2026-12-16 00:00:01", "2026/12/16 0:00:01"},
      {"0999-01-02 03:04:05", "0999/1/2 3:04:05"},
      // Other forms of a date-time, read as such.
      {"2026-12-16T09:30:05", "2026/12/16 9:30:05"},
      {" 2026-12-16 09:30:05 ", "2026/12/16 9:30:05"},
      // No date-time at all: shown as stored; a date before a time that is none: the date.
      {"2026-02-30", "2026-02-30"},
      {"2026-12-16 24:30:05", "2026/12/16"},
      {"2026-1a-16", "2026-1a-16"},
      {"昨天", "昨天"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RecordListModel::dateTimeText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
  EXPECT_TRUE(RecordListModel::dateTimeText(QVariant()).isEmpty());
}

} // namespace

namespace {

// A collected title holding tags or entities shows in the list's tip exactly as written: no
// picture is loaded for it and no escape is shown in its place.
TEST(RecordListModelTest, TipsShowCollectedTitlesAsWritten) {
  ReaderFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  RecordStore store(fx.store());
  const QStringList titles = {t("<img src=/dev/zero>"),
                              t("<b>粗体</b> & 细"),
                              t("&lt;已转义&gt; &amp;"),
                              t("A & B"),
                              t("第一行\n<img src=\"file:///etc/passwd\">"),
                              t("普通标题")};
  for (int i = 0; i < titles.size(); ++i) {
    FixtureRow r;
    r.title = titles[i];
    r.gettime = QStringLiteral("2026-03-01 10:00:%1").arg(i, 2, 10, QLatin1Char('0'));
    fx.add(r);
  }
  RecordListModel model;
  ASSERT_TRUE(model.setListing(&store, {ViewKind::SubCategory, kNews, t("国内新闻"), RecordState::Collected, {}}));
  ASSERT_EQ(model.rowCount(), titles.size());
  for (int i = 0; i < model.rowCount(); ++i) {
    const QString title = model.row(i).title;
    SCOPED_TRACE(title.toStdString());
    EXPECT_EQ(model.data(model.index(i, RecordListModel::TitleColumn), Qt::DisplayRole).toString(), title);
    const GuessedText tip =
        asGuessed(model.data(model.index(i, RecordListModel::TitleColumn), Qt::ToolTipRole).toString());
    EXPECT_FALSE(tip.picture);
    // A tip lays out white space as rich text does: a line break may become a space.
    EXPECT_EQ(tip.shown.simplified(), title.simplified());
  }
}

} // namespace
