// The whole road of a pick: a cell chosen in the marked page gives settings with which a
// real collection stores exactly that cell's text.
#include "platform/hiddenbrowser.h"
#include "shared/profilefile.h"
#include "sitedesk/pagepicking.h"
#include "sitedesk/siterulesdraft.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"
#include "tests/sitedesk/sitedeskfixture.h"
#include "tests/store/storeprobe.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kList =
    QStringLiteral("<html><head><meta http-equiv=Content-Type content='text/html; charset=gb2312'></head><body>"
                   "<a href='/art1.htm'>跨海大桥贯通</a><a href='/about.htm'>关于</a></body></html>");

// The text sits in a cell of a table nested in a cell of the layout table, after a menu
// table; the layout cell around it holds other text too.
const QString kArticle =
    QStringLiteral("<html><head><meta http-equiv=Content-Type content='text/html; charset=gb2312'></head><body>"
                   "<table><tr><td><table><tr><td>首页</td><td>新闻</td></tr></table></td></tr></table>"
                   "<table width=760><tr><td>左栏广告</td><td>上方文字"
                   "<table><tr><td>发布时间</td></tr><tr><td>记者从建设单位获悉，大桥今日全线贯通。</td></tr></table>"
                   "下方文字</td></tr></table></body></html>");

TEST(PickCollectTest, APickedCellIsWhatACollectionStores) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  server.setPage("/list.htm", gbk(kList), "text/html");
  server.setPage("/art1.htm", gbk(kArticle), "text/html");

  // The page as the engine loads and parses it.
  HiddenBrowser browser;
  std::shared_ptr<const HtmlDocument> page;
  const quint64 ticket = browser.Load(server.url("/art1.htm"));
  QObject::connect(&browser, &HiddenBrowser::PageLoaded,
                   [&](quint64 t, std::shared_ptr<const HtmlDocument> d, const QString&) {
                     if (t == ticket) page = std::move(d);
                   });
  ASSERT_TRUE(waitUntil([&] { return page != nullptr; }, 20000));

  // A click on the text reads the mark of the innermost cell around it.
  const QByteArray marked = PagePicking::markedSource(*page);
  const qsizetype text = marked.indexOf(QStringLiteral("记者从建设单位获悉").toUtf8());
  ASSERT_GE(text, 0);
  const qsizetype mark = marked.lastIndexOf(QByteArray(PagePicking::kCellAttribute) + "=\"", text);
  ASSERT_GE(mark, 0);
  const qsizetype open = marked.indexOf('"', mark) + 1;
  const QList<QByteArray> place = marked.mid(open, marked.indexOf('"', open) - open).split('.');
  ASSERT_EQ(place.size(), 3);
  EXPECT_EQ(place, (QList<QByteArray>{"3", "1", "0"}));

  SiteRulesDraft draft{InstallPaths(install.dir())};
  ASSERT_TRUE(draft.open());
  for (const QString& sample : draft.sites("新闻"))
    ASSERT_TRUE(draft.removeSite("新闻", sample));
  ASSERT_TRUE(draft.addSite("新闻", "回环站"));
  ASSERT_TRUE(draft.setValues("回环站", {{"url", server.url("/list.htm")},
                                         {"accordantText", "/art"},
                                         {"CurTable_page", QString::fromLatin1(place[0])},
                                         {"CurTableRow", QString::fromLatin1(place[1])},
                                         {"CurTableCell", QString::fromLatin1(place[2])},
                                         {"InsertTable", "新闻"},
                                         {"atype", "国内新闻"}}));
  ASSERT_TRUE(draft.save()) << draft.lastError().toStdString();

  // vornctl runs while this thread answers its requests.
  QProcess vornctl;
  vornctl.start(QStringLiteral(VORN_VORNCTL), {"--install", install.dir(), "collect", "新闻"});
  ASSERT_TRUE(vornctl.waitForStarted());
  ASSERT_TRUE(waitUntil([&] { return vornctl.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(vornctl.exitCode(), 0) << vornctl.readAllStandardError().toStdString();

  StoreProbe store(install.path("tremcollection.dat"));
  const QList<QVariantMap> rows = store.tableRows("新闻");
  ASSERT_EQ(rows.size(), 1) << store.error().toStdString();
  EXPECT_EQ(rows[0].value("title").toString(), "跨海大桥贯通");
  EXPECT_EQ(rows[0].value("content").toString(), "&nbsp;&nbsp;&nbsp;&nbsp;记者从建设单位获悉，大桥今日全线贯通。");
}

} // namespace
