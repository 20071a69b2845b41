#include "agent/vornctl/commands.h"

#include "agent/shell/agentcore.h"
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transfertexts.h"
#include "shared/catalogfile.h"
#include "shared/connectionlist.h"
#include "shared/dataconfolder.h"
#include "store/storeconnection.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

// What vornctl transfer checks before it starts: a connection, the catalog, the store.
// 0 when the transfer may start, else 1 with the reason on stderr.
int checkTransfer(bool all, const QString& catalog, const InstallPaths& install) {
  QTextStream err(stderr);
  const DataconFolder datacon(install.dir());
  if (ConnectionList(datacon.dir(), datacon.connectionListFile()).names().isEmpty()) {
    err << "vornctl: no database connection: " << install.datacon(QStringLiteral("datacon.ini"))
        << " lists none; create one with Mapdesk first\n";
    return 1;
  }
  if (!all && !CatalogFile(install).catalogs().contains(catalog)) {
    err << "vornctl: the catalog " << catalog << " is not listed in section Catalogs of Configuration/Catalog.ini\n";
    return 1;
  }
  if (!StoreConnection::namesServer(install.storeLocation()) && !QFileInfo::exists(install.store())) {
    err << "vornctl: the local store " << install.store() << " does not exist\n";
    return 1;
  }
  return 0;
}

// Runs the agent's transfer command and waits for its end. Progress and error-log lines go
// to stderr; the records inserted, failed and still pending per connection go to stdout.
// 1 when a record failed, a connection or table could not be used, or the command stopped:
// anything the user must look at.
int transferWith(AgentCore& core, bool all, const QString& catalog) {
  QTextStream err(stderr);
  QTextStream out(stdout);
  TransferCommand& command = *core.transfer();
  TransferTexts texts(&command);
  int maximum = 0;

  // The reports of this command only: the connections end with this function.
  QObject context;
  QObject::connect(&command, &TransferCommand::event, &context, [&](const TransferEvent& e) {
    using Kind = TransferEvent::Kind;
    switch (e.kind) {
    case Kind::TableStarted:
      err << "[" << e.connection << "] " << e.table << " <- " << e.catalog << "\n";
      err.flush();
      break;
    case Kind::RowsSelected:
      maximum = e.count;
      break;
    case Kind::RowInserted:
      // The first, every 100th and the last row: a long transfer shows it is moving without
      // flooding the terminal.
      if (e.index % 100 != 0 && e.index != maximum - 1) break;
      err << "  " << TransferTexts::progressLine1(e.catalog).simplified() << " "
          << TransferTexts::progressLine2(e.index, e.count) << "\n";
      err.flush();
      break;
    case Kind::CommandFailed:
      err << "vornctl: the transfer stopped: " << e.reason << "\n";
      break;
    default:
      break;
    }
  });
  QObject::connect(&texts, &TransferTexts::errorLine, &context, [&](const QString& line) {
    err << line << "\n";
    err.flush();
  });
  QObject::connect(&texts, &TransferTexts::messageRaised, &context,
                   [&](const QString& message) { err << "vornctl: " << message << "\n"; });

  // The transfer runs on its worker thread; its reports arrive here while this waits.
  QEventLoop loop;
  TransferResult result;
  QObject::connect(&command, &TransferCommand::commandFinished, &context, [&](const TransferResult& r) {
    result = r;
    loop.quit();
  });
  if (all)
    core.execute({AgentCommand::Kind::TransferAll, {}, {}});
  else
    core.execute({AgentCommand::Kind::TransferCatalog, catalog, {}});
  if (command.isRunning()) loop.exec();

  auto line = [&](const TransferResult::Connection& c) {
    out << c.name << "\tinserted " << c.inserted << "\tfailed " << c.failed << "\tpending " << c.pending << "\n";
  };
  for (const TransferResult::Connection& c : result.connections)
    line(c);
  line(result.total());
  out.flush();
  return result.troubled ? 1 : 0;
}

// vornctl transfer <catalog>|--all: the agent's transfer command without windows.
int runTransfer(const QStringList& args, const InstallPaths& install) {
  QTextStream err(stderr);
  if (args.size() != 1 || args.first().isEmpty()) {
    err << "usage: vornctl [--install DIR] transfer <catalog>|--all\n";
    return 2;
  }
  const bool all = args.first() == u"--all";
  const QString catalog = all ? QString() : args.first();
  if (const int refused = checkTransfer(all, catalog, install)) return refused;
  AgentCore core(install, {{}, false, false});
  return transferWith(core, all, catalog);
}
