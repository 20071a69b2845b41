// The association manager Mapdesk. Several copies may run at once.
#include "mapdesk/udataconn.h"
#include "platform/programstart.h"

#include <QApplication>

int main(int argc, char** argv) {
  ProgramStart start(QStringLiteral("Mapdesk"), ProgramStart::Engine::None);
  QApplication app(argc, argv);
  start.setUp(app);

  TfrmMain window;
  window.show();
  return app.exec();
}
