#pragma once

#include <QString>

// Lays out the data files of an install tree from the repository's install/ folder:
// the store and the bulletin store built from their schema files, the configuration in
// code page 936 with CR LF line ends, the page template, the pictures and the sample site,
// the desktop entries with their icons and the script that registers them for the user.
// Files the user changes (the stores, the configuration) are written only when missing,
// so installing again never loses what was collected or configured.
class InstallData {
public:
  // Returns false and sets *error when something could not be written.
  static bool layOut(const QString& sourceDir, const QString& installDir, QString* error = nullptr);

  // Copies a UTF-8 text file as code page 936 text, writing "@INSTALL_DIR@" as installDir;
  // with crlf every line ends with CR LF.
  static bool convertText(const QString& from, const QString& to, const QString& installDir, bool crlf,
                          QString* error = nullptr);
};
