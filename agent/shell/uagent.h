#pragma once

#include "agent/shell/agentcommand.h"
#include "shared/installpaths.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TFrmVornCfg;
}
class AutoSchedule;
class CloseListener;
class CollectionRunner;
class CommandChannel;
class HiddenBrowser;
class QAction;
class QMenu;
class QSystemTrayIcon;
class ReaderNotices;
class TConfigPanel;
class TFrmGet;
class TrayMenu;
class TransferCommand;
class TransferWindows;

// The agent's main window: hidden while the agent runs, it is the settings window ("Vorn设置")
// and owns everything agent-wide: the tray icon and its menu, the hidden browser and the
// collection runs, the transfer command and its windows, the schedule, the command channel
// and the close channel. Its handlers keep the names of the menu items and buttons they
// serve; the work is done by the engines and by the non-window classes of this room.
class TFrmVornCfg : public QDialog {
  Q_OBJECT
public:
  static inline const QString kCaption = QStringLiteral("Vorn设置");

  struct Options {
    QString atomFolder;       // the folder of the command atoms; the per-user runtime folder when empty
    bool closeChannel = true; // listen for close requests under the caption
  };

  explicit TFrmVornCfg(InstallPaths install, QWidget* parent = nullptr);
  TFrmVornCfg(InstallPaths install, Options options, QWidget* parent = nullptr);
  ~TFrmVornCfg() override;

  [[nodiscard]] const InstallPaths& install() const { return m_install; }
  [[nodiscard]] const QStringList& CatalogNames() const { return m_catalogNames; }
  [[nodiscard]] QMenu* PopupMenu1() const;
  [[nodiscard]] TrayMenu* trayMenu() const { return m_menu.get(); }
  [[nodiscard]] QAction* menuItem(const QString& name) const;
  [[nodiscard]] QSystemTrayIcon* trayIcon() const { return m_tray; }
  [[nodiscard]] CollectionRunner* runner() const { return m_runner; }
  [[nodiscard]] TransferCommand* transferCommand() const { return m_transfer; }
  [[nodiscard]] TransferWindows* transferWindows() const { return m_transferWindows.get(); }
  [[nodiscard]] TFrmGet* collectionWindow() const { return m_frmGet.get(); }
  [[nodiscard]] CommandChannel* commandChannel() const { return m_channel; }
  [[nodiscard]] ReaderNotices* readerNotices() const { return m_readerNotices; }
  [[nodiscard]] AutoSchedule* schedule() const { return m_schedule; }
  [[nodiscard]] CloseListener* closeListener() const { return m_closeListener; }

  // How a history copy is opened (the desktop's viewer for text files unless replaced).
  void setFileOpener(std::function<bool(const QString&)> open) { m_openFile = std::move(open); }

  // The handlers.
  void N3Click();
  void N8Click();
  void CatalogGetClick(const QString& catalog);
  void CatalogIntoClick(const QString& catalog);
  void CatalogClearClick(const QString& catalog);
  void N24Click();
  void N25Click();
  void Agent1Click();
  void Sitedesk1Click(); // starts the site rules program
  void N13Click();
  void N20Click();
  void N5Click();
  void N18Click();
  void Agent2Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void TrayDblClick();
  // A command taken from the command channel: the matching menu item is clicked.
  void runCommand(const AgentCommand& command);

  // Whether the agent may close now: asks while a collection or a transfer window shows.
  [[nodiscard]] bool mayClose();

Q_SIGNALS:
  // The agent closed: the program ends.
  void agentClosed();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  [[nodiscard]] bool ask(const QString& question);
  void inform(const QString& text);
  [[nodiscard]] bool saveAllPages();
  void closeRequestedByOtherProgram();

  InstallPaths m_install;
  Options m_options;
  std::unique_ptr<Ui::TFrmVornCfg> ui;
  QStringList m_catalogNames;
  AutoSchedule* m_schedule = nullptr;
  std::unique_ptr<TrayMenu> m_menu;
  std::unique_ptr<TConfigPanel> m_configPanel;
  QSystemTrayIcon* m_tray = nullptr;
  HiddenBrowser* m_browser = nullptr;
  CollectionRunner* m_runner = nullptr;
  TransferCommand* m_transfer = nullptr;
  std::unique_ptr<TransferWindows> m_transferWindows;
  std::unique_ptr<TFrmGet> m_frmGet;
  CommandChannel* m_channel = nullptr;
  ReaderNotices* m_readerNotices = nullptr; // tells the reader when what it asked for has ended
  CloseListener* m_closeListener = nullptr;
  std::function<bool(const QString&)> m_openFile;
  bool m_closed = false;
  QElapsedTimer m_readerStarted; // the last start of the reader from the tray
};
