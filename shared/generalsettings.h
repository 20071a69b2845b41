#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QString>
#include <QStringList>

// Configuration/GeneralIni.ini: the agent's general settings and where collected pictures
// are copied and published. A missing file, section or key reads as the default given
// here; nothing is cached. The writers return false when the file could not be written.
class GeneralSettings {
public:
  static inline const QString kFileName = QStringLiteral("GeneralIni.ini");
  static inline const QString kDefaultUploadUrl = QStringLiteral("http://www.halvaring.com");

  explicit GeneralSettings(const InstallPaths& install);
  explicit GeneralSettings(QString path);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }
  [[nodiscard]] QString lastError() const { return m_ini.lastError(); }

  // "如果有新的Vorn资源通知我" (default off).
  [[nodiscard]] bool inform() const;
  bool setInform(bool on);
  // "自动显示含有未读信息的文件夹" (default off).
  [[nodiscard]] bool autoShow() const;
  bool setAutoShow(bool on);

  // The main download switch "确定下载文件" (default off); a catalog's pictures are copied
  // only while it and the catalog's own switch are both on.
  [[nodiscard]] bool download() const;
  bool setDownload(bool on);
  // A catalog's download switch, keyed by the catalog name (default off).
  [[nodiscard]] bool catalogDownload(const QString& catalog) const;
  bool setCatalogDownload(const QString& catalog, bool on);
  // The keys of the four switches the settings window lists in its check list, in the
  // window's order. The collection reads them as catalog switches, like any catalog name.
  [[nodiscard]] static QStringList listedDownloadSwitches();

  // The root folder of copied pictures; agentDir + "/DownloadFiles" when unset. A relative
  // folder is under agentDir (the agent's folder, bin/ of the install folder), so the
  // install folder can be moved or copied; an empty one stays empty.
  [[nodiscard]] QString downloadUrl(const QString& agentDir) const;
  // Writes a folder inside the install folder (the one above agentDir) relative to agentDir,
  // any other as it is; with no agentDir, as it is.
  bool setDownloadUrl(const QString& folder, const QString& agentDir = {});
  // The address the copied pictures are published under; the maker's site when unset.
  [[nodiscard]] QString uploadUrl() const;
  // The same, with the address a caller keeps as the maker's site when unset.
  [[nodiscard]] QString uploadUrlOr(const QString& unsetDefault) const;
  bool setUploadUrl(const QString& address);

private:
  ProfileFile m_ini;
};
