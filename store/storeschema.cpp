/*
 * Turns record states into the texts the store keeps and back, writes dates as ISO text, reads a
 * stored value back as a time by trying several forms, and quotes identifiers by doubling their
 * quotes.
 */
#include "store/storeschema.h"

#include <array>
#include <utility>

namespace StoreSchema {

namespace {

// Each state and its text, written once.
const std::array<std::pair<RecordState, QString>, 3> kStateTexts = {{
    {RecordState::Collected, QStringLiteral("未入库")},
    {RecordState::Transferred, QStringLiteral("已入库")},
    {RecordState::Deleted, QStringLiteral("删除")},
}};

} // namespace

QString stateText(RecordState state) {
  for (const auto& [s, text] : kStateTexts)
    if (s == state) return text;
  return {};
}

// Scans the three pairs in turn; a text matching none, even one differing only in case, gives
// nullopt.
std::optional<RecordState> stateFromText(const QString& text) {
  for (const auto& [s, t] : kStateTexts)
    if (t == text) return s;
  return std::nullopt;
}

QString dateText(const QDate& d) {
  return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateTimeText(const QDateTime& t) {
  return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime toDateTime(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
  const QString s = v.toString().trimmed();
  // Forms are tried in turn: the store's own date-time text, ISO with milliseconds, plain ISO,
  // then a bare date at midnight. The first valid one wins.
  QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
  if (!t.isValid()) {
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid()) t = d.startOfDay();
  }
  return t;
}

QDate toDate(const QVariant& v) {
  return toDateTime(v).date();
}

QString quoteIdentifier(const QString& name) {
  QString n = name;
  // Example: a"b becomes "a""b".
  n.replace(u'"', QStringLiteral("\"\""));
  return u'"' + n + u'"';
}

} // namespace StoreSchema
