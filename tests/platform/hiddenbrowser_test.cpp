#include "hiddenbrowser.h"
#include "loopbackserver.h"
#include "pagecharset.h"
#include "testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

using DocumentPtr = std::shared_ptr<const HtmlDocument>;

QString bodyText(const QString& html) {
  HtmlDocument doc(html, QStringLiteral("http://example.com/a/page.htm"));
  return doc.body().innerText();
}

// ---------------------------------------------------------------- innerText

struct InnerTextCase {
  const char* name;
  const char* html; // the body's content
  const char* text; // its innerText, \n standing for CR LF
};

class InnerTextTest : public ::testing::TestWithParam<InnerTextCase> {};

TEST_P(InnerTextTest, RendersLikeABrowser) {
  const InnerTextCase& c = GetParam();
  QString expected = QString::fromUtf8(c.text);
  expected.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  EXPECT_EQ(bodyText(QStringLiteral("<html><body>") + QString::fromUtf8(c.html) + QStringLiteral("</body></html>"))
                .toStdString(),
            expected.toStdString());
}

const InnerTextCase kInnerTextCases[] = {
    {"WhiteSpaceRunsCollapse", "  a \n\t b  \n c  ", "a b c"},
    {"SpaceAcrossInlineElementsCollapses", "a <b> b </b> <i> c</i>", "a b c"},
    {"NestedInlineKeepsOneLine", "<span>x<em>y<strong>z</strong></em></span>!", "xyz!"},
    {"DivsBreakOnce", "<div>a</div><div>b</div>c", "a\nb\nc"},
    {"NestedBlocksDoNotAddBreaks", "<div><div><div>a</div></div></div><div>b</div>", "a\nb"},
    {"ParagraphsBreakTwice", "<p>a</p><p>b</p>", "a\n\nb"},
    {"ParagraphNextToDivTakesTheLargerCount", "<div>a</div><p>b</p><div>c</div>", "a\n\nb\n\nc"},
    {"BreaksAtEitherEndAreDropped", "<p>a</p>", "a"},
    {"EmptyBlocksGiveNoBreaks", "a<div></div><p> </p><div>  </div>b", "a\n\nb"},
    {"BrIsOneLineBreak", "a<br>b<br/>c", "a\nb\nc"},
    {"BrLinesDoNotCollapse", "a<br><br><br>b", "a\n\n\nb"},
    {"SpaceAroundBrIsDropped", "a <br> b", "a\nb"},
    {"BrAtTheStartStays", "<br>a", "\na"},
    {"BrInsideParagraph", "<p>a<br></p><p>b</p>", "a\n\n\nb"},
    {"EntitiesAreDecoded", "a&amp;b &lt;c&gt; &quot;d&quot; &#20013;&#x6587; &copy;", "a&b <c> \"d\" 中文 ©"},
    {"NbspIsNotCollapsed", "a&nbsp;&nbsp; b", "a\u00a0\u00a0 b"},
    {"PreKeepsWhiteSpace", "<pre>  a\n   b  c\n</pre>", "  a\n   b  c\n"},
    {"PreDropsTheFirstLineBreak", "x<pre>\nline</pre>y", "x\nline\ny"},
    {"InlineInsidePreKeepsWhiteSpace", "<pre><b>a  </b>  b</pre>", "a    b"},
    {"ScriptStyleAndFriendsGiveNothing",
     "a<script>var x = '<p>no</p>';</script><style>p{}</style><noscript>ns</noscript><template>t</template>b", "ab"},
    {"HiddenElementsGiveNothing", "a<div hidden>h</div><span hidden>s</span>b", "ab"},
    {"CommentsGiveNothing", "a<!-- c -->b", "ab"},
    {"ImagesGiveNothing", "a<img src=x.gif alt=pic>b", "ab"},
    {"CellsTabRowsBreak", "<table><tr><td>a</td><td>b</td></tr>\n<tr><td>c</td><td>d</td></tr></table>", "a\tb\nc\td"},
    {"CellWhiteSpaceIsTrimmed", "<table><tr><td>  a  </td>  <td>\n b \n</td></tr></table>", "a\tb"},
    {"EmptyCellsKeepTheirTabs", "<table><tr><td></td><td>b</td><td></td></tr></table>", "\tb\t"},
    {"TableIsABlock", "x<table><tr><td>a</td></tr></table>y", "x\na\ny"},
    {"TableSectionsShareTheRowBreaks",
     "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>b</td></tr></tbody><tfoot><tr><td>f</td></tr>"
     "</tfoot></table>",
     "h\nb\nf"},
    {"NestedTableRowsAreTheirOwn",
     "<table><tr><td>a<table><tr><td>n1</td></tr><tr><td>n2</td></tr></table></td><td>b</td></tr></table>",
     "a\nn1\nn2\n\tb"},
    {"BlocksInsideCells", "<table><tr><td><p>a</p></td><td>b</td></tr></table>", "a\n\n\tb"},
    {"ListItemsAreBlocks", "<ul><li>a</li><li>b</li></ul>", "a\nb"},
    {"HeadingsBreakOnce", "<h1>T</h1>text", "T\ntext"},
    {"ChineseTextKeepsItsCharacters", "<p>中文 新闻</p><p>第二段</p>", "中文 新闻\n\n第二段"},
};

INSTANTIATE_TEST_SUITE_P(Cases, InnerTextTest, ::testing::ValuesIn(kInnerTextCases),
                         [](const ::testing::TestParamInfo<InnerTextCase>& info) { return info.param.name; });

TEST(HtmlDocumentTest, HeadAndTitleAreNotInTheBodyText) {
  const QString html = QStringLiteral("<html><head><title>T</title><style>x</style></head><body>b</body></html>");
  HtmlDocument doc(html, QStringLiteral("http://example.com/"));
  EXPECT_EQ(doc.body().innerText(), QStringLiteral("b"));
}

// ---------------------------------------------------------------- document

TEST(HtmlDocumentTest, LinksAreAbsoluteWithTheirText) {
  const QString html = QStringLiteral("<body><a href='1.htm'> first <b>news</b> </a><a name=x>no href</a>"
                                      "<a href='/top/2.htm?a=1&amp;b=2'>second</a><a href='http://other.org/x'>abs</a>"
                                      "<a href=' ../up.htm '>up</a><a href='sub\\3.htm'>back</a><a href=''>self</a>"
                                      "<a href='javascript:go(1)'>js</a><map><area href='map.htm'></map>"
                                      "<a href='新闻.htm'><img src='i.gif'></a></body>");
  HtmlDocument doc(html, QStringLiteral("http://example.com/news/list.htm"));
  const QList<HtmlLink> links = doc.links();
  QStringList addresses;
  QStringList texts;
  for (const HtmlLink& l : links) {
    addresses << l.address;
    texts << l.innerText;
  }
  EXPECT_EQ(addresses,
            (QStringList{"http://example.com/news/1.htm", "http://example.com/top/2.htm?a=1&b=2", "http://other.org/x",
                         "http://example.com/up.htm", "http://example.com/news/sub/3.htm",
                         "http://example.com/news/list.htm", "javascript:go(1)", "http://example.com/news/map.htm",
                         "http://example.com/news/%E6%96%B0%E9%97%BB.htm"}));
  EXPECT_EQ(texts, (QStringList{"first news", "second", "abs", "up", "back", "self", "js", "", ""}));
}

TEST(HtmlDocumentTest, BaseHrefSetsTheStartOfRelativeAddresses) {
  const QString html = QStringLiteral("<html><head><base href='/cms/'><base href='http://ignored/'></head>"
                                      "<body><a href='a.htm'>a</a><img src='p/1.jpg'><img>"
                                      "<img src='//cdn.example.com/2.jpg'></body></html>");
  HtmlDocument doc(html, QStringLiteral("http://example.com/news/list.htm"));
  ASSERT_EQ(doc.links().size(), 1);
  EXPECT_EQ(doc.links()[0].address, QStringLiteral("http://example.com/cms/a.htm"));
  EXPECT_EQ(doc.images(), (QStringList{"http://example.com/cms/p/1.jpg", "http://cdn.example.com/2.jpg"}));
}

TEST(HtmlDocumentTest, TablesInDocumentOrderWithTheirOwnRowsAndCells) {
  const QString html = QStringLiteral("<body><table id=outer>"
                                      "<tfoot><tr><td>foot</td></tr></tfoot>"
                                      "<tr><td>r0c0</td><th>r0c1</th><td>r0c2"
                                      "<table id=inner><tr><td>i0</td></tr><tr><td>i1</td></tr></table>"
                                      "</td></tr>"
                                      "<thead><tr><td>head</td></tr></thead>"
                                      "<tbody><tr><td>r1c0</td></tr></tbody>"
                                      "</table><table><tr><td>last</td></tr></table></body>");
  HtmlDocument doc(html, QStringLiteral("http://example.com/"));
  const QList<HtmlElement> tables = doc.tables();
  ASSERT_EQ(tables.size(), 3);
  EXPECT_EQ(tables[0].tagName(), QStringLiteral("TABLE"));
  EXPECT_EQ(tables[1].innerText(), QStringLiteral("i0\r\ni1"));
  EXPECT_EQ(tables[2].innerText(), QStringLiteral("last"));

  // The head row first, the foot row last, the body rows in between in page order.
  const QList<HtmlElement> rows = tables[0].rows();
  QStringList firstCells;
  for (const HtmlElement& row : rows)
    firstCells << row.cells().value(0).innerText();
  EXPECT_EQ(firstCells, (QStringList{"head", "r0c0", "r1c0", "foot"}));
  const QList<HtmlElement> cells = rows[1].cells();
  ASSERT_EQ(cells.size(), 3);
  EXPECT_EQ(cells[1].tagName(), QStringLiteral("TH"));
  EXPECT_EQ(cells[2].innerText(), QStringLiteral("r0c2\r\ni0\r\ni1"));
  EXPECT_EQ(tables[1].rows().size(), 2);
}

TEST(HtmlDocumentTest, EmptyDocumentHasNothing) {
  HtmlDocument doc(QStringLiteral("http://example.com/"));
  EXPECT_TRUE(doc.isEmpty());
  EXPECT_TRUE(doc.body().isNull());
  EXPECT_TRUE(doc.links().isEmpty());
  EXPECT_TRUE(doc.images().isEmpty());
  EXPECT_TRUE(doc.tables().isEmpty());
  EXPECT_EQ(doc.body().innerText(), QString());
}

// ---------------------------------------------------------------- browser

class HiddenBrowserTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_server.isListening()); }

  // Navigates and waits for the one DocumentComplete of the load.
  DocumentPtr load(const QString& url, QString* reported = nullptr) {
    QSignalSpy spy(&m_browser, &HiddenBrowser::DocumentComplete);
    m_browser.Navigate(url);
    if (!spy.wait(10000)) return nullptr;
    const QList<QVariant> args = spy.takeFirst();
    if (reported) *reported = args.at(1).toString();
    return args.at(0).value<DocumentPtr>();
  }

  LoopbackServer m_server;
  HiddenBrowser m_browser;
};

TEST_F(HiddenBrowserTest, LoadsAPageOverHttp) {
  m_server.setPage("/list.htm", "<html><body><p>hello</p><a href='a1.htm'>one</a></body></html>",
                   "text/html; charset=utf-8");
  QString reported;
  const DocumentPtr doc = load(m_server.url("/list.htm"), &reported);
  ASSERT_TRUE(doc);
  EXPECT_EQ(reported, m_server.url("/list.htm"));
  EXPECT_FALSE(doc->isEmpty());
  EXPECT_EQ(doc->body().innerText(), QStringLiteral("hello\r\n\r\none"));
  ASSERT_EQ(doc->links().size(), 1);
  EXPECT_EQ(doc->links()[0].address, m_server.url("/a1.htm"));
  EXPECT_EQ(m_browser.finalUrl(), m_server.url("/list.htm"));
}

} // namespace
