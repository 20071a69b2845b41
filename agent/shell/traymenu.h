#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;

// The agent's tray menu PopupMenu1: its fixed items made from one table (name, caption,
// shortcut, picture, handler) and the per-catalog items under "搜索资源", "资源入库" and
// "清除历史纪录". Every item carries its design name as object name ("N18", "Agent1"); a
// submenu's menu and its item in the parent both carry the submenu's name.
class TrayMenu : public QObject {
  Q_OBJECT
public:
  // What each fixed item does, by item name; the per-catalog items call the catalog handlers
  // with the catalog's name.
  struct Handlers {
    QHash<QString, std::function<void()>> items;
    std::function<void(const QString&)> catalogGet;   // CatalogGetClick
    std::function<void(const QString&)> catalogInto;  // CatalogIntoClick
    std::function<void(const QString&)> catalogClear; // CatalogClearClick
  };

  TrayMenu(const QStringList& catalogs, Handlers handlers, QObject* parent = nullptr);
  ~TrayMenu() override;

  [[nodiscard]] QMenu* PopupMenu1() const { return m_popup; }
  // An item (or a submenu's item) by its name; nullptr when there is none.
  [[nodiscard]] QAction* item(const QString& name) const { return m_items.value(name); }
  [[nodiscard]] QMenu* submenu(const QString& name) const { return m_menus.value(name); }
  // The first item under a submenu whose caption is the catalog's name (nullptr when none).
  [[nodiscard]] QAction* catalogItem(const QString& submenuName, const QString& catalog) const;

  // The catalog a per-catalog item stands for (its caption, which shows "&" doubled).
  [[nodiscard]] static QString catalogOf(const QAction* item);

private:
  QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut, int picture);
  QMenu* addSubmenu(QMenu* menu, const QString& name, const QString& caption, int picture);
  void addSeparator(QMenu* menu, const QString& name);
  void addCatalogItems(QMenu* menu, const QStringList& catalogs, const std::function<void(const QString&)>& handler);

  QMenu* m_popup = nullptr;
  QHash<QString, QAction*> m_items;
  QHash<QString, QMenu*> m_menus;
  Handlers m_handlers;
};
