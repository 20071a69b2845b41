/*
 * Reads and writes the agent's settings through one ProfileFile, so each getter loads the file
 * anew and each setter writes one key at once. Switches are stored as 1 or 0. A catalog's switch
 * uses the catalog name itself as its key, in the same AsciiDownload section as Download,
 * DownloadUrl and UploadUrl. The download folder is stored relative to the agent's folder when it
 * lies inside the install folder, and is resolved against that folder again on reading.
 */
#include "shared/generalsettings.h"

#include <QDir>

namespace {

const QString kGeneralSection = QStringLiteral("General");
const QString kInformKey = QStringLiteral("Inform");
const QString kAutoShowKey = QStringLiteral("AutoShow");

const QString kDownloadSection = QStringLiteral("AsciiDownload");
const QString kDownloadKey = QStringLiteral("Download");
const QString kDownloadUrlKey = QStringLiteral("DownloadUrl");
const QString kUploadUrlKey = QStringLiteral("UploadUrl");

} // namespace

GeneralSettings::GeneralSettings(const InstallPaths& install) : m_ini(install.configuration(kFileName)) {}

GeneralSettings::GeneralSettings(QString path) : m_ini(std::move(path)) {}

bool GeneralSettings::inform() const {
  return m_ini.readBool(kGeneralSection, kInformKey, false);
}

bool GeneralSettings::setInform(bool on) {
  return m_ini.writeBool(kGeneralSection, kInformKey, on);
}

bool GeneralSettings::autoShow() const {
  return m_ini.readBool(kGeneralSection, kAutoShowKey, false);
}

bool GeneralSettings::setAutoShow(bool on) {
  return m_ini.writeBool(kGeneralSection, kAutoShowKey, on);
}

bool GeneralSettings::download() const {
  return m_ini.readBool(kDownloadSection, kDownloadKey, false);
}

bool GeneralSettings::setDownload(bool on) {
  return m_ini.writeBool(kDownloadSection, kDownloadKey, on);
}

bool GeneralSettings::catalogDownload(const QString& catalog) const {
  return m_ini.readBool(kDownloadSection, catalog, false);
}

bool GeneralSettings::setCatalogDownload(const QString& catalog, bool on) {
  return m_ini.writeBool(kDownloadSection, catalog, on);
}

QStringList GeneralSettings::listedDownloadSwitches() {
  return {QStringLiteral("Newssites"), QStringLiteral("Musicsites"), QStringLiteral("Lovesites"),
          QStringLiteral("Flashsites")};
}

QString GeneralSettings::downloadUrl(const QString& agentDir) const {
  // A missing key reads as "DownloadFiles", but a key that is present and empty reads as empty.
  const QString folder = m_ini.readString(kDownloadSection, kDownloadUrlKey, QStringLiteral("DownloadFiles"));
  // An empty folder means none and an absolute one is used as stored. For example, with agentDir
  // "/opt/v/bin", "DownloadFiles" gives "/opt/v/bin/DownloadFiles" and "../Pics" gives
  // "/opt/v/Pics".
  if (folder.isEmpty() || QDir::isAbsolutePath(folder)) return folder;
  return QDir::cleanPath(agentDir + u'/' + folder);
}

bool GeneralSettings::setDownloadUrl(const QString& folder, const QString& agentDir) {
  QString stored = folder;
  if (!agentDir.isEmpty() && QDir::isAbsolutePath(folder)) {
    // installDir is the folder above agentDir.
    const QString installDir = QDir::cleanPath(agentDir + QStringLiteral("/.."));
    const QString clean = QDir::cleanPath(folder);
    // The "/" added to the prefix keeps "/opt/vx" from counting as inside "/opt/v".
    if (clean == installDir || clean.startsWith(installDir + u'/'))
      stored = QDir::cleanPath(QDir(QDir::cleanPath(agentDir)).relativeFilePath(clean));
    if (stored.isEmpty()) stored = QStringLiteral("."); // the agent's folder itself; empty would mean none
  }
  return m_ini.writeString(kDownloadSection, kDownloadUrlKey, stored);
}

QString GeneralSettings::uploadUrl() const {
  return uploadUrlOr(kDefaultUploadUrl);
}

QString GeneralSettings::uploadUrlOr(const QString& unsetDefault) const {
  return m_ini.readString(kDownloadSection, kUploadUrlKey, unsetDefault);
}

bool GeneralSettings::setUploadUrl(const QString& address) {
  return m_ini.writeString(kDownloadSection, kUploadUrlKey, address);
}
