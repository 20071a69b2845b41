#include "reader/views/commandmenus.h"

#include "reader/core/commandtable.h"
#include "reader/core/readerlog.h"
#include "reader/core/readerpictures.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {
constexpr int kToolButtonSize = 43;
} // namespace

CommandMenus::CommandMenus(CommandTable* table, QWidget* window, QMenuBar* menuBar, QToolBar* toolBar)
    : QObject(window), m_table(table), m_window(window), m_menuBar(menuBar), m_toolBar(toolBar) {}

void CommandMenus::build(const QList<CommandPlace>& layout) {
  for (const CommandPlace& p : layout)
    m_layout.insert(p.place, p.ids);
  // A key held by two entries goes to the first in this order; the others show it only,
  // since an ambiguous key would fire neither.
  m_taken.clear();
  const QString bar = m_menuBar ? m_menuBar->objectName() : QString();
  const QString tools = m_toolBar ? m_toolBar->objectName() : QString();
  if (!bar.isEmpty()) fill(bar);
  if (!tools.isEmpty()) fill(tools);
  for (const CommandPlace& p : layout)
    if (!m_filled.contains(p.place)) fill(p.place);
}

QMenu* CommandMenus::placeMenu(const QString& place) {
  if (QMenu* m = m_menus.value(place)) return m;
  // A context menu or a drop-down: a menu of the window that nothing holds.
  auto* m = new QMenu(m_window);
  m->setObjectName(place);
  m_menus.insert(place, m);
  return m;
}

void CommandMenus::addToPlace(const QString& place, QAction* action) {
  if (m_menuBar && place == m_menuBar->objectName())
    m_menuBar->addAction(action);
  else if (m_toolBar && place == m_toolBar->objectName())
    m_toolBar->addAction(action);
  else
    placeMenu(place)->addAction(action);
}

void CommandMenus::fill(const QString& place) {
  m_filled.insert(place);
  for (const QString& id : m_layout.value(place)) {
    if (id == kSeparator) {
      if (m_toolBar && place == m_toolBar->objectName())
        m_toolBar->addSeparator();
      else
        placeMenu(place)->addSeparator();
      continue;
    }
    if (!makeAction(id, place)) continue;
    // A submenu's entries follow it, as they stand in its menu.
    if (m_table->command(id)->kind == CommandKind::Submenu) fill(id);
  }
}

QAction* CommandMenus::makeAction(const QString& id, const QString& place) {
  const ReaderCommand* c = m_table->command(id);
  if (!c) {
    qCWarning(lcReader) << "no command to place:" << id;
    return nullptr;
  }
  QAction* a = nullptr;
  if (c->kind == CommandKind::Submenu) {
    auto* m = new QMenu(c->caption, m_window);
    if (!c->name.isEmpty()) m->setObjectName(c->name);
    m_menus.insert(id, m);
    a = m->menuAction();
  } else {
    a = new QAction(c->caption, m_window);
    a->setCheckable(c->kind == CommandKind::Check);
  }
  if (!c->name.isEmpty()) a->setObjectName(c->name);
  if (!c->shortcut.isEmpty()) {
    const QKeySequence key(c->shortcut, QKeySequence::PortableText);
    if (m_taken.contains(key)) {
      a->setText(c->caption + u'\t' + key.toString(QKeySequence::NativeText));
    } else {
      m_taken.insert(key);
      a->setShortcut(key);
    }
  }
  if (!c->image.isNull())
    a->setIcon(c->image);
  else if (!c->icon.isEmpty() || !c->picture.isEmpty())
    a->setIcon(ReaderPictures::command(c->icon, c->picture));
  if (!c->hint.isEmpty()) {
    a->setToolTip(c->hint);
    a->setStatusTip(c->hint);
  }
  if (c->handler) connect(a, &QAction::triggered, this, [h = c->handler] { h(); });
  m_table->setAction(id, a);
  if (!c->dropDown.isEmpty()) a->setMenu(placeMenu(c->dropDown));
  addToPlace(place, a);
  if (m_toolBar && place == m_toolBar->objectName()) {
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a))) {
      if (!c->name.isEmpty()) button->setObjectName(c->name);
      button->setMinimumSize(kToolButtonSize, kToolButtonSize);
      if (!c->dropDown.isEmpty()) button->setPopupMode(QToolButton::MenuButtonPopup);
    }
  }
  return a;
}
