/*
 * Reads and writes the update-source address in Uplift.ini through ProfileFile; server() trims
 * surrounding whitespace.
 */
#include "uplift/updatesettings.h"

UpdateSettings::UpdateSettings(const InstallPaths& install) : m_ini(install.configuration(kFileName)) {}

QString UpdateSettings::server() const {
  return m_ini.readString(kSection, kServerKey).trimmed();
}

bool UpdateSettings::setServer(const QString& address) {
  return m_ini.writeString(kSection, kServerKey, address);
}
