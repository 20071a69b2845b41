/*
 * Builds the new-folder dialog: a name edit, a tree the opener fills with the existing catalog,
 * and confirm and cancel buttons. Each programmatic show clears and focuses the name. Confirm
 * hands the trimmed name to UserFolders::addTyped. folderAdded is sent and the dialog accepted
 * only when that call returns true.
 */
#include "reader/dialogs/unewfolder.h"

#include "reader/views/userfolders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmNewFolder::TFrmNewFolder(const QString& installDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_installDir(installDir) {
  setObjectName(QStringLiteral("TFrmNewFolder"));
  setWindowTitle(QStringLiteral("新建文件夹"));
  auto* layout = new QVBoxLayout(this);
  auto* label1 = new QLabel(QStringLiteral("输入新建文件夹名："), this);
  label1->setObjectName(QStringLiteral("Label1"));
  m_edit1 = new QLineEdit(this);
  m_edit1->setObjectName(QStringLiteral("Edit1"));
  label1->setBuddy(m_edit1);
  auto* label2 = new QLabel(QStringLiteral("现有文件夹视图："), this);
  label2->setObjectName(QStringLiteral("Label2"));
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("TreeView1"));
  m_tree->setHeaderHidden(true);
  m_tree->setMinimumSize(260, 220);
  layout->addWidget(label1);
  layout->addWidget(m_edit1);
  layout->addWidget(label2);
  layout->addWidget(m_tree);
  auto* buttons = new QHBoxLayout;
  auto* button1 = new QPushButton(QStringLiteral("确 定"), this);
  button1->setObjectName(QStringLiteral("Button1"));
  button1->setDefault(true);
  auto* button2 = new QPushButton(QStringLiteral("取 消"), this);
  button2->setObjectName(QStringLiteral("Button2"));
  buttons->addStretch();
  buttons->addWidget(button1);
  buttons->addWidget(button2);
  layout->addLayout(buttons);
  connect(button1, &QPushButton::clicked, this, &TFrmNewFolder::Button1Click);
  connect(button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmNewFolder::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, such as a restore from minimised, keeps the half-typed name.
  if (event->spontaneous()) return;
  // Each new folder starts from an empty name.
  m_edit1->clear();
  m_edit1->setFocus();
}

void TFrmNewFolder::Button1Click() {
  // Leading and trailing spaces are dropped first, so a name of spaces only arrives empty.
  const QString name = m_edit1->text().trimmed();
  QString error;
  // The dialog itself and the prompt for an empty name go along with the name. A false return
  // keeps the dialog open for another try.
  if (!UserFolders::addTyped(this, m_installDir, name, QStringLiteral("请输入新的文件夹名称"), &error)) {
    // A false return without error text sends no failed signal.
    if (!error.isEmpty()) Q_EMIT failed(error);
    return;
  }
  Q_EMIT folderAdded();
  accept();
}
