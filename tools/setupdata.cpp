// Lays out the data of an install tree; run by "cmake --install".
#include "tools/installdata.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QTextStream err(stderr);
  if (args.size() != 3) {
    err << "usage: vorn-setupdata <repository install folder> <install tree>\n";
    return 2;
  }
  QString error;
  if (!InstallData::layOut(args[1], args[2], &error)) {
    err << "vorn-setupdata: " << error << "\n";
    return 1;
  }
  return 0;
}
