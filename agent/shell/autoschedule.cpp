#include "agent/shell/autoschedule.h"

#include <limits>

AutoSchedule::AutoSchedule(QObject* parent) : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); }) {
  // A period of minutes may not end early, as a coarse timer would let it.
  m_timer1.setTimerType(Qt::PreciseTimer);
  connect(&m_timer1, &QTimer::timeout, this, &AutoSchedule::Timer1Timer);
}

void AutoSchedule::setUnitLengths(int minuteMs, int hourMs) {
  m_minuteMs = minuteMs;
  m_hourMs = hourMs;
}

void AutoSchedule::apply(const Plan& plan) {
  m_plan = plan;
  // A daily plan looks at the clock once an hour, so exactly one tick falls into the hour.
  const qint64 period = plan.daily ? qint64(m_hourMs) : qint64(qMax(1, plan.minutes)) * m_minuteMs;
  m_timer1.setInterval(int(qMin<qint64>(period, std::numeric_limits<int>::max())));
  setRunning(plan.on);
}

void AutoSchedule::setRunning(bool on) {
  if (on)
    m_timer1.start();
  else
    m_timer1.stop();
}

bool AutoSchedule::dailyRunDue(int dailyHour, int hourOfDay) {
  return hourOfDay == (dailyHour == 0 ? 23 : dailyHour - 1);
}

void AutoSchedule::Timer1Timer() {
  if (!m_plan.daily || dailyRunDue(m_plan.dailyHour, m_clock().time().hour())) Q_EMIT due();
}
