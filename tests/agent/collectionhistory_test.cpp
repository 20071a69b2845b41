// The collection history as the user handles it: a copy to look at, clearing it wholly or
// for one catalog.
#include "agent/shell/collectionhistory.h"
#include "shared/profilefile.h"
#include "tests/common/testsupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Each test starts from a fresh install holding two GBK files: a catalog file that lists each
// catalog's sites with their addresses, and a history file whose sections are keyed by site
// address and hold a Last value.
class CollectionHistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
    // 新闻 has a plain site and a site whose address holds {day}, 体育 has one site, and 空 is a
    // section with no sites at all.
    writeConfig("ThreadWebs.ini", "[新闻]\n列表站=\n日期站=\n[体育]\n球站=\n[空]\n"
                                  "[列表站]\nurl=http://x.example/list.htm\n"
                                  "[日期站]\nurl=http://x.example/{day}.htm\n"
                                  "[球站]\nurl=http://y.example/ball.htm\n");
    // The second section is the {day} address of 日期站 with a date filled in, so it never equals the
    // address written in the catalog file.
    writeConfig("PelmoCollect.qdt", "[http://x.example/list.htm]\nLast=甲\n"
                                    "[http://x.example/20261216.htm]\nLast=乙\n"
                                    "[http://y.example/ball.htm]\nLast=丙\n");
  }
  void writeConfig(const QString& name, const QString& text) {
    // Text goes through gbk() before it is written, so the files hold GBK bytes and not UTF-8.
    writeFileBytes(m_install.path("Configuration/" + name), gbk(text));
  }
  // A new ProfileFile on the history's path at each call, so each check looks at what is on disk
  // after the call under test.
  ProfileFile historyFile() const { return ProfileFile(m_install.path("Configuration/PelmoCollect.qdt")); }
  InstallPaths paths() const { return InstallPaths(m_install.dir()); }

  TestInstall m_install;
};

// Only the section whose name equals a site address of 新闻 goes, and it goes whole; the date-filled
// section and 体育's section stay with their values.
TEST_F(CollectionHistoryTest, ClearingACatalogLeavesTheSectionsOfResolvedDateAddresses) {
  CollectionHistory history(paths());
  ASSERT_TRUE(history.clearCatalog("新闻")) << history.lastError().toStdString();
  const ProfileFile file = historyFile();
  EXPECT_EQ(file.readSections(), (QStringList{"http://x.example/20261216.htm", "http://y.example/ball.htm"}));
  EXPECT_EQ(file.readString("http://x.example/20261216.htm", "Last"), "乙");
  EXPECT_EQ(file.readString("http://y.example/ball.htm", "Last"), "丙") << "another catalog's history stays";
}

// Unlike clearing one catalog, clearing all keeps every section name and leaves each section
// empty.
TEST_F(CollectionHistoryTest, ClearingEverythingEmptiesEverySectionAndKeepsThem) {
  CollectionHistory history(paths());
  ASSERT_TRUE(history.clearAll()) << history.lastError().toStdString();
  const ProfileFile file = historyFile();
  EXPECT_EQ(file.readSections().size(), 3);
  for (const QString& section : file.readSections())
    EXPECT_TRUE(file.readSection(section).isEmpty()) << section.toStdString();
}

// A catalog section without sites and a catalog with no section both give an empty list; 新闻 gives
// its site names in file order.
TEST_F(CollectionHistoryTest, ACatalogWithoutSitesHasNothingToClear) {
  CollectionHistory history(paths());
  EXPECT_TRUE(history.catalogSites("空").isEmpty());
  EXPECT_TRUE(history.catalogSites("没有").isEmpty());
  EXPECT_EQ(history.catalogSites("新闻"), (QStringList{"列表站", "日期站"}));
}

// The view copy sits beside the history file under a fixed name and starts byte-equal to the
// history.
TEST_F(CollectionHistoryTest, TheViewIsAFreshCopyWhoseEditsStayThere) {
  CollectionHistory history(paths());
  const std::optional<QString> copy = history.makeViewCopy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(QFileInfo(*copy).fileName(), "历史纪录.txt");
  EXPECT_EQ(QFileInfo(*copy).absolutePath(), QFileInfo(history.historyPath()).absolutePath());
  EXPECT_EQ(readFileBytes(*copy), readFileBytes(history.historyPath()));

  // An edit made to the copy never reaches the history, and the next makeViewCopy writes the
  // history's bytes over it.
  writeFileBytes(*copy, "edited");
  EXPECT_EQ(historyFile().readString("http://y.example/ball.htm", "Last"), "丙");
  ASSERT_TRUE(history.makeViewCopy());
  EXPECT_EQ(readFileBytes(*copy), readFileBytes(history.historyPath())) << "the old copy is replaced";
}

// A copy is made first, so the check at the end proves that an existing view file is removed once
// the history is gone.
TEST_F(CollectionHistoryTest, WithoutAHistoryThereIsNothingToViewAndNothingToClear) {
  CollectionHistory history(paths());
  ASSERT_TRUE(history.makeViewCopy());
  ASSERT_TRUE(QFile::remove(history.historyPath()));
  EXPECT_FALSE(history.makeViewCopy());
  EXPECT_FALSE(QFileInfo::exists(history.viewPath())) << "a copy of an older history is not shown";
  // Both clears still report success when there is no history, and neither of them creates one.
  EXPECT_TRUE(history.clearAll());
  EXPECT_TRUE(history.clearCatalog("新闻"));
  EXPECT_FALSE(QFileInfo::exists(history.historyPath())) << "clearing makes no history";
}

} // namespace
