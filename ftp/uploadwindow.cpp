/*
 * Builds the upload window and drives one UploadRun per start. The constructor lays out the
 * widgets and fills the fields from the saved settings. start() checks for plain FTP, replaces the
 * previous run with a fresh one, resets the counters, wires the run's signals to log lines and the
 * progress bar, and then hands the run its folder, address, user and password. The counters
 * m_files, m_handled, m_bytes and m_doneBytes are kept by those signal handlers and turned into a
 * bar value by showProgress. When a run is refused because its SFTP key is unknown, the finished
 * handler asks the user and, on yes, schedules start() again with the accepted fingerprint.
 */
#include "ftp/uploadwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The bar runs from 0 to kSteps rather than to a byte count, so totals beyond int range still fit;
// showProgress scales done bytes onto it.
constexpr int kSteps = 1000;
// Shown as the password placeholder when a password is saved. The field itself stays empty, so the
// saved password is never displayed.
const QString kSavedPassword = QStringLiteral("（已保存，不修改请留空）");

} // namespace

UploadWindow::UploadWindow(QString folder, FtpSettings settings, QWidget* parent)
    : QWidget(parent), m_folder(std::move(folder)), m_settings(std::move(settings)), m_serverEdit(new QLineEdit(this)),
      m_userEdit(new QLineEdit(this)), m_passwordEdit(new QLineEdit(this)),
      m_saveButton(new QPushButton(QStringLiteral("保存"), this)), m_summaryLabel(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_log(new QListWidget(this)),
      m_startButton(new QPushButton(QStringLiteral("开始上传"), this)),
      m_stopButton(new QPushButton(QStringLiteral("停止"), this)) {
  setObjectName(QStringLiteral("UploadWindow"));
  setWindowTitle(QStringLiteral("上传到服务器"));
  m_serverEdit->setObjectName(QStringLiteral("serverEdit"));
  m_serverEdit->setPlaceholderText(QStringLiteral("ftp://主机[:端口]/目录，也可用 ftps://、ftpes://、sftp://"));
  m_userEdit->setObjectName(QStringLiteral("userEdit"));
  m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
  m_passwordEdit->setEchoMode(QLineEdit::Password);
  m_saveButton->setObjectName(QStringLiteral("saveButton"));
  m_summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
  // The summary may repeat the server's answer.
  m_summaryLabel->setTextFormat(Qt::PlainText);
  m_progress->setObjectName(QStringLiteral("progressBar"));
  m_progress->setRange(0, kSteps);
  m_progress->setValue(0);
  m_log->setObjectName(QStringLiteral("logList"));
  m_log->setSelectionMode(QAbstractItemView::NoSelection);
  m_startButton->setObjectName(QStringLiteral("startButton"));
  m_stopButton->setObjectName(QStringLiteral("stopButton"));
  m_stopButton->setEnabled(false);

  auto* folderLabel = new QLabel(QStringLiteral("上传目录：%1").arg(QDir::toNativeSeparators(m_folder)), this);
  folderLabel->setObjectName(QStringLiteral("folderLabel"));
  folderLabel->setTextFormat(Qt::PlainText);
  folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("服务器地址："), m_serverEdit);
  form->addRow(QStringLiteral("用户名："), m_userEdit);
  auto* passwordRow = new QHBoxLayout;
  passwordRow->addWidget(m_passwordEdit, 1);
  passwordRow->addWidget(m_saveButton);
  form->addRow(QStringLiteral("密码："), passwordRow);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_summaryLabel, 1);
  buttons->addWidget(m_startButton);
  buttons->addWidget(m_stopButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(folderLabel);
  layout->addWidget(m_progress);
  layout->addWidget(m_log, 1);
  layout->addLayout(buttons);
  resize(600, 400);

  // The password field is deliberately left empty after loading; only its placeholder tells that a
  // saved password exists.
  m_settings.load();
  m_serverEdit->setText(m_settings.server());
  m_userEdit->setText(m_settings.user());
  if (m_settings.hasPassword()) m_passwordEdit->setPlaceholderText(kSavedPassword);
  if (m_settings.readableByOthers())
    addLine(QStringLiteral(
                "警告：设置文件 %1 其他用户也能读取，密码可能已泄露；请修改密码后重新保存，保存后只有您本人能读取")
                .arg(QDir::toNativeSeparators(m_settings.fileName())),
            true);

  connect(m_saveButton, &QPushButton::clicked, this, &UploadWindow::save);
  connect(m_startButton, &QPushButton::clicked, this, &UploadWindow::start);
  connect(m_stopButton, &QPushButton::clicked, this, &UploadWindow::stop);
}

UploadWindow::~UploadWindow() = default;

QString UploadWindow::knownHostsFile() const {
  // A settings file at /a/b/ftp.ini gives /a/b/known_hosts.
  return QFileInfo(m_settings.fileName()).absolutePath() + QStringLiteral("/known_hosts");
}

// An empty password field leaves the saved password unchanged. On failure the typed password stays
// in the field so the user can try again; on success the field is cleared and the placeholder
// reflects whether a password is now stored.
bool UploadWindow::save() {
  m_settings.setServer(m_serverEdit->text());
  m_settings.setUser(m_userEdit->text());
  if (!m_passwordEdit->text().isEmpty()) m_settings.setPassword(m_passwordEdit->text());
  if (!m_settings.save()) {
    addLine(QStringLiteral("设置没有保存：%1").arg(m_settings.error()), true);
    return false;
  }
  m_passwordEdit->clear();
  m_passwordEdit->setPlaceholderText(m_settings.hasPassword() ? kSavedPassword : QString());
  addLine(QStringLiteral("设置已保存"));
  return true;
}

void UploadWindow::start() {
  // Only one run at a time; a click while a run is going does nothing.
  if (m_run && m_run->isRunning()) return;
  const QString server = m_serverEdit->text().trimmed();
  const UploadAddress address = UploadAddress::parse(server);
  // Unattended, plain FTP goes ahead with only a warning line. Otherwise the question is skipped
  // only when this exact trimmed address was confirmed before.
  if (address.isPlainText()) {
    if (m_unattended) {
      addLine(plainFtpWarning(address.display()), true);
    } else if (m_settings.plainFtpConfirmed() != server) {
      // m_question replaces the message box when set; the box defaults to No.
      const bool yes =
          m_question ? m_question(plainFtpQuestion(address.display()))
                     : QMessageBox::warning(this, windowTitle(), plainFtpQuestion(address.display()),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
      if (!yes) {
        addLine(QStringLiteral("没有上传：不加密的 FTP 没有得到确认"));
        return;
      }
      // The confirmation is kept even when saving fails; the failure only adds a log line.
      m_settings.setPlainFtpConfirmed(server);
      if (!m_settings.save()) addLine(QStringLiteral("设置没有保存：%1").arg(m_settings.error()), true);
    }
  }
  if (m_run) m_run->deleteLater();
  m_run = new UploadRun(this);
  // Counters start from zero for each run, so a restarted run shows fresh progress.
  m_files = m_handled = 0;
  m_bytes = m_doneBytes = 0;
  m_problem = false;
  m_progress->setValue(0);
  m_summaryLabel->clear();

  connect(m_run, &UploadRun::listed, this, [this](int files, qint64 bytes) {
    m_files = files;
    m_bytes = bytes;
    if (files == 0) addLine(QStringLiteral("上传目录中没有文件"));
    showProgress(0);
  });
  connect(m_run, &UploadRun::fileStarted, this, [this](int, const QString&, qint64) { showProgress(0); });
  connect(m_run, &UploadRun::fileProgress, this, [this](int, qint64 sent, qint64) { showProgress(sent); });
  // Shared by uploaded, skipped and failed files. A size of -1 (a link to nothing) counts as 0
  // bytes, and a failed file passes 0, so its bytes never count as done.
  auto handled = [this](qint64 size) {
    ++m_handled;
    m_doneBytes += std::max<qint64>(0, size);
    showProgress(0);
  };
  connect(m_run, &UploadRun::fileUploaded, this, [this, handled](int, const QString& path, qint64 size) {
    addLine(QStringLiteral("已上传：%1（%2 字节）").arg(path).arg(size));
    handled(size);
  });
  // Skipped files advance the progress but add no log line.
  connect(m_run, &UploadRun::fileSkipped, this, [handled](int, const QString&, qint64 size) { handled(size); });
  connect(m_run, &UploadRun::fileFailed, this,
          [this, handled](int, const QString& path, UploadRun::Failure failure, const QString& detail) {
            addLine(failureLine(path, failure, detail), true);
            handled(0);
          });
  // Cleared before each run, so only a fingerprint reported by this run can lead to the key
  // question.
  m_unknownHostKey.clear();
  connect(m_run, &UploadRun::runFailed, this, [this](UploadRun::Problem problem, const QString& detail) {
    m_problem = true;
    if (problem == UploadRun::Problem::UnknownHostKey) m_unknownHostKey = detail;
    addLine(problemLine(problem, detail), true);
  });
  connect(m_run, &UploadRun::finished, this, [this, server](int uploaded, int skipped, int failed) {
    // A server met for the first time: once the user accepts its key, the run starts again.
    if (!m_unknownHostKey.isEmpty() && !m_unattended && !m_run->wasStopped()) {
      const QString question = hostKeyQuestion(UploadAddress::parse(server).display(), m_unknownHostKey);
      const bool yes = m_question
                           ? m_question(question)
                           : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                                   QMessageBox::No) == QMessageBox::Yes;
      if (yes) {
        m_acceptedHostKey = m_unknownHostKey;
        addLine(QStringLiteral("已接受服务器密钥 %1").arg(m_unknownHostKey));
        // The buttons are freed first, and start is deferred to the event loop so it runs after
        // this handler returns. The early return skips the summary and this window's finished
        // signal; the restarted run emits them instead.
        setRunning(false);
        QTimer::singleShot(0, this, &UploadWindow::start);
        return;
      }
    }
    const QString counts =
        QStringLiteral("%1 个已上传，%2 个与服务器上的相同而跳过，%3 个失败").arg(uploaded).arg(skipped).arg(failed);
    QString summary;
    if (m_run->wasStopped())
      summary = QStringLiteral("上传已停止：") + counts;
    else if (m_problem)
      summary = QStringLiteral("上传没有完成：") + counts;
    else
      summary = QStringLiteral("上传结束：") + counts;
    addLine(summary, failed > 0 || m_problem);
    m_summaryLabel->setText(summary);
    // The bar is forced full only when the run neither stopped nor hit a problem, even if some
    // files failed.
    if (!m_problem && !m_run->wasStopped()) m_progress->setValue(kSteps);
    setRunning(false);
    // ok is true only with no failed file, no run problem and no stop.
    Q_EMIT finished(failed == 0 && !m_problem && !m_run->wasStopped());
  });

  // An empty field means the saved password.
  const QString password = m_passwordEdit->text().isEmpty() ? m_settings.password() : m_passwordEdit->text();
  addLine(QStringLiteral("开始上传 %1 到 %2")
              .arg(QDir::toNativeSeparators(m_folder), UploadAddress::parse(m_serverEdit->text()).display()));
  setRunning(true);
  m_run->setKnownHostsFile(knownHostsFile());
  // std::exchange hands the accepted key to this run only and clears it, so a later run does not
  // reuse it without a new answer.
  m_run->setAcceptedHostKey(std::exchange(m_acceptedHostKey, {}));
  m_run->start(m_folder, m_serverEdit->text(), m_userEdit->text().trimmed(), password);
}

void UploadWindow::stop() {
  if (m_run) m_run->stop();
}

QStringList UploadWindow::lines() const {
  QStringList texts;
  for (int i = 0; i < m_log->count(); ++i)
    texts.append(m_log->item(i)->text());
  return texts;
}

// Turns a per-file failure into one log line; the last return only covers a value outside the
// enum.
QString UploadWindow::failureLine(const QString& path, UploadRun::Failure failure, const QString& detail) {
  switch (failure) {
  case UploadRun::Failure::CannotRead:
    return QStringLiteral("失败：%1 无法读取（%2）").arg(path, detail);
  case UploadRun::Failure::Refused:
    return QStringLiteral("失败：%1 服务器没有接受（%2）").arg(path, detail);
  case UploadRun::Failure::Stopped:
    return QStringLiteral("已停止：%1 没有传完").arg(path);
  }
  return path;
}

// Problem::None yields an empty line.
QString UploadWindow::problemLine(UploadRun::Problem problem, const QString& detail) {
  switch (problem) {
  case UploadRun::Problem::None:
    return {};
  case UploadRun::Problem::NoFolder:
    return QStringLiteral("上传目录 %1 不存在").arg(detail);
  case UploadRun::Problem::BadAddress:
    return QStringLiteral("无法上传：%1").arg(detail);
  case UploadRun::Problem::LoginRefused:
    return QStringLiteral("登录失败：服务器不接受这个用户名或密码（%1）").arg(detail);
  case UploadRun::Problem::CannotConnect:
    return QStringLiteral("无法连接服务器（%1）").arg(detail);
  case UploadRun::Problem::UnknownHostKey:
    return QStringLiteral("拒绝连接：这台 SFTP 服务器的密钥还没有确认过（指纹 %1）；请在上传窗口中连接一次，"
                          "核对并接受这个指纹")
        .arg(detail);
  case UploadRun::Problem::HostKeyChanged:
    return QStringLiteral("拒绝连接：这台 SFTP 服务器的密钥与记住的不同（现在的指纹 %1），可能有人冒充服务器；"
                          "如果服务器确实更换了密钥，请从 Configuration/known_hosts 中删除它原来的那一行")
        .arg(detail);
  }
  return detail;
}

QString UploadWindow::plainFtpQuestion(const QString& server) {
  return QStringLiteral("服务器地址 %1 使用不加密的 FTP：密码和文件将以明文经过网络，途中任何人都能看到。\n\n"
                        "建议改用 ftpes://、ftps:// 或 sftp://。仍要用不加密的 FTP 上传吗？")
      .arg(server);
}

QString UploadWindow::plainFtpWarning(const QString& server) {
  return QStringLiteral("警告：%1 使用不加密的 FTP，密码和文件以明文经过网络；建议改用 ftpes://、ftps:// 或 sftp://")
      .arg(server);
}

QString UploadWindow::hostKeyQuestion(const QString& server, const QString& fingerprint) {
  return QStringLiteral("第一次连接服务器 %1。\n它的密钥指纹是：\n%2\n\n请向服务器管理员核对这个指纹。"
                        "核对无误、信任这台服务器吗？接受后会记住这个密钥。")
      .arg(server, fingerprint);
}

void UploadWindow::closeEvent(QCloseEvent* event) {
  // Only asks the run to stop; the window closes at once, and finished() arrives later if the run
  // is still connected.
  stop();
  event->accept();
}

// Lines marked bad are shown in dark red. Each line is also sent through lineAdded, in the order
// it was added.
void UploadWindow::addLine(const QString& text, bool bad) {
  auto* item = new QListWidgetItem(text, m_log);
  if (bad) item->setForeground(QColor(Qt::darkRed));
  m_log->scrollToItem(item);
  Q_EMIT lineAdded(text);
}

// With m_bytes 2000, m_doneBytes 500 and currentSent 300, done is 800 and the bar shows 800 * 1000
// / 2000 = 400. std::min keeps the value inside the range if more is sent than was listed. When
// the total is 0 bytes, the bar counts files instead: 3 of 4 handled gives 750.
void UploadWindow::showProgress(qint64 currentSent) {
  const qint64 done = m_doneBytes + currentSent;
  m_progress->setValue(m_bytes > 0 ? int(std::min<qint64>(done, m_bytes) * kSteps / m_bytes)
                                   : (m_files > 0 ? m_handled * kSteps / m_files : 0));
  m_summaryLabel->setText(
      QStringLiteral("文件 %1 / %2，字节 %3 / %4").arg(m_handled).arg(m_files).arg(done).arg(m_bytes));
}

// Save is disabled during a run so the settings cannot change while one is going.
void UploadWindow::setRunning(bool running) {
  m_startButton->setEnabled(!running);
  m_stopButton->setEnabled(running);
  m_saveButton->setEnabled(!running);
}
