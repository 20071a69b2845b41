#include "sitedesk/siterulesdraft.h"

#include "shared/catalogfile.h"
#include "shared/profilefile.h"
#include "sitedesk/sitedesklog.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString kThreadWebs = QStringLiteral("ThreadWebs.ini");

bool sameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

int indexOfName(const QStringList& names, const QString& name) {
  for (int i = 0; i < names.size(); ++i)
    if (sameName(names[i], name)) return i;
  return -1;
}

// Whether a catalog section other than `except` lists the site.
bool listedElsewhere(const ProfileFile& ini, const QStringList& catalogs, const QString& except, const QString& site) {
  for (const QString& catalog : catalogs)
    if (!sameName(catalog, except) && indexOfName(ini.readSection(catalog), site) >= 0) return true;
  return false;
}

using Entries = QList<std::pair<QString, QString>>;

// Brings a section's keys into the wanted order: the keys from the first place where the
// orders differ are taken out and written again, so the section stays where it is and the
// lines before that place keep their bytes.
bool writeKeyOrder(ProfileFile& ini, const QString& section, const Entries& wanted) {
  const Entries now = ini.readSectionValues(section);
  int same = 0;
  while (same < now.size() && same < wanted.size() && now[same].first == wanted[same].first)
    ++same;
  for (int i = same; i < now.size(); ++i)
    if (!ini.deleteKey(section, now[i].first)) return false;
  for (int i = same; i < wanted.size(); ++i)
    if (!ini.writeString(section, wanted[i].first, wanted[i].second)) return false;
  return true;
}

// Writes a site section under another name; a site without keys gets an empty url, so its
// section shows in the file.
bool copySite(ProfileFile& ini, const QString& from, const QString& to) {
  Entries values = ini.readSectionValues(from);
  if (values.isEmpty()) values.append({QStringLiteral("url"), QString()});
  for (const auto& [key, value] : values)
    if (!ini.writeString(to, key, value)) return false;
  return true;
}

} // namespace

SiteRulesDraft::SiteRulesDraft(InstallPaths install) : m_install(std::move(install)) {}

SiteRulesDraft::~SiteRulesDraft() = default;

QString SiteRulesDraft::realFile() const {
  return m_install.configuration(kThreadWebs);
}

QString SiteRulesDraft::workingFile() const {
  return m_dir ? m_dir->filePath(kThreadWebs) : QString();
}

bool SiteRulesDraft::open() {
  m_changes.clear();
  auto dir = std::make_unique<QTemporaryDir>();
  if (!dir->isValid()) {
    m_lastError = dir->errorString();
    return false;
  }
  m_dir = std::move(dir);
  QFile real(realFile());
  if (real.exists() && !real.copy(workingFile())) {
    m_lastError = real.errorString();
    return false;
  }
  QFile::setPermissions(workingFile(), QFile::ReadOwner | QFile::WriteOwner);
  return true;
}

QStringList SiteRulesDraft::catalogs() const {
  return CatalogFile(m_install).catalogs();
}

QStringList SiteRulesDraft::sites(const QString& catalog) const {
  return ProfileFile(workingFile()).readSection(catalog);
}

QString SiteRulesDraft::value(const QString& site, const QString& key, bool* present) const {
  const ProfileFile ini(workingFile());
  if (present) *present = ini.valueExists(site, key);
  return ini.readString(site, key);
}

bool SiteRulesDraft::apply(Change change) {
  ProfileFile working(workingFile());
  working.setBlankLineBeforeNewSection(true);
  if (!change(working, &m_lastError)) return false;
  m_changes.append(std::move(change));
  return true;
}

QString SiteRulesDraft::nameRefusal(const QString& name) const {
  if (name.trimmed().isEmpty()) return QStringLiteral("站点名称不能为空");
  if (name != name.trimmed()) return QStringLiteral("站点名称前后不能有空格");
  if (name.contains(u'[') || name.contains(u']') || name.contains(u'=') || name.startsWith(u';'))
    return QStringLiteral("站点名称不能含有 [ ] = 或以 ; 开头");
  // A pasted line break or tab would cut the name's line in the rules file apart.
  const bool control = std::any_of(name.begin(), name.end(), [](QChar c) {
    const QChar::Category k = c.category();
    return k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
  });
  if (control) return QStringLiteral("站点名称不能含有换行符或其他控制字符");
  if (indexOfName(catalogs(), name) >= 0) return QStringLiteral("“%1”是一个目录的名称").arg(name);
  if (ProfileFile(workingFile()).sectionExists(name)) return QStringLiteral("站点“%1”已经存在").arg(name);
  return {};
}

bool SiteRulesDraft::setValues(const QString& site, const QList<std::pair<QString, QString>>& values) {
  if (values.isEmpty()) return true;
  return apply([site, values](ProfileFile& ini, QString* error) {
    for (const auto& [key, value] : values)
      if (!ini.writeString(site, key, value)) {
        *error = ini.lastError();
        return false;
      }
    return true;
  });
}

bool SiteRulesDraft::addSite(const QString& catalog, const QString& site) {
  if (const QString refusal = nameRefusal(site); !refusal.isEmpty()) {
    m_lastError = refusal;
    return false;
  }
  // A new site starts with what it needs to collect into its catalog: the catalog's table and
  // its first sub-category; the user still gives the list page and its links.
  const CatalogFile catalogFile(m_install);
  Entries values{{QStringLiteral("url"), QString()}, {QStringLiteral("accordantText"), QString()}};
  if (const QString table = catalogFile.catalogTable(catalog); !table.isEmpty())
    values.append({QStringLiteral("InsertTable"), table});
  if (const QString type = catalogFile.subCategories(catalog).value(0); !type.isEmpty())
    values.append({QStringLiteral("atype"), type});
  return apply([catalog, site, values](ProfileFile& ini, QString* error) {
    bool ok = ini.writeString(catalog, site, QString());
    for (const auto& [key, value] : values)
      ok = ok && ini.writeString(site, key, value);
    if (!ok) *error = ini.lastError();
    return ok;
  });
}

bool SiteRulesDraft::renameSite(const QString& catalog, const QString& site, const QString& newName) {
  if (sameName(site, newName) && site != newName) {
    m_lastError = QStringLiteral("名称只差大小写，不能改名");
    return false;
  }
  if (site == newName) return true;
  if (const QString refusal = nameRefusal(newName); !refusal.isEmpty()) {
    m_lastError = refusal;
    return false;
  }
  const QStringList allCatalogs = catalogs();
  return apply([catalog, site, newName, allCatalogs](ProfileFile& ini, QString* error) {
    Entries entries = ini.readSectionValues(catalog);
    const int at = indexOfName(ini.readSection(catalog), site);
    if (at < 0) {
      *error = QStringLiteral("目录“%1”中没有站点“%2”").arg(catalog, site);
      return false;
    }
    entries[at].first = newName;
    // The new section is written before the old one goes, so a failure loses no rules.
    bool ok = copySite(ini, site, newName) && writeKeyOrder(ini, catalog, entries);
    if (ok && !listedElsewhere(ini, allCatalogs, catalog, site)) ok = ini.eraseSection(site);
    if (!ok) *error = ini.lastError();
    return ok;
  });
}

bool SiteRulesDraft::removeSite(const QString& catalog, const QString& site) {
  const QStringList allCatalogs = catalogs();
  return apply([catalog, site, allCatalogs](ProfileFile& ini, QString* error) {
    bool ok = ini.deleteKey(catalog, site);
    if (ok && !listedElsewhere(ini, allCatalogs, catalog, site)) ok = ini.eraseSection(site);
    if (!ok) *error = ini.lastError();
    return ok;
  });
}

bool SiteRulesDraft::moveSite(const QString& catalog, const QString& site, int newIndex) {
  return apply([catalog, site, newIndex](ProfileFile& ini, QString* error) {
    Entries entries = ini.readSectionValues(catalog);
    const int from = indexOfName(ini.readSection(catalog), site);
    if (from < 0 || newIndex < 0 || newIndex >= entries.size()) {
      *error = QStringLiteral("无法移动站点“%1”").arg(site);
      return false;
    }
    if (from == newIndex) return true;
    entries.move(from, newIndex);
    const bool ok = writeKeyOrder(ini, catalog, entries);
    if (!ok) *error = ini.lastError();
    return ok;
  });
}

bool SiteRulesDraft::save() {
  ProfileFile real(realFile());
  // A new site's section stands apart from the one before it, as a person writes the file.
  real.setBlankLineBeforeNewSection(true);
  for (int i = 0; i < m_changes.size(); ++i) {
    if (!m_changes[i](real, &m_lastError)) {
      qCWarning(lcSitedesk) << "saving the site rules stopped at change" << i << ":" << m_lastError;
      // What was written stays written; the rest stays pending.
      m_changes.remove(0, i);
      return false;
    }
  }
  return open();
}
