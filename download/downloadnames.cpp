#include "download/downloadnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

QString DownloadNames::claim(const QUrl& address, QString* error) {
  const QString name = suggestedName(address);
  const QFileInfo info(name);
  const QString suffix = info.completeSuffix();
  const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
  QString candidate = name;
  for (int n = 2;; ++n) {
    if (isFree(candidate)) {
      // The create that fails when the name exists decides between two programs at once.
      const int fd = ::open(QFile::encodeName(m_folder + u'/' + candidate).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      if (errno != EEXIST) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
      }
    }
    candidate = suffix.isEmpty() ? QStringLiteral("%1(%2)").arg(stem).arg(n)
                                 : QStringLiteral("%1(%2).%3").arg(stem).arg(n).arg(suffix);
  }
  m_claimed.insert(candidate.toLower());
  return m_folder + u'/' + candidate;
}
