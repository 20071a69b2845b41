#pragma once

#include "agent/transfer/transferevent.h"
#include "shared/installpaths.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <utility>

// The work of the transfer commands, on the transfer's worker thread: one TDataControl per
// connection, made, run and destroyed there, so every database connection it opens belongs
// to that thread. It reports what happens as data; TransferCommand relays it to the GUI
// thread.
class TransferWorker : public QObject {
  Q_OBJECT
public:
  // One transfer command: all catalogs or one, over the connections of datacon.ini in their
  // order, each with its association file (empty when the name cannot be a file name).
  struct Job {
    bool all = true;
    QString catalog;
    QList<std::pair<QString, QString>> connections;
    std::function<QDateTime()> clock;
  };

  explicit TransferWorker(InstallPaths install) : m_install(std::move(install)) {}

  // Runs a job to its end; jobFinished follows.
  void run(const Job& job);
  // From any thread: the table under way is finished, the tables and connections after it
  // are left with their ranges pending.
  void requestStop() { m_stop = true; }

Q_SIGNALS:
  // What happens, in order, including a connection left out (its name cannot name its
  // association file) and the end of a job that stopped early (the local store could not be
  // marked or read).
  void event(const TransferEvent& event);
  void jobFinished();

private:
  InstallPaths m_install;
  std::atomic<bool> m_stop{false};
};
