/*
 * Checks that ItemWriter stores items through a StoreConnection exactly as they were filled in,
 * reading the table back through a separate StoreProbe on the same store file. The first test
 * writes a list of two items and compares each column. The second fills its items through a
 * callback and shows that one bad item keeps the whole batch out of the store.
 */
#include "store/itemwriter.h"
#include "store/storeconnection.h"
#include "tests/common/testsupport.h"
#include "tests/store/storebackend.h"
#include "tests/store/storeprobe.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemWriterTest, StoresItemsExactlyAsGiven) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  StoreProbe probe(StoreBackend::storeOf(install));
  // Item a's extra list names 来源, so that column must exist before the insert writes into it.
  ASSERT_TRUE(probe.exec(QStringLiteral("alter table \"新闻\" add column \"来源\" text")));

  StoredItem a;
  a.table = QStringLiteral("新闻");
  a.id = 40;
  a.bigtype = QStringLiteral("新闻");
  a.title = QStringLiteral("It's \"a\"");
  a.image[0] = QStringLiteral(""); // "" stays "", an unset text stays NULL
  a.state = RecordState::Transferred;
  a.ifread = true;
  a.folder = QStringLiteral("收藏");
  a.extra = {{QStringLiteral("来源"), QStringLiteral("网上")}};
  StoredItem b;
  b.table = QStringLiteral("新闻"); // id 0: the store gives the next one
  b.title = QStringLiteral("b");

  StoreConnection store(StoreBackend::storeOf(install));
  ItemWriter writer(store);
  ASSERT_TRUE(writer.insert({a, b})) << writer.error().toStdString();
  const QList<QVariantMap> rows = probe.tableRows(QStringLiteral("新闻"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("id").toInt(), 40);
  EXPECT_EQ(rows[0].value("title").toString(), a.title);
  EXPECT_FALSE(rows[0].value("image1").isNull());
  EXPECT_TRUE(rows[0].value("image2").isNull());
  EXPECT_EQ(rows[0].value("state").toString(), QStringLiteral("已入库"));
  EXPECT_EQ(rows[0].value("ifread").toInt(), 1);
  EXPECT_EQ(rows[0].value("folder").toString(), QStringLiteral("收藏"));
  EXPECT_EQ(rows[0].value("来源").toString(), QStringLiteral("网上"));
  // b had id 0 and received 41, one past the 40 that a, written first in the same insert, had just
  // taken.
  EXPECT_EQ(rows[1].value("id").toInt(), 41);
  // Every field b never set stays NULL, including the extra column that a filled.
  EXPECT_TRUE(rows[1].value("state").isNull());
  EXPECT_TRUE(rows[1].value("folder").isNull());
  EXPECT_TRUE(rows[1].value("来源").isNull());
  EXPECT_TRUE(writer.analyze()) << writer.error().toStdString();
}

TEST(ItemWriterTest, OneFailingItemStoresNoneOfThem) {
  TestInstall install;
  ASSERT_TRUE(install.ok());
  StoreConnection store(StoreBackend::storeOf(install));
  ItemWriter writer(store);
  // The callback fills each of the three items by its index 0..2, and only item 2 names a table
  // the store lacks.
  EXPECT_FALSE(writer.insert(3, [](qsizetype i, StoredItem& item) {
    item.table = i == 2 ? QStringLiteral("没有的表") : QStringLiteral("新闻");
    item.title = QString::number(i);
  }));
  EXPECT_TRUE(writer.error().contains(QStringLiteral("没有的表"))) << writer.error().toStdString();
  // No row from items 0 or 1 remains, though their table exists, so the insert keeps either all
  // items or none.
  EXPECT_EQ(StoreProbe(StoreBackend::storeOf(install)).column("select count(*) from \"新闻\""), QVariantList{0});
}

} // namespace
