#pragma once

#include "platform/instancelock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// The close channel between programs: a window that other programs may close listens under
// its caption; a program that wants it closed sends a request and waits for the window's
// answer. The socket lives in the per-user runtime folder (0700), so only the user's own
// processes reach it.
//
// Protocol, one line each way: the sender writes "close\n"; the window answers "closed\n"
// when it closed or "kept\n" when it stayed open (for instance because the user said No).
namespace CloseChannel {

enum class Answer {
  NoWindow, // nothing listens under that caption
  Closed,   // the window handled the request and closed
  Kept,     // the window handled the request and stayed open
  NoAnswer  // a window took the request but did not answer in time, or went away silently
};

// The socket path a window with this caption listens on; empty when the runtime folder is
// unusable. The caption is hashed, so any text (Chinese, slashes, spaces) gives a valid name.
[[nodiscard]] QString serverPath(const QString& caption);

// Asks the window with this caption to close and waits up to timeoutMs for its answer.
// Returns NoWindow at once when nothing listens. Blocks the calling thread (without running
// its event loop), so the listener must not live on the same thread.
[[nodiscard]] Answer requestClose(const QString& caption, int timeoutMs);

// "NoWindow", "Closed", "Kept" or "NoAnswer", for logs and tools.
[[nodiscard]] QString answerName(Answer answer);

} // namespace CloseChannel

// Created by a window with its caption. Every request arriving on the channel emits
// closeRequested(); the window decides (it may ask the user) and calls reply(), which answers
// every request waiting. A listener destroyed while requests wait answers them "closed": the
// window that owned it is gone.
class CloseListener : public QObject {
  Q_OBJECT
public:
  explicit CloseListener(QString caption, QObject* parent = nullptr);
  ~CloseListener() override;

  // Starts listening. False (see lastError()) when another live window already listens under
  // this caption, or when the runtime folder or the socket is unusable. A socket left behind
  // by a crashed process is removed first.
  [[nodiscard]] bool listen();
  [[nodiscard]] bool isListening() const;
  [[nodiscard]] QString caption() const { return m_caption; }
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // Answers every waiting request: closed (true) or kept open (false).
  void reply(bool closed);

Q_SIGNALS:
  void closeRequested();

private:
  void acceptConnections();
  void readRequest(QLocalSocket* socket);
  void answer(QLocalSocket* socket, bool closed);

  QString m_caption;
  QString m_lastError;
  // Held while listening: whoever holds it owns the caption's socket, so a socket file found
  // by the holder can only be a crashed listener's.
  std::unique_ptr<InstanceLock> m_lock;
  QLocalServer* m_server = nullptr;
  QList<QLocalSocket*> m_waiting;
};
