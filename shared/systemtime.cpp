#include "shared/systemtime.h"

#include <QLocale>
#include <QRegularExpression>

namespace SystemTime {

QString shortDate(const QDate& date) {
  return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString longTime(const QTime& time) {
  const QLocale locale = QLocale::system();
  QString format = locale.timeFormat(QLocale::LongFormat);
  // The zone is written by a run of "t", alone or in brackets, with the blanks before it.
  static const QRegularExpression zone(QStringLiteral("\\s*\\[?\\bt+\\b\\]?"));
  format.remove(zone);
  return locale.toString(time, format.trimmed());
}

QString dateTime(const QDateTime& when) {
  return shortDate(when.date()) + u' ' + longTime(when.time());
}

} // namespace SystemTime
