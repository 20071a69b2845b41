#include "agent/shell/agentcore.h"

#include "agent/collection/collectionrunner.h"
#include "agent/shell/autoschedule.h"
#include "agent/shell/commandchannel.h"
#include "agent/shell/readernotices.h"
#include "agent/shell/shelllog.h"
#include "agent/transfer/transfercommand.h"
#include "platform/hiddenbrowser.h"
#include "shared/acceptinsertsettings.h"
#include "shared/catalogfile.h"

#include <QtGlobal>

AgentCore::AgentCore(InstallPaths install, Options options, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_options(std::move(options)),
      m_catalogNames(CatalogFile(m_install).catalogs()) {
  m_browser = new HiddenBrowser(this);
  m_runner = new CollectionRunner(m_install, m_browser, this);
  m_runner->setCatalogNames(m_catalogNames);
  m_transfer = new TransferCommand(m_install, this);
  m_runner->setTransferAll([this](std::function<void()> finished) { chainTransfer(std::move(finished)); });

  m_schedule = new AutoSchedule(this);
  if (m_options.schedule) {
    const AcceptInsertSettings settings(m_install);
    m_autoAccept = settings.autoAccept();
    // The settings window's boxes hold the minutes from 1 to 200 and the hour from 0 to 23.
    m_schedule->apply(
        {m_autoAccept, settings.dailyMode(), qBound(1, settings.minute(), 200), qBound(0, settings.hour(), 23)});
    m_runner->setAutoAcceptSwitch([this] { return m_autoAccept; });
    connect(m_schedule, &AutoSchedule::due, this, [this] { execute({AgentCommand::Kind::CollectAll, {}, {}}); });
    connect(m_runner, &CollectionRunner::scheduleTimerChanged, m_schedule, &AutoSchedule::setRunning);
  }

  if (m_options.channel) {
    m_channel = new CommandChannel(m_catalogNames, m_options.atomFolder, this);
    m_readerNotices = new ReaderNotices(m_runner, m_transfer, this);
    connect(m_channel, &CommandChannel::commandTaken, this, &AgentCore::takeFromChannel);
    m_channel->start();
  }
}

AgentCore::~AgentCore() {
  // The run ends before the transfer and the browser it uses.
  delete m_runner;
  m_runner = nullptr;
}

bool AgentCore::execute(const AgentCommand& command) {
  using Kind = AgentCommand::Kind;
  bool started = false;
  switch (command.kind) {
  case Kind::CollectAll:
    resume();
    m_runner->CollectAll();
    started = true;
    break;
  case Kind::TransferAll:
    m_transfer->transferAll();
    started = true;
    break;
  case Kind::CollectCatalog:
    resume();
    started = m_runner->CatalogGetClick(command.catalog);
    break;
  case Kind::TransferCatalog:
    m_transfer->transferCatalog(command.catalog);
    started = true;
    break;
  case Kind::ToggleAuto:
    setAutoAccept(!m_autoAccept);
    started = true;
    break;
  case Kind::Config:
  case Kind::ViewErrLog:
  case Kind::ViewHistory:
    Q_EMIT windowAsked(command);
    break;
  case Kind::StrayCatalog:
    qCInfo(lcAgent) << "command taken and ignored:" << command.atom;
    break;
  }
  Q_EMIT commandRun(command, started);
  return started;
}

void AgentCore::takeFromChannel(const AgentCommand& command) {
  // The reader asks through the channel: the end of what it asked for is told to it. Runs
  // of the schedule and the tray menu are not, as re-listing would take away what the
  // user is reading.
  switch (command.kind) {
  case AgentCommand::Kind::CollectAll:
    // Without catalogs nothing runs, so no end would ever be told.
    if (!m_catalogNames.isEmpty()) m_readerNotices->collectionAsked();
    break;
  case AgentCommand::Kind::CollectCatalog:
    m_readerNotices->collectionAsked();
    break;
  case AgentCommand::Kind::TransferAll:
  case AgentCommand::Kind::TransferCatalog:
    m_readerNotices->transferAsked();
    break;
  default:
    break;
  }
  execute(command);
}

void AgentCore::setSound(bool on) {
  if (!m_sound) m_runner->setSoundSwitch([this] { return *m_sound; });
  m_sound = on;
}

void AgentCore::setAutoInsert(bool on) {
  if (!m_autoInsert) m_runner->setAutoInsertSwitch([this] { return *m_autoInsert; });
  m_autoInsert = on;
}

void AgentCore::setAutoAccept(bool on) {
  m_autoAccept = on;
  AcceptInsertSettings settings(m_install);
  if (!settings.setAutoAccept(on)) qCWarning(lcAgent) << "automatic-run switch not written:" << settings.lastError();
  if (m_options.schedule) {
    AutoSchedule::Plan plan = m_schedule->plan();
    plan.on = on;
    m_schedule->apply(plan);
  }
  Q_EMIT autoAcceptChanged(on);
}

void AgentCore::stop() {
  m_stopping = true;
  m_runner->setCatalogNames({});
  if (m_runner->currentRun()) m_runner->StopNow();
}

void AgentCore::resume() {
  // A chain stopped and ended: the next command runs every catalog again.
  if (!m_stopping || m_runner->isRunning()) return;
  m_stopping = false;
  m_runner->setCatalogNames(m_catalogNames);
}

bool AgentCore::busy() const {
  return m_runner->isRunning() || m_transfer->isRunning();
}

void AgentCore::chainTransfer(std::function<void()> finished) {
  // A chain that was stopped ends without its transfer.
  if (m_stopping) {
    finished();
    return;
  }
  m_transfer->transferAll(std::move(finished));
}
