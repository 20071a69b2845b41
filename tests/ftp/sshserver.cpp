/*
 * Runs a private sshd for a test. It learns a free loopback port, makes an ECDSA host key with
 * ssh-keygen, reads the key's SHA256 fingerprint, writes a minimal sshd_config, starts sshd in the
 * foreground and polls until the port accepts connections. changeKey() kills the running sshd and
 * calls start() again, which makes a new key on the same port. Any failure sets m_error; in the
 * constructor it also zeroes m_port, so isRunning() is false.
 */
#include "tests/ftp/sshserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Returns stdout on success; on a 30 s timeout, a crash or a nonzero exit it returns empty and
// writes the program and its stderr into *error, which it never clears.
QString run(const QString& program, const QStringList& arguments, QString* error) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
    return {};
  }
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

SshServer::SshServer() {
  // Listening on port 0 of localhost shows a free port; closing the probe lets sshd bind that
  // port.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost)) {
    m_error = probe.errorString();
    return;
  }
  m_port = probe.serverPort();
  probe.close();
  if (!start()) m_port = 0;
}

SshServer::~SshServer() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

bool SshServer::changeKey() {
  // The old sshd is reaped before start() binds the same port again.
  m_process.kill();
  m_process.waitForFinished(5000);
  return start();
}

bool SshServer::start() {
  // sshd is looked for only in /usr/sbin, where it usually lives outside a user's search path.
  const QString sshd = QStandardPaths::findExecutable(QStringLiteral("sshd"), {QStringLiteral("/usr/sbin")});
  const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
  if (sshd.isEmpty() || keygen.isEmpty()) {
    m_error = QStringLiteral("no sshd (Debian package openssh-server)");
    return false;
  }
  // sshd started by root wants its privilege separation folder, which the system's service
  // would make.
  if (!QFileInfo::exists(QStringLiteral("/run/sshd")) && !QDir().mkpath(QStringLiteral("/run/sshd"))) {
    m_error = QStringLiteral("no /run/sshd for sshd");
    return false;
  }
  // The counter gives hostkey1, hostkey2, …, so each start writes a fresh key file instead of
  // meeting the old one.
  const QString key = m_dir.filePath(QStringLiteral("hostkey%1").arg(++m_keys));
  // Cleared so the check after the next run reflects only that call.
  m_error.clear();
  run(keygen, {"-q", "-t", "ecdsa", "-b", "256", "-N", "", "-f", key}, &m_error);
  if (!m_error.isEmpty()) return false;
  const QString shown = run(keygen, {"-l", "-E", "sha256", "-f", key + QStringLiteral(".pub")}, &m_error);
  // ssh-keygen -l prints the bit count, the fingerprint, the comment and the type separated by
  // spaces; field 1 is the "SHA256:…" part.
  m_fingerprint = shown.section(u' ', 1, 1);
  // This also catches a failed run, which returns an empty string.
  if (!m_fingerprint.startsWith(QStringLiteral("SHA256:"))) {
    m_error = QStringLiteral("no fingerprint from ssh-keygen: ") + shown;
    return false;
  }
  const QString config = m_dir.filePath(QStringLiteral("sshd_config"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    m_error = file.errorString();
    return false;
  }
  // PidFile none, UsePAM no and StrictModes no let sshd run from the temporary folder; password
  // authentication stays on, so clients reach the login step.
  file.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile none\nUsePAM no\n"
                            "StrictModes no\nPasswordAuthentication yes\nMaxAuthTries 2\n")
                 .arg(m_port)
                 .arg(key)
                 .toLocal8Bit());
  file.close();
  // The channels are merged so the readAll at the end returns the log sshd writes with -e.
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  // -D keeps sshd in the foreground, so the QProcess is the server itself and kill() stops it.
  m_process.start(sshd, {"-D", "-e", "-f", config});
  if (!m_process.waitForStarted(10000)) {
    m_error = m_process.errorString();
    return false;
  }
  // Ready once it takes connections.
  for (int i = 0; i < 100; ++i) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (socket.waitForConnected(200)) return true;
    if (m_process.state() != QProcess::Running) break;
    QThread::msleep(50);
  }
  m_error = QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(m_process.readAll());
  return false;
}
