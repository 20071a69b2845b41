/*
 * Serves prepared HTTP answers on a free loopback port for tests. set, setPage and setRedirect
 * store one Response per path. Each connection is wired in onNewConnection. onReadyRead gathers
 * bytes until a blank line ends the header, counts the path in m_hits and m_requests, and hands it
 * to answer. answer writes the stored response, or a 404 page, then closes the connection. A
 * response can be held back for good (noAnswer), sent late as a whole (delayMs), or split so the
 * header goes first and the body follows after bodyDelayMs. Only the request line is read.
 */
#include "tests/common/loopbackserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

LoopbackServer::LoopbackServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
  // Port 0 lets the system pick a free port; port() and url() report the one it chose.
  m_server->listen(QHostAddress::LocalHost, 0);
  connect(m_server, &QTcpServer::newConnection, this, &LoopbackServer::onNewConnection);
}

LoopbackServer::~LoopbackServer() = default;

bool LoopbackServer::isListening() const {
  return m_server->isListening();
}
quint16 LoopbackServer::port() const {
  return m_server->serverPort();
}

QString LoopbackServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LoopbackServer::set(const QString& path, const Response& response) {
  m_routes.insert(path, response);
}

void LoopbackServer::setPage(const QString& path, const QByteArray& body, const QByteArray& contentType) {
  Response r;
  r.body = body;
  r.contentType = contentType;
  set(path, r);
}

void LoopbackServer::setRedirect(const QString& path, const QString& location, int status) {
  Response r;
  r.status = status;
  // A redirect carries only its status and a Location header, so no Content-Type line is written
  // for it.
  r.contentType.clear();
  r.headers.append({"Location", location.toUtf8()});
  set(path, r);
}

void LoopbackServer::onNewConnection() {
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // The per-socket buffer is dropped here, so m_buffers never outlives its socket.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      m_buffers.remove(socket);
      socket->deleteLater();
    });
  }
}

void LoopbackServer::onReadyRead(QTcpSocket* socket) {
  QByteArray& buf = m_buffers[socket];
  buf += socket->readAll();
  const int end = buf.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QByteArray requestLine = buf.left(buf.indexOf("\r\n"));
  buf.clear();
  const QList<QByteArray> parts = requestLine.split(' ');
  const QString path = parts.size() >= 2 ? QString::fromUtf8(parts[1]) : QStringLiteral("/");
  m_hits[path] += 1;
  m_requests << path;
  answer(socket, path);
}

void LoopbackServer::answer(QTcpSocket* socket, const QString& path) {
  // The route is looked up without the query when the full path has none.
  QString key = path;
  // The query is stripped only when the full path has no route. A request for /list.htm?p=2 is
  // answered from /list.htm when only that path was set.
  if (!m_routes.contains(key) && key.contains(u'?')) key = key.left(key.indexOf(u'?'));
  Response r;
  if (m_routes.contains(key)) {
    r = m_routes.value(key);
  } else {
    r.status = 404;
    r.body = "<html><body>not found</body></html>";
  }
  if (r.noAnswer) return;
  // The client may disconnect during a delay and the socket be deleted, so the sends check the
  // guard, not the raw pointer.
  QPointer<QTcpSocket> guard(socket);
  auto send = [guard, r] {
    if (!guard) return;
    // The reason phrase is OK for statuses below 400 and Error for the rest, so 404 gives
    // "HTTP/1.1 404 Error".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 400 ? " OK" : " Error") + "\r\n";
    if (!r.contentType.isEmpty()) head += "Content-Type: " + r.contentType + "\r\n";
    for (const auto& [name, value] : r.headers)
      head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (r.bodyDelayMs <= 0) {
      guard->write(head + r.body);
      guard->disconnectFromHost();
      return;
    }
    guard->write(head);
    guard->flush();
    QTimer::singleShot(r.bodyDelayMs, guard, [guard, body = r.body] {
      if (!guard) return;
      guard->write(body);
      guard->disconnectFromHost();
    });
  };
  if (r.delayMs > 0)
    QTimer::singleShot(r.delayMs, this, send);
  else
    send();
}
