// Sites built of divs: the body found by selectors or by the detection, collected through
// the real engine from GBK pages on the loopback server.
#include "agent/collection/newscollection.h"
#include "agent/collection/pagerules.h"
#include "tests/collection/runfixture.h"

#include <QLoggingCategory>

namespace {

using namespace Qt::Literals::StringLiterals;

// The warnings the collection room logs while it lives.
class CollectionLog {
public:
  CollectionLog() {
    s_lines.clear();
    m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (type == QtWarningMsg && context.category && QByteArray(context.category) == "vorn.collection")
        s_lines << text;
    });
  }
  ~CollectionLog() { qInstallMessageHandler(m_previous); }
  [[nodiscard]] const QStringList& lines() const { return s_lines; }

private:
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

// An article page of a div layout: a header and a footer around the body, with pictures
// everywhere, a share bar and related links inside the body.
QString divArticle(const QString& heading, const QString& first, const QString& picture) {
  return uR"(<html><head><title>站点 - %1</title></head><body>
<div class="header"><a href="/">首页</a> 导航 国内 国际 <img src="/img/logo.jpg"></div>
<div class="main">
 <h1 class="title">%1</h1>
 <div class="content">
  <p>本报讯 %2</p>
  <div class="share">分享到：微博 微信 <img src="/img/share.jpg"></div>
  <p>第二段文字。<img src="%3"></p>
  <div class="related">相关新闻：<a href="/news/old.htm">旧闻</a></div>
  <p>（完）责任编辑：某某</p>
 </div>
</div>
<div class="footer">版权所有 联系我们 <img src="/img/foot.jpg"></div>
</body></html>)"_s.arg(heading, first, picture);
}

class SelectorSiteTest : public RunFixture {
protected:
  void oneSite(const QString& extraKeys) {
    writeConfig("ThreadWebs.ini", u"[新闻]\n站点=\n\n[站点]\nurl=%1\naccordantText=/news/\naccordantImage=/img/\n"
                                  "InsertTable=新闻\natype=国内新闻\n%2\n"_s.arg(url("/list.htm"), extraKeys));
  }
  // A list page whose navigation and side bar link to pages under /news/ too.
  void divList() {
    page("/list.htm", uR"(<html><body>
<div id="nav"><a href="/news/about.htm">关于我们</a> <a href="/news/index.htm">新闻首页</a></div>
<div class="list"><ul>
 <li><a href="/news/a2.htm">第二条 新闻</a></li>
 <li><a href="/news/a1.htm">第一条 新闻</a></li>
</ul></div>
<div class="side"><a href="/news/hot.htm">热门</a></div>
</body></html>)"_s);
    page("/news/a2.htm", divArticle(u"第二条新闻的完整标题"_s, u"二的第一段。"_s, u"/img/p2.jpg"_s));
    page("/news/a1.htm", divArticle(u"第一条新闻的完整标题"_s, u"一的第一段。"_s, u"/img/p1.jpg"_s));
  }
};

TEST_F(SelectorSiteTest, ContentAndRemoveSelectorsCutTheBodyAndItsPictures) {
  // The table rules name a table the page does not have: the selector wins over them.
  oneSite(u"CurTable_page=3\nContentSelector=div.content\nRemoveSelector=.share, div.related\nbeginText=本报讯\n"
          "endText=（完）\n"
          "LinkSelector=div.list\nTitleSelector=h1.title"_s);
  divList();
  collect("新闻");
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(column(r, "title"), QStringList({"第二条新闻的完整标题", "第一条新闻的完整标题"}));
  const QString nbsp = u"&nbsp;&nbsp;&nbsp;&nbsp;"_s;
  EXPECT_EQ(r[1].value("content").toString().toStdString(),
            (nbsp + u"一的第一段。<br>"_s + nbsp + u"<br>"_s + nbsp + u"第二段文字。"_s).toStdString());
  // Only the body's own picture: not the header's, the footer's nor the share bar's.
  EXPECT_EQ(r[1].value("Himage1").toString(), url("/img/p1.jpg"));
  EXPECT_EQ(r[1].value("Himage2").toString(), "");
  // Only the list's links were judged; the history keeps the newest link's text.
  for (const char* path : {"/news/about.htm", "/news/index.htm", "/news/hot.htm"})
    EXPECT_EQ(m_server.hits(path), 0) << path;
  EXPECT_EQ(history(url("/list.htm")), "第二条 新闻");

  // The next scan stops at that link, though the stored title is the page's.
  page("/list.htm", uR"(<div class="list"><a href="/news/a3.htm">第三条 新闻</a>
<a href="/news/a2.htm">第二条 新闻</a></div>)"_s);
  page("/news/a3.htm", divArticle(u"第三条"_s, u"三。"_s, u"/img/p3.jpg"_s));
  collect("新闻");
  EXPECT_EQ(column(rows(), "title"), QStringList({"第二条新闻的完整标题", "第一条新闻的完整标题", "第三条"}));
}

TEST_F(SelectorSiteTest, ContentAutoFindsTheBodyWhereNoRuleIsSet) {
  oneSite(u"ContentAuto=1"_s);
  page("/list.htm", uR"(<div><a href="/news/a1.htm">第一条 新闻</a></div>)"_s);
  QString body;
  for (int i = 1; i <= 6; ++i)
    body += u"<p>这是正文的第%1段，讲述了一件事情的来龙去脉，文字较长，标点齐全。</p>"_s.arg(i);
  page("/news/a1.htm", uR"(<html><head><title>t</title></head><body>
<div class="nav"><a href="/">首页</a> <a href="/a">国内</a> <a href="/b">国际</a> <img src="/img/logo.jpg"></div>
<article><h1>标题</h1>%1<p><img src="/img/p1.jpg"></p></article>
<div class="footer">版权所有 <a href="/c">联系我们</a> <img src="/img/foot.jpg"></div>
</body></html>)"_s.arg(body));
  collect("新闻");
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 1);
  const QString content = r[0].value("content").toString();
  EXPECT_TRUE(content.contains(u"这是正文的第1段"_s)) << content.toStdString();
  EXPECT_TRUE(content.contains(u"这是正文的第6段"_s)) << content.toStdString();
  for (const QString& outside : {u"国际"_s, u"版权所有"_s, u"联系我们"_s})
    EXPECT_FALSE(content.contains(outside)) << outside.toStdString();
  EXPECT_EQ(r[0].value("Himage1").toString(), url("/img/p1.jpg"));
  EXPECT_EQ(r[0].value("Himage2").toString(), "");
}

TEST_F(SelectorSiteTest, SiteWithAnInvalidSelectorIsSkippedWithItsMessage) {
  writeConfig("ThreadWebs.ini", u"[新闻]\n坏站=\n好站=\n"
                                "[坏站]\nurl=%1\naccordantText=/news/\nContentSelector=div.content >\n"
                                "InsertTable=新闻\natype=国内新闻\n"
                                "[好站]\nurl=%2\naccordantText=/news/\nContentSelector=div.content\n"
                                "InsertTable=新闻\natype=国内新闻\n"_s.arg(url("/bad/list.htm"), url("/list.htm")));
  divList();
  page("/bad/list.htm", uR"(<a href="/news/a1.htm">第一条 新闻</a>)"_s);
  const CollectionLog log;
  collect("新闻");
  EXPECT_EQ(m_server.hits("/bad/list.htm"), 0);
  EXPECT_EQ(column(rows(), "title"), QStringList({"第二条 新闻", "第一条 新闻"}));
  EXPECT_EQ(m_server.hits("/news/about.htm"), 1); // without LinkSelector the navigation's links count
  const QString expected = u"新闻 / 坏站 skipped: ContentSelector: invalid CSS selector \"div.content >\": a selector "
                           "is expected after \">\" at character 14"_s;
  EXPECT_TRUE(log.lines().contains(expected)) << log.lines().join(u'\n').toStdString();
}

// Which rule decides the body, for every mix of the keys.
TEST(BodyRuleTest, SelectorBeforeTableBeforeDetection) {
  const HtmlDocument page(uR"(<html><body><div class="nav">导航</div>
<table><tr><td>表格文字</td></tr></table>
<article><p>文章的正文，一段较长的文字，讲述事情的经过。</p><p>第二段正文，同样较长，标点齐全。</p></article>
<div id="c">选择器文字</div><div id="c2">第二块</div></body></html>)"_s,
                          u"http://example.com/a.htm"_s);
  struct Case {
    const char* name;
    int table;
    const char* selector;
    int autoBody;
    const char* rule;
    const char* contains;
  };
  const Case cases[] = {
      {"nothing set: the whole page", -1, "", 0, "page", "导航"},
      {"a table", 0, "", 0, "table", "表格文字"},
      {"detection", -1, "", 1, "detection", "第二段正文"},
      {"a table wins over detection", 0, "", 1, "table", "表格文字"},
      {"a selector wins over a table", 0, "#c", 0, "selector", "选择器文字"},
      {"a selector wins over detection", -1, "#c, #c2", 1, "selector", "选择器文字\r\n\r\n第二块"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteSettings site;
    site.CurTable_page = c.table;
    site.ContentSelector = QString::fromUtf8(c.selector);
    site.ContentAuto = c.autoBody;
    const PageRules::Selection s = PageRules::selectText(&page, site);
    EXPECT_TRUE(s.found) << s.message.toStdString();
    EXPECT_EQ(PageRules::bodyRuleName(s.kind).toStdString(), c.rule);
    EXPECT_TRUE(s.text.contains(QString::fromUtf8(c.contains))) << s.text.toStdString();
  }
  // A detected body leaves the navigation out.
  SiteSettings detect;
  detect.ContentAuto = 1;
  EXPECT_FALSE(PageRules::selectText(&page, detect).text.contains(u"导航"_s));
}

} // namespace
