#include "agent/shell/uagent.h"
#include "ui_uagent.h"

#include "agent/collection/collectionrunner.h"
#include "agent/collection/collectiontexts.h"
#include "agent/collection/notifysound.h"
#include "agent/collection/ufrmget.h"
#include "agent/shell/agentpictures.h"
#include "agent/shell/autoschedule.h"
#include "agent/shell/collectionhistory.h"
#include "agent/shell/commandchannel.h"
#include "agent/shell/configpanel.h"
#include "agent/shell/readernotices.h"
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
  m_openFile = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

  connect(ui->Button1, &QPushButton::clicked, this, &TFrmVornCfg::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TFrmVornCfg::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TFrmVornCfg::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &TFrmVornCfg::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TFrmVornCfg::Button5Click);

  // The catalogs are read once: they name the per-catalog items and the chain's order.
  m_catalogNames = CatalogFile(m_install).catalogs();

  TrayMenu::Handlers handlers;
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
  m_menu = std::make_unique<TrayMenu>(m_catalogNames, std::move(handlers));
  // The menu's shortcuts also work while this window is active.
  addActions({menuItem(u"N24"_s), menuItem(u"N25"_s)});

  m_schedule = new AutoSchedule(this);
  connect(m_schedule, &AutoSchedule::due, this, &TFrmVornCfg::N3Click);
  m_configPanel = std::make_unique<TConfigPanel>(m_install, ui.get(), m_schedule, menuItem(u"N18"_s));
  m_configPanel->LoadAcceptPage();
  const bool autoAccept = AcceptInsertSettings(m_install).autoAccept();
  menuItem(u"N18"_s)->setChecked(autoAccept);
  m_schedule->setRunning(autoAccept);

  m_browser = new HiddenBrowser(this);
  m_runner = new CollectionRunner(m_install, m_browser, this);
  m_runner->setCatalogNames(m_catalogNames);
  // The two boxes count as they stand, saved or not; the schedule follows the tray's mark.
  m_runner->setSoundSwitch([this] { return ui->CheckBox3->isChecked(); });
  m_runner->setAutoInsertSwitch([this] { return ui->CheckBox10->isChecked(); });
  m_runner->setAutoAcceptSwitch([this] { return menuItem(u"N18"_s)->isChecked(); });
  m_runner->setSoundPlayer(playNotifySound);
  connect(m_runner, &CollectionRunner::scheduleTimerChanged, m_schedule, &AutoSchedule::setRunning);

  m_transfer = new TransferCommand(m_install, this);
  m_runner->setTransferAll(
      [transfer = m_transfer](std::function<void()> finished) { transfer->transferAll(std::move(finished)); });

  // The other windows, in the agent's order: the transfer's progress window (with its
  // error log), then the collection's progress window.
  m_transferWindows = std::make_unique<TransferWindows>(m_transfer, m_install);
  m_readerNotices = new ReaderNotices(m_runner, m_transfer, this);
  m_frmGet = std::make_unique<TFrmGet>();
  m_frmGet->bind(m_runner);

  m_tray = new QSystemTrayIcon(AgentPictures::tray(), this);
  m_tray->setToolTip(CollectionTexts::restTip());
  m_tray->setContextMenu(m_menu->PopupMenu1());
  // Trays of the D-Bus kind (Plasma, GNOME's tray extension) send only Trigger for a click
  // or a double click; the older X trays send Trigger and then DoubleClick. Either opens the
  // reader, once per double click.
  connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) return;
    if (m_readerStarted.isValid() && m_readerStarted.elapsed() < QApplication::doubleClickInterval()) return;
    m_readerStarted.start();
    TrayDblClick();
  });
  auto* texts = new CollectionTexts(m_runner, this);
  connect(texts, &CollectionTexts::trayTipChanged, m_tray, &QSystemTrayIcon::setToolTip);
  connect(texts, &CollectionTexts::messageRaised, this, &TFrmVornCfg::inform);
  if (QSystemTrayIcon::isSystemTrayAvailable())
    m_tray->show();
  else
    qCInfo(lcAgent) << "the desktop has no tray; the agent runs on its command channel";

  m_channel = new CommandChannel(m_catalogNames, m_options.atomFolder, this);
  connect(m_channel, &CommandChannel::commandTaken, this, &TFrmVornCfg::runCommand);
  m_channel->start();

  if (m_options.closeChannel) {
    m_closeListener = new CloseListener(kCaption, this);
    connect(m_closeListener, &CloseListener::closeRequested, this, &TFrmVornCfg::closeRequestedByOtherProgram);
    if (!m_closeListener->listen())
      qCWarning(lcAgent) << "other programs cannot close the agent:" << m_closeListener->lastError();
  }
}

TFrmVornCfg::~TFrmVornCfg() {
  // The run ends before the windows that follow it.
  delete m_runner;
  m_runner = nullptr;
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
  m_runner->CollectAll();
}

void TFrmVornCfg::N8Click() {
  m_transfer->transferAll();
}

void TFrmVornCfg::CatalogGetClick(const QString& catalog) {
  m_runner->CatalogGetClick(catalog);
}

void TFrmVornCfg::CatalogIntoClick(const QString& catalog) {
  m_transfer->transferCatalog(catalog);
}

void TFrmVornCfg::CatalogClearClick(const QString& catalog) {
  CollectionHistory history(m_install);
  if (history.catalogSites(catalog).isEmpty()) return;
  if (!ask(u"执行此操作，将可能重新搜索"_s + catalog + u"内容，确定清除历史纪录么？"_s)) return;
  if (!history.clearCatalog(catalog)) qCWarning(lcAgent) << "history not cleared:" << history.lastError();
}

void TFrmVornCfg::N5Click() {
  if (!ask(u"执行此操作，将可能重新搜索今天已经搜索的内容，确定清除历史纪录么？"_s)) return;
  CollectionHistory history(m_install);
  if (!history.clearAll()) qCWarning(lcAgent) << "history not cleared:" << history.lastError();
}

void TFrmVornCfg::N20Click() {
  const std::optional<QString> copy = CollectionHistory(m_install).makeViewCopy();
  if (!copy || !m_openFile(*copy)) inform(u"历史纪录为空"_s);
}

void TFrmVornCfg::N24Click() {
  // The run goes on; only its window goes.
  m_frmGet->hide();
}

void TFrmVornCfg::N25Click() {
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
  AcceptInsertSettings settings(m_install);
  if (!settings.setAutoAccept(menuItem(u"N18"_s)->isChecked()))
    qCWarning(lcAgent) << "automatic-run switch not written:" << settings.lastError();
  m_configPanel->LoadAcceptPage();
}

bool TFrmVornCfg::saveAllPages() {
  if (ui->Edit1->text().isEmpty() || ui->Edit2->text().isEmpty()) {
    inform(u"请输入下载文件根路径和上传文件网址 "_s);
    return false;
  }
  m_configPanel->SaveGeneralPage();
  m_configPanel->SaveReadPage();
  m_configPanel->SaveAcceptPage();
  m_configPanel->LoadAcceptPage();
  return true;
}

void TFrmVornCfg::Button1Click() {
  if (saveAllPages()) hide();
}

void TFrmVornCfg::Button2Click() {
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
  if (!QProcess::startDetached(program, {}, m_install.dir())) qCWarning(lcAgent) << "cannot start" << program;
}

void TFrmVornCfg::TrayDblClick() {
  const QString reader = m_install.file(u"Vorn"_s);
  if (!QProcess::startDetached(reader, {}, m_install.dir())) qCWarning(lcAgent) << "cannot start" << reader;
}

void TFrmVornCfg::runCommand(const AgentCommand& command) {
  using Kind = AgentCommand::Kind;
  QAction* item = nullptr;
  switch (command.kind) {
  case Kind::CollectAll:
    item = menuItem(u"N3"_s);
    // Without catalogs nothing runs, so no end would ever be told.
    if (!m_catalogNames.isEmpty()) m_readerNotices->collectionAsked();
    break;
  case Kind::TransferAll:
    item = menuItem(u"N8"_s);
    m_readerNotices->transferAsked();
    break;
  case Kind::CollectCatalog:
    item = m_menu->catalogItem(u"N1"_s, command.catalog);
    if (item) m_readerNotices->collectionAsked();
    break;
  case Kind::TransferCatalog:
    item = m_menu->catalogItem(u"N2"_s, command.catalog);
    if (item) m_readerNotices->transferAsked();
    break;
  case Kind::Config:
    item = menuItem(u"Agent1"_s);
    break;
  case Kind::ViewErrLog:
    item = menuItem(u"N13"_s);
    break;
  case Kind::ViewHistory:
    item = menuItem(u"N20"_s);
    break;
  case Kind::ToggleAuto:
    item = menuItem(u"N18"_s);
    break;
  case Kind::StrayCatalog:
    break;
  }
  if (!item) {
    qCInfo(lcAgent) << "command taken and ignored:" << command.atom;
    return;
  }
  item->trigger();
}

bool TFrmVornCfg::mayClose() {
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
  m_closed = true;
  event->accept();
  m_frmGet->hide();
  m_transferWindows->progressWindow()->hide();
  m_transferWindows->errorLog()->hide();
  m_tray->hide();
  // The browser goes with the agent; a page still loading reaches nobody.
  m_browser->Stop();
  Q_EMIT agentClosed();
}

void TFrmVornCfg::closeRequestedByOtherProgram() {
  close();
  if (m_closeListener) m_closeListener->reply(m_closed);
}
