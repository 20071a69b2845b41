// The reader Vorn: one copy per user; a second start ends at once, silently.
#include "platform/programstart.h"
#include "reader/dialogs/storeupkeepprogress.h"
#include "reader/main/umain.h"
#include "reader/views/recordpageview.h"
#include "shared/installpaths.h"

#include <QApplication>

int main(int argc, char** argv) {
  ProgramStart start(QStringLiteral("Halvaring-Vorn2.01"), ProgramStart::Engine::WebEngine);
  if (!start.claimInstance()) return 0;
  RecordPageView::prepareEngine();

  QApplication app(argc, argv);
  start.setUp(app);

  // A store from before the kept counts and indexes gets them once, before the window reads it.
  buildStoreUpkeep(InstallPaths::ofRunningProgram());

  TFrmMain window;
  // The dialogs of the reader are created here, hidden, once they exist: folder properties,
  // filter, layout, preview, new folder, move/copy, search, find in folder.
  window.showMaximized();
  return app.exec();
}
