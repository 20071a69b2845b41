#pragma once

#include <QString>

// The server address the user types: "ftp://host[:port][/folder]", "ftps://..." (TLS from
// the first byte), "ftpes://..." (plain FTP that switches to TLS before logging in) or
// "sftp://...". A bare "host[:port][/folder]" means explicit TLS ("ftpes://"): a password
// never crosses the network in clear unless the address says "ftp://" itself. The folder is where the download
// folder's tree goes, relative to the login folder for FTP and absolute for SFTP ("~" is the
// home folder there). The user and the password are never part of the address.
class UploadAddress {
public:
  enum class Protocol { Ftp, FtpImplicitTls, FtpExplicitTls, Sftp };

  // An empty or unusable address gives an invalid object with error() saying why.
  [[nodiscard]] static UploadAddress parse(const QString& text);

  [[nodiscard]] bool isValid() const { return m_error.isEmpty(); }
  [[nodiscard]] const QString& error() const { return m_error; }
  [[nodiscard]] Protocol protocol() const { return m_protocol; }
  // Plain FTP: the password and the files cross the network unencrypted.
  [[nodiscard]] bool isPlainText() const { return isValid() && m_protocol == Protocol::Ftp; }
  [[nodiscard]] bool usesTls() const {
    return m_protocol == Protocol::FtpImplicitTls || m_protocol == Protocol::FtpExplicitTls;
  }

  // The address of a file or folder below the folder, given by its path relative to the
  // download folder with "/" between the parts; every part is percent-encoded.
  [[nodiscard]] QString urlFor(const QString& relativePath) const;
  // The address as shown to the user.
  [[nodiscard]] const QString& display() const { return m_display; }

private:
  Protocol m_protocol = Protocol::Ftp;
  QString m_base; // scheme://host:port/folder/ as the transfer library takes it
  QString m_display;
  QString m_error;
};
