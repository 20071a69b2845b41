/*
 * Holds at most one QProcess; start is ignored while one runs. onFinished gathers the output and
 * status, clears the process and emits ended once per run.
 */
#include "sitedesk/commandrun.h"

#include <QProcess>

CommandRun::CommandRun(QObject* parent) : QObject(parent) {}

// Disconnecting first keeps the kill's finished signal from reaching onFinished during
// destruction; the wait lasts at most two seconds.
CommandRun::~CommandRun() {
  if (m_process) {
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(2000);
  }
}

void CommandRun::start(const QString& program, const QStringList& arguments) {
  if (m_process) return;
  m_stopping = false;
  m_process = new QProcess(this);
  connect(m_process, &QProcess::finished, this, &CommandRun::onFinished);
  connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // A program that fails to start never sends finished, so that error is routed here; other
    // errors wait for finished.
    if (error == QProcess::FailedToStart) onFinished();
  });
  m_process->start(program, arguments);
}

void CommandRun::stop() {
  if (!m_process) return;
  m_stopping = true;
  m_process->kill();
}

void CommandRun::onFinished() {
  QProcess* p = m_process;
  if (!p) return;
  // Cleared before ended is emitted, so a handler may start a new run; deleteLater keeps p
  // readable for the lines below.
  m_process = nullptr;
  p->deleteLater();
  Ended e;
  e.out = p->readAllStandardOutput();
  e.errors = QString::fromUtf8(p->readAllStandardError()).trimmed();
  e.stopped = m_stopping;
  e.failedToStart = p->error() == QProcess::FailedToStart;
  if (e.failedToStart) e.startError = p->errorString();
  e.crashed = p->exitStatus() != QProcess::NormalExit;
  e.exitCode = p->exitCode();
  e.program = p->program();
  Q_EMIT ended(e);
}
