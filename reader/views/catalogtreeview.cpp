#include "reader/views/catalogtreeview.h"

#include "reader/core/commandtable.h"
#include "reader/core/readerpictures.h"
#include "reader/views/readermessages.h"
#include "reader/views/unreadcountdelegate.h"
#include "reader/views/userfolders.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"
#include "store/recordstore.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QTimer>

namespace {

constexpr int kCountIntervalMs = 5000;

// What one node's unread number is taken from.
struct NodeCount {
  QPersistentModelIndex node;
  CatalogTreeView::NodeKind kind;
  Listing listing; // the catalog node: its table and state
};

bool isAncestorOrSelf(const QTreeWidgetItem* node, const QTreeWidgetItem* of) {
  for (const QTreeWidgetItem* n = of; n; n = n->parent())
    if (n == node) return true;
  return false;
}

} // namespace

CatalogTreeView::CatalogTreeView(QWidget* parent) : QTreeWidget(parent), m_pictures(ReaderPictures::tree()) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new UnreadCountDelegate(UnreadCountRole, this));
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    expandSelectedBranch(item);
    Q_EMIT nodeClicked();
  });
  connect(this, &QTreeWidget::currentItemChanged, this, &CatalogTreeView::currentNodeChanged);
  // The user's expanding of a node selects it; expanding or folding everything selects nothing.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!m_expandingAll) setCurrentItem(item);
  });
}

void CatalogTreeView::showUnreadCounts(const QString& storeFile, std::function<RecordState()> tabState) {
  m_storeFile = storeFile;
  m_tabState = std::move(tabState);
  if (!m_countTimer) {
    m_countTimer = new QTimer(this);
    connect(m_countTimer, &QTimer::timeout, this, &CatalogTreeView::refreshUnreadCounts);
  }
  m_countTimer->start(kCountIntervalMs);
  refreshUnreadCounts();
}

void CatalogTreeView::refreshUnreadCounts() {
  if (m_storeFile.isEmpty()) return;
  if (m_counting) {
    // Asked for while a count runs: the numbers may be older than what was asked about.
    m_countAgain = true;
    return;
  }
  m_countAgain = false;
  const RecordState state = m_tabState ? m_tabState() : RecordState::Collected;
  const CatalogFile ini = catalogIni();
  QStringList tables;
  for (const QString& name : ini.catalogs())
    tables << ini.catalogTable(name);
  QList<NodeCount> nodes;
  QList<QTreeWidgetItem*> open;
  for (int i = 0; i < topLevelItemCount(); ++i)
    open << topLevelItem(i);
  while (!open.isEmpty()) {
    QTreeWidgetItem* n = open.takeFirst();
    for (int i = 0; i < n->childCount(); ++i)
      open << n->child(i);
    NodeCount c{QPersistentModelIndex(indexFromItem(n)), kindOf(n), {}};
    switch (c.kind) {
    case CatalogNode:
      c.listing = {ViewKind::SubCategory, ini.catalogTable(n->text(0)), {}, state, {}};
      break;
    case SubCategoryNode:
      c.listing = {ViewKind::SubCategory, ini.catalogTable(n->parent()->text(0)), n->text(0), state, {}};
      break;
    case FolderNode:
      c.listing = {ViewKind::Folder, {}, n->text(0), state, tables};
      break;
    case TrashNode:
      c.listing = {ViewKind::Trash, {}, n->text(0), RecordState::Deleted, tables};
      break;
    default:
      continue;
    }
    c.listing.titleKeyword = m_titleKeyword;
    c.listing.contentKeyword = m_contentKeyword;
    nodes << c;
  }
  m_counting = true;
  const quint64 generation = m_countGeneration;
  QPointer<CatalogTreeView> self(this);
  QThreadPool::globalInstance()->start([self, generation, nodes, file = m_storeFile] {
    QList<int> unread;
    QString unreachable; // the store's server did not answer: the numbers stay as they are
    {
      RecordStore store(file);
      for (const NodeCount& n : nodes) {
        const std::optional<ListingCount> c =
            n.kind == CatalogNode
                ? store.countCatalog(n.listing.table, n.listing.state, n.listing.titleKeyword, n.listing.contentKeyword)
                : store.countListing(n.listing);
        if (!c && store.unreachable()) {
          unreachable = store.lastError();
          break;
        }
        unread << (c ? c->rows - c->read : 0);
      }
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, generation, nodes, unread, unreachable] {
          if (!self) return;
          self->m_counting = false;
          if (self->m_countAgain) QTimer::singleShot(0, self, &CatalogTreeView::refreshUnreadCounts);
          if (!unreachable.isEmpty()) {
            Q_EMIT self->storeUnreachable(unreachable);
            return;
          }
          // The tree was built anew or the filter changed meanwhile: the numbers are taken again.
          if (generation != self->m_countGeneration) {
            self->refreshUnreadCounts();
            return;
          }
          for (int i = 0; i < nodes.size(); ++i)
            if (QTreeWidgetItem* item = self->itemFromIndex(nodes[i].node))
              item->setData(0, UnreadCountRole, unread[i]);
        },
        Qt::QueuedConnection);
  });
}

void CatalogTreeView::setFilter(const QString& titleKeyword, const QString& contentKeyword) {
  if (titleKeyword == m_titleKeyword && contentKeyword == m_contentKeyword) return;
  m_titleKeyword = titleKeyword;
  m_contentKeyword = contentKeyword;
  ++m_countGeneration;
  refreshUnreadCounts();
}

void CatalogTreeView::setInstallDir(const QString& installDir) {
  m_installDir = installDir;
}

CatalogFile CatalogTreeView::catalogIni() const {
  return CatalogFile(InstallPaths(m_installDir));
}

QStringList CatalogTreeView::fill(QTreeWidget* tree) {
  // Building expands nodes, which must not count as the user's expanding and selecting.
  const QSignalBlocker quiet(tree);
  if (tree == this) ++m_countGeneration;
  tree->clear();
  const CatalogFile ini = catalogIni();
  const QStringList names = ini.catalogs();
  const QIcon none;
  auto picture = [&](int i) { return i >= 0 && i < m_pictures.size() ? m_pictures[i] : none; };

  auto* root = new QTreeWidgetItem(tree, {ini.rootName()});
  root->setIcon(0, picture(1));
  root->setData(0, NodeKindRole, RootNode);
  if (names.isEmpty()) {
    ReaderMessages::information(window(), QStringLiteral("当前类别为空,请联系HalvaringInfo，获得技术支持！"));
    return {};
  }
  for (int i = 0; i < names.size(); ++i) {
    auto* catalog = new QTreeWidgetItem(root, {names[i]});
    catalog->setIcon(0, picture(i + 2));
    catalog->setData(0, NodeKindRole, CatalogNode);
    for (const QString& sub : ini.subCategories(names[i])) {
      auto* node = new QTreeWidgetItem(catalog, {sub});
      node->setIcon(0, picture(0));
      node->setData(0, NodeKindRole, SubCategoryNode);
    }
  }
  for (const QString& folder : ini.folders()) {
    auto* node = new QTreeWidgetItem(root, {folder});
    node->setIcon(0, picture(int(m_pictures.size()) - 2));
    node->setData(0, NodeKindRole, FolderNode);
  }
  auto* trash = new QTreeWidgetItem(tree, {ini.trashName()});
  trash->setIcon(0, picture(int(m_pictures.size()) - 1));
  trash->setData(0, NodeKindRole, TrashNode);
  tree->expandAll();
  if (tree == this && !m_storeFile.isEmpty()) QTimer::singleShot(0, this, &CatalogTreeView::refreshUnreadCounts);
  return names;
}

CatalogTreeView::NodeKind CatalogTreeView::kindOf(const QTreeWidgetItem* node) {
  return static_cast<NodeKind>(node->data(0, NodeKindRole).toInt());
}

void CatalogTreeView::setPopupMenu(QMenu* menu) {
  addActions(menu->actions());
  connect(this, &QWidget::customContextMenuRequested, menu,
          [this, menu](const QPoint& pos) { menu->popup(viewport()->mapToGlobal(pos)); });
}

void CatalogTreeView::expandEveryNode() {
  m_expandingAll = true;
  expandAll();
  m_expandingAll = false;
}

void CatalogTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Q_EMIT nodeClicked();
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// Selecting a node expands it and folds the branch selected before; the top-level nodes
// stay open so the catalogs never vanish from sight. A mouse selection folds once the click
// is over, so the node under the pointer does not move away while it is pressed.
void CatalogTreeView::currentNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // The first node the tree takes as current (when it gets the focus) folds nothing.
  if (!previous && current)
    current->setExpanded(true);
  else if (QApplication::mouseButtons() == Qt::NoButton)
    expandSelectedBranch(current);
}

void CatalogTreeView::expandSelectedBranch(QTreeWidgetItem* current) {
  if (!current) return;
  QList<QTreeWidgetItem*> open;
  for (int i = 0; i < topLevelItemCount(); ++i)
    open << topLevelItem(i);
  while (!open.isEmpty()) {
    QTreeWidgetItem* n = open.takeLast();
    for (int i = 0; i < n->childCount(); ++i)
      open << n->child(i);
    if (n->parent() && n->isExpanded() && !isAncestorOrSelf(n, current)) n->setExpanded(false);
  }
  current->setExpanded(true);
}

void CatalogTreeView::renameFolder(QTreeWidgetItem* node) {
  if (!node) return;
  bool ok = false;
  const QString name = QInputDialog::getText(window(), QStringLiteral("文件夹更名"),
                                             QStringLiteral("请输入新的文件夹名："), QLineEdit::Normal, {}, &ok)
                           .trimmed();
  if (!ok || name.isEmpty()) {
    ReaderMessages::information(window(), QStringLiteral("文件夹名不能为空"));
    return;
  }
  if (!UserFolders::isStorable(name)) {
    ReaderMessages::information(window(), UserFolders::kUnstorableName);
    return;
  }
  const QString old = node->text(0);
  CatalogFile ini = catalogIni();
  if (!ini.renameFolder(old, name)) {
    ReaderMessages::error(window(), ini.lastError());
    return;
  }
  node->setText(0, name);
}

void CatalogTreeView::deleteFolder(QTreeWidgetItem* node) {
  if (!node) return;
  if (!ReaderMessages::ask(window(), QStringLiteral("确定要删除该文件夹吗？"), false)) return;
  CatalogFile ini = catalogIni();
  if (!ini.removeFolder(node->text(0))) {
    ReaderMessages::error(window(), ini.lastError());
    return;
  }
  delete node;
}

void CatalogTreeView::registerCommands(CommandTable& table, std::function<bool()> folderListed) {
  using namespace Commands;
  using S = CommandState;
  auto onListedFolder = [this, folderListed](void (CatalogTreeView::*work)(QTreeWidgetItem*)) {
    return [this, folderListed, work] {
      if (folderListed()) (this->*work)(currentItem());
    };
  };
  table.add({
      entry("X2", QStringLiteral("展开[&X]"), [this] { expandEveryNode(); }),
      entry("A4", QStringLiteral("折叠[&A]"), [this] { collapseAll(); }),
      entry("R1", QStringLiteral("重命名[&R]..."), onListedFolder(&CatalogTreeView::renameFolder)),
      entry("D1", QStringLiteral("删除[&D]"), onListedFolder(&CatalogTreeView::deleteFolder)),
      entry("N66", QStringLiteral("更名"), onListedFolder(&CatalogTreeView::renameFolder), "", S::Folder),
      entry("N67", QStringLiteral("删除"), onListedFolder(&CatalogTreeView::deleteFolder), "", S::Folder),
  });
  // A user folder: a key of UserCatalogs whose value is not empty.
  connect(this, &QTreeWidget::currentItemChanged, this, [this, t = &table] {
    QTreeWidgetItem* node = currentItem();
    const bool folder =
        node &&
        !ProfileFile(catalogIni().fileName()).readString(QStringLiteral("UserCatalogs"), node->text(0)).isEmpty();
    for (const char* name : {"N66", "N67"})
      if (QAction* a = t->action(QString::fromLatin1(name))) a->setEnabled(folder);
  });
}
