#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// The columns of every catalog table of the local store and the values of `state`.
namespace Store {

inline const QString kTemplateTable = QStringLiteral("新闻");

inline const QString kStateCollected = QStringLiteral("未入库");   // collected, not yet transferred
inline const QString kStateTransferred = QStringLiteral("已入库"); // copied into the user's database
inline const QString kStateDeleted = QStringLiteral("删除");       // in the trash

inline const QStringList kColumns = {
    QStringLiteral("id"),      QStringLiteral("bigtype"), QStringLiteral("type"),    QStringLiteral("title"),
    QStringLiteral("content"), QStringLiteral("image1"),  QStringLiteral("image2"),  QStringLiteral("image3"),
    QStringLiteral("getdate"), QStringLiteral("gettime"), QStringLiteral("state"),   QStringLiteral("Himage1"),
    QStringLiteral("Himage2"), QStringLiteral("Himage3"), QStringLiteral("Limage1"), QStringLiteral("Limage2"),
    QStringLiteral("Limage3"), QStringLiteral("ifread"),  QStringLiteral("folder")};

// Dates are kept as ISO text, which sorts in time order: getdate "yyyy-MM-dd",
// gettime "yyyy-MM-dd HH:mm:ss".
inline QString dateText(const QDate& d) {
  return d.toString(QStringLiteral("yyyy-MM-dd"));
}
inline QString dateTimeText(const QDateTime& t) {
  return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline QDateTime toDateTime(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
  const QString s = v.toString().trimmed();
  QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
  if (!t.isValid()) {
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid()) t = d.startOfDay();
  }
  return t;
}
inline QDate toDate(const QVariant& v) {
  return toDateTime(v).date();
}

// Quotes a table or column name as an SQL identifier, so a name from a configuration
// file can never change what a statement does.
inline QString quoteIdentifier(const QString& name) {
  QString n = name;
  n.replace(u'"', QStringLiteral("\"\""));
  return u'"' + n + u'"';
}

} // namespace Store
