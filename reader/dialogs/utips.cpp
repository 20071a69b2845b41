/*
 * Builds the tip window, loads its lines from the tips file in the configuration folder and steps
 * through them with the next button. LoadTips must run before the window is shown for it to hold
 * any text: it decodes the file with GbText, splits it into lines and sets the check box from the
 * stored setting. The first showing animates the window open from its centre. Closing by any route
 * goes through SaveShowAtStart, which writes the check box to the setting at most once per window.
 */
#include "reader/dialogs/utips.h"

#include "shared/gbtext.h"
#include "shared/installpaths.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kOrganisation = QStringLiteral("HalvaringInfo");
// The value is read and written as the string 1 or 0.
const QString kShowKey = QStringLiteral("Vorn 2.01/IFShow");

// One tip per line; CR LF, LF and CR all end a line, and a last line needs no end.
QStringList splitLines(const QString& text) {
  // Being static, the pattern is compiled only once. CR LF is listed first so that it counts as
  // one line end rather than two.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(lineEnd);
  // Only the single empty entry after a final line end is dropped, and empty lines inside the file
  // stay as tips. For example, "a\nb\n" splits into a, b and an empty string and returns a and b.
  // Empty text gives an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

} // namespace

TFrmTip::TFrmTip(const QString& installDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_installDir(installDir) {
  setObjectName(QStringLiteral("TFrmTip"));
  setWindowTitle(QStringLiteral("Vorn 每日一帖") + QString(51, u' '));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("TipPanel"));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setAutoFillBackground(true);
  // The panel and both labels take the palette's tool-tip colours.
  panel->setBackgroundRole(QPalette::ToolTipBase);
  panel->setMinimumSize(330, 170);
  auto* panelLayout = new QHBoxLayout(panel);
  auto* picture = new QLabel(panel);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  picture->setAlignment(Qt::AlignTop);
  panelLayout->addWidget(picture);
  auto* text = new QVBoxLayout;
  auto* heading = new QLabel(QStringLiteral("你知道吗 ？"), panel);
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  heading->setFont(bold);
  m_tipText = new QLabel(panel);
  m_tipText->setObjectName(QStringLiteral("TipText"));
  m_tipText->setWordWrap(true);
  m_tipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_tipText->setForegroundRole(QPalette::ToolTipText);
  heading->setForegroundRole(QPalette::ToolTipText);
  text->addWidget(heading);
  text->addWidget(m_tipText, 1);
  panelLayout->addLayout(text, 1);
  row->addWidget(panel, 1);

  auto* buttons = new QVBoxLayout;
  m_next = new QPushButton(QStringLiteral("下一条[&N] >"), this);
  m_next->setObjectName(QStringLiteral("Next"));
  m_next->setToolTip(QStringLiteral("下一条"));
  // Making it the default means Enter shows the next tip.
  m_next->setDefault(true);
  auto* closeBtn = new QPushButton(QStringLiteral("关    闭[&C]"), this);
  closeBtn->setObjectName(QStringLiteral("CloseBtn"));
  closeBtn->setToolTip(QStringLiteral("关闭每日一帖"));
  buttons->addWidget(m_next);
  buttons->addWidget(closeBtn);
  buttons->addStretch();
  row->addLayout(buttons);
  layout->addLayout(row);
  m_showAtStart = new QCheckBox(QStringLiteral("启动时显示每日一帖"), this);
  m_showAtStart->setObjectName(QStringLiteral("ShowAtStart"));
  m_showAtStart->setChecked(true);
  layout->addWidget(m_showAtStart);

  connect(m_next, &QPushButton::clicked, this, &TFrmTip::NextClick);
  connect(closeBtn, &QPushButton::clicked, this, &QWidget::close);
  // It stays disabled until LoadTips finds at least one line.
  m_next->setEnabled(false);
}

bool TFrmTip::LoadTips(QString* error) {
  // Cleared first so that a failed reload leaves no old tips behind. On failure, m_tipText keeps
  // whatever it showed last.
  m_tipLines.clear();
  QFile file(InstallPaths(m_installDir).configuration(kFileName));
  if (!file.open(QIODevice::ReadOnly)) {
    // The box keeps its design state: checked, as no setting was read.
    if (error) *error = file.errorString();
    m_next->setEnabled(false);
    return false;
  }
  // The whole file is read at once and decoded by GbText before it is split.
  m_tipLines = splitLines(GbText::decode(file.readAll()));
  if (m_tipLines.isEmpty()) {
    m_tipText->setText(QStringLiteral("今天没有更新的帖子"));
    m_next->setEnabled(false);
  } else {
    m_tipIndex = 0;
    m_tipText->setText(m_tipLines.first());
    m_next->setEnabled(true);
  }
  // This is reached only when the file opened. The stored setting then replaces the check box's
  // design state.
  m_showAtStart->setChecked(ShowAtStartSetting());
  return true;
}

void TFrmTip::NextClick() {
  if (m_tipLines.isEmpty()) return;
  ++m_tipIndex;
  // Wraps round to the first line after the last: with 3 tips, index 2 steps to 0.
  if (m_tipIndex >= m_tipLines.size()) m_tipIndex = 0;
  m_tipText->setText(m_tipLines.at(m_tipIndex));
}

bool TFrmTip::ShowAtStartSetting() {
  // With no application name, the value is stored under the organisation alone.
  const QSettings settings(kOrganisation, QString());
  bool isNumber = false;
  const int value = settings.value(kShowKey).toString().trimmed().toInt(&isNumber);
  // For example, a stored " 0 " is trimmed and reads as false, "2" reads as true, and "abc" or no
  // value reads as true.
  return !isNumber || value != 0;
}

void TFrmTip::SetShowAtStartSetting(bool show) {
  QSettings settings(kOrganisation, QString());
  settings.setValue(kShowKey, show ? QStringLiteral("1") : QStringLiteral("0"));
}

// The base class runs first. m_opened limits the animation to the first showing, so showing the
// window again after hiding it does not replay it.
void TFrmTip::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_opened) return;
  m_opened = true;
  // Centred on the screen, the window opens out from its centre.
  adjustSize();
  QRect target(QPoint(0, 0), size());
  // Without a screen, the target rectangle stays at the origin.
  if (const QScreen* screen = this->screen()) target.moveCenter(screen->availableGeometry().center());
  // The layout's minimum size would hold the window at full size while it opens out.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  auto* opening = new QPropertyAnimation(this, "geometry", this);
  connect(opening, &QPropertyAnimation::finished, this,
          [this] { layout()->setSizeConstraint(QLayout::SetDefaultConstraint); });
  opening->setDuration(200);
  // The window starts as a 1 by 1 rectangle at the target's centre and grows to full size over 200
  // ms.
  opening->setStartValue(QRect(target.center(), QSize(1, 1)));
  opening->setEndValue(target);
  // DeleteWhenStopped frees the animation as soon as it ends.
  opening->start(QAbstractAnimation::DeleteWhenStopped);
}

void TFrmTip::SaveShowAtStart() {
  // m_saved makes sure the setting is written only once when both closeEvent and done run.
  if (m_saved) return;
  m_saved = true;
  SetShowAtStartSetting(m_showAtStart->isChecked());
}

void TFrmTip::closeEvent(QCloseEvent* event) {
  SaveShowAtStart();
  QDialog::closeEvent(event);
}

// Escape ends a dialog without a close event; the setting is written all the same.
void TFrmTip::done(int result) {
  SaveShowAtStart();
  QDialog::done(result);
}
