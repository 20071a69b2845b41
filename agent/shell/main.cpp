// The agent: a tray program without a visible main window. One copy per user; a second
// start ends at once, silently.
#include "agent/shell/idlepriority.h"
#include "agent/shell/uagent.h"
#include "platform/programstart.h"
#include "platform/webpagerenderer.h"

#include <QApplication>

int main(int argc, char** argv) {
  ProgramStart start(QStringLiteral("Halvaring-VornAgent"), ProgramStart::Engine::None);
  if (!start.claimInstance()) return 0;

  // Sites whose pages are made by scripts are rendered off screen; without a display (the
  // agent started at login before one is reachable) the offscreen platform serves.
  WebPageRenderer::prepareEngine();
  QApplication app(argc, argv);
  start.setUp(app);
  WebPageRenderer::installAsDefault();
  // The progress windows come and go; only the closing of the main window ends the agent.
  QApplication::setQuitOnLastWindowClosed(false);

  TFrmVornCfg window(InstallPaths::ofRunningProgram());
  QObject::connect(&window, &TFrmVornCfg::agentClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  setIdlePriority();
  return app.exec();
}
