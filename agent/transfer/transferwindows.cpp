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
  auto* texts = new TransferTexts(command, this);
  connect(command, &TransferCommand::tableStarted, this, [this] {
    m_progress->reset();
    m_progress->showAndFocus();
  });
  connect(command, &TransferCommand::rowsSelected, m_progress, &TFrmprocess::setMaximum);
  connect(texts, &TransferTexts::linesChanged, m_progress, &TFrmprocess::setLines);
  connect(command, &TransferCommand::rowInserted, this,
          [this](const QString&, int index, int) { m_progress->setPosition(index); });
  connect(command, &TransferCommand::tableFinished, this,
          [this](const QString&, const QString&, int, int, bool errorFlag) {
            m_progress->hide();
            if (errorFlag) m_errorLog->showAndFocus();
          });
  connect(texts, &TransferTexts::errorLine, m_errorLog, &TFrmErrLog::addLine);
  connect(texts, &TransferTexts::messageRaised, this,
          [](const QString& message) { PlainText::warning(nullptr, kCaption, message); });
  connect(command, &TransferCommand::commandFailed, this, [this](const QString& message) {
    m_progress->hide();
    PlainText::critical(nullptr, kCaption, message);
  });
  command->setConfirmCreateConnection(
      [] { return PlainText::question(nullptr, kCaption, TransferTexts::noConnectionQuestion()); });
  connect(command, &TransferCommand::mapdeskRequested, this, [this] {
    QString error;
    if (!startMapdesk(m_install, &error)) PlainText::warning(nullptr, kCaption, error);
  });
}

TransferWindows::~TransferWindows() {
  delete m_progress;
  delete m_errorLog;
}

bool TransferWindows::startMapdesk(const InstallPaths& install, QString* error) {
  const QString program = install.file(QStringLiteral("Mapdesk"));
  if (!QFileInfo(program).isExecutable()) {
    if (error) *error = QStringLiteral("无法启动数据库联系管理程序：%1 不存在或不能执行。").arg(program);
    return false;
  }
  if (!QProcess::startDetached(program, {}, install.dir())) {
    if (error) *error = QStringLiteral("无法启动数据库联系管理程序 %1。").arg(program);
    return false;
  }
  return true;
}
