#include "platform/connectionstring.h"

#include "platform/odbcdrivers.h"
#include "platform/sqldialect.h"
#include "platform/windowspath.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <algorithm>

namespace {

struct Pair {
  QString key;
  QString value; // null for a piece without "="
  int keyStart = 0;
  int keyEnd = 0; // one past the key (or the whole piece, for a piece without "=")
  // For each character of value, where it is written in the text: its first position and one
  // past its last (a quote written doubled takes two characters).
  QList<int> from;
  QList<int> to;
};

// The start and end of text[a, b) without blanks at either end.
std::pair<int, int> trimmedSpan(const QString& text, int a, int b) {
  while (a < b && text[a].isSpace())
    ++a;
  while (b > a && text[b - 1].isSpace())
    --b;
  return {a, b};
}

// Splits "a=b;c='d;e'" into pairs. Values may be quoted with ' or " (a doubled quote inside
// stands for one), or braced as ODBC writes them ("}}" inside stands for "}"). A quote or
// brace that is never closed, or text after a closing one, makes the string one that does
// not parse: *error then says where, without any of the string's text.
QList<Pair> splitPairs(const QString& text, QString* error = nullptr) {
  QList<Pair> pairs;
  auto fail = [&](const QString& why) {
    if (error && error->isEmpty()) *error = why;
  };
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
      Pair p;
      std::tie(p.keyStart, p.keyEnd) = trimmedSpan(text, i, end);
      p.key = text.mid(p.keyStart, p.keyEnd - p.keyStart);
      pairs.append(p);
      i = end + 1;
      continue;
    }
    Pair p;
    std::tie(p.keyStart, p.keyEnd) = trimmedSpan(text, i, eq);
    p.key = text.mid(p.keyStart, p.keyEnd - p.keyStart);
    i = eq + 1;
    while (i < n && text[i].isSpace() && text[i] != u';')
      ++i;
    if (i < n && (text[i] == u'"' || text[i] == u'\'' || text[i] == u'{')) {
      const int opened = i;
      const QChar open = text[i++];
      const QChar close = open == u'{' ? u'}' : open;
      QString v = QStringLiteral(""); // a quoted empty value is empty, not missing
      bool closed = false;
      while (i < n) {
        if (text[i] == close) {
          if (i + 1 < n && text[i + 1] == close) {
            v += close;
            p.from << i;
            p.to << i + 2;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        p.from << i;
        p.to << i + 1;
        v += text[i++];
      }
      if (!closed) fail(QStringLiteral("the %1 at character %2 is never closed").arg(QString(open)).arg(opened + 1));
      p.value = v;
      const int rest = i;
      while (i < n && text[i] != u';')
        ++i;
      if (!text.mid(rest, i - rest).trimmed().isEmpty())
        fail(QStringLiteral("text follows the closing %1 at character %2").arg(QString(close)).arg(rest));
    } else {
      const int end = text.indexOf(u';', i);
      const auto [a, b] = trimmedSpan(text, i, end < 0 ? n : end);
      p.value = text.mid(a, b - a);
      if (p.value.isNull()) p.value = QStringLiteral("");
      for (int k = a; k < b; ++k) {
        p.from << k;
        p.to << k + 1;
      }
      i = end < 0 ? n : end;
    }
    pairs.append(p);
  }
  return pairs;
}

// A key that may hold a secret: any spelling near "password" or "pwd" in any case, with or
// without blanks and signs, and other words for a secret. Masking a key that holds none
// costs nothing; showing one that does is what must never happen.
bool isPasswordKey(const QString& key) {
  QString k;
  for (const QChar c : key.toLower())
    if (c.isLetterOrNumber()) k += c;
  static const char* const parts[] = {"pas",  "pw",   "ssw",  "wor", "secret", "token", "key",  "cred",
                                      "auth", "kenn", "mima", "mdp", "sifre",  "haslo", "parol"};
  for (const char* part : parts)
    if (k.contains(QLatin1String(part))) return true;
  return k.contains(u'密') || k.contains(QStringLiteral("口令"));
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
  // A data link file is a few lines; a device or a huge file named by mistake is not read.
  constexpr qint64 kMaxDataLinkBytes = 64 * 1024;
  const QFileInfo info(path);
  if (info.exists() && (!info.isFile() || info.size() > kMaxDataLinkBytes)) {
    setError(error, QStringLiteral("The data link file %1 is not a data link file").arg(path));
    return std::nullopt;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    setError(error, QStringLiteral("Cannot read the data link file %1: %2").arg(path, f.errorString()));
    return std::nullopt;
  }
  const QByteArray bytes = f.read(kMaxDataLinkBytes);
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

// Secrets of a string that does not parse. Every "=" of the text, whatever the string's
// shape: the word before it names a key; when that key is password-like, what follows is a
// secret, read as the parser reads a value (to its closing quote or brace, a doubled one
// taken as one, or to the end), and also up to the next ";" or the end.
QStringList secretsOfBrokenString(const QString& text) {
  QStringList found;
  const int n = text.size();
  for (int eq = text.indexOf(u'='); eq >= 0; eq = text.indexOf(u'=', eq + 1)) {
    int start = eq;
    while (start > 0 && !text[start - 1].isSpace() && text[start - 1] != u';' && text[start - 1] != u'{' &&
           text[start - 1] != u'"' && text[start - 1] != u'\'' && text[start - 1] != u'=')
      --start;
    // A key written with blanks ("Pass word") is also read back to the previous separator.
    int wide = eq;
    while (wide > 0 && text[wide - 1] != u';' && text[wide - 1] != u'{' && text[wide - 1] != u'=')
      --wide;
    if (!isPasswordKey(text.mid(start, eq - start)) && !isPasswordKey(text.mid(wide, eq - wide))) continue;
    int i = eq + 1;
    while (i < n && text[i].isSpace())
      ++i;
    int end = text.indexOf(u';', i);
    if (end < 0) end = n;
    if (i < n && (text[i] == u'"' || text[i] == u'\'' || text[i] == u'{')) {
      const QChar close = text[i] == u'{' ? u'}' : text[i];
      QString value;
      int c = i + 1;
      for (; c < n; ++c) {
        if (text[c] == close) {
          if (c + 1 < n && text[c + 1] == close) {
            value += close;
            ++c;
            continue;
          }
          break;
        }
        value += text[c];
      }
      found << value << text.mid(i + 1, c - i - 1) << text.mid(i, c + 1 - i);
    }
    found << text.mid(i, end - i);
  }
  // Pieces without "=" after a password-like key: the rest of a password holding ";", or a
  // password whose "=" was forgotten.
  // Each piece is a secret, and so is the run of them joined (written once, when it ends).
  bool afterSecret = false;
  QString joined;
  bool joinedMore = false;
  for (const QString& piece : text.split(u';')) {
    const int eq = piece.indexOf(u'=');
    if (eq < 0) {
      if (afterSecret) {
        found << piece;
        joined += u';' + piece;
        joinedMore = true;
      }
      afterSecret = afterSecret || isPasswordKey(piece);
      if (afterSecret && joined.isEmpty()) joined = piece;
      continue;
    }
    if (joinedMore) found << joined;
    joinedMore = false;
    afterSecret = isPasswordKey(piece.left(eq));
    joined = afterSecret ? piece.mid(eq + 1).trimmed() : QString();
  }
  if (joinedMore) found << joined;
  return found;
}

// Where a secret is written in one level of a connection string: text[start, end).
struct Span {
  int start;
  int end;
};

// Values nest (Extended Properties="DSN=x;PWD=y" holds a string of its own); deeper than
// this a value that holds "=" is taken as a secret whole.
constexpr int kMaxNesting = 8;

// Reads one level of a connection string into reading, adds where its secrets are written
// to spans (positions in text) and every form of them to found. A value that holds "=" is
// read as a connection string of its own. False when text does not parse.
bool collect(const QString& text, int depth, ConnectionString::Reading& reading, QList<Span>& spans,
             QStringList& found) {
  QString error;
  const QList<Pair> pairs = splitPairs(text, &error);
  if (!error.isEmpty()) return false;
  const qsizetype firstSpan = spans.size();
  bool afterSecret = false; // a password-like key came last: pieces without "=" belong to its value
  int joinedStart = -1;     // where that value begins
  int joinedEnd = -1;       // where the last piece joined to it ends
  auto endRun = [&] {
    // The run of pieces joined is a secret too (written once, when the run ends).
    if (joinedStart >= 0 && joinedEnd > joinedStart) spans << Span{joinedStart, joinedEnd};
    joinedEnd = -1;
  };
  for (const Pair& p : pairs) {
    if (p.value.isNull()) {
      // A piece without "=": the rest of a password that held ";", or a password whose "=" was forgotten.
      if (afterSecret) {
        reading.passwords << p.key;
        found << p.key;
        spans << Span{p.keyStart, p.keyEnd};
        if (joinedStart < 0)
          joinedStart = p.keyStart;
        else
          joinedEnd = p.keyEnd;
      } else {
        reading.keys << p.key;
        if (isPasswordKey(p.key)) {
          afterSecret = true;
          joinedStart = -1;
        }
      }
      continue;
    }
    endRun();
    reading.keys << p.key;
    afterSecret = isPasswordKey(p.key);
    joinedStart = -1;
    const Span whole{p.from.isEmpty() ? p.keyEnd : p.from.first(), p.to.isEmpty() ? p.keyEnd : p.to.last()};
    if (afterSecret) {
      reading.passwords << p.value;
      found << p.value;
      if (!p.value.isEmpty()) {
        spans << whole;
        joinedStart = whole.start;
      }
      continue;
    }
    if (p.value.contains(u'=')) {
      QList<Span> inner;
      const qsizetype before = found.size();
      if (depth < kMaxNesting && collect(p.value, depth + 1, reading, inner, found)) {
        for (const Span& s : inner)
          spans << Span{p.from[s.start], p.to[s.end - 1]};
        if (inner.isEmpty() && found.size() == before) reading.values << p.value;
        continue;
      }
      // A nested string too deep or that does not parse: where its pieces begin is unknown,
      // so when it may name a password all of it is taken as one.
      if (depth >= kMaxNesting || isPasswordKey(p.value)) {
        reading.passwords << p.value;
        found << p.value << secretsOfBrokenString(p.value);
        spans << whole;
        continue;
      }
    }
    reading.values << p.value;
  }
  endRun();
  // Every secret also as this level writes it (quotes doubled, braces).
  for (qsizetype k = firstSpan; k < spans.size(); ++k)
    found << text.mid(spans[k].start, spans[k].end - spans[k].start);
  return true;
}

// The names a message may repeat as keys of the string: the parser's, and for a string that
// does not parse the word before each "=".
QStringList keyNames(const QString& text, const ConnectionString::Reading& reading) {
  QStringList keys = reading.keys;
  for (int eq = text.indexOf(u'='); eq >= 0; eq = text.indexOf(u'=', eq + 1)) {
    int start = eq;
    while (start > 0 && text[start - 1] != u';' && text[start - 1] != u'{' && text[start - 1] != u'"' &&
           text[start - 1] != u'\'' && text[start - 1] != u'=')
      --start;
    keys << text.mid(start, eq - start).trimmed();
  }
  keys.removeAll(QString());
  keys.removeDuplicates();
  return keys;
}

// Hides the secrets of one connection string in messages; made once per string.
class Scrubber {
public:
  explicit Scrubber(const QString& text)
      : m_secrets(ConnectionString::secrets(text)), m_keys(keyNames(text, ConnectionString::read(text))) {}

  QString operator()(const QString& message) const {
    if (m_secrets.isEmpty() || message.isEmpty()) return message;
    const int n = message.size();
    // A key name the message repeats before its "=" stays whole: starring a piece of it would
    // tell which letters the password has.
    QList<bool> keyChar(n, false);
    for (const QString& key : m_keys) {
      for (int at = message.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
           at = message.indexOf(key, at + 1, Qt::CaseInsensitive)) {
        int after = at + key.size();
        while (after < n && message[after].isSpace())
          ++after;
        if (after < n && message[after] == u'=')
          for (int k = at; k < at + key.size(); ++k)
            keyChar[k] = true;
      }
    }
    QList<bool> hidden(n, false);
    for (const QString& secret : m_secrets) {
      for (int at = message.indexOf(secret); at >= 0; at = message.indexOf(secret, at + 1)) {
        bool insideKey = true;
        for (int k = at; k < at + secret.size() && insideKey; ++k)
          insideKey = keyChar[k];
        if (insideKey) continue;
        for (int k = at; k < at + secret.size(); ++k)
          hidden[k] = true;
      }
    }
    QString out;
    out.reserve(n);
    for (int k = 0; k < n; ++k) {
      if (!hidden[k])
        out += message[k];
      else if (k == 0 || !hidden[k - 1])
        out += QStringLiteral("******");
    }
    return out;
  }

private:
  QStringList m_secrets;
  QStringList m_keys;
};

// A masked copy of one level of a string (nested levels are masked too); nothing when a
// nested level that may hold a password does not parse. *hid says whether anything was masked.
// Every value shown is also scrubbed of the secrets of the whole string (scrub): a
// value may hold a password whose ";" was forgotten, or one that another key holds too.
std::optional<QString> maskedLevel(const QString& text, int depth, bool* hid, const Scrubber& scrub) {
  QString error;
  const QList<Pair> pairs = splitPairs(text, &error);
  if (!error.isEmpty()) return std::nullopt;
  QStringList out;
  for (const Pair& p : pairs) {
    if (p.value.isNull()) {
      out << QStringLiteral("******");
      *hid = true;
      continue;
    }
    if (isPasswordKey(p.key)) {
      out << p.key + QStringLiteral("=******");
      *hid = true;
      continue;
    }
    QString value = p.value;
    if (value.contains(u'=')) {
      bool nestedHid = false;
      const auto nested = depth < kMaxNesting ? maskedLevel(value, depth + 1, &nestedHid, scrub) : std::nullopt;
      if (!nested && (depth >= kMaxNesting || isPasswordKey(value))) {
        out << p.key + QStringLiteral("=******");
        *hid = true;
        continue;
      }
      // A nested string that holds no secret is shown as it was written.
      if (nested && nestedHid) {
        value = *nested;
        *hid = true;
      } else {
        value = scrub(value);
      }
    } else {
      value = scrub(value);
    }
    // Quoted where the value would otherwise read differently: a ";" or quote inside, an
    // opening brace, blanks at either end.
    if (value.contains(u';') || value.contains(u'"') || value.contains(u'\'') || value.startsWith(u'{') ||
        value.trimmed().size() != value.size())
      out << p.key + QStringLiteral("=\"") + value.replace(u'"', QStringLiteral("\"\"")) + u'"';
    else
      out << p.key + u'=' + value;
  }
  return out.join(u';');
}

// The provider's name in lower case without its version: "MSDASQL.1" and "MSDASQL" are one
// provider, "Microsoft.Jet.OLEDB.4.0" reads "microsoft.jet.oledb".
QString providerFamily(const QString& provider) {
  static const QRegularExpression version(QStringLiteral("(\\.\\d+)+$"));
  return provider.trimmed().toLower().remove(version);
}

// Keys only the OLE DB layer reads; an ODBC driver would not know them.
bool isOleDbOnlyKey(const QString& key) {
  static const char* const keys[] = {"Persist Security Info",
                                     "Prompt",
                                     "Mode",
                                     "OLE DB Services",
                                     "Locale Identifier",
                                     "Window Handle",
                                     "General Timeout",
                                     "Use Procedure for Prepare",
                                     "Auto Translate",
                                     "Packet Size",
                                     "Use Encryption for Data",
                                     "Tag with column collation when possible",
                                     "Initial File Name",
                                     "Integrated Security",
                                     "Trusted_Connection"};
  for (const char* k : keys)
    if (key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return true;
  return false;
}

enum class FileKind { Missing, Sqlite, Jet, Other };

// What a database file holds, by its first bytes.
FileKind fileKind(const QString& path) {
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return FileKind::Missing;
  const QByteArray head = f.read(32);
  if (head.startsWith(QByteArray("SQLite format 3\0", 16))) return FileKind::Sqlite;
  if (head.mid(4).startsWith("Standard Jet DB") || head.mid(4).startsWith("Standard ACE DB")) return FileKind::Jet;
  return FileKind::Other;
}

bool hasJetSuffix(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == u"mdb" || suffix == u"accdb" || suffix == u"mde" || suffix == u"accde";
}

// SQL Server is reached through the ODBC driver for it that the driver manager knows: the
// string's keys are given the names that driver reads.
std::optional<ConnectionParts> sqlServerLink(const QString& provider, const QList<Pair>& pairs, QString* error) {
  const QString driver = OdbcDrivers::forSqlServer();
  if (driver.isEmpty()) {
    setError(error, QStringLiteral("The Provider \"%1\" reaches SQL Server, which is opened here through an ODBC "
                                   "driver for SQL Server, and none is configured (looked in %2). Install one "
                                   "(Debian's package tdsodbc registers \"FreeTDS\"), or write the connection as "
                                   "Provider=MSDASQL with the ODBC string of a driver that is installed")
                        .arg(provider, OdbcDrivers::files().join(QStringLiteral(", "))));
    return std::nullopt;
  }
  const QString integrated = valueOf(pairs, {"Integrated Security", "Trusted_Connection"}).trimmed().toLower();
  const QString user = valueOf(pairs, {"User ID", "UID", "User"});
  if (!integrated.isEmpty() && integrated != u"false" && integrated != u"no" && user.isEmpty()) {
    setError(error, QStringLiteral("The Provider \"%1\" signs in with the Windows account (Integrated Security), "
                                   "which the server cannot check for a user of this machine: give the server's "
                                   "User ID and Password in the connection string")
                        .arg(provider));
    return std::nullopt;
  }
  if (valueOf(pairs, {"Data Source", "Server", "Address", "Addr", "Network Address"}).isEmpty()) {
    setError(error, QStringLiteral("The Provider \"%1\" names no server (Data Source)").arg(provider));
    return std::nullopt;
  }
  static const std::pair<const char*, const char*> odbcNames[] = {{"Data Source", "SERVER"},
                                                                  {"Server", "SERVER"},
                                                                  {"Address", "SERVER"},
                                                                  {"Addr", "SERVER"},
                                                                  {"Network Address", "SERVER"},
                                                                  {"Initial Catalog", "DATABASE"},
                                                                  {"Database", "DATABASE"},
                                                                  {"User ID", "UID"},
                                                                  {"UID", "UID"},
                                                                  {"User", "UID"},
                                                                  {"Password", "PWD"},
                                                                  {"PWD", "PWD"},
                                                                  {"Application Name", "APP"},
                                                                  {"Workstation ID", "WSID"}};
  QStringList parts{QStringLiteral("DRIVER={") + QString(driver).replace(u'}', QStringLiteral("}}")) + u'}'};
  QSet<QString> given;
  for (const Pair& pr : pairs) {
    if (pr.key.compare(u"Provider", Qt::CaseInsensitive) == 0 || isOleDbOnlyKey(pr.key)) continue;
    if (pr.value.isNull()) {
      parts << pr.key;
      continue;
    }
    QString key = pr.key;
    for (const auto& [oledb, odbc] : odbcNames)
      if (key.compare(QLatin1String(oledb), Qt::CaseInsensitive) == 0) key = QLatin1String(odbc);
    // The first of several names for one thing counts, as the OLE DB layer read it.
    if (given.contains(key.toUpper())) continue;
    given.insert(key.toUpper());
    parts << key + u'=' + ConnectionString::odbcValue(pr.value);
  }
  ConnectionParts link;
  link.driver = odbcDialect().driverName();
  link.databaseName = parts.join(u';');
  return link;
}

} // namespace

ConnectionString::Reading ConnectionString::read(const QString& text) {
  Reading reading;
  QList<Span> spans;
  QStringList found;
  reading.parses = collect(text, 0, reading, spans, found);
  return reading;
}

QString ConnectionString::odbcValue(const QString& value) {
  const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') && !value.contains(u'=') &&
                     value.trimmed().size() == value.size();
  if (plain) return value;
  return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

QString ConnectionString::masked(const QString& text) {
  // A string that does not parse is never shown: where its pieces begin and end is unknown,
  // so any of them may hold the password.
  bool hid = false;
  const auto out = maskedLevel(text, 0, &hid, Scrubber(text));
  if (!out) return QStringLiteral("(a connection string that does not parse; not shown)");
  return *out;
}

QStringList ConnectionString::secrets(const QString& text) {
  Reading reading;
  QList<Span> spans;
  QStringList raw;
  if (!collect(text, 0, reading, spans, raw)) raw = secretsOfBrokenString(text);
  QStringList found;
  QSet<QString> seen;
  auto add = [&](const QString& value) {
    if (!value.isEmpty() && !seen.contains(value)) {
      seen.insert(value);
      found << value;
    }
  };
  for (const QString& s : raw) {
    // As read, as a driver may trim it, as the ODBC string built from it writes it, and in
    // double quotes as masked() writes a value.
    add(s);
    add(s.trimmed());
    add(QString(s).replace(u'}', QStringLiteral("}}")));
    add(QString(s).replace(u'"', QStringLiteral("\"\"")));
    // A file the string names reaches the driver with its backslashes as slashes.
    add(QString(s).replace(u'\\', u'/'));
  }
  std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return found;
}

QString ConnectionString::scrubbed(const QString& message, const QString& text) {
  return Scrubber(text)(message);
}

std::optional<ConnectionParts> ConnectionString::parse(const QString& text, QString* error) {
  auto link = parseShape(text, error);
  // A value a message names (a port, a file) may hold a password typed without its ";".
  if (!link && error) *error = scrubbed(*error, text);
  return link;
}

std::optional<ConnectionParts> ConnectionString::parseShape(const QString& text, QString* error) {
  QString shape;
  QList<Pair> pairs = splitPairs(text, &shape);
  if (!shape.isEmpty()) {
    setError(error, QStringLiteral("The connection string does not parse: %1").arg(shape));
    return std::nullopt;
  }
  const QString udlWritten = valueOf(pairs, {"File Name"});
  if (!udlWritten.isEmpty()) {
    const WindowsPath udlPath = WindowsPath::map(udlWritten);
    const QString udl = udlPath.local;
    const auto inner = readDataLink(udl, error);
    if (!inner) {
      if (error) *error += udlPath.note();
      return std::nullopt;
    }
    pairs = splitPairs(*inner, &shape);
    if (!shape.isEmpty()) {
      setError(error,
               QStringLiteral("The connection string of the data link file %1 does not parse: %2").arg(udl, shape));
      return std::nullopt;
    }
    if (!valueOf(pairs, {"File Name"}).isEmpty()) {
      setError(error, QStringLiteral("The data link file %1 names another data link file").arg(udl));
      return std::nullopt;
    }
  }
  const QString provider = valueOf(pairs, {"Provider"}).trimmed();
  if (provider.isEmpty()) {
    setError(error, QStringLiteral("The connection string names no Provider"));
    return std::nullopt;
  }
  ConnectionParts link;
  const QString p = providerFamily(provider);
  const bool jet = p.startsWith(u"microsoft.jet.oledb") || p.startsWith(u"microsoft.ace.oledb");
  // A Jet file is an SQLite file here, as the suite's own stores are.
  const SqlDialect* dialect = jet ? &sqliteDialect() : SqlDialect::forProvider(p);
  if (dialect && dialect->address() == SqlDialect::Address::File) {
    link.driver = dialect->driverName();
    link.localStore = jet;
    const QString written = valueOf(pairs, {"Data Source", "Database"});
    if (written.isEmpty()) {
      setError(error, QStringLiteral("The connection string names no Data Source file"));
      return std::nullopt;
    }
    const WindowsPath file = WindowsPath::map(written);
    link.databaseName = file.local;
    link.fileNote = file.note();
    const FileKind kind = fileKind(link.databaseName);
    if (kind == FileKind::Jet || (jet && kind != FileKind::Sqlite && hasJetSuffix(link.databaseName))) {
      setError(error, QStringLiteral("The Provider \"%1\" names %2, a Jet database file (.mdb, .accdb): such a file "
                                     "cannot be opened or written on Linux. Copy its tables into an SQLite file or "
                                     "a database server (PostgreSQL, MySQL) and point the connection at that")
                          .arg(provider, link.databaseName));
      return std::nullopt;
    }
    return link;
  }
  if (dialect && dialect->address() == SqlDialect::Address::DriverString) {
    link.driver = dialect->driverName();
    // The driver manager takes the rest of the string, each value quoted as ODBC reads it, so
    // that a password holding ";" stays whole and a nested string stays one value. The keys
    // the data link dialog writes are given their ODBC names ("Data Source" is the DSN); the
    // ones only the OLE DB layer read are left out.
    static const std::pair<const char*, const char*> odbcNames[] = {
        {"Data Source", "DSN"}, {"User ID", "UID"}, {"Password", "PWD"}, {"Initial Catalog", "DATABASE"}};
    QStringList rest;
    for (const Pair& pr : pairs) {
      if (pr.key.compare(u"Provider", Qt::CaseInsensitive) == 0 || isOleDbOnlyKey(pr.key)) continue;
      QString key = pr.key;
      for (const auto& [oledb, odbc] : odbcNames)
        if (!pr.value.isNull() && key.compare(QLatin1String(oledb), Qt::CaseInsensitive) == 0 && !hasKey(pairs, odbc))
          key = QLatin1String(odbc);
      rest << (pr.value.isNull() ? key : key + u'=' + odbcValue(pr.value));
    }
    link.databaseName = rest.join(u';');
    if (link.databaseName.isEmpty()) {
      setError(error, QStringLiteral("The ODBC connection string names no data source"));
      return std::nullopt;
    }
    return link;
  }
  if (p == u"sqloledb" || p.startsWith(u"sqlncli") || p.startsWith(u"msoledbsql"))
    return sqlServerLink(provider, pairs, error);
  if (dialect) {
    link.driver = dialect->driverName();
  } else {
    setError(error, QStringLiteral("Unknown Provider \"%1\": no database driver here stands for it; use SQLite, "
                                   "PostgreSQL, MySQL, MSDASQL (ODBC, for any database with an ODBC driver), "
                                   "SQLOLEDB (SQL Server through ODBC) or Microsoft.Jet.OLEDB.4.0 (an SQLite file)")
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
    setError(error, QStringLiteral("The connection string names no Database"));
    return std::nullopt;
  }
  if (hasKey(pairs, "Options")) link.options = valueOf(pairs, {"Options"});
  return link;
}

QSqlDatabase ConnectionString::open(const QString& text, const QString& connectionName, QString* error) {
  const auto link = parse(text, error);
  if (!link) return {};
  QSqlDatabase db = open(*link, connectionName, error);
  // What the driver says may echo a host or database name that swallowed a password.
  if (!db.isValid() && error) *error = scrubbed(*error, text);
  return db;
}

QSqlDatabase ConnectionString::open(const ConnectionParts& link, const QString& connectionName, QString* error) {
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
  const SqlDialect& dialect = SqlDialect::of(link.driver);
  if (dialect.address() == SqlDialect::Address::File) {
    if ((link.localStore || !link.fileNote.isEmpty()) && !QFileInfo::exists(link.databaseName)) {
      // SQLite would create an empty file; a missing store is an error the user must see. So
      // is a file named by a Windows path, which would otherwise be made under a name such
      // as "C:" in the current folder.
      setError(error, QStringLiteral("The %1 %2 does not exist%3")
                          .arg(link.localStore ? QStringLiteral("store") : QStringLiteral("database file"),
                               link.databaseName, link.fileNote));
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(connectionName);
      return {};
    }
  }
  if (const QString own = dialect.connectOptions(link.localStore); !own.isEmpty())
    options += (options.isEmpty() ? QString() : QStringLiteral(";")) + own;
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
  dialect.prepareOpened(db, link.localStore);
  return db;
}
