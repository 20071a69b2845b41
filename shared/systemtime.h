#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Dates and times as the system's locale writes them on screen and in logs.
namespace SystemTime {

// The short date format.
[[nodiscard]] QString shortDate(const QDate& date);
// The long time format without the time zone, which the user's clock does not show.
[[nodiscard]] QString longTime(const QTime& time);
// The short date, a blank and the long time without the zone.
[[nodiscard]] QString dateTime(const QDateTime& when);

} // namespace SystemTime
