// The rules suggested for a site: which form values the reports of its list page and its
// first article give, and how the run of the command tells pages it cannot read.
#include "sitedesk/suggestrun.h"

#include "tests/common/loopbackserver.h"
#include "tests/sitedesk/sitedeskfixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Values = QList<std::pair<QString, QString>>;

SuggestedPage page(const char* json) {
  SuggestedPage p;
  QString error;
  EXPECT_TRUE(parseSuggestion(QByteArray(json), &p, &error)) << error.toStdString();
  return p;
}

TEST(SuggestRunTest, ProposedValuesClearTheRulesThatWouldOverrideThem) {
  const SuggestedPage list = page(R"({"kind":"list","page":"http://h/l","list":{"rules":{"accordantText":"/news/"},
    "links":[{"address":"http://h/news/1.htm","text":"t"}],"dropped":3}})");
  struct Case {
    const char* name;
    const char* article;
    Values values;
  };
  const Case cases[] = {
      {"selector",
       R"({"kind":"article","article":{"rules":{"ContentSelector":"#text","RemoveSelector":".share"}}})",
       {{"accordantText", "/news/"}, {"ContentSelector", "#text"}, {"RemoveSelector", ".share"}, {"LinkSelector", ""}}},
      // A selector left on the form would win over the table rules.
      {"table",
       R"({"kind":"article","article":{"rules":{"CurTable_page":3,"CurTableRow":1,"CurTableCell":0}}})",
       {{"accordantText", "/news/"},
        {"CurTable_page", "3"},
        {"CurTableRow", "1"},
        {"CurTableCell", "0"},
        {"ContentSelector", ""},
        {"RemoveSelector", ""},
        {"LinkSelector", ""}}},
      // The detection works only where neither a table nor a selector is set.
      {"detection",
       R"({"kind":"article","article":{"rules":{"ContentAuto":1}}})",
       {{"accordantText", "/news/"},
        {"CurTable_page", "-1"},
        {"ContentSelector", ""},
        {"RemoveSelector", ""},
        {"LinkSelector", ""},
        {"ContentAuto", "1"}}},
      {"no article rules", R"({"kind":"none"})", {{"accordantText", "/news/"}, {"LinkSelector", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuleProposal proposal;
    proposal.list = list;
    proposal.article = page(c.article);
    EXPECT_EQ(proposal.values(), c.values);
  }
}

TEST(SuggestRunTest, PagesThatGiveNoRulesAreToldInChinese) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  // A list page whose only links are navigation, and an article page where a list is expected.
  server.setPage("/nav.htm", "<html><body><a href='/a'>a</a> <a href='/b'>b</a></body></html>");
  QString prose;
  for (int i = 0; i < 20; ++i)
    prose += QStringLiteral("<p>记者从建设单位获悉，大桥今天全线贯通，两岸通行时间大大缩短。</p>");
  server.setPage(
      "/article.htm",
      ("<html><head><meta charset=utf-8></head><body><div id=text>" + prose + "</div></body></html>").toUtf8());
  struct Case {
    const char* name;
    QString url;
    const char* message;
  };
  const Case cases[] = {
      {"unreachable", "http://127.0.0.1:1/list.htm", "建议规则失败：页面无法读取"},
      {"no article links", server.url("/nav.htm"), "建议规则失败：列表页上没有找到文章链接"},
      {"an article, not a list", server.url("/article.htm"),
       "建议规则失败：列表页上没有找到文章链接：这个网址看起来是一篇文章"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuggestRun run;
    QString message;
    bool finished = false;
    QObject::connect(&run, &SuggestRun::failed, [&](const QString& m) { message = m; });
    QObject::connect(&run, &SuggestRun::finished, [&] { finished = true; });
    run.start({QStringLiteral(VORN_VORNCTL), c.url});
    ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }, 60000));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
  }
}

} // namespace
