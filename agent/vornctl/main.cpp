// vornctl: the engines of the agent without windows, for servers and scripts.
#include "agent/vornctl/commands.h"
#include "platform/programstart.h"
#include "platform/webpagerenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

namespace {

void usage(QTextStream& err) {
  err << "usage: vornctl [--install DIR] collect <catalog>|--all\n"
         "       vornctl [--install DIR] transfer <catalog>|--all\n"
         "       vornctl [--install DIR] try <catalog> [--site NAME]... [--articles N] [--threadwebs FILE] [--render]"
         " [--json]\n"
         "       vornctl [--install DIR] store migrate --to CONNECTION\n"
         "       vornctl [--install DIR] store migrate --from CONNECTION --to FILE\n"
         "       vornctl [--install DIR] store check\n"
         "       vornctl post <command>\n"
         "       vornctl suggest URL|FILE [--json] [--body]\n"
         "The install folder defaults to the folder above the one vornctl sits in.\n";
}

} // namespace

int main(int argc, char** argv) {
  // Its own messages on stderr, not the database driver's (see ProgramStart).
  ProgramStart::installMessageHandler();
  // vornctl shows nothing: it draws off screen even where a display is reachable, and pages
  // built by scripts are rendered there when a site asks for it.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  WebPageRenderer::prepareEngine();
  QGuiApplication app(argc, argv);
  WebPageRenderer::installAsDefault();
  QTextStream err(stderr);
  QStringList args = app.arguments().mid(1);
  QString installDir;
  const int at = args.indexOf(QStringLiteral("--install"));
  if (at >= 0) {
    if (at + 1 >= args.size()) {
      usage(err);
      return 2;
    }
    installDir = args.at(at + 1);
    args.remove(at, 2);
  }
  if (args.isEmpty()) {
    usage(err);
    return 2;
  }
  if (args.first() == u"post") return runPost(args.mid(1));
  if (args.first() == u"suggest") return runSuggest(args.mid(1));
  const InstallPaths install = installDir.isEmpty() ? InstallPaths::fromBinDir(QCoreApplication::applicationDirPath())
                                                    : InstallPaths(installDir);
  if (!QFileInfo(install.dir()).isDir()) {
    err << "vornctl: the install folder " << QDir::toNativeSeparators(install.dir()) << " does not exist\n";
    return 1;
  }
  const QString command = args.takeFirst();
  if (command == u"collect") return runCollect(args, install);
  if (command == u"transfer") return runTransfer(args, install);
  if (command == u"try") return runTry(args, install);
  if (command == u"store") return runStore(args, install);
  usage(err);
  return 2;
}
