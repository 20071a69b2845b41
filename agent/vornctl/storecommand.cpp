/*
 * Parses the vornctl store subcommands and runs them through StoreMigration. migrate copies the
 * store from one location to another, by default from the one the install's settings name, and
 * reports progress per table on stderr. check lists on stdout the problems StoreMigration reports
 * and ends with a count. Both follow one exit code scheme: 2 for bad usage, 1 for a failure or for
 * problems found, 0 otherwise.
 */
#include "agent/vornctl/commands.h"

#include "platform/connectionstring.h"
#include "shared/storesettings.h"
#include "store/storemigration.h"

#include <QTextStream>

namespace {

void usage(QTextStream& err) {
  err << "usage: vornctl [--install DIR] store migrate --to CONNECTION\n"
         "       vornctl [--install DIR] store migrate --from CONNECTION --to FILE\n"
         "       vornctl [--install DIR] store check\n";
}

// A store as a message shows it: a file by its path, a connection string without its secrets.
QString shown(const QString& location) {
  // A location with '=' is taken as a connection string; anything else, such as a path, is shown
  // as given.
  return location.contains(u'=') ? ConnectionString::masked(location) : location;
}

int migrate(QStringList args, const InstallPaths& install, QTextStream& err) {
  QString from;
  QString to;
  // Options come in pairs in any order, so "--to B --from A" works, and a repeated option keeps
  // its last value.
  while (!args.isEmpty()) {
    const QString option = args.takeFirst();
    // An empty list right after taking the option means the option has no value after it.
    if (args.isEmpty() || (option != u"--from" && option != u"--to")) {
      usage(err);
      return 2;
    }
    (option == u"--from" ? from : to) = args.takeFirst();
  }
  // "--from A" alone is refused, since there is nowhere to copy to.
  if (to.isEmpty()) {
    usage(err);
    return 2;
  }
  // Without --from, the store the install uses now.
  if (from.isEmpty()) from = StoreSettings(install).storeLocation();
  StoreMigration::Report report;
  QString error;
  const bool ok = StoreMigration::migrate(from, to, &report, &error, [&](const QString& table, qint64 rows) {
    // An empty table name marks the end of the row copy, and rows is then the total. The flush
    // makes each line appear while the copy is still running.
    if (table.isEmpty())
      err << "vornctl: " << rows << " rows copied; making the counts and the title index\n";
    else
      err << "vornctl: " << table << ": " << rows << " rows\n";
    err.flush();
  });
  if (!ok) {
    // The error is scrubbed against both locations, joined with ';', since it may quote either of
    // them.
    err << "vornctl: the store was not moved: " << ConnectionString::scrubbed(error, from + u';' + to) << "\n";
    return 1;
  }
  err << "vornctl: the store " << shown(from) << " was copied to " << shown(to) << ": " << report.tables.size()
      << " tables, " << report.rows << " rows. Name it in Configuration/" << StoreSettings::kFileName
      << " ([Store] Connection) for the programs to use it.\n";
  return 0;
}

int check(const InstallPaths& install, QTextStream& out, QTextStream& err) {
  const QString location = StoreSettings(install).storeLocation();
  StoreMigration::CheckReport report;
  QString error;
  if (!StoreMigration::check(location, &report, &error)) {
    err << "vornctl: the store cannot be checked: " << ConnectionString::scrubbed(error, location) << "\n";
    return 1;
  }
  for (const QString& problem : report.problems)
    out << problem << "\n";
  // The note goes to stderr, so stdout holds only the problems and the summary line.
  if (!report.note.isEmpty()) err << "vornctl: " << report.note << "\n";
  out << report.tables.size() << " catalog tables checked, "
      << (report.problems.isEmpty() ? QStringLiteral("all right")
                                    : QStringLiteral("%1 faults").arg(report.problems.size()))
      << "\n";
  // Found problems give exit code 1, so a script can tell a faulty store from a sound one.
  return report.problems.isEmpty() ? 0 : 1;
}

} // namespace

// vornctl store migrate | check: moves the store between a file and a PostgreSQL server, or
// compares its kept counts and title index with its rows.
int runStore(const QStringList& args, const InstallPaths& install) {
  QTextStream err(stderr);
  QTextStream out(stdout);
  if (args.isEmpty()) {
    usage(err);
    return 2;
  }
  if (args.first() == u"migrate") return migrate(args.mid(1), install, err);
  // "check" followed by extra arguments falls through to the usage text.
  if (args.first() == u"check" && args.size() == 1) return check(install, out, err);
  usage(err);
  return 2;
}
