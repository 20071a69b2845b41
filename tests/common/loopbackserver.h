#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for fixture sites. It answers in the thread that
// created it, while that thread runs an event loop (QSignalSpy::wait, QEventLoop, ...).
class LoopbackServer : public QObject {
  Q_OBJECT
public:
  struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html"; // sent as is, e.g. "text/html; charset=gbk"; empty: no header
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;       // wait before answering
    int bodyDelayMs = 0;   // wait between the head and the body
    bool noAnswer = false; // read the request and never answer
  };

  explicit LoopbackServer(QObject* parent = nullptr);
  ~LoopbackServer() override;

  [[nodiscard]] bool isListening() const;
  [[nodiscard]] quint16 port() const;
  // "http://127.0.0.1:<port>" followed by path (which starts with "/").
  [[nodiscard]] QString url(const QString& path) const;

  void set(const QString& path, const Response& response);
  void setPage(const QString& path, const QByteArray& body, const QByteArray& contentType = "text/html");
  void setRedirect(const QString& path, const QString& location, int status = 302);

  // How many requests a path received (the path as requested, query included).
  [[nodiscard]] int hits(const QString& path) const { return m_hits.value(path); }
  [[nodiscard]] QStringList requestedPaths() const { return m_requests; }

private:
  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const QString& path);

  QTcpServer* m_server;
  QHash<QString, Response> m_routes;
  QHash<QString, int> m_hits;
  QStringList m_requests;
  QHash<QTcpSocket*, QByteArray> m_buffers;
};
