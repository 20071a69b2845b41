// The schedule of automatic runs, with a clock of the test's own and short units, so a day
// passes in milliseconds.
#include "agent/shell/autoschedule.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct DailyCase {
  int dailyHour;
  int hourOfDay;
  bool due;
};

class DailyRunDueTest : public ::testing::TestWithParam<DailyCase> {};

TEST_P(DailyRunDueTest, RunsInTheHourBeforeTheChosenHour) {
  const DailyCase& c = GetParam();
  EXPECT_EQ(AutoSchedule::dailyRunDue(c.dailyHour, c.hourOfDay), c.due) << c.dailyHour << " at " << c.hourOfDay;
}

INSTANTIATE_TEST_SUITE_P(Hours, DailyRunDueTest,
                         ::testing::Values(DailyCase{5, 4, true}, DailyCase{5, 5, false}, DailyCase{5, 3, false},
                                           DailyCase{1, 0, true}, DailyCase{23, 22, true}, DailyCase{23, 23, false},
                                           // Midnight means the hour from 23 o'clock.
                                           DailyCase{0, 23, true}, DailyCase{0, 0, false}));

// A clock that moves one hour on at every look, as the hourly ticks of the daily mode do.
struct HourlyClock {
  QDateTime start;
  int looks = 0;
  QList<QDateTime> dueAt;
  QDateTime now() { return start.addSecs(3600LL * ++looks); }
};

QDateTime dailyRunStart(int dailyHour, const QDateTime& applied) {
  AutoSchedule schedule;
  HourlyClock clock{applied, 0, {}};
  QDateTime last;
  schedule.setClock([&] { return last = clock.now(); });
  schedule.setUnitLengths(1, 2);
  QObject::connect(&schedule, &AutoSchedule::due, [&] {
    clock.dueAt << last;
    schedule.setRunning(false);
  });
  QSignalSpy due(&schedule, &AutoSchedule::due);
  schedule.apply({true, true, 20, dailyHour});
  EXPECT_EQ(schedule.intervalMs(), 2) << "one look per hour";
  EXPECT_TRUE(due.wait(5000));
  return clock.dueAt.value(0);
}

TEST(AutoScheduleTest, DailyRunStartsInTheHourBeforeTheChosenHour) {
  const QDateTime applied(QDate(2026, 3, 2), QTime(14, 37));
  EXPECT_EQ(dailyRunStart(5, applied), QDateTime(QDate(2026, 3, 3), QTime(4, 37)));
}

TEST(AutoScheduleTest, DailyRunAtMidnightStartsFromEleven) {
  const QDateTime applied(QDate(2026, 3, 2), QTime(14, 37));
  EXPECT_EQ(dailyRunStart(0, applied), QDateTime(QDate(2026, 3, 2), QTime(23, 37)));
}

TEST(AutoScheduleTest, EveryNStartsOnePeriodAfterApplyingAndAfterEachRun) {
  AutoSchedule schedule;
  schedule.setUnitLengths(10, 1000);
  QSignalSpy due(&schedule, &AutoSchedule::due);
  QElapsedTimer since;
  schedule.apply({true, false, 4, 5});
  since.start();
  EXPECT_EQ(schedule.intervalMs(), 40);
  ASSERT_TRUE(due.wait(5000));
  EXPECT_GE(since.elapsed(), 40);

  // The run turns the timer off while it goes on, so no command is due meanwhile.
  schedule.setRunning(false);
  EXPECT_FALSE(due.wait(100));
  EXPECT_EQ(due.count(), 1);
  // Its end turns it on again: a fresh period.
  schedule.setRunning(true);
  since.restart();
  ASSERT_TRUE(due.wait(5000));
  EXPECT_GE(since.elapsed(), 40);
  EXPECT_EQ(due.count(), 2);
}

TEST(AutoScheduleTest, EveryNNeverLooksAtTheClock) {
  AutoSchedule schedule;
  int looks = 0;
  schedule.setClock([&] {
    ++looks;
    return QDateTime::currentDateTime();
  });
  schedule.apply({true, false, 20, 5});
  QSignalSpy due(&schedule, &AutoSchedule::due);
  schedule.Timer1Timer();
  schedule.Timer1Timer();
  EXPECT_EQ(due.count(), 2);
  EXPECT_EQ(looks, 0);
}

TEST(AutoScheduleTest, APlanWithoutAutomaticRunsStopsTheTimer) {
  AutoSchedule schedule;
  schedule.apply({true, false, 20, 5});
  EXPECT_TRUE(schedule.isActive());
  EXPECT_EQ(schedule.intervalMs(), 20 * 60 * 1000) << "the unit is one minute";
  schedule.apply({false, true, 20, 5});
  EXPECT_FALSE(schedule.isActive());
  EXPECT_EQ(schedule.intervalMs(), 60 * 60 * 1000);
}

} // namespace
