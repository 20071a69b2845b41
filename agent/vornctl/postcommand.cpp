#include "agent/vornctl/commands.h"

#include "platform/atomtable.h"

#include <QTextStream>

// vornctl post <command>: adds a command to the per-user atom table, as the reader does, for
// the agent to take on its next look. The command's count goes to stdout.
int runPost(const QStringList& args) {
  QTextStream err(stderr);
  QTextStream out(stdout);
  if (args.size() != 1 || args.first().isEmpty()) {
    err << "usage: vornctl post <command>\n";
    return 2;
  }
  const QString& command = args.first();
  AtomTable table;
  // A table that could not be opened keeps its reason in lastError().
  const std::optional<int> refs = table.add(command);
  if (!refs) {
    err << "vornctl: cannot post " << command << ": " << table.lastError() << "\n";
    return 1;
  }
  out << command << ": posted, " << *refs << " waiting\n";
  return 0;
}
