/*
 * Carries out the reader's commands that reach outside the process. Program starts, URL opens and
 * the two library exports all go through the replaceable m_launchers, which the constructor fills
 * with detached starts, the desktop URL handler and the two extern functions. Agent commands
 * travel as atom table entries and get no reply, while closing the agent waits on a close channel.
 * registerCommands binds menu and tool bar entries to these methods, and addCatalogEntries and
 * addWebPages build further actions at run time from the catalogs and the settings.
 */
#include "reader/dialogs/outsidecommands.h"

#include "platform/atomtable.h"
#include "platform/closechannel.h"
#include "reader/core/commandtable.h"
#include "reader/core/readerlog.h"
#include "reader/core/readersettings.h"
#include "reader/views/readermessages.h"
#include "shared/generalsettings.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QWidget>

// The exports of the two libraries the reader is linked with: it does not start without them.
extern "C" void ShowUpdate();
extern "C" void ShowDirectForm();

namespace {

// The agent may ask its user whether to stop a collection or transfer first.
constexpr int kAgentCloseWaitMs = 120000;

// Returns the chosen path, or an empty string when the dialog is cancelled or returns no file.
// Opening requires an existing file, while saving accepts any name. The filter string is split at
// ';;' into one entry per format.
QString recordFile(QWidget* window, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(window);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(OutsideCommands::kRecordFilter.split(QStringLiteral(";;")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

} // namespace

OutsideCommands::OutsideCommands(QString installDir, QWidget* window)
    : m_installDir(std::move(installDir)), m_window(window) {
  // The install directory is captured by value, so started programs run with it as their working
  // directory whatever happens to this object later.
  const QString dir = m_installDir;
  m_launchers.start = [dir](const QString& program) { return QProcess::startDetached(program, {}, dir); };
  m_launchers.open = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
  m_launchers.showUpdate = [] { ShowUpdate(); };
  m_launchers.showDirectForm = [] { ShowDirectForm(); };
}

QString OutsideCommands::path(const QString& relative) const {
  return InstallPaths(m_installDir).file(relative);
}

void OutsideCommands::StartAgent() {
  StartProgram(QStringLiteral("bin/Agent"));
}

void OutsideCommands::SendAgentCommand(const QString& command) {
  // A fresh table is used for each call; a failed add is only logged, and the agent receives
  // nothing.
  AtomTable atoms;
  if (!atoms.add(command)) qCWarning(lcReader) << "command not posted" << command << atoms.lastError();
}

void OutsideCommands::CloseAgentWindow() {
  // Waits up to 120000 ms, two minutes, because the agent may first question its own user; the
  // answer is only logged.
  const CloseChannel::Answer answer = CloseChannel::requestClose(kAgentCaption, kAgentCloseWaitMs);
  qCDebug(lcReader) << "agent close request:" << CloseChannel::answerName(answer);
}

void OutsideCommands::StartProgram(const QString& relativePath) {
  const QString program = path(relativePath);
  // A failure to start is logged at debug level only; the user sees no message.
  if (!m_launchers.start(program)) qCDebug(lcReader) << "cannot start" << program;
}

void OutsideCommands::DownloadByList() {
  // An empty DownloadLinks section ends here with a notice, so the download program starts only
  // when the list has entries.
  const ProfileFile links(InstallPaths(m_installDir).configuration(QStringLiteral("DownloadLinks.ini")));
  if (links.readSection(QStringLiteral("DownloadLinks")).isEmpty()) {
    // The box speaks for the download program, so it carries that program's caption.
    ReaderMessages::information(m_window, kDownloadCaption, QStringLiteral("当前下载列表为空，没有需要下载的文件！"));
    return;
  }
  StartProgram(QStringLiteral("Download"));
}

void OutsideCommands::Upload() {
  const InstallPaths install(m_installDir);
  const GeneralSettings general(install);
  // The settings' default upload address serves as the unset marker. Only when the general
  // settings name a different address does the user get copy instructions, with the download
  // directory as source and that address as target. The ftp program starts in both cases.
  const QString unset = ReaderSettings(install).defaultUploadUrl();
  const QString upload = general.uploadUrlOr(unset);
  if (upload != unset) {
    const QString download = general.downloadUrl(install.binDir());
    ReaderMessages::information(m_window, QStringLiteral("把目录：") + download +
                                              QStringLiteral(" 下的所有目录和文件拷贝到：") + upload +
                                              QStringLiteral("下"));
  }
  StartProgram(QStringLiteral("bin/ftp"));
}

void OutsideCommands::OnlineUpgrade() {
  // Declining returns before the update library's export is called.
  if (!ReaderMessages::ask(
          m_window,
          QStringLiteral("如果不是沃恩专业版用户请暂时不要执行此操作，否则有可能使您原来定义的类别失效\n"
                         "确认进行此操作么？"),
          false))
    return;
  m_launchers.showUpdate();
}

void OutsideCommands::ShowBulletin() {
  m_launchers.showDirectForm();
}

void OutsideCommands::OpenHelp() {
  // Help and the licence are opened as local file URLs with the desktop's handler; a failure is
  // only logged.
  const QString file = path(QStringLiteral("Help/index.html"));
  if (!m_launchers.open(QUrl::fromLocalFile(file))) qCDebug(lcReader) << "cannot open" << file;
}

void OutsideCommands::OpenLicense() {
  const QString file = path(QStringLiteral("license.txt"));
  if (!m_launchers.open(QUrl::fromLocalFile(file))) qCDebug(lcReader) << "cannot open" << file;
}

void OutsideCommands::OpenWebPage(const QString& address) {
  if (!m_launchers.open(QUrl(address))) qCDebug(lcReader) << "cannot open" << address;
}

void OutsideCommands::ClearHistory() {
  if (!ReaderMessages::ask(m_window,
                           QStringLiteral("执行此操作，将可能重新搜索今天已经搜索的内容，确定清除历史纪录么？"), false))
    return;
  // Deletes the Last key from every section of the history file. The first failing delete shows
  // its error and stops, so earlier sections stay cleared and later ones keep their key.
  ProfileFile history(InstallPaths(m_installDir).configuration(QStringLiteral("PelmoCollect.qdt")));
  for (const QString& section : history.readSections())
    if (!history.deleteKey(section, QStringLiteral("Last"))) {
      ReaderMessages::error(m_window, history.lastError());
      return;
    }
}

void OutsideCommands::OpenRecordFile() {
  // The record formats are not read: the dialog is all there is.
  (void)recordFile(m_window, QFileDialog::AcceptOpen);
}

void OutsideCommands::SaveRecordFileAs() {
  (void)recordFile(m_window, QFileDialog::AcceptSave);
}

void OutsideCommands::SaveRecordFile() {
  // Saving only creates the chosen file or truncates it to zero length; no record content is
  // written.
  const QString file = recordFile(m_window, QFileDialog::AcceptSave);
  if (file.isEmpty()) return;
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) ReaderMessages::error(m_window, out.errorString());
}

void OutsideCommands::registerCommands(CommandTable& table) {
  using namespace Commands;
  using S = CommandState;
  // post and program return a new closure for each entry, which captures the command or program
  // name by value. getAll and intoAll are shared by the menu entries and the two tool bar buttons,
  // so both paths post the same command.
  auto post = [this](const QString& command) { return [this, command] { SendAgentCommand(command); }; };
  auto program = [this](const QString& name) { return [this, name] { StartProgram(name); }; };
  const QString getAll = QStringLiteral("全部资源Get");
  const QString intoAll = QStringLiteral("全部资源Into");
  const auto help = [this] { OpenHelp(); };
  table.add({
      entry(
          "N6", QStringLiteral("打开[&O]"), [this] { OpenRecordFile(); }, "Ctrl+O", S::Always, "document-open", "open"),
      entry(
          "N10", QStringLiteral("保存"), [this] { SaveRecordFile(); }, "Ctrl+S", S::Always, "document-save", "save"),
      entry(
          "A1", QStringLiteral("另存为[&A]..."), [this] { SaveRecordFileAs(); }, "", S::Always, "document-save-as",
          "saveas"),
      entry("N73", QStringLiteral("查看错误日志"), post(QStringLiteral("ViewErrLog"))),
      entry("N74", QStringLiteral("查看历史纪录"), post(QStringLiteral("ViewHistory"))),
      entry("N75", QStringLiteral("清空历史纪录"), [this] { ClearHistory(); }),
      entry("R3", QStringLiteral("接收所有信息[&R]"), post(getAll), "", S::Always, "", "receive"),
      entry("S3", QStringLiteral("所有信息入库[&S]"), post(intoAll), "", S::Always, "", "transfer"),
      check(entry("N38", QStringLiteral("自动接收入库[&B]..."), post(QStringLiteral("N18Click")), "Ctrl+B")),
      entry("P3", QStringLiteral("数据库连结设定[&P]..."), program(QStringLiteral("Mapdesk")), "", S::Always, "",
            "database"),
      entry("N80", QStringLiteral("站点规则..."), program(QStringLiteral("Sitedesk")), "", S::Always, "", "rules"),
      entry("C4", QStringLiteral("设置[&C]..."), post(QStringLiteral("Config")), "", S::Always, "preferences-system",
            "settings"),
      entry(
          "N44", QStringLiteral("在线升级[&O]"), [this] { OnlineUpgrade(); }, "Ctrl+O", S::Always,
          "system-software-update", "update"),
      entry(
          "R4", QStringLiteral("按列表下载[&R]"), [this] { DownloadByList(); }, "Ctrl+R", S::Always, "", "download"),
      entry(
          "N78", QStringLiteral("上传到服务器"), [this] { Upload(); }, "Ctrl+R", S::Always, "", "upload"),
      entry(
          "Q1", QStringLiteral("PELMO公告 [&Q]"), [this] { ShowBulletin(); }, "", S::Always, "", "bulletin"),
      entry("C5", QStringLiteral("目录和索引[&C]"), help, "F1", S::Always, "help-contents", "help"),
      entry("R5", QStringLiteral("自诉文件[&R]"), [this] { OpenLicense(); }),
      toolButton("tbnNew", QStringLiteral("接收所有信息"), post(getAll), "", "receive", S::Always, "PopupGet"),
      toolButton("tbnport", QStringLiteral("所有信息入库"), post(intoAll), "", "transfer", S::Always, "PopupInto"),
      toolButton("ToolButton1", QStringLiteral("帮助"), help, "help-contents", "help"),
  });
}

// Each catalog gets one action in each menu. The action's data keeps the raw name, and its command
// is the name plus Get or Into. Example: a catalog A&B shows the caption text A&&B, stores A&B as
// data, and posts A&BGet from the get menu.
void OutsideCommands::addCatalogEntries(QMenu* get, QMenu* into, const QStringList& catalogs) {
  // '&' is doubled so Qt makes no access key of it.
  for (const auto& [menu, suffix] : {std::pair{get, "Get"}, std::pair{into, "Into"}}) {
    for (const QString& catalog : catalogs) {
      QAction* a = menu->addAction(QString(catalog).replace(u'&', QStringLiteral("&&")));
      a->setData(catalog);
      const QString command = catalog + QLatin1String(suffix);
      // The window is the connection context, so the connections are dropped when the window is
      // destroyed.
      QObject::connect(a, &QAction::triggered, m_window, [this, command] { SendAgentCommand(command); });
    }
  }
}

void OutsideCommands::addWebPages(QMenu* menu) {
  int n = 0;
  // Pages are numbered from 1 in settings order, which gives the object names W2Page1, W2Page2 and
  // so on; each action's data holds its address.
  for (const ReaderSettings::WebPage& page : ReaderSettings(InstallPaths(m_installDir)).webPages()) {
    QAction* a = menu->addAction(page.caption);
    a->setObjectName(QStringLiteral("W2Page%1").arg(++n));
    a->setData(page.address);
    QObject::connect(a, &QAction::triggered, m_window, [this, address = page.address] { OpenWebPage(address); });
  }
}
