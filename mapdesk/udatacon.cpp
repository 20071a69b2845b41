/*
 * Gives a new connection its value and writes it to the connection's association file. The value
 * is either a data link file, kept as "FILE NAME=" plus its path, or a string from the connection
 * builder; typing into either field replaces it too. Button1 writes and closes, Button3 writes and
 * stays open, and Button2 removes the connection again through cancelCreate.
 */
#include "mapdesk/udatacon.h"
#include "ui_udatacon.h"

#include "mapdesk/connbuilder.h"
#include "mapdesk/mapdeskconnections.h"
#include "mapdesk/mapdeskmessages.h"
#include "platform/connectionstring.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {
const QString kFileNameKey = QStringLiteral("FILE NAME=");
}

TfrmConn::TfrmConn(MapdeskConnections& connections, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmConn>()), m_connections(connections) {
  ui->setupUi(this);
  m_builder = new TfrmConnBuilder(this);
  // The default chooser is a file dialog; setDataLinkChooser can replace it.
  m_chooseDataLink = [this](const QString& startDir) {
    return QFileDialog::getOpenFileName(this, QStringLiteral("选择数据连接文件"), startDir,
                                        QStringLiteral("数据连接文件 (*.udl)"));
  };
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TfrmConn::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TfrmConn::SpeedButton2Click);
  connect(ui->Button1, &QPushButton::clicked, this, &TfrmConn::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TfrmConn::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TfrmConn::Button3Click);
  // Text typed by hand is taken as the value too: a data link file's path, or a string.
  connect(ui->DataLinkFile->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { m_value = text.isEmpty() ? QString() : kFileNameKey + text; });
  connect(ui->datalinksource, &QLineEdit::textEdited, this, [this](const QString& text) { m_value = text; });
}

TfrmConn::~TfrmConn() = default;

void TfrmConn::SpeedButton1Click() {
  QString startDir;
  // The dialog starts in the folder of the file already chosen. For "FILE NAME=C:/links/a.udl" it
  // starts in C:/links.
  if (m_value.startsWith(kFileNameKey, Qt::CaseInsensitive))
    startDir = QFileInfo(m_value.mid(kFileNameKey.size()).trimmed()).absolutePath();
  const QString file = m_chooseDataLink ? m_chooseDataLink(startDir) : QString();
  if (file.isEmpty()) return;
  m_value = kFileNameKey + file;
  // The file is added to the combo box only once, then selected. The string field is emptied and
  // made editable again, since the value is now the file.
  if (ui->DataLinkFile->findText(file) < 0) ui->DataLinkFile->addItem(file);
  ui->DataLinkFile->setCurrentIndex(ui->DataLinkFile->findText(file));
  ui->datalinksource->clear();
  ui->datalinksource->setReadOnly(false);
}

void TfrmConn::SpeedButton2Click() {
  // The builder starts from the current value, so a second use edits the last string.
  m_builder->setConnectionString(m_value);
  if (m_builder->exec() != QDialog::Accepted) return;
  m_value = m_builder->connectionString();
  // Shown as the properties window shows it, with its password starred. A starred string
  // cannot be edited back into a working one, so the field is then changed through the
  // builder only.
  const QString shown = ConnectionString::masked(m_value);
  ui->datalinksource->setText(shown);
  ui->datalinksource->setReadOnly(shown != m_value);
  ui->DataLinkFile->setCurrentIndex(-1);
  ui->DataLinkFile->setEditText(QString());
}

bool TfrmConn::writeValue() {
  // The check looks at the texts of the two fields, not at m_value.
  if (ui->DataLinkFile->currentText().isEmpty() && ui->datalinksource->text().isEmpty()) {
    MapdeskMessages::information(this, QStringLiteral("请定制数据库连接"));
    return false;
  }
  if (!m_connections.writeConnectionString(m_name, m_value)) {
    MapdeskMessages::error(this, m_connections.lastError());
    return false;
  }
  return true;
}

void TfrmConn::Button1Click() {
  if (writeValue()) accept();
}

void TfrmConn::Button3Click() {
  writeValue();
}

void TfrmConn::Button2Click() {
  // Removes the key and the file that create wrote before the dialog opened.
  m_connections.cancelCreate(m_name);
  reject();
}
