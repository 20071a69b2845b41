/*
 * Starts a throwaway FTP server for a test by writing an embedded Python script that uses
 * pyftpdlib into its own temporary folder and running it with a python3 that can import that
 * library. The constructor passes the home folder, user, password, byte limit and read-only folder
 * as arguments, then blocks until the script prints the port it bound. Any failure leaves m_port
 * at 0 with a reason in m_error, so isRunning() is false. The destructor kills the child, and
 * address() builds ftp URLs on that port.
 */
#include "tests/ftp/ftpserver.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Takes exactly five positional arguments; binding port 0 lets the system pick a free port, and
// the flushed print is the line the constructor waits for. An empty locked argument is false in
// Python, so no read-only folder is made. A limit above 0 throttles both directions to that many
// bytes per second, and auth_failed_timeout 0 answers a failed login without delay.
const char* const kScript = R"(import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

home, user, password, limit, locked = sys.argv[1:6]
logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")
if locked:
    path = os.path.join(home, locked)
    os.makedirs(path, exist_ok=True)
    authorizer.override_perm(user, path, perm="elr", recursive=True)
handler = FTPHandler
handler.authorizer = authorizer
handler.auth_failed_timeout = 0
handler.encoding = "utf8"
if int(limit) > 0:
    dtp = ThrottledDTPHandler
    dtp.read_limit = int(limit)
    dtp.write_limit = int(limit)
    handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

// The system's Python, which has the server library from its package; a Python of the
// user's own earlier in the search path may lack it.
QString python() {
  // /usr/bin/python3 is tried first, then the first python3 on the search path; the first that
  // imports pyftpdlib and exits 0 within 20 s is used.
  for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
    const QString found = QStandardPaths::findExecutable(candidate);
    if (found.isEmpty()) continue;
    QProcess probe;
    probe.start(found, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
    if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
      return found;
  }
  // Empty when no candidate qualifies; the constructor turns that into m_error.
  return {};
}

} // namespace

FtpServer::FtpServer() : FtpServer(Options{}) {}

FtpServer::FtpServer(Options options) : m_options(std::move(options)) {
  const QString interpreter = python();
  if (interpreter.isEmpty()) {
    m_error = QStringLiteral("no python3 with pyftpdlib (Debian package python3-pyftpdlib)");
    return;
  }
  // The script lives in m_scriptDir, not the home, so it never shows up among the files the FTP
  // user sees.
  const QString script = m_scriptDir.filePath(QStringLiteral("ftpserver.py"));
  QFile file(script);
  if (!file.open(QIODevice::WriteOnly) || file.write(kScript) < 0) {
    m_error = file.errorString();
    return;
  }
  file.close();
  m_process.setProcessChannelMode(QProcess::SeparateChannels);
  // The order must match sys.argv[1:6] in the script; bytesPerSecond 0 means no throttling.
  m_process.start(interpreter, {script, m_home.path(), m_options.user, m_options.password,
                                QString::number(m_options.bytesPerSecond), m_options.readOnlyFolder});
  if (!m_process.waitForStarted(20000)) {
    m_error = m_process.errorString();
    return;
  }
  // Data may arrive in pieces, so this waits for a whole line; 20 s without new output ends the
  // wait, and stderr then holds Python's reason.
  while (!m_process.canReadLine()) {
    if (!m_process.waitForReadyRead(20000)) {
      m_error =
          QStringLiteral("the FTP server did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
      return;
    }
  }
  // toUInt gives 0 for output that is not a number, which the next line reports as a failure.
  m_port = quint16(m_process.readLine().trimmed().toUInt());
  if (m_port == 0) m_error = QStringLiteral("the FTP server named no port");
}

FtpServer::~FtpServer() {
  // The child is killed and reaped in the body, before the members, including the temporary
  // folders, are destroyed.
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

QString FtpServer::address(const QString& folder) const {
  // The folder is appended without encoding; the default empty folder gives the home with a
  // trailing slash.
  return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(m_port).arg(folder);
}
