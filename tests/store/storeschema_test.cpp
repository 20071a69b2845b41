/*
 * Checks StoreSchema's helpers without opening a store: state texts map both ways, stored times
 * read from every text and value form, and quoted identifiers stay one name.
 */
#include "store/storeschema.h"

#include <gtest/gtest.h>

namespace {

// Each state has one text, each text one state; texts that only resemble a state name none.
TEST(StoreSchemaTest, StateTextsAndStatesMapBothWays) {
  const std::vector<std::pair<RecordState, QString>> states = {
      {RecordState::Collected, QStringLiteral("未入库")},
      {RecordState::Transferred, QStringLiteral("已入库")},
      {RecordState::Deleted, QStringLiteral("删除")},
  };
  for (const auto& [state, text] : states) {
    EXPECT_EQ(StoreSchema::stateText(state), text);
    EXPECT_EQ(StoreSchema::stateFromText(text), state) << text.toStdString();
  }
  // Padding is not trimmed here, so ' 删除' and '删除 ' fail just like the null and empty strings.
  for (const QString& text : {QString(), QStringLiteral(""), QStringLiteral(" 删除"), QStringLiteral("删除 "),
                              QStringLiteral("已删除"), QStringLiteral("入库"), QStringLiteral("Deleted")})
    EXPECT_FALSE(StoreSchema::stateFromText(text)) << text.toStdString();
}

TEST(StoreSchemaTest, StoredTimesReadInEveryFormTheStoreHolds) {
  const QDateTime t(QDate(2026, 3, 1), QTime(8, 5, 9));
  EXPECT_EQ(StoreSchema::dateTimeText(t), QStringLiteral("2026-03-01 08:05:09"));
  EXPECT_EQ(StoreSchema::dateText(t.date()), QStringLiteral("2026-03-01"));
  EXPECT_EQ(StoreSchema::toDateTime(QStringLiteral("2026-03-01 08:05:09")), t);
  // The ISO 'T' separator reads the same as the space that dateTimeText writes.
  EXPECT_EQ(StoreSchema::toDateTime(QStringLiteral("2026-03-01T08:05:09")), t);
  // Unlike state texts, padding is trimmed here, and a bare date reads as the start of that day.
  EXPECT_EQ(StoreSchema::toDateTime(QStringLiteral(" 2026-03-01 ")), QDate(2026, 3, 1).startOfDay());
  EXPECT_EQ(StoreSchema::toDateTime(QVariant(t)), t);
  EXPECT_EQ(StoreSchema::toDate(QVariant(QDate(2026, 3, 1))), QDate(2026, 3, 1));
  // Unreadable text and a null variant both give an invalid QDateTime.
  EXPECT_FALSE(StoreSchema::toDateTime(QStringLiteral("gestern")).isValid());
  EXPECT_FALSE(StoreSchema::toDateTime(QVariant()).isValid());
}

TEST(StoreSchemaTest, QuotedNamesStayOneName) {
  EXPECT_EQ(StoreSchema::quoteIdentifier(QStringLiteral("新闻")), QStringLiteral("\"新闻\""));
  // The embedded quote is doubled, so the whole text stays inside one quoted identifier.
  EXPECT_EQ(StoreSchema::quoteIdentifier(QStringLiteral("x\"); drop table t; --")),
            QStringLiteral("\"x\"\"); drop table t; --\""));
}

} // namespace
