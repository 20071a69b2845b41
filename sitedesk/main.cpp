// The site rules program Sitedesk. Several copies may run at once; each saves through the
// profile-file layer, so their changes to different sites never lose each other.
#include "platform/programstart.h"
#include "platform/webpagerenderer.h"
#include "shared/installpaths.h"
#include "sitedesk/pagepicker.h"
#include "sitedesk/tfrmsitedesk.h"

#include <QApplication>

int main(int argc, char** argv) {
  ProgramStart start(QStringLiteral("Sitedesk"), ProgramStart::Engine::WebEngine);
  PagePicker::registerScheme();
  QApplication app(argc, argv);
  start.setUp(app);
  WebPageRenderer::installAsDefault();

  TFrmSitedesk window(InstallPaths::ofRunningProgram());
  window.show();
  return app.exec();
}
