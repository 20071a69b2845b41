#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QString>

// Configuration/Uplift.ini: where a newer version of the suite would come from. A missing
// file, section or key reads as "no update source"; nothing is cached.
class UpdateSettings {
public:
  static inline const QString kFileName = QStringLiteral("Uplift.ini");
  static inline const QString kSection = QStringLiteral("Update");
  static inline const QString kServerKey = QStringLiteral("UpdateServer");

  explicit UpdateSettings(const InstallPaths& install);

  // The configured address of the update source; empty when none is set.
  [[nodiscard]] QString server() const;
  bool setServer(const QString& address);

private:
  ProfileFile m_ini;
};
