#include "agent/shell/commandchannel.h"

#include "agent/shell/shelllog.h"
#include "platform/atomtable.h"

CommandChannel::CommandChannel(QStringList catalogs, const QString& atomFolder, QObject* parent)
    : QObject(parent), m_picker(std::move(catalogs)), m_atomFolder(atomFolder) {
  m_timer2.setInterval(1000);
  connect(&m_timer2, &QTimer::timeout, this, &CommandChannel::Timer2Timer);
}

CommandChannel::~CommandChannel() = default;

bool CommandChannel::tableOpen() {
  // A runtime folder that could not be made at start may be there later: each tick tries again.
  if (!m_table || !m_table->isOpen())
    m_table = m_atomFolder.isEmpty() ? std::make_unique<AtomTable>() : std::make_unique<AtomTable>(m_atomFolder);
  if (m_table->isOpen()) {
    m_warned = false;
    return true;
  }
  if (!m_warned) qCWarning(lcAgent) << "no command atoms can be read:" << m_table->lastError();
  m_warned = true;
  return false;
}

void CommandChannel::Timer2Timer() {
  if (!tableOpen()) return;
  std::optional<AgentCommand> command = m_picker.pick([this](const QString& name) { return m_table->take(name); });
  if (!command) {
    // Only when nothing else waits, so a stray command never holds up a real one.
    if (const std::optional<QString> stray = m_picker.strayCatalogCommand(m_table->names());
        stray && m_table->take(*stray))
      command = AgentCommand{AgentCommand::Kind::StrayCatalog, {}, *stray};
  }
  if (command) Q_EMIT commandTaken(*command);
}
