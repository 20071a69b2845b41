// The site rules window: editing, trying what is on screen, saving, the question on leaving
// with unsaved changes, and picking the article's text in its page.
#include "sitedesk/tfrmsitedesk.h"

#include "platform/hiddenbrowser.h"
#include "shared/profilefile.h"
#include "tests/agent/messageboxes.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"
#include "tests/sitedesk/sitedeskfixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

class SitedeskWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
    m_original = readFileBytes(threadWebs());
    m_window = std::make_unique<TFrmSitedesk>(InstallPaths(m_install.dir()));
    m_window->show();
  }
  void TearDown() override {
    if (m_window && m_window->isVisible()) {
      MessageBoxes answers({QMessageBox::Discard});
      m_window->close();
    }
  }
  QString threadWebs() const { return m_install.path("Configuration/ThreadWebs.ini"); }
  template <typename T> T* child(const QString& name) const {
    T* w = m_window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Types into a field as a user does (key clicks know no Chinese).
  void type(const QString& key, const QString& text) {
    QLineEdit* edit = child<QLineEdit>(key);
    edit->selectAll();
    edit->insert(text);
  }

  TestInstall m_install;
  QByteArray m_original;
  std::unique_ptr<TFrmSitedesk> m_window;
};

TEST_F(SitedeskWindowTest, FormShowsEveryKeyWithItsDefaultAndMeaning) {
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  struct Case {
    const char* key;
    const char* value;
    const char* placeholder;
  };
  const Case cases[] = {
      {"CurTable_page", "1", "默认：-1"},
      {"endText", "【返回列表】", "默认：空"},
      {"Keywords", "", "默认：空"},
      {"Threadnum", "", "默认：-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QLineEdit* edit = child<QLineEdit>(c.key);
    EXPECT_EQ(edit->text(), c.value);
    EXPECT_EQ(edit->placeholderText(), c.placeholder);
    EXPECT_FALSE(edit->toolTip().isEmpty());
  }
  // A date placeholder shows what it means today.
  ProfileFile(m_install.path("Configuration/script.ini")).writeString("DateScripts", "d1", "yyyymmdd");
  type("url", "http://h/{d1}.htm");
  EXPECT_EQ(child<QLabel>("urlPreview")->text(),
            "今天：http://h/" + QDate::currentDate().toString("yyyyMMdd") + ".htm");
  EXPECT_TRUE(m_window->windowTitle().endsWith("*"));
}

TEST_F(SitedeskWindowTest, TriesWhatIsOnScreenAndSavesOnlyOnSave) {
  m_window->setTryProgram(QStringLiteral(VORN_VORNCTL));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  type("endText", "大桥采用");

  child<QPushButton>("BtnTry")->click();
  ASSERT_TRUE(waitUntil([&] { return child<QPushButton>("BtnTry")->isEnabled(); }, 60000));
  EXPECT_TRUE(child<QLabel>("TryStatus")->text().startsWith("列表页"))
      << child<QLabel>("TryStatus")->text().toStdString();
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);

  auto* links = child<QTableWidget>("TryLinks");
  QStringList taken;
  for (int i = 0; i < links->rowCount(); ++i)
    if (links->item(i, 1)->text() == "采集") taken << links->item(i, 0)->text();
  ASSERT_FALSE(taken.isEmpty());
  EXPECT_EQ(taken.first(), "我国首座跨海高铁大桥全线贯通");
  EXPECT_EQ(child<QListWidget>("TryArticles")->count(), std::min<int>(3, int(taken.size())));
  // The article is cut with the end marker on screen, not the saved one.
  const QString content = child<QTextBrowser>("TryContent")->toPlainText();
  EXPECT_TRUE(content.contains("记者从建设单位获悉")) << content.toStdString();
  EXPECT_FALSE(content.contains("大桥采用分段预制")) << content.toStdString();
  ASSERT_GE(child<QListWidget>("TryPictures")->count(), 1);
  EXPECT_TRUE(child<QListWidget>("TryPictures")->item(0)->text().endsWith("/Sample/news/images/pic1.jpg"));

  const QString screens = QStringLiteral(VORN_SCREENSHOT_DIR);
  QDir().mkpath(screens);
  EXPECT_TRUE(m_window->grab().save(screens + "/sitedesk-tried.png"));

  child<QPushButton>("BtnSave")->click();
  // Only the edited line differs.
  QString expected = fromGbk(m_original);
  const qsizetype line = expected.indexOf("endText=【返回列表】", expected.indexOf("[样例国内新闻]"));
  ASSERT_GE(line, 0);
  expected.replace(line, QString("endText=【返回列表】").size(), "endText=大桥采用");
  EXPECT_EQ(fromGbk(readFileBytes(threadWebs())), expected);
  EXPECT_FALSE(m_window->isModified());
}

TEST_F(SitedeskWindowTest, LeavingWithUnsavedChangesAsks) {
  struct Case {
    const char* name;
    QMessageBox::StandardButton answer;
    bool closes;
    bool saved;
  };
  const Case cases[] = {
      {"cancel", QMessageBox::Cancel, false, false},
      {"discard", QMessageBox::Discard, true, false},
      {"save", QMessageBox::Save, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(threadWebs(), m_original);
    m_window = std::make_unique<TFrmSitedesk>(InstallPaths(m_install.dir()));
    m_window->show();
    ASSERT_TRUE(m_window->selectSite("示例", "样例科技新闻"));
    type("KeywordsText", "芯片");
    MessageBoxes answers({c.answer});
    m_window->close();
    ASSERT_EQ(answers.texts(), QStringList{"站点规则已修改，是否保存？"});
    EXPECT_EQ(m_window->isVisible(), !c.closes);
    EXPECT_EQ(ProfileFile(threadWebs()).readString("样例科技新闻", "KeywordsText"), c.saved ? "芯片" : "");
  }
  // Nothing changed: no question.
  m_window = std::make_unique<TFrmSitedesk>(InstallPaths(m_install.dir()));
  m_window->show();
  MessageBoxes answers;
  m_window->close();
  EXPECT_TRUE(answers.texts().isEmpty());
  EXPECT_FALSE(m_window->isVisible());
}

TEST_F(SitedeskWindowTest, SiteListIsEditedInTheTree) {
  MessageBoxes answers({QMessageBox::Yes});
  ASSERT_TRUE(m_window->selectSite("示例", "样例科技新闻"));
  child<QPushButton>("BtnUp")->click();
  auto* tree = child<QTreeWidget>("TreeSites");
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "样例科技新闻");
  EXPECT_EQ(tree->currentItem()->text(0), "样例科技新闻");
  child<QPushButton>("BtnDeleteSite")->click();
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);
  child<QPushButton>("BtnSave")->click();
  EXPECT_EQ(ProfileFile(threadWebs()).readSection("示例"), QStringList{"样例国内新闻"});
  EXPECT_FALSE(ProfileFile(threadWebs()).sectionExists("样例科技新闻"));
}

TEST_F(SitedeskWindowTest, PickingInThePageFillsTheSettingsAndShowsTheCut) {
  LoopbackServer server;
  server.setPage("/art1.htm",
                 gbk("<html><head><meta charset=gbk></head><body>"
                     "<table><tr><td><table><tr><td>首页</td></tr></table></td></tr></table>"
                     "<table><tr><td>左栏<table><tr><td>发布时间</td></tr>"
                     "<tr><td id=text>来源：本报讯 正文：记者从建设单位获悉，大桥贯通。【返回列表】</td></tr>"
                     "</table></td></tr></table></body></html>"),
                 "text/html");
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  type("beginText", "");
  type("endText", "");
  auto* picker = m_window->findChild<PagePicker*>("Picker");
  ASSERT_NE(picker, nullptr);
  QSignalSpy shown(picker->view(), &QWebEngineView::loadFinished);
  m_window->pickInArticle(server.url("/art1.htm"));
  ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 30000));

  // A click in the page, as the page's own script reports it.
  picker->view()->page()->runJavaScript("document.getElementById('text').click();");
  ASSERT_TRUE(waitUntil([&] { return child<QLineEdit>("CurTable_page")->text() == QString("3"); }, 10000));
  EXPECT_EQ(child<QLineEdit>("CurTableRow")->text(), "1");
  EXPECT_EQ(child<QLineEdit>("CurTableCell")->text(), "0");
  EXPECT_EQ(child<QTextBrowser>("PickCut")->toPlainText().trimmed(),
            "来源：本报讯 正文：记者从建设单位获悉，大桥贯通。【返回列表】");

  // Selecting the article's text in the page suggests the markers that cut just that.
  picker->view()->page()->runJavaScript(
      "var t = document.getElementById('text').firstChild, s = t.data.indexOf('记者'),"
      "    e = t.data.indexOf('【'), r = document.createRange();"
      "r.setStart(t, s); r.setEnd(t, e);"
      "getSelection().removeAllRanges(); getSelection().addRange(r);"
      "document.dispatchEvent(new MouseEvent('mouseup'));");
  ASSERT_TRUE(waitUntil([&] { return !child<QLineEdit>("endText")->text().isEmpty(); }, 10000));
  EXPECT_EQ(child<QLineEdit>("beginText")->text(), "讯 正文：");
  EXPECT_EQ(child<QLineEdit>("endText")->text(), "【返回列");
  EXPECT_EQ(child<QTextBrowser>("PickCut")->toPlainText().trimmed(), "记者从建设单位获悉，大桥贯通。");
}

} // namespace
