// vornctl suggest: rules proposed from saved pages, and the body alone from any file.
#include "agent/collection/elementselector.h"
#include "agent/vornctl/rulesuggestion.h"
#include "platform/hiddenbrowser.h"
#include "platform/pageselector.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// out stays raw bytes, because it is parsed as JSON or decoded as the body by each test.
struct Result {
  int exitCode = -1;
  QByteArray out;
  QString err;
};

Result vornctl(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(VORN_VORNCTL), args);
  EXPECT_TRUE(p.waitForFinished(60000));
  Result r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// A list page: a menu and a footer of section links, the day's articles under /news/2026/,
// and a side box of "most read" articles at the same kind of address.
const char* const kListPage = R"(<html><head><meta charset="utf-8"><title>新闻列表</title></head><body>
<div id="nav"><a href="/">首页</a> <a href="/news/">新闻</a> <a href="/sports/">体育</a> <a href="/news/2026/">本年新闻</a>
  <a href="/about.html">关于我们</a></div>
<ul class="news-list">
  <li><a href="/news/2026/0301/a101.html">全市今年新增公园二十座绿地一百公顷</a> 03-01</li>
  <li><a href="/news/2026/0301/a102.html">地铁五号线南延段下月开通运营</a> 03-01</li>
  <li><a href="/news/2026/0228/a099.html">春季招聘会本周末在会展中心举行</a> 02-28</li>
  <li><a href="/news/2026/0228/a098.html">气象台发布今年首个大风蓝色预警</a> 02-28</li>
</ul>
<div class="pages"><a href="/news/2026/list_2.html">下一页</a></div>
<div class="footer"><a href="/contact.html">联系我们</a> <a href="/news/">新闻中心</a></div>
</body></html>)";

// An article page whose body sits in #artibody, with a share box inside the body and a menu and
// footer outside it.
const char* const kArticlePage = R"(<html><head><meta charset="utf-8"><title>公园</title></head><body>
<div class="menu"><a href="/">首页</a> <a href="/news/">新闻</a></div>
<div class="main"><div class="article" id="artibody">
  <h1>城市公园今年新增绿地一百公顷</h1>
  <p>记者从市园林局获悉，今年全市将新建和改造公园二十座，新增绿地面积一百公顷，市民步行十分钟即可到达一处公园。</p>
  <div class="share"><a href="#">分享到微信</a> <a href="#">分享到微博</a></div>
  <p>据介绍，新建公园将优先安排在老城区和人口密集的新区，园内设置健身步道、儿童游乐区和休息座椅，方便市民日常休闲。</p>
  <p>园林局负责人表示，公园建成后将实行精细化管理，保持环境整洁，并在节假日组织文化活动，让公园真正成为市民的好去处。</p>
</div></div>
<div class="footer">版权所有 本报社 <a href="/about">关于我们</a></div>
</body></html>)";

class VornctlSuggestTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  // Returns the full path for vornctl's arguments. The file is closed when f leaves scope, before
  // vornctl reads it.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile f(m_dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QTemporaryDir m_dir;
};

TEST_F(VornctlSuggestTest, ListPageKeepsTheArticleLinksAndDropsTheNavigation) {
  const Result r = vornctl({"suggest", write("list.html", kListPage), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.out).object();
  EXPECT_EQ(o.value("kind").toString(), "list");
  const QJsonObject list = o.value("list").toObject();
  const QString accordant = list.value("rules").toObject().value("accordantText").toString();
  EXPECT_EQ(accordant, "/news/2026/");
  QStringList kept;
  for (const QJsonValue& v : list.value("links").toArray())
    kept << v.toObject().value("address").toString().section('/', 3);
  // The section link "本年新闻" and the next page share the address part; the area of the
  // article links leaves them out.
  EXPECT_EQ(kept, QStringList({"news/2026/0301/a101.html", "news/2026/0301/a102.html", "news/2026/0228/a099.html",
                               "news/2026/0228/a098.html"}));
  // The area is given as the class selector of the list that holds the four article links.
  const QString linkSelector = list.value("rules").toObject().value("LinkSelector").toString();
  EXPECT_EQ(linkSelector, ".news-list");
}

// Calls RuleSuggestion::suggest in-process. The proposed content selector must match exactly one
// element. The removed .share box and the footer outside it must be absent from the body.
TEST_F(VornctlSuggestTest, ArticlePageGetsASelectorThatFindsExactlyItsBody) {
  const HtmlDocument doc(QString::fromUtf8(kArticlePage), QStringLiteral("http://127.0.0.1/a.html"));
  const RuleSuggestion::Suggestion s = RuleSuggestion::suggest(doc);
  ASSERT_EQ(s.kind, RuleSuggestion::Suggestion::Kind::Article) << s.reason.toStdString();
  EXPECT_EQ(s.article.contentSelector, "#artibody");
  EXPECT_FALSE(s.article.usesTable());
  EXPECT_EQ(s.article.removeSelector, ".share");
  const QList<HtmlElement> found = PageSelector::parse(s.article.contentSelector).select(doc);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found.first().attribute("id"), "artibody");
  EXPECT_TRUE(s.article.body.contains(QString::fromUtf8("园林局负责人表示")));
  EXPECT_FALSE(s.article.body.contains(QString::fromUtf8("分享到微信")));
  EXPECT_FALSE(s.article.body.contains(QString::fromUtf8("版权所有")));
}

TEST_F(VornctlSuggestTest, SelectorsPreferNamesAndFallBackToPositions) {
  const HtmlDocument doc(QString::fromUtf8(R"(<html><body>
<div class="box"><div><p id="x1">a</p></div></div>
<div class="box"><div class="inner content">b</div><div class="inner">c</div></div>
<div><div><span>d</span><span>e</span></div></div>
</body></html>)"),
                         QStringLiteral("http://127.0.0.1/"));
  // "*" selects every element, and the leaf check skips ancestors whose inner text is also just
  // the wanted letter; the div around p#x1 also reads "a".
  auto byText = [&](const QString& text) {
    for (const HtmlElement& e : PageSelector::parse("*").select(doc))
      if (e.innerText() == text && e.children().isEmpty()) return e;
    return HtmlElement();
  };
  struct Case {
    const char* text;
    const char* selector;
  } cases[] = {{"a", "#x1"}, {"b", ".content"}, {"c", nullptr}, {"e", nullptr}};
  for (const Case& c : cases) {
    const HtmlElement e = byText(c.text);
    ASSERT_FALSE(e.isNull()) << c.text;
    const QString selector = ElementSelector::selectorFor(doc, e);
    // Without a name of their own, a position finds them; it only has to find them alone.
    if (c.selector)
      EXPECT_EQ(selector, c.selector) << c.text;
    else
      EXPECT_TRUE(selector.contains(":nth-of-type(")) << selector.toStdString();
    const QList<HtmlElement> found = PageSelector::parse(selector).select(doc);
    // The selector must match once, and that match must be the element it was made for.
    ASSERT_EQ(found.size(), 1) << selector.toStdString();
    EXPECT_TRUE(found.first() == e) << selector.toStdString();
  }
}

TEST_F(VornctlSuggestTest, BodyInANestedTableCellGetsTheTableRules) {
  // Tables are counted over the whole page, nested ones included, as the collection counts them.
  const Result r = vornctl({"suggest", write("table.html", R"(<html><head><meta charset="utf-8"></head><body>
<table><tr><td><a href="/">首页</a> | <a href="/gg/">公告</a></td></tr></table>
<table><tr><td><table><tr><td><a href="/xw/1.htm">学校举办春季运动会</a></td></tr></table></td></tr>
<tr><td>标题</td><td>　　本学期的教学检查工作已经结束。检查组走访了全部院系，听课一百余节，查阅教案和作业，总体情况良好。检查中也发现部分课程的作业批改不够及时，学院将督促有关教师改进，并在下月进行复查。</td></tr></table>
</body></html>)"),
                            "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject article = QJsonDocument::fromJson(r.out).object().value("article").toObject();
  const QJsonObject rules = article.value("rules").toObject();
  // Counting from zero in page order, the menu table is 0 and the outer table 1. The body is in
  // that table's second row and second cell, so all three numbers are 1. The -9 default tells a
  // missing key apart from 0.
  EXPECT_EQ(rules.value("CurTable_page").toInt(-9), 1);
  EXPECT_EQ(rules.value("CurTableRow").toInt(-9), 1);
  EXPECT_EQ(rules.value("CurTableCell").toInt(-9), 1);
  // When the table rules are given, no content selector is proposed.
  EXPECT_FALSE(rules.contains("ContentSelector"));
  EXPECT_TRUE(article.value("body").toString().contains(QString::fromUtf8("并在下月进行复查")));
}

TEST_F(VornctlSuggestTest, BodyOfAGbkFileWithoutCharsetIsReadAsGb18030) {
  QStringEncoder gbk("GB18030");
  // The charset meta tag is removed, so the encoding can only be found from the GB18030 bytes
  // themselves.
  const QByteArray bytes = gbk.encode(QString::fromUtf8(kArticlePage).remove(R"(<meta charset="utf-8">)"));
  const Result r = vornctl({"suggest", write("gbk.html", bytes), "--body"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString body = QString::fromUtf8(r.out);
  // The --body output starts with the heading on its own line, uses bare line feeds, and leaves
  // out the menu text.
  EXPECT_TRUE(body.startsWith(QString::fromUtf8("城市公园今年新增绿地一百公顷\n"))) << body.toStdString();
  EXPECT_TRUE(body.contains(QString::fromUtf8("市民的好去处。")));
  EXPECT_FALSE(body.contains('\r'));
  EXPECT_FALSE(body.contains(QString::fromUtf8("首页")));
}

TEST_F(VornctlSuggestTest, BodyOfAnyFileEndsWithAClearExitCode) {
  QByteArray binary;
  // 37 is odd, so each run of 256 bytes holds every byte value, zero included; 4096 bytes give
  // sixteen such runs.
  for (int i = 0; i < 4096; ++i)
    binary.append(char((i * 37) % 256));
  const struct Case {
    const char* name;
    QByteArray bytes;
    int exitCode;
    const char* message;
  } cases[] = {
      {"empty.html", {}, 1, "no body found"},
      {"picture.png", binary, 1, "is not a text page"},
      {"head-only.html", "<html><head><title>t</title><script>var x = 1;</script></head></html>", 1, "no body found"},
      {"words.txt", "just a line of text", 0, ""},
      {"huge.html", "<p>" + QByteArray(8 * 1024 * 1024, 'a'), 1, "larger than the size cap"},
  };
  for (const Case& c : cases) {
    const Result r = vornctl({"suggest", write(c.name, c.bytes), "--body"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
  }
  const Result missing = vornctl({"suggest", m_dir.filePath("nothing-here.html"), "--body"});
  // Argument mistakes exit with 2: a missing file, no file named, or an unknown option. Problems
  // with a page's content exit with 1.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(missing.err.contains("no such file")) << missing.err.toStdString();
  EXPECT_EQ(vornctl({"suggest"}).exitCode, 2);
  EXPECT_EQ(vornctl({"suggest", "a.html", "--bogus"}).exitCode, 2);
  // Without --body an empty page proposes nothing, and says so.
  const Result nothing = vornctl({"suggest", write("empty2.html", {})});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(nothing.out).contains("kind: none"));
}

} // namespace
