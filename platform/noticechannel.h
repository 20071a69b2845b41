#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// A one-way channel of short notices between the user's own programs: a program that wants
// to hear listens under a name; another sends it one line and goes on without waiting for an
// answer. Nothing is kept when nobody listens: a notice is news of the moment, not a command.
// The socket lives in the per-user runtime folder (0700), as the close channel's does.
namespace NoticeChannel {

// The socket path a listener with this name listens on; empty when the runtime folder is
// unusable. The name is hashed, so any text gives a valid file name.
[[nodiscard]] QString serverPath(const QString& name);

// Sends line (without its line end) to the listener of name. Returns at once; the socket
// connects and writes from the event loop and goes away by itself, so nothing is delivered
// when nobody listens.
void send(const QString& name, const QByteArray& line);

} // namespace NoticeChannel

class NoticeListener : public QObject {
  Q_OBJECT
public:
  explicit NoticeListener(QString name, QObject* parent = nullptr);
  ~NoticeListener() override;

  // Starts listening; a socket left behind by a crashed listener is replaced. False (see
  // lastError()) when the runtime folder or the socket is unusable.
  [[nodiscard]] bool listen();
  [[nodiscard]] bool isListening() const;
  [[nodiscard]] QString lastError() const { return m_lastError; }

Q_SIGNALS:
  // One line a sender wrote, without its line end.
  void noticeReceived(const QByteArray& line);

private:
  void acceptConnections();

  QString m_name;
  QString m_lastError;
  QLocalServer* m_server = nullptr;
};
