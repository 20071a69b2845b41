#pragma once

#include "shared/installpaths.h"

#include <QString>
#include <QStringList>

#include <optional>

// The collection history Configuration/PelmoCollect.qdt as the user handles it: a copy to
// look at, and clearing it wholly or for one catalog, after which the next run takes again
// what the list pages show. Each section of the history is named by the address of a list
// page, as the run resolved it.
class CollectionHistory {
public:
  static inline const QString kHistoryFile = QStringLiteral("PelmoCollect.qdt");
  static inline const QString kViewFile = QStringLiteral("历史纪录.txt");
  static inline const QString kLastKey = QStringLiteral("Last");

  explicit CollectionHistory(InstallPaths install) : m_install(std::move(install)) {}

  [[nodiscard]] QString historyPath() const { return m_install.configuration(kHistoryFile); }
  [[nodiscard]] QString viewPath() const { return m_install.configuration(kViewFile); }

  // Replaces the copy "历史纪录.txt" with the history as it is now and returns its path;
  // std::nullopt when there is no history or the copy failed. Edits to the copy never reach
  // the history.
  [[nodiscard]] std::optional<QString> makeViewCopy() const;

  // Forgets the newest link of every list page; the sections stay, empty.
  bool clearAll();

  // The sites of a catalog: the keys of its section of ThreadWebs.ini.
  [[nodiscard]] QStringList catalogSites(const QString& catalog) const;
  // Erases the sections named by the catalog's site addresses as ThreadWebs.ini writes them.
  // An address with a date placeholder names no section (the run writes resolved
  // addresses), so those sections stay. False when the history could not be written.
  bool clearCatalog(const QString& catalog);

  [[nodiscard]] QString lastError() const { return m_lastError; }

private:
  InstallPaths m_install;
  QString m_lastError;
};
