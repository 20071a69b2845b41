#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

// When a command is enabled as the user moves through the tree and the list.
enum class CommandState {
  Always,  // enabled from the start
  Row,     // acts on a clicked row: off at start and after every listing, on after a click on a row
  Folder,  // acts on the listed folder: off at start, on after a listing
  RowTool, // a tool button that acts on a row: off at start, on after a click on a row; a listing leaves it
  Never    // shown but never enabled
};

// The three routines that set the states above.
enum class CommandStates { NoItem, Listed, Item };

enum class CommandKind { Entry, Check, Submenu, Separator };

// One entry of the window's menus, context menus or tool bar. The table lists them in menu
// order: each sits in the menu, submenu or tool bar named by place, which is created at its
// first mention (a submenu by its own entry, a context menu by its first entry).
struct ReaderCommand {
  QString place;    // "mnuMain" for the main menu's own menus, a menu's name, or "ToolBar1"
  QString name;     // object name of the action (and of a submenu's menu or a tool button)
  QString caption;  // with its access key; a tool button shows no caption
  QString shortcut; // portable text ("Ctrl+O"); only the first entry holding a shortcut takes it
  QString icon;     // freedesktop icon name; the desktop's theme picture wins over ours
  QString picture;  // our own picture in the resources, by file name without ".svg"
  QString hint;
  CommandState state = CommandState::Always;
  CommandKind kind = CommandKind::Entry;
  std::function<void()> handler;
  QString dropDown; // a tool button's drop-down menu, by name
};

// Builds the menus, context menus and tool bar of a window from one table of commands and
// keeps the enabling states the table names. Actions and menus are children of the window,
// so they are found by their names.
class ReaderCommands : public QObject {
  Q_OBJECT
public:
  ReaderCommands(QWidget* window, QMenuBar* menuBar, QToolBar* toolBar);

  void build(const QList<ReaderCommand>& table);

  // The action or menu of a name; nullptr when the table has none.
  [[nodiscard]] QAction* action(const QString& name) const { return m_actions.value(name); }
  [[nodiscard]] QMenu* menu(const QString& name) const { return m_menus.value(name); }

  void apply(CommandStates states);

private:
  QMenu* placeMenu(const QString& place);
  void addToPlace(const QString& place, QAction* action);

  QWidget* m_window;
  QMenuBar* m_menuBar;
  QToolBar* m_toolBar;
  QHash<QString, QAction*> m_actions;
  QHash<QString, QMenu*> m_menus;
  QList<QPair<QAction*, CommandState>> m_states;
};
