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
  // A name never looks like an address, so a key that does is an address alone.
  if (!looksLikeAddress(key)) return value.isEmpty() ? key : value;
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
