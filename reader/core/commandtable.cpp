/*
 * Builds reader commands with small helper functions and keeps them by key in a table, together
 * with the action each window made for a command. The builders fill a ReaderCommand and return it
 * by value, so check, hinted and scoped can wrap another builder's result. A window adds its
 * commands first and then calls setAction for each action it makes. setAction records which
 * commands follow a state, and apply later switches only those actions for the routine the view
 * has reached.
 */
#include "reader/core/commandtable.h"

#include <QAction>

#include <utility>

namespace Commands {

ReaderCommand entry(const char* name, const QString& caption, std::function<void()> handler, const char* shortcut,
                    CommandState state, const char* icon, const char* picture) {
  ReaderCommand c;
  c.name = QString::fromLatin1(name);
  c.caption = caption;
  c.handler = std::move(handler);
  c.shortcut = QString::fromLatin1(shortcut);
  c.state = state;
  c.icon = QString::fromLatin1(icon);
  c.picture = QString::fromLatin1(picture);
  return c;
}

ReaderCommand submenu(const char* name, const QString& caption, CommandState state, const char* icon,
                      const char* picture) {
  // A submenu's handler is empty, so run does nothing for it.
  ReaderCommand c = entry(name, caption, {}, "", state, icon, picture);
  c.kind = CommandKind::Submenu;
  return c;
}

ReaderCommand check(ReaderCommand c) {
  c.kind = CommandKind::Check;
  return c;
}

ReaderCommand hinted(ReaderCommand c, const QString& hint) {
  c.hint = hint;
  return c;
}

ReaderCommand toolButton(const char* name, const QString& hint, std::function<void()> handler, const char* icon,
                         const char* picture, CommandState state, const char* dropDown) {
  // The hint also serves as the caption, so the action has a text as well as its tips.
  ReaderCommand c = entry(name, hint, std::move(handler), "", state, icon, picture);
  c.hint = hint;
  c.dropDown = QString::fromLatin1(dropDown);
  return c;
}

ReaderCommand scoped(const QString& scope, ReaderCommand c) {
  // The id becomes scope, "/", then the key; e.g. scope "viewer" and name "open" give
  // "viewer/open". The name is kept as the object name.
  c.id = scope + u'/' + c.key();
  return c;
}

} // namespace Commands

CommandTable::CommandTable(QObject* parent) : QObject(parent) {}

void CommandTable::add(ReaderCommand command) {
  // Commands are keyed by id, or by name when there is no id, so two unscoped commands with one
  // name replace each other.
  const QString id = command.key();
  m_commands.insert(id, std::move(command));
}

void CommandTable::add(const QList<ReaderCommand>& commands) {
  for (const ReaderCommand& c : commands)
    add(c);
}

const ReaderCommand* CommandTable::command(const QString& id) const {
  const auto it = m_commands.constFind(id);
  return it == m_commands.constEnd() ? nullptr : &it.value();
}

void CommandTable::run(const QString& id) const {
  if (const ReaderCommand* c = command(id); c && c->handler) c->handler();
}

void CommandTable::setAction(const QString& id, QAction* action) {
  m_actions.insert(id, action);
  const ReaderCommand* c = command(id);
  if (!c) return;
  // A Never command is disabled once here and never listed in m_stated, so apply never turns it
  // on. Always commands keep the state their action was made with.
  if (c->state == CommandState::Never) action->setEnabled(false);
  // The state is read only here, so a command added after its action was set is never followed by
  // apply.
  if (c->state != CommandState::Always && c->state != CommandState::Never) m_stated.append(id);
}

void CommandTable::apply(CommandStates states) {
  for (const QString& id : std::as_const(m_stated)) {
    QAction* a = m_actions.value(id);
    const ReaderCommand* c = command(id);
    if (!a || !c) continue;
    const CommandState state = c->state;
    switch (states) {
    case CommandStates::NoItem:
      a->setEnabled(false);
      break;
    // After a listing, Row commands go off and Folder commands come on. RowTool commands keep
    // whatever state they had.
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
