#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QList>
#include <QString>

// Configuration/Reader.ini: the maker's addresses the reader offers. A missing file, section
// or key reads as the default given here; nothing is cached.
//
//   [Reader]    DefaultUploadUrl=   the upload address GeneralIni.ini holds until the user names another
//   [WebPages]  caption=address     the entries of the help menu's submenu of the maker's web pages
class ReaderSettings {
public:
  static inline const QString kFileName = QStringLiteral("Reader.ini");

  struct WebPage {
    QString caption;
    QString address;
  };

  explicit ReaderSettings(const InstallPaths& install);

  [[nodiscard]] QString defaultUploadUrl() const;
  // The pages in file order; the maker's five pages when the section is missing or empty.
  [[nodiscard]] QList<WebPage> webPages() const;

private:
  ProfileFile m_ini;
};
