#pragma once

#include <QString>

// Paths of the install tree. Programs in the install folder (Vorn, Mapdesk) and those in
// bin/ below it (Agent, Wizard, vornctl) reach the same files.
class InstallPaths {
public:
  explicit InstallPaths(QString installDir);

  // The install folder of a program in bin/ (the folder above its own).
  [[nodiscard]] static InstallPaths fromBinDir(const QString& binDir);
  // The install folder of the running program: its own folder, or the one above when it sits in bin/.
  [[nodiscard]] static InstallPaths ofRunningProgram();

  [[nodiscard]] const QString& dir() const { return m_dir; } // without a trailing "/"
  [[nodiscard]] QString file(const QString& relative) const { return m_dir + u'/' + relative; }
  [[nodiscard]] QString configuration(const QString& name) const {
    return file(QStringLiteral("Configuration/") + name);
  }
  // The Datacon folder and a file in it, found without regard to letter case (a copy from
  // another system may say "datacon"); "Datacon" when none exists yet.
  [[nodiscard]] QString dataconDir() const;
  [[nodiscard]] QString datacon(const QString& name) const;
  // The local store file of the install folder.
  [[nodiscard]] QString store() const { return file(QStringLiteral("tremcollection.dat")); }
  // The store the programs open: the connection string Configuration/Store.ini names, or the
  // local store file when it names none (see StoreSettings).
  [[nodiscard]] QString storeLocation() const;
  [[nodiscard]] QString binDir() const { return file(QStringLiteral("bin")); }

private:
  QString m_dir;
};
