/*
 * Exercises HtmlDocument's reading of a parsed page and HiddenBrowser's loading of pages from a
 * LoopbackServer. The document tests build an HtmlDocument straight from markup and a base
 * address, then check innerText's breaking and spacing rules, resolved links and images, table
 * rows and cells, regions, source offsets and the nesting-depth count. The browser tests serve
 * bytes, redirects, delays and failures from the server, and read the HtmlDocument that arrives
 * with DocumentComplete after Navigate, or with PageLoaded and a ticket after Load. Each signal is
 * caught by a QSignalSpy made before the call, and its wait runs the event loop until the signal
 * fires. The last test checks that the curl and Qt network clients produce the same description of
 * every answer.
 */
#include "platform/hiddenbrowser.h"
#include "platform/pagecharset.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

using DocumentPtr = std::shared_ptr<const HtmlDocument>;

// Parses the markup against a fixed page address and returns the body's innerText, whose line
// breaks are CR LF pairs.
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

// The expected text is written with bare \n in the table; every \n becomes CR LF here before
// comparing. Both sides are compared as std::string so that a failure prints readable UTF-8.
TEST_P(InnerTextTest, RendersLikeABrowser) {
  const InnerTextCase& c = GetParam();
  QString expected = QString::fromUtf8(c.text);
  expected.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  // Each case gives only the body's content; the html and body tags are added around it here.
  EXPECT_EQ(bodyText(QStringLiteral("<html><body>") + QString::fromUtf8(c.html) + QStringLiteral("</body></html>"))
                .toStdString(),
            expected.toStdString());
}

// Block breaks next to each other merge to the larger count, while br breaks add to them. For
// example, a div then a p gives "a\n\nb", but a br at the end of a p followed by another p gives
// "a\n\n\nb". A cell adds a tab before every cell but the first in its row, and a nested table's
// rows break inside the cell that holds them.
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
    {"SourceLineBreakInsideChineseTextGivesNoSpace", "<p>记者从建设单位获悉，\n  这座<b>大桥\n</b>今日贯通</p>",
     "记者从建设单位获悉，这座大桥今日贯通"},
    {"SourceLineBreakNextToLatinTextGivesASpace", "中文\nnews\n中文 <i>新闻</i>", "中文 news 中文 新闻"},
    {"InlinePictureDescriptionsGiveNothing", "a<svg><title>Share</title><desc>d</desc></svg>b", "ab"},
    {"InlinePictureStylesScriptsAndDefinitionsGiveNothing",
     "a<svg><style>.x{fill:red}</style><script>s()</script><defs><text>t</text></defs>"
     "<text>drawn</text></svg>b",
     "adrawnb"},
    {"TitleOfThePageStillGivesNothingOutsidePictures", "<div>a<svg><title>S</title></svg>b</div><p>c</p>", "ab\n\nc"},
};

// Names each instance after its case, so the names in kInnerTextCases must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, InnerTextTest, ::testing::ValuesIn(kInnerTextCases),
                         [](const ::testing::TestParamInfo<InnerTextCase>& info) { return info.param.name; });

// The head's title and style carry text, and neither may reach the body's innerText.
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
  // Of the ten link elements, only the anchor with no href is skipped. The surrounding spaces in "
  // ../up.htm " are trimmed, the backslash becomes a slash, an empty href resolves to the page
  // itself, javascript: is kept unchanged, the area's href counts as a link, and the non-ASCII
  // file name is percent-encoded in UTF-8.
  EXPECT_EQ(addresses,
            (QStringList{"http://example.com/news/1.htm", "http://example.com/top/2.htm?a=1&b=2", "http://other.org/x",
                         "http://example.com/up.htm", "http://example.com/news/sub/3.htm",
                         "http://example.com/news/list.htm", "javascript:go(1)", "http://example.com/news/map.htm",
                         "http://example.com/news/%E6%96%B0%E9%97%BB.htm"}));
  // Link text is collapsed and trimmed like innerText, so " first <b>news</b> " gives "first
  // news". Links holding only an image, or nothing at all, give "".
  EXPECT_EQ(texts, (QStringList{"first news", "second", "abs", "up", "back", "self", "js", "", ""}));
}

// Only the first base element counts. Its relative href "/cms/" is itself resolved against the
// page address, an img with no src is skipped, and "//cdn..." takes the page's scheme.
TEST(HtmlDocumentTest, BaseHrefSetsTheStartOfRelativeAddresses) {
  const QString html = QStringLiteral("<html><head><base href='/cms/'><base href='http://ignored/'></head>"
                                      "<body><a href='a.htm'>a</a><img src='p/1.jpg'><img>"
                                      "<img src='//cdn.example.com/2.jpg'></body></html>");
  HtmlDocument doc(html, QStringLiteral("http://example.com/news/list.htm"));
  ASSERT_EQ(doc.links().size(), 1);
  EXPECT_EQ(doc.links()[0].address, QStringLiteral("http://example.com/cms/a.htm"));
  EXPECT_EQ(doc.images(), (QStringList{"http://example.com/cms/p/1.jpg", "http://cdn.example.com/2.jpg"}));
}

// tables() lists the outer table, then the one nested in its cell, then the last table, in the
// order their start tags appear.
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
  // rows() puts the thead row first even though it is written after the body rows, and the tfoot
  // row last even though it is written first.
  EXPECT_EQ(firstCells, (QStringList{"head", "r0c0", "r1c0", "foot"}));
  const QList<HtmlElement> cells = rows[1].cells();
  ASSERT_EQ(cells.size(), 3);
  EXPECT_EQ(cells[1].tagName(), QStringLiteral("TH"));
  // A cell's innerText includes the rows of a table nested inside it, each on its own line.
  EXPECT_EQ(cells[2].innerText(), QStringLiteral("r0c2\r\ni0\r\ni1"));
  EXPECT_EQ(tables[1].rows().size(), 2);
}

// Offsets count bytes, so "<p>正文</p>" takes 3 + 6 + 4 bytes and the table tag starts at byte 13.
// Upper-case tags are reported at their place as written.
TEST(HtmlDocumentTest, ElementsKnowWhereTheirTagStandsInTheSource) {
  // Non-ASCII text before the tags: offsets count bytes of the UTF-8 source.
  const HtmlDocument doc(QStringLiteral("<p>正文</p><TABLE><td>格</td></TABLE>"), QStringLiteral("http://h/"));
  const QByteArray& source = doc.sourceUtf8();
  ASSERT_EQ(doc.tables().size(), 1);
  const HtmlElement table = doc.tables()[0];
  EXPECT_EQ(source.mid(table.sourceOffset(), 6), "<TABLE");
  // The row is implied by the parser: it has no tag in the source.
  const HtmlElement row = table.rows().value(0);
  ASSERT_FALSE(row.isNull());
  // Elements the parser supplies without a tag in the source report -1, as does a
  // default-constructed HtmlElement.
  EXPECT_EQ(row.sourceOffset(), -1);
  EXPECT_EQ(source.mid(row.cells().value(0).sourceOffset(), 4), "<td>");
  EXPECT_EQ(HtmlElement().sourceOffset(), -1);
}

// An HtmlRegion is built from a list of elements to take and a list of elements to leave out. The
// nav div is in neither list, so its link never appears.
TEST(HtmlDocumentTest, RegionGivesTextPicturesAndLinksWithoutItsRemovedParts) {
  const HtmlDocument doc(QStringLiteral("<body><div id=nav><a href='/'>首页</a></div>"
                                        "<div id=a><p>第一段。<img src='1.jpg'></p>"
                                        "<div class=share><a href='s.htm'>分享</a><img src='s.gif'></div>"
                                        "<p>第二段<a href='more.htm'>更多</a></p></div>"
                                        "<div id=b><p>尾段</p><img src='2.jpg'></div></body>"),
                         QStringLiteral("http://h/news/1.htm"));
  const QList<HtmlElement> divs = doc.body().children();
  ASSERT_EQ(divs.size(), 3);
  const HtmlElement a = divs[1];
  // share is a's second child, after the first paragraph.
  const HtmlElement share = a.children()[1];
  EXPECT_EQ(share.attribute("class"), QStringLiteral("share"));
  EXPECT_EQ(share.parent(), a);
  EXPECT_TRUE(a.contains(share));
  EXPECT_FALSE(share.contains(a));

  // Two elements, the share bar left out; an element inside another counts once.
  const HtmlRegion region{{a, divs[2], share}, {share}};
  // share is both in the list to take and in the list to leave out, and its text, link and picture
  // are all missing from the results. The text joins a's paragraphs and then divs[2]'s, with
  // paragraph breaks between them.
  EXPECT_EQ(doc.text(region), QStringLiteral("第一段。\r\n\r\n第二段更多\r\n\r\n尾段"));
  // s.gif, inside the share bar, is left out. Relative sources resolve against the page address's
  // directory.
  EXPECT_EQ(doc.images(region), (QStringList{"http://h/news/1.jpg", "http://h/news/2.jpg"}));
  const QList<HtmlLink> links = doc.links(region);
  ASSERT_EQ(links.size(), 1);
  // The links of nav and share are both excluded, leaving only the one inside a's second
  // paragraph.
  EXPECT_EQ(links[0].address, QStringLiteral("http://h/news/more.htm"));
  // A region with no elements gives an empty text rather than the whole page.
  EXPECT_EQ(doc.text(HtmlRegion{}), QString());
}

// The constructor that takes only an address gives an empty document. Every accessor then returns
// an empty result, and innerText on the null body gives an empty string.
TEST(HtmlDocumentTest, EmptyDocumentHasNothing) {
  HtmlDocument doc(QStringLiteral("http://example.com/"));
  EXPECT_TRUE(doc.isEmpty());
  EXPECT_TRUE(doc.body().isNull());
  EXPECT_TRUE(doc.links().isEmpty());
  EXPECT_TRUE(doc.images().isEmpty());
  EXPECT_TRUE(doc.tables().isEmpty());
  EXPECT_EQ(doc.body().innerText(), QString());
}

// Characters in the query are percent-encoded in the page's charset, while characters in the path
// are always encoded in UTF-8. &amp; is decoded, and the fragment is kept.
TEST(HtmlDocumentTest, QueryCharactersGoOutInThePageCharset) {
  const QString html = QStringLiteral("<a href='search.asp?kw=国内&amp;p=1#top'>s</a><a href='新闻/a.htm'>p</a>");
  HtmlDocument gbPage(html, QStringLiteral("http://example.com/"), QStringLiteral("GB18030"));
  // The query in GBK bytes, the path in UTF-8 as browsers send it.
  EXPECT_EQ(gbPage.links()[0].address, QStringLiteral("http://example.com/search.asp?kw=%B9%FA%C4%DA&p=1#top"));
  EXPECT_EQ(gbPage.links()[1].address, QStringLiteral("http://example.com/%E6%96%B0%E9%97%BB/a.htm"));
  HtmlDocument utf8Page(html, QStringLiteral("http://example.com/"), QStringLiteral("UTF-8"));
  // The same query on a UTF-8 page encodes in UTF-8, so only the charset argument changed the
  // bytes.
  EXPECT_EQ(utf8Page.links()[0].address, QStringLiteral("http://example.com/search.asp?kw=%E5%9B%BD%E5%86%85&p=1#top"));
}

// ---------------------------------------------------------------- charsets

struct CharsetCase {
  // Used as the gtest parameter name, so it must be unique in charsetCases().
  std::string name;
  QByteArray contentType; // the Content-Type header; empty: none
  QByteArray body;
  QString text;        // the body's innerText
  QString source = {}; // the clue the document says chose its charset; "" where not checked
};

// Places the meta markup in the head before the title, and the body text inside body. The
// two-argument arg fills %1 and %2 in one pass, so a % inside the text is not substituted again.
QString headWith(const char* meta, const QString& bodyText) {
  return QStringLiteral("<html><head>%1<title>t</title></head><body>%2</body></html>")
      .arg(QString::fromUtf8(meta), bodyText);
}

// Encodes the text with Qt's encoder for the named encoding, for charsets the cases build by name.
QByteArray encoded(const char* encoding, const QString& text) {
  QStringEncoder encoder(encoding);
  return encoder.encode(text);
}

std::vector<CharsetCase> charsetCases() {
  const QString news = QStringLiteral("国内新闻：经济稳定增长");
  const QString bigNews = QStringLiteral("朱镕基 𠀀 €"); // beyond GB 2312, and beyond GBK
  // The UTF-8 byte order mark, put before the markup in the case that has no other clue.
  const QByteArray bom = "\xEF\xBB\xBF";
  // The padding is 1109 bytes, so a meta inserted before the title, which comes after the padding,
  // starts beyond the first 1024 bytes of the page.
  QByteArray padding = "<!-- " + QByteArray(1100, 'x') + " -->";
  return {
      {"GbkWithHeaderCharset", "text/html; charset=gbk", gbk(headWith("", news)), news, "header"},
      {"QuotedUpperCaseHeaderLabel", "text/html; charset=\"GB2312\"", gbk(headWith("", news)), news},
      {"GbkWithMetaOnly", "text/html",
       gbk(headWith("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", news)), news, "meta"},
      {"GbkWithShortMeta", "text/html", gbk(headWith("<meta charset='x-gbk'>", news)), news},
      {"GbkWithNoCharset", "text/html", gbk(headWith("", news)), news},
      {"GbkWithNoContentType", "", gbk(headWith("", news)), news},
      {"ShortGbkTextThatIsAlsoValidUtf8", "text/html", gbk(headWith("", QStringLiteral("小说"))),
       QStringLiteral("小说")},
      {"Gb2312LabelReadsEveryGb18030Character", "text/html; charset=gb2312", gbk(headWith("", bigNews)), bigNews},
      {"Utf8WithHeader", "text/html; charset=utf-8", headWith("", news).toUtf8(), news},
      {"Utf8WithMetaOnly", "text/html", headWith("<meta charset=\"utf-8\">", news).toUtf8(), news},
      {"Utf8WithByteOrderMarkOnly", "text/html", bom + headWith("", news).toUtf8(), news, "bom"},
      {"Utf8WithNoCharset", "text/html", headWith("", news).toUtf8(), news},
      {"UnknownHeaderLabelGivesWayToMeta", "text/html; charset=x-no-such-charset",
       gbk(headWith("<meta charset=gbk>", news)), news, "meta"},
      {"UnknownMetaLabelGivesWayToDetection", "text/html", gbk(headWith("<meta charset=no-such-charset>", news)), news},
      {"HeaderWinsOverMeta", "text/html; charset=utf-8", headWith("<meta charset=gbk>", news).toUtf8(), news, "header"},
      {"MetaInACommentDoesNotCount", "text/html", gbk(headWith("<!-- <meta charset=utf-8> -->", news)), news},
      {"MetaAfterTheFirst1024BytesDoesNotCount", "text/html",
       gbk(headWith(padding.constData(), news)).replace("<title>", "<meta charset=utf-8><title>"), news},
      {"MetaValueInAnotherTagDoesNotCount", "text/html", gbk(headWith("<link title='<meta charset=utf-8>'>", news)),
       news},
      {"Latin1LabelReadsTheWindowsCodePage", "text/html; charset=iso-8859-1",
       encoded("windows-1252", headWith("", QStringLiteral("“Café”"))), QStringLiteral("“Café”")},
      {"Big5WithMeta", "text/html", encoded("Big5", headWith("<meta charset=big5>", QStringLiteral("國內新聞"))),
       QStringLiteral("國內新聞")},
      // A declared charset that does not decode the bytes gives way to detection.
      {"Utf16HeaderOnGbkBytes", "text/html; charset=utf-16", gbk(headWith("", news)), news},
      {"Utf16MetaOnGbkBytes", "text/html", gbk(headWith("<meta charset=\"utf-16\">", news)), news},
      {"Utf8HeaderOnGbkBytes", "text/html; charset=utf-8", gbk(headWith("", news)), news, "redetected"},
      {"Utf8MetaOnGbkBytes", "text/html", gbk(headWith("<meta charset=utf-8>", news)), news},
      {"Utf16HeaderOnUtf16Bytes", "text/html; charset=utf-16",
       QByteArray("\xFF\xFE", 2) + encoded("UTF-16LE", headWith("", news)), news},
  };
}

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

// Serves the case's bytes under its Content-Type (empty means no header), loads them through a
// fresh browser, and checks the decoded body text. The charset source is checked only for cases
// that name one.
TEST_P(CharsetTest, PageIsDecoded) {
  const CharsetCase& c = GetParam();
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  server.setPage("/page.htm", c.body, c.contentType);
  HiddenBrowser browser;
  QSignalSpy spy(&browser, &HiddenBrowser::DocumentComplete);
  browser.Navigate(server.url("/page.htm"));
  ASSERT_TRUE(spy.wait(10000));
  // The first argument of DocumentComplete carries the document as a shared pointer held in the
  // QVariant.
  const auto doc = spy.at(0).at(0).value<DocumentPtr>();
  ASSERT_TRUE(doc && !doc->isEmpty());
  EXPECT_EQ(doc->body().innerText(), c.text);
  if (!c.source.isEmpty()) EXPECT_EQ(doc->charsetSource(), c.source);
}

// charsetCases() runs once, when the suite is registered, and its vector supplies every instance.
INSTANTIATE_TEST_SUITE_P(Cases, CharsetTest, ::testing::ValuesIn(charsetCases()),
                         [](const ::testing::TestParamInfo<CharsetCase>& info) { return info.param.name; });

// How deep a page nests, as the parser would nest it: implied end tags, void elements and
// raw text do not deepen it; unclosed blocks do.
TEST(NestingDepthTest, CountsWhatTheParserWouldNest) {
  struct Case {
    const char* name;
    QString html;
    int depth;
  };
  // Repeats an ASCII snippet n times, for pages of thousands of tags.
  auto repeat = [](const char* s, int n) { return QString::fromLatin1(s).repeated(n); };
  const Case cases[] = {
      {"closed blocks", u"<html><body><div><p>a</p><p>b</p></div></body></html>"_qs, 4},
      {"unclosed paragraphs close each other", u"<body>"_qs + repeat("<p>x", 5000), 2},
      {"unclosed list items close each other", u"<ul>"_qs + repeat("<li>x", 5000), 2},
      {"unclosed cells and rows", u"<table>"_qs + repeat("<tr><td>a<td>b", 3000), 3},
      {"void elements", u"<div>"_qs + repeat("<br><img src=x><input>", 3000), 1},
      {"raw text is not markup", u"<script>"_qs + repeat("<div>", 3000) + u"</script><div>"_qs, 1},
      {"self-closed picture parts", u"<svg>"_qs + repeat("<path d='m0'/>", 3000) + u"</svg>"_qs, 1},
      {"comments and quoted attributes", u"<div title='<div><div>'><!-- <div><div> --></div>"_qs, 1},
      {"unclosed divs", repeat("<div>", 300), 300},
      {"nested lists keep their depth", repeat("<ul><li>", 50), 100},
  };
  // A limit of 100000 is above every case, so each count is complete. For example, html, body, div
  // and p nest to 4. Each unclosed p closes the one before it, so body plus one p gives 2. Each ul
  // with its li deepens by 2, so 50 pairs give 100.
  for (const Case& c : cases)
    EXPECT_EQ(HtmlDocument::nestingDepth(c.html, 100000), c.depth) << c.name;
  // The count stops just past the limit, however deep the page goes.
  EXPECT_EQ(HtmlDocument::nestingDepth(repeat("<div>", 200000), 4096), 4097);
}

// A page nested deeper than the limit completes at once as a failed, empty page.
TEST(NestingDepthTest, TooDeepPageCompletesEmptyAndQuickly) {
  // 200000 unclosed divs, far beyond any depth limit, must end with an empty document in under two
  // seconds.
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  server.setPage("/deep.htm", "<html><body>" + QByteArray("<div>").repeated(200000) + "x</body></html>");
  HiddenBrowser browser;
  QSignalSpy spy(&browser, &HiddenBrowser::DocumentComplete);
  QElapsedTimer clock;
  clock.start();
  browser.Navigate(server.url("/deep.htm"));
  ASSERT_TRUE(spy.wait(10000));
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_TRUE(spy.at(0).at(0).value<DocumentPtr>()->isEmpty());
}

// Pages loaded side by side each come back under their own ticket.
TEST(HiddenBrowserLoadTest, LoadsRunSideBySide) {
  // Four pages, each answered after a 300 ms delay. Load returns a quint64 ticket, and asked maps
  // each ticket to the text its page holds.
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  for (int i = 1; i <= 4; ++i) {
    LoopbackServer::Response r;
    r.body = QStringLiteral("<body>page %1</body>").arg(i).toUtf8();
    r.delayMs = 300;
    server.set(QStringLiteral("/p%1.htm").arg(i), r);
  }
  HiddenBrowser browser;
  QSignalSpy spy(&browser, &HiddenBrowser::PageLoaded);
  QHash<quint64, QString> asked;
  QElapsedTimer clock;
  clock.start();
  for (int i = 1; i <= 4; ++i)
    asked.insert(browser.Load(server.url(QStringLiteral("/p%1.htm").arg(i))), QStringLiteral("page %1").arg(i));
  // Waits until all four signals have come, or until a five-second wait passes with no signal at
  // all.
  while (spy.count() < 4 && spy.wait(5000)) {
  }
  // Loading the pages one after another would take at least 1200 ms, so staying under 1000 ms
  // shows the loads overlapped.
  ASSERT_EQ(spy.count(), 4);
  // Four pages of 300 ms each, loaded together.
  EXPECT_LT(clock.elapsed(), 1000);
  // The first argument of PageLoaded is the ticket and the second is the document, so each page is
  // matched to the Load call that asked for it, whatever order they arrive in.
  for (const QList<QVariant>& args : spy)
    EXPECT_EQ(args.at(1).value<DocumentPtr>()->body().innerText(), asked.value(args.at(0).toULongLong()));
}

// Every GB label, in any case, maps to GB18030. An unknown label and an empty one both give a null
// QString.
TEST(PageCharsetTest, EveryGbLabelMeansGb18030) {
  for (const char* label : {"gb2312", "GBK", "gb_2312-80", "x-gbk", "cp936", "GB18030", "csGB2312", "chinese", "euc-cn",
                            "windows-936", "gb_2312"})
    EXPECT_EQ(PageCharset::encodingForLabel(label), QStringLiteral("GB18030")) << label;
  EXPECT_EQ(PageCharset::encodingForLabel("no-such-charset"), QString());
  EXPECT_EQ(PageCharset::encodingForLabel(""), QString());
}

// ---------------------------------------------------------------- browser

class HiddenBrowserTest : public ::testing::Test {
protected:
  // A server that failed to listen stops the test before any load is tried.
  void SetUp() override { ASSERT_TRUE(m_server.isListening()); }

  // Navigates and waits for the one DocumentComplete of the load.
  DocumentPtr load(const QString& url, QString* reported = nullptr) {
    // The spy is created before Navigate so that a DocumentComplete emitted during the call is not
    // missed. A timeout returns nullptr, so callers must check the pointer. The second signal
    // argument is the address that was reported for the load.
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

// The paragraph ends with two CR LF pairs before the link text, and the relative link resolves
// against the server's address.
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

// The file holds bytes produced by gbk() and is read with no charset header, yet the link text
// still comes out in Chinese. Its relative link resolves to a file address in the same folder.
TEST_F(HiddenBrowserTest, LoadsAFileAddress) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  writeFileBytes(dir.filePath("list.htm"),
                 gbk(QStringLiteral("<html><body><a href='a1.htm'>第一条</a></body></html>")));
  const QString url = QUrl::fromLocalFile(dir.filePath("list.htm")).toString();
  QString reported;
  const DocumentPtr doc = load(url, &reported);
  ASSERT_TRUE(doc && !doc->isEmpty());
  EXPECT_EQ(reported, url);
  ASSERT_EQ(doc->links().size(), 1);
  EXPECT_EQ(doc->links()[0].innerText, QStringLiteral("第一条"));
  EXPECT_EQ(doc->links()[0].address, QUrl::fromLocalFile(dir.filePath("a1.htm")).toString());

  // A plain path is taken as a file address, as a user would type it.
  const DocumentPtr byPath = load(dir.filePath("list.htm"), &reported);
  ASSERT_TRUE(byPath);
  EXPECT_EQ(reported, dir.filePath("list.htm"));
  EXPECT_EQ(byPath->links().size(), 1);

  // A missing file still completes, with a non-null but empty document.
  const DocumentPtr missing = load(QUrl::fromLocalFile(dir.filePath("none.htm")).toString());
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->isEmpty());
}

// reported stays the address that was asked for, while finalUrl and link resolution follow the
// redirect's target.
TEST_F(HiddenBrowserTest, RedirectReportsTheAddressAskedFor) {
  m_server.setRedirect("/old/a.htm", "/new/b.htm", 301);
  m_server.setPage("/new/b.htm", "<body><a href='c.htm'>c</a></body>");
  QString reported;
  const DocumentPtr doc = load(m_server.url("/old/a.htm"), &reported);
  ASSERT_TRUE(doc && !doc->isEmpty());
  EXPECT_EQ(reported, m_server.url("/old/a.htm"));
  EXPECT_EQ(m_browser.finalUrl(), m_server.url("/new/b.htm"));
  // Links are relative to where the page really is.
  EXPECT_EQ(doc->links().value(0).address, m_server.url("/new/c.htm"));
}

// Starting at /r1 takes ten hops (/r1 to /r2 and so on to /r10, then /r10 to the page). Starting
// at /r0 takes eleven, which must fail as an empty document.
TEST_F(HiddenBrowserTest, TenRedirectsAreFollowedAndNoMore) {
  // /r0 -> /r1 -> ... -> /r10 -> /page.htm
  for (int i = 0; i < 11; ++i)
    m_server.setRedirect(QStringLiteral("/r%1").arg(i),
                         i < 10 ? m_server.url(QStringLiteral("/r%1").arg(i + 1)) : m_server.url("/page.htm"));
  m_server.setPage("/page.htm", "<body>end</body>");
  const DocumentPtr ten = load(m_server.url("/r1"));
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->body().innerText(), QStringLiteral("end"));
  const DocumentPtr eleven = load(m_server.url("/r0"));
  ASSERT_TRUE(eleven);
  EXPECT_TRUE(eleven->isEmpty());
}

// An HTTP redirect whose target is a file address completes empty instead of reading the file.
TEST_F(HiddenBrowserTest, RedirectToALocalFileIsRefused) {
  QTemporaryDir dir;
  writeFileBytes(dir.filePath("secret.htm"), "<body>secret</body>");
  m_server.setRedirect("/go", QUrl::fromLocalFile(dir.filePath("secret.htm")).toString());
  const DocumentPtr doc = load(m_server.url("/go"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->isEmpty());
}

// Every failing load must still complete with a non-null, empty document, a null body, a non-empty
// failure() and the address that was asked for. A 500 status fails even though the server sends a
// body.
TEST_F(HiddenBrowserTest, FailingPagesCompleteAsEmptyDocuments) {
  LoopbackServer::Response error;
  error.status = 500;
  error.body = "<body>server error</body>";
  m_server.set("/error.htm", error);
  LoopbackServer::Response silent;
  silent.noAnswer = true;
  m_server.set("/silent.htm", silent);
  m_server.setPage("/big.htm", "<body>" + QByteArray(5000, 'x') + "</body>");
  // The small page is 6 + 900 + 7 = 913 bytes, under setMaxBytes(1000). The big ones are 5013
  // bytes, both over HTTP and from a file.
  m_server.setPage("/small.htm", "<body>" + QByteArray(900, 'x') + "</body>");
  QTemporaryDir dir;
  writeFileBytes(dir.filePath("big.htm"), "<body>" + QByteArray(5000, 'x') + "</body>");
  // A 500 ms timeout lets the silent server's load fail well within load()'s ten-second wait.
  m_browser.setTimeoutMs(500);
  m_browser.setMaxBytes(1000);

  const QStringList failing{m_server.url("/missing.htm"),
                            m_server.url("/error.htm"),
                            m_server.url("/silent.htm"),
                            m_server.url("/big.htm"),
                            QUrl::fromLocalFile(dir.filePath("big.htm")).toString(),
                            QStringLiteral("ftp://127.0.0.1/x.htm"),
                            QStringLiteral("http://127.0.0.1:0/x.htm")};
  for (const QString& url : failing) {
    QString reported;
    const DocumentPtr doc = load(url, &reported);
    ASSERT_TRUE(doc) << url.toStdString();
    EXPECT_TRUE(doc->isEmpty()) << url.toStdString();
    EXPECT_TRUE(doc->body().isNull()) << url.toStdString();
    EXPECT_FALSE(doc->failure().isEmpty()) << url.toStdString();
    EXPECT_EQ(reported, url);
  }
  // The limits set above still let a page under them through.
  const DocumentPtr small = load(m_server.url("/small.htm"));
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->isEmpty());
}

TEST_F(HiddenBrowserTest, StopCancelsTheLoad) {
  LoopbackServer::Response slow;
  slow.body = "<body>slow</body>";
  slow.delayMs = 300;
  m_server.set("/slow.htm", slow);
  QSignalSpy spy(&m_browser, &HiddenBrowser::DocumentComplete);
  m_browser.Navigate(m_server.url("/slow.htm"));
  // Stop, called straight after Navigate, must keep DocumentComplete from ever firing for that
  // load.
  m_browser.Stop();
  EXPECT_FALSE(spy.wait(1000));
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(HiddenBrowserTest, StopDuringTheSettlePauseCancelsTheAnnouncement) {
  m_server.setPage("/page.htm", "<body>p</body>");
  // With a 400 ms settle pause, the document waits after parsing before it is announced.
  m_browser.setSettleMs(400);
  QSignalSpy spy(&m_browser, &HiddenBrowser::DocumentComplete);
  m_browser.Navigate(m_server.url("/page.htm"));
  // Once the server has answered, the page is parsed and waits out the pause.
  while (m_server.hits("/page.htm") == 0 && spy.isEmpty())
    QTest::qWait(10);
  // 100 ms into the 400 ms pause, nothing has been announced yet, which the next assertion checks
  // before Stop is called.
  QTest::qWait(100);
  ASSERT_EQ(spy.count(), 0);
  m_browser.Stop();
  EXPECT_FALSE(spy.wait(1000));
  // The pause delays the announcement, it does not drop it.
  const DocumentPtr doc = load(m_server.url("/page.htm"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->body().innerText(), QStringLiteral("p"));
}

TEST_F(HiddenBrowserTest, NavigateCancelsTheLoadInProgress) {
  LoopbackServer::Response slow;
  slow.body = "<body>slow</body>";
  slow.delayMs = 300;
  m_server.set("/slow.htm", slow);
  m_server.setPage("/fast.htm", "<body>fast</body>");
  QSignalSpy spy(&m_browser, &HiddenBrowser::DocumentComplete);
  m_browser.Navigate(m_server.url("/slow.htm"));
  // The second Navigate replaces the first before the slow page's 300 ms delay ends, so only the
  // fast page is announced.
  m_browser.Navigate(m_server.url("/fast.htm"));
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_FALSE(spy.wait(1000)); // the slow page never follows
  ASSERT_EQ(spy.count(), 1);
  // The reported address and the text both belong to the fast page.
  EXPECT_EQ(spy.at(0).at(1).toString(), m_server.url("/fast.htm"));
  EXPECT_EQ(spy.at(0).at(0).value<DocumentPtr>()->body().innerText(), QStringLiteral("fast"));
}

TEST_F(HiddenBrowserTest, HandlerMayNavigateToTheNextPage) {
  // As the collection engine does: each completed article asks for the next one.
  for (int i = 1; i <= 3; ++i)
    m_server.setPage(QStringLiteral("/a%1.htm").arg(i), QStringLiteral("<body>article %1</body>").arg(i).toUtf8());
  QStringList texts;
  QStringList urls;
  // The slot runs with m_browser as context and calls Navigate from inside the DocumentComplete
  // handler. texts.size() after the append picks the next article, so after article 1 it asks for
  // /a2.htm and stops after the third.
  QObject::connect(&m_browser, &HiddenBrowser::DocumentComplete, &m_browser, [&](DocumentPtr doc, const QString& url) {
    texts << doc->body().innerText();
    urls << url;
    if (texts.size() < 3) m_browser.Navigate(m_server.url(QStringLiteral("/a%1.htm").arg(texts.size() + 1)));
  });
  QSignalSpy spy(&m_browser, &HiddenBrowser::DocumentComplete);
  m_browser.Navigate(m_server.url("/a1.htm"));
  // Runs the event loop until three documents arrive, or until five seconds pass with no signal.
  while (spy.count() < 3 && spy.wait(5000)) {
  }
  EXPECT_EQ(texts, (QStringList{"article 1", "article 2", "article 3"}));
  EXPECT_EQ(urls, (QStringList{m_server.url("/a1.htm"), m_server.url("/a2.htm"), m_server.url("/a3.htm")}));
}

} // namespace

namespace {

// What a load gives, written out so that two loads compare field by field.
QString describe(const HtmlDocument& doc, const QString& reported, const QString& finalUrl) {
  // One line per field, so that a failed comparison between two loads shows which field differs.
  QStringList parts{
      QStringLiteral("reported ") + reported,          QStringLiteral("final ") + finalUrl,
      QStringLiteral("failure ") + doc.failure(),      QStringLiteral("empty ") + QString::number(doc.isEmpty()),
      QStringLiteral("encoding ") + doc.encoding(),    QStringLiteral("charset from ") + doc.charsetSource(),
      QStringLiteral("text ") + doc.body().innerText()};
  for (const HtmlLink& link : doc.links())
    parts << QStringLiteral("link ") + link.address + QLatin1Char(' ') + link.innerText;
  for (const QString& image : doc.images())
    parts << QStringLiteral("image ") + image;
  return parts.join(QLatin1Char('\n'));
}

// A fresh browser for each load keeps the two clients from sharing any state. The 700 ms timeout
// and 2000-byte limit make the silent and big pages fail. A missing signal gives "no document",
// which still compares as a string.
QString loadWith(HiddenBrowser::WebClient client, const QString& url) {
  HiddenBrowser browser;
  browser.setWebClient(client);
  browser.setTimeoutMs(700);
  browser.setMaxBytes(2000);
  QSignalSpy spy(&browser, &HiddenBrowser::DocumentComplete);
  browser.Navigate(url);
  if (!spy.wait(10000)) return QStringLiteral("no document");
  const QList<QVariant> args = spy.takeFirst();
  return describe(*args.at(0).value<DocumentPtr>(), args.at(1).toString(), browser.finalUrl());
}

} // namespace

// Web pages come through libcurl by default; the Qt network layer they replace gives the
// same documents and the same failures for every kind of answer.
TEST(HiddenBrowserClientTest, BothClientsGiveTheSameDocumentsAndFailures) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  server.setPage("/gbk.htm",
                 gbk(QStringLiteral("<html><body><p>第一段</p><a href='a.htm?q=新闻'>甲</a><img src='/p/1.jpg'>"
                                    "<table><tr><td>格</td><td>子</td></tr></table></body></html>")),
                 "text/html; charset=gbk");
  server.setPage(
      "/meta.htm",
      gbk(QStringLiteral("<html><head><meta charset=gb2312></head><body>正文<a href='b.htm'>乙</a></body></html>")),
      "text/html");
  server.setPage("/utf8.htm", QStringLiteral("<body>正文 ünïcode<img src='x.png'></body>").toUtf8(),
                 "text/html;charset=UTF-8");
  server.setPage("/bare.htm", gbk(QStringLiteral("<body>没有字符集</body>")), "");
  server.setRedirect("/moved", "/gbk.htm", 301);
  // The relative target "../meta.htm", taken from /relative/go, resolves to /meta.htm.
  server.setRedirect("/relative/go", "../meta.htm", 302);
  // The same redirect chain as before, written with relative targets. /r1 arrives after ten hops
  // and /r0 fails after eleven.
  for (int i = 0; i < 11; ++i)
    server.setRedirect(QStringLiteral("/r%1").arg(i), i < 10 ? QStringLiteral("/r%1").arg(i + 1) : "/utf8.htm");
  QTemporaryDir dir;
  writeFileBytes(dir.filePath("secret.htm"), "<body>secret</body>");
  server.setRedirect("/tofile", QUrl::fromLocalFile(dir.filePath("secret.htm")).toString());
  LoopbackServer::Response error;
  error.status = 500;
  error.body = "<body>server error</body>";
  server.set("/error.htm", error);
  LoopbackServer::Response silent;
  silent.noAnswer = true;
  server.set("/silent.htm", silent);
  // 5013 bytes, over the 2000-byte limit set in loadWith.
  server.setPage("/big.htm", "<body>" + QByteArray(5000, 'x') + "</body>");
  LoopbackServer::Response empty;
  // A 200 answer with no body, which still counts as a page.
  empty.body = "";
  server.set("/empty.htm", empty);

  const QStringList addresses{
      server.url("/gbk.htm"),   server.url("/meta.htm"),    server.url("/utf8.htm"),
      server.url("/bare.htm"),  server.url("/moved"),       server.url("/relative/go"),
      server.url("/r1"),        server.url("/r0"),          server.url("/tofile"),
      server.url("/error.htm"), server.url("/missing.htm"), server.url("/silent.htm"),
      server.url("/big.htm"),   server.url("/empty.htm"),   QStringLiteral("http://127.0.0.1:1/x.htm")};
  // Counts the addresses whose description has the empty field at 0. Eight loads succeed: gbk,
  // meta, utf8, bare, moved, relative/go, r1 and empty. The other seven fail: r0, tofile, error,
  // missing, silent, big and the address on port 1.
  int pages = 0;
  for (const QString& address : addresses) {
    const QString curl = loadWith(HiddenBrowser::WebClient::Curl, address);
    const QString qt = loadWith(HiddenBrowser::WebClient::QtNetwork, address);
    EXPECT_EQ(curl, qt) << address.toStdString();
    // The newlines around the field match only the empty line itself, which describe places
    // between the failure line and the encoding line.
    if (curl.contains(u"\nempty 0\n")) ++pages;
  }
  // Eight of them are pages (the empty answer too), the rest fail.
  EXPECT_EQ(pages, 8);
}
