#pragma once

#include "direct/bulletinstore.h"
#include "shared/installpaths.h"

#include <QDialog>

#include <memory>

class QNetworkAccessManager;
class QTreeWidgetItem;

namespace Ui {
class TDirectForm;
}

// The bulletin window: the maker's news grouped by type in a tree, "最新公告" to ask the
// maker's server for what is new, the address of the item under the mouse in the status
// bar, and a click opening the item's page in the system's browser. The statements are the
// bulletin store's and the requests the update's; the window only shows and wires them.
class TDirectForm : public QDialog {
  Q_OBJECT
public:
  enum NodeKind { TypeNode, OtherNode, ItemNode };
  enum Role { KindRole = Qt::UserRole, AddressRole };

  static inline const QString kOtherNode = QStringLiteral("其他");
  static inline const QString kStoreMissing = QStringLiteral("没有找到数据库文件");

  explicit TDirectForm(const QString& installDir, QWidget* parent = nullptr);
  ~TDirectForm() override;

  // Opens Direct/Direct.dat and fills the tree, as when the window is shown. False, after
  // telling the user, when the store is missing or cannot be read.
  bool FormShow();
  bool LoadBulletinTree();
  // Asks the maker's server for the types and items the store lacks and reloads the tree.
  // The number of new items, or -1 with *error set; the store and the tree are then as they were.
  int FetchBulletins(QString* error = nullptr);

  void ToolButton1Click();
  void ToolButton2Click();
  void tvwNodeMouseMove(const QPoint& viewportPos);
  void tvwNodeMouseDown(QTreeWidgetItem* node);

  // How long one request may wait for its answer.
  void setRequestTimeout(int ms) { m_timeoutMs = ms; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool loadTree();

  std::unique_ptr<Ui::TDirectForm> m_ui;
  InstallPaths m_install;
  BulletinStore m_store;
  QNetworkAccessManager* m_network;
  BulletinContents m_held;
  int m_timeoutMs;
};
