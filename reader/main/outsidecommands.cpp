/*
 * Runs the reader's commands that reach outside it: other programs of the installation, the agent,
 * help and licence files, web pages and two library entry points. Each launch goes through the
 * m_launchers function objects rather than calling Qt or the libraries directly. The constructor
 * sets these to detached processes started in the installation folder, the desktop URL handler and
 * the two library calls. File locations come from InstallPaths over the installation folder, and a
 * failure to start or open is only logged.
 */
#include "reader/main/outsidecommands.h"

#include "platform/atomtable.h"
#include "platform/closechannel.h"
#include "reader/main/readerlog.h"
#include "reader/main/readermessages.h"
#include "reader/main/readersettings.h"
#include "shared/generalsettings.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QWidget>

// The exports of the two libraries the reader is linked with: it does not start without them.
extern "C" void ShowUpdate();
extern "C" void ShowDirectForm();

namespace {

// The agent may ask its user whether to stop a collection or transfer first.
constexpr int kAgentCloseWaitMs = 120000;

// Runs a modal file dialog with the record filters and returns the first chosen file. It returns
// an empty string when the dialog is cancelled or nothing was chosen; opening accepts only an
// existing file.
QString recordFile(QWidget* window, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(window);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // kRecordFilter holds several filters joined by ";;", and the dialog takes them as a list.
  dialog.setNameFilters(OutsideCommands::kRecordFilter.split(QStringLiteral(";;")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

} // namespace

OutsideCommands::OutsideCommands(QString installDir, QWidget* window)
    : m_installDir(std::move(installDir)), m_window(window) {
  // The copy lets the start lambda carry its own working folder, the installation folder.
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
  // The command is posted by adding it to the atom table. A failure is only logged, together with
  // the table's error.
  AtomTable atoms;
  if (!atoms.add(command)) qCWarning(lcReader) << "command not posted" << command << atoms.lastError();
}

void OutsideCommands::CloseAgentWindow() {
  // Blocks for up to kAgentCloseWaitMs (120000 ms) waiting for the agent's answer, which is only
  // logged.
  const CloseChannel::Answer answer = CloseChannel::requestClose(kAgentCaption, kAgentCloseWaitMs);
  qCDebug(lcReader) << "agent close request:" << CloseChannel::answerName(answer);
}

void OutsideCommands::StartProgram(const QString& relativePath) {
  const QString program = path(relativePath);
  if (!m_launchers.start(program)) qCDebug(lcReader) << "cannot start" << program;
}

void OutsideCommands::DownloadByList() {
  const ProfileFile links(InstallPaths(m_installDir).configuration(QStringLiteral("DownloadLinks.ini")));
  // A missing or empty DownloadLinks section means there is nothing to fetch, so the download
  // program is not started.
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
  const QString unset = ReaderSettings(install).defaultUploadUrl();
  // uploadUrlOr gives the stored address, or unset when none is stored. Only a stored address that
  // differs from unset brings up the copy instructions.
  const QString upload = general.uploadUrlOr(unset);
  if (upload != unset) {
    const QString download = general.downloadUrl(install.binDir());
    ReaderMessages::information(m_window, QStringLiteral("把目录：") + download +
                                              QStringLiteral(" 下的所有目录和文件拷贝到：") + upload +
                                              QStringLiteral("下"));
  }
  // The upload program starts whether or not the message was shown.
  StartProgram(QStringLiteral("bin/ftp"));
}

void OutsideCommands::OnlineUpgrade() {
  // Nothing runs unless the user confirms.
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
  // Removes the Last key from each section of the collection history. The first failure is
  // reported and ends the loop, leaving the later sections untouched.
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

// A cancelled dialog writes nothing.
void OutsideCommands::SaveRecordFile() {
  const QString file = recordFile(m_window, QFileDialog::AcceptSave);
  if (file.isEmpty()) return;
  QFile out(file);
  // Opening with Truncate creates the file or empties one that exists. If the open fails, the
  // file's error text is shown.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) ReaderMessages::error(m_window, out.errorString());
}
