// Picking on the engine's own document: the marks a click reads are the indexes with which
// the engine reads that very element, and the suggested markers cut exactly the selection.
#include "sitedesk/pagepicking.h"

#include "agent/collection/newscollection.h"
#include "agent/collection/sitesettings.h"
#include "platform/hiddenbrowser.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Nested tables, a head written after the body (the engine counts head rows first), rows
// and cells the parser implies, upper-case tags, th cells and a table inside a nested one.
const QString kPage = QStringLiteral(R"(<html><head><title>t</title></head><body>
<TABLE id=outer><TR><TD>导航
  <table id=nav><tr><td>首页</td><td>新闻</td></tr></table>
</TD><TD>
  <table id=main>
    <tbody><tr><td>日期</td><td>正文在这里
      <table id=deep><tr><th>图注</th><td>深处</td></tr></table>
    </td></tr></tbody>
    <thead><tr><th>标题行</th></tr></thead>
  </table>
</TD></TR></TABLE>
<table id=implied><td>没有行标签</td><td>第二格</td></table>
</body></html>)");

SiteSettings at(int table, int row, int cell) {
  SiteSettings s;
  s.CurTable_page = table;
  s.CurTableRow = row;
  s.CurTableCell = cell;
  return s;
}

// The start tag at an element's place in a document's source.
QByteArray startTag(const HtmlDocument& doc, const HtmlElement& element) {
  const qsizetype offset = element.sourceOffset();
  if (offset < 0) return {};
  const QByteArray& source = doc.sourceUtf8();
  return source.mid(offset, source.indexOf('>', offset) - offset + 1);
}

TEST(PagePickingTest, EveryMarkNamesTheElementTheEngineReadsWithIt) {
  const HtmlDocument page(kPage, "http://127.0.0.1/a.htm");
  const HtmlDocument marked(QString::fromUtf8(PagePicking::markedSource(page)), "http://127.0.0.1/a.htm");

  // The marks do not change what the engine finds.
  ASSERT_EQ(marked.tables().size(), page.tables().size());
  ASSERT_EQ(page.tables().size(), 5);

  // Every mark in the marked page, read back as a click would, selects through the engine
  // an element whose start tag carries that very mark, with the page's own text.
  const QRegularExpression cellMark(QStringLiteral(R"re(data-vorn-cell="(\d+)\.(\d+)\.(\d+)")re"));
  int cells = 0;
  for (const QRegularExpressionMatch& m : cellMark.globalMatch(QString::fromUtf8(marked.sourceUtf8()))) {
    const int t = m.captured(1).toInt(), r = m.captured(2).toInt(), c = m.captured(3).toInt();
    SCOPED_TRACE(m.captured(0).toStdString());
    const HtmlElement element = marked.tables().at(t).rows().at(r).cells().at(c);
    EXPECT_TRUE(startTag(marked, element).contains(m.captured(0).toUtf8()));
    EXPECT_EQ(TNewsCollection::ReadPageText(&marked, at(t, r, c)).text,
              TNewsCollection::ReadPageText(&page, at(t, r, c)).text);
    ++cells;
  }
  // Every cell of the page with a tag of its own is marked (the implied row's cells too).
  int expected = 0;
  for (const HtmlElement& table : page.tables())
    for (const HtmlElement& row : table.rows())
      expected += int(row.cells().size());
  EXPECT_EQ(cells, expected);

  const QRegularExpression tableMark(QStringLiteral(R"re(data-vorn-table="(\d+)")re"));
  for (const QRegularExpressionMatch& m : tableMark.globalMatch(QString::fromUtf8(marked.sourceUtf8())))
    EXPECT_TRUE(startTag(marked, marked.tables().at(m.captured(1).toInt())).contains(m.captured(0).toUtf8()));
}

TEST(PagePickingTest, MarksFollowTheEnginesCountingOfNestedTablesAndHeadRows) {
  const HtmlDocument page(kPage, "http://127.0.0.1/a.htm");
  const QByteArray marked = PagePicking::markedSource(page);
  struct Case {
    const char* text; // text right after the innermost marked cell holding it
    const char* mark;
  };
  const Case cases[] = {
      {"首页", "data-vorn-cell=\"1.0.0\""},       // the nav table is the second in document order
      {"正文在这里", "data-vorn-cell=\"2.1.1\""}, // the head row written later is row 0
      {"标题行", "data-vorn-cell=\"2.0.0\""},     {"深处", "data-vorn-cell=\"3.0.1\""},
      {"没有行标签", "data-vorn-cell=\"4.0.0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const qsizetype text = marked.indexOf(QByteArray(c.text));
    ASSERT_GE(text, 0);
    const qsizetype markAt = marked.lastIndexOf("data-vorn-cell=", text);
    EXPECT_EQ(marked.mid(markAt, qstrlen(c.mark)), QByteArray(c.mark));
  }
}

TEST(PagePickingTest, OutlineListsTablesInTheEnginesOrder) {
  const HtmlDocument page(kPage, "http://127.0.0.1/a.htm");
  const QList<PagePicking::TableOutline> tables = PagePicking::outline(page);
  ASSERT_EQ(tables.size(), 5);
  EXPECT_EQ(tables[1].text, "首页 新闻");
  EXPECT_EQ(tables[2].rows, 2);
  EXPECT_TRUE(tables[2].text.contains("标题行"));
  EXPECT_EQ(tables[4].widestRow, 2);
}

TEST(PagePickingTest, SuggestedMarkersCutExactlyTheSelection) {
  struct Case {
    const char* name;
    QString page;
    QString selection;
    QString begin;
    QString end;
  };
  const Case cases[] = {
      {"short line before", "标题\r\n正文：今天天气很好。\r\n【返回列表】", "今天天气很好。", "正文：", "【返回列"},
      {"four characters suffice", "来源：本报讯 记者报道，大桥贯通。相关新闻链接", "记者报道，大桥贯通。", "：本报讯",
       "相关新闻"},
      {"browser spacing differs", "甲\r\n第一段\r\n\r\n第二段\r\n乙乙乙乙", "第一段\n第二段", "甲", "乙乙乙乙"},
      // Four characters occur earlier, and a marker cannot start with a space.
      {"repeat makes the marker longer", "ABCD x ABCD y 结束", "y", "x ABCD", "结束"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PagePicking::MarkerSuggestion s = PagePicking::suggestMarkers(c.page, c.selection);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.beginText, c.begin);
    EXPECT_EQ(s.endText, c.end);
    EXPECT_TRUE(s.problem.isEmpty()) << s.problem.toStdString();
    // What the engine cuts with them is the selection as the page text lays it out.
    const qsizetype from = c.page.indexOf(c.selection.left(1));
    const qsizetype to = c.page.lastIndexOf(c.selection.right(1)) + 1;
    EXPECT_EQ(TNewsCollection::CutContent(c.page, s.beginText, s.endText, {}),
              TNewsCollection::CutContent(c.page.mid(from, to - from), {}, {}, {}));
  }
}

TEST(PagePickingTest, SelectionsTheMarkersCannotCutSayWhy) {
  struct Case {
    const char* name;
    QString page;
    QString selection;
    bool found;
  };
  const Case cases[] = {
      {"not in the text", "正文在这里", "别处", false},
      {"only white space", "正文在这里", " \r\n", false},
      // The only text before it on its line occurs earlier too.
      {"begin not unique", "A: x\r\nA: y\r\n结束", "y", true},
      // With no begin marker the engine's cut runs into the end marker.
      {"from the start", "正文在这里。结束了", "正文在这里。", true},
      // With no end marker the engine takes the whole text.
      {"to the end", "开头：正文在这里", "正文在这里", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PagePicking::MarkerSuggestion s = PagePicking::suggestMarkers(c.page, c.selection);
    EXPECT_EQ(s.found, c.found);
    EXPECT_FALSE(s.problem.isEmpty());
  }
}

// Checked against a second article of the site, markers made of one article's own words (a
// date, the first words of the next paragraph) are told apart from those every article has.
TEST(PagePickingTest, MarkersAreCheckedOnAnotherArticle) {
  const QString page = QStringLiteral("首页 新闻\r\n发布时间：2026-02-16\r\n\r\n【正文】\r\n"
                                      "记者从建设单位获悉，大桥今天全线贯通。\r\n\r\n下一步，大桥将进行联调联试。"
                                      "\r\n\r\n【返回列表】 【打印本页】");
  const QString other = QStringLiteral("首页 新闻\r\n发布时间：2026-03-20\r\n\r\n【正文】\r\n"
                                       "台风预计明天登陆。\r\n\r\n各地做好防范。\r\n\r\n【返回列表】 【打印本页】");
  const QString swapped = QStringLiteral("【返回列表】 【打印本页】\r\n【正文】\r\n正文");
  struct Case {
    const char* name;
    QString selection;
    const QString* other;
    QString begin;
    QString end;
    bool beginStable;
    bool endStable;
  };
  const Case cases[] = {
      {"the whole body: both stand everywhere", "记者从建设单位获悉，大桥今天全线贯通。\n下一步，大桥将进行联调联试。",
       &other, "【正文】", "【返回列", true, true},
      {"after the date, before the next paragraph", "【正文】\n记者从建设单位获悉，大桥今天全线贯通。", &other, "2-16",
       "下一步，", false, false},
      {"the next paragraph's first words", "记者从建设单位获悉，大桥今天全线贯通。", &other, "【正文】", "下一步，",
       true, false},
      // Both are on the other page, but the end comes first there: the pair cuts nothing.
      {"in the other order", "记者从建设单位获悉，大桥今天全线贯通。\n下一步，大桥将进行联调联试。", &swapped,
       "【正文】", "【返回列", false, false},
      {"unchecked", "记者从建设单位获悉，大桥今天全线贯通。", nullptr, "【正文】", "下一步，", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PagePicking::MarkerSuggestion s = PagePicking::suggestMarkers(page, c.selection, c.other);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.checked, c.other != nullptr);
    EXPECT_EQ(s.beginText, c.begin);
    EXPECT_EQ(s.endText, c.end);
    EXPECT_EQ(s.beginStable, c.beginStable);
    EXPECT_EQ(s.endStable, c.endStable);
  }
}

// A marker is at most kMaxMarkerLength characters: a place that only a longer text names
// gets no marker and says why, where one within the cap is still found.
TEST(PagePickingTest, MarkersStayWithinTheirLongestLength) {
  const int cap = PagePicking::kMaxMarkerLength;
  struct Case {
    const char* name;
    int run; // the repeated text right before the selection
    bool marker;
  };
  const Case cases[] = {{"unique within the cap", cap - 10, true}, {"unique only beyond the cap", cap + 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString run(c.run, u'q');
    // The run alone occurs first on the line above; only the character before it makes it unique.
    const QString page = run + QStringLiteral("X\r\nY") + run + QStringLiteral("正文在这里。结束");
    const PagePicking::MarkerSuggestion s = PagePicking::suggestMarkers(page, QStringLiteral("正文在这里。"));
    EXPECT_TRUE(s.found);
    EXPECT_LE(s.beginText.size(), cap);
    if (c.marker) {
      EXPECT_EQ(s.beginText, u'Y' + run);
      EXPECT_TRUE(s.problem.isEmpty()) << s.problem.toStdString();
    } else {
      EXPECT_TRUE(s.beginText.isEmpty());
      EXPECT_FALSE(s.problem.isEmpty());
    }
  }
}

// Many marks on a large page come out in one pass, each where its element's tag is.
TEST(PagePickingTest, LargePageIsMarkedWhole) {
  QString html = QStringLiteral("<html><body><table>");
  const int rows = 20000;
  for (int i = 0; i < rows; ++i)
    html += QStringLiteral("<tr><td>中文%1</td><td>第二格</td></tr>").arg(i);
  html += QStringLiteral("</table></body></html>");
  const HtmlDocument page(html, "http://127.0.0.1/a.htm");
  const QByteArray marked = PagePicking::markedSource(page);
  EXPECT_EQ(marked.count(PagePicking::kCellAttribute), rows * 2);
  EXPECT_TRUE(marked.contains(QByteArray("<td data-vorn-cell=\"0.19999.1\">第二格</td>")));
  EXPECT_TRUE(marked.startsWith("<html><body><table data-vorn-table=\"0\"><tr data-vorn-row=\"0.0\">"));
  EXPECT_TRUE(marked.endsWith("</table></body></html>"));
}

// The page the picker shows: its scripts are refused by the page's first policy, its relative
// addresses resolve at the site, and a doctype stays first.
TEST(PagePickingTest, PickedPageIsHeadedByItsPolicyAndBase) {
  struct Case {
    const char* name;
    QString html;
    QByteArray before; // what stands before the added head
  };
  const Case cases[] = {
      {"doctype stays first", "<!DOCTYPE html>\n<html><head><script>x()</script></head><body>t</body></html>",
       "<!DOCTYPE html>"},
      {"no doctype", "<html><head><script>x()</script></head><body>t</body></html>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HtmlDocument page(c.html, "http://127.0.0.1/a/b.htm");
    const QByteArray shown = PagePicking::pickPage(page, "http://127.0.0.1/a/b.htm?x=1&y=\"2\"");
    const qsizetype head = shown.indexOf("<meta charset=\"utf-8\">");
    ASSERT_GE(head, 0);
    EXPECT_EQ(shown.left(head), c.before);
    EXPECT_TRUE(shown.contains("<base href=\"http://127.0.0.1/a/b.htm?x=1&amp;y=&quot;2&quot;\">"));
    const qsizetype policy = shown.indexOf("http-equiv=\"Content-Security-Policy\"");
    ASSERT_GT(policy, 0);
    EXPECT_LT(policy, shown.indexOf("<script>"));
    EXPECT_TRUE(shown.contains("script-src 'none'"));
    EXPECT_TRUE(shown.contains("frame-src 'none'"));
  }
}

// On the page the picker shows every element with a tag of its own carries its place in the
// engine's parse, beside the table marks, so a click names the very element the engine sees.
TEST(PagePickingTest, NodeMarksNameEveryElementOfTheEnginesParse) {
  const HtmlDocument page(kPage, "http://127.0.0.1/a.htm");
  const QByteArray shown = PagePicking::markedSource(page, true);
  const HtmlDocument marked(QString::fromUtf8(shown), "http://127.0.0.1/a.htm");
  const QList<HtmlElement> before = PagePicking::elements(page);
  const QList<HtmlElement> after = PagePicking::elements(marked);
  ASSERT_EQ(after.size(), before.size());
  const QRegularExpression nodeMark(QStringLiteral(R"re(data-vorn-node="(\d+)")re"));
  int marks = 0;
  for (const QRegularExpressionMatch& m : nodeMark.globalMatch(QString::fromUtf8(shown))) {
    const int n = m.captured(1).toInt();
    SCOPED_TRACE(m.captured(0).toStdString());
    ASSERT_LT(n, after.size());
    EXPECT_TRUE(startTag(marked, after[n]).contains(m.captured(0).toUtf8()));
    EXPECT_EQ(after[n].tagName(), before[n].tagName());
    EXPECT_EQ(after[n].innerText(), before[n].innerText());
    ++marks;
  }
  int tagged = 0;
  for (const HtmlElement& e : before)
    tagged += e.sourceOffset() >= 0 && page.body().contains(e);
  EXPECT_EQ(marks, tagged);
  // The table marks stay beside them.
  EXPECT_TRUE(QString::fromUtf8(shown).contains(
      QRegularExpression(QStringLiteral(R"re(<table data-vorn-table="3" data-vorn-node="\d+" id=deep>)re"))));
  EXPECT_EQ(shown.count(PagePicking::kCellAttribute),
            PagePicking::markedSource(page).count(PagePicking::kCellAttribute));
}

} // namespace
