#include "platform/connectionstring.h"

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
  ConnectionSpec link;
  const QString p = provider.toLower();
  if (p.startsWith(u"microsoft.jet.oledb") || p == u"sqlite" || p == u"qsqlite") {
    link.driver = QStringLiteral("QSQLITE");
    link.localStore = p.startsWith(u"microsoft.jet.oledb");
    link.databaseName = valueOf(pairs, {"Data Source", "Database"});
    if (link.databaseName.isEmpty()) {
      setError(error, QStringLiteral("The connection string names no Data Source file: %1").arg(masked(text)));
      return std::nullopt;
    }
    link.databaseName.replace(u'\\', u'/');
    return link;
  }
  if (p == u"msdasql" || p == u"odbc" || p == u"qodbc") {
    link.driver = QStringLiteral("QODBC");
    // The driver manager takes the rest of the string as it is.
    QStringList rest;
    for (const Pair& pr : pairs)
      if (pr.key.compare(u"Provider", Qt::CaseInsensitive) != 0) rest << pr.key + u'=' + pr.value;
    link.databaseName = rest.join(u';');
    if (link.databaseName.isEmpty()) {
      setError(error, QStringLiteral("The ODBC connection string names no data source: %1").arg(masked(text)));
      return std::nullopt;
    }
    return link;
  }
  if (p == u"postgresql" || p == u"postgres" || p == u"qpsql" || p == u"pgsql")
    link.driver = QStringLiteral("QPSQL");
  else if (p == u"mysql" || p == u"qmysql" || p == u"mariadb")
    link.driver = QStringLiteral("QMYSQL");
  else {
    setError(error, QStringLiteral("Unknown Provider \"%1\"; use SQLite, PostgreSQL, MySQL, MSDASQL (ODBC) "
                                   "or Microsoft.Jet.OLEDB.4.0")
                        .arg(provider));
    return std::nullopt;
  }
  link.host = valueOf(pairs, {"Server", "Host", "Data Source", "Address"});
  const QString port = valueOf(pairs, {"Port"});
  if (!port.isEmpty()) {
    bool ok = false;
    link.port = port.toInt(&ok);
    if (!ok || link.port <= 0 || link.port > 65535) {
      setError(error, QStringLiteral("The Port \"%1\" is not a port number").arg(port));
      return std::nullopt;
    }
  }
  link.databaseName = valueOf(pairs, {"Database", "Initial Catalog"});
  link.user = valueOf(pairs, {"User ID", "UID", "User"});
  link.password = valueOf(pairs, {"Password", "PWD"});
  if (link.databaseName.isEmpty()) {
    setError(error, QStringLiteral("The connection string names no Database: %1").arg(masked(text)));
    return std::nullopt;
  }
  if (hasKey(pairs, "Options")) link.options = valueOf(pairs, {"Options"});
  return link;
}

QSqlDatabase ConnectionString::open(const QString& text, const QString& connectionName, QString* error) {
  const auto link = parse(text, error);
  if (!link) return {};
  return open(*link, connectionName, error);
}

QSqlDatabase ConnectionString::open(const ConnectionSpec& link, const QString& connectionName, QString* error) {
  if (!QSqlDatabase::isDriverAvailable(link.driver)) {
    setError(error, QStringLiteral("The database driver %1 is not installed").arg(link.driver));
    return {};
  }
  if (QSqlDatabase::contains(connectionName)) QSqlDatabase::removeDatabase(connectionName);
  QSqlDatabase db = QSqlDatabase::addDatabase(link.driver, connectionName);
  db.setDatabaseName(link.databaseName);
  if (!link.host.isEmpty()) db.setHostName(link.host);
  if (link.port > 0) db.setPort(link.port);
  if (!link.user.isEmpty()) db.setUserName(link.user);
  if (!link.password.isEmpty()) db.setPassword(link.password);
  QString options = link.options;
  if (link.driver == u"QSQLITE") {
    if (link.localStore && !QFileInfo::exists(link.databaseName)) {
      // SQLite would create an empty file; a missing store is an error the user must see.
      setError(error, QStringLiteral("The store %1 does not exist").arg(link.databaseName));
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
    if (!link.password.isEmpty()) msg.replace(link.password, QStringLiteral("******"));
    setError(error, QStringLiteral("Cannot open the database: %1").arg(msg));
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    return {};
  }
  if (link.driver == u"QSQLITE") {
    QSqlQuery q(db);
    if (link.localStore) q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(kLocalStoreBusyTimeoutMs));
  }
  return db;
}
