/*
 * Tests how RecordPage turns a StoredItem into the lines of an HTML page and writes them to disk.
 * build() returns fixed template pieces with the escaped title, the formatted date, optional
 * picture lines and the content inserted between them. dateText() formats the stored date for the
 * page, and save() writes the lines in a GBK-family encoding with CRLF line ends. The fixed pieces
 * are compared through RecordPage::piece rather than spelled out, so only the inserted lines and a
 * few marker texts are written here.
 */
#include "reader/core/recordpage.h"
#include "tests/common/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a UTF-8 literal into a QString, so the Chinese literals below keep their characters.
QString t(const char* s) {
  return QString::fromUtf8(s);
}

// The title holds the characters HTML escapes (<, > and &) plus an apostrophe, and the content is
// a two-paragraph fragment; no picture field is set, so build() yields the base seven lines.
StoredItem record() {
  StoredItem r;
  r.type = t("国内新闻");
  r.title = t("标题 <一> & 'x'");
  r.content = t("<p>第一段</p>\n<p>第二段</p>");
  r.getdate = QStringLiteral("2002-03-06");
  return r;
}

// The title appears twice, once inside TITLE at the end of the first line and once as its own
// line, escaped both times with the apostrophe left as written; the date line and the content sit
// between fixed pieces.
TEST(RecordPage, EntriesFollowTheTemplateOrder) {
  const QStringList lines = RecordPage().build(record());
  ASSERT_EQ(lines.size(), 7);
  EXPECT_TRUE(lines[0].startsWith(t("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//CN\">")));
  EXPECT_TRUE(lines[0].contains(t("<!-- saved from url=(0048)http://www.halvaring.com/ -->")));
  EXPECT_TRUE(lines[0].endsWith(t("<HTML><HEAD><TITLE>标题 &lt;一&gt; &amp; 'x'</TITLE>")));
  EXPECT_EQ(lines[1], RecordPage::piece(1));
  EXPECT_EQ(lines[2], t("标题 &lt;一&gt; &amp; 'x'"));
  EXPECT_EQ(lines[3], t("</TR><TR><TD align=middle colSpan=3 height=25>2002年03月06日</TD></TR>"));
  EXPECT_EQ(lines[4], RecordPage::piece(2));
  EXPECT_EQ(lines[5], record().content) << "the content is an HTML fragment and goes in unchanged";
  EXPECT_EQ(lines[6], RecordPage::piece(3));
  EXPECT_TRUE(lines[6].contains(t("Halvaring版权所有</FONT>")));

  // The first fixed piece declares the gb2312 charset and the stylesheet and opens the title
  // marker; the other two begin by closing the title and content markers, so each inserted line
  // sits between an opening and a closing marker.
  EXPECT_TRUE(RecordPage::piece(1).contains(t("charset=gb2312")));
  EXPECT_TRUE(RecordPage::piece(1).contains(t("images/style.css")));
  EXPECT_TRUE(RecordPage::piece(1).contains(t("<!--文章题目：开始--><B>")));
  EXPECT_TRUE(RecordPage::piece(2).startsWith(t("<!--文章题目：结束-->")));
  EXPECT_TRUE(RecordPage::piece(3).startsWith(t("<!--文字内容：结束-->")));
}

// Each non-empty picture field adds one centred image line in field order, with & and double
// quotes escaped in the address; empty fields add nothing, so the third case adds two lines and
// moves the content from index 5 to index 7.
TEST(RecordPage, PicturesAreCentredEntriesOnlyWhereSet) {
  struct Case {
    QString images[3];
    QStringList expected;
  };
  const QList<Case> cases = {
      {{"", "", ""}, {}},
      {{"", "http://a/2.jpg", ""}, {t("<br><div align=\"center\"> <img src=\"http://a/2.jpg\"></div><br>")}},
      {{"http://a/1.jpg", "", "http://a/3.jpg?x=1&y=\"2\""},
       {t("<br><div align=\"center\"> <img src=\"http://a/1.jpg\"></div><br>"),
        t("<br><div align=\"center\"> <img src=\"http://a/3.jpg?x=1&amp;y=&quot;2&quot;\"></div><br>")}},
  };
  for (const Case& c : cases) {
    StoredItem r = record();
    for (int i = 0; i < 3; ++i)
      r.himage[i] = c.images[i];
    const QStringList lines = RecordPage().build(r);
    QStringList pictures;
    for (const QString& l : lines)
      if (l.startsWith(t("<br><div align=\"center\"> <img"))) pictures << l;
    EXPECT_EQ(pictures, c.expected);
    EXPECT_EQ(lines.size(), 7 + c.expected.size());
    EXPECT_EQ(lines[5 + c.expected.size()], r.content) << "pictures stand before the content";
  }
}

// Month and day are zero-padded to two digits, any time part is dropped, and a null QVariant gives
// an empty string.
TEST(RecordPage, DateTextHasFixedWidths) {
  EXPECT_EQ(RecordPage::dateText(QStringLiteral("2002-03-06")), t("2002年03月06日"));
  EXPECT_EQ(RecordPage::dateText(QStringLiteral("2026-12-31 23:59:59")), t("2026年12月31日"));
  EXPECT_EQ(RecordPage::dateText(QVariant()), QString());
}

// The title adds a euro sign and a character outside the basic plane, which only a full-Unicode
// encoding keeps; the content mixes CRLF and bare LF so that line-end conversion is checked on
// both.
TEST(RecordPage, SavedAsCodePage936WithCrLf) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("_Template.htm"));
  StoredItem r = record();
  r.title = t("中文标题 €𠀀");
  r.content = t("<p>一</p>\r\n<p>二</p>\n<p>三</p>");
  ASSERT_TRUE(RecordPage::save(RecordPage().build(r), file));
  const QByteArray bytes = readFileBytes(file);
  EXPECT_FALSE(bytes.contains("\xE4\xB8\xAD")) << "no UTF-8";
  EXPECT_TRUE(bytes.contains(gbk(t("中文标题"))));
  // The title occurs twice in the page, so decoding the bytes back must find both copies intact.
  EXPECT_EQ(fromGbk(bytes).count(t("中文标题 €𠀀")), 2) << "GB18030 keeps every character";
  EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  // The content's CRLF and bare LF both come out as one CRLF each, with no extra CR before an
  // existing one.
  EXPECT_TRUE(bytes.contains("<p>\xD2\xBB</p>\r\n<p>\xB6\xFE</p>\r\n"));

  // An unwritable place fails without harm.
  EXPECT_FALSE(RecordPage::save({t("x")}, dir.filePath(QStringLiteral("no/such/dir/_Template.htm"))));
}

} // namespace
