// Dates and times bound for the target's date, time and date-time columns: the one-pass
// reading gives what the store's own reading gives for every shape, valid or not.
#include "agent/transfer/targetinsert.h"
#include "agent/transfer/wallclock.h"
#include "store/storeschema.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// One input shape. A null expected means only agreement with StoreSchema::toDateTime is checked,
// as for hour 24 or a zone suffix.
struct Case {
  const char* name;
  QVariant value;
  const char* expected; // "yyyy-MM-dd HH:mm:ss", or empty when no time is named
};

// Fractions are cut, not rounded: both .250 and .5 give second 01. A six-digit fraction, Z or an
// offset, and a space form without seconds carry no fixed expectation, so they are only checked
// for agreement with the store's reading.
TEST(WallClockTest, ReadsEveryShapeAsTheStoreReadsIt) {
  const std::vector<Case> cases = {
      {"date", "2026-12-16", "2026-12-16 00:00:00"},
      {"date and time", "2026-12-16 08:00:05", "2026-12-16 08:00:05"},
      {"surrounding blanks", "  2026-12-16 08:00:05\t", "2026-12-16 08:00:05"},
      {"ISO with T", "2026-12-16T23:59:58", "2026-12-16 23:59:58"},
      {"ISO without seconds", "2026-12-16T07:45", "2026-12-16 07:45:00"},
      {"ISO with milliseconds", "2026-12-16T07:45:01.250", "2026-12-16 07:45:01"},
      {"ISO with a tenth", "2026-12-16T07:45:01.5", "2026-12-16 07:45:01"},
      {"ISO with a long fraction", "2026-12-16T07:45:01.999999", nullptr},
      {"ISO in UTC", "2026-12-16T07:45:01Z", nullptr},
      {"ISO with an offset", "2026-12-16T07:45:01+08:00", nullptr},
      {"midnight at the end of the day", "2026-12-16T24:00:00", nullptr},
      {"space without seconds", "2026-12-16 07:45", nullptr},
      {"leap day", "2024-02-29 12:00:00", "2024-02-29 12:00:00"},
      {"no leap day", "2026-02-29 12:00:00", nullptr},
      {"no such month", "2026-13-01", nullptr},
      {"day zero", "2026-12-00", nullptr},
      {"first day of the calendar", "0001-01-01 00:00:00", "0001-01-01 00:00:00"},
      {"year zero", "0000-01-01", nullptr},
      {"last second", "9999-12-31 23:59:59", "9999-12-31 23:59:59"},
      {"hour 24", "2026-12-16 24:00:00", nullptr},
      {"minute 60", "2026-12-16 08:60:00", nullptr},
      {"leap second", "2026-12-31 23:59:60", nullptr},
      {"time after a date and garbage", "2026-12-16 garbage", nullptr},
      {"slashes", "2026/12/16", nullptr},
      {"slashes and time", "2026/12/16 08:00:00", nullptr},
      {"one-digit month", "2026-1-16 08:00:00", nullptr},
      {"digits after the date", "2026-12-161", nullptr},
      {"empty", "", ""},
      {"null", QVariant(), ""},
      {"blank", "   ", ""},
      {"word", "yesterday", ""},
      {"time only", "08:00:00", ""},
      {"number", QVariant(20261216), ""},
      {"date value", QVariant(QDate(2026, 12, 16)), "2026-12-16 00:00:00"},
      {"invalid date value", QVariant(QDate()), ""},
      {"date-time value", QVariant(QDateTime(QDate(2026, 12, 16), QTime(8, 1, 2))), "2026-12-16 08:01:02"},
      {"full-width digits", QStringLiteral("２０２６-12-16"), nullptr},
  };
  // For each case WallClock::of must match StoreSchema::toDateTime on validity and, when valid, on
  // date, time and text; the fixed expectation is checked as well whenever it is not null.
  for (const Case& c : cases) {
    const WallClock w = WallClock::of(c.value);
    const QDateTime t = StoreSchema::toDateTime(c.value);
    EXPECT_EQ(w.isValid(), t.isValid()) << c.name;
    if (t.isValid()) {
      EXPECT_EQ(w.date, t.date()) << c.name;
      EXPECT_EQ(w.time, t.time()) << c.name;
      EXPECT_EQ(w.text(), StoreSchema::dateTimeText(t)) << c.name;
    }
    // An empty expected string also checks that a value naming no time gives empty text.
    if (c.expected) {
      EXPECT_EQ(w.text(), QString::fromLatin1(c.expected)) << c.name;
    }
  }
}

// What a date, time or date-time column receives: the same as before for every case above.
TEST(WallClockTest, TargetColumnsReceiveTheValuesTheStoreReads) {
  // The texts are a plain date, a date-time, a fraction, hour 24, a February 29 in a common year,
  // trailing garbage, empty and a word.
  const QStringList texts = {"2026-12-16",
                             "2026-12-16 08:00:05",
                             "2026-12-16T07:45:01.5",
                             "2026-12-16T24:00:00",
                             "2026-02-29",
                             "2026-12-16 garbage",
                             "",
                             "x"};
  for (const QString& text : texts) {
    const QDateTime t = StoreSchema::toDateTime(text);
    // convertedFor is keyed by the target column's metatype. As the checks below show, a date
    // column gets a QDate and a time column a QTime, but a date-time column gets the store's text
    // of the moment rather than a QDateTime.
    const QVariant date = TargetInsert::convertedFor(QMetaType(QMetaType::QDate), text);
    const QVariant time = TargetInsert::convertedFor(QMetaType(QMetaType::QTime), text);
    const QVariant stamp = TargetInsert::convertedFor(QMetaType(QMetaType::QDateTime), text);
    if (!t.isValid()) {
      // Left as it is: the target refuses it as the record's own fault.
      EXPECT_EQ(date, QVariant(text)) << text.toStdString();
      EXPECT_EQ(time, QVariant(text)) << text.toStdString();
      EXPECT_EQ(stamp, QVariant(text)) << text.toStdString();
      continue;
    }
    EXPECT_EQ(date, QVariant(t.date())) << text.toStdString();
    EXPECT_EQ(time, QVariant(t.time())) << text.toStdString();
    EXPECT_EQ(stamp, QVariant(StoreSchema::dateTimeText(t))) << text.toStdString();
  }
}

} // namespace
