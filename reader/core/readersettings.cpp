/*
 * Reads the keys of Reader.ini through ProfileFile. It falls back to the upload address
 * GeneralSettings holds, and to five pages built on that same address.
 */
#include "reader/core/readersettings.h"

#include "shared/generalsettings.h"

namespace {
const QString kReaderSection = QStringLiteral("Reader");
const QString kPagesSection = QStringLiteral("WebPages");
} // namespace

ReaderSettings::ReaderSettings(const InstallPaths& install) : m_ini(install.configuration(kFileName)) {}

QString ReaderSettings::defaultUploadUrl() const {
  return m_ini.readString(kReaderSection, QStringLiteral("DefaultUploadUrl"), GeneralSettings::kDefaultUploadUrl);
}

QList<ReaderSettings::WebPage> ReaderSettings::webPages() const {
  QList<WebPage> pages;
  // Entries with an empty caption or an empty address are dropped. If none are left, the defaults
  // below are used, so a section of only blank entries reads as missing.
  for (const auto& [caption, address] : m_ini.readSectionValues(kPagesSection))
    if (!caption.isEmpty() && !address.isEmpty()) pages.append({caption, address});
  if (!pages.isEmpty()) return pages;
  // Each default page is the upload address plus a path; e.g. the first is that address with "/"
  // appended.
  const QString site = GeneralSettings::kDefaultUploadUrl;
  return {{QStringLiteral("主页"), site + u'/'},
          {QStringLiteral("产品信息"), site + QStringLiteral("/product.asp")},
          {QStringLiteral("合作伙伴"), site + QStringLiteral("/partner.asp")},
          {QStringLiteral("常见问题"), site + QStringLiteral("/faq.asp")},
          {QStringLiteral("技术支持"), site + QStringLiteral("/support.asp")}};
}
