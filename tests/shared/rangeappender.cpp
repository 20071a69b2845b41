// A second process on one pending-ranges file: "rangeappender <file> <table> <first> <count>"
// appends the single-id ranges first..first+count-1, one change each, and fails when any
// append fails.
#include "shared/pendingranges.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 4) {
    err << "usage: rangeappender <file> <table> <first> <count>\n";
    return 2;
  }
  PendingRanges ranges(args.at(0));
  const qint64 first = args.at(2).toLongLong();
  const int count = args.at(3).toInt();
  for (int i = 0; i < count; ++i) {
    if (!ranges.append(args.at(1), first + i, first + i)) {
      err << "append " << i << " failed: " << ranges.lastError() << "\n";
      return 1;
    }
  }
  return 0;
}
