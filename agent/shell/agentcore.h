#pragma once

#include "agent/shell/agentcommand.h"
#include "shared/installpaths.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class AutoSchedule;
class CollectionRunner;
class CommandChannel;
class HiddenBrowser;
class ReaderNotices;
class TransferCommand;

// The agent without its windows: it owns the engines (the hidden browser and the
// collection runner, the transfer command), the schedule of automatic runs and the command
// channel, and runs commands given as data. The tray menu, the settings window, the channel,
// the schedule and the command line all drive this one object; the windows only show what
// the engines report (their progress signals are data) and forward the user's clicks.
//
// Commands that need a window ("Config", "ViewErrLog", "ViewHistory") are not run here: the
// core asks for them with windowAsked(), and a program without windows ignores them.
class AgentCore : public QObject {
  Q_OBJECT
public:
  struct Options {
    QString atomFolder;   // the folder of the command atoms; the per-user runtime folder when empty
    bool channel = true;  // take commands from the atom table
    bool schedule = true; // run the all-catalog chain when the schedule says it is due
  };

  AgentCore(InstallPaths install, Options options, QObject* parent = nullptr);
  ~AgentCore() override;

  [[nodiscard]] const InstallPaths& install() const { return m_install; }
  // The catalogs of Catalog.ini, read once at the start: they name the per-catalog
  // commands and the chain's order.
  [[nodiscard]] const QStringList& catalogNames() const { return m_catalogNames; }

  [[nodiscard]] HiddenBrowser* browser() const { return m_browser; }
  [[nodiscard]] CollectionRunner* runner() const { return m_runner; }
  [[nodiscard]] TransferCommand* transfer() const { return m_transfer; }
  [[nodiscard]] AutoSchedule* schedule() const { return m_schedule; }
  [[nodiscard]] CommandChannel* channel() const { return m_channel; }
  // Tells the reader when what it asked for through the channel has ended (with the channel).
  [[nodiscard]] ReaderNotices* readerNotices() const { return m_readerNotices; }

  // Runs one command. False when the command is ignored: a catalog this agent does not
  // know, a collection while one goes on, or a window command (asked for instead).
  bool execute(const AgentCommand& command);

  // The live switches of the settings window: they count as they stand, saved or not.
  // Until one is set, the runner reads it from AcceptAndInsert.ini.
  void setSound(bool on);      // "接收完信息发出提示音"
  void setAutoInsert(bool on); // "自动接收完立即入库"

  // "自动搜索入库": written to AcceptAndInsert.ini, and the schedule follows it.
  [[nodiscard]] bool autoAccept() const { return m_autoAccept; }
  void setAutoAccept(bool on);

  // Ends what runs: no further catalog of a chain is begun, no transfer follows it, and a
  // collection under way stops now (what it stored keeps its pending range). A transfer
  // under way ends its command.
  void stop();
  [[nodiscard]] bool stopping() const { return m_stopping; }
  // Whether a collection or a transfer goes on.
  [[nodiscard]] bool busy() const;

Q_SIGNALS:
  // A command that only a window can carry out.
  void windowAsked(const AgentCommand& command);
  // "自动搜索入库" was turned, by a command or a click.
  void autoAcceptChanged(bool on);
  // A command was run, or ignored (started is false).
  void commandRun(const AgentCommand& command, bool started);

private:
  void chainTransfer(std::function<void()> finished);
  void takeFromChannel(const AgentCommand& command);
  void resume();

  InstallPaths m_install;
  Options m_options;
  QStringList m_catalogNames;
  HiddenBrowser* m_browser = nullptr;
  CollectionRunner* m_runner = nullptr;
  TransferCommand* m_transfer = nullptr;
  AutoSchedule* m_schedule = nullptr;
  CommandChannel* m_channel = nullptr;
  ReaderNotices* m_readerNotices = nullptr;
  std::optional<bool> m_sound;
  std::optional<bool> m_autoInsert;
  bool m_autoAccept = false;
  bool m_stopping = false;
};
