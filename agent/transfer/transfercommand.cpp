/*
 * Runs transfer commands one after another. Each request is queued, and runPending reads the
 * connection list, hands a job to the worker on its own thread and returns. The worker's
 * jobFinished then brings finishCurrent, which reports the result and takes the next request. The
 * worker's events and job ends come back to the GUI thread as queued calls and pass through post,
 * which runs them one at a time in the order they arrived. m_running stays true from the first
 * request until the queue is empty.
 */
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transferlog.h"

#include "agent/transfer/transferworker.h"
#include "shared/connectionlist.h"
#include "shared/dataconfolder.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

TransferCommand::TransferCommand(InstallPaths install, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_clock([] { return QDateTime::currentDateTime(); }),
      m_worker(std::make_unique<TransferWorker>(m_install)) {
  m_thread.setObjectName(QStringLiteral("vorn-transfer"));
  // From here on, the worker's slots and the calls invoked on it run on m_thread once that thread
  // is started.
  m_worker->moveToThread(&m_thread);
  // Queued onto the GUI thread by the context object; the event is copied into it.
  connect(m_worker.get(), &TransferWorker::event, this, [this](const TransferEvent& e) {
    post([this, e] {
      m_current.result.add(e);
      Q_EMIT event(e);
    });
  });
  // The end of a job also goes through post, so it is handled only after every event the worker
  // reported before it.
  connect(m_worker.get(), &TransferWorker::jobFinished, this, [this] { post([this] { finishCurrent(); }); });
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TransferCommand::shutdown);
}

TransferCommand::~TransferCommand() {
  shutdown();
}

void TransferCommand::shutdown() {
  // Called twice in a normal run, by aboutToQuit and again by the destructor, so the second call
  // must do nothing.
  if (m_shutDown) return;
  m_shutDown = true;
  m_pending.clear();
  m_worker->requestStop();
  m_thread.quit();
  // Waits until the worker's thread has ended before the worker is destroyed here.
  m_thread.wait();
  m_worker.reset();
}

void TransferCommand::transferAll(std::function<void()> finished) {
  request({true, QString(), std::move(finished)});
}

void TransferCommand::transferCatalog(const QString& catalog, std::function<void()> finished) {
  request({false, catalog, std::move(finished)});
}

void TransferCommand::request(Request r) {
  if (m_shutDown) {
    qCWarning(lcTransfer) << "transfer asked for after the end of the transfer worker; not run";
    return;
  }
  m_pending.append(std::move(r));
  // Asked for while a command runs: it is taken when that one has finished.
  if (m_running) return;
  runPending();
}

void TransferCommand::runPending() {
  m_running = true;
  while (!m_pending.isEmpty()) {
    m_current = m_pending.takeFirst();
    Q_EMIT commandStarted(m_current.all, m_current.catalog);
    DataconFolder datacon(m_install.dir());
    const ConnectionList connections(datacon.dir(), datacon.connectionListFile());
    const QStringList names = connections.names();
    if (names.isEmpty()) {
      // Asked here, on the GUI thread; a request made while the question is up waits its turn.
      Q_EMIT noConnection();
      // m_ask may show a modal box; a request made meanwhile finds m_running true, is only queued,
      // and this loop takes it next.
      if (m_ask && m_ask()) Q_EMIT mapdeskRequested();
      // Resetting m_current drops the finished callback and the result of the command that has
      // just ended.
      Request done = std::exchange(m_current, Request{});
      done.result.all = done.all;
      done.result.catalog = done.catalog;
      Q_EMIT commandFinished(done.result);
      if (done.finished) done.finished();
      continue;
    }
    TransferWorker::Job job;
    job.all = m_current.all;
    job.catalog = m_current.catalog;
    job.clock = m_clock;
    for (const QString& name : names)
      job.connections.append({name, connections.associationFile(name)});
    // The thread is started by the first job and stays running between commands.
    if (!m_thread.isRunning()) m_thread.start();
    // With the worker as context the call is queued onto m_thread, and the job is copied into it.
    // Returning leaves m_running true until finishCurrent.
    QMetaObject::invokeMethod(m_worker.get(), [worker = m_worker.get(), job] { worker->run(job); });
    return;
  }
  m_running = false;
}

void TransferCommand::finishCurrent() {
  Request done = std::exchange(m_current, Request{});
  done.result.all = done.all;
  done.result.catalog = done.catalog;
  Q_EMIT commandFinished(done.result);
  if (done.finished) done.finished();
  runPending();
}

void TransferCommand::post(std::function<void()> event) {
  m_events.append(std::move(event));
  // A post made while a handler runs, for example inside a message box's event loop, is only
  // queued, and the outer loop below runs it afterwards in order.
  if (m_dispatching) return;
  m_dispatching = true;
  // A handler may delete this object; the QPointer then ends the loop before any member is
  // touched.
  const QPointer<TransferCommand> alive(this);
  while (alive && !m_events.isEmpty())
    m_events.takeFirst()();
  if (alive) m_dispatching = false;
}
