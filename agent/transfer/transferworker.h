#pragma once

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
  void tableStarted(const QString& connection, const QString& table, const QString& catalog);
  void rowsSelected(int count);
  void rowInserted(const QString& catalog, int index, int count);
  void rowFailed(const QString& title, const QString& reason, const QDateTime& when);
  void tableWithoutFields(const QString& table, const QDateTime& when);
  void rangesKept(const QString& file, const QString& localTable, const QString& reason, const QDateTime& when);
  void readFailed(const QString& reason);
  void connectionUnusable(const QString& connection, const QString& file, const QString& reason, const QDateTime& when);
  void tableUnusable(const QString& connection, const QString& file, const QString& table, const QString& reason,
                     const QDateTime& when);
  void tableLeftPending(const QString& connection, const QString& table, int pending);
  void tableFinished(const QString& connection, const QString& table, int inserted, int failed, bool errorFlag);
  // The connection's name cannot be used as the name of its association file; it is left out.
  void connectionNameUnusable(const QString& name, const QDateTime& when);
  // The job ended early: the local store could not be marked or read.
  void commandFailed(const QString& message);
  void jobFinished();

private:
  InstallPaths m_install;
  std::atomic<bool> m_stop{false};
};
