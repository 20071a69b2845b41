/*
 * Tests StoreConnection. Opening is a separate step after construction. On a file, the connection
 * runs in WAL mode with the class's busy time-out. Each object has a connection of its own.
 * Missing, folder, non-database, read-only and wrongly logged-in stores are refused with errors
 * that name the path or server. Tests that get their store through StoreBackend also run against
 * the server, and checks that only a file can pass are skipped there.
 */
#include "store/storeconnection.h"
#include "tests/common/testsupport.h"
#include "tests/store/storebackend.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QVariant pragma(const QSqlDatabase& db, const QString& name) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA ") + name) || !q.next()) return {};
  return q.value(0);
}

TEST(StoreConnectionTest, OpensTheFileInWalModeWithABusyTimeOut) {
  SKIP_ON_SERVER_STORE("journal mode and busy time-out");
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  StoreConnection store(install.path("tremcollection.dat"));
  // Construction alone opens nothing.
  EXPECT_FALSE(store.isOpen());
  ASSERT_TRUE(store.open()) << store.error().toStdString();
  EXPECT_TRUE(store.isOpen());
  EXPECT_EQ(pragma(store.database(), "journal_mode").toString(), QStringLiteral("wal"));
  // Compared with the class's own constant, so the test follows any change to it.
  EXPECT_EQ(pragma(store.database(), "busy_timeout").toInt(), StoreConnection::kBusyTimeoutMs);
  EXPECT_TRUE(store.open()) << "opening again keeps the connection";
}

// Two objects on one file: each has a connection of its own, and closing one leaves the other.
TEST(StoreConnectionTest, EachObjectHasItsOwnConnection) {
  TestInstall install;
  ASSERT_TRUE(install.ok());
  StoreConnection a(StoreBackend::storeOf(install));
  {
    StoreConnection b(StoreBackend::storeOf(install));
    ASSERT_TRUE(a.open() && b.open());
    // Distinct connection names show the two objects do not share one Qt connection.
    EXPECT_NE(a.database().connectionName(), b.database().connectionName());
  }
  // Destroying b at the end of the scope must not close a.
  EXPECT_TRUE(a.isOpen());
  // Only a store file has a journal mode to check.
  if (!StoreBackend::onServer()) EXPECT_EQ(pragma(a.database(), "journal_mode").toString(), QStringLiteral("wal"));
}

TEST(StoreConnectionTest, UnusableFilesGiveAnErrorNamingThem) {
  QTemporaryDir dir;
  const QString notADatabase = dir.filePath("text.dat");
  // 49 bytes repeated 100 times gives 4900 bytes, more than one default 4096-byte SQLite page, so
  // the file cannot pass as an empty database.
  writeFileBytes(notADatabase, QByteArray("user data, not a database, at least one page long").repeated(100));
  const QString folder = dir.filePath("folder.dat");
  ASSERT_TRUE(QDir().mkpath(folder));
  struct Case {
    const char* name;
    QString path;
    QString says;
  };
  const std::vector<Case> cases = {
      {"missing", dir.filePath("nothere.dat"), "does not exist"},
      {"a folder", folder, "is not a file"},
      {"not a database", notADatabase, "Cannot open the store"},
  };
  for (const Case& c : cases) {
    StoreConnection store(c.path);
    EXPECT_FALSE(store.open()) << c.name;
    EXPECT_FALSE(store.isOpen()) << c.name;
    // Every case must name its path and give its own reason.
    EXPECT_TRUE(store.error().contains(c.path)) << c.name << ": " << store.error().toStdString();
    EXPECT_TRUE(store.error().contains(c.says)) << c.name << ": " << store.error().toStdString();
  }
  // SQLite would have made an empty database of the missing file.
  EXPECT_FALSE(QFile::exists(dir.filePath("nothere.dat")));
  // A failed open leaves the text file's bytes untouched.
  EXPECT_EQ(readFileBytes(notADatabase).left(9), QByteArray("user data"));
}

TEST(StoreConnectionTest, ReadOnlyFileIsAnErrorNotASilentReadOnlyStore) {
  // Permission bits do not stop root, so the read-only file would still open for writing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes any file";
  SKIP_ON_SERVER_STORE("file permissions");
  TestInstall install;
  ASSERT_TRUE(install.ok());
  const QString path = install.path("tremcollection.dat");
  // Read bits only, for owner, group and others.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  StoreConnection store(path);
  EXPECT_FALSE(store.open());
  EXPECT_TRUE(store.error().contains(path)) << store.error().toStdString();
  EXPECT_TRUE(store.error().contains("cannot be written")) << store.error().toStdString();
}

} // namespace

// The server's store is named by a connection string; what the server says about a refused
// login reaches the user without the password.
TEST(StoreConnectionTest, RefusedLoginNamesTheServerButNeverThePassword) {
  // Both variables are needed: the base connection string and the role's real password.
  const QString base = qEnvironmentVariable("VORN_TEST_PG_PASSWORD");
  const QString secret = qEnvironmentVariable("VORN_TEST_PG_PASSWORD_SECRET");
  if (base.isEmpty() || secret.isEmpty()) GTEST_SKIP() << "no test server with a password role";
  // Deriving the wrong password from the secret makes it differ from the secret and gives exact
  // text to search the error for.
  const QString wrong = secret + QStringLiteral("-wrong");
  StoreConnection refused(base + QStringLiteral(";Password=") + wrong);
  EXPECT_FALSE(refused.open());
  // The refusal must carry the text vorn_pw_test.
  EXPECT_TRUE(refused.error().contains(QStringLiteral("vorn_pw_test"))) << refused.error().toStdString();
  EXPECT_FALSE(refused.error().contains(wrong)) << refused.error().toStdString();
  // A failed open still reports the server dialect, taken from the connection string.
  EXPECT_TRUE(refused.dialect().isServer());
}
