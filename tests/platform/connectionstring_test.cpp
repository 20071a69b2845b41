#include "connectionstring.h"
#include "testsupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ConnectionStringTest, JetProviderMeansTheSqliteFile) {
  QString error;
  const auto spec = ConnectionString::parse(
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/Vorn/bin/..\\tremcollection.dat;"
                     "Persist Security Info=False"),
      &error);
  ASSERT_TRUE(spec) << error.toStdString();
  EXPECT_EQ(spec->driver, QStringLiteral("QSQLITE"));
  EXPECT_TRUE(spec->localStore);
  EXPECT_EQ(spec->databaseName, QStringLiteral("/opt/Vorn/bin/../tremcollection.dat"));
}

TEST(ConnectionStringTest, LocalStoreOpensInWalMode) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("s.dat"));
  QString error;
  EXPECT_FALSE(ConnectionString::open(ConnectionString::forLocalStore(path), "missing", &error).isValid());
  EXPECT_TRUE(error.contains(path)) << error.toStdString();

  writeFileBytes(path, {});
  {
    QSqlDatabase db = ConnectionString::open(ConnectionString::forLocalStore(path), "wal", &error);
    ASSERT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("PRAGMA journal_mode") && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    ASSERT_TRUE(q.exec("PRAGMA busy_timeout") && q.next());
    EXPECT_GT(q.value(0).toInt(), 0);
  }
  QSqlDatabase::removeDatabase("wal");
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

} // namespace
