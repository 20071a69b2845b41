/*
 * Checks that an HtmlDocument parsed with Parse::Folded builds the same gumbo tree as one parsed
 * with Parse::AsWritten, and gives the same texts, images and links. Each page in kPages feeds the
 * parameterized suite. For each page, both documents are turned into strings by TreeDump and
 * compared. TreeDump writes every node's type, flags, tag, positions and attributes, and gives
 * each string piece as a byte offset into the document's UTF-8 source, so the two trees compare by
 * place rather than by pointer. Two further tests check offsets and texts against the source
 * itself, and that non-ASCII characters come back unchanged through innerText under both parse
 * modes.
 */
#include "platform/hiddenbrowser.h"

#include <QString>

#include <gtest/gtest.h>
#include <gumbo.h>

#include <ostream>
#include <string>

namespace {

// Everything the tree builder put into a tree, source places as offsets into the page as
// written, one line a node.
class TreeDump {
public:
  // m_source binds to the document's own source bytes, so a TreeDump must not outlive the
  // HtmlDocument it was built from. The walk starts at the root's parent, so the node above the
  // root is written too; for a document node that brings in its doctype fields and any top-level
  // comments. With no root, the dump stays empty.
  explicit TreeDump(const HtmlDocument& doc) : m_source(doc.sourceUtf8()) {
    const GumboNode* root = doc.root().node();
    if (root) node(root->parent, 0);
  }
  [[nodiscard]] const std::string& text() const { return m_out; }

private:
  // Writes a piece as offset+length[bytes], counted from the start of m_source. For example, a tag
  // piece starting 3 bytes in with 5 bytes gives "3+5[<div>]". A piece with no data gives "-", so
  // an absent end tag prints the same in both dumps.
  void piece(const char* what, const GumboStringPiece& p) {
    m_out += what;
    if (!p.data) {
      m_out += "-";
      return;
    }
    // The upper bound is inclusive, so an empty piece that points just past the last byte still
    // prints as a place.
    const qsizetype at = p.data - m_source.constData();
    // A piece outside the page (the parser's empty string) has no place in it.
    if (at < 0 || at > m_source.size()) {
      m_out += "outside:" + std::to_string(p.length);
      return;
    }
    // The piece's bytes are copied in as well as its place, so two pieces at the same offset but
    // with different contents still differ.
    m_out += std::to_string(at) + "+" + std::to_string(p.length) + "[" + std::string(p.data, p.length) + "]";
  }
  // Null C strings print as "(null)" rather than being dereferenced.
  void text(const char* what, const char* s) {
    m_out += what;
    m_out += s ? s : "(null)";
  }
  // Writes one line per node, indented two spaces per depth, with the node's attributes on
  // following lines indented one space deeper. It then recurses into the children of document,
  // element and template nodes. Every other node type is read through v.text, and its text is
  // written together with its place in the source.
  void node(const GumboNode* n, int depth) {
    m_out += std::string(std::size_t(depth) * 2, ' ') + "type " + std::to_string(n->type) + " flags " +
             std::to_string(n->parse_flags) + " index " + std::to_string(n->index_within_parent);
    const GumboVector* children = nullptr;
    if (n->type == GUMBO_NODE_DOCUMENT) {
      const GumboDocument& d = n->v.document;
      m_out += " doctype " + std::to_string(d.has_doctype) + " quirks " + std::to_string(d.doc_type_quirks_mode);
      text(" name ", d.name);
      text(" public ", d.public_identifier);
      text(" system ", d.system_identifier);
      children = &d.children;
    } else if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
      const GumboElement& e = n->v.element;
      m_out += " tag " + std::to_string(e.tag) + " ns " + std::to_string(e.tag_namespace) + " from " +
               std::to_string(e.start_pos.offset) + " to " + std::to_string(e.end_pos.offset);
      piece(" start ", e.original_tag);
      piece(" end ", e.original_end_tag);
      // Attributes are written in the order the node stores them, so a different choice of which
      // duplicate to keep shows up as a difference in the dump.
      for (unsigned int i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        m_out += "\n" + std::string(std::size_t(depth) * 2 + 1, ' ') + "@ ns " + std::to_string(a->attr_namespace);
        text(" ", a->name);
        text(" = ", a->value);
        piece(" written ", a->original_name);
        piece(" = ", a->original_value);
        m_out += " at " + std::to_string(a->name_start.offset) + "-" + std::to_string(a->name_end.offset) + " " +
                 std::to_string(a->value_start.offset) + "-" + std::to_string(a->value_end.offset);
      }
      children = &e.children;
    } else {
      text(" text ", n->v.text.text);
      piece(" written ", n->v.text.original_text);
      m_out += " at " + std::to_string(n->v.text.start_pos.offset);
    }
    m_out += '\n';
    if (children)
      for (unsigned int i = 0; i < children->length; ++i)
        node(static_cast<const GumboNode*>(children->data[i]), depth + 1);
  }

  // m_source is a reference, not a copy, so offsets are taken against the very buffer the parser's
  // pieces point into.
  const QByteArray& m_source;
  std::string m_out;
};

// A long Chinese paragraph, so that folded runs are many and long.
QString paragraphs(int count) {
  // Each paragraph carries its own number through arg(p), so no two paragraphs are identical, and
  // the full-width spaces and long runs repeat count times.
  QString html;
  for (int p = 0; p < count; ++p)
    html += QStringLiteral("<p>　　记者从有关部门获悉，第%1段正文讲述了经济运行的总体情况，就业物价总体稳定。</p>\n")
                .arg(p);
  return html;
}

// name doubles as the gtest parameter name through the lambda given to INSTANTIATE_TEST_SUITE_P,
// so it must stay letters, digits and underscores, and be unique in kPages.
struct Page {
  const char* name;
  QString html;
};

// Pages where the tree builder's choices hang on the characters it reads: text in places
// where text moves or is dropped, non-ASCII characters inside names, entities and tags
// next to runs, the same run written twice where duplicates are dropped.
const Page kPages[] = {
    {"ArticleWithTablesAndPictures",
     QStringLiteral("<html><head><meta charset=gbk><title>第一条新闻标题</title><style>td{font-size:12px}</style>"
                    "</head><body><table><tr><td><a href='/中文/列表.htm?类=新闻'>首页导航</a></td></tr></table>") +
         paragraphs(40) +
         QStringLiteral("<table border=1><tr><th>指标名称</th><th>数值</th></tr><tr><td>增长率</td><td>5%</td></tr>"
                        "</table><img src='/图片/一.jpg' alt='图片说明文字'>【完】</body></html>")},
    {"TextBeforeTheBodyAndAfterIt",
     QStringLiteral("前言文字<html>头部文字<head>标题之前<title>标题文字</title>头后文字</head>正文文字</body>"
                    "后记文字</html>结尾文字")},
    {"TextInsideTablesIsMovedOut",
     QStringLiteral("<table>表格中的文字<tr>行中的文字<td>单元格</td>行尾文字</tr>末尾文字</table>"
                    "<table><caption>表题文字</caption><colgroup>列组文字</colgroup></table>")},
    {"NamesWrittenInChinese",
     QStringLiteral("<div 属性名=值一 属性名=值二 另一个属性='引号中的值' data-说明=\"说明文字\">x</div>"
                    "<标签名 类别=一>未知元素的文字</标签名><a中文 x=1>混合名称</a中文>"
                    "<p>段落</P中文><svg><路径 属性=值>图中文字</路径></svg>")},
    {"EntitiesAndMarkupNextToRuns",
     QStringLiteral("<p>甲乙&amp;丙丁&lt;戊己&#20013;&#x6587;庚辛&中文;壬癸&nbsp;子丑<寅卯</辰巳>午未<!辛酉>"
                    "<!--注释里的文字-->戌亥<![CDATA[数据]]></p><math><mi>数学公式</mi><![CDATA[公式数据]]></math>")},
    {"RawTextElements",
     QStringLiteral("<script>var s = '脚本中的文字</p>'; // 注释</script><style>/* 样式说明 */</style>"
                    "<textarea>文本框里的文字</textarea><xmp>示例文字<b>粗体</b></xmp><noscript>无脚本</noscript>"
                    "<iframe>框架文字</iframe><noembed>嵌入</noembed><plaintext>纯文本到页尾<p>不再是标签")},
    {"DoctypeAndComments",
     QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//中文\" \"http://例子.com/dtd\">"
                    "<!-- 页首注释 --><html><body><!--正文注释-->文字</body></html><!-- 页尾注释 -->")},
    {"FramesetDropsText",
     QStringLiteral("<html><head></head><frameset>框架集文字<frame src='框架.htm'>更多文字</frameset>"
                    "框架集之后的文字</html>")},
    {"SelectTemplateAndPre",
     QStringLiteral("<select>选择框文字<option>选项一</option><optgroup label='分组名称'>分组文字</optgroup>"
                    "</select><template>模板中的文字<td>模板单元格</td></template><pre>\n预排版文字\n  第二行</pre>"
                    "<listing>\n列表文字</listing>")},
    {"ShortAndMixedRuns",
     QStringLiteral("<p>é à ü 中 文 ©®™ “引” a中b文c 中文abc中文 \u00a0\u00a0 𠀀𠀁 emoji 😀😀😀</p>")},
    {"FormattingElementsAreRebuilt",
     QStringLiteral("<p><b>粗体<i>斜体</p>继续的文字<p>下一段</b>再下一段</i>尾部</p>"
                    "<a href=1>链接一<a href=2>链接二</a></a><table><b>表中粗体</b></table>")},
    {"CharactersOfTheFoldPlanesAreParsedAsWritten",
     QStringLiteral("<p title='\U000F0001\U000F0002'>私用区字符\U000F0000\U0010FFFD中文</p>")},
    {"ReferencesToTheFoldPlanesAreParsedAsWritten",
     QStringLiteral("<p title='&#xF0001;&#983042'>私用区字符&#xf0000;&#X10FFFD;&#x000F0005;中文</p>"
                    "<p>&#1114109;其余的文字&#xFFFFFFFF;&#x10FFFF;</p>")},
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const Page& page, std::ostream* os) {
  *os << page.name;
}

class FoldedTextTest : public ::testing::TestWithParam<Page> {};

TEST_P(FoldedTextTest, FoldedPageBuildsTheSameTreeAsThePageAsWritten) {
  const QString url = QStringLiteral("http://example.com/新闻/page.htm");
  // Both documents get the same markup, address and charset name, and differ only in the Parse
  // value, so any difference in the dumps comes from the parse mode alone.
  const HtmlDocument folded(GetParam().html, url, QStringLiteral("GB18030"), QString(), HtmlDocument::Parse::Folded);
  const HtmlDocument written(GetParam().html, url, QStringLiteral("GB18030"), QString(),
                             HtmlDocument::Parse::AsWritten);
  // Without this check, an empty folded document beside an empty written one would make every
  // comparison below pass without testing anything.
  ASSERT_FALSE(folded.isEmpty());
  EXPECT_EQ(TreeDump(folded).text(), TreeDump(written).text());
  // And so the same readings of it.
  EXPECT_EQ(folded.root().innerText(), written.root().innerText());
  EXPECT_EQ(folded.body().innerText(), written.body().innerText());
  EXPECT_EQ(folded.images(), written.images());
  const QList<HtmlLink> a = folded.links();
  const QList<HtmlLink> b = written.links();
  // Sizes are asserted first so that the indexed loop below stays within both lists.
  ASSERT_EQ(a.size(), b.size());
  for (qsizetype i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].address, b[i].address);
    EXPECT_EQ(a[i].innerText, b[i].innerText);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, FoldedTextTest, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<Page>& info) { return info.param.name; });

TEST(FoldedTextTest, TextsAndPlacesAreThoseOfThePageAsWritten) {
  // Checked against the page itself, not only against the other way of parsing it.
  const QString html = QStringLiteral("<p class='说明文字'>第一段文字</p><div>第二段<b>粗体文字</b></div>");
  // Uses the two-argument constructor, so whatever parse mode it defaults to is the one whose
  // offsets and texts are checked.
  const HtmlDocument doc(html, QStringLiteral("http://h/"));
  const QByteArray& source = doc.sourceUtf8();
  const QList<HtmlElement> top = doc.body().children();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0].attribute("class"), QStringLiteral("说明文字"));
  // Offsets count bytes of the UTF-8 source. If the source is this markup in UTF-8, "<div>" starts
  // at byte 43: the opening p tag is 24 bytes (10 ASCII bytes, 4 three-byte characters and "'>"),
  // the paragraph text is 15, and "</p>" is 4.
  EXPECT_EQ(source.mid(top[1].sourceOffset(), 5), "<div>");
  const HtmlElement bold = top[1].children().value(0);
  EXPECT_EQ(source.mid(bold.sourceOffset(), 3), "<b>");
  EXPECT_EQ(bold.innerText(), QStringLiteral("粗体文字"));
  // The paragraph ends with two CR LF pairs before the div's text, and the inline b adds no break
  // of its own.
  EXPECT_EQ(doc.body().innerText(), QStringLiteral("第一段文字\r\n\r\n第二段粗体文字"));
}

} // namespace

namespace {

// Every character outside ASCII, in one text: the document gives it back as written, whichever
// way its bytes are read (the common two- and three-byte forms straight, the rest through the
// general decoder).
TEST(PageTextTest, EveryCharacterComesBackAsWritten) {
  // The text holds every code point from U+00A0 through U+FFFF, then every 97th one above that,
  // stopping before U+F0000. Markup is mixed in along the way.
  QString text;
  // Below the planes the folds use, so that the folded page is folded.
  for (char32_t c = 0xA0; c < 0xF0000; c += (c < 0x10000 ? 1 : 97)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Masking with 0xFFFE catches both of the last two code points of every plane; for example,
    // 0x1FFFF & 0xFFFE is 0xFFFE.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) continue; // noncharacters
    text += QString::fromUcs4(&c, 1);
    // Every code point that is a multiple of 500 is followed by a bold tag. Above U+FFFF the step
    // of 97 means only some multiples of 500 are hit.
    if (c % 500 == 0) text += QStringLiteral("<b>粗</b>");
  }
  for (const HtmlDocument::Parse parse : {HtmlDocument::Parse::Folded, HtmlDocument::Parse::AsWritten}) {
    const HtmlDocument doc(QStringLiteral("<p>") + text + QStringLiteral("</p>"), QStringLiteral("http://h/"),
                           QString(), QString(), parse);
    QString expected = text;
    // Only the tags are removed from the expected text; the character inside the bold element
    // stays, just as innerText gives it.
    expected.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
    // EXPECT_TRUE on == reports only true or false, so a failure does not print the whole text.
    EXPECT_TRUE(doc.body().innerText() == expected);
  }
}

} // namespace
