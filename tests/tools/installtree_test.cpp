/*
 * Checks the tree that InstallData::layOut and TestInstall produce: its configuration files agree
 * with one another and name no absolute folder, its stores carry their schemas, its user guide's
 * links resolve, laying out again keeps the user's data, a relative source folder works, and its
 * desktop entries validate and register for one user. Most tests start from a TestInstall and
 * reach files through its path(). The desktop test lays out its own tree under a folder with a
 * blank in its name. It runs outside programs through runProgram, which merges their output and
 * waits at most a minute.
 */
#include "agent/collection/sitesettings.h"
#include "shared/profilefile.h"
#include "tests/common/testsupport.h"
#include "tests/store/storeprobe.h"
#include "tools/installdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
  // gbk() encodes the header in the code page, so a UTF-8 copy of the file would not contain these
  // bytes.
  EXPECT_TRUE(raw.contains(gbk(QStringLiteral("[新闻]"))));
  EXPECT_TRUE(raw.contains("\r\n"));

  // The user's catalog 新闻 starts without sites; the sample sites fill a catalog of their own.
  const QStringList catalogs = catalog.readSection("Catalogs");
  // The comparison is ordered: the user's catalog must come before the sample one.
  EXPECT_EQ(catalogs, (QStringList{"新闻", "示例"}));
  EXPECT_TRUE(SiteRules::catalogSites(webs, "新闻").isEmpty());
  EXPECT_EQ(SiteRules::catalogSites(webs, "示例").size(), 2);
  for (const QString& c : catalogs) {
    const QStringList subs = catalog.readSection(c);
    EXPECT_FALSE(subs.isEmpty()) << c.toStdString();
    for (const QString& site : SiteRules::catalogSites(webs, c)) {
      const SiteSettings s = SiteRules::readSite(webs, script, site, QDate::currentDate());
      // A site's InsertTable must be the value that the Catalogs section gives for its catalog.
      EXPECT_EQ(s.InsertTable, catalog.readString("Catalogs", c)) << site.toStdString();
      // atype must be one of the keys listed in the catalog's own section.
      EXPECT_TRUE(subs.contains(s.atype)) << site.toStdString();
      // Written relative to the install folder, read as a file in it.
      EXPECT_TRUE(s.address.startsWith(QStringLiteral("file:Sample/"))) << s.address.toStdString();
      // url is the absolute form of the relative address, rooted at the install folder; the ASSERT
      // ends the test here, so the next check never sees a foreign url.
      ASSERT_TRUE(s.url.startsWith(QUrl::fromLocalFile(install.dir()).toString() + u'/')) << s.url.toStdString();
      EXPECT_TRUE(QFile::exists(QUrl(s.url).toLocalFile())) << s.url.toStdString();
    }
    // Every store column has a field label.
    QStringList columns;
    // Only the column half of each label/column pair is kept; the labels themselves are not
    // checked.
    for (const auto& [label, column] : catalog.readSectionValues(c + QStringLiteral("Fields")))
      columns << column;
    for (const char* col : {"id", "bigtype", "type", "title", "content", "image1", "getdate", "gettime", "state",
                            "Himage1", "Limage3", "ifread", "folder"})
      EXPECT_TRUE(columns.contains(QLatin1String(col))) << col;
  }
  // No file of the configuration names the folder it was installed in, so the tree can move.
  for (const QFileInfo& f : QDir(install.path("Configuration")).entryInfoList(QDir::Files))
    EXPECT_FALSE(readFileBytes(f.filePath()).contains(QFile::encodeName(install.dir()))) << f.fileName().toStdString();
  EXPECT_FALSE(catalog.readString("Trash", "Trash").isEmpty());
  EXPECT_TRUE(catalog.sectionExists("UserCatalogs"));
  EXPECT_TRUE(QDir(install.path("Datacon")).exists());
  EXPECT_TRUE(QFile::exists(install.path("Template/news/images/style.css")));
  // The loop runs from 0 to 5 inclusive, so it checks six images.
  for (int i = 0; i <= 5; ++i)
    EXPECT_TRUE(QFile::exists(install.path(QStringLiteral("images/%1.jpg").arg(i)))) << i;
}

TEST(InstallTreeTest, StoresAreBuiltFromTheirSchemas) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  StoreProbe store(install.path("tremcollection.dat"));
  // column() returns one value per result row, so the expected list holds the single count.
  EXPECT_EQ(store.column("select count(*) from sqlite_master where type='index' and tbl_name='新闻'"), QVariantList{4})
      << store.error().toStdString();
  // Only title is given, so the row shows what the schema fills in by itself.
  ASSERT_TRUE(store.exec("insert into \"新闻\"(title) values('x')")) << store.error().toStdString();
  const QList<QVariantMap> rows = store.rows("select id, ifread, folder from \"新闻\"");
  ASSERT_EQ(rows.size(), 1);
  // The id comes out as 1 although none was inserted, so the schema numbers rows itself.
  EXPECT_EQ(rows[0].value("id").toInt(), 1);
  EXPECT_EQ(rows[0].value("ifread").toInt(), 0);
  EXPECT_TRUE(rows[0].value("folder").isNull());
  StoreProbe direct(install.path("Direct/Direct.dat"));
  // exec succeeds only if the table and every named column exist in Direct.dat.
  EXPECT_TRUE(direct.exec("select id, type from type")) << direct.error().toStdString();
  EXPECT_TRUE(direct.exec("select type, title, detailUrl, ReleaseDate from NewInfo")) << direct.error().toStdString();
}

// The user guide ships byte for byte as UTF-8, and every link inside it leads somewhere: an
// anchor of the page or a file of the guide's folder.
TEST(InstallTreeTest, ShipsAUserGuideWhoseLinksResolve) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  const QByteArray shipped = readFileBytes(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/Help/index.html"));
  const QByteArray installed = readFileBytes(install.path("Help/index.html"));
  ASSERT_FALSE(installed.isEmpty());
  // Byte equality shows the layout copied the guide without re-encoding or changing line ends.
  EXPECT_EQ(installed, shipped);
  const QString page = QString::fromUtf8(installed);
  EXPECT_TRUE(page.contains(QStringLiteral("字段关联")));
  QStringList ids;
  // All id attribute values of the page, so that "#name" links can be checked against them.
  for (const auto& m : QRegularExpression(QStringLiteral(R"re(id="([^"]+)")re")).globalMatch(page))
    ids << m.captured(1);
  int links = 0;
  // Targets that do not start with '#' are taken as paths relative to the Help folder of the tree.
  for (const auto& m : QRegularExpression(QStringLiteral(R"re((?:href|src)="([^"]+)")re")).globalMatch(page)) {
    const QString target = m.captured(1);
    ++links;
    if (target.startsWith(u'#'))
      EXPECT_TRUE(ids.contains(target.mid(1))) << target.toStdString();
    else
      EXPECT_TRUE(QFile::exists(install.path("Help/" + target))) << target.toStdString();
  }
  // Without this, a page with no links would pass every check vacuously.
  EXPECT_GT(links, 0);
  EXPECT_FALSE(readFileBytes(install.path("license.txt")).isEmpty());
}

TEST(InstallTreeTest, InstallingAgainKeepsTheUsersData) {
  TestInstall install;
  ASSERT_TRUE(install.ok());
  ProfileFile catalog(install.path("Configuration/Catalog.ini"));
  // The user's catalog is written into the installed file before the second layout.
  ASSERT_TRUE(catalog.writeString("UserCatalogs", QStringLiteral("收藏"), QStringLiteral("收藏")));
  writeFileBytes(install.path("tremcollection.dat"), "user data");
  QString error;
  // Lays out again over the same folder; the key and the store bytes must survive it.
  ASSERT_TRUE(InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), install.dir(), &error))
      << error.toStdString();
  EXPECT_EQ(catalog.readString("UserCatalogs", QStringLiteral("收藏")), QStringLiteral("收藏"));
  EXPECT_EQ(readFileBytes(install.path("tremcollection.dat")), QByteArray("user data"));
}

} // namespace

namespace {

TEST(InstallTreeTest, RelativeSourceFolderLaysOutTheSameTree) {
  QTemporaryDir target;
  // The working folder is saved so it can be restored before any ASSERT can end the test.
  const QString previous = QDir::currentPath();
  const QFileInfo source(QStringLiteral(VORN_SOURCE_INSTALL_DIR));
  ASSERT_TRUE(QDir::setCurrent(source.absolutePath()));
  QString error;
  // fileName() is the last component of the source path, so it is relative to the new working
  // folder.
  const bool ok = InstallData::layOut(source.fileName(), target.path(), &error);
  // Restoring here, ahead of the ASSERT, keeps a failure from leaving later tests in another
  // folder.
  QDir::setCurrent(previous);
  ASSERT_TRUE(ok) << error.toStdString();
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("Sample/news/guonei.htm"))));
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("Template/news/images/style.css"))));
}

} // namespace

namespace {

// Runs a program to its end; the exit code and everything it printed.
std::pair<int, QString> runProgram(const QString& program, const QStringList& args,
                                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  // The wait lasts 60000 ms; on a timeout the result is -1 with a fixed text.
  if (!p.waitForFinished(60000)) return {-1, QStringLiteral("did not end")};
  // A crash also yields -1, but with whatever output the program had printed.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The tree holds a desktop entry and icons (48 pixels and scalable) for each program a user
// starts; the entries pass the desktop's validator. Registering them writes entries that
// start the programs of this tree (wherever it lies, blanks in its path included) into the
// user's application menu, and the icons into the user's theme; --remove takes them away.
TEST(InstallTreeTest, DesktopEntriesAreValidAndRegisterForTheUser) {
  QTemporaryDir temp;
  // The blank and the non-ASCII letters in the path check that the entries quote and encode it
  // correctly.
  const QString tree = temp.filePath(QStringLiteral("我的 程序/Vorn"));
  QString error;
  ASSERT_TRUE(InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), tree, &error)) << error.toStdString();
  const QStringList names = {"vorn", "vorn-mapdesk", "vorn-sitedesk", "vorn-wizard"};
  // Matched by index with names: each entry must start the program at the same position.
  const QStringList programs = {"Vorn", "Mapdesk", "Sitedesk", "bin/Wizard"};
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  // A missing validator makes the test fail rather than be skipped.
  ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
  for (const QString& name : names) {
    const QString entry = tree + "/share/applications/" + name + ".desktop";
    const auto [code, output] = runProgram(validator, {entry});
    EXPECT_EQ(code, 0) << name.toStdString() << ": " << output.toStdString();
    EXPECT_TRUE(QFile::exists(tree + "/share/icons/hicolor/48x48/apps/" + name + ".png")) << name.toStdString();
    EXPECT_TRUE(QFile::exists(tree + "/share/icons/hicolor/scalable/apps/" + name + ".svg")) << name.toStdString();
    // A non-null QImage shows the PNG actually decodes, not just that the file is there.
    EXPECT_FALSE(QImage(tree + "/share/icons/hicolor/48x48/apps/" + name + ".png").isNull()) << name.toStdString();
  }

  const QString data = temp.filePath(QStringLiteral("data"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Pointing XDG_DATA_HOME at the temporary folder makes registration write there and not into the
  // user's real data.
  env.insert(QStringLiteral("XDG_DATA_HOME"), data);
  const QString script = tree + "/bin/vorn-desktop-entries";
  const auto [code, output] = runProgram(script, {}, env);
  ASSERT_EQ(code, 0) << output.toStdString();
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString entry = data + "/applications/" + names[i] + ".desktop";
    const QString text = QString::fromUtf8(readFileBytes(entry));
    const QString program = QDir(tree).filePath(programs[i]);
    // Exec quotes the program path because of the blank; TryExec, checked next, holds it unquoted.
    EXPECT_TRUE(text.contains("\nExec=\"" + program + "\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nTryExec=" + program + "\n")) << text.toStdString();
    const auto [valid, why] = runProgram(validator, {entry});
    EXPECT_EQ(valid, 0) << names[i].toStdString() << ": " << why.toStdString();
    EXPECT_TRUE(QFile::exists(data + "/icons/hicolor/48x48/apps/" + names[i] + ".png"));
    EXPECT_TRUE(QFile::exists(data + "/icons/hicolor/scalable/apps/" + names[i] + ".svg"));
  }
  const auto [removed, removeOutput] = runProgram(script, {"--remove"}, env);
  ASSERT_EQ(removed, 0) << removeOutput.toStdString();
  // After --remove, no registered entry matching vorn*.desktop may remain.
  EXPECT_TRUE(QDir(data + "/applications").entryList({"vorn*.desktop"}, QDir::Files).isEmpty());
  // Only the 48-pixel icon of the first program is checked for removal.
  EXPECT_FALSE(QFile::exists(data + "/icons/hicolor/48x48/apps/vorn.png"));
}

} // namespace
