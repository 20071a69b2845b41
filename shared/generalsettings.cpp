#include "shared/generalsettings.h"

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
  return m_ini.readString(kDownloadSection, kDownloadUrlKey, agentDir + QStringLiteral("/DownloadFiles"));
}

bool GeneralSettings::setDownloadUrl(const QString& folder) {
  return m_ini.writeString(kDownloadSection, kDownloadUrlKey, folder);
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
