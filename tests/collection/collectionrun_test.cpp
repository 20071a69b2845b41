// Collection runs of one catalog over a fixture site on the loopback server.
#include "agent/collection/collectiontexts.h"
#include "agent/collection/newscollection.h"
#include "tests/collection/runfixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace {

using namespace Qt::Literals::StringLiterals;

// Each test writes its own site settings and pages, collects one catalog, and checks the rows of
// the catalog's table, the ranges written and the history kept for each list address.
class CollectionRunTest : public RunFixture {
protected:
  // One site of the catalog 新闻 whose list page is /list.htm, articles under /news/.
  void oneSite(const QString& extraKeys = {}) {
    // The site 站点 of 新闻 takes links whose address holds /news/ and stores them into the table 新闻
    // under the sub-category 国内新闻; extraKeys become more lines of the same section, as
    // "Keywords=新闻" does below.
    writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n站点=\n\n[站点]\nurl=%1\naccordantText=/news/\n"
                                                 "InsertTable=新闻\natype=国内新闻\n%2\n")
                                      .arg(url("/list.htm"), extraKeys));
  }
};

// The list is newest first: the first scan takes every matching link down to one without
// text; the next scan stops at the link it took first, and takes only what came above it.
TEST_F(CollectionRunTest, HistoryStopsTheScanAtTheNewestLinkAlreadyTaken) {
  oneSite();
  // In order: three matching links with an off-path link among them, then a link with empty text,
  // then a0 below it, which the first scan never reaches.
  listPage("/list.htm", {{"/news/a3.htm", "第三条 新闻"},
                         {"/other/x.htm", "别处的链接"},
                         {"/news/a2.htm", "第二条"},
                         {"/news/a1.htm", "第一条 新闻"},
                         {"/news/empty.htm", ""},
                         {"/news/a0.htm", "更早的一条"}});
  for (const char* a : {"a3", "a2", "a1", "a0", "empty"})
    articlePage(QStringLiteral("/news/%1.htm").arg(a), QStringLiteral("正文 %1").arg(a));

  // The first scan takes a3, a2 and a1; the off-path link is passed over, and the link without
  // text ends the scan before a0.
  CatalogRunSummary first = collect("新闻");
  EXPECT_EQ(first.linksTaken, 3);
  EXPECT_EQ(first.itemsStored, 3);
  EXPECT_EQ(column(rows(), "title"), QStringList({"第三条 新闻", "第二条", "第一条 新闻"}));
  EXPECT_EQ(column(rows(), "type"), QStringList({"国内新闻", "国内新闻", "国内新闻"}));
  EXPECT_EQ(column(rows(), "bigtype"), QStringList({"新闻", "新闻", "新闻"}));
  EXPECT_EQ(column(rows(), "state"), QStringList({"未入库", "未入库", "未入库"}));
  EXPECT_EQ(m_server.hits("/news/empty.htm"), 0);
  EXPECT_EQ(m_server.hits("/news/a0.htm"), 0);
  // The history for the list address holds the newest link text taken, and the range 1-3 covers
  // the three new ids.
  EXPECT_EQ(history(url("/list.htm")), "第三条 新闻");
  EXPECT_EQ(ranges(), QStringList({"1-3"}));

  // Nothing new: nothing is read, the history and the ranges stay as they are.
  CatalogRunSummary second = collect("新闻");
  EXPECT_EQ(second.linksTaken, 0);
  EXPECT_FALSE(second.rangeWritten);
  EXPECT_EQ(rows().size(), 3);
  // a3 still has one hit: the second scan reads the list, meets the remembered text at the top and
  // fetches no article.
  EXPECT_EQ(m_server.hits("/news/a3.htm"), 1);
  EXPECT_EQ(history(url("/list.htm")), "第三条 新闻");
  EXPECT_EQ(ranges(), QStringList({"1-3"}));

  // A new article on top: only it is taken.
  listPage("/list.htm", {{"/news/a4.htm", "第四条"}, {"/news/a3.htm", "第三条 新闻"}, {"/news/a2.htm", "第二条"}});
  articlePage("/news/a4.htm", "正文 a4");
  // Only a4 sits above the remembered link, so one link is taken, the history moves to its text
  // and the range 4-4 is added after 1-3.
  CatalogRunSummary third = collect("新闻");
  EXPECT_EQ(third.linksTaken, 1);
  EXPECT_EQ(column(rows(), "title").last(), "第四条");
  EXPECT_EQ(history(url("/list.htm")), "第四条");
  EXPECT_EQ(ranges(), QStringList({"1-3", "4-4"}));
}

// The history keeps a value on one line: a link text of two lines is remembered with a
// blank for its line break and still stops the next scan.
TEST_F(CollectionRunTest, LinkTextOfTwoLinesStillStopsTheNextScan) {
  oneSite();
  // The <br> inside the first link's text makes its text two lines.
  page("/list.htm", "<body><a href=\"/news/a2.htm\">第二条<br>副标题</a><a href=\"/news/a1.htm\">第一条</a></body>");
  articlePage("/news/a2.htm", "正文");
  articlePage("/news/a1.htm", "正文");
  EXPECT_EQ(collect("新闻").linksTaken, 2);
  EXPECT_EQ(history(url("/list.htm")), "第二条 副标题");
  // The second scan sees the same text with a blank for the break, so it stops at the first link
  // and stores nothing more.
  EXPECT_EQ(collect("新闻").linksTaken, 0);
  EXPECT_EQ(rows().size(), 2);
}

TEST_F(CollectionRunTest, KeywordsPassOverLinksWithoutStoppingTheScan) {
  // Keywords=新闻 keeps only links whose text holds the word; a2 lacks it and is never fetched, yet
  // the scan goes on past it to a1, unlike a link with empty text.
  oneSite("Keywords=新闻");
  listPage("/list.htm", {{"/news/a3.htm", "第三条 新闻"}, {"/news/a2.htm", "第二条"}, {"/news/a1.htm", "第一条 新闻"}});
  for (const char* a : {"a3", "a2", "a1"})
    articlePage(QStringLiteral("/news/%1.htm").arg(a), "正文");
  collect("新闻");
  EXPECT_EQ(column(rows(), "title"), QStringList({"第三条 新闻", "第一条 新闻"}));
  EXPECT_EQ(m_server.hits("/news/a2.htm"), 0);
}

// The text between the markers of one cell of a table, the title as begin marker; the
// cut is shown as HTML, so whatever looks like markup on the page stays text.
TEST_F(CollectionRunTest, ArticleIsCutFromOneCellBetweenTheMarkers) {
  // Table 1, row 1, cell 0: the second table of the page, its second row, first cell; the cut
  // starts after the link's title and ends before 【完】.
  oneSite("CurTable_page=1\nCurTableRow=1\nCurTableCell=0\nbeginText={title}\nendText=【完】");
  listPage("/list.htm", {{"/news/a1.htm", "大桥贯通"}});
  page("/news/a1.htm",
       "<html><body><table><tr><td>导航</td></tr></table>"
       "<table><tr><td>页头</td></tr>"
       "<tr><td>大桥贯通<p>第一段 &lt;b&gt;粗&lt;/b&gt; &amp; \"引号\"</p><p>第二段</p>【完】页脚</td></tr>"
       "</table></body></html>");
  collect("新闻");
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 1);
  // The page's &lt;b&gt; is plain text in the cell, so it comes back escaped; the two paragraphs
  // become lines joined by <br> with an empty line between them, each line led by four &nbsp;.
  EXPECT_EQ(r[0].value("content").toString(),
            "&nbsp;&nbsp;&nbsp;&nbsp;第一段 &lt;b&gt;粗&lt;/b&gt; &amp; &quot;引号&quot;"
            "<br>&nbsp;&nbsp;&nbsp;&nbsp;<br>&nbsp;&nbsp;&nbsp;&nbsp;第二段");
}

TEST_F(CollectionRunTest, KeywordsTextRefusesArticlesThatStillCountInTheRange) {
  // KeywordsText applies to the article's text, not to the link text as Keywords does.
  oneSite("KeywordsText=要闻");
  QList<std::pair<QString, QString>> links;
  // Links a5 down to a1, newest first; the odd-numbered articles hold 要闻 and the even ones do not.
  for (int i = 5; i >= 1; --i) {
    const QString path = QStringLiteral("/news/a%1.htm").arg(i);
    links << std::pair{path, QStringLiteral("第%1条").arg(i)};
    articlePage(path, i % 2 ? QStringLiteral("今日要闻 %1").arg(i) : QStringLiteral("普通消息 %1").arg(i));
  }
  listPage("/list.htm", links);
  // The first run of the catalog's table starts at 57.
  for (int i = 0; i < 56; ++i)
    execSql("insert into \"新闻\"(title) values('old')");
  // Deleting ids below 56 leaves one old row, id 56, and the next id is still 57, so the run's
  // rows start there.
  execSql("delete from \"新闻\" where id < 56");

  // All five links are taken and handled and the range 57-61 covers all five, yet only the three
  // articles holding 要闻 are stored: the range counts links, not stored rows.
  const CatalogRunSummary s = collect("新闻");
  EXPECT_EQ(s.firstNewId, 57);
  EXPECT_EQ(s.linksTaken, 5);
  EXPECT_EQ(s.articlesHandled, 5);
  EXPECT_EQ(s.itemsStored, 3);
  EXPECT_EQ(column(rows(), "title"), QStringList({"old", "第5条", "第3条", "第1条"}));
  EXPECT_EQ(ranges(), QStringList({"57-61"}));
}

// rowsBefore rows are inserted before the run, links links are put on the list, and expected holds
// the ranges written.
struct RangeCase {
  int rowsBefore;
  int links;
  QStringList expected;
};

// gtest prints a failing case with these two numbers instead of the struct's bytes.
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.rowsBefore << " rows before, " << c.links << " links";
}

// The parameter is mixed into the run fixture, so each case starts from a fresh install.
class RangeTest : public CollectionRunTest, public ::testing::WithParamInterface<RangeCase> {};

// The range starts at the id the run's first row gets and covers every link taken.
TEST_P(RangeTest, RangesCoverExactlyTheLinksOfTheRun) {
  const RangeCase& c = GetParam();
  oneSite();
  QList<std::pair<QString, QString>> links;
  for (int i = 0; i < c.links; ++i) {
    links << std::pair{QStringLiteral("/news/r%1.htm").arg(i), QStringLiteral("链接%1").arg(i)};
    articlePage(links.last().first, "正文");
  }
  listPage("/list.htm", links);
  // Rows inserted first push the run's first id to rowsBefore + 1: 56 rows and one link give
  // 57-57, no rows and two links give 1-2.
  for (int i = 0; i < c.rowsBefore; ++i)
    execSql("insert into \"新闻\"(title) values('old')");
  collect("新闻");
  EXPECT_EQ(ranges(), c.expected);
  // With no link taken, no range is written and the records file is not even created.
  if (c.expected.isEmpty()) {
    EXPECT_FALSE(QFile::exists(paths().datacon("_InsertRecords.qdt")));
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeTest,
                         ::testing::Values(RangeCase{56, 1, {"57-57"}}, RangeCase{0, 2, {"1-2"}}, RangeCase{3, 0, {}}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                           // The case names read as After56Rows1Links, After0Rows2Links and
                           // After3Rows0Links.
                           return "After" + std::to_string(info.param.rowsBefore) + "Rows" +
                                  std::to_string(info.param.links) + "Links";
                         });

// A page that gives no text stores nothing, but its link still counts in the run's range.
TEST_F(CollectionRunTest, ArticleWithoutTextIsNotStored) {
  oneSite();
  listPage("/list.htm", {{"/news/a2.htm", "有正文"}, {"/news/a1.htm", "没有正文"}});
  articlePage("/news/a2.htm", "正文");
  // The page has a head and an empty body, so the run reads no text from it.
  page("/news/a1.htm", "<html><head><title>t</title></head><body></body></html>");
  const CatalogRunSummary s = collect("新闻");
  EXPECT_EQ(s.linksTaken, 2);
  EXPECT_EQ(s.itemsStored, 1);
  EXPECT_EQ(column(rows(), "title"), QStringList({"有正文"}));
  // The link without text still counts, so the range 1-2 covers both links although only one row
  // is stored.
  EXPECT_EQ(ranges(), QStringList({"1-2"}));
}

// Five accepted pictures: the row keeps three, the end of the run copies all five. A
// picture used twice is fetched once; one that cannot be fetched is not copied, and its
// row keeps the path it would have had.
TEST_F(CollectionRunTest, PicturesAreStoredThreeAndCopiedAll) {
  // Pictures under /img/ are accepted; Download=1 together with 新闻=1 turns copying on for this
  // catalog, DownloadUrl is the local folder and UploadUrl the base of the published addresses.
  oneSite("accordantImage=/img/");
  writeConfig("GeneralIni.ini", QStringLiteral("[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\n"
                                               "UploadUrl=http://up.example/files\n")
                                    .arg(m_install.path("dl")));
  listPage("/list.htm", {{"/news/a2.htm", "第二条"}, {"/news/a1.htm", "第一条"}});
  // /logo.gif lies outside /img/, so it is never fetched.
  QString imgs = QStringLiteral("<img src=\"/logo.gif\">");
  for (int i = 1; i <= 5; ++i) {
    imgs += QStringLiteral("<img src=\"/img/p%1.jpg\">").arg(i);
    m_server.setPage(QStringLiteral("/img/p%1.jpg").arg(i), pictureBytes("jpeg", i), "image/jpeg");
  }
  // a2 has the five pictures; a1 uses p1 again and then gone.jpg, for which the server has no
  // page.
  articlePage("/news/a2.htm", "正文二", imgs);
  articlePage("/news/a1.htm", "正文一", "<img src=\"/img/p1.jpg\"><img src=\"/img/gone.jpg\">");

  const CatalogRunSummary s = collect("新闻");
  // Five copies: p1 to p5 once each; p1's second use adds no copy and gone.jpg cannot be fetched.
  EXPECT_EQ(s.picturesCopied, 5);
  const QString day = QDate::currentDate().toString("yyyyMMdd");
  const QString dir = m_install.path("dl") + "/新闻/" + day;
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 2);
  // For each of the first three pictures: Himage holds the source address, image the
  // UploadUrl/catalog/yyyyMMdd/name address and Limage the same path under DownloadUrl.
  for (int i = 1; i <= 3; ++i) {
    const QString n = QString::number(i);
    EXPECT_EQ(r[0].value("Himage" + n).toString(), url("/img/p" + n + ".jpg"));
    EXPECT_EQ(r[0].value("image" + n).toString(), "http://up.example/files/新闻/" + day + "/p" + n + ".jpg");
    EXPECT_EQ(r[0].value("Limage" + n).toString(), dir + "/p" + n + ".jpg");
  }
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(readFileBytes(dir + QStringLiteral("/p%1.jpg").arg(i)), pictureBytes("jpeg", i)) << i;
  // p1 is fetched once although both articles use it.
  EXPECT_EQ(m_server.hits("/img/p1.jpg"), 1);
  EXPECT_EQ(m_server.hits("/logo.gif"), 0);
  // gone.jpg, a1's second picture, keeps the local path it would have had, and a1 has no third
  // picture, so image3 is empty.
  EXPECT_EQ(r[1].value("Limage2").toString(), dir + "/gone.jpg");
  EXPECT_EQ(r[1].value("image3").toString(), "");
  EXPECT_FALSE(QFile::exists(dir + "/gone.jpg"));
}

// The download folder is published as it is: a page that names a script or a server
// setting as its picture gets no file there, and a picture is written under the extension
// of what its bytes are, whatever its address says; the row names the file written.
TEST_F(CollectionRunTest, OnlyPicturesAreCopiedAndUnderTheirOwnExtension) {
  oneSite("accordantImage=/img/");
  writeConfig("GeneralIni.ini", QStringLiteral("[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\n"
                                               "UploadUrl=http://up.example/files\n")
                                    .arg(m_install.path("dl")));
  listPage("/list.htm", {{"/news/a2.htm", "第二条"}, {"/news/a1.htm", "第一条"}});
  // x.php, .htaccess and gif.php are scripts or server settings, whatever type the server gives
  // them; show.php?id=7, wrong.jpg, ..pic.webp and p.bmp hold real picture bytes under mismatched
  // or odd names and types.
  m_server.setPage("/img/x.php", "<?php system($_GET['c']); ?>", "image/jpeg");
  m_server.setPage("/img/.htaccess", "AddType application/x-httpd-php .jpg\n", "image/png");
  m_server.setPage("/img/gif.php", "GIF89a<?php echo 1; ?>", "image/gif");
  m_server.setPage("/img/show.php?id=7", pictureBytes("png", 1), "text/html");
  m_server.setPage("/img/wrong.jpg", pictureBytes("gif", 2), "image/jpeg");
  m_server.setPage("/img/..pic.webp", pictureBytes("webp", 3), "image/webp");
  m_server.setPage("/img/p.bmp", pictureBytes("bmp", 4), "image/bmp");
  articlePage("/news/a2.htm", "正文二",
              "<img src=\"/img/x.php\"><img src=\"/img/.htaccess\"><img src=\"/img/show.php?id=7\">"
              "<img src=\"/img/gif.php\">");
  articlePage("/news/a1.htm", "正文一",
              "<img src=\"/img/wrong.jpg\"><img src=\"/img/..pic.webp\"><img src=\"/img/p.bmp\">");

  const CatalogRunSummary s = collect("新闻");
  const QString day = QDate::currentDate().toString("yyyyMMdd");
  const QString dir = m_install.path("dl") + "/新闻/" + day;
  // Hidden and system files are listed too, so a written file whose name starts with a dot would
  // be counted.
  QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
  // Only the four real pictures are written; x.php, .htaccess and gif.php get no file.
  ASSERT_EQ(files.size(), 4) << files.join(u' ').toStdString();
  EXPECT_EQ(s.picturesCopied, 4);
  QString shown;
  // The file for show.php?id=7 has a name that starts with "show-"; the test fixes no more of its
  // name than that and its .png ending.
  for (const QString& f : files)
    if (f.startsWith("show-")) shown = f;
  ASSERT_TRUE(shown.endsWith(".png")) << files.join(u' ').toStdString();
  EXPECT_EQ(readFileBytes(dir + "/" + shown), pictureBytes("png", 1));
  // wrong.jpg holds GIF bytes and is written as wrong.gif; ..pic.webp loses its leading dots and
  // is written as pic.webp.
  EXPECT_EQ(readFileBytes(dir + "/wrong.gif"), pictureBytes("gif", 2));
  EXPECT_EQ(readFileBytes(dir + "/pic.webp"), pictureBytes("webp", 3));
  EXPECT_EQ(readFileBytes(dir + "/p.bmp"), pictureBytes("bmp", 4));
  for (const QString& f : files) {
    EXPECT_FALSE(f.startsWith(u'.')) << f.toStdString();
    EXPECT_FALSE(f.contains("php")) << f.toStdString();
  }

  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 2);
  // The rows name the files written, locally and where they are published.
  EXPECT_EQ(r[0].value("Himage3").toString(), url("/img/show.php?id=7"));
  EXPECT_EQ(r[0].value("Limage3").toString(), dir + "/" + shown);
  EXPECT_EQ(r[0].value("image3").toString(), "http://up.example/files/新闻/" + day + "/" + shown);
  EXPECT_EQ(r[1].value("Limage1").toString(), dir + "/wrong.gif");
  EXPECT_EQ(r[1].value("image1").toString(), "http://up.example/files/新闻/" + day + "/wrong.gif");
  EXPECT_EQ(r[1].value("Limage2").toString(), dir + "/pic.webp");
  EXPECT_EQ(r[1].value("Limage3").toString(), dir + "/p.bmp");
  // What was not a picture is named as a picture would have been, and never written.
  for (const QString& column :
       {QStringLiteral("Limage1"), QStringLiteral("Limage2"), QStringLiteral("image1"), QStringLiteral("image2")}) {
    // a2's first two pictures are x.php and .htaccess; each column gets x.jpg or htaccess.jpg as
    // its last path part, so each is named as a jpg picture would be, and the file listing above
    // shows neither was written.
    const QString name = r[0].value(column).toString().section(u'/', -1);
    EXPECT_TRUE(name == "x.jpg" || name == "htaccess.jpg") << name.toStdString();
  }
}

// A link planted where a picture or its temporary file goes is replaced, never written through.
TEST_F(CollectionRunTest, PicturesNeverWriteThroughPlantedLinks) {
  oneSite("accordantImage=/img/");
  writeConfig("GeneralIni.ini",
              QStringLiteral("[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\n").arg(m_install.path("dl")));
  const QString dir = m_install.path("dl") + "/新闻/" + QDate::currentDate().toString("yyyyMMdd");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString victimA = m_install.path("victim-a.txt");
  const QString victimB = m_install.path("victim-b.txt");
  writeFileBytes(victimA, "keep a");
  writeFileBytes(victimB, "keep b");
  // Three links are planted: a's temporary file points at victimA, b's final file at victimB, and
  // c's temporary file at a file that does not exist.
  ASSERT_TRUE(QFile::link(victimA, dir + "/a.jpg.part"));
  ASSERT_TRUE(QFile::link(victimB, dir + "/b.jpg"));
  ASSERT_TRUE(QFile::link(m_install.path("absent.txt"), dir + "/c.jpg.part"));
  listPage("/list.htm", {{"/news/a1.htm", "第一条"}});
  for (const char* name : {"a", "b", "c"})
    m_server.setPage(QStringLiteral("/img/%1.jpg").arg(name), pictureBytes("jpeg", name[0]), "image/jpeg");
  articlePage("/news/a1.htm", "正文", "<img src=\"/img/a.jpg\"><img src=\"/img/b.jpg\"><img src=\"/img/c.jpg\">");
  collect("新闻");
  // The targets keep their bytes and the missing target is never created; each picture ends up as
  // a regular file with its own bytes and no .part file left behind.
  EXPECT_EQ(readFileBytes(victimA), "keep a");
  EXPECT_EQ(readFileBytes(victimB), "keep b");
  EXPECT_FALSE(QFile::exists(m_install.path("absent.txt")));
  for (const char* name : {"a", "b", "c"}) {
    const QFileInfo written(dir + QStringLiteral("/%1.jpg").arg(name));
    EXPECT_FALSE(written.isSymLink()) << name;
    EXPECT_EQ(readFileBytes(written.filePath()), pictureBytes("jpeg", name[0])) << name;
    EXPECT_FALSE(QFileInfo(written.filePath() + ".part").exists()) << name;
  }
}

// Without the download settings, image1 keeps the page's address, Limage1 stays empty and the
// picture is never fetched.
TEST_F(CollectionRunTest, WithoutDownloadThePicturesKeepTheirAddresses) {
  oneSite("accordantImage=/img/");
  listPage("/list.htm", {{"/news/a1.htm", "第一条"}});
  articlePage("/news/a1.htm", "正文", "<img src=\"/img/p1.jpg\">");
  collect("新闻");
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].value("image1").toString(), url("/img/p1.jpg"));
  EXPECT_EQ(r[0].value("Limage1").toString(), "");
  EXPECT_EQ(m_server.hits("/img/p1.jpg"), 0);
}

TEST_F(CollectionRunTest, UncreatableDownloadDirectoryIsReportedAndItemsAreStoredAnyway) {
  oneSite("accordantImage=/img/");
  // A plain file where the download folder should be makes creating that folder fail.
  writeFileBytes(m_install.path("blocked"), "a file where the folder should be");
  writeConfig("GeneralIni.ini",
              QStringLiteral("[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\n").arg(m_install.path("blocked")));
  listPage("/list.htm", {{"/news/a1.htm", "第一条"}});
  articlePage("/news/a1.htm", "正文", "<img src=\"/img/p1.jpg\">");
  auto runner = makeRunner();
  QStringList messages;
  CollectionTexts texts(runner.get());
  QObject::connect(&texts, &CollectionTexts::messageRaised, [&](const QString& m) { messages << m; });
  collect("新闻", runner.get());
  // One message only, whose text begins and ends as checked; the row is still stored, with the
  // path it would have had.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("本机建立文件下载目录")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].endsWith("失败，请检查原因！"));
  ASSERT_EQ(rows().size(), 1);
  EXPECT_TRUE(rows()[0].value("Limage1").toString().endsWith("/p1.jpg"));
}

// A page from the web never gets a file of this machine read, stored or copied.
TEST_F(CollectionRunTest, WebPagesNeverReachLocalFiles) {
  oneSite("accordantImage=/images/");
  writeConfig("GeneralIni.ini",
              QStringLiteral("[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\n").arg(m_install.path("dl")));
  // file: addresses of this machine, one as a link on the list and one as a picture in the web
  // article.
  const QString localArticle = QUrl::fromLocalFile(m_install.path("Sample/news/gn1.htm")).toString();
  const QString localPicture = QUrl::fromLocalFile(m_install.path("Sample/news/images/pic1.jpg")).toString();
  listPage("/list.htm", {{localArticle, "本机文件"}, {"/news/a1.htm", "网上文章"}});
  articlePage("/news/a1.htm", "正文",
              QStringLiteral("<img src=\"%1\"><img src=\"/images/web.jpg\">").arg(localPicture));
  m_server.setPage("/images/web.jpg", pictureBytes("jpeg"), "image/jpeg");
  collect("新闻");
  const QList<QVariantMap> r = rows();
  // Only the web article is stored; the local link gives no row.
  ASSERT_EQ(column(r, "title"), QStringList({"网上文章"}));
  EXPECT_EQ(r[0].value("Himage1").toString(), url("/images/web.jpg"));
  // The local picture takes no picture column, so the web picture is Himage1 and Himage2 stays
  // empty.
  EXPECT_EQ(r[0].value("Himage2").toString(), "");
  const QString dir = m_install.path("dl") + "/新闻/" + QDate::currentDate().toString("yyyyMMdd");
  EXPECT_TRUE(QFile::exists(dir + "/web.jpg"));
  // Only the web picture is copied; nothing is made from the local one.
  EXPECT_FALSE(QFile::exists(dir + "/pic1.jpg"));
}

// A redirected article is handled under the address that was asked for; a page that
// times out counts as read with no text; a missing page never stalls the run.
TEST_F(CollectionRunTest, RedirectsTimeOutsAndMissingPagesNeverStallTheRun) {
  oneSite();
  // PageTimeout=1 makes the silent page end the wait for it instead of holding up the run.
  writeConfig("AcceptAndInsert.ini", "[AcceptInsert]\nPageTimeout=1\n");
  listPage("/list.htm", {{"/news/moved.htm", "搬走的"},
                         {"/news/slow.htm", "很慢的"},
                         {"/news/missing.htm", "不见的"},
                         {"/news/ok.htm", "正常的"}});
  // moved.htm answers with a redirect to new-home.htm, whose page holds the text.
  m_server.setRedirect("/news/moved.htm", url("/news/new-home.htm"));
  articlePage("/news/new-home.htm", "搬家后的正文");
  silentPage("/news/slow.htm");
  articlePage("/news/ok.htm", "正常的正文");

  auto runner = makeRunner();
  QStringList tips;
  CollectionTexts texts(runner.get());
  QObject::connect(&texts, &CollectionTexts::trayTipChanged, [&](const QString& t) { tips << t; });
  const CatalogRunSummary s = collect("新闻", runner.get());
  // Four articles are handled: the redirected, the timed-out, the missing and the ordinary one.
  EXPECT_EQ(s.articlesHandled, 4);
  const QList<QVariantMap> r = rows();
  QStringList titles = column(r, "title");
  EXPECT_TRUE(titles.contains("搬走的"));
  EXPECT_TRUE(titles.contains("正常的"));
  EXPECT_FALSE(titles.contains("很慢的"));
  // r[0] is the redirected article, the first in list order; it holds new-home's text under the
  // title of the address asked for.
  EXPECT_TRUE(r[0].value("content").toString().contains("搬家后的正文"));
  // The timeout raises the network-failure tray tip between the catalog's first tip and the
  // closing one.
  EXPECT_TRUE(tips.contains("信息接收失败，请检查网络连接，确定您在线！"));
  EXPECT_EQ(tips.first(), "正在接收新闻信息");
  EXPECT_EQ(tips.last(), "Vorn Agent");
  // The range 1-4 covers all four links, the timed-out and the missing one included.
  EXPECT_EQ(ranges(), QStringList({"1-4"}));
}

TEST_F(CollectionRunTest, CatalogWithoutSitesEndsAtTheFirstTick) {
  // The catalog file has no 新闻 section, so the run has no site; its summary still names 新闻, and no
  // records file is made.
  writeConfig("ThreadWebs.ini", "[其他]\n站点=\n");
  const CatalogRunSummary s = collect("新闻");
  EXPECT_EQ(s.catalog, "新闻");
  EXPECT_EQ(s.linksTaken, 0);
  EXPECT_FALSE(QFile::exists(paths().datacon("_InsertRecords.qdt")));
}

// A site without a sub-category ends the run at the next tick, whatever it is loading;
// the sites after it are never visited.
TEST_F(CollectionRunTest, SiteWithoutSubCategoryEndsTheRun) {
  // 乙 has no atype key; 甲 is stored, 乙's list page never answers, and 丙 is never visited.
  writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n甲=\n乙=\n丙=\n"
                                               "[甲]\nurl=%1\naccordantText=/news/\nInsertTable=新闻\natype=国内新闻\n"
                                               "[乙]\nurl=%2\naccordantText=/news/\nInsertTable=新闻\n"
                                               "[丙]\nurl=%3\naccordantText=/news/\nInsertTable=新闻\natype=科技新闻\n")
                                    .arg(url("/a.htm"), url("/b.htm"), url("/c.htm")));
  listPage("/a.htm", {{"/news/a1.htm", "甲的文章"}});
  articlePage("/news/a1.htm", "正文");
  silentPage("/b.htm");
  listPage("/c.htm", {{"/news/c1.htm", "丙的文章"}});
  collect("新闻");
  EXPECT_EQ(column(rows(), "title"), QStringList({"甲的文章"}));
  EXPECT_EQ(m_server.hits("/c.htm"), 0);
  // Only 甲's link is in the range, so 1-1.
  EXPECT_EQ(ranges(), QStringList({"1-1"}));
}

TEST_F(CollectionRunTest, ProgressLinesNameTheCatalogAndTheSubCategory) {
  oneSite();
  listPage("/list.htm", {{"/news/a2.htm", "第二条"}, {"/news/a1.htm", "第一条"}});
  articlePage("/news/a2.htm", "正文");
  page("/news/a1.htm", "<body>慢一点的正文</body>", 300);
  auto runner = makeRunner();
  QStringList line1;
  QStringList line2;
  CollectionTexts texts(runner.get());
  QObject::connect(&texts, &CollectionTexts::line1Changed, [&](const QString& t) { line1 << t; });
  QObject::connect(&texts, &CollectionTexts::line2Changed, [&](const QString& t) { line2 << t; });
  collect("新闻", runner.get());
  ASSERT_GE(line1.size(), 2);
  // line1 gives the count found and the sub-category 国内新闻, line2 the count stored so far; both end
  // empty once the run is over.
  EXPECT_TRUE(QRegularExpression("^搜索到 \\d+ 条新闻,当前类别：国内新闻$").match(line1.first()).hasMatch())
      << line1.first().toStdString();
  EXPECT_TRUE(QRegularExpression("^当前更新到 \\d+ 条新闻$").match(line2.first()).hasMatch());
  EXPECT_EQ(line1.last(), "");
  EXPECT_EQ(line2.last(), "");
}

// The rules of the cut, on page text as ReadPageText gives it (line breaks are CR LF).
TEST(CutContentTest, MarkersLineBreaksAndEscaping) {
  // The four-&nbsp; indent that leads every line of a cut.
  const QString nb = "&nbsp;&nbsp;&nbsp;&nbsp;";
  // Forty digits, then END as characters 41 to 43 and a tail after it.
  const QString forty = "0123456789012345678901234567890123456789END tail";
  struct Case {
    const char* name;
    QString text, begin, end, title, expected;
  };
  // An absent begin marker counts as position 0 plus its length, here 2, so the cut runs from
  // character 2 up to END at 41: forty.mid(1, 39). An end marker that is absent or only found
  // before the begin marker gives the whole text; markup is escaped before CR LF pairs become
  // <br>, and a CR or LF alone stays as it is.
  const Case cases[] = {
      {"line break", "a\r\nb", "", "", "", nb + "a<br>" + nb + "b"},
      {"no markers: whole text, trimmed", "\r\n \t正文 \r\n", "", "", "", nb + "正文"},
      {"absent two-character begin, end at 41: characters 2 to 40", forty, "XY", "END", "",
       nb + forty.mid(1, 39).trimmed()},
      {"end only before begin: whole text", "尾巴 中间 开头 内容", "开头", "尾巴", "", nb + "尾巴 中间 开头 内容"},
      {"end absent: whole text", "开头 内容", "开头", "尾巴", "", nb + "开头 内容"},
      {"between the markers", "页头 正文：内容在此【返回】页脚", "正文：", "【返回】", "", nb + "内容在此"},
      {"{title} as begin marker", "导航 大桥贯通 正文部分 【完】", "{title}", "【完】", "大桥贯通", nb + "正文部分"},
      {"markers next to each other: empty", "A【B", "A", "【", "", nb},
      {"markup stays text", "x <script>alert(1)</script> & \"q\" 'a'", "", "", "",
       nb + "x &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot; 'a'"},
      {"escaping comes before the breaks", "<br>\r\n&nbsp;", "", "", "", nb + "&lt;br&gt;<br>" + nb + "&amp;nbsp;"},
      {"a CR or LF alone is no break", "a\rb\nc\r\r\nd", "", "", "", nb + "a\rb\nc\r<br>" + nb + "d"},
      {"markup at both ends, characters beyond the basic plane", "&𠀀<\r\n\r\n\"", "", "", "",
       nb + "&amp;𠀀&lt;<br>" + nb + "<br>" + nb + "&quot;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TNewsCollection::CutContent(c.text, c.begin, c.end, c.title), c.expected) << c.name;
}

// Which element gives the page text, and when the user is told the page failed.
TEST(ReadPageTextTest, BodyTableRowAndCell) {
  // Tables are counted in document order with the nested one included: 0 is 表零, 1 the two-row
  // table, 2 the nested table inside its second row, 3 表三.
  const HtmlDocument doc("<html><body><p>页首</p>"
                         "<table><tr><td>表零</td></tr></table>"
                         "<table><tr><td>一行一格</td><td>一行二格</td></tr>"
                         "<tr><td>二行一格<table><tr><td>嵌套</td></tr></table></td><td>二行二格</td></tr></table>"
                         "<table><tr><td>表三</td></tr></table></body></html>",
                         "http://127.0.0.1/page.htm");
  struct Case {
    int table, row, cell;
    QString contains;
    bool failed;
  };
  // -1 leaves a level out: -1/-1/-1 gives the body and 1/-1/-1 the whole table. 1/3/-1 still gives
  // the whole table. A table or row past the end under a cell gives empty text without failing,
  // while a table past the end alone, a cell past the end or a table of -2 fails.
  const Case cases[] = {
      {-1, -1, -1, "页首", false},   {1, -1, -1, "一行二格", false}, {1, 3, -1, "二行二格", false},
      {1, -1, 0, "一行一格", false}, {1, 1, 1, "二行二格", false},   {2, 0, 0, "嵌套", false},
      {9, 0, 0, "", false},          {1, 9, 0, "", false},           {9, -1, -1, "", true},
      {1, 1, 9, "", true},           {-2, -1, -1, "", true},
  };
  for (const Case& c : cases) {
    SiteSettings site;
    site.CurTable_page = c.table;
    site.CurTableRow = c.row;
    site.CurTableCell = c.cell;
    const TNewsCollection::PageText text = TNewsCollection::ReadPageText(&doc, site);
    const std::string name = QStringLiteral("%1/%2/%3").arg(c.table).arg(c.row).arg(c.cell).toStdString();
    EXPECT_EQ(text.failed, c.failed) << name;
    // An empty expectation means the text must be exactly empty, not merely lacking a word.
    if (c.contains.isEmpty())
      EXPECT_EQ(text.text, "") << name;
    else
      EXPECT_TRUE(text.text.contains(c.contains)) << name << " " << text.text.toStdString();
  }
  // One cell gives its own text only.
  SiteSettings cell;
  cell.CurTable_page = 1;
  cell.CurTableRow = 0;
  cell.CurTableCell = 1;
  // A single cell gives its own text only, without its neighbour cell.
  EXPECT_EQ(TNewsCollection::ReadPageText(&doc, cell).text, "一行二格");

  // A document built from an address alone fails even under default site settings.
  const HtmlDocument empty("http://127.0.0.1/failed.htm");
  EXPECT_TRUE(TNewsCollection::ReadPageText(&empty, SiteSettings{}).failed);
}

} // namespace
