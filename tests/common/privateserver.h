#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL cluster of the test's own on 127.0.0.1, which the test may stop and start
// again without disturbing the server other tests share. It trusts loopback, with the
// database vorn_test owned by the role vorn.
class PrivateServer {
public:
  PrivateServer();
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] QString error() const { return m_error; }
  // The connection string of vorn_test, with a password the server does not ask for (it
  // trusts loopback), so a message can be seen to leave it out.
  [[nodiscard]] QString connection(const QString& password) const;

  bool start();
  // Stops the server at once, ending every session (a fast shutdown).
  bool stop();

private:
  [[nodiscard]] QString data() const { return m_dir.path() + QStringLiteral("/data"); }

  QTemporaryDir m_dir;
  QString m_bin;
  quint16 m_port = 0;
  bool m_ok = false;
  QString m_error;
};
