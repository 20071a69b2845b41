#include "platform/closechannel.h"

#include "platform/platformlog.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace {

const QByteArray requestLine = QByteArrayLiteral("close\n");
const QByteArray closedLine = QByteArrayLiteral("closed\n");
const QByteArray keptLine = QByteArrayLiteral("kept\n");
// Longer than any line of the protocol: a peer sending more without a line end is not ours.
constexpr qint64 longestLine = 64;

// The file name of a caption's socket (and, with ".lock", of its lock): the caption is hashed
// so that any text makes a short, valid name.
QString channelName(const QString& caption) {
  const QByteArray hash = QCryptographicHash::hash(caption.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("vorn-close-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(hash));
}

int remaining(const QDeadlineTimer& deadline) {
  return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

namespace CloseChannel {

QString serverPath(const QString& caption) {
  const QString folder = InstanceLock::runtimeFolder();
  return folder.isEmpty() ? QString() : folder + u'/' + channelName(caption);
}

Answer requestClose(const QString& caption, int timeoutMs) {
  const QString path = serverPath(caption);
  if (path.isEmpty()) return Answer::NoWindow;
  const QDeadlineTimer deadline(qMax(0, timeoutMs));

  QLocalSocket socket;
  socket.connectToServer(path);
  // A missing socket or one nobody listens on (a crashed window's) fails here at once.
  if (!socket.waitForConnected(remaining(deadline)))
    return socket.error() == QLocalSocket::SocketTimeoutError ? Answer::NoAnswer : Answer::NoWindow;

  socket.write(requestLine);
  if (!socket.waitForBytesWritten(remaining(deadline)) && socket.bytesToWrite() > 0) return Answer::NoAnswer;
  while (!socket.canReadLine()) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(remaining(deadline))) {
      qCDebug(lcPlatform) << "close request for" << caption << "not answered";
      return Answer::NoAnswer;
    }
  }
  const QByteArray line = socket.readLine(longestLine);
  if (line == closedLine) return Answer::Closed;
  if (line == keptLine) return Answer::Kept;
  return Answer::NoAnswer;
}

QString answerName(Answer answer) {
  switch (answer) {
  case Answer::NoWindow:
    return QStringLiteral("NoWindow");
  case Answer::Closed:
    return QStringLiteral("Closed");
  case Answer::Kept:
    return QStringLiteral("Kept");
  case Answer::NoAnswer:
    return QStringLiteral("NoAnswer");
  }
  return {};
}

} // namespace CloseChannel

CloseListener::CloseListener(QString caption, QObject* parent) : QObject(parent), m_caption(std::move(caption)) {}

CloseListener::~CloseListener() {
  // Whoever still waits learns that the window is gone.
  for (QLocalSocket* socket : std::exchange(m_waiting, {}))
    answer(socket, true);
  // The server removes its socket file; only then may the lock go, or a new listener's
  // socket could be the one removed.
  if (m_server) {
    m_server->close();
    delete m_server;
    m_server = nullptr;
  }
  m_lock.reset();
}

bool CloseListener::listen() {
  if (isListening()) return true;
  QString error;
  const QString folder = InstanceLock::runtimeFolder(&error);
  if (folder.isEmpty()) {
    m_lastError = error;
    return false;
  }
  const QString name = channelName(m_caption);
  auto lock = std::make_unique<InstanceLock>(name);
  switch (lock->tryLock()) {
  case InstanceLock::Result::Acquired:
    break;
  case InstanceLock::Result::HeldByOther:
    m_lastError = QStringLiteral("another window listens as \"%1\"").arg(m_caption);
    return false;
  case InstanceLock::Result::Failed:
    m_lastError = lock->lastError();
    return false;
  }

  const QString path = folder + u'/' + name;
  // The lock is ours, so a socket already at the path was left by a listener that died
  // without closing it (its lock died with it).
  QLocalServer::removeServer(path);
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) {
    m_lastError = server->errorString();
    delete server;
    return false;
  }
  connect(server, &QLocalServer::newConnection, this, &CloseListener::acceptConnections);
  m_server = server;
  m_lock = std::move(lock);
  m_lastError.clear();
  qCDebug(lcPlatform) << "close channel for" << m_caption << "at" << path;
  return true;
}

bool CloseListener::isListening() const {
  return m_server && m_server->isListening();
}

void CloseListener::reply(bool closed) {
  for (QLocalSocket* socket : std::exchange(m_waiting, {}))
    answer(socket, closed);
}

void CloseListener::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      // A sender that gave up is not answered.
      m_waiting.removeAll(socket);
      socket->deleteLater();
    });
    readRequest(socket);
  }
}

void CloseListener::readRequest(QLocalSocket* socket) {
  const QPointer<QLocalSocket> guard(socket);
  while (guard && socket->state() == QLocalSocket::ConnectedState && socket->canReadLine()) {
    if (socket->readLine(longestLine + 1) != requestLine) {
      socket->abort();
      return;
    }
    if (m_waiting.contains(socket)) continue;
    m_waiting.append(socket);
    // The handler may answer at once, later, or (by destroying this listener) never.
    const QPointer<CloseListener> self(this);
    Q_EMIT closeRequested();
    if (!self) return;
  }
  if (guard && !socket->canReadLine() && socket->bytesAvailable() > longestLine) socket->abort();
}

void CloseListener::answer(QLocalSocket* socket, bool closed) {
  if (socket->state() != QLocalSocket::ConnectedState) return;
  socket->write(closed ? closedLine : keptLine);
  // Written now: the window may be about to end its program.
  socket->flush();
  socket->disconnectFromServer();
}
