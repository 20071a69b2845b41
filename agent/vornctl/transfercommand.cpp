#include "agent/vornctl/commands.h"

#include "agent/shell/agentcore.h"
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transfertexts.h"
#include "shared/catalogfile.h"
#include "shared/connectionlist.h"
#include "shared/dataconfolder.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

namespace {

struct ConnectionCount {
  int inserted = 0;
  int failed = 0;
  int pending = 0;
};

} // namespace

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
  if (!QFileInfo::exists(install.store())) {
    err << "vornctl: the local store " << install.store() << " does not exist\n";
    return 1;
  }
  return 0;
}

// Runs the agent's transfer command and waits for its end. Progress and error-log lines go
// to stderr; the records inserted, failed and still pending per connection go to stdout.
// 1 when a record failed, a connection or table could not be used, or the command stopped.
int transferWith(AgentCore& core, bool all, const QString& catalog) {
  QTextStream err(stderr);
  QTextStream out(stdout);
  TransferCommand& command = *core.transfer();
  TransferTexts texts(&command);
  QStringList order; // connections in the order first seen
  QMap<QString, ConnectionCount> counts;
  auto count = [&](const QString& connection) -> ConnectionCount& {
    if (!counts.contains(connection)) order << connection;
    return counts[connection];
  };
  bool failed = false;
  int maximum = 0;

  // The reports of this command only: the connections go with this function.
  QObject context;
  QObject::connect(&command, &TransferCommand::tableStarted, &context,
                   [&](const QString& connection, const QString& table, const QString& cat) {
                     err << "[" << connection << "] " << table << " <- " << cat << "\n";
                     err.flush();
                   });
  QObject::connect(&command, &TransferCommand::rowsSelected, &context, [&](int count) { maximum = count; });
  QObject::connect(&command, &TransferCommand::rowInserted, &context, [&](const QString& cat, int index, int count) {
    // The first, every 100th and the last row: a long transfer shows it is moving without
    // flooding the terminal.
    if (index % 100 != 0 && index != maximum - 1) return;
    err << "  " << TransferTexts::progressLine1(cat).simplified() << " " << TransferTexts::progressLine2(index, count)
        << "\n";
    err.flush();
  });
  QObject::connect(&command, &TransferCommand::tableFinished, &context,
                   [&](const QString& connection, const QString&, int inserted, int rowsFailed, bool) {
                     ConnectionCount& c = count(connection);
                     c.inserted += inserted;
                     c.failed += rowsFailed;
                     if (rowsFailed > 0) failed = true;
                   });
  QObject::connect(
      &command, &TransferCommand::tableLeftPending, &context,
      [&](const QString& connection, const QString&, int pending) { count(connection).pending += pending; });
  QObject::connect(&command, &TransferCommand::connectionUnusable, &context, [&] { failed = true; });
  QObject::connect(&command, &TransferCommand::tableUnusable, &context, [&] { failed = true; });
  QObject::connect(&command, &TransferCommand::connectionNameUnusable, &context, [&] { failed = true; });
  QObject::connect(&texts, &TransferTexts::errorLine, &context, [&](const QString& line) {
    err << line << "\n";
    err.flush();
  });
  QObject::connect(&texts, &TransferTexts::messageRaised, &context, [&](const QString& message) {
    err << "vornctl: " << message << "\n";
    failed = true;
  });
  QObject::connect(&command, &TransferCommand::commandFailed, &context, [&](const QString& message) {
    err << "vornctl: the transfer stopped: " << message << "\n";
    failed = true;
  });

  // The transfer runs on its worker thread; its reports arrive here while this waits.
  QEventLoop loop;
  QObject::connect(&command, &TransferCommand::commandFinished, &loop, &QEventLoop::quit);
  if (all)
    core.execute({AgentCommand::Kind::TransferAll, {}, {}});
  else
    core.execute({AgentCommand::Kind::TransferCatalog, catalog, {}});
  if (command.isRunning()) loop.exec();

  ConnectionCount total;
  auto line = [&](const QString& name, const ConnectionCount& c) {
    out << name << "\tinserted " << c.inserted << "\tfailed " << c.failed << "\tpending " << c.pending << "\n";
  };
  for (const QString& connection : order) {
    const ConnectionCount& c = counts[connection];
    line(connection, c);
    total.inserted += c.inserted;
    total.failed += c.failed;
    total.pending += c.pending;
  }
  line(QStringLiteral("total"), total);
  out.flush();
  return failed ? 1 : 0;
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
