#include "agent/transfer/transfercommand.h"

#include "agent/transfer/datacontrol.h"
#include "agent/transfer/transferfailure.h"
#include "shared/associationformat.h"
#include "shared/connectionlist.h"

#include <memory>
#include <vector>

TransferCommand::TransferCommand(InstallPaths install, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_clock([] { return QDateTime::currentDateTime(); }) {}

void TransferCommand::transferAll() {
  request({true, QString()});
}

void TransferCommand::transferCatalog(const QString& catalog) {
  request({false, catalog});
}

void TransferCommand::request(const Request& r) {
  m_pending.append(r);
  // Asked for from inside a running command: its loop below takes it when it is done.
  if (m_running) return;
  m_running = true;
  while (!m_pending.isEmpty())
    run(m_pending.takeFirst());
  m_running = false;
}

void TransferCommand::run(const Request& r) {
  Q_EMIT commandStarted(r.all, r.catalog);
  const ConnectionList connections(m_install.file(QStringLiteral("Datacon")));
  const QStringList names = connections.names();
  if (names.isEmpty()) {
    Q_EMIT noConnection();
    if (m_ask && m_ask(kNoConnectionQuestion)) Q_EMIT mapdeskRequested();
    Q_EMIT commandFinished(r.all, r.catalog);
    return;
  }

  // All objects exist before the first transfer starts; each reads its files now.
  std::vector<std::unique_ptr<TDataControl>> controls;
  for (const QString& name : names) {
    const QString file = connections.associationFile(name);
    if (file.isEmpty()) {
      Q_EMIT errorLogged(QStringLiteral("数据库联系 \"") + name + QStringLiteral("\" 的名称不能用作联系文件名") +
                         QString(11, u' ') + TDataControl::logTimestamp(m_clock()));
      continue;
    }
    auto control = std::make_unique<TDataControl>(m_install, name, file);
    control->setClock(m_clock);
    connect(control.get(), &TDataControl::tableStarted, this, &TransferCommand::tableStarted);
    connect(control.get(), &TDataControl::progressMaximum, this, &TransferCommand::progressMaximum);
    connect(control.get(), &TDataControl::progressChanged, this, &TransferCommand::progressChanged);
    connect(control.get(), &TDataControl::tableFinished, this, &TransferCommand::tableFinished);
    connect(control.get(), &TDataControl::errorLogged, this, &TransferCommand::errorLogged);
    connect(control.get(), &TDataControl::readFailed, this, &TransferCommand::readFailed);
    controls.push_back(std::move(control));
  }

  try {
    for (auto& control : controls) {
      if (r.all)
        control->TransferAll();
      else
        control->TransferCatalog(r.catalog);
      control.reset();
    }
  } catch (const TransferFailure& failure) {
    controls.clear();
    Q_EMIT commandFailed(failure.message());
  }
  Q_EMIT commandFinished(r.all, r.catalog);
}
