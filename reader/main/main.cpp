// The reader Vorn: one copy per user; a second start ends at once, silently.
#include "platform/instancelock.h"
#include "reader/main/umain.h"

#include <QApplication>
#include <QLoggingCategory>

#include <unistd.h>

int main(int argc, char** argv) {
  // The record view's engine shares its drawing contexts with the window.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine refuses to run as root inside its own sandbox.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

  InstanceLock lock(QStringLiteral("Halvaring-Vorn2.01"));
  if (lock.tryLock() == InstanceLock::Result::HeldByOther) return 0;

  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Halvaring-Vorn2.01"));

  TFrmMain window;
  // The dialogs of the reader are created here, hidden, once they exist: folder properties,
  // filter, layout, preview, new folder, move/copy, search, find in folder.
  window.showMaximized();
  return app.exec();
}
