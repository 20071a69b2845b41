/*
 * Checks the site-settings rules with fixed locales and one fixed date: date formats, {name}
 * placeholders resolved against a DateScripts section, reading a site section with its defaults,
 * the selector keys read as written, and the two switches that turn picture download on. Each test
 * writes GBK-encoded files into a temporary folder and reads them back through ProfileFile or
 * GeneralSettings, so the code under test meets the same encoding an installed configuration has.
 * SetUp writes script.ini before each test, and script() opens it afresh on each call.
 */
#include "agent/collection/sitesettings.h"
#include "shared/generalsettings.h"
#include "shared/profilefile.h"
#include "tests/common/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// German writes its short-date separator as a dot, so a slash in a format comes out as a dot under
// this locale, as the yy/mm/dd case shows.
const QLocale kGerman(QLocale::German, QLocale::Germany); // short date dd.MM.yy
const QLocale kChinese(QLocale::Chinese, QLocale::China); // short date yyyy/M/d

TEST(DateFormatTest, FormatLanguage) {
  const QDate may1(2005, 5, 1);
  const QDate dec31(2009, 12, 31);
  struct Case {
    QString format;
    QDate date;
    QLocale locale;
    QString expected;
  };
  // mm is the zero-padded month and m the bare one, so yyyy-m-d drops the zeros yyyymmdd keeps.
  // Text in double or single quotes is copied as is, even letters such as m/d. Upper case reads
  // like lower case (YYYY_MM). Letters with no date meaning, such as h, n and x, stay literal. An
  // empty format falls back to the locale's short date.
  const std::vector<Case> cases = {
      {"yyyymmdd", may1, kGerman, "20050501"},  {"yyyy-m-d", may1, kGerman, "2005-5-1"},
      {"yymmdd", dec31, kGerman, "091231"},     {"yy/mm/dd", may1, kGerman, "05.05.01"},
      {"yyyy/m/d", may1, kChinese, "2005/5/1"}, {"\"day\"dd", may1, kGerman, "day01"},
      {"'m/d' m", may1, kGerman, "m/d 5"},      {"yyyy年mm月dd日", may1, kGerman, "2005年05月01日"},
      {"YYYY_MM", may1, kGerman, "2005_05"},    {"hh:nn x", may1, kGerman, "hh:nn x"},
      {"", may1, kGerman, "01.05.05"},          {"", may1, kChinese, "2005/5/1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SiteRules::formatDate(c.format, c.date, c.locale), c.expected) << c.format.toStdString();
}

class SiteSettingsTest : public ::testing::Test {
protected:
  // The section names d1, a and b. The placeholder tests resolve only these names, and any other
  // name falls back to the short date.
  void SetUp() override {
    writeFileBytes(m_dir.filePath("script.ini"),
                   gbk(QStringLiteral("[DateScripts]\r\nd1=yyyymmdd\r\na=yyyy\r\nb=mm\r\n")));
  }
  ProfileFile script() const { return ProfileFile(m_dir.filePath("script.ini")); }
  QTemporaryDir m_dir;
  const QDate m_may1{2005, 5, 1};
};

TEST_F(SiteSettingsTest, PlaceholdersResolveTheFirstNameOnly) {
  const ProfileFile s = script();
  // Only the name in the first {…} is replaced, at every place it occurs: {d1}/x/{d1} changes
  // both, but {a}-{b} keeps {b}. A name the script lacks, or an empty {}, gives the locale's short
  // date. A value with no closing brace after its first opening one, or with '}' before it, comes
  // back unchanged.
  const std::vector<std::pair<QString, QString>> cases = {
      {"http://h/page{d1}.htm", "http://h/page20050501.htm"},
      {"{d1}/x/{d1}", "20050501/x/20050501"},
      {"{a}-{b}", "2005-{b}"},
      {"{unknown}.htm", "01.05.05.htm"}, // the system's short date
      {"no placeholder", "no placeholder"},
      {"open {only", "open {only"},
      {"} before {a}", "} before {a}"},
      {"{}x", "01.05.05x"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(SiteRules::resolvePlaceholders(value, s, m_may1, kGerman), expected) << value.toStdString();
}

TEST_F(SiteSettingsTest, SiteSectionIsReadWithDefaults) {
  const QString path = m_dir.filePath("ThreadWebs.ini");
  // 站点乙 is listed in the catalog but has no section of its own, so reading it shows every default.
  writeFileBytes(path, gbk(QStringLiteral("[新闻]\r\n站点甲=\r\n站点乙=x\r\n\r\n"
                                          "[站点甲]\r\nurl=http://h/list{d1}.htm\r\naccordantText=/art/{d1}/\r\n"
                                          "accordantImage=/img/{a}\r\nCurTableRow=3\r\nbeginText={title}\r\n"
                                          "InsertTable=新闻\r\natype=国内新闻\r\nThreadnum=9\r\n")));
  const ProfileFile webs(path);
  // A catalog's sites are its key names in file order, whatever their values. A catalog without a
  // section gives an empty list.
  EXPECT_EQ(SiteRules::catalogSites(webs, QStringLiteral("新闻")), (QStringList{"站点甲", "站点乙"}));
  EXPECT_TRUE(SiteRules::catalogSites(webs, QStringLiteral("音乐")).isEmpty());

  // url, accordantText and accordantImage go through placeholder resolution with the script's
  // formats. beginText is left alone.
  const SiteSettings a = SiteRules::readSite(webs, script(), QStringLiteral("站点甲"), m_may1, kGerman);
  EXPECT_EQ(a.url, QStringLiteral("http://h/list20050501.htm"));
  EXPECT_EQ(a.accordantText, QStringLiteral("/art/20050501/"));
  EXPECT_EQ(a.accordantImage, QStringLiteral("/img/2005"));
  // Table, row and cell indexes default to -1, meaning not set. A key that is present keeps its
  // number.
  EXPECT_EQ(a.CurTable_page, -1);
  EXPECT_EQ(a.CurTableRow, 3);
  EXPECT_EQ(a.CurTableCell, -1);
  EXPECT_EQ(a.beginText, QStringLiteral("{title}")); // stands for the link text, not a date
  EXPECT_EQ(a.InsertTable, QStringLiteral("新闻"));
  EXPECT_EQ(a.atype, QStringLiteral("国内新闻"));
  EXPECT_EQ(a.Threadnum, 9);

  const SiteSettings b = SiteRules::readSite(webs, script(), QStringLiteral("站点乙"), m_may1, kGerman);
  EXPECT_EQ(b.url, QString());
  EXPECT_EQ(b.accordantText, QString());
  EXPECT_EQ(b.CurTable_page, -1);
  EXPECT_EQ(b.CurTableRow, -1);
  EXPECT_EQ(b.atype, QString());
  // Without the selector keys a site keeps the table rules.
  EXPECT_EQ(b.ContentSelector, QString());
  EXPECT_EQ(b.ContentAuto, 0);
}

// The selector values come back verbatim: a list with a comma, a child combinator, a non-ASCII
// class name and an XPath expression alike.
TEST_F(SiteSettingsTest, SelectorKeysAreReadAsWritten) {
  const QString path = m_dir.filePath("ThreadWebs.ini");
  writeFileBytes(path, gbk(QStringLiteral("[站点]\r\nContentSelector=div.正文, #c > p\r\nRemoveSelector=.share\r\n"
                                          "TitleSelector=//h1[1]\r\nLinkSelector=ul.list\r\nContentAuto=1\r\n")));
  const SiteSettings s = SiteRules::readSite(ProfileFile(path), script(), QStringLiteral("站点"), m_may1, kGerman);
  EXPECT_EQ(s.ContentSelector, QStringLiteral("div.正文, #c > p"));
  EXPECT_EQ(s.RemoveSelector, QStringLiteral(".share"));
  EXPECT_EQ(s.TitleSelector, QStringLiteral("//h1[1]"));
  EXPECT_EQ(s.LinkSelector, QStringLiteral("ul.list"));
  EXPECT_EQ(s.ContentAuto, 1);
}

TEST_F(SiteSettingsTest, DownloadNeedsBothSwitches) {
  const QString path = m_dir.filePath("GeneralIni.ini");
  const QString agentDir = QStringLiteral("/opt/Vorn/bin");
  struct Case {
    QString file;
    QString downloadDir;
    QString uploadPrefix;
  };
  // Download is on only when the general Download switch and the catalog's own key are both 1. The
  // folder then defaults to DownloadFiles under the agent folder, followed by the catalog and the
  // date as yyyymmdd. The upload prefix defaults to a built-in base with the same tail.
  // DownloadUrl and UploadUrl replace those bases without doubling their trailing slash. Either
  // key present but empty turns download off, and a switch for another catalog does not count.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"[AsciiDownload]\r\nDownload=1\r\n", "", ""},
      {"[AsciiDownload]\r\n新闻=1\r\n", "", ""},
      {"[AsciiDownload]\r\nDownload=1\r\n新闻=1\r\n", "/opt/Vorn/bin/DownloadFiles/新闻/20050501",
       "http://www.halvaring.com/新闻/20050501"},
      {"[AsciiDownload]\r\nDownload=1\r\n新闻=1\r\nDownloadUrl=/srv/pics/\r\nUploadUrl=http://me.example/up/\r\n",
       "/srv/pics/新闻/20050501", "http://me.example/up/新闻/20050501"},
      {"[AsciiDownload]\r\nDownload=1\r\n新闻=1\r\nDownloadUrl=\r\n", "", ""},
      {"[AsciiDownload]\r\nDownload=1\r\n新闻=1\r\nUploadUrl=\r\n", "", ""},
      {"[AsciiDownload]\r\nDownload=1\r\nNewssites=1\r\n", "", ""},
  };
  for (const Case& c : cases) {
    writeFileBytes(path, gbk(c.file));
    const DownloadTarget t = SiteRules::chooseDownload(GeneralSettings(path), QStringLiteral("新闻"), agentDir, m_may1);
    EXPECT_EQ(t.downloadDir, c.downloadDir) << c.file.toStdString();
    EXPECT_EQ(t.uploadPrefix, c.uploadPrefix) << c.file.toStdString();
    // enabled() is expected to agree with the download folder being non-empty, in every case.
    EXPECT_EQ(t.enabled(), !c.downloadDir.isEmpty());
  }
}

} // namespace
