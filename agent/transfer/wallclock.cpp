#include "agent/transfer/wallclock.h"

#include "store/storeschema.h"

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace {

// The number of count ASCII digits at s[at], or nothing.
std::optional<int> digits(QStringView s, qsizetype at, qsizetype count) {
  if (at + count > s.size()) return std::nullopt;
  int n = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// The plain shapes; nothing when the text has any other (the caller then asks the store's
// own reading, which also knows zones, odd separators and texts it reads only in part).
std::optional<WallClock> plain(QStringView s) {
  const auto y = digits(s, 0, 4);
  const auto mo = digits(s, 5, 2);
  const auto d = digits(s, 8, 2);
  if (!y || !mo || !d || s[4] != u'-' || s[7] != u'-') return std::nullopt;
  const QDate date(*y, *mo, *d);
  if (!date.isValid()) return std::nullopt;
  if (s.size() == 10) return WallClock{date, QTime(0, 0)};
  if (s[10] != u' ' && s[10] != u'T') return std::nullopt;
  const auto h = digits(s, 11, 2);
  const auto mi = digits(s, 14, 2);
  if (!h || !mi || s[13] != u':') return std::nullopt;
  int sec = 0;
  int ms = 0;
  qsizetype at = 16;
  if (at < s.size()) {
    const auto ss = digits(s, 17, 2);
    if (s[at] != u':' || !ss) return std::nullopt;
    sec = *ss;
    at = 19;
    if (at < s.size()) {
      // Up to milliseconds; a longer fraction is rounded by the store's reading.
      if (s[10] != u'T' || (s[at] != u'.' && s[at] != u',')) return std::nullopt;
      const qsizetype places = s.size() - at - 1;
      if (places < 1 || places > 3) return std::nullopt;
      const auto f = digits(s, at + 1, places);
      if (!f) return std::nullopt;
      ms = *f * (places == 1 ? 100 : places == 2 ? 10 : 1);
    }
  } else if (s[10] != u'T') {
    return std::nullopt; // "yyyy-MM-dd HH:mm" is not a shape the store writes
  }
  const QTime time(*h, *mi, sec, ms);
  if (!time.isValid()) return std::nullopt;
  return WallClock{date, time};
}

} // namespace

QString WallClock::text() const {
  if (!isValid()) return {};
  char buffer[20];
  const int y = date.year();
  if (y < 0 || y > 9999) return date.toString(u"yyyy-MM-dd") + time.toString(u" HH:mm:ss");
  const int values[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10};
  for (int i = 0; i < 4; ++i)
    buffer[i] = char('0' + values[i]);
  auto two = [&](int at, int v) {
    buffer[at] = char('0' + v / 10);
    buffer[at + 1] = char('0' + v % 10);
  };
  buffer[4] = '-';
  two(5, date.month());
  buffer[7] = '-';
  two(8, date.day());
  buffer[10] = ' ';
  two(11, time.hour());
  buffer[13] = ':';
  two(14, time.minute());
  buffer[16] = ':';
  two(17, time.second());
  return QString::fromLatin1(buffer, 19);
}

WallClock WallClock::of(const QVariant& value) {
  const int type = value.metaType().id();
  if (type == QMetaType::QDate) {
    const QDate d = value.toDate();
    return d.isValid() ? WallClock{d, QTime(0, 0)} : WallClock{};
  }
  if (type != QMetaType::QDateTime) {
    const QString text = value.toString();
    const QStringView s = QStringView(text).trimmed();
    // Too short for any shape of a date: neither reading takes it.
    if (s.size() < 10) return {};
    if (const auto w = plain(s)) return *w;
  }
  const QDateTime t = StoreSchema::toDateTime(value);
  if (!t.isValid()) return {};
  return WallClock{t.date(), t.time()};
}
