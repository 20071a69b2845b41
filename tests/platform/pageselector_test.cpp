/*
 * Checks that one selector type accepts both CSS selectors and XPath expressions, matches the same
 * elements for both on a fixed sample page, and reports each malformed input with an exact
 * message. A parsed selector is applied to an HtmlDocument built from page text and a base
 * address. Each result is reduced to the space-joined id attributes of the matched elements, so
 * every expectation is a string of ids. Parsing and selecting are separate steps: parse returns an
 * object that says whether it is valid and carries the error, and select is then run on a
 * document. Further tests read one deeply nested page from four threads at once and select from a
 * document with no content.
 */
#include "platform/hiddenbrowser.h"
#include "platform/pageselector.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Single cases here tell near-alike rules apart. The class list of main has two blanks, rel spans
// a line break, p4's class differs from p1's only in case, data-x holds a single quote, and s1 is
// empty. The list has five items, so each nth-child formula gives its own set. Unquoted values
// such as id=b are read as attribute values.
const char* const kPage = R"(<html><head><title>t</title></head><body id=b>
<div id=main class="content  main">
  <h1 id=h>标题</h1>
  <p id=p1 class="lead">one</p>
  <p id=p2>two <a id=a1 href="/news/1.htm" rel="nofollow
    external">link</a></p>
  <div id=share class="share-bar">share</div>
  <p id=p3 lang="en-US" data-x="it's">three</p>
  <p id=p4 class="Lead">four</p>
  <span id=s1 class="正文"></span>
</div>
<ul id=list><li id=l1>1</li><li id=l2>2</li><li id=l3>3</li><li id=l4>4</li><li id=l5>5</li></ul>
<div id=foot class="footer"><a id=a2 href="http://other.example/x.pdf">pdf</a></div>
</body></html>)";

// An empty result list joins to an empty string, which is what the no-match rows compare with. An
// element without an id would add an empty entry, so every element the cases expect carries one.
QString ids(const QList<HtmlElement>& elements) {
  QStringList out;
  for (const HtmlElement& e : elements)
    out << e.attribute("id");
  return out.join(u' ');
}

// One row of the parameterized table; matched is compared as a std::string with the joined ids.
struct SelectorCase {
  const char* css;
  const char* xpath;   // an XPath that means the same, written by hand ("" for none)
  const char* matched; // the ids of the elements matched, in document order
};

class SelectorTest : public ::testing::TestWithParam<SelectorCase> {};

// The CSS half runs first, and on a mismatch the failure also prints what xpath() returns for the
// CSS selector. When a hand-written XPath is given, it must parse as XPath and give the very same
// ids, so both forms are held to one expectation.
TEST_P(SelectorTest, MatchesTheElementsABrowserWould) {
  const SelectorCase& c = GetParam();
  HtmlDocument doc(QString::fromUtf8(kPage), QStringLiteral("http://example.com/a.htm"));
  const PageSelector css = PageSelector::parse(QString::fromUtf8(c.css));
  ASSERT_TRUE(css.isValid()) << css.error().toStdString();
  EXPECT_FALSE(css.isXPath());
  EXPECT_EQ(ids(css.select(doc)).toStdString(), c.matched) << css.xpath().toStdString();
  // Only the first character is tested, so an empty string literal skips the XPath half of the
  // row.
  if (*c.xpath) {
    const PageSelector xpath = PageSelector::parse(QString::fromUtf8(c.xpath));
    ASSERT_TRUE(xpath.isValid()) << xpath.error().toStdString();
    EXPECT_TRUE(xpath.isXPath());
    EXPECT_EQ(ids(xpath.select(doc)).toStdString(), c.matched);
  }
}

// Rows with an empty matched string expect no element. Worked values over the five list items:
// 3n+1 gives positions 1 and 4, so l1 l4. -n+2 gives 2 and 1, so l1 l2. nth-child(0) gives only
// position 0, and positions start at 1, so nothing matches.
const SelectorCase kSelectorCases[] = {
    {"p", "//p", "p1 p2 p3 p4"},
    {"UL LI:First-Child", "//ul/li[1]", "l1"},
    {"#share", "//*[@id='share']", "share"},
    {"div p", "//div//p", "p1 p2 p3 p4"}, // once each, though two divs hold none twice
    {"body > div > p", "/html/body/div/p", "p1 p2 p3 p4"},
    {".lead", "//*[@class='lead']", "p1"}, // class names are case-sensitive
    {".content.main", "", "main"},         // a class list with runs of blanks
    {".main", "", "main"},
    {".正文", "", "s1"},
    {".con", "", ""}, // a part of a class name is no class
    {"[lang]", "//*[@lang]", "p3"},
    {"[lang|=en]", "", "p3"},
    {"a[rel~=external]", "", "a1"}, // the list has a line break in it
    {"a[rel~=exter]", "", ""},
    {"a[href^='/news']", "", "a1"}, // the value as written, not the absolute address
    {"a[href$=\".pdf\"]", "", "a2"},
    {"a[href*=other]", "", "a2"},
    {"a[href*='']", "", ""},
    {"[data-x=\"it's\"]", "//*[@data-x=\"it's\"]", "p3"},
    {"p[class=lead i]", "", "p1 p4"},
    {"h1 + p", "//h1/following-sibling::*[1][self::p]", "p1"},
    {"#share + p", "", "p3"},
    {"h1 + div", "", ""}, // the next element only
    {"h1 ~ p", "//h1/following-sibling::p", "p1 p2 p3 p4"},
    {"li:first-child", "", "l1"},
    {"li:last-child", "", "l5"},
    {"li:nth-child(odd)", "//li[position() mod 2 = 1]", "l1 l3 l5"},
    {"li:nth-child(even)", "", "l2 l4"},
    {"li:nth-child(3n+1)", "", "l1 l4"},
    {"li:nth-child(-n + 2)", "", "l1 l2"},
    {"li:nth-child(n+4)", "", "l4 l5"},
    {"li:nth-child(2)", "", "l2"},
    {"li:nth-child(0)", "", ""},
    {"li:nth-last-child(2)", "", "l4"},
    {"#main > :nth-child(2)", "", "p1"}, // h1 comes first
    {"p:nth-of-type(2)", "(//div[@id='main']/p)[2]", "p2"},
    {"p:last-of-type", "", "p4"},
    {"#main > *:not(p):not(h1)", "", "share s1"},
    {"div:not(.footer, #main)", "", "share"},
    {"#b>div>p:not(:first-of-type):not([lang])", "", "p2 p4"},
    {"li:first-child, h1, #list li:nth-child(1), #foot a", "", "h l1 a2"}, // document order, once
    {"span:empty", "", "s1"},
};

INSTANTIATE_TEST_SUITE_P(Css, SelectorTest, ::testing::ValuesIn(kSelectorCases));

// XPath can select text and attribute nodes, and the expected ids show that each such node is
// reported as the element that holds it: //p/text() gives the four paragraphs and //a/@href the
// two links. Leading blanks are accepted. The union comes back in document order, h before p3. An
// expression that finds nothing is valid and yields an empty list.
TEST(PageSelectorTest, XPathPassesThroughAndNodesStandForTheirElements) {
  HtmlDocument doc(QString::fromUtf8(kPage), QStringLiteral("http://example.com/a.htm"));
  const struct {
    const char* xpath;
    const char* matched;
  } cases[] = {
      {"(//li)[last()]", "l5"},
      {"//p/text()", "p1 p2 p3 p4"},
      {"//a/@href", "a1 a2"},
      {"  //div[@id='foot']//a", "a2"},
      {"//p[contains(., 'three')] | //h1", "h p3"},
      {"//article", ""},
  };
  for (const auto& c : cases) {
    const PageSelector s = PageSelector::parse(QString::fromUtf8(c.xpath));
    // An ASSERT inside the loop ends the whole test at the first expression that does not parse,
    // so later rows are not run.
    ASSERT_TRUE(s.isValid()) << c.xpath << ": " << s.error().toStdString();
    EXPECT_EQ(ids(s.select(doc)).toStdString(), c.matched) << c.xpath;
  }
}

// The message is the complete error text: the quoted input, the reason and, where there is one, a
// character position counted from 1.
struct InvalidCase {
  const char* selector;
  const char* message; // what the error says
};

class InvalidSelectorTest : public ::testing::TestWithParam<InvalidCase> {};

// Even an invalid selector is applied: select on it must return an empty list.
TEST_P(InvalidSelectorTest, SaysWhatIsWrong) {
  const InvalidCase& c = GetParam();
  const PageSelector s = PageSelector::parse(QString::fromUtf8(c.selector));
  EXPECT_FALSE(s.isValid());
  EXPECT_EQ(s.error().toStdString(), c.message);
  HtmlDocument doc(QString::fromUtf8(kPage), QStringLiteral("http://example.com/a.htm"));
  EXPECT_TRUE(s.select(doc).isEmpty());
}

// Positions point past the end when input runs out. "div >" has five characters, so the missing
// selector is reported at character 6. Positions count characters, not UTF-8 bytes: "//标题[" has
// five, so its end is 6. Every input here that begins with // or ( is reported as an XPath
// expression, and every other one as a CSS selector.
const InvalidCase kInvalidCases[] = {
    {"", "invalid CSS selector \"\": the selector is empty"},
    {"div >", "invalid CSS selector \"div >\": a selector is expected after \">\" at character 6"},
    {"div,,p", "invalid CSS selector \"div,,p\": a selector is expected at character 5, not \",\""},
    {"div,", "invalid CSS selector \"div,\": a selector is expected after the last \",\""},
    {"> p", "invalid CSS selector \"> p\": a selector is expected at character 1, not \">\""},
    {"p:hover", "invalid CSS selector \"p:hover\": the pseudo-class \":hover\" is not supported"},
    {"p::before", "invalid CSS selector \"p::before\": pseudo-elements (\"::\" at character 3) select no element of "
                  "the page"},
    {"li:nth-child(2x)", "invalid CSS selector \"li:nth-child(2x)\": :nth-child() takes an+b, a number, odd or even, "
                         "not \"2x\""},
    {"li:nth-child(2", "invalid CSS selector \"li:nth-child(2\": the \"(\" of :nth-child at character 13 is not "
                       "closed"},
    {":nth-of-type(2)", "invalid CSS selector \":nth-of-type(2)\": :nth-of-type needs an element name before it (as "
                        "in p:nth-of-type)"},
    {"a[href", "invalid CSS selector \"a[href\": the \"[\" at character 2 is not closed"},
    {"a[href='x]", "invalid CSS selector \"a[href='x]\": the string opened at character 8 is not closed"},
    {"a[href!=x]", "invalid CSS selector \"a[href!=x]\": an attribute test (=, ~=, |=, ^=, $=, *=) or \"]\" is "
                   "expected at character 7"},
    {"#", "invalid CSS selector \"#\": an id after \"#\" is expected at character 2"},
    {"div.", "invalid CSS selector \"div.\": a class name after \".\" is expected at character 5"},
    {"div:not(p > a)", "invalid CSS selector \"div:not(p > a)\": :not() takes simple selectors without combinators; "
                       "unexpected \">\" at character 11"},
    {"svg|rect", "invalid CSS selector \"svg|rect\": namespaces (\"|\" at character 4) are not supported"},
    {"p!", "invalid CSS selector \"p!\": unexpected \"!\" at character 2"},
    {"//div[", "invalid XPath expression \"//div[\": the expression is malformed at character 7"},
    {"//p[@a='x]", "invalid XPath expression \"//p[@a='x]\": a string is not closed at character 11"},
    {"//标题[", "invalid XPath expression \"//标题[\": the expression is malformed at character 6"},
    {"(//p)[1] + 1", "invalid XPath expression \"(//p)[1] + 1\": it gives a number, not elements"},
    {"//p[foo()]", "invalid XPath expression \"//p[foo()]\": the function foo() is not one of XPath 1.0's"},
    {"//p[$x]", "invalid XPath expression \"//p[$x]\": variables ($x) are not supported"},
};

INSTANTIATE_TEST_SUITE_P(Messages, InvalidSelectorTest, ::testing::ValuesIn(kInvalidCases));

// Staying below kMaxNestingDepth keeps the whole chain of divs in the tree, which the last check
// counts.
TEST(PageSelectorTest, DeepPagesAndThreadsAreSafe) {
  // As deep as a page may nest; the tree is built once and shared by the threads that ask.
  constexpr int kDepth = HtmlDocument::kMaxNestingDepth - 16;
  QString html = QStringLiteral("<html><body>");
  for (int i = 0; i < kDepth; ++i)
    html += QStringLiteral("<div>");
  html += QStringLiteral("<p id=deep>x</p></body></html>");
  const HtmlDocument doc(html, QStringLiteral("http://example.com/"));
  const PageSelector s = PageSelector::parse(QStringLiteral("div > p"));
  // Each of the four threads writes only its own slot of found, which is sized before any thread
  // starts, while all of them read one const document and one const selector.
  std::vector<std::thread> threads;
  QList<QString> found(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { found[t] = ids(s.select(doc)); });
  for (std::thread& t : threads)
    t.join();
  for (const QString& f : found)
    EXPECT_EQ(f.toStdString(), "deep");
  // A bare div matches every nested div, so the count must equal kDepth; a shortened tree would
  // give fewer.
  EXPECT_EQ(PageSelector::parse(QStringLiteral("div")).select(doc).size(), kDepth);
}

// A document made from an address alone has no tree: xmlTree() is nullptr, and selecting from it
// gives an empty list.
TEST(PageSelectorTest, EmptyDocumentMatchesNothing) {
  const HtmlDocument empty(QStringLiteral("http://example.com/"));
  EXPECT_TRUE(PageSelector::parse(QStringLiteral("body")).select(empty).isEmpty());
  EXPECT_EQ(empty.xmlTree(), nullptr);
}

} // namespace
