// vornctl collect: the agent's collection runs without windows. Progress lines go to
// stderr, one summary line per catalog to stdout.
#include "agent/vornctl/commands.h"

#include "agent/collection/collectionrunner.h"
#include "agent/collection/collectiontexts.h"
#include "agent/shell/agentcore.h"
#include "platform/hiddenbrowser.h"
#include "shared/catalogfile.h"
#include "store/storeconnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The memory of this process as the kernel counts it (VmHWM, VmRSS).
struct ProcessMemory {
  qint64 peakKb = 0;
  qint64 residentKb = 0;
  static ProcessMemory read() {
    ProcessMemory m;
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : status.readAll().split('\n')) {
      const auto value = [&] { return line.mid(6).trimmed().split(' ').value(0).toLongLong(); };
      if (line.startsWith("VmHWM:")) m.peakKb = value();
      if (line.startsWith("VmRSS:")) m.residentKb = value();
    }
    return m;
  }
};

int s_signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(s_signalPipe[1], &c, 1);
}

QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

} // namespace

int runCollect(const QStringList& args, const InstallPaths& install) {
  QTextStream err(stderr);
  QTextStream out(stdout);
  if (args.size() != 1 || args.first().isEmpty()) {
    err << "usage: vornctl [--install DIR] collect <catalog>|--all\n";
    return 2;
  }
  const bool all = args.first() == u"--all";
  if (!StoreConnection::namesServer(install.storeLocation()) && !QFileInfo(install.store()).isFile()) {
    err << "vornctl: the store " << native(install.store()) << " does not exist\n";
    return 1;
  }
  const QString catalogIni = CatalogFile(install).fileName();
  if (!QFileInfo(catalogIni).isFile()) {
    err << "vornctl: " << native(catalogIni) << " does not exist\n";
    return 1;
  }
  const QStringList catalogs = CollectionRunner::readCatalogNames(install);
  if (!all && !catalogs.contains(args.first(), Qt::CaseInsensitive)) {
    err << "vornctl: " << args.first() << " is not a catalog of " << native(catalogIni) << '\n';
    return 1;
  }
  if (all && catalogs.isEmpty()) {
    err << "vornctl: " << native(catalogIni) << " lists no catalogs; nothing to collect\n";
    return 0;
  }

  // The agent's core without its channel and schedule: this process runs one command.
  AgentCore core(install, {{}, false, false});
  CollectionRunner& runner = *core.runner();
  // The command line is for servers and scripts: it plays no sound.
  int transferResult = 0;
  bool interrupted = false;
  bool transferring = false;
  runner.setTransferAll([&](const std::function<void()>& finished) {
    if (!interrupted) {
      err << "vornctl: transferring everything, as \"自动接收完立即入库\" asks\n";
      err.flush();
      transferring = true;
      transferResult = checkTransfer(true, {}, install);
      if (transferResult == 0) transferResult = transferWith(core, true, {});
      transferring = false;
    }
    finished();
  });

  QString line1;
  QString line2;
  auto progressLine = [&](QString& last, const QString& text) {
    if (text.isEmpty() || text == last) return;
    last = text;
    err << text << '\n';
    err.flush();
  };
  CollectionTexts texts(&runner);
  QObject::connect(&texts, &CollectionTexts::line1Changed, [&](const QString& t) { progressLine(line1, t); });
  QObject::connect(&texts, &CollectionTexts::line2Changed, [&](const QString& t) { progressLine(line2, t); });
  QObject::connect(&texts, &CollectionTexts::messageRaised, [&](const QString& t) {
    err << t << '\n';
    err.flush();
  });
  QObject::connect(&runner, &CollectionRunner::runStarted, [&](const QString& catalog) {
    if (interrupted) {
      runner.StopNow();
      return;
    }
    line1.clear();
    line2.clear();
    err << CollectionTexts::receivingTip(catalog) << '\n';
    err.flush();
  });
  bool storeLost = false;
  QObject::connect(&runner, &CollectionRunner::storeUnreachable, [&] { storeLost = true; });
  bool siteFailed = false;
  QObject::connect(&runner, &CollectionRunner::runFinished, [&](const CatalogRunSummary& s) {
    if (s.heldElsewhere) {
      out << s.catalog << ": skipped, another agent is collecting it\n";
      out.flush();
      return;
    }
    for (const QString& site : s.failedSites) {
      err << "vornctl: the list page " << site << " of " << s.catalog << " could not be read\n";
      err.flush();
      siteFailed = true;
    }
    out << s.catalog << ": " << s.linksTaken << " links taken, " << s.itemsStored << " items stored, ";
    if (s.rangeWritten)
      out << "range " << s.firstNewId << '-' << s.lastId() << " written";
    else
      out << "no range written";
    if (s.picturesCopied > 0) out << ", " << s.picturesCopied << " pictures copied";
    out << '\n';
    out.flush();
  });
  QObject::connect(&runner, &CollectionRunner::idle, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

  // Ctrl-C or a termination request ends the run as "停   止" does, so the pending range
  // of what was stored is still written, and ends any chain there. It ends at once: the
  // links and pictures not yet loaded wait in the store's journal for the next run.
  std::unique_ptr<QSocketNotifier> notifier;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) == 0) {
    notifier = std::make_unique<QSocketNotifier>(s_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
      char c;
      [[maybe_unused]] const auto n = ::read(s_signalPipe[0], &c, 1);
      if (interrupted) return;
      interrupted = true;
      err << "vornctl: stopping\n";
      err.flush();
      // A run about to begin is ended as soon as it has (runStarted above); a transfer
      // under way ends its command, and the chain then ends (idle).
      core.stop();
      if (!runner.isRunning() && !transferring) qApp->quit();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
  }

  if (all) {
    core.execute({AgentCommand::Kind::CollectAll, {}, {}});
  } else {
    // The catalog as Catalog.ini spells it.
    for (const QString& catalog : catalogs) {
      if (catalog.compare(args.first(), Qt::CaseInsensitive) == 0) {
        core.execute({AgentCommand::Kind::CollectCatalog, catalog, {}});
        break;
      }
    }
  }
  QCoreApplication::exec();

  if (core.browser()->rendererStarts() > 0) {
    // Rendering is the memory-hungry part of a run: what it took, and what is left after it.
    const ProcessMemory memory = ProcessMemory::read();
    err << "vornctl: memory with the renderer: peak " << memory.peakKb / 1024 << " MB, after the run "
        << memory.residentKb / 1024 << " MB\n";
    err.flush();
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  notifier.reset();
  for (int& fd : s_signalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (interrupted) return 130;
  if (storeLost) return 1;
  if (transferResult != 0) {
    err << "vornctl: the transfer after the collection failed\n";
    return transferResult;
  }
  return siteFailed ? 1 : 0;
}
