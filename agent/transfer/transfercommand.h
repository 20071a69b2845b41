#pragma once

#include "agent/transfer/transferevent.h"
#include "shared/installpaths.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class TransferWorker;

// The transfer command: every connection of Datacon/datacon.ini, one TDataControl each, all
// catalogs or one. The copying runs on a worker thread of its own, and what it reports
// arrives here on the GUI thread, in its order, as the signals below. A command asked for
// while another runs waits until that one has finished, then runs.
//
// What the worker reports is handed on one event at a time: while a handler waits for the
// user (a message box), later events wait behind it, so the windows follow the transfer in
// the order it happened.
class TransferCommand : public QObject {
  Q_OBJECT
public:
  explicit TransferCommand(InstallPaths install, QObject* parent = nullptr);
  // Ends the worker as shutdown() does.
  ~TransferCommand() override;

  // Asked (Yes/No) on the GUI thread when no connection exists; Yes makes the command ask
  // for Mapdesk.
  void setConfirmCreateConnection(std::function<bool()> ask) { m_ask = std::move(ask); }
  // The clock of the times reported with failures (tests fix it); called on the worker thread.
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

  // finished, when given, is called right after commandFinished of this command.
  void transferAll(std::function<void()> finished = {});
  void transferCatalog(const QString& catalog, std::function<void()> finished = {});
  // A command runs or waits to run.
  [[nodiscard]] bool isRunning() const { return m_running; }

  // Drops the commands waiting, lets the worker finish the table it is copying (so no
  // record is marked as transferred without being copied) and ends the worker thread. Runs
  // when the application is about to quit; later requests are ignored.
  void shutdown();

Q_SIGNALS:
  void commandStarted(bool all, const QString& catalog);
  // What the command's worker reports, in order (see TransferEvent::Kind).
  void event(const TransferEvent& event);
  // datacon.ini lists no connection.
  void noConnection();
  // The user answered Yes to the "no connection" question: start the association manager.
  void mapdeskRequested();
  // The command ended: what it did, once.
  void commandFinished(const TransferResult& result);

private:
  struct Request {
    bool all = true;
    QString catalog;
    std::function<void()> finished;
    TransferResult result;
  };
  void request(Request r);
  void runPending();
  void finishCurrent();
  void post(std::function<void()> event);

  InstallPaths m_install;
  std::function<bool()> m_ask;
  std::function<QDateTime()> m_clock;
  QList<Request> m_pending;
  Request m_current;
  bool m_running = false;
  bool m_shutDown = false;

  QThread m_thread;
  std::unique_ptr<TransferWorker> m_worker;
  QList<std::function<void()>> m_events;
  bool m_dispatching = false;
};
