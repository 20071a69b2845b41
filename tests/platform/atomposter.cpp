// A second process on the atom table: "atomposter <folder> add|take <name> <times>" adds or
// takes name that many times and fails when any step fails (a take that finds nothing too).
#include "platform/atomtable.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 4) {
    err << "usage: atomposter <folder> add|take <name> <times>\n";
    return 2;
  }
  AtomTable table(args.at(0));
  const bool add = args.at(1) == u"add";
  const int times = args.at(3).toInt();
  for (int i = 0; i < times; ++i) {
    const bool done = add ? table.add(args.at(2)).has_value() : table.take(args.at(2));
    if (!done) {
      err << "step " << i << " failed: " << table.lastError() << "\n";
      return 1;
    }
  }
  return 0;
}
