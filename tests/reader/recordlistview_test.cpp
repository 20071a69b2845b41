#include "reader/core/recordlistmodel.h"
#include "reader/views/recordlistview.h"
#include "store/recordstore.h"
#include "tests/reader/readerfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Rows whose texts differ in their digits, in their letters and in their read marks: numbered
// titles of different lengths, titles in letters a font kerns, dates with and without a time.
QList<FixtureRow> mixedRows() {
  const QStringList titles = {
      QStringLiteral("第1条新闻的标题"),       QStringLiteral("第111111条新闻的标题"),
      QStringLiteral("第808080条新闻的标题"),  QStringLiteral("第4条"),
      QStringLiteral("AVAWAYAVAWAY Ta To Ty"), QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiii"),
      QStringLiteral("WWWWWWWWWWWW"),          QStringLiteral("1111111111111111111"),
      QStringLiteral("0000000000000000000"),   QStringLiteral("长标题：某地召开第十一届会议，通过11项决定")};
  const QStringList times = {QStringLiteral("2026-03-01 10:00:00"), QStringLiteral("2026-11-11 11:11:11"),
                             QStringLiteral("2026-12-28 08:08:08"), QStringLiteral("2026-01-01 00:00:00")};
  const QStringList dates = {QStringLiteral("2026-03-01"), QStringLiteral("2026-11-11"),
                             QStringLiteral("2026-12-28 23:59:59"), QStringLiteral("1999-01-01")};
  QList<FixtureRow> rows;
  for (int i = 0; i < 40; ++i) {
    FixtureRow r;
    r.title = titles[i % titles.size()] + (i >= titles.size() ? QString::number(i) : QString());
    r.gettime = times[i % times.size()];
    r.getdate = dates[(i / 2) % dates.size()];
    r.ifread = i % 3 == 1;
    rows << r;
  }
  return rows;
}

void setUpLikeTheWindow(QTreeView& view) {
  view.setRootIsDecorated(false);
  view.setUniformRowHeights(true);
  view.setAllColumnsShowFocus(true);
  // Room for every row and column, so neither view shows scroll bars.
  view.resize(1600, 1800);
}

// The list sizes its columns without laying out every row's text, yet each column comes out
// as wide as Qt's own fit over the same rows makes it, and the list looks the same.
TEST(RecordListViewTest, ColumnsFitAsWideAsEveryRowsText) {
  ReaderFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  fx.add(mixedRows());
  RecordStore store(fx.store());

  for (const bool bigger : {false, true}) {
    SCOPED_TRACE(bigger ? "a larger font" : "the application's font");
    RecordListView list;
    setUpLikeTheWindow(list);
    if (bigger) {
      QFont f = list.font();
      f.setPointSizeF(f.pointSizeF() * 1.7);
      list.setFont(f);
    }
    list.setColumnCaptionsFor(ViewKind::SubCategory);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QString error;
    ASSERT_TRUE(list.list(
        &store, {ViewKind::SubCategory, QStringLiteral("新闻"), QStringLiteral("国内新闻"), RecordState::Collected, {}},
        &error))
        << error.toStdString();
    ASSERT_EQ(list.listModel()->rowCount(), 40);
    list.fitColumns();

    // The same rows in a plain tree view with Qt's own delegate, sized row by row.
    QTreeView plain;
    setUpLikeTheWindow(plain);
    plain.setFont(list.font());
    plain.setModel(list.listModel());
    plain.header()->setDefaultAlignment(Qt::AlignCenter);
    plain.header()->setStretchLastSection(false);
    plain.header()->setSortIndicatorShown(true);
    plain.header()->setSortIndicator(-1, Qt::AscendingOrder);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    for (int c = RecordListModel::TypeColumn; c < RecordListModel::ColumnCount; ++c)
      plain.resizeColumnToContents(c);
    plain.setColumnWidth(RecordListModel::PictureColumn, list.columnWidth(RecordListModel::PictureColumn));

    for (int c = RecordListModel::TypeColumn; c < RecordListModel::ColumnCount; ++c)
      EXPECT_EQ(list.columnWidth(c), plain.columnWidth(c)) << "column " << c;
    QApplication::processEvents();
    EXPECT_EQ(list.grab().toImage(), plain.grab().toImage());
  }
}

} // namespace
