#include "agent/collection/sitesettings.h"
#include "shared/profilefile.h"
#include "tests/common/testsupport.h"
#include "tools/installdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The install tree as it ships: a fresh installation must be able to collect its sample site.
TEST(InstallTreeTest, ShipsConsistentConfiguration) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  const ProfileFile catalog(install.path("Configuration/Catalog.ini"));
  const ProfileFile webs(install.path("Configuration/ThreadWebs.ini"));
  const ProfileFile script(install.path("Configuration/script.ini"));

  // The file is code page 936 text: its bytes are not UTF-8.
  const QByteArray raw = readFileBytes(install.path("Configuration/Catalog.ini"));
  EXPECT_TRUE(raw.contains(gbk(QStringLiteral("[新闻]"))));
  EXPECT_TRUE(raw.contains("\r\n"));

  const QStringList catalogs = catalog.readSection("Catalogs");
  ASSERT_FALSE(catalogs.isEmpty());
  for (const QString& c : catalogs) {
    const QStringList subs = catalog.readSection(c);
    const QStringList sites = SiteRules::catalogSites(webs, c);
    ASSERT_FALSE(sites.isEmpty()) << c.toStdString();
    for (const QString& site : sites) {
      const SiteSettings s = SiteRules::readSite(webs, script, site, QDate::currentDate());
      EXPECT_EQ(s.InsertTable, catalog.readString("Catalogs", c)) << site.toStdString();
      EXPECT_TRUE(subs.contains(s.atype)) << site.toStdString();
      ASSERT_TRUE(s.url.startsWith(QStringLiteral("file:///"))) << s.url.toStdString();
      EXPECT_TRUE(QFile::exists(QUrl(s.url).toLocalFile())) << s.url.toStdString();
    }
    // Every store column has a field label.
    QStringList columns;
    for (const auto& [label, column] : catalog.readSectionValues(c + QStringLiteral("Fields")))
      columns << column;
    for (const char* col : {"id", "bigtype", "type", "title", "content", "image1", "getdate", "gettime", "state",
                            "Himage1", "Limage3", "ifread", "folder"})
      EXPECT_TRUE(columns.contains(QLatin1String(col))) << col;
  }
  EXPECT_FALSE(catalog.readString("Trash", "Trash").isEmpty());
  EXPECT_TRUE(catalog.sectionExists("UserCatalogs"));
  EXPECT_TRUE(QDir(install.path("Datacon")).exists());
  EXPECT_TRUE(QFile::exists(install.path("Template/news/images/style.css")));
  for (int i = 0; i <= 5; ++i)
    EXPECT_TRUE(QFile::exists(install.path(QStringLiteral("images/%1.jpg").arg(i)))) << i;
}

TEST(InstallTreeTest, StoresAreBuiltFromTheirSchemas) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tree");
    db.setDatabaseName(install.path("tremcollection.dat"));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("select count(*) from sqlite_master where type='index' and tbl_name='新闻'") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);
    ASSERT_TRUE(q.exec("insert into \"新闻\"(title) values('x')"));
    ASSERT_TRUE(q.exec("select id, ifread, folder from \"新闻\"") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_TRUE(q.value(2).isNull());
    db.setDatabaseName(install.path("Direct/Direct.dat"));
    db.close();
    ASSERT_TRUE(db.open());
    EXPECT_TRUE(q.exec("select id, type from type"));
    EXPECT_TRUE(q.exec("select type, title, detailUrl, ReleaseDate from NewInfo"));
  }
  QSqlDatabase::removeDatabase("tree");
}

TEST(InstallTreeTest, InstallingAgainKeepsTheUsersData) {
  TestInstall install;
  ASSERT_TRUE(install.ok());
  ProfileFile catalog(install.path("Configuration/Catalog.ini"));
  ASSERT_TRUE(catalog.writeString("UserCatalogs", QStringLiteral("收藏"), QStringLiteral("收藏")));
  writeFileBytes(install.path("tremcollection.dat"), "user data");
  QString error;
  ASSERT_TRUE(InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), install.dir(), &error))
      << error.toStdString();
  EXPECT_EQ(catalog.readString("UserCatalogs", QStringLiteral("收藏")), QStringLiteral("收藏"));
  EXPECT_EQ(readFileBytes(install.path("tremcollection.dat")), QByteArray("user data"));
}

} // namespace

namespace {

TEST(InstallTreeTest, RelativeSourceFolderLaysOutTheSameTree) {
  QTemporaryDir target;
  const QString previous = QDir::currentPath();
  const QFileInfo source(QStringLiteral(VORN_SOURCE_INSTALL_DIR));
  ASSERT_TRUE(QDir::setCurrent(source.absolutePath()));
  QString error;
  const bool ok = InstallData::layOut(source.fileName(), target.path(), &error);
  QDir::setCurrent(previous);
  ASSERT_TRUE(ok) << error.toStdString();
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("Sample/news/guonei.htm"))));
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("Template/news/images/style.css"))));
}

} // namespace
