#pragma once

#include <QThread>

class QObject;

// A door on 127.0.0.1 to a TCP server (the test's PostgreSQL server), on a thread of its own
// so that it passes bytes while the test's thread waits inside a statement. Shutting it cuts
// every connection through it and refuses new ones, as a server that stops or a network that
// goes away does; opening it again lets connections through on the same port.
class TcpProxy {
public:
  explicit TcpProxy(quint16 targetPort);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  [[nodiscard]] quint16 port() const { return m_port; }
  void shut();
  bool reopen();

private:
  class Door;
  QThread m_thread;
  Door* m_door = nullptr;
  quint16 m_port = 0;
};
