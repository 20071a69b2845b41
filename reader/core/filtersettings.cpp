/*
 * Reads and writes the filter's two keywords in the Filter section of the install's configuration
 * file, going to the file through ProfileFile on every call.
 */
#include "reader/core/filtersettings.h"

#include "shared/installpaths.h"

namespace {
const QString kSection = QStringLiteral("Filter");
const QString kTitle = QStringLiteral("TitleFilter");
const QString kContent = QStringLiteral("ContentFilter");
} // namespace

FilterSettings::FilterSettings(const QString& installDir) : m_ini(InstallPaths(installDir).configuration(kFileName)) {}

QString FilterSettings::titleFilter() const {
  return m_ini.readString(kSection, kTitle);
}

QString FilterSettings::contentFilter() const {
  return m_ini.readString(kSection, kContent);
}

bool FilterSettings::write(const QString& title, const QString& content) {
  // The content keyword is written only after the title was written.
  return m_ini.writeString(kSection, kTitle, title) && m_ini.writeString(kSection, kContent, content);
}
