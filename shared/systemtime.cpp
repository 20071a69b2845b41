#include "shared/systemtime.h"

namespace SystemTime {

namespace {

// The forms of a Chinese (PRC) desktop. Written out rather than taken from a locale: the
// locale data of the libraries differ between versions (zones, leading zeros, separators).
const QString kShortDate = QStringLiteral("yyyy/M/d");
const QString kLongTime = QStringLiteral("H:mm:ss");
const QString kShortTime = QStringLiteral("H:mm");

} // namespace

QString shortDateFormat() {
  return kShortDate;
}

QString shortDate(const QDate& date) {
  return date.toString(kShortDate);
}

QString longTime(const QTime& time) {
  return time.toString(kLongTime);
}

QString shortTime(const QTime& time) {
  return time.toString(kShortTime);
}

QString dateTime(const QDateTime& when) {
  return shortDate(when.date()) + u' ' + longTime(when.time());
}

QString shortDateTime(const QDateTime& when) {
  return shortDate(when.date()) + u' ' + shortTime(when.time());
}

} // namespace SystemTime
