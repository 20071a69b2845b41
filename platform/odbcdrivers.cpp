/*
 * Lists the ODBC drivers by reading the driver manager's ini files as plain text. files() names
 * the files, readDrivers() turns each into named sections with their Driver= value, and
 * installed() and forSqlServer() work over the sections of all files joined in file order. Nothing
 * is cached: each call reads the files again, and a file that cannot be opened adds no drivers.
 */
#include "platform/odbcdrivers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

struct Driver {
  QString name;
  QString library; // the Driver= line
};

QList<Driver> readDrivers(const QString& path) {
  QList<Driver> drivers;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return drivers;
  // A configuration file is a few lines; a huge one named by mistake is read only so far.
  const QStringList lines = QString::fromUtf8(f.read(1024 * 1024)).split(u'\n');
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    // Every header opens an entry, [ODBC] and [] a nameless one, so their Driver= lines land there
    // and not on the driver before; nameless entries are dropped at the end.
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      const QString name = line.mid(1, line.size() - 2).trimmed();
      // [ODBC] holds the driver manager's own settings, not a driver.
      if (!name.isEmpty() && name.compare(u"ODBC", Qt::CaseInsensitive) != 0)
        drivers.append({name, {}});
      else
        drivers.append({QString(), {}});
      continue;
    }
    const int eq = line.indexOf(u'=');
    // A Driver line before any section is ignored; a second one in the same section replaces the
    // first.
    if (eq > 0 && !drivers.isEmpty() && line.left(eq).trimmed().compare(u"Driver", Qt::CaseInsensitive) == 0)
      drivers.last().library = line.mid(eq + 1).trimmed();
  }
  drivers.removeIf([](const Driver& d) { return d.name.isEmpty(); });
  return drivers;
}

QList<Driver> allDrivers() {
  QList<Driver> all;
  for (const QString& file : OdbcDrivers::files())
    all += readDrivers(file);
  return all;
}

} // namespace

QStringList OdbcDrivers::files() {
  const QString dir =
      qEnvironmentVariableIsEmpty("ODBCSYSINI") ? QStringLiteral("/etc") : qEnvironmentVariable("ODBCSYSINI");
  const QString name =
      qEnvironmentVariableIsEmpty("ODBCINSTINI") ? QStringLiteral("odbcinst.ini") : qEnvironmentVariable("ODBCINSTINI");
  return {QDir(dir).filePath(name), QDir::homePath() + QStringLiteral("/.odbcinst.ini")};
}

QStringList OdbcDrivers::installed() {
  QStringList names;
  for (const Driver& d : allDrivers())
    names << d.name;
  return names;
}

QString OdbcDrivers::forSqlServer() {
  // The first run of digits is the version: "ODBC Driver 18 for SQL Server" gives 18 and a name
  // without digits 0. Only a strictly larger version replaces the best, so of equal ones the
  // earlier file entry wins; the first TDS driver is only the fallback.
  static const QRegularExpression number(QStringLiteral("(\\d+)"));
  QString best;
  int bestVersion = -1;
  QString tds;
  for (const Driver& d : allDrivers()) {
    if (d.name.contains(QStringLiteral("SQL Server"), Qt::CaseInsensitive)) {
      const auto m = number.match(d.name);
      const int version = m.hasMatch() ? m.captured(1).toInt() : 0;
      if (version > bestVersion) {
        best = d.name;
        bestVersion = version;
      }
    } else if (tds.isEmpty() && (d.name.contains(QStringLiteral("TDS"), Qt::CaseInsensitive) ||
                                 d.library.contains(QStringLiteral("tdsodbc"), Qt::CaseInsensitive))) {
      tds = d.name;
    }
  }
  return best.isEmpty() ? tds : best;
}
