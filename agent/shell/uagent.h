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
class AgentCore;
class AutoSchedule;
class CloseListener;
class CollectionRunner;
class CommandChannel;
class QAction;
class QMenu;
class QSystemTrayIcon;
class ReaderNotices;
class TConfigPanel;
class TFrmGet;
class TrayMenu;
class TransferCommand;
class TransferWindows;

// The agent's main window: hidden while the agent runs, it is the settings window ("Vorn设置").
// It shows the agent core (the engines, the schedule and the command channel) to the user:
// the tray icon and its menu, the progress windows, the settings pages and the close
// channel. Its handlers keep the names of the menu items and buttons they serve and hand
// the work to the core.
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
  [[nodiscard]] const QStringList& CatalogNames() const;
  [[nodiscard]] AgentCore* core() const { return m_core; }
  [[nodiscard]] QMenu* PopupMenu1() const;
  [[nodiscard]] TrayMenu* trayMenu() const { return m_menu.get(); }
  [[nodiscard]] QAction* menuItem(const QString& name) const;
  [[nodiscard]] QSystemTrayIcon* trayIcon() const { return m_tray; }
  [[nodiscard]] CollectionRunner* runner() const;
  [[nodiscard]] TransferCommand* transferCommand() const;
  [[nodiscard]] TransferWindows* transferWindows() const { return m_transferWindows.get(); }
  [[nodiscard]] TFrmGet* collectionWindow() const { return m_frmGet.get(); }
  [[nodiscard]] CommandChannel* commandChannel() const;
  [[nodiscard]] ReaderNotices* readerNotices() const;
  [[nodiscard]] AutoSchedule* schedule() const;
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
  // A command that needs one of the agent's windows.
  void showWindowFor(const AgentCommand& command);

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
  AgentCore* m_core = nullptr;
  std::unique_ptr<TrayMenu> m_menu;
  std::unique_ptr<TConfigPanel> m_configPanel;
  QSystemTrayIcon* m_tray = nullptr;
  std::unique_ptr<TransferWindows> m_transferWindows;
  std::unique_ptr<TFrmGet> m_frmGet;
  CloseListener* m_closeListener = nullptr;
  std::function<bool(const QString&)> m_openFile;
  bool m_closed = false;
  QElapsedTimer m_readerStarted; // the last start of the reader from the tray
};
