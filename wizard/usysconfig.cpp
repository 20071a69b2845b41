/*
 * Runs the six-step set-up wizard dialog. m_step drives everything: Button2Click raises it, and
 * EnterStep shows that step's page and buttons, then loads its picture from the images folder
 * beside the program folder. Step 1 starts Mapdesk through a replaceable starter; step 2 disables
 * Next and lets Timer1 fill the progress bar, and the timer clicks Next itself at 100. Failures to
 * start Mapdesk or to load a picture go to a replaceable report callback through queued calls, so
 * they arrive only once the event loop runs. The check list is forced back to all checked whenever
 * an entry changes.
 */
#include "wizard/usysconfig.h"
#include "ui_usysconfig.h"

#include "wizard/jpegimage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QTimer>

namespace {

const QString kIdeographicSpaces = QStringLiteral("\u3000\u3000");

} // namespace

TFrmSysConfig::TFrmSysConfig(const QString& programDir, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmSysConfig>()),
      m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint |
                 Qt::WindowCloseButtonHint);
  // The default starter refuses a file that is not executable; otherwise it starts the file
  // detached with no arguments, working in the program's own folder.
  m_start = [](const QString& program) {
    return QFileInfo(program).isExecutable() && QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
  };
  // PlainText keeps the message, which may contain a path, from being read as rich text.
  m_report = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  FormCreate();
}

TFrmSysConfig::~TFrmSysConfig() = default;

void TFrmSysConfig::FormCreate() {
  for (const char* entry :
       {"第一步，配置数据库关联", "第二步，系统参数设定", "第三步，接收网络信息", "第四步，把接收信息入库"}) {
    auto* item = new QListWidgetItem(kIdeographicSpaces + QString::fromUtf8(entry), ui->CLBox1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  connect(ui->CLBox1, &QListWidget::itemChanged, this, [this] { CLBox1ClickCheck(); });
  m_timer1 = new QTimer(this);
  m_timer1->setObjectName(QStringLiteral("Timer1"));
  m_timer1->setInterval(kTimerInterval);
  connect(m_timer1, &QTimer::timeout, this, &TFrmSysConfig::Timer1Timer);
  connect(ui->Button2, &QPushButton::clicked, this, &TFrmSysConfig::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TFrmSysConfig::Button3Click);
  ui->Button1->setEnabled(false);

  // m_step must be set before EnterStep, which reads it; at step 0 EnterStep also loads picture 0,
  // and any error from that is queued.
  m_step = 0;
  EnterStep();
  m_progress = 0;
}

void TFrmSysConfig::ShowStepPanel(QWidget* panel) {
  for (QWidget* p : {ui->Panel0, ui->Panel1, ui->Panel2, ui->Panel3, ui->Panel4})
    p->setVisible(p == panel);
  if (panel == ui->Panel0 || panel == ui->Panel4) ui->Button1->setEnabled(false);
  if (panel == ui->Panel4) {
    ui->Button3->setEnabled(false);
    ui->Button2->setText(kFinishCaption);
  }
}

void TFrmSysConfig::EnterStep() {
  switch (m_step) {
  case 0:
    ShowStepPanel(ui->Panel0);
    {
      // Signals are blocked so that checking every entry here does not run CLBox1ClickCheck.
      const QSignalBlocker quiet(ui->CLBox1);
      for (int i = 0; i < ui->CLBox1->count(); ++i)
        ui->CLBox1->item(i)->setCheckState(Qt::Checked);
    }
    ui->Button1->setEnabled(false);
    break;
  case 1:
    ShowStepPanel(ui->Panel1);
    // The report is queued, so a failure found in the constructor or during a click reaches
    // m_report after the current event ends; the page stays shown and the step stands.
    if (m_start && !m_start(mapdeskPath()))
      QMetaObject::invokeMethod(
          this,
          [this, program = mapdeskPath()] {
            if (m_report)
              m_report(QStringLiteral("无法启动数据库关联程序 Mapdesk：%1").arg(QDir::toNativeSeparators(program)));
          },
          Qt::QueuedConnection);
    break;
  case 2:
    ShowStepPanel(ui->Panel2);
    ui->Button2->setEnabled(false);
    m_timer1->start();
    break;
  case 3:
    ShowStepPanel(ui->Panel3);
    ui->Label12->setText(QStringLiteral("接收网络数据："));
    break;
  case 4:
    ShowStepPanel(ui->Panel3);
    ui->Label12->setText(QStringLiteral("数据入用户数据库："));
    break;
  case 5:
    ShowStepPanel(ui->Panel4);
    ui->Button1->setEnabled(false);
    ui->Button3->setEnabled(false);
    ui->Button2->setText(kFinishCaption);
    break;
  // Steps past 5 change nothing and load no picture.
  default:
    return;
  }
  LoadPicture(m_step);
}

QString TFrmSysConfig::mapdeskPath() const {
  return QDir::cleanPath(QDir(m_programDir).absoluteFilePath(kMapdeskProgram));
}

void TFrmSysConfig::LoadPicture(int step) {
  // Example: program folder install/bin and step 2 give install/images/2.jpg after cleanPath.
  const QString path = QDir(m_programDir).filePath(QStringLiteral("../images/%1.jpg").arg(step));
  QString error;
  const QImage image = JpegImage::load(QDir::cleanPath(path), &error);
  if (image.isNull()) {
    // The page and its actions stand; the earlier picture stays.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
          if (m_report) m_report(error);
        },
        Qt::QueuedConnection);
    return;
  }
  ui->Image1->setPixmap(QPixmap::fromImage(image));
  ui->Image1->setFixedSize(image.size());
}

void TFrmSysConfig::Button2Click() {
  // The caption is set only on the last page, so there a click closes the dialog instead of
  // advancing the step.
  if (ui->Button2->text() == kFinishCaption) {
    close();
    return;
  }
  ++m_step;
  EnterStep();
}

void TFrmSysConfig::Button3Click() {
  close();
}

void TFrmSysConfig::Timer1Timer() {
  m_progress += 10;
  ui->ProgressBar1->setValue(m_progress);
  // Starting from 0 in steps of 10, progress reaches exactly 100 on the tenth tick; Button2 is
  // enabled first because click() on a disabled button does nothing.
  if (m_progress == 100) {
    m_timer1->stop();
    ui->Button2->setEnabled(true);
    ui->Button2->click();
  }
}

void TFrmSysConfig::CLBox1ClickCheck() {
  const QSignalBlocker quiet(ui->CLBox1);
  // Every entry stays checked, whichever was clicked.
  for (int i = 0; i < ui->CLBox1->count(); ++i)
    ui->CLBox1->item(i)->setCheckState(Qt::Checked);
}
