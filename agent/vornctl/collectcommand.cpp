#include "commands.h"

#include <QTextStream>

int runCollect(const QStringList&, const InstallPaths&) {
  QTextStream(stderr) << "vornctl: collect is not available in this build\n";
  return 2;
}
