/*
 * Keeps each pending range as a key "first-last" with an empty value, so the key itself holds the
 * data. append adds a key, take and remove delete keys, and parse turns a key back into an
 * IdRange. Each of append, take and remove clears m_lastError first and sets it from the
 * ProfileFile when a write fails.
 */
#include "shared/pendingranges.h"

PendingRanges::PendingRanges(const QString& path) : m_ini(path) {}

bool PendingRanges::append(const QString& table, qint64 first, qint64 last) {
  m_lastError.clear();
  if (last < first) return true;
  // Writing a key that already exists rewrites it, so appending the same range twice leaves one
  // key.
  if (m_ini.writeString(table, QString::number(first) + u'-' + QString::number(last), QString())) return true;
  m_lastError = m_ini.lastError();
  return false;
}

QStringList PendingRanges::take(const QString& table) {
  m_lastError.clear();
  QStringList taken;
  // Key by key rather than the whole section: a range a collection run appends meanwhile
  // stays for the next transfer.
  for (const QString& key : m_ini.readSection(table)) {
    if (m_ini.deleteKey(table, key))
      taken << key;
    else
      m_lastError = m_ini.lastError();
  }
  return taken;
}

bool PendingRanges::remove(const QString& table, const QString& key) {
  m_lastError.clear();
  if (m_ini.deleteKey(table, key)) return true;
  m_lastError = m_ini.lastError();
  return false;
}

QStringList PendingRanges::keys(const QString& table) const {
  return m_ini.readSection(table);
}

std::optional<IdRange> PendingRanges::parse(const QString& key) {
  const int dash = key.indexOf(u'-');
  // This rejects a key without "-" and a key that starts with it, so "-5-3" gives nothing, while
  // "7--2" parses to 7 and -2.
  if (dash <= 0) return std::nullopt;
  bool okFirst = false;
  bool okLast = false;
  const qint64 first = key.left(dash).trimmed().toLongLong(&okFirst, 10);
  const qint64 last = key.mid(dash + 1).trimmed().toLongLong(&okLast, 10);
  if (!okFirst || !okLast) return std::nullopt;
  return IdRange{first, last};
}
