/*
 * Builds the tray's popup menu and its submenus, naming every item and keeping the items in maps
 * by name so they can be found later. Fixed items get their handler from Handlers.items by object
 * name. Catalog items are made one per catalog, carry the catalog name in their data, and call a
 * handler that takes that name. Pictures come by index from AgentPictures::menu().
 */
#include "agent/shell/traymenu.h"

#include "agent/shell/agentpictures.h"

#include <QAction>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kNoPicture = -1;
}

TrayMenu::TrayMenu(const QStringList& catalogs, Handlers handlers, QObject* parent)
    : QObject(parent), m_popup(new QMenu), m_handlers(std::move(handlers)) {
  m_popup->setObjectName(u"PopupMenu1"_s);

  QMenu* n1 = addSubmenu(m_popup, u"N1"_s, u"搜索资源"_s, 0);
  addItem(n1, u"N3"_s, u"全部资源"_s, {}, kNoPicture);
  addSeparator(n1, u"N4"_s);
  // Each catalog submenu starts with the fixed "全部资源" item and a separator, followed by the
  // catalogs in the order given.
  addCatalogItems(n1, catalogs, m_handlers.catalogGet);

  QMenu* n2 = addSubmenu(m_popup, u"N2"_s, u"资源入库"_s, 1);
  addItem(n2, u"N8"_s, u"全部资源"_s, {}, kNoPicture);
  addSeparator(n2, u"N9"_s);
  addCatalogItems(n2, catalogs, m_handlers.catalogInto);

  addItem(m_popup, u"N24"_s, u"隐藏接收"_s, QKeySequence(u"Ctrl+H"_s), kNoPicture);
  addItem(m_popup, u"N25"_s, u"显示接收"_s, QKeySequence(u"Ctrl+S"_s), kNoPicture);
  addSeparator(m_popup, u"N17"_s);
  addItem(m_popup, u"Agent1"_s, u"Agent设置"_s, {}, 2);
  addItem(m_popup, u"Sitedesk1"_s, u"站点规则..."_s, {}, kNoPicture);

  QMenu* n19 = addSubmenu(m_popup, u"N19"_s, u"日志/历史纪录"_s, kNoPicture);
  // This disabled item serves only as a heading.
  addItem(n19, u"N22"_s, u"历史纪录操作↓"_s, {}, kNoPicture)->setEnabled(false);
  addSeparator(n19, u"N23"_s);
  addItem(n19, u"N13"_s, u"查看错误日志"_s, {}, kNoPicture);
  addItem(n19, u"N20"_s, u"察看历史纪录"_s, {}, kNoPicture);
  QMenu* n21 = addSubmenu(n19, u"N21"_s, u"清除历史纪录"_s, kNoPicture);
  addItem(n21, u"N5"_s, u"全部记录"_s, {}, kNoPicture);
  addSeparator(n21, u"N6"_s);
  addCatalogItems(n21, catalogs, m_handlers.catalogClear);

  // The automatic-run switch shows its state as a mark; a click toggles it before the
  // handler runs.
  addItem(m_popup, u"N18"_s, u"自动搜索入库"_s, {}, kNoPicture)->setCheckable(true);
  addSeparator(m_popup, u"N15"_s);
  addItem(m_popup, u"Agent2"_s, u"关闭VornAgent"_s, {}, kNoPicture);
}

TrayMenu::~TrayMenu() {
  delete m_popup;
}

QAction* TrayMenu::addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut,
                           int picture) {
  auto* action = new QAction(caption, menu);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // Every call builds all three menu icons again. For an index outside 0 to 2, value returns an
  // empty icon.
  if (picture != kNoPicture) action->setIcon(AgentPictures::menu().value(picture));
  // An empty std::function converts to false, so an item without a handler in the map is not
  // connected.
  if (const std::function<void()> handler = m_handlers.items.value(name))
    connect(action, &QAction::triggered, this, [handler] { handler(); });
  menu->addAction(action);
  m_items.insert(name, action);
  return action;
}

QMenu* TrayMenu::addSubmenu(QMenu* menu, const QString& name, const QString& caption, int picture) {
  auto* sub = new QMenu(caption, menu);
  sub->setObjectName(name);
  // The submenu and its action both carry the name, so it can be found in m_menus and in m_items.
  sub->menuAction()->setObjectName(name);
  if (picture != kNoPicture) sub->menuAction()->setIcon(AgentPictures::menu().value(picture));
  menu->addMenu(sub);
  m_menus.insert(name, sub);
  m_items.insert(name, sub->menuAction());
  return sub;
}

void TrayMenu::addSeparator(QMenu* menu, const QString& name) {
  // Separators are kept in m_items by name as well.
  QAction* separator = menu->addSeparator();
  separator->setObjectName(name);
  m_items.insert(name, separator);
}

void TrayMenu::addCatalogItems(QMenu* menu, const QStringList& catalogs,
                               const std::function<void(const QString&)>& handler) {
  for (const QString& catalog : catalogs) {
    // The caption is the catalog's name: no accelerator is made of it, and an "&" in the
    // name shows as itself.
    auto* action = new QAction(QString(catalog).replace(u'&', u"&&"_s), menu);
    // The data marks the action as a catalog item. catalogItem tells these apart from fixed items
    // by it.
    action->setData(catalog);
    // The catalog is captured by value, so each item calls the handler with its own name.
    if (handler) connect(action, &QAction::triggered, this, [handler, catalog] { handler(catalog); });
    menu->addAction(action);
  }
}

QAction* TrayMenu::catalogItem(const QString& submenuName, const QString& catalog) const {
  const QMenu* menu = submenu(submenuName);
  if (!menu) return nullptr;
  for (QAction* action : menu->actions())
    if (action->data().isValid() && catalogOf(action) == catalog) return action;
  return nullptr;
}

// An item without data gives an empty string.
QString TrayMenu::catalogOf(const QAction* item) {
  return item->data().toString();
}
