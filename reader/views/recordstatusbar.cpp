/*
 * Builds and fills the main window's status bar. From left to right it holds a tab set for the
 * record state, with tab changes passed to stateTabChanged; a progress bar; the filter keywords;
 * the record and read count; and the result of the last run. A red store warning sits on the right
 * as a permanent widget and stays hidden until needed. Each setter writes a label's text and tool
 * tip, and each getter reads the label text back, so a cleared label reads as an empty string.
 */
#include "reader/views/recordstatusbar.h"

#include "store/storeschema.h"

#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QVBoxLayout>

RecordStatusBar::RecordStatusBar(QWidget* parent) : QStatusBar(parent) {
  auto* panel0 = new QWidget(this);
  panel0->setObjectName(QStringLiteral("StatusPanel0"));
  panel0->setFixedWidth(199);
  auto* panel0Layout = new QVBoxLayout(panel0);
  panel0Layout->setContentsMargins(0, 0, 0, 0);
  m_tabSet1 = new QTabBar(panel0);
  m_tabSet1->setObjectName(QStringLiteral("TabSet1"));
  m_tabSet1->setShape(QTabBar::TriangularSouth);
  m_tabSet1->setDrawBase(false);
  // The tab captions are the state names themselves; selectedState turns the current caption back
  // into a state.
  m_tabSet1->addTab(StoreSchema::stateText(RecordState::Collected));
  m_tabSet1->addTab(StoreSchema::stateText(RecordState::Transferred));
  m_tabSet1->setCurrentIndex(0);
  panel0Layout->addWidget(m_tabSet1);
  connect(m_tabSet1, &QTabBar::currentChanged, this, &RecordStatusBar::stateTabChanged);
  // The bar shows only while it counts something; idle, its panel is empty rather than a
  // sunken box that looks like an input field.
  auto* panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("StatusPanel1"));
  panel1->setFixedWidth(200);
  auto* panel1Layout = new QVBoxLayout(panel1);
  panel1Layout->setContentsMargins(2, 3, 2, 3);
  m_progressBar1 = new QProgressBar(panel1);
  m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  m_progressBar1->setTextVisible(false);
  m_progressBar1->setRange(0, 0);
  m_progressBar1->setRange(0, 1);
  m_progressBar1->setValue(0);
  QSizePolicy keepPlace = m_progressBar1->sizePolicy();
  // When the bar is hidden, the layout keeps its space, so the panel's look does not change
  // between idle and counting.
  keepPlace.setRetainSizeWhenHidden(true);
  m_progressBar1->setSizePolicy(keepPlace);
  m_progressBar1->hide();
  panel1Layout->addWidget(m_progressBar1);
  // The bar is visible only while its value is above its minimum. With the range 0..1, a value of
  // 1 shows it and 0 hides it again.
  connect(m_progressBar1, &QProgressBar::valueChanged, this,
          [this](int value) { m_progressBar1->setVisible(value > m_progressBar1->minimum()); });
  // At least 150 pixels; long keywords widen it up to a limit and are cut with "…".
  m_filterText = new QLabel(this);
  m_filterText->setObjectName(QStringLiteral("StatusPanel2"));
  m_filterText->setMinimumWidth(150);
  m_filterText->setMaximumWidth(320);
  m_filterText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // 150 pixels at least; a longer count widens the panel rather than losing digits.
  m_countText = new QLabel(this);
  m_countText->setObjectName(QStringLiteral("StatusPanel3"));
  m_countText->setMinimumWidth(150);
  m_countText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  m_countText->setAlignment(Qt::AlignCenter);
  m_runResult = new QLabel(this);
  m_runResult->setObjectName(QStringLiteral("StatusPanel4"));
  m_runResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  addWidget(panel0);
  addWidget(panel1);
  addWidget(m_filterText);
  addWidget(m_countText);
  addWidget(m_runResult, 1);
  m_storeState = new QLabel(this);
  m_storeState->setObjectName(QStringLiteral("StatusPanel5"));
  m_storeState->setStyleSheet(QStringLiteral("color: #b00000"));
  m_storeState->hide();
  addPermanentWidget(m_storeState);
}

RecordState RecordStatusBar::selectedState() const {
  // A caption that names no known state counts as Collected.
  return StoreSchema::stateFromText(m_tabSet1->tabText(m_tabSet1->currentIndex())).value_or(RecordState::Collected);
}

void RecordStatusBar::setCount(int rows, int read) {
  // For example, 1200 rows with 30 read reads "1200条记录,30条已读".
  m_countText->setText(QStringLiteral("%1条记录,%2条已读").arg(rows).arg(read));
}

void RecordStatusBar::clearCount() {
  m_countText->clear();
}

void RecordStatusBar::setFilter(const QString& titleKeyword, const QString& contentKeyword) {
  QStringList words;
  QStringList parts;
  if (!titleKeyword.isEmpty()) {
    words << titleKeyword;
    parts << QStringLiteral("标题含“%1”").arg(titleKeyword);
  }
  if (!contentKeyword.isEmpty()) {
    words << contentKeyword;
    parts << QStringLiteral("内容含“%1”").arg(contentKeyword);
  }
  // With neither keyword, the label and tool tip are emptied, so filterText returns an empty
  // string.
  if (words.isEmpty()) {
    m_filterText->clear();
    m_filterText->setToolTip({});
    return;
  }
  const QString text = QStringLiteral("已过滤：") + words.join(u' ');
  // The label may show only a cut form, at most 320 − 8 = 312 pixels wide, so the uncut text is
  // kept in the "fullText" property.
  m_filterText->setText(m_filterText->fontMetrics().elidedText(text, Qt::ElideRight, m_filterText->maximumWidth() - 8));
  m_filterText->setToolTip(QStringLiteral("只列出") + parts.join(QStringLiteral("、")) +
                           QStringLiteral("的记录（见“筛选条件”）"));
  m_filterText->setProperty("fullText", text);
}

QString RecordStatusBar::filterText() const {
  // The stored property outlives a clear, so the label's own text decides whether a filter is
  // shown.
  return m_filterText->text().isEmpty() ? QString() : m_filterText->property("fullText").toString();
}

QString RecordStatusBar::runResultText(const RunNotice& n) {
  // A collection result gives its count and the pages that failed. Any other kind is checked in
  // order: no connection first, then an error, then the counts.
  if (n.kind == RunNotice::Kind::Collection) {
    QString text = QStringLiteral("接收完成：%1 条").arg(n.count);
    if (n.failed > 0) text += QStringLiteral("，%1 个网页无法读取").arg(n.failed);
    return text;
  }
  if (n.noConnection) return QStringLiteral("入库未进行：还没有数据连接");
  if (!n.error.isEmpty()) return QStringLiteral("入库失败：") + n.error;
  QString text = QStringLiteral("入库完成：%1 条").arg(n.count);
  // For example, count 10, failed 2 and unusable 0 gives "入库完成：10 条，2 条失败（见错误日志）".
  if (n.failed > 0) text += QStringLiteral("，%1 条失败").arg(n.failed);
  if (n.unusable > 0) text += QStringLiteral("，%1 处连接或表无法使用").arg(n.unusable);
  if (n.failed > 0 || n.unusable > 0) text += QStringLiteral("（见错误日志）");
  return text;
}

void RecordStatusBar::showRunResult(const RunNotice& notice) {
  const QString text = runResultText(notice);
  m_runResult->setText(text);
  m_runResult->setToolTip(text);
}

QString RecordStatusBar::runResult() const {
  return m_runResult->text();
}

void RecordStatusBar::showStoreUnreachable(const QString& error) {
  // The label shows a fixed warning; the server's error text appears only in the tool tip.
  m_storeState->setText(QStringLiteral("无法连接数据存储，正在重试…"));
  m_storeState->setToolTip(error);
  m_storeState->show();
}

void RecordStatusBar::clearStoreUnreachable() {
  // Once cleared, storeState returns an empty string and the panel leaves the permanent area.
  m_storeState->clear();
  m_storeState->setToolTip({});
  m_storeState->hide();
}

QString RecordStatusBar::storeState() const {
  return m_storeState->text();
}
