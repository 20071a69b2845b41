#include "download/downloadnames.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kMaxNameBytes = 200; // leaves room below the 255-byte limit for a counter

QString cutToBytes(QString name) {
  while (name.toUtf8().size() > kMaxNameBytes)
    name.chop(1);
  return name;
}

} // namespace

DownloadNames::DownloadNames(QString folder) : m_folder(QDir::cleanPath(std::move(folder))) {}

QString DownloadNames::suggestedName(const QUrl& address) {
  // The decoded path may hold separators that were escaped in the address ("%2F", "%5C").
  QString name = address.path(QUrl::FullyDecoded);
  name.replace(u'\\', u'/');
  name = name.mid(name.lastIndexOf(u'/') + 1);
  QString clean;
  for (const QChar c : std::as_const(name))
    if (!c.isNull() && c.category() != QChar::Other_Control) clean += c;
  clean = clean.trimmed();
  while (clean.startsWith(u'.'))
    clean.remove(0, 1);
  clean = cutToBytes(clean.trimmed());
  return clean.isEmpty() ? kFallbackName : clean;
}

bool DownloadNames::isFree(const QString& name) const {
  // Names compare without regard to case, so a copy on a case-blind disk cannot collide.
  if (m_claimed.contains(name.toLower())) return false;
  if (QFileInfo::exists(m_folder + u'/' + name)) return false;
  const QStringList present =
      QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return !present.contains(name, Qt::CaseInsensitive);
}

QString DownloadNames::claim(const QUrl& address) {
  const QString name = suggestedName(address);
  QString candidate = name;
  if (!isFree(candidate)) {
    const QFileInfo info(name);
    const QString suffix = info.completeSuffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = 2; !isFree(candidate); ++n)
      candidate = suffix.isEmpty() ? QStringLiteral("%1(%2)").arg(stem).arg(n)
                                   : QStringLiteral("%1(%2).%3").arg(stem).arg(n).arg(suffix);
  }
  m_claimed.insert(candidate.toLower());
  return m_folder + u'/' + candidate;
}
