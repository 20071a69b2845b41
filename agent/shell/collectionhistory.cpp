/*
 * Works on the history and the catalog's site list through ProfileFile. The view copy is a plain
 * file copy. Clearing either deletes the Last key in every section, or erases the sections found
 * through the urls of the catalog's sites.
 */
#include "agent/shell/collectionhistory.h"

#include "shared/profilefile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

std::optional<QString> CollectionHistory::makeViewCopy() const {
  const QString copy = viewPath();
  // QFile::copy does not overwrite an existing file, so an old copy that cannot be removed ends
  // the attempt here.
  if (QFileInfo::exists(copy) && !QFile::remove(copy)) return std::nullopt;
  const QString history = historyPath();
  // A missing or empty history gives no copy, and by now the old copy is already gone.
  if (!QFileInfo(history).isFile() || QFileInfo(history).size() == 0) return std::nullopt;
  if (!QFile::copy(history, copy)) return std::nullopt;
  return copy;
}

bool CollectionHistory::clearAll() {
  ProfileFile history(historyPath());
  m_lastError.clear();
  for (const QString& section : history.readSections()) {
    // Stops at the first failure; the sections handled before it stay cleared.
    if (!history.deleteKey(section, kLastKey)) {
      m_lastError = history.lastError();
      return false;
    }
  }
  return true;
}

QStringList CollectionHistory::catalogSites(const QString& catalog) const {
  return ProfileFile(m_install.configuration(u"ThreadWebs.ini"_s)).readSection(catalog);
}

bool CollectionHistory::clearCatalog(const QString& catalog) {
  const ProfileFile sites(m_install.configuration(u"ThreadWebs.ini"_s));
  ProfileFile history(historyPath());
  m_lastError.clear();
  for (const QString& site : sites.readSection(catalog)) {
    const QString address = sites.readString(site, u"url"_s);
    // Sites without a url, or whose address has no section, are skipped and do not count as a
    // failure.
    if (address.isEmpty() || !history.sectionExists(address)) continue;
    if (!history.eraseSection(address)) {
      m_lastError = history.lastError();
      return false;
    }
  }
  return true;
}
