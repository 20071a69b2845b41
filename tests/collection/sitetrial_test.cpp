// vornctl try and the trial of one article page: what the dry run shows is what a run does,
// and the dry run leaves the install tree as it found it.
#include "agent/collection/sitetrial.h"
#include "platform/hiddenbrowser.h"
#include "tests/collection/runfixture.h"

#include <QDateTime>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Exit code, standard output and standard error of one vornctl run. exitCode stays -1 unless the
// process ended normally.
struct Result {
  int exitCode = -1;
  QString out;
  QString err;
  // Parses standard output as one JSON document. A parse error fails the current test and prints
  // the raw output, and the returned object is then empty, so later lookups fail instead of
  // crashing.
  QJsonObject json() const {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(out.toUtf8(), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << e.errorString().toStdString() << "\n" << out.toStdString();
    return d.object();
  }
};

// Runs vornctl while this thread's event loop runs, so the loopback server can answer it.
Result vornctl(const QStringList& args) {
  QProcess p;
  QSignalSpy done(&p, &QProcess::finished);
  p.start(QStringLiteral(VORN_VORNCTL), args);
  // On timeout the failure is recorded and the function still returns whatever the process had
  // written by then.
  EXPECT_TRUE(done.wait(60000)) << "vornctl did not end";
  Result r;
  // A crash has no meaningful exit code, so it is reported as -1, which no case here expects.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// The top-level sites array, one object per site, in the order the settings list them.
QJsonArray sitesOf(const QJsonObject& o) {
  return o.value("sites").toArray();
}

// Flattens a site's links into text=verdict strings in list order, so a whole scan is compared in
// one assertion. A link without text gives a string starting with '='.
QStringList verdicts(const QJsonObject& site) {
  QStringList v;
  for (const QJsonValue& link : site.value("links").toArray())
    v << link.toObject().value("text").toString() + "=" + link.toObject().value("verdict").toString();
  return v;
}

// Every file of a folder with its bytes and time of last change.
QMap<QString, std::pair<QByteArray, QDateTime>> snapshot(const QString& dir) {
  // Keyed by full path. QMap keeps keys sorted, so two snapshots can be compared through their key
  // lists directly.
  QMap<QString, std::pair<QByteArray, QDateTime>> files;
  // Hidden and system files are included so that no file the trial might write escapes the
  // comparison.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Both the bytes and the modification time are kept, so rewriting a file with identical bytes
    // still counts as touching it.
    files.insert(path, {readFileBytes(path), it.fileInfo().lastModified()});
  }
  return files;
}

class SiteTrialTest : public RunFixture {
protected:
  // Two sites whose list pages hold every kind of link the scan meets.
  void everyKindOfLink() {
    // 站甲 wants the keyword 要闻 in link text and links under /a/news/. 站乙 has no keywords and wants
    // links under /b/news/.
    writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n站甲=\n站乙=\n"
                                                 "[站甲]\nurl=%1\naccordantText=/a/news/\nKeywords=要闻\n"
                                                 "InsertTable=新闻\natype=国内新闻\n"
                                                 "[站乙]\nurl=%2\naccordantText=/b/news/\n"
                                                 "InsertTable=新闻\natype=科技新闻\n")
                                      .arg(url("/a/list.htm"), url("/b/list.htm")));
    // One link per verdict, in this order: outside the path, a local file, taken, missing the
    // keyword, taken, the history stop, a link after the stop, and a second outside link.
    listPage("/a/list.htm", {{"/a/other.htm", "要闻 首页"},
                             {"file:///a/news/local.htm", "要闻 本地"},
                             {"/a/news/1.htm", "要闻 甲一"},
                             {"/a/news/2.htm", "体育 甲二"},
                             {"/a/news/3.htm", "要闻 甲三"},
                             {"/a/news/4.htm", "要闻 甲四"},
                             {"/a/news/5.htm", "要闻 甲五"},
                             {"/a/about.htm", "要闻 关于"}});
    // The empty-text link stops the scan, so 乙三 after it is refused even though its path matches.
    listPage("/b/list.htm",
             {{"/b/news/1.htm", "乙一"}, {"/b/news/2.htm", ""}, {"/b/news/3.htm", "乙三"}, {"/b/else.htm", "乙四"}});
    // Only links that pass the filters get an article page. 2.htm of either site is never served,
    // because its link is refused before any load.
    for (const char* path :
         {"/a/news/1.htm", "/a/news/3.htm", "/a/news/4.htm", "/a/news/5.htm", "/b/news/1.htm", "/b/news/3.htm"})
      articlePage(path, QStringLiteral("正文 %1").arg(path));
    // The newest link the last scan of site A took.
    ProfileFile(paths().configuration("PelmoCollect.qdt")).writeString(url("/a/list.htm"), "Last", "要闻 甲四");
  }
};

TEST_F(SiteTrialTest, LinkVerdictsAreWhatTheRunTakes) {
  everyKindOfLink();
  const Result r = vornctl({"--install", m_install.dir(), "try", "新闻", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonArray sites = sitesOf(r.json());
  ASSERT_EQ(sites.size(), 2);
  const QJsonObject a = sites.at(0).toObject();
  const QJsonObject b = sites.at(1).toObject();
  // 甲四 is the stored history and 甲五 follows it, so both are history. 关于 after them still gets
  // accordantText, because the path filter is judged before the history.
  EXPECT_EQ(verdicts(a),
            QStringList({"要闻 首页=accordantText", "要闻 本地=localFile", "要闻 甲一=taken", "体育 甲二=keywords",
                         "要闻 甲三=taken", "要闻 甲四=history", "要闻 甲五=history", "要闻 关于=accordantText"}));
  EXPECT_EQ(verdicts(b), QStringList({"乙一=taken", "=emptyText", "乙三=afterEmptyText", "乙四=accordantText"}));
  EXPECT_EQ(a.value("links").toArray().at(2).toObject().value("url").toString(), url("/a/news/1.htm"));
  // The server sends charset=gbk and the trial reports gb18030 as the codec it used, with the
  // response header named as the source.
  EXPECT_EQ(a.value("charset").toString(), "gb18030");
  EXPECT_EQ(a.value("charsetSource").toString(), "header");
  EXPECT_EQ(a.value("charsetReason").toString(), "由网页服务器的应答头指明");
  EXPECT_EQ(a.value("history").toString(), "要闻 甲四");
  // Only site A's two taken links are tried as articles, in list order, so the second one is 甲三.
  EXPECT_EQ(a.value("articles").toArray().size(), 2);
  EXPECT_EQ(a.value("articles").toArray().at(1).toObject().value("title").toString(), "要闻 甲三");

  // The text form carries the same verdicts, one line per link.
  const Result text = vornctl({"--install", m_install.dir(), "try", "新闻"});
  ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
  for (const QJsonValue& site : sites)
    for (const QJsonValue& link : site.toObject().value("links").toArray()) {
      const QJsonObject l = link.toObject();
      // One text-form line per link: indentation, the verdict, padding, the text or "(no text)",
      // two spaces, then the URL. Text and URL are escaped because they may hold regex characters.
      const QRegularExpression line(
          QStringLiteral("\n +%1 +%2  %3\n")
              .arg(l.value("verdict").toString(),
                   QRegularExpression::escape(l.value("text").toString().isEmpty() ? QStringLiteral("(no text)")
                                                                                   : l.value("text").toString()),
                   QRegularExpression::escape(l.value("url").toString())));
      EXPECT_TRUE(line.match(text.out).hasMatch()) << line.pattern().toStdString();
    }

  // A real run takes exactly the links the trial called taken, and nothing was taken before it.
  EXPECT_EQ(rows().size(), 0);
  collect("新闻");
  // Rows come in run order: site A's two taken links, then site B's one, exactly the links with
  // verdict taken above.
  EXPECT_EQ(column(rows(), "title"), QStringList({"要闻 甲一", "要闻 甲三", "乙一"}));

  // Now the history stops site B at its first link: it would yield nothing.
  const Result again = vornctl({"--install", m_install.dir(), "try", "新闻", "--site", "站乙", "--json"});
  // Exit status 1 means at least one site would yield nothing. 0 needs every site to yield.
  EXPECT_EQ(again.exitCode, 1);
  const QJsonObject b2 = sitesOf(again.json()).at(0).toObject();
  // The run left 乙一 as site B's history, so it and every later link are history, the empty-text
  // one included. 乙四 still fails the path filter first.
  EXPECT_EQ(verdicts(b2), QStringList({"乙一=history", "=history", "乙三=history", "乙四=accordantText"}));
  EXPECT_FALSE(b2.value("yields").toBool());
  EXPECT_EQ(b2.value("reasonCode").toString(), "nothingNew");
  EXPECT_TRUE(b2.value("reason").toString().contains("历史记录")) << b2.value("reason").toString().toStdString();
  EXPECT_TRUE(again.err.contains("站乙 would yield nothing")) << again.err.toStdString();
}

// Tables count over the whole page, nested ones included; a cell holds its nested tables' text.
TEST(TryArticleTest, SelectionAndCutOnNestedTables) {
  // Tables are counted over the whole page in document order: the outer one is 0, the nested one
  // 1, the footer's 2. Of the images, one lies outside /img/ and one is a local file.
  const HtmlDocument page("<html><body><p>页首</p>"
                          "<table><tr><td>外层导航</td><td>外层右"
                          "<table><tr><td>嵌套一格</td></tr>"
                          "<tr><td>导语 大桥贯通 正文：内容甲<br>内容乙【完】尾注</td><td>旁注</td></tr></table>"
                          "</td></tr></table>"
                          "<table><tr><td>页脚【完】</td></tr></table>"
                          "<img src='http://127.0.0.1/img/1.jpg'><img src='http://127.0.0.1/ad/2.jpg'>"
                          "<img src='http://127.0.0.1/img/3.jpg'><img src='http://127.0.0.1/img/4.jpg'>"
                          "<img src='file:///img/5.jpg'><img src='http://127.0.0.1/img/6.jpg'>"
                          "</body></html>",
                          "http://127.0.0.1/a.htm");
  struct Case {
    const char* name;
    int table, row, cell;
    QString begin, end;
    QString kind;
    bool found;
    QString message; // a part of it
    QString code;
    QString content;
    bool beginFound, endFound;
  };
  // The cut starts after the begin marker and ends before the end marker. {title} stands for the
  // link text given to tryArticle, 大桥贯通, so the cut starts right after it. A row and cell of -1
  // take the whole table even when the row is out of range. An end marker found only before the
  // begin marker leaves the text from the begin marker on uncut. An absent begin marker still
  // leaves the element found with an empty cut. An index out of range gives a message with the
  // counts and a code.
  const Case cases[] = {
      {"body", -1, -1, -1, "正文：", "【完】", "body", true, "", "", "内容甲\r\n内容乙", true, true},
      {"cell of the nested table", 1, 1, 0, "正文：", "【完】", "cell", true, "", "", "内容甲\r\n内容乙", true, true},
      {"{title} as begin marker", 1, 1, 0, "{title}", "【完】", "cell", true, "", "", "正文：内容甲\r\n内容乙", true,
       true},
      {"outer cell holds the nested text", 0, 0, 1, "", "", "cell", true, "", "", "嵌套一格", false, false},
      {"row and cell -1 beside a table: the whole table", 2, 4, -1, "", "", "table", true, "", "", "页脚【完】", false,
       false},
      {"end marker only before the begin marker: the whole text", 1, 1, 0, "内容乙", "正文：", "cell", true, "", "",
       "导语 大桥贯通 正文：内容甲", true, true},
      {"absent begin marker: the cut starts its length in", 2, 0, 0, "正文：", "【完】", "cell", true, "", "", "",
       false, true},
      {"no such table", 9, 0, 0, "", "", "cell", false, "没有第 9 个表格：页面共有 3 个表格（序号 0 到 2）", "noTable",
       "", false, false},
      {"no such row", 1, 5, 0, "", "", "cell", false, "第 1 个表格没有第 5 行：它共有 2 行", "noRow", "", false, false},
      {"no such cell", 1, 1, 7, "", "", "cell", false, "第 1 个表格第 1 行没有第 7 个单元格：这一行共有 2 个单元格",
       "noCell", "", false, false},
      {"no such whole table", 3, -1, -1, "", "", "table", false, "没有第 3 个表格", "noTable", "", false, false},
  };
  for (const Case& c : cases) {
    SiteSettings site;
    site.CurTable_page = c.table;
    site.CurTableRow = c.row;
    site.CurTableCell = c.cell;
    site.beginText = c.begin;
    site.endText = c.end;
    site.accordantImage = "/img/";
    // The third argument is the link text that {title} stands for.
    const ArticleTrial a = tryArticle(page, site, "大桥贯通");
    EXPECT_EQ(PageRules::selectionKindName(a.selection.kind), c.kind) << c.name;
    EXPECT_EQ(a.selection.found, c.found) << c.name;
    EXPECT_TRUE(a.selection.message.contains(c.message)) << c.name << ": " << a.selection.message.toStdString();
    EXPECT_EQ(a.selection.messageCode, c.code) << c.name;
    if (c.content.isEmpty())
      EXPECT_EQ(a.content, "") << c.name;
    else
      EXPECT_TRUE(a.content.contains(c.content)) << c.name << ": " << a.content.toStdString();
    // A run stores whatever an element it found gives, an empty cut included.
    EXPECT_EQ(a.kept, c.found) << c.name;
    EXPECT_EQ(a.beginFound, c.beginFound) << c.name;
    EXPECT_EQ(a.endFound, c.endFound) << c.name;
  }

  // The nested table's second row, first cell, cut between 正文： and 【完】. It is reused below for the
  // picture and keyword checks.
  SiteSettings cell;
  cell.CurTable_page = 1;
  cell.CurTableRow = 1;
  cell.CurTableCell = 0;
  cell.beginText = "正文：";
  cell.endText = "【完】";
  cell.accordantImage = "/img/";
  const ArticleTrial a = tryArticle(page, cell, "大桥贯通");
  EXPECT_EQ(a.content, "内容甲\r\n内容乙");
  // contentHtml starts each line with four non-breaking spaces and joins lines with <br>, where
  // content joins them with CRLF.
  EXPECT_EQ(a.contentHtml, "&nbsp;&nbsp;&nbsp;&nbsp;内容甲<br>&nbsp;&nbsp;&nbsp;&nbsp;内容乙");
  // Four accepted pictures: a local file is never taken from a web page; three are stored.
  EXPECT_EQ(a.picturesTaken, 4);
  // The /ad/ picture fails accordantImage and the file: one is refused. The stored list holds the
  // first three accepted pictures.
  EXPECT_EQ(a.pictures,
            QStringList({"http://127.0.0.1/img/1.jpg", "http://127.0.0.1/img/3.jpg", "http://127.0.0.1/img/4.jpg"}));
  // With KeywordsText empty the check reports none and does not stop the article from being kept.
  EXPECT_EQ(keywordsTextName(a.keywordsText), "none");

  struct Keyword {
    QString keywordsText;
    QString verdict;
    bool kept;
  };
  // Text found inside the cut passes. 尾注 lies in the cell but after 【完】, outside the cut, so the
  // article is refused. An empty value means no check.
  const Keyword keywords[] = {{"内容乙", "passed", true}, {"尾注", "refused", false}, {"", "none", true}};
  for (const Keyword& k : keywords) {
    cell.KeywordsText = k.keywordsText;
    const ArticleTrial t = tryArticle(page, cell, "大桥贯通");
    EXPECT_EQ(keywordsTextName(t.keywordsText), k.verdict) << k.keywordsText.toStdString();
    EXPECT_EQ(t.kept, k.kept) << k.keywordsText.toStdString();
  }

  // A document built from a load failure carries only its error. The trial reports that error and
  // neither finds nor keeps anything.
  const HtmlDocument failed("http://127.0.0.1/gone.htm", HtmlDocument::LoadFailure{"HTTP status 404"});
  const ArticleTrial gone = tryArticle(failed, cell, "大桥贯通");
  EXPECT_EQ(gone.loadError, "HTTP status 404");
  EXPECT_FALSE(gone.selection.found);
  EXPECT_FALSE(gone.kept);
}

TEST_F(SiteTrialTest, DryRunWritesNothing) {
  // Once on a fresh install and once after a run, when history, rows and ranges exist.
  for (int pass = 0; pass < 2; ++pass) {
    // The install's sample catalog 示例 is collected on the second pass only, so that trial meets
    // existing history, rows and ranges.
    if (pass == 1) collect("示例");
    const auto before = snapshot(m_install.dir());
    // A snapshot of more than ten files keeps an empty or wrong folder from passing trivially.
    ASSERT_GT(before.size(), 10);
    // Both the text form, asked for nine articles, and the JSON form must leave the tree
    // untouched.
    const Result text = vornctl({"--install", m_install.dir(), "try", "示例", "--articles", "9"});
    const Result json = vornctl({"--install", m_install.dir(), "try", "示例", "--json"});
    // After the run, the history stops every sample link, so the second pass exits 1.
    EXPECT_EQ(text.exitCode, pass == 0 ? 0 : 1) << text.err.toStdString();
    EXPECT_EQ(json.exitCode, text.exitCode);
    const auto after = snapshot(m_install.dir());
    EXPECT_EQ(after.keys(), before.keys()) << "pass " << pass;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      EXPECT_TRUE(after.value(it.key()).first == it.value().first) << it.key().toStdString() << " changed";
      EXPECT_EQ(after.value(it.key()).second, it.value().second) << it.key().toStdString() << " touched";
    }
  }
  // The five rows come from the one real run; neither trial added any.
  EXPECT_EQ(rows("示例").size(), 5);
}

TEST_F(SiteTrialTest, ExitStatusAndReasons) {
  const QString settings = m_install.path("trial.ini");
  // Settings outside Configuration: one site lists the sample page but has no accordantText; the
  // other's list page is on an address whose page cannot be read.
  writeFileBytes(settings, gbk(QStringLiteral("[新闻]\n空规则=\n坏站=\n"
                                              "[空规则]\nurl=file://%1/Sample/news/guonei.htm\nInsertTable=新闻\n"
                                              "atype=国内新闻\n"
                                              "[坏站]\nurl=http://127.0.0.1:1/list.htm\naccordantText=/news/\n"
                                              "InsertTable=新闻\natype=国内新闻\n")
                                   .arg(m_install.dir())));
  const QString dir = m_install.dir();
  struct Case {
    const char* name;
    QStringList args;
    int exitCode;
    const char* message;
  };
  // Exit code 2 marks command-line errors: an unknown catalog or site, a wrong argument count, a
  // non-numeric --articles or a missing settings file. Exit code 1 marks a site that yields
  // nothing. script.ini serves as a settings file with no sites for 新闻.
  const Case cases[] = {
      {"unknown catalog", {"try", "体育"}, 2, "is not a catalog"},
      {"unknown site", {"try", "新闻", "--site", "无此站"}, 2, "is not a site of 新闻"},
      {"no catalog named", {"try", "--json"}, 2, "usage"},
      {"two catalogs", {"try", "新闻", "体育"}, 2, "usage"},
      {"articles not a number", {"try", "新闻", "--articles", "x"}, 2, "--articles"},
      {"settings file missing", {"try", "新闻", "--threadwebs", dir + "/none.ini"}, 2, "does not exist"},
      {"accordantText empty", {"try", "新闻", "--threadwebs", settings, "--site", "空规则"}, 1, "accordantText 为空"},
      {"list page unreachable", {"try", "新闻", "--threadwebs", settings, "--site", "坏站"}, 1, "列表页无法读取"},
      {"catalog without sites", {"try", "新闻", "--threadwebs", dir + "/Configuration/script.ini"}, 1, "中没有站点"},
      {"sample site", {"try", "示例", "--articles", "0"}, 0, ""},
  };
  for (const Case& c : cases) {
    const Result r = vornctl(QStringList{"--install", dir} + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
  }

  // The reason is in the JSON too, beside the verdicts that lead to it.
  const Result r = vornctl({"--install", dir, "try", "新闻", "--threadwebs", settings, "--json"});
  EXPECT_EQ(r.exitCode, 1);
  const QJsonArray sites = sitesOf(r.json());
  ASSERT_EQ(sites.size(), 2);
  // Sites keep the file's order. The site without accordantText still lists its links, each
  // refused by that filter. The unreadable one carries its listError.
  EXPECT_TRUE(sites.at(0).toObject().value("reason").toString().contains("accordantText 为空"));
  EXPECT_EQ(sites.at(0).toObject().value("reasonCode").toString(), "accordantTextEmpty");
  EXPECT_EQ(sites.at(1).toObject().value("reasonCode").toString(), "listUnreadable");
  for (const QJsonValue& link : sites.at(0).toObject().value("links").toArray())
    EXPECT_EQ(link.toObject().value("verdict").toString(), "accordantText");
  EXPECT_FALSE(sites.at(1).toObject().value("listError").toString().isEmpty());
  EXPECT_FALSE(sites.at(1).toObject().value("yields").toBool());
}

// A site whose links are taken but that names no sub-category (or no table) yields nothing; the
// user reads why in Chinese, and a program matches the code beside it.
TEST_F(SiteTrialTest, MissingRequiredKeysAreToldInChineseWithTheirCodes) {
  const QString settings = m_install.path("required.ini");
  // Both sites read the sample list and accept its gn links. Only the absent atype or InsertTable
  // keeps each one from yielding.
  writeFileBytes(settings, gbk(QStringLiteral("[新闻]\n无类别=\n无表=\n"
                                              "[无类别]\nurl=file://%1/Sample/news/guonei.htm\n"
                                              "accordantText=/Sample/news/gn\nInsertTable=新闻\n"
                                              "[无表]\nurl=file://%1/Sample/news/guonei.htm\n"
                                              "accordantText=/Sample/news/gn\natype=国内新闻\n")
                                   .arg(m_install.dir())));
  const Result r = vornctl({"--install", m_install.dir(), "try", "新闻", "--threadwebs", settings, "--json"});
  EXPECT_EQ(r.exitCode, 1);
  const QJsonArray sites = sitesOf(r.json());
  ASSERT_EQ(sites.size(), 2) << r.err.toStdString();
  const QJsonObject noType = sites.at(0).toObject();
  EXPECT_FALSE(noType.value("yields").toBool());
  EXPECT_EQ(noType.value("reasonCode").toString(), "atypeEmpty");
  EXPECT_EQ(noType.value("reason").toString(), "atype 为空：采集会在开始时就结束；请在 atype 中填写该目录的一个子类别");
  EXPECT_EQ(sites.at(1).toObject().value("reasonCode").toString(), "insertTableEmpty");
  EXPECT_TRUE(sites.at(1).toObject().value("reason").toString().startsWith("InsertTable 为空"));

  const Result text = vornctl({"--install", m_install.dir(), "try", "新闻", "--threadwebs", settings});
  // The text form puts the reason after "yields: nothing:" and its code in brackets at the end of
  // the line.
  EXPECT_TRUE(text.out.contains("  yields: nothing: atype 为空：")) << text.out.toStdString();
  EXPECT_TRUE(text.out.contains("[atypeEmpty]\n")) << text.out.toStdString();
  // Standard error repeats each non-yielding site with its reason.
  EXPECT_TRUE(text.err.contains("无类别 would yield nothing: atype 为空")) << text.err.toStdString();
}

// --threadwebs takes every setting from the file given, the catalog's site list included.
TEST_F(SiteTrialTest, ThreadWebsOptionUsesTheGivenFile) {
  const QString settings = m_install.path("unsaved.ini");
  // The list page's name comes from {d}. The body is table 1, row 0, cell 0, cut from the link
  // title to 【返回列表】 and checked for 二十公里.
  writeFileBytes(
      settings,
      gbk(QStringLiteral(
              "[新闻]\n试站=\n"
              "[试站]\nurl=file://%1/Sample/news/{d}.htm\naccordantText=/Sample/news/gn\n"
              "Keywords=大桥\naccordantImage=/Sample/news/images/\nCurTable_page=1\nCurTableRow=0\nCurTableCell=0\n"
              "beginText={title}\nendText=【返回列表】\nKeywordsText=二十公里\n"
              "InsertTable=新闻\natype=国内新闻\n")
              .arg(m_install.dir())));
  // The placeholder resolves against script.ini as in a run; this format has no date
  // letters, so it gives the same name every day.
  writeConfig("script.ini", "[DateScripts]\nd=guonei\n");
  const Result r = vornctl({"--install", m_install.dir(), "try", "新闻", "--threadwebs", settings, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonArray sites = sitesOf(r.json());
  ASSERT_EQ(sites.size(), 1);
  const QJsonObject site = sites.at(0).toObject();
  EXPECT_EQ(site.value("site").toString(), "试站");
  // {d} resolved to guonei through the script.ini written above, as in a run.
  EXPECT_EQ(site.value("listUrl").toString(), "file://" + m_install.dir() + "/Sample/news/guonei.htm");
  // The JSON echoes each site's settings as read from the given file.
  EXPECT_EQ(site.value("settings").toObject().value("Keywords").toString(), "大桥");
  EXPECT_EQ(site.value("links").toArray().size(), 6);
  const QJsonArray articles = site.value("articles").toArray();
  ASSERT_EQ(articles.size(), 1);
  const QJsonObject a = articles.at(0).toObject();
  EXPECT_EQ(a.value("title").toString(), "我国首座跨海高铁大桥全线贯通");
  EXPECT_EQ(a.value("keywordsText").toString(), "passed");
  EXPECT_TRUE(a.value("selection").toObject().value("found").toBool());
  EXPECT_EQ(a.value("selection").toObject().value("kind").toString(), "cell");
  EXPECT_TRUE(a.value("content").toString().startsWith("记者从建设单位获悉"));
  EXPECT_TRUE(a.value("contentHtml").toString().startsWith("&nbsp;&nbsp;&nbsp;&nbsp;记者从建设单位获悉"));
  // The sample page is read from a file, which has no response header, so its charset comes from
  // the meta tag.
  EXPECT_EQ(a.value("charsetSource").toString(), "meta");
  EXPECT_EQ(a.value("charsetReason").toString(), "由网页中的 meta 标记指明");
  EXPECT_EQ(a.value("pictures").toArray().size(), 1);
}

// The trial says which rule decided each body, and warns where a selector matches nothing
// or more than one element where one was meant.
TEST_F(SiteTrialTest, SelectorRulesAreShownWithTheirWarnings) {
  // Three sites on one list. 选择站 narrows links to ul.list and picks the body and title by
  // selectors. 自动站 detects the body. 空区站 names a link area the list does not have.
  writeConfig("ThreadWebs.ini",
              QStringLiteral("[新闻]\n选择站=\n自动站=\n空区站=\n"
                             "[选择站]\nurl=%1\naccordantText=/news/\nLinkSelector=ul.list\n"
                             "ContentSelector=div.body p\nRemoveSelector=.ad\nTitleSelector=h1\n"
                             "InsertTable=新闻\natype=国内新闻\n"
                             "[自动站]\nurl=%1\naccordantText=/news/\nContentAuto=1\nInsertTable=新闻\natype=国内新闻\n"
                             "[空区站]\nurl=%1\naccordantText=/news/\nLinkSelector=#nothing\n"
                             "InsertTable=新闻\natype=国内新闻\n")
                  .arg(url("/list.htm")));
  page("/list.htm", QStringLiteral("<div class=nav><a href=\"/news/index.htm\">新闻首页</a></div>"
                                   "<ul class=list><li><a href=\"/news/1.htm\">链接一</a></li>"
                                   "<li><a href=\"/news/2.htm\">链接二</a></li></ul>"));
  // Two headings; the body in two paragraphs, an advertisement in one of them.
  page("/news/1.htm", QStringLiteral("<h1>页面标题一</h1><h1>副题</h1><div class=body><p>第一段。</p>"
                                     "<p>第二段。<span class=ad>广告</span></p></div>"
                                     "<article><p>一段足够长的正文文字，讲述事情的经过与结果。</p></article>"));
  page("/news/2.htm", QStringLiteral("<div class=other>没有正文块</div>"));
  page("/news/index.htm", QStringLiteral("<p>首页</p>"));

  const Result r = vornctl({"--install", m_install.dir(), "try", "新闻", "--json"});
  const QJsonArray sites = sitesOf(r.json());
  ASSERT_EQ(sites.size(), 3) << r.err.toStdString();

  const QJsonObject chosen = sites.at(0).toObject();
  EXPECT_EQ(verdicts(chosen), QStringList({"链接一=taken", "链接二=taken"})); // the navigation is outside
  EXPECT_EQ(chosen.value("settings").toObject().value("ContentSelector").toString(), "div.body p");
  const QJsonArray articles = chosen.value("articles").toArray();
  ASSERT_EQ(articles.size(), 2);
  const QJsonObject first = articles.at(0).toObject();
  // The title is the first of the two h1 texts. The .ad span is removed before the two paragraphs'
  // texts are joined with a blank line.
  EXPECT_EQ(first.value("rule").toString(), "selector");
  EXPECT_EQ(first.value("title").toString(), "页面标题一");
  EXPECT_EQ(first.value("linkText").toString(), "链接一");
  EXPECT_EQ(first.value("content").toString(), "第一段。\r\n\r\n第二段。");
  // matched counts the elements ContentSelector chose: the two p under div.body.
  EXPECT_EQ(first.value("selection").toObject().value("matched").toInt(), 2);
  const QStringList warnings = [&] {
    QStringList w;
    for (const QJsonValue& v : first.value("warnings").toArray())
      w << v.toString();
    return w;
  }();
  EXPECT_TRUE(warnings.contains("TitleSelector “h1” 选中了 2 个元素，标题取第一个的文字"))
      << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings.contains("ContentSelector “div.body p” 选中了 2 个元素，正文是它们的文字连在一起"))
      << warnings.join('\n').toStdString();
  // Each warning has its code beside it, in the same order.
  const QJsonArray codes = first.value("warningCodes").toArray();
  // warnings and warningCodes are parallel arrays, so a message's code sits at the same index.
  ASSERT_EQ(codes.size(), warnings.size());
  EXPECT_EQ(codes.at(warnings.indexOf("TitleSelector “h1” 选中了 2 个元素，标题取第一个的文字")).toString(),
            "titleSelectorMatchesMany");
  EXPECT_TRUE(codes.contains(QJsonValue("contentSelectorMatchesMany")));
  const QJsonObject second = articles.at(1).toObject();
  // A ContentSelector that matches nothing leaves the article unkept. The title falls back to the
  // link text.
  EXPECT_FALSE(second.value("kept").toBool());
  EXPECT_EQ(second.value("title").toString(), "链接二"); // no heading: the link text
  EXPECT_EQ(second.value("selection").toObject().value("message").toString(),
            "ContentSelector “div.body p” 在这一页上什么也选不中");
  EXPECT_EQ(second.value("selection").toObject().value("messageCode").toString(), "contentSelectorMatchesNothing");

  // Without LinkSelector the navigation's link comes first; the article is the second.
  const QJsonObject detected = sites.at(1).toObject().value("articles").toArray().at(1).toObject();
  EXPECT_EQ(detected.value("url").toString(), url("/news/1.htm"));
  EXPECT_EQ(detected.value("rule").toString(), "detection");
  // Detection explains its choice in the selection's how field.
  EXPECT_FALSE(detected.value("selection").toObject().value("how").toString().isEmpty());
  EXPECT_TRUE(detected.value("content").toString().contains("正文文字"));

  const QJsonObject empty = sites.at(2).toObject();
  // An unmatched LinkSelector leaves the site without links and gives a warning, not a selector
  // error.
  EXPECT_TRUE(empty.value("links").toArray().isEmpty());
  EXPECT_TRUE(empty.value("warnings")
                  .toArray()
                  .contains(QJsonValue("LinkSelector “#nothing” 在列表页上什么也选不中，因此没有链接可采集")));
  EXPECT_TRUE(empty.value("warningCodes").toArray().contains(QJsonValue("linkSelectorMatchesNothing")));

  // The text form names the rule of each article.
  const Result text = vornctl({"--install", m_install.dir(), "try", "新闻", "--site", "选择站"});
  // The text form prints the rule and the matched count on indented lines under each article.
  EXPECT_TRUE(text.out.contains("    body rule: selector\n    selection: ContentSelector, 2 elements\n"))
      << text.out.toStdString();
  EXPECT_TRUE(text.out.contains("    link text: 链接一\n")) << text.out.toStdString();
}

// Each invalid selector gives its message; the site is skipped and no page of it is loaded.
TEST_F(SiteTrialTest, InvalidSelectorsSkipTheSiteWithTheirMessages) {
  // Character positions count from one: the "[" of div[class is character 4, and an error at the
  // end of the five-character //h1[ is character 6. TitleSelector is read as XPath, the other keys
  // as CSS, so count(//a) fails as CSS.
  const struct {
    const char* key;
    const char* value;
    const char* message;
  } cases[] = {
      {"ContentSelector", "div[class",
       "ContentSelector: invalid CSS selector \"div[class\": the \"[\" at character 4 "
       "is not closed"},
      {"RemoveSelector", "p:hover",
       "RemoveSelector: invalid CSS selector \"p:hover\": the pseudo-class \":hover\" is "
       "not supported"},
      {"TitleSelector", "//h1[",
       "TitleSelector: invalid XPath expression \"//h1[\": the expression is malformed at "
       "character 6"},
      {"LinkSelector", "count(//a)",
       "LinkSelector: invalid CSS selector \"count(//a)\": unexpected \"(\" at "
       "character 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each pass rewrites the settings with one bad key, so the only site is the one the pass
    // checks.
    writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\n%2=%3\n"
                                                 "InsertTable=新闻\natype=国内新闻\n")
                                      .arg(url("/list.htm"), c.key, c.value));
    listPage("/list.htm", {{"/news/1.htm", "一"}});
    const Result json = vornctl({"--install", m_install.dir(), "try", "新闻", "--json"});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject site = sitesOf(json.json()).at(0).toObject();
    EXPECT_EQ(site.value("selectorErrors").toArray(), QJsonArray({QString::fromUtf8(c.message)}));
    // selectorErrors holds the bare message. reason prefixes it with the Chinese notice that the
    // site is skipped.
    EXPECT_EQ(site.value("reason").toString(), "选择器写法有误，该站点被跳过：" + QString::fromUtf8(c.message));
    EXPECT_EQ(site.value("reasonCode").toString(), "selectorInvalid");
    const Result text = vornctl({"--install", m_install.dir(), "try", "新闻"});
    EXPECT_TRUE(text.out.contains("  invalid selector: " + QString::fromUtf8(c.message) + "\n"))
        << text.out.toStdString();
    EXPECT_TRUE(
        text.err.contains("站点 would yield nothing: 选择器写法有误，该站点被跳过：" + QString::fromUtf8(c.message)))
        << text.err.toStdString();
  }
  // Checked once after every pass, so the list page had no hit from either output form of any
  // case.
  EXPECT_EQ(m_server.hits("/list.htm"), 0);
}

} // namespace
