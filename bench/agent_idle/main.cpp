// bench_agent_idle [AGENT]: starts the agent (by default the one built beside this program)
// from bin/ of a fresh install tree under the offscreen platform, and prints the resident
// memory of its process after start-up and after one collection of the sample site.
#include "platform/atomtable.h"
#include "platform/closechannel.h"
#include "shared/profilefile.h"
#include "tools/installdata.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

// VmRSS and VmHWM of a process, in kB (0 when unreadable).
std::pair<long, long> residentKb(qint64 pid) {
  // The file is Linux's per-process status file. Its VmRSS and VmHWM lines read like "VmRSS:
  // 51200 kB".
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  long rss = 0, peak = 0;
  if (!status.open(QIODevice::ReadOnly)) return {0, 0};
  for (const QByteArray& line : status.readAll().split('\n')) {
    // Both labels are six characters long. mid(6) drops the label, trimming removes the padding,
    // and the first field is the number, so "VmRSS:    51200 kB" gives 51200. A missing line
    // leaves the value at 0.
    if (line.startsWith("VmRSS:")) rss = line.mid(6).trimmed().split(' ').value(0).toLong();
    if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return {rss, peak};
}

void report(const char* moment, qint64 pid) {
  const auto [rss, peak] = residentKb(pid);
  // Values are converted from kB to MB, so 51200 kB prints 50.0.
  std::printf("%-34s RSS %7.1f MB   peak %7.1f MB\n", moment, rss / 1024.0, peak / 1024.0);
}

// Polls every 50 ms until the deadline passes. It checks once more afterwards, so a condition that
// turns true during the last sleep still counts.
bool waitFor(const std::function<bool()>& condition, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (condition()) return true;
    QThread::msleep(50);
  }
  return condition();
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Without an argument, the agent built beside this program (VORN_AGENT) is used.
  const QString agentProgram = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VORN_AGENT);
  QTemporaryDir install, runtime;
  QString error;
  if (!InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), install.path(), &error)) {
    std::fprintf(stderr, "cannot lay out the install tree: %s\n", qPrintable(error));
    return 1;
  }
  QDir().mkpath(install.filePath("bin"));
  // The agent runs from bin/ of the freshly laid-out tree, so it sees that tree's data and not the
  // source's.
  if (!QFile::copy(agentProgram, install.filePath("bin/Agent"))) {
    std::fprintf(stderr, "cannot copy %s\n", qPrintable(agentProgram));
    return 1;
  }
  // The variable is set here and in the agent's environment, so both processes use the same
  // temporary runtime directory.
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

  QProcess agent;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  // The offscreen platform lets the agent start without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  agent.setProcessEnvironment(env);
  agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  agent.start(install.filePath("bin/Agent"), {});
  if (!agent.waitForStarted()) return 1;
  // The agent counts as ready once the file at its close channel's server path exists, allowing up
  // to 20 s.
  const QString socket = CloseChannel::serverPath(QStringLiteral("Vorn设置"));
  if (!waitFor([&] { return QFileInfo::exists(socket); }, 20000)) {
    std::fprintf(stderr, "the agent did not start\n");
    return 1;
  }
  std::printf("agent ready after %lld ms\n", clock.elapsed());
  // Waits 2 s after readiness so the idle measurement is not taken in the middle of start-up.
  QThread::msleep(2000);
  report("idle after start-up:", agent.processId());

  // The collection is asked for through the atom table in the runtime directory. Adding the entry
  // fails the whole program if it cannot be written.
  AtomTable atoms(runtime.path() + QStringLiteral("/vorn"));
  if (!atoms.add(QStringLiteral("新闻Get"))) return 1;
  clock.restart();
  const ProfileFile ranges(install.filePath("Datacon/_InsertRecords.qdt"));
  // The collection counts as ended once the catalog's section in _InsertRecords.qdt is non-empty,
  // allowing up to 60 s.
  if (!waitFor([&] { return !ranges.readSection(QStringLiteral("新闻")).isEmpty(); }, 60000)) {
    std::fprintf(stderr, "the collection did not end\n");
    return 1;
  }
  std::printf("collection of the sample site ended after %lld ms (command tick included)\n", clock.elapsed());
  QThread::msleep(2000);
  report("idle after one collection:", agent.processId());

  const CloseChannel::Answer answer = CloseChannel::requestClose(QStringLiteral("Vorn设置"), 10000);
  // Success needs both a Closed answer and the process exiting within 10 s. Otherwise the agent is
  // killed and reaped before returning 1.
  if (answer != CloseChannel::Answer::Closed || !agent.waitForFinished(10000)) {
    std::fprintf(stderr, "the agent did not close: %s\n", qPrintable(CloseChannel::answerName(answer)));
    agent.kill();
    agent.waitForFinished();
    return 1;
  }
  return 0;
}
