#pragma once

#include <QString>

// The Datacon folder of an install tree and the files in it, found without regard to letter
// case: a user's copy from another system may say "datacon" or "DATACON.INI". A folder that
// does not exist yet is made as "Datacon".
class DataconFolder {
public:
  explicit DataconFolder(const QString& installDir);

  // The folder as it exists (or "Datacon" when none does).
  [[nodiscard]] const QString& dir() const { return m_dir; }
  // The path of a file in the folder: the existing entry whose name equals name but for
  // case, else the name as given.
  [[nodiscard]] QString file(const QString& name) const;
  // The connection list, datacon.ini.
  [[nodiscard]] QString connectionListFile() const;
  // Makes the folder when it is missing; false when it cannot be made.
  bool ensureExists() const;

  // The entry of folder whose name equals name without regard to case; empty when none.
  [[nodiscard]] static QString findEntry(const QString& folder, const QString& name, bool directory);

private:
  QString m_dir;
};
