#pragma once

#include "agent/shell/agentcommand.h"

#include <QObject>
#include <QTimer>

#include <memory>

class AtomTable;

// The agent's command channel: every second it looks at the per-user atom table and takes
// at most one command, which it hands on as commandTaken(). It runs from the agent's start
// and is never turned off.
class CommandChannel : public QObject {
  Q_OBJECT
public:
  // The table in the per-user runtime folder, or in atomFolder when one is given.
  explicit CommandChannel(QStringList catalogs, const QString& atomFolder = {}, QObject* parent = nullptr);
  ~CommandChannel() override;

  void start() { m_timer2.start(); }
  [[nodiscard]] bool isActive() const { return m_timer2.isActive(); }
  [[nodiscard]] int intervalMs() const { return m_timer2.interval(); }
  void setIntervalMs(int ms) { m_timer2.setInterval(ms); }

  // One look at the table (the tick of Timer2).
  void Timer2Timer();

Q_SIGNALS:
  void commandTaken(const AgentCommand& command);

private:
  [[nodiscard]] bool tableOpen();

  CommandPicker m_picker;
  QString m_atomFolder;
  std::unique_ptr<AtomTable> m_table;
  QTimer m_timer2;
  bool m_warned = false;
};
