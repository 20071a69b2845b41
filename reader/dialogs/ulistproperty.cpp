/*
 * Builds the folder-properties window: one tab with a label the opener fills, a bold fixed line
 * and a read-only field, plus a button box. Its accept and reject roles close the dialog with the
 * matching result. It keeps no state of its own and writes nothing back.
 */
#include "reader/dialogs/ulistproperty.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmListProperty::TFrmListProperty(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TFrmListProperty"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  auto* pageLayout = new QVBoxLayout(page);
  m_label1 = new QLabel(page);
  m_label1->setObjectName(QStringLiteral("Label1"));
  auto* maker = new QLabel(QStringLiteral("HALVARING"), page);
  QFont bold = maker->font();
  bold.setBold(true);
  maker->setFont(bold);
  m_edit1 = new QLineEdit(page);
  m_edit1->setObjectName(QStringLiteral("Edit1"));
  m_edit1->setReadOnly(true);
  // The grey background goes with setReadOnly, so the field looks as well as behaves non-editable.
  m_edit1->setStyleSheet(QStringLiteral("background: #d4d0c8;"));
  pageLayout->addWidget(m_label1);
  pageLayout->addWidget(maker);
  pageLayout->addWidget(m_edit1);
  tabs->addTab(page, QStringLiteral("常规"));
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(this);
  // The role, not the caption, decides whether the button box sends accepted or rejected.
  QPushButton* ok = buttons->addButton(QStringLiteral("确  定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("Button1"));
  QPushButton* cancel = buttons->addButton(QStringLiteral("取  消"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("Button2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
