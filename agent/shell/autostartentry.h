#pragma once

#include <QString>

// The desktop's autostart entry of the agent ($XDG_CONFIG_HOME/autostart, ~/.config/autostart
// when unset): while it exists, the desktop starts the agent at login, so its schedule runs
// without the reader being opened first.
class AutostartEntry {
public:
  static inline const QString kFileName = QStringLiteral("vorn-agent.desktop");

  // agentProgram: the agent's full path, written into the entry.
  explicit AutostartEntry(QString agentProgram);

  // The entry's file.
  [[nodiscard]] static QString path();
  // Whether an entry exists.
  [[nodiscard]] static bool exists();

  // Writes the entry (starting agentProgram) or removes it; false when that failed.
  bool set(bool on);
  [[nodiscard]] const QString& lastError() const { return m_lastError; }

  // The entry's text for a program.
  [[nodiscard]] static QString entryText(const QString& agentProgram);

private:
  QString m_agentProgram;
  QString m_lastError;
};
