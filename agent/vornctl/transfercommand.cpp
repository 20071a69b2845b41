#include "commands.h"

#include <QTextStream>

int runTransfer(const QStringList&, const InstallPaths&) {
  QTextStream(stderr) << "vornctl: transfer is not available in this build\n";
  return 2;
}
