/*
 * Fills the connection properties dialog: setProperties writes the masked connection string and
 * three counts into four labels, and the button closes the dialog.
 */
#include "mapdesk/udatapropty.h"
#include "ui_udatapropty.h"

#include "platform/connectionstring.h"

TfrmDataPropty::TfrmDataPropty(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmDataPropty>()) {
  ui->setupUi(this);
  // Plain text keeps markup-like characters in a connection string from being rendered as rich
  // text.
  ui->Label1->setTextFormat(Qt::PlainText);
  connect(ui->Button1, &QPushButton::clicked, this, &QDialog::close);
}

TfrmDataPropty::~TfrmDataPropty() = default;

void TfrmDataPropty::setProperties(const QString& connectionString, int tables, int fieldTotal, int associatedFields) {
  ui->Label1->setText(QStringLiteral("连接字符：") + ConnectionString::masked(connectionString));
  ui->Label2->setText(QStringLiteral("总表数量：") + QString::number(tables));
  ui->Label3->setText(QStringLiteral("总字段数量：") + QString::number(fieldTotal));
  // A negative count, for example -1, shows the unreachable-database note instead of a number.
  ui->Label4->setText(QStringLiteral("关联字段数量：") + (associatedFields < 0 ? QStringLiteral("（无法连接数据库）")
                                                                               : QString::number(associatedFields)));
}
