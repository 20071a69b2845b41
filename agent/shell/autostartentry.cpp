/*
 * Writes or removes the agent's desktop autostart entry. It also builds the entry's text, with the
 * program path escaped for a quoted Exec value.
 */
#include "agent/shell/autostartentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

AutostartEntry::AutostartEntry(QString agentProgram) : m_agentProgram(std::move(agentProgram)) {}

QString AutostartEntry::path() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is not a place a desktop looks in: it counts as unset.
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
  // For example, with XDG_CONFIG_HOME unset this gives ~/.config/autostart/vorn-agent.desktop.
  return config + QStringLiteral("/autostart/") + kFileName;
}

bool AutostartEntry::exists() {
  return QFileInfo::exists(path());
}

QString AutostartEntry::entryText(const QString& agentProgram) {
  // Exec takes a quoted path, in which ", `, $ and \ are escaped; a string value of the
  // file escapes \ once more.
  QString quoted = agentProgram;
  // The backslash is handled first, so the backslashes added for the other characters are not
  // doubled by this loop. Trace for a"b: the loop gives a\"b, and the next line gives a\\"b.
  for (const QChar c : {u'\\', u'"', u'`', u'$'})
    quoted.replace(c, QStringLiteral("\\") + c);
  quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Vorn Agent\n"
                        "Comment=Collects and transfers on its schedule\n"
                        "Comment[zh_CN]=按计划接收信息并入库\n"
                        "Exec=\"%1\"\n"
                        "Icon=vorn\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n")
      .arg(quoted);
}

bool AutostartEntry::set(bool on) {
  m_lastError.clear();
  const QString file = path();
  if (!on) {
    // An entry that is already missing counts as removed.
    if (!QFileInfo::exists(file) || QFile::remove(file)) return true;
    m_lastError = QStringLiteral("cannot remove %1").arg(file);
    return false;
  }
  // The autostart folder may not exist yet. The result of mkpath is not checked; a failure shows
  // when the file is opened.
  QDir().mkpath(QFileInfo(file).absolutePath());
  // QSaveFile writes to a temporary file and replaces the entry only at commit, so a failed write
  // leaves the old entry as it was.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(entryText(m_agentProgram).toUtf8()) < 0 || !out.commit()) {
    m_lastError = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}
