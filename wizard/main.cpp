// The set-up wizard. Several copies may run at once.
#include "platform/programstart.h"
#include "wizard/usysconfig.h"

#include <QApplication>

int main(int argc, char** argv) {
  ProgramStart start(QStringLiteral("Wizard"), ProgramStart::Engine::None);
  QApplication app(argc, argv);
  start.setUp(app);

  TFrmSysConfig window;
  window.show();
  return app.exec();
}
