#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;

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

enum class CommandKind { Entry, Check, Submenu };

// One command of a window: what it says, its key and picture, when it is enabled and what it
// does. The views and windows add their own commands to the table; where each one shows (menu,
// context menu, tool bar) is the window's layout.
struct ReaderCommand {
  QString id;       // key in the table; the name when empty
  QString name;     // object name of its action (and of a submenu's menu or a tool button); may be empty
  QString caption;  // with its access key; a tool button shows no caption
  QString shortcut; // portable text ("Ctrl+O"); of two entries holding a key the first placed takes it
  QString icon;     // freedesktop icon name; the desktop's theme picture wins over ours
  QString picture;  // our own picture in the resources, by file name without ".svg"
  QIcon image;      // a picture the window makes itself, taken as it is instead of icon and picture
  QString hint;     // tool tip and status tip
  CommandState state = CommandState::Always;
  CommandKind kind = CommandKind::Entry;
  std::function<void()> handler;
  QString dropDown; // a tool button's drop-down menu, by name

  [[nodiscard]] QString key() const { return id.isEmpty() ? name : id; }
};

// Builders of the entries most of a table is made of.
namespace Commands {
// An entry with a caption, a key and a picture.
ReaderCommand entry(const char* name, const QString& caption, std::function<void()> handler = {},
                    const char* shortcut = "", CommandState state = CommandState::Always, const char* icon = "",
                    const char* picture = "");
ReaderCommand submenu(const char* name, const QString& caption, CommandState state = CommandState::Always,
                      const char* icon = "", const char* picture = "");
ReaderCommand check(ReaderCommand c);
ReaderCommand hinted(ReaderCommand c, const QString& hint);
// A tool button: its hint is its caption, its tool tip and its status tip.
ReaderCommand toolButton(const char* name, const QString& hint, std::function<void()> handler, const char* icon,
                         const char* picture, CommandState state = CommandState::Always, const char* dropDown = "");
// The same command under another id, for a window whose names repeat those of another.
ReaderCommand scoped(const QString& scope, ReaderCommand c);
} // namespace Commands

// The commands of the reader's windows by id, with the actions the windows' menus and tool
// bars made for them, and the enabling states those actions follow.
class CommandTable : public QObject {
  Q_OBJECT
public:
  explicit CommandTable(QObject* parent = nullptr);

  // Adds a command; one whose id is already there replaces it.
  void add(ReaderCommand command);
  void add(const QList<ReaderCommand>& commands);

  // The command of an id; nullptr when the table has none.
  [[nodiscard]] const ReaderCommand* command(const QString& id) const;
  // Runs a command's work, whatever its action's state.
  void run(const QString& id) const;

  // The action a window made for a command.
  void setAction(const QString& id, QAction* action);
  // The action of an id; nullptr when none was made.
  [[nodiscard]] QAction* action(const QString& id) const { return m_actions.value(id); }

  void apply(CommandStates states);

private:
  QHash<QString, ReaderCommand> m_commands;
  QHash<QString, QAction*> m_actions;
  QList<QString> m_stated; // ids of the commands with a state to follow, in the order their actions were made
};
