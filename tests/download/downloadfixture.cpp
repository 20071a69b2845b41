/*
 * Helpers shared by the download tests: canned server answers, a port with nothing listening,
 * non-text byte patterns and sorted folder listings.
 */
#include "tests/download/downloadfixture.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>

LoopbackServer::Response answer(int status, const QByteArray& body, const QByteArray& contentType, int delayMs) {
  LoopbackServer::Response r;
  r.status = status;
  r.body = body;
  r.contentType = contentType;
  r.delayMs = delayMs;
  return r;
}

quint16 refusedPort() {
  QTcpServer probe;
  // Port 0 lets the system choose a free port; closing the listener then leaves that port refusing
  // connections.
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

QByteArray binaryBytes(int size, int seed) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + seed) & 0xff);
  return bytes;
}

QStringList folderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
