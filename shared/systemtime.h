#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Dates and times as Vorn shows them on screen and in logs: in the Chinese short date and
// time forms its users read (2026/12/16, 9:30:05), whatever locale the process runs under,
// so a desktop set to English or to the C locale shows the same texts as any other.
namespace SystemTime {

// The short date format ("yyyy/M/d"), for date editors.
[[nodiscard]] QString shortDateFormat();
// The short date: 2026/12/16.
[[nodiscard]] QString shortDate(const QDate& date);
// The long time, without a time zone: 9:30:05.
[[nodiscard]] QString longTime(const QTime& time);
// The short time: 9:30.
[[nodiscard]] QString shortTime(const QTime& time);
// The short date, a blank and the long time.
[[nodiscard]] QString dateTime(const QDateTime& when);
// The short date, a blank and the short time.
[[nodiscard]] QString shortDateTime(const QDateTime& when);

} // namespace SystemTime
