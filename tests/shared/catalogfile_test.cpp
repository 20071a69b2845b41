/*
 * Tests CatalogFile, which reads a catalog ini file as ordered lists and look-ups that ignore
 * case, and changes only its user folders. The fixture encodes text with gbk and writes it to
 * Catalog.ini in a temporary folder, so every test reads the same path. Each test builds a
 * CatalogFile from that path or from an install's paths and compares what it returns. The tests
 * cover reading a full file, the empty results from a missing file or missing sections, and folder
 * changes that reach the disk without touching the catalogs.
 */
#include "shared/catalogfile.h"
#include "tests/common/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class CatalogFileTest : public ::testing::Test {
protected:
  // Replaces Catalog.ini on each call and returns its path, so a test can hand the result straight
  // to a constructor.
  QString write(const QString& text) {
    writeFileBytes(path(), gbk(text));
    return path();
  }
  // The path is the same for the whole fixture, so a later write overwrites an earlier one.
  QString path() const { return m_dir.filePath(QStringLiteral("Catalog.ini")); }
  QTemporaryDir m_dir;
};

// One named check; got is computed when the vector is built, so every look-up runs before any
// comparison.
struct Lookup {
  const char* name;
  QVariant got;
  QVariant expected;
};

// The catalog table comes from [catalogs] and sub-categories from a section named after the
// catalog. Fields come from a section named after the catalog with "fields" added, so 标题 under
// [新闻fields] is not found for 乙类.
TEST_F(CatalogFileTest, ReadsCatalogsTreeAndFieldsAsTheFileHoldsThem) {
  // Names in the file and in the look-ups differ in case on purpose.
  const CatalogFile ini(write(QStringLiteral("[Application]\r\nName=Vorn资讯中心\r\n\r\n"
                                             "[catalogs]\r\n乙类=乙表\r\n新闻=新闻\r\nAlpha=alpha_table\r\n\r\n"
                                             "[新闻]\r\n国内新闻=国内新闻\r\n国际新闻=\r\n\r\n"
                                             "[ALPHA]\r\nSub1=Sub1\r\n\r\n"
                                             "[新闻fields]\r\n标题=title\r\n内容=content\r\n\r\n"
                                             "[alphaFIELDS]\r\nTitle=title\r\n\r\n"
                                             "[usercatalogs]\r\n存档=存档\r\n收藏=收藏\r\n\r\n"
                                             "[TRASH]\r\ntrash=垃圾箱\r\n")));
  const QString news = QStringLiteral("新闻");
  // 国际新闻 has an empty value but is still listed, so subCategories lists keys, not values; 乙类 has
  // no section of its own and gets an empty list.
  const std::vector<Lookup> lookups = {
      {"catalogs in file order", ini.catalogs(), QStringList{QStringLiteral("乙类"), news, QStringLiteral("Alpha")}},
      {"table of a catalog", ini.catalogTable(QStringLiteral("乙类")), QStringLiteral("乙表")},
      {"table, other case", ini.catalogTable(QStringLiteral("ALPHA")), QStringLiteral("alpha_table")},
      {"table of an unknown catalog", ini.catalogTable(QStringLiteral("丙类")), QString()},
      {"sub-categories in file order", ini.subCategories(news),
       QStringList{QStringLiteral("国内新闻"), QStringLiteral("国际新闻")}},
      {"sub-categories, other case", ini.subCategories(QStringLiteral("alpha")), QStringList{QStringLiteral("Sub1")}},
      {"sub-categories of a catalog without a section", ini.subCategories(QStringLiteral("乙类")), QStringList()},
      {"field column", ini.fieldColumn(news, QStringLiteral("内容")), QStringLiteral("content")},
      {"field column, other case", ini.fieldColumn(QStringLiteral("Alpha"), QStringLiteral("TITLE")),
       QStringLiteral("title")},
      {"field of another catalog", ini.fieldColumn(QStringLiteral("乙类"), QStringLiteral("标题")), QString()},
      {"unknown field", ini.fieldColumn(news, QStringLiteral("作者")), QString()},
      {"root", ini.rootName(), QStringLiteral("Vorn资讯中心")},
      {"trash", ini.trashName(), QStringLiteral("垃圾箱")},
      {"folders in file order", ini.folders(), QStringList{QStringLiteral("存档"), QStringLiteral("收藏")}},
  };
  // The name is printed with any failure, so a mismatch points at its row.
  for (const Lookup& l : lookups)
    EXPECT_EQ(l.got, l.expected) << l.name;
}

// Every fixture must give empty results from all seven readers. "keys elsewhere" puts Name, 新闻,
// Trash and 标题 under [Other], where no reader looks.
TEST_F(CatalogFileTest, MissingFileOrSectionsReadEmpty) {
  struct Fixture {
    const char* name;
    const char* text; // nullptr: no file
  };
  const std::vector<Fixture> fixtures = {
      {"missing file", nullptr},
      {"empty file", ""},
      {"empty sections", "[Application]\r\n[Catalogs]\r\n[新闻]\r\n[新闻Fields]\r\n[UserCatalogs]\r\n[Trash]\r\n"},
      // Keys in the wrong sections are not found.
      {"keys elsewhere", "[Other]\r\nName=x\r\n新闻=新闻\r\nTrash=x\r\n标题=title\r\n"},
  };
  const QString news = QStringLiteral("新闻");
  for (const Fixture& f : fixtures) {
    // The fixtures share one path, so the previous fixture's file is removed first, or "missing
    // file" would read it.
    QFile::remove(path());
    // A null text skips the write and leaves no file at all; the UTF-8 literal is decoded and then
    // encoded with gbk by write.
    if (f.text) write(QString::fromUtf8(f.text));
    const CatalogFile ini(path());
    EXPECT_TRUE(ini.catalogs().isEmpty()) << f.name;
    EXPECT_EQ(ini.catalogTable(news), QString()) << f.name;
    EXPECT_TRUE(ini.subCategories(news).isEmpty()) << f.name;
    EXPECT_EQ(ini.fieldColumn(news, QStringLiteral("标题")), QString()) << f.name;
    EXPECT_EQ(ini.rootName(), QString()) << f.name;
    EXPECT_EQ(ini.trashName(), QString()) << f.name;
    EXPECT_TRUE(ini.folders().isEmpty()) << f.name;
  }
}

// Works on a copy of a shipped install, whose catalog file lies under Configuration.
TEST_F(CatalogFileTest, FolderChangesReadBackAndLeaveTheCatalogs) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  CatalogFile ini{InstallPaths(install.dir())};
  ASSERT_EQ(ini.fileName(), install.path(QStringLiteral("Configuration/Catalog.ini")));
  const QStringList catalogs = ini.catalogs();
  ASSERT_FALSE(catalogs.isEmpty());
  // The shipped file has no user folders, so each expected list below starts from nothing.
  ASSERT_TRUE(ini.folders().isEmpty());

  // change returns whether the edit succeeded, and folders is the list expected on disk after it.
  struct Step {
    const char* name;
    std::function<bool(CatalogFile&)> change;
    QStringList folders;
  };
  const QString archive = QStringLiteral("存档"), keep = QStringLiteral("收藏"), treasure = QStringLiteral("珍藏");
  // Trace: keep, then Mail, then a second keep that still succeeds but adds nothing, then archive.
  // The rename moves keep to the end as treasure. Removal ignores case, and removing a folder that
  // is not there still returns true.
  const std::vector<Step> steps = {
      {"add", [&](CatalogFile& c) { return c.addFolder(keep); }, {keep}},
      {"add a second", [&](CatalogFile& c) { return c.addFolder(QStringLiteral("Mail")); }, {keep, "Mail"}},
      {"add again", [&](CatalogFile& c) { return c.addFolder(keep); }, {keep, "Mail"}},
      {"add a third", [&](CatalogFile& c) { return c.addFolder(archive); }, {keep, "Mail", archive}},
      // A renamed folder goes to the end, as a new key does.
      {"rename", [&](CatalogFile& c) { return c.renameFolder(keep, treasure); }, {"Mail", archive, treasure}},
      // A change of case alone takes the new spelling instead of keeping the old key.
      {"rename to other case",
       [&](CatalogFile& c) { return c.renameFolder(QStringLiteral("Mail"), "MAIL"); },
       {archive, treasure, "MAIL"}},
      {"remove", [&](CatalogFile& c) { return c.removeFolder(archive); }, {treasure, "MAIL"}},
      {"remove, other case", [&](CatalogFile& c) { return c.removeFolder(QStringLiteral("mail")); }, {treasure}},
      {"remove a missing folder", [&](CatalogFile& c) { return c.removeFolder(archive); }, {treasure}},
  };
  // A new CatalogFile is read from the file after every step, so the check sees what reached the
  // disk rather than state kept in ini.
  for (const Step& s : steps) {
    ASSERT_TRUE(s.change(ini)) << s.name << ": " << ini.lastError().toStdString();
    EXPECT_EQ(CatalogFile(ini.fileName()).folders(), s.folders) << s.name;
  }
  // Each folder is stored as a key whose value is its own name in [UserCatalogs].
  for (const QString& folder : ini.folders())
    EXPECT_EQ(ProfileFile(ini.fileName()).readString(QStringLiteral("UserCatalogs"), folder), folder);
  EXPECT_EQ(ini.catalogs(), catalogs);
  // The raw bytes show the section header spelled UserCatalogs, CR LF line ends and gbk encoding.
  const QByteArray raw = readFileBytes(ini.fileName());
  EXPECT_TRUE(raw.contains(gbk(QStringLiteral("[UserCatalogs]\r\n珍藏=珍藏\r\n")))) << raw.toStdString();

  // A file that cannot be written reports why and loses nothing.
  CatalogFile nowhere(m_dir.filePath(QStringLiteral("missing/Catalog.ini")));
  EXPECT_FALSE(nowhere.addFolder(keep));
  EXPECT_FALSE(nowhere.lastError().isEmpty());
}

} // namespace
