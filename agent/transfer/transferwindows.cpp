/*
 * Connects one TransferCommand to the agent's progress window, error log and message boxes. The
 * command's events set the progress window's visibility, range and position. A TransferTexts
 * object supplies the progress lines, error-log lines and warning texts through its signals. The
 * command's confirm callback asks the no-connection question, and its mapdesk request launches
 * Mapdesk from the install folder.
 */
#include "agent/transfer/transferwindows.h"

#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transfertexts.h"
#include "agent/transfer/uerrlog.h"
#include "agent/transfer/uprocess.h"
#include "shared/plainmessagebox.h"

#include <QFileInfo>
#include <QProcess>

namespace {
const QString kCaption = QStringLiteral("Vorn Agent");
}

TransferWindows::TransferWindows(TransferCommand* command, InstallPaths install, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_progress(new TFrmprocess), m_errorLog(new TFrmErrLog) {
  // Parented to this object; it connects to the command before the handler below does, and Qt
  // calls slots in connection order, which is why its texts are in place first.
  auto* texts = new TransferTexts(command, this);
  connect(command, &TransferCommand::event, this, [this](const TransferEvent& e) {
    using Kind = TransferEvent::Kind;
    switch (e.kind) {
    case Kind::TableStarted:
      m_progress->reset();
      m_progress->showAndFocus();
      break;
    case Kind::RowsSelected:
      // TFrmprocess::setMaximum raises a count of 0 to 1, so a table with no records shows an
      // empty bar.
      m_progress->setMaximum(e.count);
      break;
    case Kind::RowInserted:
      // The texts, made first, have set the lines already.
      m_progress->setPosition(e.index);
      break;
    case Kind::TableFinished:
      m_progress->hide();
      // The error log comes up only for a table that reported a failed row.
      if (e.errorFlag) m_errorLog->showAndFocus();
      break;
    case Kind::CommandFailed:
      m_progress->hide();
      PlainText::critical(nullptr, kCaption, e.reason);
      break;
    case Kind::StoreUnreachable:
      // Its one line is in the error log (the texts, made first, have put it there).
      m_progress->hide();
      m_errorLog->showAndFocus();
      break;
    default:
      break;
    }
  });
  connect(texts, &TransferTexts::linesChanged, m_progress, &TFrmprocess::setLines);
  connect(texts, &TransferTexts::errorLine, m_errorLog, &TFrmErrLog::addLine);
  connect(texts, &TransferTexts::messageRaised, this,
          [](const QString& message) { PlainText::warning(nullptr, kCaption, message); });
  command->setConfirmCreateConnection(
      [] { return PlainText::question(nullptr, kCaption, TransferTexts::noConnectionQuestion()); });
  connect(command, &TransferCommand::mapdeskRequested, this, [this] {
    QString error;
    if (!startMapdesk(m_install, &error)) PlainText::warning(nullptr, kCaption, error);
  });
}

// Both windows were made without a parent, so nothing else deletes them.
TransferWindows::~TransferWindows() {
  delete m_progress;
  delete m_errorLog;
}

bool TransferWindows::startMapdesk(const InstallPaths& install, QString* error) {
  const QString program = install.file(QStringLiteral("Mapdesk"));
  // Checked first so a missing file gets its own message, apart from a launch failure.
  if (!QFileInfo(program).isExecutable()) {
    if (error) *error = QStringLiteral("无法启动数据库联系管理程序：%1 不存在或不能执行。").arg(program);
    return false;
  }
  // Detached, so Mapdesk outlives the agent; it runs in the install folder.
  if (!QProcess::startDetached(program, {}, install.dir())) {
    if (error) *error = QStringLiteral("无法启动数据库联系管理程序 %1。").arg(program);
    return false;
  }
  return true;
}
