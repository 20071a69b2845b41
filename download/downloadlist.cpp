#include "download/downloadlist.h"
#include "shared/profilefile.h"

namespace {

bool looksLikeAddress(const QString& text) {
  return text.contains(QStringLiteral("://"));
}

} // namespace

DownloadList::DownloadList(const InstallPaths& install) : m_path(install.configuration(kFileName)) {}

DownloadList::DownloadList(QString path) : m_path(std::move(path)) {}

QString DownloadList::addressOf(const QString& key, const QString& value) {
  if (looksLikeAddress(value) || !looksLikeAddress(key)) return value.isEmpty() ? key : value;
  return value.isEmpty() ? key : key + u'=' + value;
}

QStringList DownloadList::addresses() const {
  QStringList list;
  QStringList seen;
  // A name given twice reads the first line's value, once.
  for (const auto& [key, value] : ProfileFile(m_path).readSectionValues(kSection)) {
    if (seen.contains(key, Qt::CaseInsensitive)) continue;
    seen.append(key);
    list.append(addressOf(key, value));
  }
  return list;
}
