/*
 * Reads and writes the bulletin server address in the install's configuration file; an empty
 * stored value also reads as the default.
 */
#include "direct/bulletinsettings.h"

namespace {
const QString kSection = QStringLiteral("Bulletin");
const QString kServerKey = QStringLiteral("BulletinServer");
} // namespace

BulletinSettings::BulletinSettings(const InstallPaths& install) : m_ini(install.configuration(kFileName)) {}

QString BulletinSettings::server() const {
  QString address = m_ini.readString(kSection, kServerKey, kDefaultServer);
  if (address.isEmpty()) address = kDefaultServer;
  while (address.endsWith(u'/'))
    address.chop(1);
  return address;
}

bool BulletinSettings::setServer(const QString& address) {
  return m_ini.writeString(kSection, kServerKey, address);
}
