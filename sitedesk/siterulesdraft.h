#pragma once

#include "shared/installpaths.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ProfileFile;
class QTemporaryDir;

// The site rules being edited: a working copy of ThreadWebs.ini that every change is made
// to at once (so the dry run reads exactly what is on screen) and a list of those changes,
// which saving makes again, in order, on the install tree's file. The real file is touched
// only by save(); each change goes through the profile-file layer, so the lines a change
// does not touch keep their bytes and changes of other programs in between are not lost.
class SiteRulesDraft {
public:
  explicit SiteRulesDraft(InstallPaths install);
  ~SiteRulesDraft();
  SiteRulesDraft(const SiteRulesDraft&) = delete;
  SiteRulesDraft& operator=(const SiteRulesDraft&) = delete;

  // Starts afresh from the install tree's file (a missing file is an empty one).
  bool open();

  [[nodiscard]] const InstallPaths& install() const { return m_install; }
  [[nodiscard]] QString realFile() const;
  // The working copy, given to the dry run as its ThreadWebs.ini.
  [[nodiscard]] QString workingFile() const;

  // The catalogs of Catalog.ini, in file order.
  [[nodiscard]] QStringList catalogs() const;
  // The sites of a catalog in the working copy, in order.
  [[nodiscard]] QStringList sites(const QString& catalog) const;
  // A site's value of a key as written, and whether the key is written at all.
  [[nodiscard]] QString value(const QString& site, const QString& key, bool* present = nullptr) const;

  // Each change returns false with lastError() when it is refused or cannot be written.
  // Writes keys of a site section (key, value); keys not named stay as they are.
  bool setValues(const QString& site, const QList<std::pair<QString, QString>>& values);
  bool addSite(const QString& catalog, const QString& site);
  bool renameSite(const QString& catalog, const QString& site, const QString& newName);
  // Takes the site out of the catalog; its section goes too unless another catalog lists it.
  bool removeSite(const QString& catalog, const QString& site);
  bool moveSite(const QString& catalog, const QString& site, int newIndex);

  [[nodiscard]] bool isModified() const { return !m_changes.isEmpty(); }
  // Makes every change on the install tree's file and starts afresh from it.
  bool save();

  [[nodiscard]] QString lastError() const { return m_lastError; }

private:
  using Change = std::function<bool(ProfileFile&, QString*)>;
  bool apply(Change change);
  [[nodiscard]] QString nameRefusal(const QString& name) const;

  InstallPaths m_install;
  std::unique_ptr<QTemporaryDir> m_dir;
  QList<Change> m_changes;
  QString m_lastError;
};
