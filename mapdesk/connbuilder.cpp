/*
 * Edits a ConnectionDraft through the dialog's widgets, which hold all its state: draft() reads
 * every edit into a draft and setDraft writes one back. The driver box carries each Driver as item
 * data, and driverChanged enables the file, server or database widgets to fit it. TestButtonClick
 * and accept both stop first on draft().missingPart(); the test connects through
 * UserDatabase::test and reports in ResultLabel, which driverChanged and setDraft clear.
 */
#include "mapdesk/connbuilder.h"
#include "ui_connbuilder.h"

#include "mapdesk/mapdeskmessages.h"
#include "mapdesk/userdatabase.h"

#include <QFileDialog>
#include <QGuiApplication>

TfrmConnBuilder::TfrmConnBuilder(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmConnBuilder>()) {
  ui->setupUi(this);
  // A failed test repeats the server's message.
  ui->ResultLabel->setTextFormat(Qt::PlainText);
  // Items go in as SQLite, PostgreSQL, MySQL, ODBC with int(Driver) as data; draft and setDraft
  // find the driver by this data, not by index.
  for (auto d : {ConnectionDraft::SQLite, ConnectionDraft::PostgreSQL, ConnectionDraft::MySQL, ConnectionDraft::ODBC})
    ui->DriverBox->addItem(ConnectionDraft::driverLabel(d), int(d));
  // The box is connected only after its items are added, so adding the first item does not call
  // driverChanged; the explicit call at the end sets the first state.
  connect(ui->DriverBox, &QComboBox::currentIndexChanged, this, &TfrmConnBuilder::driverChanged);
  connect(ui->TestButton, &QPushButton::clicked, this, &TfrmConnBuilder::TestButtonClick);
  connect(ui->OkButton, &QPushButton::clicked, this, &TfrmConnBuilder::accept);
  connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog opens at the current file; cancelling it returns an empty name and leaves FileEdit
  // as it was.
  connect(ui->FileButton, &QToolButton::clicked, this, [this] {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择数据库文件"), ui->FileEdit->text(),
                                     QStringLiteral("SQLite 数据库 (*.db *.sqlite *.sqlite3 *.dat);;所有文件 (*)"));
    if (!file.isEmpty()) ui->FileEdit->setText(file);
  });
  driverChanged();
}

TfrmConnBuilder::~TfrmConnBuilder() = default;

void TfrmConnBuilder::driverChanged() {
  const auto driver = ConnectionDraft::Driver(ui->DriverBox->currentData().toInt());
  // SQLite enables only the file widgets, PostgreSQL and MySQL the server widgets and database,
  // and ODBC only the database edit, relabelled as the ODBC source.
  const bool file = driver == ConnectionDraft::SQLite;
  const bool server = driver == ConnectionDraft::PostgreSQL || driver == ConnectionDraft::MySQL;
  for (QWidget* w : {static_cast<QWidget*>(ui->FileLabel), static_cast<QWidget*>(ui->FileEdit),
                     static_cast<QWidget*>(ui->FileButton)})
    w->setEnabled(file);
  for (QWidget* w :
       {static_cast<QWidget*>(ui->HostLabel), static_cast<QWidget*>(ui->HostEdit), static_cast<QWidget*>(ui->PortLabel),
        static_cast<QWidget*>(ui->PortEdit), static_cast<QWidget*>(ui->UserLabel), static_cast<QWidget*>(ui->UserEdit),
        static_cast<QWidget*>(ui->PasswordLabel), static_cast<QWidget*>(ui->PasswordEdit)})
    w->setEnabled(server);
  ui->DatabaseLabel->setEnabled(!file);
  ui->DatabaseEdit->setEnabled(!file);
  ui->DatabaseLabel->setText(driver == ConnectionDraft::ODBC ? QStringLiteral("ODBC 数据源：")
                                                             : QStringLiteral("数据库名："));
  // The special text shows while the port box sits at its minimum, naming the driver's default,
  // e.g. "默认 (5432)" for PostgreSQL.
  ui->PortEdit->setSpecialValueText(server ? QStringLiteral("默认 (%1)").arg(ConnectionDraft::defaultPort(driver))
                                           : QStringLiteral("默认"));
  // A shown test result belonged to the previous driver, so it is cleared.
  ui->ResultLabel->clear();
}

ConnectionDraft TfrmConnBuilder::draft() const {
  ConnectionDraft d;
  d.driver = ConnectionDraft::Driver(ui->DriverBox->currentData().toInt());
  d.file = ui->FileEdit->text();
  d.host = ui->HostEdit->text();
  d.port = ui->PortEdit->value();
  d.database = ui->DatabaseEdit->text();
  d.user = ui->UserEdit->text();
  d.password = ui->PasswordEdit->text();
  return d;
}

void TfrmConnBuilder::setDraft(const ConnectionDraft& d) {
  // Changing the index runs driverChanged; the label is cleared again below for the case where the
  // driver stayed the same.
  ui->DriverBox->setCurrentIndex(ui->DriverBox->findData(int(d.driver)));
  ui->FileEdit->setText(d.file);
  ui->HostEdit->setText(d.host);
  ui->PortEdit->setValue(d.port);
  ui->DatabaseEdit->setText(d.database);
  ui->UserEdit->setText(d.user);
  ui->PasswordEdit->setText(d.password);
  ui->ResultLabel->clear();
}

// A string fromConnectionString cannot take apart loads its default draft.
void TfrmConnBuilder::setConnectionString(const QString& text) {
  setDraft(ConnectionDraft::fromConnectionString(text));
}

void TfrmConnBuilder::TestButtonClick() {
  const ConnectionDraft d = draft();
  // A missing part is shown in red and no connection is tried.
  if (const QString missing = d.missingPart(); !missing.isEmpty()) {
    ui->ResultLabel->setText(missing);
    ui->ResultLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    return;
  }
  // The test blocks until it returns, so the wait cursor is set around it and restored before the
  // result shows; an empty failure text means it connected.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const QString failure = UserDatabase::test(d.connectionString());
  QGuiApplication::restoreOverrideCursor();
  if (failure.isEmpty()) {
    ui->ResultLabel->setText(QStringLiteral("测试连接成功。"));
    ui->ResultLabel->setStyleSheet(QStringLiteral("color: #006000;"));
  } else {
    // The label is plain text, so a server message with markup shows as typed.
    ui->ResultLabel->setText(QStringLiteral("测试连接失败：") + failure);
    ui->ResultLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
  }
}

QString TfrmConnBuilder::resultText() const {
  return ui->ResultLabel->text();
}

// OK does not close while a required part is missing; a passed test is not required.
void TfrmConnBuilder::accept() {
  if (const QString missing = draft().missingPart(); !missing.isEmpty()) {
    MapdeskMessages::information(this, missing);
    return;
  }
  QDialog::accept();
}
