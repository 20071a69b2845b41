#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

// The local names of fetched files: taken from the last segment of the address's path,
// without query or fragment, made safe and unique, and always directly inside the folder.
class DownloadNames {
public:
  static inline const QString kFallbackName = QStringLiteral("download");

  explicit DownloadNames(QString folder);

  [[nodiscard]] const QString& folder() const { return m_folder; }

  // The bare file name an address suggests: no separators, no "." or "..", no leading
  // dots (no hidden files), no control characters, at most 200 bytes; kFallbackName when
  // nothing is left.
  [[nodiscard]] static QString suggestedName(const QUrl& address);

  // A path inside the folder for the address, free both on disk and among the names this
  // object gave before: "name.ext", then "name(2).ext", "name(3).ext", ... The name is
  // reserved on the disk at once, as an empty file made new (never through a link), so that
  // another program choosing a name at the same moment takes the next one. Empty, with
  // *error set, when no file can be made in the folder.
  [[nodiscard]] QString claim(const QUrl& address, QString* error = nullptr);

private:
  [[nodiscard]] bool isFree(const QString& name) const;

  QString m_folder;
  QSet<QString> m_claimed;
};
