/*
 * Turns one table of command entries into actions on the menu bar, the tool bar, submenus and
 * context menus, and later switches their enabling for a listing routine. build walks the table
 * once, in order. placeMenu creates any menu named by a place or a drop-down at its first need and
 * keeps it in m_menus, so later entries find it by name. Each action is kept by name in m_actions,
 * and those whose state is neither Always nor Never also go into m_states, which is all apply
 * walks. build must run before action, menu or apply return anything.
 */
#include "reader/main/readercommands.h"

#include "reader/main/readerpictures.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>

#include <utility>

namespace {
// Place names that are not menus of their own: entries naming these go straight onto the menu bar
// or the tool bar.
const QString kMainMenu = QStringLiteral("mnuMain");
const QString kToolBar = QStringLiteral("ToolBar1");
// Minimum width and height in pixels of each tool button, set only after the tool bar has made the
// button.
constexpr int kToolButtonSize = 43;
} // namespace

ReaderCommands::ReaderCommands(QWidget* window, QMenuBar* menuBar, QToolBar* toolBar)
    : QObject(window), m_window(window), m_menuBar(menuBar), m_toolBar(toolBar) {}

QMenu* ReaderCommands::placeMenu(const QString& place) {
  // A name already in m_menus is reused, whether a submenu made by its own entry or an earlier
  // context menu, so each place names one menu.
  if (QMenu* m = m_menus.value(place)) return m;
  // A context menu or a drop-down: a menu of the window that nothing holds.
  auto* m = new QMenu(m_window);
  m->setObjectName(place);
  m_menus.insert(place, m);
  return m;
}

void ReaderCommands::addToPlace(const QString& place, QAction* action) {
  if (place == kMainMenu)
    m_menuBar->addAction(action);
  else if (place == kToolBar)
    m_toolBar->addAction(action);
  else
    placeMenu(place)->addAction(action);
}

void ReaderCommands::build(const QList<ReaderCommand>& table) {
  // A key held by two entries goes to the first in menu order; the others show it only,
  // since an ambiguous key would fire neither.
  QSet<QKeySequence> taken;
  // Order matters: a submenu's entry must come before the entries placed in it. Otherwise
  // placeMenu first makes an unattached menu of that name, and the submenu's own menu then
  // replaces it in m_menus.
  for (const ReaderCommand& c : table) {
    if (c.kind == CommandKind::Separator) {
      // A tool bar separator goes on the bar; any other place's separator goes into the menu of
      // that name, which is made if this is its first mention.
      if (c.place == kToolBar)
        m_toolBar->addSeparator();
      else
        placeMenu(c.place)->addSeparator();
      continue;
    }
    QAction* a = nullptr;
    if (c.kind == CommandKind::Submenu) {
      auto* m = new QMenu(c.caption, m_window);
      m->setObjectName(c.name);
      m_menus.insert(c.name, m);
      // The submenu is handled through its menuAction, so the steps below name, key and place it
      // like any entry.
      a = m->menuAction();
    } else {
      a = new QAction(c.caption, m_window);
      // Entry and Check both become plain actions; only Check is checkable.
      a->setCheckable(c.kind == CommandKind::Check);
    }
    a->setObjectName(c.name);
    if (!c.shortcut.isEmpty()) {
      const QKeySequence key(c.shortcut, QKeySequence::PortableText);
      if (taken.contains(key)) {
        // A later holder of the key shows it after a tab, where menus lay out shortcut text,
        // without owning it. With two entries on Ctrl+O, the first gets the shortcut and the
        // second only the text.
        a->setText(c.caption + u'\t' + key.toString(QKeySequence::NativeText));
      } else {
        taken.insert(key);
        a->setShortcut(key);
      }
    }
    if (!c.icon.isEmpty() || !c.picture.isEmpty()) a->setIcon(ReaderPictures::command(c.icon, c.picture));
    if (!c.hint.isEmpty()) {
      a->setToolTip(c.hint);
      a->setStatusTip(c.hint);
    }
    // The handler is copied into the lambda, so the table need not outlive build.
    if (c.handler) connect(a, &QAction::triggered, this, [h = c.handler] { h(); });
    if (c.state == CommandState::Never) a->setEnabled(false);
    // Only Row, Folder and RowTool are kept for apply. Always stays enabled, and Never stays off,
    // whatever apply does.
    if (c.state != CommandState::Always && c.state != CommandState::Never) m_states.append({a, c.state});
    m_actions.insert(c.name, a);
    // The drop-down menu is found or made before the action is placed, so the tool button made
    // from it already has its menu.
    if (!c.dropDown.isEmpty()) a->setMenu(placeMenu(c.dropDown));
    addToPlace(c.place, a);
    if (c.place == kToolBar) {
      // The tool bar makes its button only when the action is added, so this lookup must follow
      // addToPlace; a widget that is not a tool button is left alone.
      if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a))) {
        button->setObjectName(c.name);
        button->setMinimumSize(kToolButtonSize, kToolButtonSize);
        // MenuButtonPopup keeps a click for the action and opens the menu from the arrow.
        if (!c.dropDown.isEmpty()) button->setPopupMode(QToolButton::MenuButtonPopup);
      }
    }
  }
}

// NoItem turns every kept action off and Item turns every one on. Listed turns Row off and Folder
// on, and leaves RowTool as it was. So after a click on a row and then a new listing, a RowTool
// button stays on.
void ReaderCommands::apply(CommandStates states) {
  for (const auto& [a, state] : std::as_const(m_states)) {
    switch (states) {
    case CommandStates::NoItem:
      a->setEnabled(false);
      break;
    case CommandStates::Listed:
      if (state == CommandState::Row) a->setEnabled(false);
      if (state == CommandState::Folder) a->setEnabled(true);
      break;
    case CommandStates::Item:
      a->setEnabled(true);
      break;
    }
  }
}
