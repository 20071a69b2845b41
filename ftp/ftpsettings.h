#pragma once

#include "shared/installpaths.h"

#include <QString>

// Configuration/Ftp.ini: the server the download folder is uploaded to, the user and the
// password. The file holds a password, so it is only ever written as a new file of mode 0600
// that replaces the old one; it is never readable by others, not even for a moment.
//
//   [Ftp]
//   Server=sftp://example.org:22/var/www/files
//   User=upload
//   Password=<kept out of plain sight, see ftpsettings.cpp>
//   PlainFtpConfirmed=ftp://example.org/files
class FtpSettings {
public:
  static inline const QString kFileName = QStringLiteral("Ftp.ini");

  explicit FtpSettings(const InstallPaths& install);
  explicit FtpSettings(QString path);

  [[nodiscard]] const QString& fileName() const { return m_path; }

  // Reads the file; a missing file leaves every value empty and is no problem.
  bool load();
  // Writes the values as a new file of mode 0600. False with error() set when it could not be
  // written; the old file is then unchanged.
  bool save();

  [[nodiscard]] QString server() const { return m_server; }
  void setServer(const QString& server) { m_server = server.trimmed(); }
  [[nodiscard]] QString user() const { return m_user; }
  void setUser(const QString& user) { m_user = user.trimmed(); }
  [[nodiscard]] QString password() const { return m_password; }
  void setPassword(const QString& password) { m_password = password; }
  [[nodiscard]] bool hasPassword() const { return !m_password.isEmpty(); }

  // The plain "ftp://" server address the user agreed to send the password to unencrypted;
  // asked again once the address changes.
  [[nodiscard]] QString plainFtpConfirmed() const { return m_plainFtpConfirmed; }
  void setPlainFtpConfirmed(const QString& server) { m_plainFtpConfirmed = server.trimmed(); }

  // True when the file as it is on disk may be read by the group or by others (then a
  // password in it is no secret any more; saving again gives it mode 0600).
  [[nodiscard]] bool readableByOthers() const;

  [[nodiscard]] QString error() const { return m_error; }

private:
  QString m_path;
  QString m_server;
  QString m_user;
  QString m_password;
  QString m_plainFtpConfirmed;
  QString m_error;
};
