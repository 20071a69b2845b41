/*
 * Tests StoredItem's setValue and value. Every standard column of StoreSchema::kColumns lands in
 * its typed field, whatever the case of the name, and NULL stays apart from an empty string. Names
 * outside the standard columns go into the extra list, also matched without regard to case. value
 * returns nothing for a name found in neither place.
 */
#include "store/storeditem.h"

#include <gtest/gtest.h>

namespace {

// Every standard column reads back what was set, NULL as NULL and "" as "", whatever the
// case of its name.
TEST(StoredItemTest, EveryStandardColumnKeepsItsValueAndItsNull) {
  for (const QString& column : StoreSchema::kColumns) {
    // id and ifread hold numbers, so only the text columns get the NULL and empty-string checks
    // below.
    const bool text = column != u"id" && column != u"ifread";
    const QVariant value = column == u"id"       ? QVariant(qlonglong(42))
                           : column == u"ifread" ? QVariant(qlonglong(1))
                           : column == u"state"  ? QVariant(QStringLiteral("已入库"))
                                                 : QVariant(QStringLiteral("值 of ") + column);
    StoredItem item;
    // Set under the upper-case name, then read under the listed name and the lower-case one, so
    // lookup ignores case in both directions.
    item.setValue(column.toUpper(), value);
    const std::optional<QVariant> got = item.value(column);
    ASSERT_TRUE(got) << column.toStdString();
    EXPECT_EQ(*got, value) << column.toStdString();
    EXPECT_EQ(item.value(column.toLower()), got) << column.toStdString();
    // A standard column must never spill into extra.
    EXPECT_TRUE(item.extra.isEmpty()) << column.toStdString();
    if (!text) continue;

    // A null QVariant typed as QString, the NULL a driver hands back for a text column.
    item.setValue(column, QVariant(QMetaType::fromType<QString>()));
    ASSERT_TRUE(item.value(column));
    EXPECT_TRUE(item.value(column)->isNull()) << column.toStdString();
    if (column == u"state") continue; // "" names no state
    item.setValue(column, QStringLiteral(""));
    // The empty string must read back as a value that is not null, since it compares equal to
    // QString() in the next check.
    EXPECT_FALSE(item.value(column)->isNull()) << column.toStdString();
    EXPECT_EQ(item.value(column)->toString(), QString()) << column.toStdString();
  }
}

TEST(StoredItemTest, TypedFieldsAreTheColumns) {
  StoredItem item;
  item.setValue(QStringLiteral("Himage2"), QStringLiteral("http://h/b.jpg"));
  item.setValue(QStringLiteral("limage3"), QStringLiteral("/dl/c.jpg"));
  item.setValue(QStringLiteral("state"), QStringLiteral("删除"));
  item.setValue(QStringLiteral("ifread"), qlonglong(1));
  item.setValue(QStringLiteral("folder"), QStringLiteral("收藏"));
  // The column names count from 1 but the arrays from 0, so Himage2 is himage[1] and limage3 is
  // limage[2].
  EXPECT_EQ(item.himage[1], QStringLiteral("http://h/b.jpg"));
  EXPECT_EQ(item.limage[2], QStringLiteral("/dl/c.jpg"));
  EXPECT_EQ(item.state, RecordState::Deleted);
  // The integer 1 reads as true.
  EXPECT_TRUE(item.ifread);
  EXPECT_EQ(item.folder, QStringLiteral("收藏"));
  // A state text the store does not know reads as no state.
  item.setValue(QStringLiteral("state"), QStringLiteral("待定"));
  EXPECT_FALSE(item.state);
  item.setValue(QStringLiteral("folder"), QVariant(QMetaType::fromType<QString>()));
  // A NULL folder reads as no folder.
  EXPECT_FALSE(item.folder);
}

// A catalog table may have columns of its own; Catalog.ini can name them for the transfer.
TEST(StoredItemTest, ExtraColumnsAreFoundByNameAndOthersAreNot) {
  StoredItem item;
  item.setValue(QStringLiteral("author"), QStringLiteral("O'Brien"));
  item.setValue(QStringLiteral("作者"), QVariant(QMetaType::fromType<QString>()));
  item.setValue(QStringLiteral("Pages"), qlonglong(7));
  // A different case of an existing extra name replaces its value, so extra keeps three entries:
  // author, 作者 and Pages.
  item.setValue(QStringLiteral("AUTHOR"), QStringLiteral("王五")); // the same column again
  ASSERT_EQ(item.extra.size(), 3);
  EXPECT_EQ(item.value(QStringLiteral("Author")), QVariant(QStringLiteral("王五")));
  ASSERT_TRUE(item.value(QStringLiteral("作者")));
  // A NULL in an extra column is found and is null, which is not the same as missing.
  EXPECT_TRUE(item.value(QStringLiteral("作者"))->isNull());
  EXPECT_EQ(item.value(QStringLiteral("pages")), QVariant(qlonglong(7)));
  EXPECT_FALSE(item.value(QStringLiteral("editor")));
  EXPECT_FALSE(item.value(QString()));
  // There are only three numbered image columns, so image4 is neither standard nor extra.
  EXPECT_FALSE(item.value(QStringLiteral("image4")));
}

} // namespace
