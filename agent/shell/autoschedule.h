#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// The schedule of automatic runs (Timer1): every N minutes, or once a day in the hour
// before a chosen hour. It only says when the all-catalog command is due; the run turns
// the timer off while it goes on and on again at its end, and every turning on starts a
// fresh period.
class AutoSchedule : public QObject {
  Q_OBJECT
public:
  using Clock = std::function<QDateTime()>;

  struct Plan {
    bool on = false;    // "自动接收/入库"
    bool daily = false; // once a day instead of every `minutes`
    int minutes = 20;
    int dailyHour = 5;
  };

  explicit AutoSchedule(QObject* parent = nullptr);

  // The clock the daily mode reads (the system's local time unless replaced).
  void setClock(Clock clock) { m_clock = std::move(clock); }
  // The length of a minute and of an hour of the timer (tests shorten them).
  void setUnitLengths(int minuteMs, int hourMs);

  // Takes a new plan: the period is set afresh and the timer runs exactly when plan.on.
  void apply(const Plan& plan);
  [[nodiscard]] const Plan& plan() const { return m_plan; }
  // Turns the timer on (a fresh period) or off, keeping the plan.
  void setRunning(bool on);

  [[nodiscard]] bool isActive() const { return m_timer1.isActive(); }
  [[nodiscard]] int intervalMs() const { return m_timer1.interval(); }
  [[nodiscard]] bool DailyMode() const { return m_plan.daily; }
  [[nodiscard]] int DailyHour() const { return m_plan.dailyHour; }

  // Whether a daily tick at hourOfDay (0 to 23) starts the run: in the hour before
  // dailyHour, where 0 stands for midnight and so means the hour from 23 o'clock.
  [[nodiscard]] static bool dailyRunDue(int dailyHour, int hourOfDay);

  // One tick of the timer.
  void Timer1Timer();

Q_SIGNALS:
  // The all-catalog command is due.
  void due();

private:
  Plan m_plan;
  Clock m_clock;
  int m_minuteMs = 60 * 1000;
  int m_hourMs = 60 * 60 * 1000;
  QTimer m_timer1;
};
