// The edited copy of the site rules: nothing reaches the install tree's file before saving,
// and saving changes only the lines the edits touch.
#include "sitedesk/siterulesdraft.h"

#include "shared/profilefile.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A hand-written file: comments, odd spacing, LF and CR LF lines, GBK text, a site listed
// by two catalogs, and a last line without a line break.
const QString kThreadWebs = QStringLiteral("; 站点规则，手写\r\n"
                                           "[新闻]\r\n"
                                           "甲站 = 1\r\n"
                                           "乙站=\r\n"
                                           "丙站=\r\n"
                                           "\r\n"
                                           "[体育]\r\n"
                                           "丙站=\r\n"
                                           "\r\n"
                                           "[甲站]\r\n"
                                           "url=http://a.example/list{d}.htm\r\n"
                                           "  beginText  =  正文：  \r\n"
                                           "endText=【返回】\r\n"
                                           "\r\n"
                                           "[乙站]\n"
                                           "url=http://b.example/\n"
                                           "; 这一行说明乙站\n"
                                           "CurTable_page=3\n"
                                           "\n"
                                           "[丙站]\r\n"
                                           "url=http://c.example/\r\n"
                                           "atype=综合");

// Each test gets a fresh temporary install tree holding a Catalog.ini with the catalogs 新闻 and 体育
// and a ThreadWebs.ini with kThreadWebs, plus a draft opened over that tree.
class SiteRulesDraftTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // The Configuration folder must exist before the two files are written into it.
    QDir(m_dir.path()).mkpath("Configuration");
    writeFileBytes(m_dir.filePath("Configuration/Catalog.ini"), gbk("[Catalogs]\r\n新闻=新闻\r\n体育=体育\r\n"));
    writeFileBytes(realFile(), gbk(kThreadWebs));
    // The draft is made only after both files exist, so open() reads the hand-written text. A
    // failed open stops the test and shows the draft's lastError.
    m_draft = std::make_unique<SiteRulesDraft>(InstallPaths(m_dir.path()));
    ASSERT_TRUE(m_draft->open()) << m_draft->lastError().toStdString();
  }
  QString realFile() const { return m_dir.filePath("Configuration/ThreadWebs.ini"); }
  QByteArray realBytes() const { return readFileBytes(realFile()); }
  // The file as it was with one piece of text replaced.
  static QByteArray originalWith(const QString& before, const QString& after) {
    QString text = kThreadWebs;
    // The piece to replace must occur exactly once. If it occurred twice or not at all, the
    // replace would build wrong expected bytes without any sign, so the count check fails the test
    // instead.
    EXPECT_EQ(text.count(before), 1) << before.toStdString();
    return gbk(text.replace(before, after));
  }

  // Members are destroyed in reverse order of declaration, so m_draft goes before m_dir deletes
  // the folder it works in.
  QTemporaryDir m_dir;
  std::unique_ptr<SiteRulesDraft> m_draft;
};

TEST_F(SiteRulesDraftTest, SavingChangedValuesRewritesOnlyTheirLines) {
  // endText gets the value it already has, so its line must stay byte for byte. beginText's line,
  // with its spaces around key and value, must be rewritten.
  ASSERT_TRUE(m_draft->setValues("甲站", {{"beginText", "正文开始："}, {"endText", "【返回】"}}));
  // 乙站 has no CurTableRow, so the key is added after the section's last key line and before its
  // blank line.
  ASSERT_TRUE(m_draft->setValues("乙站", {{"CurTableRow", "2"}}));
  EXPECT_EQ(realBytes(), gbk(kThreadWebs)) << "nothing is written before saving";
  EXPECT_TRUE(m_draft->isModified());

  ASSERT_TRUE(m_draft->save()) << m_draft->lastError().toStdString();
  // The rewritten line loses the spaces around both key and value and keeps its CR LF ending.
  QByteArray expected = originalWith("  beginText  =  正文：  \r\n", "beginText=正文开始：\r\n");
  // A line the writer adds ends the way the file's first line does.
  expected = gbk(fromGbk(expected).replace("CurTable_page=3\n", "CurTable_page=3\nCurTableRow=2\r\n"));
  // The whole file is compared, so any other changed byte fails the test. That includes 乙站's LF
  // lines, its comment and the missing break after the last line.
  EXPECT_EQ(realBytes(), expected);
  // Saving clears the modified flag.
  EXPECT_FALSE(m_draft->isModified());
}

TEST_F(SiteRulesDraftTest, EditsGoToTheWorkingCopyAtOnce) {
  ASSERT_TRUE(m_draft->setValues("乙站", {{"beginText", "开始"}}));
  // The working copy is a separate file. Reading it shows both the new value and a value the edit
  // did not touch.
  const ProfileFile working(m_draft->workingFile());
  EXPECT_EQ(working.readString("乙站", "beginText"), "开始");
  EXPECT_EQ(working.readString("甲站", "endText"), "【返回】");
  bool present = true;
  // Passing a pointer lets a caller tell a missing key apart from an empty one. For a key the
  // section lacks, value() returns "" and sets the flag to false.
  EXPECT_EQ(m_draft->value("乙站", "endText", &present), "");
  EXPECT_FALSE(present);
}

TEST_F(SiteRulesDraftTest, SiteListChangesRoundTrip) {
  struct Case {
    const char* name;
    std::function<bool(SiteRulesDraft&)> change;
    QStringList news;   // the sites of 新闻 afterwards
    QStringList sports; // of 体育
    QStringList sections;
  };
  // These are the sections in the order they appear in kThreadWebs.
  const QStringList allSections{"新闻", "体育", "甲站", "乙站", "丙站"};
  // In the rename case, 戊站 keeps 甲站's place in the 新闻 list, but its rules section is expected
  // last, after 丙站. In the move cases, index 2 sends 甲站 from first to last of three, and index 0
  // brings 丙站 to the front.
  const Case cases[] = {
      {"add",
       [](SiteRulesDraft& d) { return d.addSite("新闻", "丁站"); },
       {"甲站", "乙站", "丙站", "丁站"},
       {"丙站"},
       allSections + QStringList{"丁站"}},
      {"rename",
       [](SiteRulesDraft& d) { return d.renameSite("新闻", "甲站", "戊站"); },
       {"戊站", "乙站", "丙站"},
       {"丙站"},
       {"新闻", "体育", "乙站", "丙站", "戊站"}},
      {"remove",
       [](SiteRulesDraft& d) { return d.removeSite("新闻", "乙站"); },
       {"甲站", "丙站"},
       {"丙站"},
       {"新闻", "体育", "甲站", "丙站"}},
      // Another catalog still lists it, so its rules stay.
      {"remove shared",
       [](SiteRulesDraft& d) { return d.removeSite("新闻", "丙站"); },
       {"甲站", "乙站"},
       {"丙站"},
       allSections},
      {"move down",
       [](SiteRulesDraft& d) { return d.moveSite("新闻", "甲站", 2); },
       {"乙站", "丙站", "甲站"},
       {"丙站"},
       allSections},
      {"move up",
       [](SiteRulesDraft& d) { return d.moveSite("新闻", "丙站", 0); },
       {"丙站", "甲站", "乙站"},
       {"丙站"},
       allSections},
  };
  // Each case writes the original file again and calls open() again on the same draft, so no case
  // builds on an earlier case's save. Reopening must also drop what the earlier case left in the
  // draft.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(realFile(), gbk(kThreadWebs));
    ASSERT_TRUE(m_draft->open());
    ASSERT_TRUE(c.change(*m_draft)) << m_draft->lastError().toStdString();
    // The change has reached only the working copy so far.
    EXPECT_EQ(realBytes(), gbk(kThreadWebs));
    ASSERT_TRUE(m_draft->save()) << m_draft->lastError().toStdString();
    const ProfileFile real(realFile());
    EXPECT_EQ(real.readSection("新闻"), c.news);
    EXPECT_EQ(real.readSection("体育"), c.sports);
    EXPECT_EQ(real.readSections(), c.sections);
    // The sections no change touches keep every byte.
    const QByteArray bytes = realBytes();
    // The LF-ended 乙站 block, comment included, must survive unchanged. The || skips this check
    // only for the case that removes 乙站.
    EXPECT_TRUE(bytes.contains(gbk("[乙站]\n"
                                   "url=http://b.example/\n"
                                   "; 这一行说明乙站\n"
                                   "CurTable_page=3\n")) ||
                !c.sections.contains("乙站"));
    // The file's header and the 体育 section are not touched by any case.
    EXPECT_TRUE(bytes.startsWith(gbk("; 站点规则，手写\r\n[新闻]\r\n")));
    EXPECT_TRUE(bytes.contains(gbk("[体育]\r\n丙站=\r\n\r\n")));
  }
}

// A new site gets what it needs to collect into its catalog, and its section stands apart
// from the one before it by one blank line, whether or not the file ended with a line break.
TEST_F(SiteRulesDraftTest, ANewSiteGetsItsCatalogDefaultsAfterABlankLine) {
  // Here 新闻 maps to the table 新闻表 and has a [新闻] section with two sub-categories. In the expected
  // section, InsertTable takes the Catalogs value and atype takes 国内新闻, the first sub-category
  // listed.
  writeFileBytes(m_dir.filePath("Configuration/Catalog.ini"),
                 gbk("[Catalogs]\r\n新闻=新闻表\r\n体育=体育\r\n[新闻]\r\n国内新闻=国内新闻\r\n国际新闻=国际新闻\r\n"));
  // This is the new section as the writer makes it: keys in this order, each empty unless the
  // catalog gives a value, and each line ending in CR LF.
  const QString added = QStringLiteral("[丁站]\r\nurl=\r\naccordantText=\r\nInsertTable=新闻表\r\natype=国内新闻\r\n");
  const struct {
    const char* name;
    QString file;
    QString expected;
  } cases[] = {
      {"last line without a break", kThreadWebs,
       QString(kThreadWebs).replace("丙站=\r\n\r\n[体育]", "丙站=\r\n丁站=\r\n\r\n[体育]") + "\r\n\r\n" + added},
      {"file ends with a blank line", QStringLiteral("[新闻]\r\n甲站=\r\n\r\n"),
       QStringLiteral("[新闻]\r\n甲站=\r\n丁站=\r\n\r\n") + added},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(realFile(), gbk(c.file));
    ASSERT_TRUE(m_draft->open());
    ASSERT_TRUE(m_draft->addSite("新闻", "丁站")) << m_draft->lastError().toStdString();
    EXPECT_EQ(m_draft->value("丁站", "InsertTable"), "新闻表");
    EXPECT_EQ(m_draft->value("丁站", "atype"), "国内新闻");
    ASSERT_TRUE(m_draft->save()) << m_draft->lastError().toStdString();
    // Comparing as std::string shows the differing text when the test fails.
    EXPECT_EQ(fromGbk(realBytes()).toStdString(), c.expected.toStdString());
  }
  // A catalog without sub-categories gives no atype rather than a made-up one.
  ASSERT_TRUE(m_draft->addSite("体育", "戊站"));
  bool present = true;
  EXPECT_EQ(m_draft->value("戊站", "InsertTable"), "体育");
  EXPECT_EQ(m_draft->value("戊站", "atype", &present), "");
  EXPECT_FALSE(present);
}

TEST_F(SiteRulesDraftTest, ARenamedSiteKeepsItsRules) {
  ASSERT_TRUE(m_draft->renameSite("新闻", "甲站", "新甲站"));
  ASSERT_TRUE(m_draft->save());
  const ProfileFile real(realFile());
  EXPECT_EQ(real.readString("新甲站", "url"), "http://a.example/list{d}.htm");
  // The value comes back as 正文：, without the spaces the hand-written line had around it.
  EXPECT_EQ(real.readString("新甲站", "beginText"), "正文：");
  EXPECT_EQ(real.readString("新甲站", "endText"), "【返回】");
  EXPECT_FALSE(real.sectionExists("甲站"));
  // The catalog keeps its key's value and order.
  EXPECT_EQ(real.readSection("新闻"), (QStringList{"新甲站", "乙站", "丙站"}));
  // The catalog key keeps its value 1 under the new name.
  EXPECT_EQ(real.readString("新闻", "新甲站"), "1");
}

TEST_F(SiteRulesDraftTest, RefusedNamesChangeNothing) {
  struct Case {
    const char* name;
    QString site;
  };
  // These names would break a section header, a key line or a comment, or split into more lines,
  // or would clash with an existing site or catalog.
  const Case cases[] = {
      {"empty", ""},
      {"spaces around", " 丁站"},
      {"bracket", "丁]站"},
      {"equals", "丁=站"},
      {"comment", ";丁站"},
      {"existing site", "乙站"},
      {"a catalog", "体育"},
      {"pasted line break", "丁站\r\n[戊站]"},
      {"line feed", "丁\n站"},
      {"tab", "丁\t站"},
      {"line separator", QString::fromUtf8("丁\u2028站")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(m_draft->addSite("新闻", c.site));
    EXPECT_FALSE(m_draft->lastError().isEmpty());
    // Rename is given " " in place of the empty name, which is refused as a name with spaces
    // around it.
    EXPECT_FALSE(m_draft->renameSite("新闻", "甲站", c.site.isEmpty() ? " " : c.site));
  }
  // No refusal marks the draft modified or changes a byte of the working copy.
  EXPECT_FALSE(m_draft->isModified());
  EXPECT_EQ(readFileBytes(m_draft->workingFile()), gbk(kThreadWebs));
}

TEST_F(SiteRulesDraftTest, SavingKeepsAChangeAnotherProgramMadeMeanwhile) {
  ASSERT_TRUE(m_draft->setValues("甲站", {{"atype", "国内"}}));
  // A second writer edits the real file directly, between the draft's edit and the save.
  ProfileFile other(realFile());
  ASSERT_TRUE(other.writeString("丙站", "KeywordsText", "足球"));
  ASSERT_TRUE(m_draft->save());
  const ProfileFile real(realFile());
  // Both values must be present, so the save applies the draft's edits to the file as it now is
  // rather than copying the working copy over it.
  EXPECT_EQ(real.readString("甲站", "atype"), "国内");
  EXPECT_EQ(real.readString("丙站", "KeywordsText"), "足球");
  // The working copy starts afresh from the saved file.
  EXPECT_EQ(readFileBytes(m_draft->workingFile()), realBytes());
}

} // namespace
