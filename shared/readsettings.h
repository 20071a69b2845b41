#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QString>

// Configuration/Read.ini: how the reader shows records. A missing file, section or key
// reads as the default given here; nothing is cached. The writers return false when the
// file could not be written.
class ReadSettings {
public:
  static inline const QString kFileName = QStringLiteral("Read.ini");
  static inline const QString kDefaultSavedFrom = QStringLiteral("http://www.halvaring.com/");

  explicit ReadSettings(const InstallPaths& install);
  explicit ReadSettings(QString path);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }
  [[nodiscard]] QString lastError() const { return m_ini.lastError(); }

  // "每次获取" a limited number of records per sub-category (default off), and the number (300).
  [[nodiscard]] bool limitFetch() const;
  bool setLimitFetch(bool on);
  [[nodiscard]] int fetchNumber() const;
  bool setFetchNumber(int count);

  // 0: only the newest records are shown; 1: showNumber() records each time (default 0).
  [[nodiscard]] int showMode() const;
  bool setShowMode(int mode);
  [[nodiscard]] int showNumber() const; // default 100
  bool setShowNumber(int count);

  // Whether a shown record is marked read after readMarkSeconds(). A missing key means
  // yes to the reader, while the settings window shows its box unchecked for it.
  [[nodiscard]] bool readMark() const;
  [[nodiscard]] bool readMarkBox() const;
  bool setReadMark(bool on);
  [[nodiscard]] int readMarkSeconds() const; // default 3
  bool setReadMarkSeconds(int seconds);

  // The address a record page names as the place it was saved from.
  [[nodiscard]] QString savedFrom() const;

private:
  ProfileFile m_ini;
};
