#include "shared/systemtime.h"

#include <gtest/gtest.h>

namespace {

// Every date and time Vorn shows is in the Chinese short forms, whatever locale the program
// runs under; CTest runs these again under English and C.
TEST(SystemTimeTest, ChineseShortFormsWhateverTheLocale) {
  const QDateTime when(QDate(2026, 12, 16), QTime(9, 30, 5));
  EXPECT_EQ(SystemTime::shortDate(when.date()), QStringLiteral("2026/12/16"));
  EXPECT_EQ(SystemTime::shortDate(QDate(2002, 3, 6)), QStringLiteral("2002/3/6"));
  EXPECT_EQ(SystemTime::longTime(when.time()), QStringLiteral("9:30:05"));
  EXPECT_EQ(SystemTime::shortTime(QTime(14, 5, 9)), QStringLiteral("14:05"));
  EXPECT_EQ(SystemTime::dateTime(when), QStringLiteral("2026/12/16 9:30:05"));
  EXPECT_EQ(SystemTime::shortDateTime(when), QStringLiteral("2026/12/16 9:30"));
  // A date editor shows what the lists show.
  EXPECT_EQ(when.date().toString(SystemTime::shortDateFormat()), SystemTime::shortDate(when.date()));
}

} // namespace
