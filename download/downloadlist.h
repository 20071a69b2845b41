#pragma once

#include "shared/installpaths.h"

#include <QString>
#include <QStringList>
#include <utility>

// Configuration/DownloadLinks.ini: the addresses to fetch, one per key of the section
// [DownloadLinks], in file order. A line is either "name=address" (the name is only a
// label) or an address alone. An address alone that holds "=" is cut there by the INI
// rules; it is put back together from its key and value. Of lines with the same name
// only the first counts. A missing file reads as an empty list; nothing is cached.
class DownloadList {
public:
  static inline const QString kFileName = QStringLiteral("DownloadLinks.ini");
  static inline const QString kSection = QStringLiteral("DownloadLinks");

  explicit DownloadList(const InstallPaths& install);
  explicit DownloadList(QString path);

  [[nodiscard]] const QString& fileName() const { return m_path; }

  // The addresses as the file gives them, unchecked: the download refuses what it cannot fetch.
  [[nodiscard]] QStringList addresses() const;

  // The address of one line of the section.
  [[nodiscard]] static QString addressOf(const QString& key, const QString& value);

private:
  QString m_path;
};
