/*
 * Shows a DownloadRun to the user. The constructor builds the widgets and turns each run signal
 * into a line of text and a position on the bar, and start() hands the list to the run. The bar
 * has kStepsPerFile steps for every address, so its value is index times 100 plus the current
 * file's percentage. lineFor() creates an address's list item on that address's first signal, and
 * m_items maps the index to it, so later signals rewrite the same line.
 */
#include "download/downloadwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// With 4 addresses the bar runs from 0 to 400, and file 2 at 50% shows 250.
constexpr int kStepsPerFile = 100;

} // namespace

DownloadWindow::DownloadWindow(const QString& folder, QStringList addresses, QWidget* parent)
    : QWidget(parent), m_addresses(std::move(addresses)), m_run(new DownloadRun(folder, this)),
      m_folderLabel(new QLabel(this)), m_summaryLabel(new QLabel(this)), m_progress(new QProgressBar(this)),
      m_lines(new QListWidget(this)), m_closeButton(new QPushButton(QStringLiteral("取消"), this)) {
  setObjectName(QStringLiteral("DownloadWindow"));
  setWindowTitle(QStringLiteral("按列表下载"));
  m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
  m_folderLabel->setTextFormat(Qt::PlainText);
  m_folderLabel->setText(QStringLiteral("下载到：%1").arg(QDir::toNativeSeparators(folder)));
  m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
  m_summaryLabel->setTextFormat(Qt::PlainText);
  m_summaryLabel->setText(QStringLiteral("共 %1 个地址").arg(m_addresses.size()));
  m_progress->setObjectName(QStringLiteral("progressBar"));
  // At least one file's worth of steps, so an empty list still has the range 0 to 100, which
  // start() fills.
  m_progress->setRange(0, std::max<int>(1, static_cast<int>(m_addresses.size())) * kStepsPerFile);
  m_progress->setValue(0);
  m_lines->setObjectName(QStringLiteral("fileLines"));
  m_lines->setSelectionMode(QAbstractItemView::NoSelection);
  m_closeButton->setObjectName(QStringLiteral("closeButton"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_summaryLabel, 1);
  buttons->addWidget(m_closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_folderLabel);
  layout->addWidget(m_progress);
  layout->addWidget(m_lines, 1);
  layout->addLayout(buttons);
  resize(560, 320);

  // One button with two roles: while the run is running it cancels, and the run's finished()
  // relabels it; after that it closes the window.
  connect(m_closeButton, &QPushButton::clicked, this, [this] {
    if (m_run->isRunning())
      m_run->cancel();
    else
      close();
  });
  connect(m_run, &DownloadRun::fileStarted, this,
          [this](int index, int, const QString& address, const QString& filePath) {
            lineFor(index)->setText(QStringLiteral("正在下载：%1 → %2").arg(address, QFileInfo(filePath).fileName()));
            setFileValue(index, 0);
          });
  // Without a known total (-1 or 0) the bar stays where fileStarted left it; 300 of 1200 bytes
  // gives 25 steps.
  connect(m_run, &DownloadRun::fileProgress, this, [this](int index, qint64 received, qint64 total) {
    if (total > 0) setFileValue(index, static_cast<int>(received * kStepsPerFile / total));
  });
  connect(m_run, &DownloadRun::fileDone, this,
          [this](int index, const QString& address, const QString& filePath, qint64 bytes) {
            lineFor(index)->setText(
                QStringLiteral("完成：%1 → %2（%3 字节）").arg(address, QFileInfo(filePath).fileName()).arg(bytes));
            setFileValue(index, kStepsPerFile);
          });
  // A failed address gets its full steps, so the bar moves past it as for a finished one.
  connect(m_run, &DownloadRun::fileFailed, this,
          [this](int index, const QString& address, DownloadRun::Failure failure, const QString& detail) {
            QListWidgetItem* item = lineFor(index);
            item->setText(failureLine(address, failure, detail));
            item->setForeground(QColor(Qt::darkRed));
            setFileValue(index, kStepsPerFile);
          });
  // The window's own finished() is emitted only after the summary, the bar and the button are
  // final, so a screenshot taken on it shows the end state.
  connect(m_run, &DownloadRun::finished, this, [this](int done, int failed) {
    m_summaryLabel->setText(QStringLiteral("下载结束：%1 个完成，%2 个失败").arg(done).arg(failed));
    m_progress->setValue(m_progress->maximum());
    m_closeButton->setText(QStringLiteral("关闭"));
    Q_EMIT finished(done, failed);
  });
}

DownloadWindow::~DownloadWindow() = default;

// An empty list never reaches the run; finished(0, 0) is queued so it arrives from the event loop
// after start() returns, as the run's signals do.
void DownloadWindow::start() {
  if (m_addresses.isEmpty()) {
    m_lines->addItem(QStringLiteral("下载列表为空，没有需要下载的文件。"));
    m_summaryLabel->setText(QStringLiteral("下载结束：0 个完成，0 个失败"));
    m_progress->setValue(m_progress->maximum());
    m_closeButton->setText(QStringLiteral("关闭"));
    QTimer::singleShot(0, this, [this] { Q_EMIT finished(0, 0); });
    return;
  }
  m_run->start(m_addresses);
}

// The texts are read back from the widget, in the order lineFor() added them.
QStringList DownloadWindow::lines() const {
  QStringList texts;
  for (int i = 0; i < m_lines->count(); ++i)
    texts.append(m_lines->item(i)->text());
  return texts;
}

// For TooLarge the detail is the cap in bytes, shown in whole MB: "2147483648" gives 2048. The
// last return covers a value outside the enum.
QString DownloadWindow::failureLine(const QString& address, DownloadRun::Failure failure, const QString& detail) {
  switch (failure) {
  case DownloadRun::Failure::NotHttp:
    return QStringLiteral("失败：%1 不是 http 或 https 地址，没有下载").arg(address);
  case DownloadRun::Failure::HttpStatus:
    return QStringLiteral("失败：%1 服务器回答 HTTP %2").arg(address, detail);
  case DownloadRun::Failure::Network:
    return QStringLiteral("失败：%1 无法取得（%2）").arg(address, detail);
  case DownloadRun::Failure::CannotWrite:
    return QStringLiteral("失败：%1 无法写入文件（%2）").arg(address, detail);
  case DownloadRun::Failure::TooLarge:
    return QStringLiteral("失败：%1 超过单个文件的大小上限 %2 MB，没有保存")
        .arg(address)
        .arg(detail.toLongLong() / (1024 * 1024));
  case DownloadRun::Failure::Cancelled:
    return QStringLiteral("已取消：%1").arg(address);
  }
  return address;
}

// Closing during a run cancels it; the window closes at once without waiting for finished(). When
// nothing is running, cancel() does nothing.
void DownloadWindow::closeEvent(QCloseEvent* event) {
  m_run->cancel();
  event->accept();
}

// A new item starts with the bare address; value() gives an empty text for an index outside the
// list.
QListWidgetItem* DownloadWindow::lineFor(int index) {
  // Lines are added in list order: every address gets one as soon as its turn comes.
  if (QListWidgetItem* item = m_items.value(index)) return item;
  auto* item = new QListWidgetItem(m_addresses.value(index), m_lines);
  m_items.insert(index, item);
  m_lines->scrollToItem(item);
  return item;
}

// Clamped so that a percentage over 100 (more received than announced) cannot push the bar into
// the next file's steps.
void DownloadWindow::setFileValue(int index, int percent) {
  m_progress->setValue(index * kStepsPerFile + std::clamp(percent, 0, kStepsPerFile));
}
