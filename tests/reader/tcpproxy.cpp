/*
 * Forwards TCP connections accepted on a loopback port to a target port on the same host, with
 * every socket living on a worker thread. The Door is moved to that thread, and each TcpProxy
 * method runs its work there through a blocking queued call, so the caller returns only after the
 * door has opened, shut or been deleted. Shutting deletes the listener and aborts both sockets of
 * every pair; reopening listens again on the port chosen first.
 */
#include "tests/reader/tcpproxy.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class TcpProxy::Door : public QObject {
public:
  explicit Door(quint16 target) : m_target(target) {}

  bool open(quint16 port) {
    m_server = new QTcpServer(this);
    // One signal may stand for several pending connections, so the loop drains them all.
    connect(m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* inner = m_server->nextPendingConnection())
        pass(inner);
    });
    return m_server->listen(QHostAddress::LocalHost, port);
  }
  quint16 port() const { return m_server ? m_server->serverPort() : 0; }

  void shut() {
    delete m_server;
    m_server = nullptr;
    for (const QPointer<QTcpSocket>& s : std::as_const(m_sockets))
      if (s) {
        s->abort();
        s->deleteLater();
      }
    m_sockets.clear();
  }

private:
  void pass(QTcpSocket* inner) {
    // Both sockets become children of the door, so deleting the door destroys any still left; the
    // QPointers let shut skip sockets already destroyed.
    auto* outer = new QTcpSocket(this);
    inner->setParent(this);
    m_sockets << inner << outer;
    outer->connectToHost(QHostAddress::LocalHost, m_target);
    connect(inner, &QTcpSocket::readyRead, outer, [inner, outer] { outer->write(inner->readAll()); });
    connect(outer, &QTcpSocket::readyRead, inner, [inner, outer] { inner->write(outer->readAll()); });
    connect(inner, &QTcpSocket::disconnected, outer, [outer] { outer->disconnectFromHost(); });
    connect(outer, &QTcpSocket::disconnected, inner, [inner] { inner->disconnectFromHost(); });
    connect(outer, &QTcpSocket::errorOccurred, inner, [inner] { inner->abort(); });
    // Bytes the client sent before the readyRead connection existed would raise no new signal, so
    // they are forwarded here.
    if (inner->bytesAvailable() > 0) outer->write(inner->readAll());
  }

  quint16 m_target;
  QTcpServer* m_server = nullptr;
  QList<QPointer<QTcpSocket>> m_sockets;
};

TcpProxy::TcpProxy(quint16 targetPort) : m_door(new Door(targetPort)) {
  m_door->moveToThread(&m_thread);
  m_thread.start();
  QMetaObject::invokeMethod(
      m_door,
      [this] {
        // Port 0 lets the system pick a free port; m_port keeps it so reopen listens on the same
        // one, and stays 0 if opening fails.
        if (m_door->open(0)) m_port = m_door->port();
      },
      Qt::BlockingQueuedConnection);
}

TcpProxy::~TcpProxy() {
  QMetaObject::invokeMethod(
      m_door,
      [this] {
        m_door->shut();
        // The door is deleted on its own thread, before that thread is told to quit.
        delete m_door;
      },
      Qt::BlockingQueuedConnection);
  m_thread.quit();
  m_thread.wait();
}

void TcpProxy::shut() {
  QMetaObject::invokeMethod(
      m_door, [this] { m_door->shut(); }, Qt::BlockingQueuedConnection);
}

bool TcpProxy::reopen() {
  bool ok = false;
  QMetaObject::invokeMethod(
      m_door, [this, &ok] { ok = m_door->open(m_port); }, Qt::BlockingQueuedConnection);
  return ok;
}
