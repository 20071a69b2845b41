/*
 * Runs the move-to-folder dialog. Each non-spontaneous show rebuilds the tree from Catalog.ini,
 * with a root and one child per user folder, and disables confirm until an item is clicked.
 * Confirm hands the chosen node's text to the m_moveRows callback and hides the dialog on success.
 * New folder adds a folder through UserFolders, then refills the tree.
 */
#include "reader/dialogs/uchangetofolder.h"

#include "reader/views/readermessages.h"
#include "reader/views/userfolders.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmToFolder::TFrmToFolder(const QString& installDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_installDir(installDir) {
  setObjectName(QStringLiteral("TFrmToFolder"));
  setWindowTitle(QStringLiteral("移动到文件夹"));
  auto* layout = new QVBoxLayout(this);
  m_label1 = new QLabel(QStringLiteral("移动到下列的自定义文件夹："), this);
  m_label1->setObjectName(QStringLiteral("Label1"));
  auto* label2 = new QLabel(QStringLiteral("现有文件夹视图："), this);
  label2->setObjectName(QStringLiteral("Label2"));
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("TreeView1"));
  m_tree->setHeaderHidden(true);
  m_tree->setMinimumSize(260, 220);
  layout->addWidget(m_label1);
  layout->addWidget(label2);
  layout->addWidget(m_tree);

  auto* buttons = new QHBoxLayout;
  auto* button3 = new QPushButton(QStringLiteral("新文件夹"), this);
  button3->setObjectName(QStringLiteral("Button3"));
  m_button1 = new QPushButton(QStringLiteral("确 定"), this);
  m_button1->setObjectName(QStringLiteral("Button1"));
  auto* button2 = new QPushButton(QStringLiteral("取 消"), this);
  button2->setObjectName(QStringLiteral("Button2"));
  buttons->addWidget(button3);
  buttons->addStretch();
  buttons->addWidget(m_button1);
  buttons->addWidget(button2);
  layout->addLayout(buttons);

  // Clicking any item, the root included, enables confirm.
  connect(m_tree, &QTreeWidget::itemClicked, this, [this] {
    if (m_tree->currentItem()) m_button1->setEnabled(true);
  });
  connect(m_button1, &QPushButton::clicked, this, &TFrmToFolder::Button1Click);
  connect(button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(button3, &QPushButton::clicked, this, &TFrmToFolder::Button3Click);
}

void TFrmToFolder::setPictures(const QIcon& root, const QIcon& folder) {
  m_rootPicture = root;
  m_folderPicture = folder;
}

void TFrmToFolder::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, for example when a minimised window is
  // restored. Only shows that the program requests refill the tree and reset the button.
  if (event->spontaneous()) return;
  m_button1->setEnabled(false);
  // The message comes once the dialog stands, which stays open with the root alone.
  if (!FillFolderTree())
    QTimer::singleShot(0, this, [this] {
      QMessageBox::information(this, ReaderMessages::kTitle, QStringLiteral("当前没有可移动到的文件夹"));
    });
}

bool TFrmToFolder::FillFolderTree() {
  m_tree->clear();
  const CatalogFile ini{InstallPaths(m_installDir)};
  // The root is always added, so the tree is never empty, even when Catalog.ini lists no folders.
  auto* root = new QTreeWidgetItem(m_tree, {ini.rootName()});
  root->setIcon(0, m_rootPicture);
  const QStringList folders = ini.folders();
  for (const QString& folder : folders)
    (new QTreeWidgetItem(root, {folder}))->setIcon(0, m_folderPicture);
  m_tree->expandAll();
  return !folders.isEmpty();
}

void TFrmToFolder::Button1Click() {
  QTreeWidgetItem* node = m_tree->currentItem();
  if (!node) {
    QMessageBox::information(this, ReaderMessages::kTitle, QStringLiteral("移动目标文件夹不能为空"));
    return;
  }
  // Without a callback the dialog only hides and moves nothing. The root's text is passed like any
  // folder's, together with the flag m_moveMode == 1.
  if (m_moveRows) {
    QString error;
    // The rows handled before a failure keep their folder; the dialog stays for another try.
    if (!m_moveRows(node->text(0), m_moveMode == 1, &error)) {
      Q_EMIT failed(error);
      return;
    }
  }
  hide();
}

void TFrmToFolder::Button3Click() {
  bool ok = false;
  // A cancelled input is passed on as an empty name. When addTyped fails, failed is emitted only
  // if it filled in an error.
  const QString name = QInputDialog::getText(this, QStringLiteral("新建文件夹"), QStringLiteral("新文件夹名："),
                                             QLineEdit::Normal, {}, &ok)
                           .trimmed();
  QString error;
  if (!UserFolders::addTyped(this, m_installDir, ok ? name : QString(), QStringLiteral("文件夹名不能为空"), &error)) {
    if (!error.isEmpty()) Q_EMIT failed(error);
    return;
  }
  Q_EMIT folderAdded();
  // Refilling clears the old items, so confirm then follows whatever current item the rebuilt tree
  // has.
  FillFolderTree();
  m_button1->setEnabled(m_tree->currentItem() != nullptr);
}
