// Connection strings: parse, mask and scrub any text. A message made from the string (the
// string itself, the ODBC string built from it, the host, database and user a driver may
// repeat, a parse error) must not show any four characters of a password the parser reads.

#include "fuzz/fuzzcheck.h"
#include "platform/connectionstring.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

// Words the messages are made of themselves (and the prefixes used below); a piece of a
// password that is also one of them proves nothing.
const QString kMessageWords = QStringLiteral(
    "could not connect: host \"\", database \"\", user \"\" "
    "The connection string does not parse: the at character is never closed text follows the closing "
    "of the data link file names another data link file Cannot read the data link file: holds no connection string "
    "is not a data link file No such file or directory "
    "The connection string names no Provider Unknown Provider \"\"; use SQLite, PostgreSQL, MySQL, MSDASQL (ODBC) "
    "or Microsoft.Jet.OLEDB.4.0 names no Data Source file The ODBC connection string names no data source "
    "The Port \"\" is not a port number names no Database ****** "
    "(a connection string that does not parse; not shown)");

// Characters the messages put between the string's own parts.
bool isJoint(QChar c) {
  return c.isSpace() || c == u';' || c == u'=' || c == u'"' || c == u'\'' || c == u'{' || c == u'}';
}

void checkHidden(const QString& message, const ConnectionString::Reading& reading, const char* what,
                 bool digitsMayShow) {
  QString open = kMessageWords;
  for (const QString& s : reading.keys)
    open += u'\n' + s;
  for (const QString& s : reading.values)
    open += u'\n' + s;
  for (const QString& password : reading.passwords) {
    for (int i = 0; i + 4 <= password.size(); ++i) {
      const QString piece = password.mid(i, 4);
      bool joint = false;
      bool digits = true;
      for (const QChar c : piece) {
        joint = joint || isJoint(c);
        digits = digits && c.isDigit();
      }
      if (joint || (digits && digitsMayShow) || open.contains(piece)) continue;
      fuzzCheck(!message.contains(piece), what,
                QStringLiteral("piece \"%1\" of a password shows in: %2").arg(piece, message));
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const ConnectionString::Reading reading = ConnectionString::read(text);

  QString error;
  const auto link = ConnectionString::parse(text, &error);
  checkHidden(error, reading, "a parse error shows a password", true);
  const QString masked = ConnectionString::masked(text);
  checkHidden(masked, reading, "masked() shows a password", false);
  checkHidden(ConnectionString::scrubbed(QStringLiteral("could not connect: ") + text, text), reading,
              "a message repeating the string shows a password", false);
  if (link) {
    const QString said =
        QStringLiteral("host \"%1\", database \"%2\", user \"%3\"").arg(link->host, link->databaseName, link->user);
    checkHidden(ConnectionString::scrubbed(said, text), reading, "a message repeating the parts shows a password",
                false);
    // (A data link file's string is not the text's own.)
    if (!link->password.isEmpty() && !text.contains(QStringLiteral("file name"), Qt::CaseInsensitive))
      fuzzCheck(reading.passwords.contains(link->password), "the password given to the driver is not read as one",
                link->password);
  }
  // A string that masks to a string that parses keeps every key.
  if (reading.parses) {
    const ConnectionString::Reading again = ConnectionString::read(masked);
    fuzzCheck(again.parses, "masked() of a string that parses does not parse", masked);
  }
  return 0;
}
