#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class CommandTable;
class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// One place of a window's commands: its menu bar, its tool bar, a submenu (named by the id of
// its own entry) or a menu that nothing holds (a context menu or a tool button's drop-down,
// named by its object name). The ids stand in the order shown; "-" is a separator.
struct CommandPlace {
  QString place;
  QStringList ids;
};

// Builds a window's menus, context menus and tool bar from the commands of a table, in the
// order of the window's layout: the menu bar first, depth first, then the tool bar, then the
// menus that nothing holds. Actions and menus are children of the window, so they are found by
// their names; each action is handed back to the table.
class CommandMenus : public QObject {
  Q_OBJECT
public:
  static inline const QString kSeparator = QStringLiteral("-");

  CommandMenus(CommandTable* table, QWidget* window, QMenuBar* menuBar, QToolBar* toolBar);

  void build(const QList<CommandPlace>& layout);

  // The menu of a submenu's id or a free menu's name; nullptr when the layout has none.
  [[nodiscard]] QMenu* menu(const QString& name) const { return m_menus.value(name); }

private:
  void fill(const QString& place);
  QMenu* placeMenu(const QString& place);
  void addToPlace(const QString& place, QAction* action);
  QAction* makeAction(const QString& id, const QString& place);

  CommandTable* m_table;
  QWidget* m_window;
  QMenuBar* m_menuBar;
  QToolBar* m_toolBar;
  QHash<QString, QStringList> m_layout;
  QHash<QString, QMenu*> m_menus;
  QSet<QKeySequence> m_taken;
  QSet<QString> m_filled;
};
