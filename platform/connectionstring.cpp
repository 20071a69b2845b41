#include "connectionstring.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

namespace {

struct Pair {
  QString key;
  QString value;
};

// Splits "a=b;c='d;e'" into pairs. Values may be quoted with ' or " (a doubled quote
// inside stands for one), or braced as ODBC writes them.
QList<Pair> splitPairs(const QString& text) {
  QList<Pair> pairs;
  int i = 0;
  const int n = text.size();
  while (i < n) {
    while (i < n && (text[i].isSpace() || text[i] == u';'))
      ++i;
    if (i >= n) break;
    int eq = text.indexOf(u'=', i);
    int semi = text.indexOf(u';', i);
    if (eq < 0 || (semi >= 0 && semi < eq)) {
      // A key without a value.
      const int end = semi < 0 ? n : semi;
      pairs.append({text.mid(i, end - i).trimmed(), QString()});
      i = end + 1;
      continue;
    }
    Pair p;
    p.key = text.mid(i, eq - i).trimmed();
    i = eq + 1;
    while (i < n && text[i].isSpace() && text[i] != u';')
      ++i;
    if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
      const QChar q = text[i++];
      QString v;
      while (i < n) {
        if (text[i] == q) {
          if (i + 1 < n && text[i + 1] == q) {
            v += q;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v += text[i++];
      }
      p.value = v;
      while (i < n && text[i] != u';')
        ++i;
    } else if (i < n && text[i] == u'{') {
      const int close = text.indexOf(u'}', i);
      const int end = close < 0 ? n : close;
      p.value = text.mid(i + 1, end - i - 1);
      i = end + 1;
      while (i < n && text[i] != u';')
        ++i;
    } else {
      const int end = text.indexOf(u';', i);
      p.value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
      i = end < 0 ? n : end;
    }
    pairs.append(p);
  }
  return pairs;
}

bool isPasswordKey(const QString& key) {
  const QString k = key.trimmed().toLower();
  return k == u"password" || k == u"pwd" || k == u"jet oledb:database password";
}

QString valueOf(const QList<Pair>& pairs, std::initializer_list<const char*> keys) {
  for (const Pair& p : pairs)
    for (const char* k : keys)
      if (p.key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return p.value;
  return {};
}

bool hasKey(const QList<Pair>& pairs, const char* key) {
  for (const Pair& p : pairs)
    if (p.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return true;
  return false;
}

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// A data link file: an "[oledb]" header, comment lines, then the connection string.
std::optional<QString> readDataLink(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    setError(error, QStringLiteral("Cannot read the data link file %1: %2").arg(path, f.errorString()));
    return std::nullopt;
  }
  const QByteArray bytes = f.readAll();
  QString text;
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    auto dec = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    text = dec.decode(bytes.mid(2));
  } else {
    text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
  }
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'[')) continue;
    return line;
  }
  setError(error, QStringLiteral("The data link file %1 holds no connection string").arg(path));
  return std::nullopt;
}

} // namespace

QString ConnectionString::masked(const QString& text) {
  const QList<Pair> pairs = splitPairs(text);
  bool any = false;
  for (const Pair& p : pairs)
    if (isPasswordKey(p.key)) any = true;
  if (!any) return text;
  QStringList out;
  for (const Pair& p : pairs) {
    if (isPasswordKey(p.key))
      out << p.key + QStringLiteral("=******");
    else if (p.value.contains(u';'))
      out << p.key + QStringLiteral("=\"") + QString(p.value).replace(u'"', QStringLiteral("\"\"")) + u'"';
    else
      out << p.key + u'=' + p.value;
  }
  return out.join(u';');
}

QString ConnectionString::forLocalStore(const QString& path) {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
         QStringLiteral(";Persist Security Info=False");
}

std::optional<ConnectionSpec> ConnectionString::parse(const QString& text, QString* error) {
  QList<Pair> pairs = splitPairs(text);
  const QString udl = valueOf(pairs, {"File Name"});
  if (!udl.isEmpty()) {
    const auto inner = readDataLink(udl, error);
    if (!inner) return std::nullopt;
    pairs = splitPairs(*inner);
    if (!valueOf(pairs, {"File Name"}).isEmpty()) {
      setError(error, QStringLiteral("The data link file %1 names another data link file").arg(udl));
      return std::nullopt;
    }
  }
  const QString provider = valueOf(pairs, {"Provider"}).trimmed();
  if (provider.isEmpty()) {
    setError(error, QStringLiteral("The connection string names no Provider: %1").arg(masked(text)));
    return std::nullopt;
  }
  ConnectionSpec spec;
  const QString p = provider.toLower();
  if (p.startsWith(u"microsoft.jet.oledb") || p == u"sqlite" || p == u"qsqlite") {
    spec.driver = QStringLiteral("QSQLITE");
    spec.localStore = p.startsWith(u"microsoft.jet.oledb");
    spec.databaseName = valueOf(pairs, {"Data Source", "Database"});
    if (spec.databaseName.isEmpty()) {
      setError(error, QStringLiteral("The connection string names no Data Source file: %1").arg(masked(text)));
      return std::nullopt;
    }
    spec.databaseName.replace(u'\\', u'/');
    return spec;
  }
  if (p == u"msdasql" || p == u"odbc" || p == u"qodbc") {
    spec.driver = QStringLiteral("QODBC");
    // The driver manager takes the rest of the string as it is.
    QStringList rest;
    for (const Pair& pr : pairs)
      if (pr.key.compare(u"Provider", Qt::CaseInsensitive) != 0) rest << pr.key + u'=' + pr.value;
    spec.databaseName = rest.join(u';');
    if (spec.databaseName.isEmpty()) {
      setError(error, QStringLiteral("The ODBC connection string names no data source: %1").arg(masked(text)));
      return std::nullopt;
    }
    return spec;
  }
  if (p == u"postgresql" || p == u"postgres" || p == u"qpsql" || p == u"pgsql")
    spec.driver = QStringLiteral("QPSQL");
  else if (p == u"mysql" || p == u"qmysql" || p == u"mariadb")
    spec.driver = QStringLiteral("QMYSQL");
  else {
    setError(error, QStringLiteral("Unknown Provider \"%1\"; use SQLite, PostgreSQL, MySQL, MSDASQL (ODBC) "
                                   "or Microsoft.Jet.OLEDB.4.0")
                        .arg(provider));
    return std::nullopt;
  }
  spec.host = valueOf(pairs, {"Server", "Host", "Data Source", "Address"});
  const QString port = valueOf(pairs, {"Port"});
  if (!port.isEmpty()) {
    bool ok = false;
    spec.port = port.toInt(&ok);
    if (!ok || spec.port <= 0 || spec.port > 65535) {
      setError(error, QStringLiteral("The Port \"%1\" is not a port number").arg(port));
      return std::nullopt;
    }
  }
  spec.databaseName = valueOf(pairs, {"Database", "Initial Catalog"});
  spec.user = valueOf(pairs, {"User ID", "UID", "User"});
  spec.password = valueOf(pairs, {"Password", "PWD"});
  if (spec.databaseName.isEmpty()) {
    setError(error, QStringLiteral("The connection string names no Database: %1").arg(masked(text)));
    return std::nullopt;
  }
  if (hasKey(pairs, "Options")) spec.options = valueOf(pairs, {"Options"});
  return spec;
}

QSqlDatabase ConnectionString::open(const QString& text, const QString& connectionName, QString* error) {
  const auto spec = parse(text, error);
  if (!spec) return {};
  return open(*spec, connectionName, error);
}

QSqlDatabase ConnectionString::open(const ConnectionSpec& spec, const QString& connectionName, QString* error) {
  if (!QSqlDatabase::isDriverAvailable(spec.driver)) {
    setError(error, QStringLiteral("The database driver %1 is not installed").arg(spec.driver));
    return {};
  }
  if (QSqlDatabase::contains(connectionName)) QSqlDatabase::removeDatabase(connectionName);
  QSqlDatabase db = QSqlDatabase::addDatabase(spec.driver, connectionName);
  db.setDatabaseName(spec.databaseName);
  if (!spec.host.isEmpty()) db.setHostName(spec.host);
  if (spec.port > 0) db.setPort(spec.port);
  if (!spec.user.isEmpty()) db.setUserName(spec.user);
  if (!spec.password.isEmpty()) db.setPassword(spec.password);
  QString options = spec.options;
  if (spec.driver == u"QSQLITE") {
    if (spec.localStore && !QFileInfo::exists(spec.databaseName)) {
      // SQLite would create an empty file; a missing store is an error the user must see.
      setError(error, QStringLiteral("The store %1 does not exist").arg(spec.databaseName));
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(connectionName);
      return {};
    }
    if (!options.isEmpty()) options += u';';
    options += QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLocalStoreBusyTimeoutMs);
  }
  if (!options.isEmpty()) db.setConnectOptions(options);
  if (!db.open()) {
    // Driver messages may echo the user name but never the password we hold.
    QString msg = db.lastError().text();
    if (!spec.password.isEmpty()) msg.replace(spec.password, QStringLiteral("******"));
    setError(error, QStringLiteral("Cannot open the database: %1").arg(msg));
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    return {};
  }
  if (spec.driver == u"QSQLITE") {
    QSqlQuery q(db);
    if (spec.localStore) q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(kLocalStoreBusyTimeoutMs));
  }
  return db;
}
