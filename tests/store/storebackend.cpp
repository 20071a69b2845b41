/*
 * Picks the store a test runs on. By default that is the install's file. When
 * VORN_STORE_TEST_BACKEND is postgres, it is a fresh schema on the server named by VORN_TEST_PG,
 * reached through a connection string whose search_path puts that schema first. storeOf makes one
 * schema per install directory, caches it for the life of the process and writes it into that
 * install's store settings. A global test environment skips every test of a server run that has no
 * server string.
 */
#include "tests/store/storebackend.h"

#include "platform/connectionstring.h"
#include "shared/installpaths.h"
#include "shared/storesettings.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace StoreBackend {

namespace {

// The server comes only from the environment; an empty string means no server, and callers test
// for that.
QString serverString() {
  return qEnvironmentVariable("VORN_TEST_PG");
}

// Makes a schema on the test server and the extension the title index needs.
bool makeSchema(const QString& schema, QString* error) {
  const QString name = QStringLiteral("vorn-store-test-admin");
  bool ok = false;
  {
    // The database and query live in this inner scope, so they are gone before removeDatabase
    // below; removing a name whose connection is still held makes Qt warn that it is in use.
    QSqlDatabase db = ConnectionString::open(serverString(), name, error);
    if (db.isValid()) {
      QSqlQuery q(db);
      // The extension is made first, and the && leaves the schema unmade when it fails; the error
      // text is from whichever exec failed.
      ok = q.exec(QStringLiteral("create extension if not exists pg_trgm with schema public")) &&
           q.exec(QStringLiteral("create schema %1").arg(schema));
      if (!ok) *error = q.lastError().text();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

} // namespace

bool onServer() {
  return qEnvironmentVariable("VORN_STORE_TEST_BACKEND") == u"postgres";
}

QString unavailable() {
  if (!onServer()) return {};
  if (serverString().isEmpty()) return QStringLiteral("VORN_TEST_PG is not set (start the server: tools/postgres.sh)");
  return {};
}

QString freshServerStore() {
  if (serverString().isEmpty()) return {};
  // Unique across processes and runs: a process id comes back in a later run.
  const QString schema = QStringLiteral("vorn_store_") + QUuid::createUuid().toString(QUuid::Id128);
  QString error;
  if (!makeSchema(schema, &error)) qFatal("no schema on the test server: %s", qPrintable(error));
  // For example, a schema vorn_store_ab12… gives search_path=vorn_store_ab12…,public, so
  // unqualified tables resolve in the new schema, and pg_trgm, made in public, is still found.
  return serverString() + QStringLiteral(";Options=\"options='-c search_path=%1,public'\"").arg(schema);
}

QString storeOf(const TestInstall& install) {
  const QString file = install.path(QStringLiteral("tremcollection.dat"));
  if (!onServer()) return file;
  // Keyed by install directory for the life of the process; a second call for the same directory
  // returns the cached string and makes no new schema.
  static QHash<QString, QString> made;
  if (const auto it = made.constFind(install.dir()); it != made.cend()) return *it;
  const QString location = freshServerStore();
  StoreSettings(InstallPaths(install.dir())).setConnection(location);
  made.insert(install.dir(), location);
  return location;
}

} // namespace StoreBackend

namespace {

// Without its server, every test of a server run is skipped rather than failed.
class ServerEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // A skip in an environment's SetUp skips every test in the run.
    if (!StoreBackend::unavailable().isEmpty()) GTEST_SKIP() << qPrintable(StoreBackend::unavailable());
  }
};

// Registering from a static initializer puts the environment in place before the tests run; gtest
// owns the object from then on.
[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

} // namespace
