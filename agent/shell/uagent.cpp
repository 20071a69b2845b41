/*
 * Builds the agent's settings window and ties the agent core to what the user sees: the tray icon
 * and menu, the collection and transfer progress windows, the settings pages and an optional close
 * listener. The constructor makes the core first, because the menu, panel and windows are built
 * from its catalog names, schedule, runner and transfer. Most handlers turn a click into an
 * AgentCommand for m_core->execute; others show a window, clear history or start a program.
 * Closing goes through closeEvent, where mayClose may ask first; m_closed then lets every later
 * close pass straight through without asking or emitting agentClosed again.
 */
#include "agent/shell/uagent.h"
#include "ui_uagent.h"

#include "agent/collection/collectionrunner.h"
#include "agent/collection/collectiontexts.h"
#include "agent/collection/notifysound.h"
#include "agent/collection/ufrmget.h"
#include "agent/shell/agentcore.h"
#include "agent/shell/agentpictures.h"
#include "agent/shell/autoschedule.h"
#include "agent/shell/collectionhistory.h"
#include "agent/shell/commandchannel.h"
#include "agent/shell/configpanel.h"
#include "agent/shell/shelllog.h"
#include "agent/shell/traymenu.h"
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transferwindows.h"
#include "agent/transfer/uerrlog.h"
#include "agent/transfer/uprocess.h"
#include "platform/closechannel.h"
#include "platform/hiddenbrowser.h"
#include "shared/acceptinsertsettings.h"
#include "shared/catalogfile.h"
#include "shared/plainmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {
// The title of every question and information box the agent raises.
const QString kBoxTitle = u"Vorn Agent"_s;
}

TFrmVornCfg::TFrmVornCfg(InstallPaths install, QWidget* parent) : TFrmVornCfg(std::move(install), Options{}, parent) {}

TFrmVornCfg::TFrmVornCfg(InstallPaths install, Options options, QWidget* parent)
    : QDialog(parent), m_install(std::move(install)), m_options(std::move(options)),
      ui(std::make_unique<Ui::TFrmVornCfg>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(416, 403);
  setWindowIcon(AgentPictures::tray());
  // The agent ends when this window closes, never because its last visible window did.
  setAttribute(Qt::WA_QuitOnClose, false);
  // The default opener hands the file to the desktop; setFileOpener may replace it, and N20Click
  // is its only user here.
  m_openFile = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

  connect(ui->Button1, &QPushButton::clicked, this, &TFrmVornCfg::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TFrmVornCfg::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TFrmVornCfg::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &TFrmVornCfg::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TFrmVornCfg::Button5Click);

  // catalogs below is a reference into the core's own list, so it stays valid only while m_core
  // lives.
  m_core = new AgentCore(m_install, {m_options.atomFolder, true, true}, this);
  const QStringList& catalogs = m_core->catalogNames();

  TrayMenu::Handlers handlers;
  // Each key must match an item name in TrayMenu's table; a handler under a name the menu does not
  // have is never called.
  handlers.items = {
      {u"N3"_s, [this] { N3Click(); }},         {u"N8"_s, [this] { N8Click(); }},
      {u"N24"_s, [this] { N24Click(); }},       {u"N25"_s, [this] { N25Click(); }},
      {u"Agent1"_s, [this] { Agent1Click(); }}, {u"N13"_s, [this] { N13Click(); }},
      {u"N20"_s, [this] { N20Click(); }},       {u"N5"_s, [this] { N5Click(); }},
      {u"N18"_s, [this] { N18Click(); }},       {u"Agent2"_s, [this] { Agent2Click(); }},
  };
  handlers.items.insert(u"Sitedesk1"_s, [this] { Sitedesk1Click(); });
  handlers.catalogGet = [this](const QString& c) { CatalogGetClick(c); };
  handlers.catalogInto = [this](const QString& c) { CatalogIntoClick(c); };
  handlers.catalogClear = [this](const QString& c) { CatalogClearClick(c); };
  // The menu takes the handlers by value, and they capture this, so the menu must not outlive this
  // window; the unique_ptr ties it to the window's life.
  m_menu = std::make_unique<TrayMenu>(catalogs, std::move(handlers));
  // The menu's shortcuts also work while this window is active.
  addActions({menuItem(u"N24"_s), menuItem(u"N25"_s)});

  // The panel gets the N18 item, so it works against the same checkable mark the tray shows.
  m_configPanel = std::make_unique<TConfigPanel>(m_install, ui.get(), m_core->schedule(), menuItem(u"N18"_s));
  m_configPanel->LoadAcceptPage();
  // The mark starts from the core's state; the connection below keeps it in step from then on.
  menuItem(u"N18"_s)->setChecked(m_core->autoAccept());
  // The tray's mark follows the switch however it was turned (the menu or a command atom).
  connect(m_core, &AgentCore::autoAcceptChanged, this, [this](bool on) {
    menuItem(u"N18"_s)->setChecked(on);
    m_configPanel->LoadAcceptPage();
  });
  connect(m_core, &AgentCore::windowAsked, this, &TFrmVornCfg::showWindowFor);

  CollectionRunner* runner = m_core->runner();
  // The two boxes count as they stand, saved or not.
  m_core->setSound(ui->CheckBox3->isChecked());
  m_core->setAutoInsert(ui->CheckBox10->isChecked());
  // Later toggles reach the core at once, before any save.
  connect(ui->CheckBox3, &QCheckBox::toggled, m_core, &AgentCore::setSound);
  connect(ui->CheckBox10, &QCheckBox::toggled, m_core, &AgentCore::setAutoInsert);
  runner->setSoundPlayer(playNotifySound);

  // The other windows, in the agent's order: the transfer's progress window (with its
  // error log), then the collection's progress window.
  m_transferWindows = std::make_unique<TransferWindows>(m_core->transfer(), m_install);
  m_frmGet = std::make_unique<TFrmGet>();
  m_frmGet->bind(runner);

  // The tray is a child of this window, so Qt deletes it with the window.
  m_tray = new QSystemTrayIcon(AgentPictures::tray(), this);
  m_tray->setToolTip(CollectionTexts::restTip());
  m_tray->setContextMenu(m_menu->PopupMenu1());
  // Trays of the D-Bus kind (Plasma, GNOME's tray extension) send only Trigger for a click
  // or a double click; the older X trays send Trigger and then DoubleClick. Either opens the
  // reader, once per double click.
  connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) return;
    // Debounce: an X tray sends Trigger then DoubleClick for one double click. With an interval of
    // 400 ms, the Trigger starts the timer and the reader, and the DoubleClick 100 ms later finds
    // elapsed() < 400 and returns, so only one reader starts.
    if (m_readerStarted.isValid() && m_readerStarted.elapsed() < QApplication::doubleClickInterval()) return;
    m_readerStarted.start();
    TrayDblClick();
  });
  auto* texts = new CollectionTexts(runner, this);
  connect(texts, &CollectionTexts::trayTipChanged, m_tray, &QSystemTrayIcon::setToolTip);
  connect(texts, &CollectionTexts::messageRaised, this, &TFrmVornCfg::inform);
  // Without a tray the menu cannot be reached, but the command channel still drives the agent.
  if (QSystemTrayIcon::isSystemTrayAvailable())
    m_tray->show();
  else
    qCInfo(lcAgent) << "the desktop has no tray; the agent runs on its command channel";

  // The listener registers under the window caption; if it cannot listen, this is only logged and
  // the agent runs on.
  if (m_options.closeChannel) {
    m_closeListener = new CloseListener(kCaption, this);
    connect(m_closeListener, &CloseListener::closeRequested, this, &TFrmVornCfg::closeRequestedByOtherProgram);
    if (!m_closeListener->listen())
      qCWarning(lcAgent) << "other programs cannot close the agent:" << m_closeListener->lastError();
  }
}

TFrmVornCfg::~TFrmVornCfg() {
  // The runs end before the windows that follow them.
  delete m_core;
  m_core = nullptr;
}

const QStringList& TFrmVornCfg::CatalogNames() const {
  return m_core->catalogNames();
}

CollectionRunner* TFrmVornCfg::runner() const {
  return m_core->runner();
}

TransferCommand* TFrmVornCfg::transferCommand() const {
  return m_core->transfer();
}

CommandChannel* TFrmVornCfg::commandChannel() const {
  return m_core->channel();
}

ReaderNotices* TFrmVornCfg::readerNotices() const {
  return m_core->readerNotices();
}

AutoSchedule* TFrmVornCfg::schedule() const {
  return m_core->schedule();
}

QMenu* TFrmVornCfg::PopupMenu1() const {
  return m_menu->PopupMenu1();
}

QAction* TFrmVornCfg::menuItem(const QString& name) const {
  return m_menu->item(name);
}

bool TFrmVornCfg::ask(const QString& question) {
  return PlainText::question(nullptr, kBoxTitle, question);
}

void TFrmVornCfg::inform(const QString& text) {
  PlainText::information(nullptr, kBoxTitle, text);
}

void TFrmVornCfg::N3Click() {
  m_core->execute({AgentCommand::Kind::CollectAll, {}, {}});
}

void TFrmVornCfg::N8Click() {
  m_core->execute({AgentCommand::Kind::TransferAll, {}, {}});
}

void TFrmVornCfg::CatalogGetClick(const QString& catalog) {
  m_core->execute({AgentCommand::Kind::CollectCatalog, catalog, {}});
}

void TFrmVornCfg::CatalogIntoClick(const QString& catalog) {
  m_core->execute({AgentCommand::Kind::TransferCatalog, catalog, {}});
}

// A catalog with no recorded sites returns without asking; a failed clear is only logged.
void TFrmVornCfg::CatalogClearClick(const QString& catalog) {
  CollectionHistory history(m_install);
  if (history.catalogSites(catalog).isEmpty()) return;
  if (!ask(u"执行此操作，将可能重新搜索"_s + catalog + u"内容，确定清除历史纪录么？"_s)) return;
  if (!history.clearCatalog(catalog)) qCWarning(lcAgent) << "history not cleared:" << history.lastError();
}

void TFrmVornCfg::N5Click() {
  // Unlike the per-catalog clear, this always asks, even when there is no history.
  if (!ask(u"执行此操作，将可能重新搜索今天已经搜索的内容，确定清除历史纪录么？"_s)) return;
  CollectionHistory history(m_install);
  if (!history.clearAll()) qCWarning(lcAgent) << "history not cleared:" << history.lastError();
}

void TFrmVornCfg::N20Click() {
  const std::optional<QString> copy = CollectionHistory(m_install).makeViewCopy();
  // A copy that cannot be made and one that cannot be opened both give the same "empty" message.
  if (!copy || !m_openFile(*copy)) inform(u"历史纪录为空"_s);
}

void TFrmVornCfg::N24Click() {
  // The run goes on; only its window goes.
  m_frmGet->hide();
}

void TFrmVornCfg::N25Click() {
  // An empty first line is taken to mean no reception is under way, so the window is not shown.
  if (m_frmGet->firstLine().isEmpty()) {
    inform(u"当前没有接收资源"_s);
    return;
  }
  m_frmGet->show();
  m_frmGet->raise();
  m_frmGet->activateWindow();
}

void TFrmVornCfg::N13Click() {
  m_transferWindows->errorLog()->showAndFocus();
}

void TFrmVornCfg::Agent1Click() {
  m_configPanel->LoadGeneralPage();
  m_configPanel->LoadReadPage();
  m_configPanel->LoadAcceptPage();
  show();
  raise();
  activateWindow();
}

void TFrmVornCfg::N18Click() {
  // The item's mark has already turned with the click.
  m_core->setAutoAccept(menuItem(u"N18"_s)->isChecked());
}

bool TFrmVornCfg::saveAllPages() {
  // Nothing is saved while either field is empty, so the user stays on the window with the edits
  // kept.
  if (ui->Edit1->text().isEmpty() || ui->Edit2->text().isEmpty()) {
    inform(u"请输入下载文件根路径和上传文件网址 "_s);
    return false;
  }
  m_configPanel->SaveGeneralPage();
  m_configPanel->SaveReadPage();
  m_configPanel->SaveAcceptPage();
  // The core takes the saved switch; the page is loaded again when it has.
  m_core->setAutoAccept(ui->CheckBox7->isChecked());
  return true;
}

void TFrmVornCfg::Button1Click() {
  // OK: the window hides only after a successful save.
  if (saveAllPages()) hide();
}

void TFrmVornCfg::Button2Click() {
  // Cancel: the edits stay in the fields unsaved until Agent1Click reloads the pages.
  hide();
}

void TFrmVornCfg::Button3Click() {
  (void)saveAllPages();
}

void TFrmVornCfg::Button4Click() {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(this, u"下载文件路径"_s, u"请指定下载文件根路径，本程序搜索到的二进制文件将存在该路径"_s,
                            QLineEdit::Normal, ui->Edit1->text(), &ok);
  // Cancel or an empty answer leaves the field as it was; the new value is stored only by Button1
  // or Button3.
  if (ok && !answer.isEmpty()) ui->Edit1->setText(answer);
}

void TFrmVornCfg::Button5Click() {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(this, u"上传文件网址"_s, u"请指定文件上传后对应网络地址，本程序将按该地址对文件进行链接"_s,
                            QLineEdit::Normal, ui->Edit2->text(), &ok);
  if (ok && !answer.isEmpty()) ui->Edit2->setText(answer);
}

void TFrmVornCfg::Sitedesk1Click() {
  const QString program = m_install.file(u"Sitedesk"_s);
  // Started detached with the install folder as working directory, so it runs independently of the
  // agent; failure is only logged.
  if (!QProcess::startDetached(program, {}, m_install.dir())) qCWarning(lcAgent) << "cannot start" << program;
}

void TFrmVornCfg::TrayDblClick() {
  const QString reader = m_install.file(u"Vorn"_s);
  if (!QProcess::startDetached(reader, {}, m_install.dir())) qCWarning(lcAgent) << "cannot start" << reader;
}

void TFrmVornCfg::showWindowFor(const AgentCommand& command) {
  // Commands of any other kind need no window here and are ignored.
  switch (command.kind) {
  case AgentCommand::Kind::Config:
    Agent1Click();
    break;
  case AgentCommand::Kind::ViewErrLog:
    N13Click();
    break;
  case AgentCommand::Kind::ViewHistory:
    N20Click();
    break;
  default:
    break;
  }
}

bool TFrmVornCfg::mayClose() {
  // Work is judged by window visibility: after N24Click hides the collection window, the agent
  // closes without asking even though the run goes on.
  const bool working = m_frmGet->isVisible() || m_transferWindows->progressWindow()->isVisible();
  return !working || ask(u"您还有接收或者入库的操作没有完成，确定退出此程序么？"_s);
}

void TFrmVornCfg::Agent2Click() {
  close();
}

void TFrmVornCfg::closeEvent(QCloseEvent* event) {
  if (m_closed) {
    event->accept();
    return;
  }
  if (!mayClose()) {
    event->ignore();
    return;
  }
  // m_closed is set before anything is hidden, so a close that arrives again is accepted at once
  // and emits nothing.
  m_closed = true;
  event->accept();
  m_frmGet->hide();
  m_transferWindows->progressWindow()->hide();
  m_transferWindows->errorLog()->hide();
  m_tray->hide();
  // The browser goes with the agent; a page still loading reaches nobody.
  m_core->browser()->Stop();
  // The listener of this signal ends the program, because WA_QuitOnClose is off.
  Q_EMIT agentClosed();
}

void TFrmVornCfg::closeRequestedByOtherProgram() {
  // close() runs closeEvent synchronously, so m_closed already tells whether the user refused; the
  // reply carries false in that case.
  close();
  if (m_closeListener) m_closeListener->reply(m_closed);
}
