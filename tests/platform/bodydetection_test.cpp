// Body detection on small pages built the way real sites are built.
#include "platform/bodydetection.h"
#include "platform/hiddenbrowser.h"

#include <gtest/gtest.h>

namespace {

// A Chinese news page of divs: navigation, a side bar of other articles, the article with a
// share bar inside it, a comment block below, and the footer.
const char* const kChineseDivPage = R"(<html><head><meta charset="utf-8"><title>新闻</title></head><body>
<div class="top"><ul class="menu"><li><a href="/">首页</a></li><li><a href="/news/">新闻</a></li>
  <li><a href="/sports/">体育</a></li><li><a href="/finance/">财经</a></li><li><a href="/tech/">科技</a></li></ul></div>
<div class="wrap">
  <div class="left">
    <h1>城市公园今年新增绿地一百公顷</h1>
    <div class="info">2026-03-01 来源：本报</div>
    <div class="text" id="artibody">
      <p>记者从市园林局获悉，今年全市将新建和改造公园二十座，新增绿地面积一百公顷，市民步行十分钟即可到达一处公园。</p>
      <p>据介绍，新建公园将优先安排在老城区和人口密集的新区，园内设置健身步道、儿童游乐区和休息座椅，方便市民日常休闲。</p>
      <div class="share-bar"><a href="#">分享到微信</a> <a href="#">分享到微博</a></div>
      <p>园林局负责人表示，公园建成后将实行精细化管理，保持环境整洁，并在节假日组织文化活动，让公园真正成为市民的好去处。</p>
    </div>
  </div>
  <div class="sidebar"><h3>热门文章</h3><ul>
    <li><a href="/news/1.html">全市地铁新线路下月开通运营</a></li>
    <li><a href="/news/2.html">春季招聘会本周末在会展中心举行</a></li>
    <li><a href="/news/3.html">气象台发布今年首个大风蓝色预警</a></li></ul></div>
</div>
<div id="comments"><h3>网友评论</h3>
  <div class="comment-item">这个消息太好了，希望我家附近也能建一个公园，带孩子散步方便多了。</div>
  <div class="comment-item">支持！不过也要注意公园的维护，不要建好了就没人管了，那样就太可惜了。</div>
</div>
<div class="footer">版权所有 © 2026 本报社。未经许可，不得转载。<a href="/about">关于我们</a></div>
</body></html>)";

std::unique_ptr<HtmlDocument> parse(const char* html) {
  return std::make_unique<HtmlDocument>(QString::fromUtf8(html), QStringLiteral("http://127.0.0.1/page.html"));
}

// The article sits in #artibody next to a sidebar, below a menu and above comments and a footer,
// so only text density can tell it apart: the page has no article element or metadata.
TEST(BodyDetection, ChineseDivPageKeepsTheArticleAndLeavesOutTheRest) {
  const auto doc = parse(kChineseDivPage);
  const DetectedBody body = BodyDetection::detect(*doc);
  ASSERT_TRUE(body.found());
  // Both the short code and the human-readable Chinese label of the route are checked, so a change
  // to either string breaks this test.
  EXPECT_EQ(body.code, "density");
  EXPECT_EQ(body.how, "文字密度");
  // These openings come from paragraphs on both sides of the share bar, so the body must span it.
  for (const char* kept : {"记者从市园林局获悉", "据介绍，新建公园", "园林局负责人表示"})
    EXPECT_TRUE(body.text.contains(QString::fromUtf8(kept))) << kept;
  // One word each from the menu, the sidebar heading and links, the comment block, the footer and
  // the share bar inside the article.
  for (const char* dropped : {"首页", "热门文章", "地铁新线路", "网友评论", "希望我家附近", "版权所有", "分享到微信"})
    EXPECT_FALSE(body.text.contains(QString::fromUtf8(dropped))) << dropped;
  // The share bar sits among the paragraphs: it is left out of the region, not cut from it.
  ASSERT_EQ(body.region.elements.size(), 1);
  // Looks through the elements left out of the region for the one whose class is share-bar.
  bool shareLeftOut = false;
  for (const HtmlElement& e : body.region.removed)
    shareLeftOut = shareLeftOut || e.attribute("class") == "share-bar";
  EXPECT_TRUE(shareLeftOut);
  // The detected text must be exactly what the document gives for the region with its left-out
  // elements, so the text can be rebuilt from the region alone.
  EXPECT_EQ(doc->text(body.region), body.text);
}

// Here the article element itself marks the body; the aside inside it and the related section next
// to it must both be dropped.
TEST(BodyDetection, EnglishArticleElementWithoutItsAsideAndRelatedLinks) {
  const auto doc = parse(R"(<html><body>
<header><nav><a href="/">Home</a> <a href="/world">World</a> <a href="/business">Business</a></nav></header>
<main><article>
  <h1>Rivers run higher after a wet spring</h1>
  <p>Water levels in the region's rivers rose by nearly a metre in April, the highest spring rise in a decade, officials said on Tuesday.</p>
  <aside><p>Read more: <a href="/a/1">Flood defences tested in the north</a></p></aside>
  <p>Farmers welcomed the rain after two dry years, though some low fields along the banks are still under water and planting has been delayed.</p>
  <p>Forecasters expect drier weather in May, which should let the rivers fall back to their usual levels by early summer.</p>
</article>
<section class="related-stories"><h2>Related</h2><ul><li><a href="/a/2">Drought ends in the south after heavy rain</a></li>
<li><a href="/a/3">How reservoirs are managed through a wet season</a></li></ul></section>
</main>
<footer><p>Copyright 2026 The Daily. All rights reserved.</p></footer>
</body></html>)");
  const DetectedBody body = BodyDetection::detect(*doc);
  ASSERT_TRUE(body.found());
  EXPECT_TRUE(body.text.contains("Water levels in the region's rivers"));
  EXPECT_TRUE(body.text.contains("Forecasters expect drier weather"));
  for (const char* dropped : {"Home", "Flood defences", "Drought ends", "Copyright"})
    EXPECT_FALSE(body.text.contains(dropped)) << dropped;
  ASSERT_EQ(body.region.elements.size(), 1);
  // The tag name is compared in upper case.
  EXPECT_EQ(body.region.elements.first().tagName(), "ARTICLE");
  EXPECT_EQ(body.code, "article");
  // The label names the element that was matched.
  EXPECT_EQ(body.how, "正文元素 <article>");
}

// The JSON-LD keeps the article in a @graph after a WebSite node, and the page shows only the
// first sentence, so the full text can come only from the metadata.
TEST(BodyDetection, JsonLdArticleBodyWhereThePageShowsOnlyATeaser) {
  const auto doc = parse(R"(<html><head>
<script type="application/ld+json">{"@context":"https://schema.org","@graph":[{"@type":"WebSite","name":"Daily"},
{"@type":"NewsArticle","headline":"Night trains return","articleBody":"Night trains will run again between the two capitals from June, the operator said. Tickets go on sale next week, with sleeper cabins for two and four people. The service was stopped ten years ago when the old carriages were retired, and new ones have now been built for it. The operator expects most travellers to be families and business people who want to arrive rested in the morning."}]}
</script></head><body>
<div class="menu"><a href="/">Home</a> <a href="/travel">Travel</a></div>
<div class="teaser"><p>Night trains will run again between the two capitals from June.</p><a href="/subscribe">Subscribe to read on</a></div>
</body></html>)");
  const DetectedBody body = BodyDetection::detect(*doc);
  ASSERT_TRUE(body.found());
  EXPECT_EQ(body.code, "jsonld");
  EXPECT_EQ(body.how, "JSON-LD articleBody");
  // Text taken from the metadata has no page element behind it, so the region is empty.
  EXPECT_TRUE(body.region.isEmpty());
  // Both ends are checked so that the whole articleBody, not the page's teaser sentence, is the
  // result.
  EXPECT_TRUE(body.text.startsWith("Night trains will run again"));
  EXPECT_TRUE(body.text.endsWith("arrive rested in the morning."));
}

TEST(BodyDetection, JsonLdAgreeingWithThePageKeepsThePagesRegion) {
  // The page shows the whole body: its region (and its pictures) are taken, not the metadata.
  const auto doc = parse(R"(<html><head>
<script type="application/ld+json">{"@type":"Article","articleBody":"The library opens a new reading room on the third floor this autumn. It will have two hundred seats, long tables and quiet booths for study, and it stays open until midnight during exams."}</script>
</head><body><div class="nav"><a href="/">Home</a></div>
<div class="story"><p>The library opens a new reading room on the third floor this autumn.</p><img src="room.jpg">
<p>It will have two hundred seats, long tables and quiet booths for study, and it stays open until midnight during exams.</p></div>
</body></html>)");
  const DetectedBody body = BodyDetection::detect(*doc);
  ASSERT_TRUE(body.found());
  // When the page holds the same text as articleBody, the page route wins over jsonld.
  EXPECT_NE(body.code, "jsonld");
  ASSERT_FALSE(body.region.isEmpty());
  // The picture between the two paragraphs belongs to the region, and its relative source is
  // resolved against the base address given in parse.
  EXPECT_EQ(doc->images(body.region), QStringList{"http://127.0.0.1/room.jpg"});
}

// An old table layout: a navigation table, a row with a cell of link lists beside the body cell,
// and an address table below.
TEST(BodyDetection, BodyInATableCell) {
  const auto doc = parse(R"(<html><body>
<table width="100%"><tr><td><a href="/">首页</a> | <a href="/gg/">公告</a> | <a href="/xw/">新闻</a></td></tr></table>
<table><tr>
  <td width="200"><table><tr><td><a href="/xw/1.htm">学校举办春季运动会</a></td></tr><tr><td><a href="/xw/2.htm">图书馆延长开放时间</a></td></tr></table></td>
  <td class="zw">　　本学期的教学检查工作已经结束。检查组走访了全部院系，听课一百余节，查阅教案和作业，总体情况良好。<br><br>　　检查中也发现部分课程的作业批改不够及时，学院将督促有关教师改进，并在下月进行复查。</td>
</tr></table>
<table><tr><td>地址：市中心大学路1号　电话：12345678</td></tr></table>
</body></html>)");
  const DetectedBody body = BodyDetection::detect(*doc);
  ASSERT_TRUE(body.found());
  ASSERT_EQ(body.region.elements.size(), 1);
  // The body cell is picked by itself, not the row or the table around it.
  EXPECT_EQ(body.region.elements.first().attribute("class"), "zw");
  // The cell's text as it stands, ideographic indents included.
  EXPECT_TRUE(body.text.startsWith(QString::fromUtf8("　　本学期的教学检查工作")));
  // Text after the two line breaks must still be part of the body.
  EXPECT_TRUE(body.text.contains(QString::fromUtf8("并在下月进行复查。")));
  // From a link in the neighbouring cell's nested table.
  EXPECT_FALSE(body.text.contains(QString::fromUtf8("运动会")));
}

// The hidden div sits between the two paragraphs of the same post.
TEST(BodyDetection, HiddenPartsAreLeftOut) {
  const auto doc = parse(R"(<html><body><div class="post">
<p>The council voted on Monday to keep the old market hall open for another five years, after a long debate.</p>
<div style="display: none">Please enable scripts to see this page properly, and accept our terms.</div>
<p>Traders had asked for the hall to stay open while a new site is found, and most members agreed with them.</p>
</div></body></html>)");
  const DetectedBody body = BodyDetection::detect(*doc);
  ASSERT_TRUE(body.found());
  EXPECT_TRUE(body.text.contains("Traders had asked"));
  // The display: none text is not in the result even though its div is inside the body element.
  EXPECT_FALSE(body.text.contains("enable scripts"));
}

// A document built from an address alone, with no markup at all.
TEST(BodyDetection, PagesWithoutABody) {
  const HtmlDocument empty(QStringLiteral("http://127.0.0.1/"));
  EXPECT_FALSE(BodyDetection::detect(empty).found());
  // A page with no body reports the code none.
  EXPECT_EQ(BodyDetection::detect(empty).code, "none");
  // No markup, a head with only a title, and a body of whitespace: none of these has a body.
  for (const char* html : {"", "<html><head><title>only a title</title></head></html>", "<body>   </body>"}) {
    const auto doc = parse(html);
    const DetectedBody body = BodyDetection::detect(*doc);
    EXPECT_FALSE(body.found()) << html;
    EXPECT_EQ(body.code, "none") << html;
    // A page without a body also has an empty region.
    EXPECT_TRUE(body.region.isEmpty()) << html;
  }
  // A page of a few words and no prose still gives what it has.
  const auto doc = parse("<body><div>Hello</div></body>");
  // The single word comes back as the text; only that text is checked here, not found() or the
  // code.
  EXPECT_EQ(BodyDetection::detect(*doc).text, "Hello");
}

} // namespace
