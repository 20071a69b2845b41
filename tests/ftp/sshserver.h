#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real SSH server on 127.0.0.1 for one test: the system's sshd (Debian package
// openssh-server) run as a child process on a free port with a host key made for the test.
// No user can log in; the tests only need the server to show its key.
class SshServer {
public:
  SshServer();
  ~SshServer();

  // Why the server could not start ("" when it runs); a test skips when sshd is missing.
  [[nodiscard]] bool isRunning() const { return m_process.state() == QProcess::Running && m_port != 0; }
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] quint16 port() const { return m_port; }
  [[nodiscard]] QString address() const { return QStringLiteral("sftp://127.0.0.1:%1/upload").arg(m_port); }
  // The fingerprint of the host key, as ssh-keygen shows it ("SHA256:...").
  [[nodiscard]] QString fingerprint() const { return m_fingerprint; }

  // Starts the server again on the same port with a new host key.
  bool changeKey();

private:
  bool start();

  QTemporaryDir m_dir;
  QProcess m_process;
  quint16 m_port = 0;
  int m_keys = 0;
  QString m_fingerprint;
  QString m_error;
};
