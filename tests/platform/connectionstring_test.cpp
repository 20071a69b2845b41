/*
 * Checks ConnectionString, which turns OLE DB style strings (semicolon-separated key=value pairs
 * with a Provider, or File Name pointing at a data link file) into a link that holds a Qt SQL
 * driver, database name, host, port, user and password, and which can open that link. It also
 * checks SqlDialect, which maps provider and driver names to per-database rules. Much of the file
 * proves that a password never shows: not in masked(), not in parse errors, and not in driver
 * messages passed through scrubbed(). WindowsStringTest adds strings written on Windows. Their
 * drive letters map to folders through a DriveMap settings group, and their server providers
 * resolve through the odbcinst.ini of the ODBC driver manager; both are kept in a temporary
 * folder.
 */
#include "platform/connectionstring.h"
#include "platform/sqldialect.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The Jet provider is read as an SQLite file kept locally: the backslash becomes a slash, ".." is
// kept as written, and the pair after Data Source is ignored.
TEST(ConnectionStringTest, JetProviderMeansTheSqliteFile) {
  QString error;
  const auto link = ConnectionString::parse(
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/Vorn/bin/..\\tremcollection.dat;"
                     "Persist Security Info=False"),
      &error);
  ASSERT_TRUE(link) << error.toStdString();
  EXPECT_EQ(link->driver, QStringLiteral("QSQLITE"));
  EXPECT_TRUE(link->localStore);
  EXPECT_EQ(link->databaseName, QStringLiteral("/opt/Vorn/bin/../tremcollection.dat"));
}

TEST(ConnectionStringTest, JetFileOpensInWalMode) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("s.dat"));
  const QString text = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path;
  QString error;
  // Opening a file that does not exist fails with its path in the message, and the file must not
  // be created.
  EXPECT_FALSE(ConnectionString::open(text, "missing", &error).isValid());
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(path));

  // An empty file is accepted; open then makes it a database in WAL mode and sets the busy
  // timeout.
  writeFileBytes(path, {});
  {
    QSqlDatabase db = ConnectionString::open(text, "wal", &error);
    ASSERT_TRUE(db.isOpen()) << error.toStdString();
    EXPECT_TRUE(db.connectOptions().contains(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLocalStoreBusyTimeoutMs)));
    db.close();
  }
  // Removed only after db has gone out of scope, because Qt warns when a connection name is
  // removed while a QSqlDatabase still uses it.
  QSqlDatabase::removeDatabase("wal");
  // The file header's read and write versions say WAL (2).
  const QByteArray header = readFileBytes(path).left(20);
  ASSERT_EQ(header.size(), 20);
  EXPECT_EQ(header[18], 2);
  EXPECT_EQ(header[19], 2);
}

TEST(ConnectionStringTest, MessagesNeverShowThePassword) {
  const QString text = QStringLiteral("Provider=Nope;Server=h;Password=s3cret;User ID=u");
  QString error;
  // "Nope" is not a known provider, so parsing fails, but the error must still say something
  // without showing the password.
  EXPECT_FALSE(ConnectionString::parse(text, &error));
  EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
  EXPECT_FALSE(error.isEmpty());
  // masked() keeps every pair as written and replaces only the password value with six asterisks.
  EXPECT_EQ(ConnectionString::masked(text), QStringLiteral("Provider=Nope;Server=h;Password=******;User ID=u"));
  // "Pwd" is another key for the password and is hidden just the same.
  EXPECT_FALSE(ConnectionString::parse(QStringLiteral("Provider=PostgreSQL;Server=h;Pwd=s3cret"), &error));
  EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
}

// Shapes of strings whose password must never be shown: not by masked(), not in a parse
// error, and not when a message repeats any piece of the string (scrubbed()).
TEST(ConnectionStringTest, NoShapeOfStringShowsItsPassword) {
  // A distinctive password, so that a plain substring search finds any leak.
  const QString pw = QStringLiteral("Pw-9xq-SECRET");
  struct Case {
    const char* name;
    QString text;
    bool parses;
  };
  // The parses flag records the expected verdict: an unclosed brace or quote, text after a closing
  // quote, a bad port or a missing Provider fail, while misspelled or oddly written keys still
  // parse and must be masked anyway. In the forgotten-semicolon cases the password text sits
  // inside another key's value.
  const std::vector<Case> cases = {
      {"unclosed brace before the password",
       "Provider=PostgreSQL;Server={127.0.0.1;Database=d;User ID=u;Password=" + pw, false},
      {"unclosed brace around the password", "Provider=PostgreSQL;Server=h;Database=d;Password={" + pw, false},
      {"unclosed quote before the password", "Provider=PostgreSQL;Server=\"h;Database=d;Pwd=" + pw, false},
      {"unclosed single quote", "Provider=PostgreSQL;Server=h;Database=d;Password='" + pw + ";User ID=u", false},
      {"text after a closing quote", "Provider=PostgreSQL;Server=h;Database=d;Password=\"x\"" + pw, false},
      {"misspelled Passwort", "Provider=PostgreSQL;Server=h;Database=d;Passwort=" + pw, true},
      {"misspelled Pasword", "Provider=PostgreSQL;Server=h;Database=d;Pasword=" + pw, true},
      {"key with a blank", "Provider=PostgreSQL;Server=h;Database=d;Pass word=" + pw, true},
      {"odd case and blanks", "Provider=PostgreSQL;Server=h;Database=d; PassWORD  =  " + pw + " ", true},
      {"Jet database password", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.dat;Jet OLEDB:Database Password=" + pw,
       true},
      {"Chinese key", QStringLiteral("Provider=PostgreSQL;Server=h;Database=d;密码=") + pw, true},
      {"forgotten semicolon", "Provider=PostgreSQL;Server=h Password=" + pw + ";Database=d", true},
      {"forgotten semicolon in the port", "Provider=PostgreSQL;Server=h;Port=5432 Password=" + pw + ";Database=d",
       false},
      {"braced password with a semicolon", "Provider=MSDASQL;DSN=x;PWD={" + pw + ";}}x}", true},
      {"doubled quote inside", "Provider=PostgreSQL;Server=h;Database=d;Password=\"" + pw + "\"\"x\"", true},
      {"bare word after the key", "Provider=PostgreSQL;Server=h;Database=d;Password;" + pw, true},
      {"password without provider", "Data Source=x;Password=" + pw, false},
  };
  // Each case goes through four outlets: masked(), the parse error, a message that repeats the
  // whole string, and, for strings that parse, a message built from the parsed host, database and
  // user.
  for (const Case& c : cases) {
    const QString masked = ConnectionString::masked(c.text);
    EXPECT_FALSE(masked.contains(pw)) << c.name << ": " << masked.toStdString();
    QString error;
    const auto link = ConnectionString::parse(c.text, &error);
    EXPECT_EQ(link.has_value(), c.parses) << c.name << ": " << error.toStdString();
    EXPECT_FALSE(error.contains(pw)) << c.name << ": " << error.toStdString();
    // A driver that repeats the whole string, or the host it was given, says nothing secret either.
    const QString scrubbed = ConnectionString::scrubbed(QStringLiteral("could not connect: ") + c.text, c.text);
    EXPECT_FALSE(scrubbed.contains(pw)) << c.name << ": " << scrubbed.toStdString();
    if (link) {
      const QString host = ConnectionString::scrubbed(
          QStringLiteral("host \"%1\", database \"%2\", user \"%3\"").arg(link->host, link->databaseName, link->user),
          c.text);
      EXPECT_FALSE(host.contains(pw)) << c.name << ": " << host.toStdString();
    }
  }
  // A string that does not parse is not shown at all; one that parses keeps what is no secret.
  EXPECT_FALSE(ConnectionString::masked(cases[0].text).contains(QStringLiteral("127.0.0.1")));
  // A misspelled key is masked as if it were Password, while the other pairs stay as written.
  EXPECT_EQ(ConnectionString::masked(cases[5].text),
            QStringLiteral("Provider=PostgreSQL;Server=h;Database=d;Passwort=******"));
  QString error;
  EXPECT_FALSE(ConnectionString::parse(cases[0].text, &error));
  // The error names the fault (an unclosed brace) without the password after it.
  EXPECT_TRUE(error.contains(QStringLiteral("never closed"))) << error.toStdString();
}

// The pieces of a password a message must not show: every run of four of its characters,
// except those that the messages' own words and the strings' key names hold.
QStringList piecesOf(const QString& password) {
  // Pieces that also occur in these message words or key names cannot be required to be absent,
  // since messages rightly hold them. For example, "tabase" has the pieces "taba", "abas" and
  // "base", all inside "Database", so piecesOf returns none for it, and that case relies on the
  // "******ase" check below.
  const QString words = QStringLiteral("could not connect: [unixODBC] cannot use password refused "
                                       "Provider PostgreSQL MSDASQL Server Database Extended Properties Inner");
  QStringList pieces;
  // A password shorter than four characters has no pieces to check.
  for (int i = 0; i + 4 <= password.size(); ++i)
    if (!words.contains(password.mid(i, 4))) pieces << password.mid(i, 4);
  return pieces;
}

// Passwords written with doubled quotes and braces, holding ";", or nested in a value of their
// own: the parser's reading of the password is what every message hides, whole and in pieces;
// the ODBC string keeps the password in one value; key names stay whole.
TEST(ConnectionStringTest, QuotedAndNestedPasswordsStayHidden) {
  struct Case {
    const char* name;
    QString text;
    QString password; // as the parser reads it
    QString odbc;     // the string the ODBC driver manager gets; empty for other drivers
  };
  // The odbc column shows each value rewritten for ODBC: braces wrap values that need them, and
  // each closing brace inside is doubled. For example, "DSN=x;PWD={N}}e""st;3d}" read from its
  // double quotes becomes the value DSN=x;PWD={N}}e"st;3d}, and wrapping that doubles each "}"
  // again, giving {DSN=x;PWD={N}}}}e"st;3d}}}.
  const std::vector<Case> cases = {
      {"doubled double quote", R"(Provider=PostgreSQL;Server=h;Database=d;Password="ab""cd99")", R"(ab"cd99)", ""},
      {"doubled closing brace", "Provider=PostgreSQL;Server=h;Database=d;Password={Sec}}ret99}", "Sec}ret99", ""},
      {"doubled single quote with a semicolon", "Provider=PostgreSQL;Server=h;Database=d;Pwd='it''s;9Qz'", "it's;9Qz",
       ""},
      {"password before the key it is a piece of", "Provider=PostgreSQL;Password={tabase};Server=h;Database=d",
       "tabase", ""},
      {"braced ODBC password with a semicolon", "Provider=MSDASQL;DSN=x;UID=u;PWD={Sec;ret99}", "Sec;ret99",
       "DSN=x;UID=u;PWD={Sec;ret99}"},
      {"ODBC password with a brace", "Provider=MSDASQL;DSN=x;PWD={a}}b;c9Qz}", "a}b;c9Qz", "DSN=x;PWD={a}}b;c9Qz}"},
      {"quoted ODBC password", R"(Provider=MSDASQL;DSN=x;PWD="q;""w9Zx")", R"(q;"w9Zx)", R"(DSN=x;PWD={q;"w9Zx})"},
      {"password in Extended Properties", R"(Provider=MSDASQL;Extended Properties="DSN=x;UID=u;PWD=Nest3dPw")",
       "Nest3dPw", "Extended Properties={DSN=x;UID=u;PWD=Nest3dPw}"},
      {"quoted password in Extended Properties", R"(Provider=MSDASQL;Extended Properties="DSN=x;PWD={N}}e""st;3d}")",
       R"(N}e"st;3d)", R"(Extended Properties={DSN=x;PWD={N}}}}e"st;3d}}})"},
      {"two levels of nesting", R"(Provider=MSDASQL;DSN=x;Extended Properties="Inner='PWD={Tw}}o;lev''el}'")",
       "Tw}o;lev'el", R"(DSN=x;Extended Properties={Inner='PWD={Tw}}}}o;lev''el}}'})"},
  };
  for (const Case& c : cases) {
    QString error;
    const auto link = ConnectionString::parse(c.text, &error);
    ASSERT_TRUE(link) << c.name << ": " << error.toStdString();
    // For ODBC the password is no separate field; it stays inside the driver string in
    // databaseName, so that string is compared instead.
    if (c.odbc.isEmpty()) {
      EXPECT_EQ(link->password, c.password) << c.name;
    } else {
      EXPECT_EQ(link->databaseName.toStdString(), c.odbc.toStdString()) << c.name;
    }
    // read() lists every password the parser found, including one nested in Extended Properties.
    EXPECT_TRUE(ConnectionString::read(c.text).passwords.contains(c.password)) << c.name;

    // A driver that repeats the string it was given, as written or as built for ODBC.
    const QStringList messages = {
        ConnectionString::masked(c.text),
        ConnectionString::scrubbed(QStringLiteral("could not connect: ") + c.text, c.text),
        ConnectionString::scrubbed(QStringLiteral("[unixODBC] cannot use \"%1\"").arg(link->databaseName), c.text),
        ConnectionString::scrubbed(QStringLiteral("password \"%1\" refused").arg(c.password), c.text),
    };
    for (const QString& message : messages) {
      for (const QString& piece : piecesOf(c.password))
        EXPECT_FALSE(message.contains(piece))
            << c.name << ": \"" << piece.toStdString() << "\" in " << message.toStdString();
      // Key names are left whole.
      EXPECT_FALSE(message.contains(QStringLiteral("******ase"))) << c.name << ": " << message.toStdString();
    }
    // The masked string marks where a password was, and scrubbing leaves a pair that is no secret,
    // such as Database=d, as it was.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("******"))) << c.name;
    if (c.text.contains(QStringLiteral("Database=d")))
      EXPECT_TRUE(messages[1].contains(QStringLiteral("Database=d"))) << c.name << ": " << messages[1].toStdString();
  }
}

TEST(ConnectionStringTest, OdbcValuesAreQuotedOnlyWhereNeeded) {
  // Braces are needed for a ";", "}" or "=" in the value, a leading blank, or a leading "{";
  // closing braces inside are doubled, so "a}b" becomes "{a}}b}" and "{x}" becomes "{{x}}}". An
  // empty value stays empty.
  const std::vector<std::pair<QString, QString>> cases = {
      {"plain", "plain"}, {"", ""},         {"a;b", "{a;b}"},     {"a}b", "{a}}b}"},
      {"{x}", "{{x}}}"},  {"k=v", "{k=v}"}, {" lead", "{ lead}"}, {"a\"b'c", "a\"b'c"}, // quotes mean nothing to ODBC
  };
  for (const auto& [value, written] : cases)
    EXPECT_EQ(ConnectionString::odbcValue(value), written) << value.toStdString();
}

// The masked string reads back as the string did, less its secrets.
TEST(ConnectionStringTest, MaskedStringKeepsItsShape) {
  // "{{x}" is a braced value holding "{x", and " {a;b} " with blanks around the braces holds
  // "a;b"; masked() writes both in double quotes so that reading the masked string gives the same
  // values back.
  const QString text = QStringLiteral(R"(Provider=MSDASQL;DSN={{x};Driver= {a;b} ;PWD=p)");
  const QString masked = ConnectionString::masked(text);
  EXPECT_EQ(masked, QStringLiteral(R"(Provider=MSDASQL;DSN="{x";Driver="a;b";PWD=******)"));
  const auto again = ConnectionString::read(masked);
  EXPECT_TRUE(again.parses);
  // values lists only the values that are no secret, in order; the masked password is not among
  // them.
  EXPECT_EQ(again.values, (QStringList{"MSDASQL", "{x", "a;b"}));
}

TEST(ConnectionStringTest, ProviderAndKeysMapToTheDriver) {
  struct Case {
    const char* name;
    QString text;
    QString driver;
    QString database;
    QString host;
    int port;
    QString user;
    QString password;
  };
  // Key and provider names match in any case; Initial Catalog, Database and Data Source name the
  // database or host depending on the provider; a missing Port gives -1; "p;w" ends the password
  // at "p", with "w" a bare word. For SQLite the backslashes become slashes, and for ODBC
  // everything but Provider goes to the driver as written.
  const std::vector<Case> cases = {
      {"PostgreSQL, any case",
       "provider=POSTGRESQL;Server=db.local;Port=5433;Initial Catalog=站点;User ID=web;Password=p;w", "QPSQL",
       QStringLiteral("站点"), "db.local", 5433, "web", "p"},
      {"quoted password with a semicolon", "Provider=PostgreSQL;Host=h;Database=d;Uid=u;Pwd=\"a;b\"\"c\"", "QPSQL", "d",
       "h", -1, "u", "a;b\"c"},
      {"MySQL", "Provider=MySQL;Data Source=m;Database=cms;User=root", "QMYSQL", "cms", "m", -1, "root", ""},
      {"SQLite file", "Provider=sqlite;Data Source=C:\\data\\site.db", "QSQLITE", "C:/data/site.db", "", -1, "", ""},
      {"ODBC gets the rest as it is", "Provider=MSDASQL;DSN=cms;UID=u;PWD=x", "QODBC", "DSN=cms;UID=u;PWD=x", "", -1,
       "", ""},
  };
  for (const Case& c : cases) {
    QString error;
    const auto link = ConnectionString::parse(c.text, &error);
    ASSERT_TRUE(link) << c.name << ": " << error.toStdString();
    EXPECT_EQ(link->driver, c.driver) << c.name;
    EXPECT_EQ(link->databaseName, c.database) << c.name;
    EXPECT_EQ(link->host, c.host) << c.name;
    EXPECT_EQ(link->port, c.port) << c.name;
    EXPECT_EQ(link->user, c.user) << c.name;
    EXPECT_EQ(link->password, c.password) << c.name;
    EXPECT_FALSE(link->localStore) << c.name;
  }
}

TEST(ConnectionStringTest, UnusableStringsSayWhatIsWrong) {
  // Each message names the cause: no Provider, an unknown one, a port that is not a number, a
  // missing key the provider needs, or the data link file that could not be read.
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "no Provider"},
      {"Data Source=x.db;Password=zz-secret", "no Provider"},
      {"Provider=Oracle;Server=h;Password=zz-secret", "Unknown Provider \"Oracle\""},
      {"Provider=PostgreSQL;Server=h;Port=http;Database=d", "Port \"http\""},
      {"Provider=PostgreSQL;Server=h;Password=zz-secret", "no Database"},
      {"Provider=SQLite;Password=zz-secret", "no Data Source"},
      {"File Name=/nonexistent/x.udl", "/nonexistent/x.udl"},
  };
  for (const auto& [text, expected] : cases) {
    QString error;
    EXPECT_FALSE(ConnectionString::parse(text, &error)) << text.toStdString();
    EXPECT_TRUE(error.contains(expected)) << text.toStdString() << " -> " << error.toStdString();
    EXPECT_FALSE(error.contains("zz-secret")) << error.toStdString();
  }
}

TEST(ConnectionStringTest, DataLinkFileHoldsTheString) {
  QTemporaryDir dir;
  const QString udl = dir.filePath("site.udl");
  // A data link file: an [oledb] line, a comment line starting with ";", then the connection
  // string itself.
  const QString body = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                      "Provider=PostgreSQL;Server=h;Database=站点;User ID=u\r\n");
  // Written by the data link tools as UTF-16 with a byte-order mark.
  QByteArray bytes("\xFF\xFE", 2);
  bytes += QByteArray(reinterpret_cast<const char*>(body.utf16()), body.size() * 2);
  writeFileBytes(udl, bytes);
  QString error;
  // The File Name key is matched in any case, and the file's string is parsed as if it had been
  // given directly.
  const auto link = ConnectionString::parse(QStringLiteral("FILE NAME=") + udl, &error);
  ASSERT_TRUE(link) << error.toStdString();
  EXPECT_EQ(link->driver, QStringLiteral("QPSQL"));
  EXPECT_EQ(link->databaseName, QStringLiteral("站点"));
}

} // namespace

// A Windows user's connection strings: the drive map of the user's settings and the ODBC
// drivers of the driver manager's configuration, both in a temporary folder.
class WindowsStringTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // Points the user-scope native settings into the temporary folder, so the DriveMap written
    // here never touches the real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
    QSettings settings(QStringLiteral("HalvaringInfo"), QString());
    // Maps drive letter c to the cdrive folder.
    settings.setValue(QStringLiteral("DriveMap/c"), m_dir.filePath("cdrive"));
    settings.sync();
    QDir().mkpath(m_dir.filePath("cdrive/Data"));
    QDir().mkpath(m_dir.filePath("odbc"));
    // ODBCSYSINI tells the unixODBC driver manager which folder holds odbcinst.ini.
    m_oldOdbc = qgetenv("ODBCSYSINI");
    qputenv("ODBCSYSINI", QFile::encodeName(m_dir.filePath("odbc")));
    // Each test starts with no ODBC drivers and configures the ones it needs.
    setOdbcDrivers({});
  }
  void TearDown() override {
    QSettings(QStringLiteral("HalvaringInfo"), QString()).remove(QStringLiteral("DriveMap"));
    // qgetenv returns a null array when the variable is unset, so null means it must be unset
    // again.
    if (m_oldOdbc.isNull())
      qunsetenv("ODBCSYSINI");
    else
      qputenv("ODBCSYSINI", m_oldOdbc);
  }
  void setOdbcDrivers(const QByteArray& ini) { writeFileBytes(m_dir.filePath("odbc/odbcinst.ini"), ini); }
  QString cdrive(const QString& relative) const { return m_dir.filePath("cdrive/" + relative); }

  QTemporaryDir m_dir;
  QByteArray m_oldOdbc;
};

// The 16-byte start of every SQLite file; a file that begins with it counts as SQLite whatever its
// name.
const QByteArray kSqliteHeader("SQLite format 3\0", 16);
// Bytes written at the start of a file that the parser must recognise as a Jet file, as the "Jet
// database file" messages below show.
const QByteArray kJetHeader = QByteArray("\0\1\0\0", 4) + "Standard Jet DB" + QByteArray(13, '\0');

TEST_F(WindowsStringTest, DataLinkStringsOpenAsTheirOdbcAndFileCounterparts) {
  // With FreeTDS and the SQL Server drivers numbered 17 and 18 configured, the expected strings
  // show that the one numbered 18 is chosen.
  setOdbcDrivers(
      "[ODBC]\nTrace=No\n[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n"
      "[ODBC Driver 17 for SQL Server]\nDriver=/opt/a.so\n[ODBC Driver 18 for SQL Server]\nDriver=/opt/b.so\n");
  writeFileBytes(cdrive("Data/Site.db"), kSqliteHeader);
  writeFileBytes(cdrive("Data/old.mdb"), kSqliteHeader); // an SQLite file that kept its old name
  struct Case {
    const char* name;
    QString text;
    QString driver;
    QString database;
  };
  // Data link keys are renamed for ODBC (User ID to UID, Password to PWD, Data Source to DSN,
  // Initial Catalog to DATABASE) and Persist Security Info is dropped. Server providers get a
  // DRIVER pair in front. Windows paths are matched against the mapped folder without regard to
  // letter case, and a file's SQLite header decides over its .mdb name.
  const std::vector<Case> cases = {
      {"data link dialog's ODBC string",
       "Provider=MSDASQL.1;Persist Security Info=False;User ID=sa;Password=pw;Data Source=news;Initial Catalog=cms",
       "QODBC", "UID=sa;PWD=pw;DSN=news;DATABASE=cms"},
      {"ODBC data source alone", "Provider=MSDASQL;Data Source=news", "QODBC", "DSN=news"},
      {"a DSN given twice stays as written", "Provider=MSDASQL.1;DSN=x;Data Source=y", "QODBC", "DSN=x;Data Source=y"},
      {"SQL Server by its old provider",
       "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=cms;"
       "Data Source=db.local,1433",
       "QODBC", "DRIVER={ODBC Driver 18 for SQL Server};PWD=pw;UID=sa;DATABASE=cms;SERVER=db.local,1433"},
      {"SQL Server native client", "Provider=SQLNCLI11;Server=db;Database=cms;Uid=sa;Pwd={a;b}", "QODBC",
       "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db;DATABASE=cms;UID=sa;PWD={a;b}"},
      {"SQL Server's newest provider", "Provider=MSOLEDBSQL19.1;Data Source=db;Initial Catalog=cms", "QODBC",
       "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db;DATABASE=cms"},
      {"drive letter through the drive map, letter case as on Windows",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\DATA\\site.DB;Persist Security Info=False", "QSQLITE",
       cdrive("Data/Site.db")},
      {"forward slashes and a lower-case drive", "Provider=SQLite;Data Source=c:/data/site.db", "QSQLITE",
       cdrive("Data/Site.db")},
      {"an .mdb name over an SQLite file", "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\Data\\old.mdb", "QSQLITE",
       cdrive("Data/old.mdb")},
  };
  for (const Case& c : cases) {
    QString error;
    const auto link = ConnectionString::parse(c.text, &error);
    ASSERT_TRUE(link) << c.name << ": " << error.toStdString();
    EXPECT_EQ(link->driver, c.driver) << c.name;
    EXPECT_EQ(link->databaseName.toStdString(), c.database.toStdString()) << c.name;
  }
  // Only FreeTDS: it is taken.
  setOdbcDrivers("[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n");
  // With FreeTDS as the only driver configured, it is taken for the server provider.
  const auto tds = ConnectionString::parse(QStringLiteral("Provider=SQLOLEDB;Data Source=db;User ID=sa"));
  ASSERT_TRUE(tds);
  EXPECT_EQ(tds->databaseName, QStringLiteral("DRIVER={FreeTDS};SERVER=db;UID=sa"));
}

TEST_F(WindowsStringTest, StringsWithoutCounterpartSayWhy) {
  writeFileBytes(cdrive("Data/real.dat"), kJetHeader);
  writeFileBytes(cdrive("Data/other.mdb"), QByteArray("not a database"));
  // A server provider with no driver points to odbcinst.ini. A missing .mdb cannot be used on
  // Linux. A file with a Jet header, or with an .mdb name but no SQLite header, is reported as a
  // Jet database file whatever its name or provider. An unknown provider points to MSDASQL.
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"Provider=SQLOLEDB.1;Data Source=db;User ID=sa;Password=zz-secret",
       {"\"SQLOLEDB.1\"", "ODBC driver for SQL Server", "none is configured", "odbcinst.ini"}},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Data\\news.mdb;Jet OLEDB:Database Password=zz-secret",
       {"\"Microsoft.Jet.OLEDB.4.0\"", "news.mdb", "cannot be opened or written on Linux"}},
      {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\Data\\other.mdb;Password=zz-secret",
       {"\"Microsoft.ACE.OLEDB.12.0\"", "Jet database file"}},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Data\\real.dat", {"real.dat", "Jet database file"}},
      {"Provider=SQLite;Data Source=C:\\Data\\real.dat;Password=zz-secret", {"\"SQLite\"", "Jet database file"}},
      {"Provider=OraOLEDB.Oracle.1;Data Source=orcl;Password=zz-secret",
       {"Unknown Provider \"OraOLEDB.Oracle.1\"", "MSDASQL"}},
  };
  for (const auto& [text, expected] : cases) {
    QString error;
    EXPECT_FALSE(ConnectionString::parse(text, &error)) << text.toStdString();
    for (const QString& e : expected)
      EXPECT_TRUE(error.contains(e)) << text.toStdString() << " -> " << error.toStdString();
    EXPECT_FALSE(error.contains("zz-secret")) << error.toStdString();
  }
  // SQL Server with a driver, but signing in as the Windows user.
  setOdbcDrivers("[ODBC Driver 18 for SQL Server]\nDriver=/opt/b.so\n");
  QString error;
  // Signing in as the Windows user (Integrated Security=SSPI) is refused with a message naming the
  // key, while Integrated Security=False with a user and password parses.
  EXPECT_FALSE(
      ConnectionString::parse(QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=db"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("Integrated Security"))) << error.toStdString();
  EXPECT_TRUE(ConnectionString::parse(
      QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=False;Data Source=db;User ID=sa;Password=x")));
}

// A missing file named by a Windows path is not made: the message says how the path was read
// and, for a drive the map does not know, which line to add where.
TEST_F(WindowsStringTest, MissingWindowsFileSaysHowToMapItsDrive) {
  // The settings file's own path must appear in the message so that the user knows where to add
  // the drive mapping.
  const QString settingsFile = QSettings(QStringLiteral("HalvaringInfo"), QString()).fileName();
  struct Case {
    QString text;
    QStringList expected;
  };
  // An unmapped D: gives the path both as read and as written, plus the "D=" line to add under
  // [DriveMap]. A mapped C: whose file is missing names the mapped path and its folder. A network
  // path advises mounting the share.
  const std::vector<Case> cases = {
      {"Provider=SQLite;Data Source=D:\\web\\site.db;Password=zz-secret",
       {"D:/web/site.db", "D:\\web\\site.db", "drive D: has no folder", "\"D=", "[DriveMap]", settingsFile}},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Data\\gone.dat",
       {"store", cdrive("Data/gone.dat"), "drive C: is the folder " + m_dir.filePath("cdrive"), settingsFile}},
      {"Provider=SQLite;Data Source=\\\\fileserver\\share\\site.db", {"network path", "mount the share"}},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(ConnectionString::open(c.text, "windows-missing", &error).isValid()) << c.text.toStdString();
    for (const QString& e : c.expected)
      EXPECT_TRUE(error.contains(e)) << c.text.toStdString() << " -> " << error.toStdString();
    EXPECT_FALSE(error.contains("zz-secret")) << error.toStdString();
  }
  // open() must not create any of the missing files.
  EXPECT_FALSE(QFile::exists(QStringLiteral("D:/web/site.db")));
  EXPECT_FALSE(QFile::exists(cdrive("Data/gone.dat")));

  // A data link file on a mapped drive is read there.
  QDir().mkpath(cdrive("Data/Links"));
  writeFileBytes(cdrive("Data/Links/site.udl"), "[oledb]\r\nProvider=PostgreSQL;Server=h;Database=cms\r\n");
  QString error;
  // The data link file is found on the mapped drive without regard to letter case:
  // data\links\SITE.UDL is read as Data/Links/site.udl.
  const auto link = ConnectionString::parse(QStringLiteral("File Name=C:\\data\\links\\SITE.UDL"), &error);
  ASSERT_TRUE(link) << error.toStdString();
  EXPECT_EQ(link->databaseName, QStringLiteral("cms"));
  EXPECT_FALSE(ConnectionString::parse(QStringLiteral("File Name=E:\\x.udl"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("drive E: has no folder"))) << error.toStdString();
}

// Each case checks that looking a dialect up by provider, by driver or with of() gives the same
// object; the " PgSQL " case shows that provider names are trimmed and lower-cased before
// matching.
TEST(SqlDialectTest, EachKindIsFoundByItsDriverAndProviders) {
  struct Case {
    QString provider;
    QString driver;
    QString label;
    SqlDialect::Address address;
  };
  const std::vector<Case> cases = {
      {"SQLite", "QSQLITE", "SQLite", SqlDialect::Address::File},
      {"postgres", "QPSQL", "PostgreSQL", SqlDialect::Address::Server},
      {" PgSQL ", "QPSQL", "PostgreSQL", SqlDialect::Address::Server},
      {"MariaDB", "QMYSQL", "MySQL", SqlDialect::Address::Server},
      {"MSDASQL", "QODBC", "ODBC", SqlDialect::Address::DriverString},
  };
  for (const Case& c : cases) {
    const SqlDialect* byProvider = SqlDialect::forProvider(c.provider);
    ASSERT_NE(byProvider, nullptr) << c.provider.toStdString();
    EXPECT_EQ(byProvider, SqlDialect::forDriver(c.driver)) << c.provider.toStdString();
    EXPECT_EQ(&SqlDialect::of(c.driver), byProvider) << c.provider.toStdString();
    EXPECT_EQ(byProvider->driverName(), c.driver);
    EXPECT_EQ(byProvider->label(), c.label);
    EXPECT_EQ(byProvider->address(), c.address) << c.provider.toStdString();
  }
  EXPECT_EQ(SqlDialect::forProvider("Oracle"), nullptr);
  EXPECT_EQ(SqlDialect::forDriver("QIBASE"), nullptr);
  // A driver no dialect names gets the plain rules.
  EXPECT_EQ(SqlDialect::of("QIBASE").address(), SqlDialect::Address::Server);
  EXPECT_TRUE(SqlDialect::of("QIBASE").connectTimeoutOption(8).isEmpty());
  // No two dialects answer to one driver or one provider name, and each provider name is
  // one the parser finds again (lower case, no blanks).
  QSet<QString> drivers;
  QSet<QString> providers;
  // Walks all() to prove that driver names and provider names are each unique across dialects, and
  // that each provider name comes back from forProvider in the trimmed, lower-case form the parser
  // looks up.
  for (const SqlDialect* d : SqlDialect::all()) {
    EXPECT_FALSE(drivers.contains(d->driverName())) << d->driverName().toStdString();
    drivers.insert(d->driverName());
    for (const QString& p : d->providerNames()) {
      EXPECT_FALSE(providers.contains(p)) << p.toStdString();
      providers.insert(p);
      EXPECT_EQ(p, p.trimmed().toLower());
      EXPECT_EQ(SqlDialect::forProvider(p), d);
    }
  }
}

// Which failures of an insert are the record's own, per database: the record is then
// logged and skipped, any other failure keeps the records pending for a later transfer.
TEST(SqlDialectTest, RecordRefusalsAreToldFromDatabaseFailures) {
  struct Case {
    QString driver;
    QString code;
    QSqlError::ErrorType type;
    bool record;
  };
  const std::vector<Case> cases = {
      {"QPSQL", "23505", QSqlError::StatementError, true},   // unique violation
      {"QPSQL", "22001", QSqlError::StatementError, true},   // value too long
      {"QPSQL", "P0001", QSqlError::StatementError, true},   // raised by a trigger
      {"QPSQL", "42P01", QSqlError::StatementError, false},  // no such table
      {"QPSQL", "40P01", QSqlError::StatementError, false},  // deadlock
      {"QPSQL", "08006", QSqlError::ConnectionError, false}, // connection lost
      {"QSQLITE", "19", QSqlError::StatementError, true},    // constraint
      {"QSQLITE", "2067", QSqlError::StatementError, true},  // unique constraint (extended code)
      {"QSQLITE", "5", QSqlError::StatementError, false},    // busy
      {"QSQLITE", "8", QSqlError::StatementError, false},    // read-only
      {"QSQLITE", "", QSqlError::StatementError, true},      // no code: a statement error
      {"QMYSQL", "1062", QSqlError::StatementError, true},   // duplicate entry
      {"QMYSQL", "1406", QSqlError::StatementError, true},   // data too long
      {"QMYSQL", "1146", QSqlError::StatementError, false},  // no such table
      {"QMYSQL", "2013", QSqlError::StatementError, false},  // connection lost
      {"QODBC", "23000", QSqlError::StatementError, true},   // any statement error
      {"QODBC", "08S01", QSqlError::ConnectionError, false}, // the link
      {"QIBASE", "x", QSqlError::StatementError, true},      // a driver without a dialect
  };
  // The code goes into QSqlError as the native error code. With no code, and for ODBC or a driver
  // without a dialect, a statement error counts as the record's own refusal, while a connection
  // error never does.
  for (const Case& c : cases)
    EXPECT_EQ(SqlDialect::of(c.driver).refusesTheRecord(QSqlError("driver", "database", c.type, c.code)), c.record)
        << c.driver.toStdString() << " " << c.code.toStdString();
}
