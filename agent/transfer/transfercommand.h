#pragma once

#include "shared/installpaths.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The transfer command: every connection of Datacon/datacon.ini, one TDataControl each, all
// catalogs or one. A command asked for while another runs (events run between rows) waits
// until that one has finished, then runs with objects of its own.
class TransferCommand : public QObject {
  Q_OBJECT
public:
  static inline const QString kNoConnectionQuestion = QStringLiteral("您还没有建立数据库联系，是否现在建立？");

  explicit TransferCommand(InstallPaths install, QObject* parent = nullptr);

  // Asked (Yes/No) when no connection exists; Yes makes the command ask for Mapdesk.
  void setConfirmCreateConnection(std::function<bool(const QString& question)> ask) { m_ask = std::move(ask); }
  // The clock of the error-log lines (tests fix it).
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

  void transferAll();
  void transferCatalog(const QString& catalog);
  [[nodiscard]] bool isRunning() const { return m_running; }

Q_SIGNALS:
  void commandStarted(bool all, const QString& catalog);
  void tableStarted(const QString& connection, const QString& table, const QString& catalog);
  void progressMaximum(int maximum);
  void progressChanged(const QString& line1, const QString& line2, int position);
  void tableFinished(const QString& connection, const QString& table, int inserted, int failed, bool errorFlag);
  void errorLogged(const QString& line);
  void readFailed(const QString& message);
  // datacon.ini lists no connection.
  void noConnection();
  // The user answered Yes to kNoConnectionQuestion: start the association manager.
  void mapdeskRequested();
  // The command ended early: the local store could not be marked or read.
  void commandFailed(const QString& message);
  void commandFinished(bool all, const QString& catalog);

private:
  struct Request {
    bool all = true;
    QString catalog;
  };
  void request(const Request& r);
  void run(const Request& r);

  InstallPaths m_install;
  std::function<bool(const QString&)> m_ask;
  std::function<QDateTime()> m_clock;
  QList<Request> m_pending;
  bool m_running = false;
};
