#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server on 127.0.0.1 for one test: the Python FTP server library run as a child
// process on a free port, with one user whose home is a fresh temporary folder.
class FtpServer {
public:
  struct Options {
    QString user = QStringLiteral("uploader");
    QString password = QStringLiteral("s3cret-Pa55");
    qint64 bytesPerSecond = 0; // a limit on the data connection; 0: none
    QString readOnlyFolder;    // a folder below the home the user may list but not write
  };

  FtpServer();
  explicit FtpServer(Options options);
  ~FtpServer();

  [[nodiscard]] bool isRunning() const { return m_port != 0; }
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] quint16 port() const { return m_port; }
  [[nodiscard]] const Options& options() const { return m_options; }
  // The address of a folder below the home, "" for the home itself.
  [[nodiscard]] QString address(const QString& folder = {}) const;
  // The local path of a file or folder below the home.
  [[nodiscard]] QString path(const QString& relative) const { return m_home.filePath(relative); }

private:
  Options m_options;
  QTemporaryDir m_home;
  QTemporaryDir m_scriptDir;
  QProcess m_process;
  quint16 m_port = 0;
  QString m_error;
};
