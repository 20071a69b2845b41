#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QString>

// Configuration/Direct.ini: where the bulletin asks for news. A missing file, section or
// key reads as the default given here (over https, so that nobody on the way can change the
// news the bulletin shows); nothing is cached.
class BulletinSettings {
public:
  static inline const QString kFileName = QStringLiteral("Direct.ini");
  static inline const QString kDefaultServer = QStringLiteral("https://www.halvaring.com");

  explicit BulletinSettings(const InstallPaths& install);

  // The scheme and host of the maker's web server, without a trailing "/".
  [[nodiscard]] QString server() const;
  bool setServer(const QString& address);

private:
  ProfileFile m_ini;
};
