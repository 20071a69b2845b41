#include "agent/transfer/uprocess.h"

#include "ui_uprocess.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// The window's picture: a small database drum with an arrow into it.
QPixmap transferPicture() {
  QPixmap pm(33, 33);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body(0x3b, 0x6e, 0xa8);
  p.setPen(QPen(body.darker(130), 1));
  p.setBrush(body);
  p.drawRect(QRectF(7.5, 12.5, 22, 15));
  p.drawEllipse(QRectF(7.5, 23.5, 22, 8));
  p.setBrush(body.lighter(150));
  p.drawEllipse(QRectF(7.5, 8.5, 22, 8));
  p.setPen(QPen(QColor(0x2a, 0x9d, 0x3c), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 3), QPointF(4, 13));
  p.drawLine(QPointF(4, 13), QPointF(1, 9));
  p.drawLine(QPointF(4, 13), QPointF(7, 9));
  return pm;
}

} // namespace

TFrmprocess::TFrmprocess(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TFrmprocess>()) {
  m_ui->setupUi(this);
  // The progress lines name tables and records as they were collected.
  m_ui->Label1->setTextFormat(Qt::PlainText);
  m_ui->Label2->setTextFormat(Qt::PlainText);
  setFixedSize(314, 117);
  m_ui->Image1->setPixmap(transferPicture());
}

TFrmprocess::~TFrmprocess() = default;

void TFrmprocess::showAndFocus() {
  show();
  raise();
  activateWindow();
}

void TFrmprocess::setLines(const QString& line1, const QString& line2) {
  m_ui->Label1->setText(line1);
  m_ui->Label2->setText(line2);
}

void TFrmprocess::setMaximum(int maximum) {
  // A range of 0 to 0 would turn the bar into a busy indicator; no record shows an empty bar.
  m_ui->ProgressBar1->setRange(0, std::max(maximum, 1));
}

void TFrmprocess::setPosition(int position) {
  m_ui->ProgressBar1->setValue(position);
}

void TFrmprocess::reset() {
  setLines(QString(), QString());
  m_ui->ProgressBar1->setRange(0, 100);
  m_ui->ProgressBar1->setValue(0);
}
