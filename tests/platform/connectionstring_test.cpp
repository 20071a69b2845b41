#include "platform/connectionstring.h"
#include "tests/common/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
  EXPECT_FALSE(ConnectionString::open(text, "missing", &error).isValid());
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(path));

  writeFileBytes(path, {});
  {
    QSqlDatabase db = ConnectionString::open(text, "wal", &error);
    ASSERT_TRUE(db.isOpen()) << error.toStdString();
    EXPECT_TRUE(db.connectOptions().contains(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLocalStoreBusyTimeoutMs)));
    db.close();
  }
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
  EXPECT_FALSE(ConnectionString::parse(text, &error));
  EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ConnectionString::masked(text), QStringLiteral("Provider=Nope;Server=h;Password=******;User ID=u"));
  EXPECT_FALSE(ConnectionString::parse(QStringLiteral("Provider=PostgreSQL;Server=h;Pwd=s3cret"), &error));
  EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
}

// Shapes of strings whose password must never be shown: not by masked(), not in a parse
// error, and not when a message repeats any piece of the string (scrubbed()).
TEST(ConnectionStringTest, NoShapeOfStringShowsItsPassword) {
  const QString pw = QStringLiteral("Pw-9xq-SECRET");
  struct Case {
    const char* name;
    QString text;
    bool parses;
  };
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
  EXPECT_EQ(ConnectionString::masked(cases[5].text),
            QStringLiteral("Provider=PostgreSQL;Server=h;Database=d;Passwort=******"));
  QString error;
  EXPECT_FALSE(ConnectionString::parse(cases[0].text, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("never closed"))) << error.toStdString();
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
  const QString body = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                      "Provider=PostgreSQL;Server=h;Database=站点;User ID=u\r\n");
  // Written by the data link tools as UTF-16 with a byte-order mark.
  QByteArray bytes("\xFF\xFE", 2);
  bytes += QByteArray(reinterpret_cast<const char*>(body.utf16()), body.size() * 2);
  writeFileBytes(udl, bytes);
  QString error;
  const auto link = ConnectionString::parse(QStringLiteral("FILE NAME=") + udl, &error);
  ASSERT_TRUE(link) << error.toStdString();
  EXPECT_EQ(link->driver, QStringLiteral("QPSQL"));
  EXPECT_EQ(link->databaseName, QStringLiteral("站点"));
}

} // namespace
