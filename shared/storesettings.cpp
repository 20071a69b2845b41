/*
 * Resolves the store location: the trimmed connection string when set, else the install folder's
 * local store.
 */
#include "shared/storesettings.h"

namespace {

const QString kSection = QStringLiteral("Store");
const QString kConnectionKey = QStringLiteral("Connection");

} // namespace

StoreSettings::StoreSettings(const InstallPaths& install)
    : m_ini(install.configuration(kFileName)), m_localStore(install.store()) {}

// m_localStore stays empty here, so storeLocation() is empty when no connection is set.
StoreSettings::StoreSettings(QString path) : m_ini(std::move(path)) {}

QString StoreSettings::connection() const {
  return m_ini.readString(kSection, kConnectionKey).trimmed();
}

bool StoreSettings::setConnection(const QString& connection) {
  // Trimming on write and read makes a blank-only connection mean the local store.
  return m_ini.writeString(kSection, kConnectionKey, connection.trimmed());
}

QString StoreSettings::storeLocation() const {
  const QString c = connection();
  return c.isEmpty() ? m_localStore : c;
}
