#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include "store/listing.h"

#include <functional>

class CatalogFile;
class CommandTable;
class QMenu;
class QTimer;

// The tree of the reader's main window: the root with the catalogs of Catalog.ini, their
// sub-categories and the user's folders, and the trash. Every node carries its kind, so the
// window dispatches a click on the kind rather than on the node's text. The tree keeps the
// folder keys of Catalog.ini (new, rename, delete) and its single-branch expansion: selecting
// a node expands it and folds the branch selected before.
class CatalogTreeView : public QTreeWidget {
  Q_OBJECT
public:
  // Kinds of tree node.
  enum NodeKind { RootNode = 1, CatalogNode, SubCategoryNode, FolderNode, TrashNode };
  enum Role {
    NodeKindRole = Qt::UserRole,       // the node's NodeKind
    UnreadCountRole = Qt::UserRole + 1 // unread records of a catalog, sub-category, folder or trash node
  };

  explicit CatalogTreeView(QWidget* parent = nullptr);

  // The install tree whose Configuration/Catalog.ini the tree shows.
  void setInstallDir(const QString& installDir);
  [[nodiscard]] CatalogFile catalogIni() const;

  // Clears tree (this one or another, such as a dialog's) and fills it from Catalog.ini.
  // Gives the catalog names; none: the tree holds the root alone, after a message.
  QStringList fill(QTreeWidget* tree);
  // The kind a node was built with.
  [[nodiscard]] static NodeKind kindOf(const QTreeWidgetItem* node);

  // The tree's context menu; its entries join the tree's actions.
  void setPopupMenu(QMenu* menu);

  // Adds the tree's commands to the window's table: expand and collapse, and renaming and
  // deleting the folder listed (folderListed says whether the listing is a folder's). The
  // context menu's rename and delete are enabled while the current node is a user folder.
  void registerCommands(CommandTable& table, std::function<bool()> folderListed);

  // Expands every node without selecting any.
  void expandEveryNode();

  // Asks for a new name for a folder node and gives the node that name; the records keep
  // their folder value.
  void renameFolder(QTreeWidgetItem* node);
  // After the user's Yes, deletes a folder node and its key; the records keep their folder value.
  void deleteFolder(QTreeWidgetItem* node);

  // Shows the number of unread records beside each catalog, sub-category, folder and trash
  // node, taken from the store beside the window: for the state that tabState gives (the
  // trash: its own), now and every few seconds, so records the agent adds show up.
  void showUnreadCounts(const QString& storeFile, std::function<RecordState()> tabState);
  // Takes the numbers again now.
  void refreshUnreadCounts();
  // The filter's keywords: the numbers count only the records the listings show under them.
  void setFilter(const QString& titleKeyword, const QString& contentKeyword);

Q_SIGNALS:
  // A node was clicked, or Enter was pressed on the current node.
  void nodeClicked();
  // The numbers could not be taken: the store's server did not answer. They stay as they were.
  void storeUnreachable(const QString& error);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void currentNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void expandSelectedBranch(QTreeWidgetItem* current);

  QString m_installDir;
  QString m_storeFile;
  std::function<RecordState()> m_tabState;
  QString m_titleKeyword;
  QString m_contentKeyword;
  QTimer* m_countTimer = nullptr;
  quint64 m_countGeneration = 0; // a count that comes in after the tree changed is dropped
  bool m_counting = false;
  bool m_countAgain = false; // asked for again while counting
  QList<QIcon> m_pictures;
  bool m_expandingAll = false;
};
