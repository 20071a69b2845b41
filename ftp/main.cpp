// bin/ftp: uploads the tree of the download folder (GeneralIni.ini [AsciiDownload]
// DownloadUrl) to the server saved in Configuration/Ftp.ini.
#include "ftp/uploadwindow.h"
#include "platform/programstart.h"
#include "shared/generalsettings.h"
#include "shared/installpaths.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char** argv) {
  ProgramStart start(QStringLiteral("ftp"), ProgramStart::Engine::None);
  QApplication app(argc, argv);
  start.setUp(app);

  QCommandLineParser options;
  options.setApplicationDescription(
      QStringLiteral("Uploads the download folder to the server of Configuration/Ftp.ini."));
  options.addHelpOption();
  const QCommandLineOption quitWhenDone(
      QStringLiteral("quit-when-done"),
      QStringLiteral("Start at once, print the log lines, and end when the upload is done; the exit code is 1 when "
                     "a file failed or the server could not be used."));
  options.addOption(quitWhenDone);
  options.process(app);

  const InstallPaths install = InstallPaths::ofRunningProgram();
  UploadWindow window(GeneralSettings(install).downloadUrl(install.binDir()), FtpSettings(install));
  // The option makes the run unattended: the window starts at once, its lines go to stdout, and
  // finished() quits the program.
  const bool unattended = options.isSet(quitWhenDone);
  window.setUnattended(unattended);
  bool ok = true;
  QObject::connect(&window, &UploadWindow::finished, &app, [&](bool allWell) {
    ok = allWell;
    if (unattended) app.quit();
  });
  if (unattended) {
    // Each line is flushed at once, so a reader of the pipe sees it as it happens.
    const auto print = [](const QString& line) {
      std::fputs(line.toLocal8Bit().constData(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    };
    // Warnings the window gave while it read its settings come first.
    for (const QString& line : window.lines())
      print(line);
    QObject::connect(&window, &UploadWindow::lineAdded, &app, print);
  }
  window.show();
  // Without the option nothing starts until the window is told to from within it.
  if (unattended) window.start();
  const int rc = app.exec();
  // A nonzero code from the event loop wins; otherwise the code is 1 only when an unattended run
  // reported that not all was well.
  return rc != 0 ? rc : (unattended && !ok ? 1 : 0);
}
