#include "tests/common/privateserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

#include <algorithm>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The server's tools run as the postgres user when the tests run as root (the server refuses root).
QStringList asServerUser(const QStringList& command) {
  if (::geteuid() != 0) return command;
  return QStringList{u"runuser"_s, u"-u"_s, u"postgres"_s, u"--"_s} + command;
}

bool runTool(const QStringList& command, QString* output = nullptr, bool serverUser = true) {
  const QStringList full = serverUser ? asServerUser(command) : command;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(full.first(), full.mid(1));
  const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return ok;
}

// A port of 55600-55699 that nothing listens on now, tried from a random place, so servers
// of tests running at once on one machine do not meet; 0 when every one is taken.
quint16 freePort() {
  const int from = QRandomGenerator::global()->bounded(100);
  for (int k = 0; k < 100; ++k) {
    const auto port = quint16(55600 + (from + k) % 100);
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, port)) return port;
  }
  return 0;
}

} // namespace

PrivateServer::PrivateServer() {
  QDir lib(u"/usr/lib/postgresql"_s);
  QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  std::sort(versions.begin(), versions.end(),
            [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
  if (versions.isEmpty() || !m_dir.isValid()) {
    m_error = u"PostgreSQL is not installed"_s;
    return;
  }
  m_bin = lib.filePath(versions.last() + u"/bin"_s);
  QDir().mkpath(data());
  if (::geteuid() == 0 && !runTool({u"chown"_s, u"-R"_s, u"postgres:postgres"_s, m_dir.path()}, &m_error, false))
    return;
  if (!runTool({m_bin + u"/initdb"_s, u"-D"_s, data(), u"-U"_s, u"vorn"_s, u"--auth=trust"_s, u"-E"_s, u"UTF8"_s,
                u"--locale=C.UTF-8"_s},
               &m_error))
    return;
  // A port taken between the probe and the start is probed again.
  for (int attempt = 0; attempt < 3 && !m_ok; ++attempt) {
    m_port = freePort();
    if (m_port == 0) {
      m_error = u"no free port in 55600-55699"_s;
      return;
    }
    m_ok = start();
  }
  if (!m_ok) return;
  m_ok = runTool({m_bin + u"/createdb"_s, u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(m_port), u"-U"_s, u"vorn"_s,
                  u"vorn_test"_s},
                 &m_error);
}

PrivateServer::~PrivateServer() {
  stop();
}

QString PrivateServer::connection(const QString& password) const {
  return u"Provider=PostgreSQL;Server=127.0.0.1;Port=%1;Database=vorn_test;User ID=vorn;Password=%2"_s.arg(m_port).arg(
      password);
}

bool PrivateServer::start() {
  return runTool({m_bin + u"/pg_ctl"_s, u"-D"_s, data(), u"-l"_s, m_dir.path() + u"/server.log"_s, u"-w"_s, u"-o"_s,
                  u"-c listen_addresses=127.0.0.1 -p %1 -k %2"_s.arg(m_port).arg(m_dir.path()), u"start"_s},
                 &m_error);
}

bool PrivateServer::stop() {
  if (!QFile::exists(data() + u"/postmaster.pid"_s)) return true;
  return runTool({m_bin + u"/pg_ctl"_s, u"-D"_s, data(), u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s});
}
