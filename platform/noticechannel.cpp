#include "platform/noticechannel.h"

#include "platform/instancelock.h"
#include "platform/platformlog.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

// A notice is a short line; a peer sending more without a line end is not ours.
constexpr qint64 kLongestLine = 4096;

QString channelName(const QString& name) {
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("vorn-notice-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(hash));
}

} // namespace

namespace NoticeChannel {

QString serverPath(const QString& name) {
  const QString folder = InstanceLock::runtimeFolder();
  return folder.isEmpty() ? QString() : folder + u'/' + channelName(name);
}

void send(const QString& name, const QByteArray& line) {
  const QString path = serverPath(name);
  if (path.isEmpty()) return;
  auto* socket = new QLocalSocket;
  QObject::connect(socket, &QLocalSocket::connected, socket, [socket, line] {
    socket->write(line + '\n');
    // Leaves once the line is written.
    socket->disconnectFromServer();
  });
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [socket, name](QLocalSocket::LocalSocketError e) {
    if (e != QLocalSocket::PeerClosedError) qCDebug(lcPlatform) << "no listener took the notice for" << name;
    socket->deleteLater();
  });
  socket->connectToServer(path);
}

} // namespace NoticeChannel

NoticeListener::NoticeListener(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

NoticeListener::~NoticeListener() {
  if (m_server) m_server->close();
}

bool NoticeListener::listen() {
  if (isListening()) return true;
  const QString path = NoticeChannel::serverPath(m_name);
  if (path.isEmpty()) {
    m_lastError = QStringLiteral("the per-user runtime folder is unusable");
    return false;
  }
  if (!m_server) {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &NoticeListener::acceptConnections);
  }
  // The latest listener takes the name: one left by a crashed program hears nothing anyway.
  QLocalServer::removeServer(path);
  if (!m_server->listen(path)) {
    m_lastError = m_server->errorString();
    return false;
  }
  return true;
}

bool NoticeListener::isListening() const {
  return m_server && m_server->isListening();
}

void NoticeListener::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    auto drain = [this, socket] {
      while (socket->canReadLine()) {
        QByteArray line = socket->readLine(kLongestLine);
        if (line.endsWith('\n')) line.chop(1);
        Q_EMIT noticeReceived(line);
      }
      if (socket->bytesAvailable() > kLongestLine) socket->abort();
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    // A sender that wrote and left at once: what it wrote is still read.
    connect(socket, &QLocalSocket::disconnected, this, [socket, drain] {
      drain();
      socket->deleteLater();
    });
    drain(); // what came before the signals were connected
  }
}
