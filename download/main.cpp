// Download: fetches every address of Configuration/DownloadLinks.ini into the download
// folder of GeneralIni.ini [AsciiDownload] DownloadUrl. One copy runs at a time: a second
// one would fetch the same list into the same folder again.
#include "download/downloadlist.h"
#include "download/downloadwindow.h"
#include "platform/programstart.h"
#include "shared/generalsettings.h"
#include "shared/installpaths.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

// The single instance is claimed before QApplication exists; a second copy writes a message to
// stderr and exits with code 2.
int main(int argc, char** argv) {
  ProgramStart start(QStringLiteral("Download"), ProgramStart::Engine::None);
  if (!start.claimInstance()) {
    std::fputs(QStringLiteral("Download 已经在运行，这个不再启动\n").toLocal8Bit().constData(), stderr);
    return 2;
  }
  QApplication app(argc, argv);
  start.setUp(app);

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Fetches the addresses of Configuration/DownloadLinks.ini."));
  options.addHelpOption();
  const QCommandLineOption quitWhenDone(QStringLiteral("quit-when-done"),
                                        QStringLiteral("End when the list is done; the exit code is 1 when an "
                                                       "address failed."));
  const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                      QStringLiteral("Save a picture of the window to <file> when the list is done."),
                                      QStringLiteral("file"));
  options.addOption(quitWhenDone);
  options.addOption(screenshot);
  options.process(app);

  const InstallPaths install = InstallPaths::ofRunningProgram();
  // The folder comes from GeneralSettings, given the bin directory; the addresses come from
  // DownloadList.
  const QString folder = GeneralSettings(install).downloadUrl(install.binDir());
  DownloadWindow window(folder, DownloadList(install).addresses());
  int failures = 0;
  // Captures window, options and failures by reference; all of them live until app.exec() returns.
  // The screenshot is taken after the window's final texts are set.
  QObject::connect(&window, &DownloadWindow::finished, &app, [&](int, int failed) {
    failures = failed;
    if (options.isSet(screenshot)) window.grab().save(options.value(screenshot));
    if (options.isSet(quitWhenDone)) app.quit();
  });
  window.show();
  window.start();
  const int rc = app.exec();
  // A nonzero code from the event loop is returned as it is; otherwise the code is 1 only with
  // --quit-when-done and at least one failed address, else 0.
  return rc != 0 ? rc : (options.isSet(quitWhenDone) && failures > 0 ? 1 : 0);
}
