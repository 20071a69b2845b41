// The site rules window: editing, trying what is on screen, saving, the question on leaving
// with unsaved changes, and picking the article's text in its page.
#include "sitedesk/tfrmsitedesk.h"

#include "platform/hiddenbrowser.h"
#include "platform/pageselector.h"
#include "shared/profilefile.h"
#include "tests/agent/messageboxes.h"
#include "tests/collection/scriptsite.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"
#include "tests/sitedesk/divsite.h"
#include "tests/sitedesk/sitedeskfixture.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Every test gets a fresh install, a copy of its ThreadWebs.ini bytes taken before the window
// opens, and a shown TFrmSitedesk built on that install. Many tests compare the file with
// m_original at the end to show that trying, suggesting and picking wrote nothing, and that saving
// wrote only what was edited.
class SitedeskWindowTest : public ::testing::Test {
protected:
  // The install is checked first because threadWebs() names a file inside it. The original bytes
  // are read before the window is built, so anything the window wrote while opening would show up
  // as a difference.
  void SetUp() override {
    ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
    m_original = readFileBytes(threadWebs());
    m_window = std::make_unique<TFrmSitedesk>(InstallPaths(m_install.dir()));
    m_window->show();
  }
  // A test may end with unsaved edits, and closing the window would then ask whether to save. A
  // Discard answer is queued for that question, so teardown does not block and does not write. A
  // window that a test already closed is skipped.
  void TearDown() override {
    if (m_window && m_window->isVisible()) {
      // The answers object lives until the end of this block, so it covers the question that
      // close() may raise.
      MessageBoxes answers({QMessageBox::Discard});
      m_window->close();
    }
  }
  // The site rules file of the temporary install. The sample sites 示例 / 样例国内新闻 and 样例科技新闻 that the
  // tests select live in this file.
  QString threadWebs() const { return m_install.path("Configuration/ThreadWebs.ini"); }
  // Finds a widget by object name. EXPECT_NE is used rather than ASSERT_NE because gtest's ASSERT
  // macros can only be used in functions that return void. A missing widget is reported as a
  // failure with its name, and null is still returned.
  template <typename T> T* child(const QString& name) const {
    T* w = m_window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Types into a field as a user does (key clicks know no Chinese).
  void type(const QString& key, const QString& text) {
    // Widgets are looked up by the same key that the rules file uses, so a test can go from a key
    // to its field.
    QLineEdit* edit = child<QLineEdit>(key);
    // selectAll followed by insert replaces the whole text the way an edit by the user would. An
    // empty text clears the field, which the tests use to blank the markers.
    edit->selectAll();
    edit->insert(text);
  }

  // Saves a picture of the window for a person to look at.
  void screenshot(const QString& name) {
    // The folder comes from a build definition and is created if it is missing. A failed save
    // counts as a test failure.
    const QString screens = QStringLiteral(VORN_SCREENSHOT_DIR);
    QDir().mkpath(screens);
    // grab() renders the window as it is laid out on screen now.
    EXPECT_TRUE(m_window->grab().save(screens + "/" + name));
  }
  // Serves the div site: its list page and three articles.
  static void serveDivSite(LoopbackServer& server) {
    // Paths are fixed so that the list page's links lead to these articles. A test can replace one
    // article afterwards with its own setPage call, as the region test does for art1 and art2.
    server.setPage("/news/list.htm", DivSite::listPage());
    server.setPage("/news/2024/art1.htm", DivSite::articlePage("我国首座跨海高铁大桥今天全线贯通运营"));
    server.setPage("/news/2024/art2.htm", DivSite::articlePage("沿海城市迎来今年第一场台风登陆预警"));
    server.setPage("/news/2024/art3.htm", DivSite::articlePage("新能源汽车产量连续三个月创下历史新高"));
  }

  // Owns the temporary install for the length of one test.
  TestInstall m_install;
  // ThreadWebs.ini exactly as installed, kept to compare against and to restore.
  QByteArray m_original;
  // Held by pointer so that a test can replace the window with a fresh one on the same install.
  std::unique_ptr<TFrmSitedesk> m_window;
};

TEST_F(SitedeskWindowTest, FormShowsEveryKeyWithItsDefaultAndMeaning) {
  // selectSite returns whether the group and site were found in the tree. Every field below is
  // filled from that site's section.
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  struct Case {
    const char* key;
    const char* value;
    const char* placeholder;
  };
  // Each case gives the saved value and the placeholder that names the default. For example,
  // CurTable_page is saved as 1 and shows "1", while its placeholder still says the default is -1.
  // Keys that the site leaves unset show an empty field over their default.
  const Case cases[] = {
      {"CurTable_page", "1", "默认：-1"}, {"endText", "【返回列表】", "默认：空"}, {"Keywords", "", "默认：空"},
      {"Threadnum", "", "默认：-1"},      {"ContentSelector", "", "默认：空"},     {"RemoveSelector", "", "默认：空"},
      {"TitleSelector", "", "默认：空"},  {"LinkSelector", "", "默认：空"},        {"ContentAuto", "", "默认：0"},
  };
  // SCOPED_TRACE puts the key into any failure inside the loop. It does the same in the other case
  // loops below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QLineEdit* edit = child<QLineEdit>(c.key);
    EXPECT_EQ(edit->text(), c.value);
    EXPECT_EQ(edit->placeholderText(), c.placeholder);
    // Every field carries an explanation in its tooltip.
    EXPECT_FALSE(edit->toolTip().isEmpty());
  }
  // The keys a site needs to collect say so, instead of offering an empty default.
  for (const char* key : {"url", "accordantText", "InsertTable", "atype"}) {
    // A required key shows 必填 instead of a default, and some label in the window reads the key
    // followed by " *".
    SCOPED_TRACE(key);
    EXPECT_EQ(child<QLineEdit>(key)->placeholderText(), "必填");
    const QList<QLabel*> labels = m_window->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [&](QLabel* l) { return l->text() == QString::fromLatin1(key) + " *"; }));
  }
  // Keywords appears in the first table as well. It is checked again here because the required-key
  // loop above must not have changed it.
  EXPECT_EQ(child<QLineEdit>("Keywords")->placeholderText(), "默认：空");
  // A date placeholder shows what it means today.
  ProfileFile(m_install.path("Configuration/script.ini")).writeString("DateScripts", "d1", "yyyymmdd");
  // With d1 defined as the format yyyymmdd in script.ini, the preview replaces {d1} with today's
  // date. The expected text uses Qt's yyyyMMdd, because in Qt's format strings mm means minutes.
  type("url", "http://h/{d1}.htm");
  EXPECT_EQ(child<QLabel>("urlPreview")->text(),
            "今天：http://h/" + QDate::currentDate().toString("yyyyMMdd") + ".htm");
  // A trailing "*" in the title shows that the form differs from the saved rules.
  EXPECT_TRUE(m_window->windowTitle().endsWith("*"));
}

// An invalid selector on screen is told in the report; a valid one names the rule it decided by.
TEST_F(SitedeskWindowTest, TryReportTellsSelectorRules) {
  // The dry run runs the program built as VORN_VORNCTL on the rules on screen.
  m_window->setTryProgram(QStringLiteral(VORN_VORNCTL));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  // "td[" ends where an attribute name must follow. The report therefore skips the site and gives
  // the parser's message, with the character position 4.
  type("ContentSelector", "td[");
  child<QPushButton>("BtnTry")->click();
  // BtnTry is disabled while a dry run is in progress and enabled again when its report is shown.
  // Waiting for it therefore waits for the whole run, up to 60 s.
  ASSERT_TRUE(waitUntil([&] { return child<QPushButton>("BtnTry")->isEnabled(); }, 60000));
  EXPECT_EQ(child<QLabel>("TryStatus")->text(),
            "选择器无效，该站点被跳过：ContentSelector: invalid CSS selector \"td[\": an attribute name after \"[\" "
            "is expected at character 4");

  // "body" matches exactly one element, so the first warning names ContentSelector as the rule
  // that decided the content, with a count of 1.
  type("ContentSelector", "body");
  child<QPushButton>("BtnTry")->click();
  ASSERT_TRUE(waitUntil([&] { return child<QPushButton>("BtnTry")->isEnabled(); }, 60000));
  ASSERT_GE(child<QListWidget>("TryArticles")->count(), 1);
  auto* warnings = child<QListWidget>("TryWarnings");
  ASSERT_GE(warnings->count(), 1);
  EXPECT_EQ(warnings->item(0)->text(), "正文来自 ContentSelector（匹配 1 个元素）");
  // Two dry runs, one of them failed, leave the rules file byte for byte as installed.
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);
}

TEST_F(SitedeskWindowTest, TriesWhatIsOnScreenAndSavesOnlyOnSave) {
  m_window->setTryProgram(QStringLiteral(VORN_VORNCTL));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  // The saved endText is 【返回列表】. Putting a different marker on screen shows which of the two the
  // dry run uses.
  type("endText", "大桥采用");

  child<QPushButton>("BtnTry")->click();
  ASSERT_TRUE(waitUntil([&] { return child<QPushButton>("BtnTry")->isEnabled(); }, 60000));
  // The status of a successful run starts with 列表页. The message is printed if it does not.
  EXPECT_TRUE(child<QLabel>("TryStatus")->text().startsWith("列表页"))
      << child<QLabel>("TryStatus")->text().toStdString();
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);

  // Columns of TryLinks as read here: 0 is the link text, 1 is the verdict, and 2 is the address.
  auto* links = child<QTableWidget>("TryLinks");
  QStringList taken;
  for (int i = 0; i < links->rowCount(); ++i)
    if (links->item(i, 1)->text() == "采集") taken << links->item(i, 0)->text();
  ASSERT_FALSE(taken.isEmpty());
  EXPECT_EQ(taken.first(), "我国首座跨海高铁大桥全线贯通");
  // The articles list shows at most three of the taken links. With five taken links it shows 3,
  // and with two it shows 2.
  EXPECT_EQ(child<QListWidget>("TryArticles")->count(), std::min<int>(3, int(taken.size())));
  // The article is cut with the end marker on screen, not the saved one.
  const QString content = child<QTextBrowser>("TryContent")->toPlainText();
  EXPECT_TRUE(content.contains("记者从建设单位获悉")) << content.toStdString();
  // The text after 大桥采用 is missing, so the cut stopped at the marker on screen.
  EXPECT_FALSE(content.contains("大桥采用分段预制")) << content.toStdString();
  ASSERT_GE(child<QListWidget>("TryPictures")->count(), 1);
  // The first picture is the one from the sample site's images folder.
  EXPECT_TRUE(child<QListWidget>("TryPictures")->item(0)->text().endsWith("/Sample/news/images/pic1.jpg"));

  // The link list has room for a dozen rows, and a long address shows whole in its tip,
  // cut in the middle where the column is too narrow.
  EXPECT_GE(links->viewport()->height(), 12 * links->verticalHeader()->defaultSectionSize());
  EXPECT_EQ(links->textElideMode(), Qt::ElideMiddle);
  // Each address cell's tooltip holds the full address, even when the cell shows it shortened in
  // the middle.
  for (int i = 0; i < links->rowCount(); ++i)
    EXPECT_EQ(links->item(i, 2)->toolTip(), links->item(i, 2)->text());
  // The first column can be resized by dragging its header edge.
  EXPECT_EQ(links->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

  const QString screens = QStringLiteral(VORN_SCREENSHOT_DIR);
  QDir().mkpath(screens);
  EXPECT_TRUE(m_window->grab().save(screens + "/sitedesk-tried.png"));

  child<QPushButton>("BtnSave")->click();
  // Only the edited line differs.
  QString expected = fromGbk(m_original);
  const qsizetype line = expected.indexOf("endText=【返回列表】", expected.indexOf("[样例国内新闻]"));
  ASSERT_GE(line, 0);
  // The old line is replaced exactly over its own length, so everything around it stays the same.
  expected.replace(line, QString("endText=【返回列表】").size(), "endText=大桥采用");
  // The saved file, decoded the same way, must match this text exactly.
  EXPECT_EQ(fromGbk(readFileBytes(threadWebs())), expected);
  // Saving clears the modified state.
  EXPECT_FALSE(m_window->isModified());
}

// A dry run's report repeats what the site sent: its reason shows as written and the
// article's pictures load nothing from this machine.
TEST_F(SitedeskWindowTest, TryReportShowsTheSitesTextsAsWritten) {
  QTemporaryDir dir;
  // A 7×5 red picture on this machine. The test checks later that it is never what the report
  // shows.
  const QString picture = dir.filePath("local.png");
  QImage local(7, 5, QImage::Format_RGB32);
  local.fill(Qt::red);
  ASSERT_TRUE(local.save(picture));
  // yields is false, so the report has a reason, 没有链接, that the window shows in its status.
  QByteArray report = tryReport("样例国内新闻", false);
  // An img tag inside the reason must be shown as literal text, not rendered.
  report.replace("没有链接", "<img src=/dev/zero>没有链接");
  // The article's HTML now points at the local picture file. Any loading of the report's
  // contentHtml would fetch it.
  report.replace("\"contentHtml\":\"&nbsp;&nbsp;&nbsp;&nbsp;记者从建设单位获悉\"",
                 "\"contentHtml\":\"<img src=\\\"" + picture.toUtf8() + "\\\">记者从建设单位获悉\"");
  // Guards the replacement above: if the searched text had not matched exactly, the report would
  // hold no path and the check would prove nothing.
  ASSERT_TRUE(report.contains(picture.toUtf8()));
  m_window->setTryProgram(writeTryStandIn(dir.path(), report, 0));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  child<QPushButton>("BtnTry")->click();
  ASSERT_TRUE(waitUntil([&] { return child<QPushButton>("BtnTry")->isEnabled(); }, 30000));
  auto* status = child<QLabel>("TryStatus");
  // The status contains the tag as characters, which means it was not parsed away.
  EXPECT_TRUE(status->text().contains("<img src=/dev/zero>没有链接")) << status->text().toStdString();
  // The label's text is judged together with its text format. It must hold no picture.
  const GuessedText shown = asGuessed(status->text(), status->textFormat());
  EXPECT_FALSE(shown.picture);
  auto* content = child<QTextBrowser>("TryContent");
  EXPECT_TRUE(content->toPlainText().contains("记者从建设单位获悉"));
  // Both the bare path and the file URL form of the picture are looked up in the document's
  // resources. The resource found for either must not have the local file's 7×5 size.
  for (const QUrl& url : {QUrl(picture), QUrl::fromLocalFile(picture)}) {
    const QVariant loaded = content->document()->resource(QTextDocument::ImageResource, url);
    // The picture shown is not the file's.
    EXPECT_NE(loaded.value<QImage>().size(), QSize(7, 5)) << url.toString().toStdString();
  }
}

// Each case answers the save question differently. Cancel leaves the window open with nothing
// written. Discard closes it with nothing written. Save closes it and writes the edit.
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
    // The file is restored before each case, because the save case writes into it.
    writeFileBytes(threadWebs(), m_original);
    // A new window is needed each time, since the previous case may have closed its window.
    m_window = std::make_unique<TFrmSitedesk>(InstallPaths(m_install.dir()));
    m_window->show();
    ASSERT_TRUE(m_window->selectSite("示例", "样例科技新闻"));
    // Editing KeywordsText marks the window modified, so closing it must ask.
    type("KeywordsText", "芯片");
    // Scoped to this iteration, so each case answers only its own close.
    MessageBoxes answers({c.answer});
    m_window->close();
    // Exactly one question is asked, and it is the one about saving.
    ASSERT_EQ(answers.texts(), QStringList{"站点规则已修改，是否保存？"});
    EXPECT_EQ(m_window->isVisible(), !c.closes);
    // A site without the edit reads back an empty KeywordsText. Only the Save case reads back 芯片.
    EXPECT_EQ(ProfileFile(threadWebs()).readString("样例科技新闻", "KeywordsText"), c.saved ? "芯片" : "");
  }
  // Nothing changed: no question.
  m_window = std::make_unique<TFrmSitedesk>(InstallPaths(m_install.dir()));
  m_window->show();
  // No answers are queued. The check below proves that nothing was asked.
  MessageBoxes answers;
  m_window->close();
  EXPECT_TRUE(answers.texts().isEmpty());
  EXPECT_FALSE(m_window->isVisible());
}

TEST_F(SitedeskWindowTest, SiteListIsEditedInTheTree) {
  // Yes is queued for every question this test raises, so a confirmation asked along the way is
  // accepted.
  MessageBoxes answers({QMessageBox::Yes});
  ASSERT_TRUE(m_window->selectSite("示例", "样例科技新闻"));
  // Moving the tech site up puts it first among the children of the second top-level node. It also
  // stays the current item.
  child<QPushButton>("BtnUp")->click();
  auto* tree = child<QTreeWidget>("TreeSites");
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "样例科技新闻");
  EXPECT_EQ(tree->currentItem()->text(0), "样例科技新闻");
  // Deleting removes the site from the tree only, leaving one site in the group. The file is still
  // unchanged until BtnSave is clicked.
  child<QPushButton>("BtnDeleteSite")->click();
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);
  child<QPushButton>("BtnSave")->click();
  // After saving, the group lists only the remaining site and the deleted site's section is gone
  // from the file.
  EXPECT_EQ(ProfileFile(threadWebs()).readSection("示例"), QStringList{"样例国内新闻"});
  EXPECT_FALSE(ProfileFile(threadWebs()).sectionExists("样例科技新闻"));
}

TEST_F(SitedeskWindowTest, PickingInThePageFillsTheSettingsAndShowsTheCut) {
  LoopbackServer server;
  // Tables are counted from 0 in document order: 0 is the outer one holding 首页, 1 is the nested 首页
  // table, 2 is the one holding 左栏, and 3 is nested inside it. The cell with id=text is in table
  // 3, row 1, cell 0, which gives the three values checked below.
  server.setPage("/art1.htm",
                 gbk("<html><head><meta charset=gbk></head><body>"
                     "<table><tr><td><table><tr><td>首页</td></tr></table></td></tr></table>"
                     "<table><tr><td>左栏<table><tr><td>发布时间</td></tr>"
                     "<tr><td id=text>来源：本报讯 正文：记者从建设单位获悉，大桥贯通。【返回列表】</td></tr>"
                     "</table></td></tr></table></body></html>"),
                 "text/html");
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  // Blank markers make the cut show the whole picked cell.
  type("beginText", "");
  type("endText", "");
  auto* picker = m_window->findChild<PagePicker*>("Picker");
  ASSERT_NE(picker, nullptr);
  // The spy is connected before the load starts, so a fast loadFinished is not missed.
  QSignalSpy shown(picker->view(), &QWebEngineView::loadFinished);
  // Loads the page into the picker that is embedded in the window.
  m_window->pickInArticle(server.url("/art1.htm"));
  ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 30000));
  // A page of tables lists them below the page.
  EXPECT_TRUE(child<QTreeWidget>("PickTables")->isVisible());

  // A click in the page, as the picker's own script reports it (it runs in a world of its
  // own; the page's scripts are off).
  picker->view()->page()->runJavaScript("document.getElementById('text').click();", QWebEngineScript::ApplicationWorld);
  // CurTable_page is the first field that the pick sets. Once it reads 3, the row and cell are
  // checked.
  ASSERT_TRUE(waitUntil([&] { return child<QLineEdit>("CurTable_page")->text() == QString("3"); }, 10000));
  EXPECT_EQ(child<QLineEdit>("CurTableRow")->text(), "1");
  EXPECT_EQ(child<QLineEdit>("CurTableCell")->text(), "0");
  // With no markers set, the cut is the cell's whole text.
  EXPECT_EQ(child<QTextBrowser>("PickCut")->toPlainText().trimmed(),
            "来源：本报讯 正文：记者从建设单位获悉，大桥贯通。【返回列表】");

  // Selecting the article's text in the page suggests the markers that cut just that.
  picker->view()->page()->runJavaScript(
      "var t = document.getElementById('text').firstChild, s = t.data.indexOf('记者'),"
      "    e = t.data.indexOf('【'), r = document.createRange();"
      "r.setStart(t, s); r.setEnd(t, e);"
      "getSelection().removeAllRanges(); getSelection().addRange(r);"
      "document.dispatchEvent(new MouseEvent('mouseup'));",
      QWebEngineScript::ApplicationWorld);
  ASSERT_TRUE(waitUntil([&] { return !child<QLineEdit>("endText")->text().isEmpty(); }, 10000));
  // The window chooses text just before and just after the selection as markers. The cut between
  // them is then exactly the selected sentence.
  EXPECT_EQ(child<QLineEdit>("beginText")->text(), "讯 正文：");
  EXPECT_EQ(child<QLineEdit>("endText")->text(), "【返回列");
  EXPECT_EQ(child<QTextBrowser>("PickCut")->toPlainText().trimmed(), "记者从建设单位获悉，大桥贯通。");
}

// A hostile page in the picker: its scripts, handlers, refresh and frames do nothing, while
// its picture still comes from the site and a click still names its cell.
TEST_F(SitedeskWindowTest, PickerRunsNoneOfThePagesScripts) {
  // The page has a meta refresh, an inline script that fetches a URL, an onload handler, two
  // iframes and an onclick handler. Each of these would leave a trace on the server or in the
  // title if it ran.
  LoopbackServer server;
  server.setPage("/evil.htm", "<html><head><meta http-equiv=refresh content=\"0;url=/elsewhere.htm\">"
                              "<script>document.title = 'ran'; fetch('/script-ran');</script></head>"
                              "<body onload=\"document.title = 'onload ran'\">"
                              "<img src=\"/picture.gif\"><iframe src=\"/frame.htm\"></iframe>"
                              "<iframe src=\"file:///etc/passwd\"></iframe>"
                              "<table><tr><td id=cell onclick=\"document.title = 'click ran'\">text</td></tr></table>"
                              "</body></html>");
  // Served with an image type, so the picker can show it as a picture.
  server.setPage("/picture.gif", QByteArray::fromBase64("R0lGODlhAQABAAAAACwAAAAAAQABAAACAkQBADs="), "image/gif");
  server.setPage("/elsewhere.htm", "<html><body>elsewhere</body></html>");
  server.setPage("/frame.htm", "<html><body>frame</body></html>");
  auto* picker = m_window->findChild<PagePicker*>("Picker");
  ASSERT_NE(picker, nullptr);
  QSignalSpy shown(picker->view(), &QWebEngineView::loadFinished);
  QSignalSpy picked(picker, &PagePicker::placePicked);
  m_window->pickInArticle(server.url("/evil.htm"));
  ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 30000));
  // The picture is requested from the server, which shows that the page's images still load.
  ASSERT_TRUE(waitUntil([&] { return server.hits("/picture.gif") > 0; }, 10000)) << "the site's picture shows";

  // Even though the page's own onclick is ignored, the picker's click handler still reports the
  // cell as placePicked.
  picker->view()->page()->runJavaScript("document.getElementById('cell').click();", QWebEngineScript::ApplicationWorld);
  ASSERT_TRUE(waitUntil([&] { return !picked.isEmpty(); }, 10000)) << "the pick script still runs";
  // Leaves time for a delayed refresh or fetch to reach the server before the hits are counted.
  QTest::qWait(500);
  EXPECT_EQ(server.hits("/script-ran"), 0);
  EXPECT_EQ(server.hits("/elsewhere.htm"), 0);
  EXPECT_EQ(server.hits("/frame.htm"), 0);
  // The picker shows the page under its own URL scheme. It never navigated to the refresh target.
  EXPECT_EQ(picker->view()->url().scheme(), "vorn-pick");
  // None of the three handlers changed the title.
  EXPECT_FALSE(picker->view()->title().contains("ran")) << picker->view()->title().toStdString();
}

// A page of several megabytes of Chinese text, near the size cap, shows whole in the picker.
TEST_F(SitedeskWindowTest, PickerShowsAPageNearTheSizeCap) {
  // Each row holds 300 characters of three bytes each in UTF-8, so it is 919 bytes with its tags.
  // It takes about 8,490 rows to pass 7.8 MB.
  const QString row = QStringLiteral("<tr><td>%1</td></tr>\n").arg(QString(300, QChar(0x4E2D)));
  QString html = QStringLiteral("<html><head><meta charset=utf-8></head><body><table>");
  // The UTF-8 size is recomputed each round. The loop stops with the body just over 7,800,000
  // bytes.
  while (html.toUtf8().size() < 7'800'000)
    html += row;
  // A distinct last row shows whether the end of the page made it into the picker.
  html += QStringLiteral("<tr><td>页面的最后一行</td></tr></table></body></html>");
  const QByteArray body = html.toUtf8();
  ASSERT_GT(body.size(), 7'800'000);
  // The page stays below 8 MiB, that is 8,388,608 bytes.
  ASSERT_LT(body.size(), 8 * 1024 * 1024);
  LoopbackServer server;
  server.setPage("/big.htm", body, "text/html; charset=utf-8");
  auto* picker = m_window->findChild<PagePicker*>("Picker");
  ASSERT_NE(picker, nullptr);
  QSignalSpy shown(picker->view(), &QWebEngineView::loadFinished);
  m_window->pickInArticle(server.url("/big.htm"));
  ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 60000));
  // The first argument of loadFinished is the success flag.
  EXPECT_TRUE(shown.first().at(0).toBool());
  QString text;
  bool done = false;
  // toPlainText is asynchronous. The callback records the text and sets done for the wait below.
  picker->view()->page()->toPlainText([&](const QString& t) {
    text = t;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
  // About 8,490 rows of 300 characters each give roughly 2.55 million characters, so a truncated
  // page would fall under 2.5 million.
  EXPECT_GT(text.size(), 2'500'000);
  EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("页面的最后一行")));
}

// "建议规则" reads the list page and its first article and fills the form from them, marks
// what it changed and writes nothing; the dry run then shows those rules at work, and
// "撤销建议" puts every value back in one step.
TEST_F(SitedeskWindowTest, SuggestionFillsTheFormAndUndoRestoresIt) {
  // Fails early when no port could be opened for the test server.
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  serveDivSite(server);
  m_window->setTryProgram(QStringLiteral(VORN_VORNCTL));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  // Points the site at the test server. The markers are blanked, so that later only the suggested
  // rules decide the cut.
  type("url", server.url("/news/list.htm"));
  type("beginText", "");
  type("endText", "");
  // A snapshot of every named line edit, used to tell what the suggestion changed and what undo
  // restored.
  QHash<QString, QString> before;
  for (QLineEdit* edit : m_window->findChildren<QLineEdit*>())
    if (!edit->objectName().isEmpty()) before.insert(edit->objectName(), edit->text());

  auto* suggest = child<QPushButton>("BtnSuggest");
  auto* summary = child<QLabel>("SuggestSummary");
  suggest->click();
  ASSERT_TRUE(waitUntil([&] { return suggest->isEnabled(); }, 60000));
  // The summary starts with 建议规则改了 and, as checked below, names each key it changed.
  EXPECT_TRUE(summary->text().startsWith("建议规则改了")) << summary->text().toStdString();

  struct Case {
    const char* key;
    const char* value;
  };
  // The values that the div site leads to: the article path prefix, the body's class, and the
  // class of the share bar to remove.
  const Case proposed[] = {
      {"accordantText", "/news/2024/art"}, {"ContentSelector", ".article-content"}, {"RemoveSelector", ".share"}};
  for (const Case& c : proposed) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(child<QLineEdit>(c.key)->text(), c.value);
    // Each changed field carries the suggested property, which marks it in the form.
    EXPECT_TRUE(child<QLineEdit>(c.key)->property("suggested").toBool());
    EXPECT_TRUE(summary->text().contains(c.key)) << summary->text().toStdString();
  }
  // What it did not change is not marked.
  for (const char* key : {"url", "InsertTable", "CurTable_page", "LinkSelector"}) {
    SCOPED_TRACE(key);
    // Fields the suggestion left alone keep their earlier text and no mark.
    EXPECT_EQ(child<QLineEdit>(key)->text(), before.value(key));
    EXPECT_FALSE(child<QLineEdit>(key)->property("suggested").toBool());
  }
  EXPECT_TRUE(m_window->windowTitle().endsWith("*"));
  // The suggestion only edits the form. The file is untouched, while the title shows unsaved
  // changes.
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);
  screenshot("sitedesk-suggested.png");

  // The dry run takes the body the suggested rules find, without its share bar.
  child<QPushButton>("BtnTry")->click();
  ASSERT_TRUE(waitUntil([&] { return child<QPushButton>("BtnTry")->isEnabled(); }, 60000));
  // All three articles are taken with the suggested rules. The status text is printed if the count
  // differs.
  ASSERT_EQ(child<QListWidget>("TryArticles")->count(), 3) << child<QLabel>("TryStatus")->text().toStdString();
  EXPECT_EQ(child<QListWidget>("TryWarnings")->item(0)->text(), "正文来自 ContentSelector（匹配 1 个元素）");
  // No marker is set, so none can be missing.
  for (int i = 0; i < child<QListWidget>("TryWarnings")->count(); ++i) {
    const QString warning = child<QListWidget>("TryWarnings")->item(i)->text();
    EXPECT_FALSE(warning.contains("开始标记") || warning.contains("结束标记")) << warning.toStdString();
  }
  const QString content = child<QTextBrowser>("TryContent")->toPlainText();
  // The third paragraph is inside the body, while the share text and the 热点 block are outside it
  // or removed.
  EXPECT_TRUE(content.contains(DivSite::kParagraphs[2])) << content.toStdString();
  EXPECT_FALSE(content.contains("分享到微信")) << content.toStdString();
  EXPECT_FALSE(content.contains("热点")) << content.toStdString();
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);

  auto* undo = child<QPushButton>("BtnUndoSuggest");
  ASSERT_TRUE(undo->isEnabled());
  undo->click();
  // Undo puts back every field in the snapshot, and all marks are cleared.
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    EXPECT_EQ(child<QLineEdit>(it.key())->text(), it.value());
    EXPECT_FALSE(child<QLineEdit>(it.key())->property("suggested").toBool());
  }
  // Undo is single-step: after one use the button is disabled.
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_TRUE(summary->text().startsWith("已撤销建议")) << summary->text().toStdString();
}

// RenderScripts is an on/off key, shown as a check box. With it on, the dry run and the picker
// read the rendered pages of a site whose content its scripts make.
TEST_F(SitedeskWindowTest, RenderScriptsCheckBoxMakesTheTrialAndThePickerRender) {
  LoopbackServer server;
  // A list page with two article links and two articles. As served, their content exists only
  // after their scripts run.
  ScriptSite::serveList(server, "/list.htm", 2);
  ScriptSite::serveArticle(server, 1);
  ScriptSite::serveArticle(server, 2);
  m_window->setTryProgram(QStringLiteral(VORN_VORNCTL));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  auto* box = child<QCheckBox>("RenderScripts");
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(box->toolTip().isEmpty());
  // The rules read #body with no table position and 【完】 as the end marker, so the rendered
  // articles can be cut.
  const struct {
    const char* key;
    QString value;
  } fields[] = {{"url", server.url("/list.htm")},
                {"accordantText", "/news/"},
                {"Keywords", ""},
                {"KeywordsText", ""},
                {"CurTable_page", "-1"},
                {"CurTableRow", "-1"},
                {"CurTableCell", "-1"},
                {"beginText", ""},
                {"endText", "【完】"},
                {"ContentSelector", "#body"}};
  for (const auto& f : fields)
    type(f.key, f.value);

  auto* tryButton = child<QPushButton>("BtnTry");
  tryButton->click();
  ASSERT_TRUE(waitUntil([&] { return tryButton->isEnabled(); }, 60000));
  // Without rendering, the served list page has no links, so no article is taken.
  EXPECT_EQ(child<QListWidget>("TryArticles")->count(), 0) << "as served, the list page has no links";

  // The check box writes 1 into RenderScriptsValue, and that edit marks the window modified.
  box->click();
  EXPECT_EQ(child<QLineEdit>("RenderScriptsValue")->text(), "1");
  EXPECT_TRUE(m_window->windowTitle().endsWith("*"));
  tryButton->click();
  ASSERT_TRUE(waitUntil([&] { return tryButton->isEnabled(); }, 60000));
  // With rendering on, both articles are taken. The status is printed if they are not.
  ASSERT_EQ(child<QListWidget>("TryArticles")->count(), 2) << child<QLabel>("TryStatus")->text().toStdString();
  // Row 0 is selected so that TryContent shows its article.
  child<QListWidget>("TryArticles")->setCurrentRow(0);
  const QString content = child<QTextBrowser>("TryContent")->toPlainText();
  EXPECT_TRUE(content.contains(ScriptSite::bodyText(2))) << content.toStdString();

  auto* picker = m_window->findChild<PagePicker*>("Picker");
  ASSERT_NE(picker, nullptr);
  // The picker renders too: its document's body text gains the content the scripts make.
  m_window->pickInArticle(server.url("/news/a1.htm"));
  ASSERT_TRUE(waitUntil(
      [&] { return picker->document() && picker->document()->body().innerText().contains(ScriptSite::bodyText(1)); },
      30000))
      << (picker->document() ? (picker->document()->failure() + picker->document()->body().innerText()).toStdString()
                             : std::string("no document"));

  child<QPushButton>("BtnSave")->click();
  // Saving writes RenderScripts=1 into the site's section.
  EXPECT_EQ(ProfileFile(threadWebs()).readString("样例国内新闻", "RenderScripts"), "1");
  box->click();
  // Unchecking writes 0 instead of clearing the value, so the key that is now in the file is
  // turned off explicitly.
  EXPECT_EQ(child<QLineEdit>("RenderScriptsValue")->text(), "0") << "a key written is written off";
}

// A site whose list page cannot be read gets a message saying so, and the form stays as it was.
TEST_F(SitedeskWindowTest, SuggestionOfAnUnreadablePageSaysWhy) {
  m_window->setTryProgram(QStringLiteral(VORN_VORNCTL));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  // The suggestion cannot read the list page at this address, so it must fail.
  type("url", "http://127.0.0.1:1/list.htm");
  const QString accordant = child<QLineEdit>("accordantText")->text();
  auto* suggest = child<QPushButton>("BtnSuggest");
  suggest->click();
  ASSERT_TRUE(waitUntil([&] { return suggest->isEnabled(); }, 60000));
  EXPECT_TRUE(child<QLabel>("SuggestSummary")->text().startsWith("建议规则失败：页面无法读取"))
      << child<QLabel>("SuggestSummary")->text().toStdString();
  // The failed suggestion leaves accordantText as it was.
  EXPECT_EQ(child<QLineEdit>("accordantText")->text(), accordant);
  // Nothing was changed, so there is nothing to undo.
  EXPECT_FALSE(child<QPushButton>("BtnUndoSuggest")->isEnabled());
}

// "选择此区域": a click on the shown article sets ContentSelector to a selector of exactly that
// element, by a stable class rather than a position or a numbered id; "上一级" widens it; the
// selector is tried on another article of the list page, which is told when it fails there.
TEST_F(SitedeskWindowTest, PickedRegionSetsAContentSelectorCheckedOnAnotherArticle) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  serveDivSite(server);
  // The body carries a numbered id and several classes. The picked selector must use
  // .article-content, not the id or story-412.
  const QString body = "id=\"post-18231\" class=\"article-content story-412 active\"";
  // Replaces the art1 that serveDivSite set, keeping its title.
  server.setPage("/news/2024/art1.htm", DivSite::articlePage("我国首座跨海高铁大桥今天全线贯通运营", body));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  type("url", server.url("/news/list.htm"));
  type("accordantText", "/news/2024/art");
  type("beginText", "");
  type("endText", "");
  auto* picker = m_window->findChild<PagePicker*>("Picker");
  ASSERT_NE(picker, nullptr);
  QSignalSpy shown(picker->view(), &QWebEngineView::loadFinished);
  m_window->pickInArticle(server.url("/news/2024/art1.htm"));
  ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 30000));
  child<QPushButton>("PickRegion")->click();
  // PickRegion switches the picker to region mode, in which a click chooses an element instead of
  // a table cell.
  ASSERT_TRUE(picker->regionMode());
  auto* selector = child<QLineEdit>("ContentSelector");
  auto* hint = child<QLabel>("PickHint");
  // Runs the selector in the field on the picker's document. It holds when exactly one element
  // matches, that element is the picker's region, and its text is the given text.
  auto matchesOnly = [&](const QString& text) {
    const QList<HtmlElement> found = PageSelector::parse(selector->text()).select(*picker->document());
    return found.size() == 1 && found.first() == picker->region() && picker->region().innerText() == text;
  };

  // The second paragraph, which has no name of its own.
  picker->view()->page()->runJavaScript("document.querySelectorAll('.article-content p')[1].click();",
                                        QWebEngineScript::ApplicationWorld);
  ASSERT_TRUE(waitUntil([&] { return !selector->text().isEmpty(); }, 10000));
  EXPECT_TRUE(matchesOnly(DivSite::kParagraphs[1])) << selector->text().toStdString();
  EXPECT_TRUE(selector->text().startsWith(".article-content")) << selector->text().toStdString();
  // A region pick leaves CurTable_page at its saved value, 1.
  EXPECT_EQ(child<QLineEdit>("CurTable_page")->text(), "1") << "a region pick leaves the table rules as they are";
  // The hint appears once the selector has been tried on another article and also picks a single
  // region there.
  ASSERT_TRUE(waitUntil([&] { return hint->text().contains("同样只选中一个区域"); }, 20000))
      << hint->text().toStdString();

  // 上一级 widens the region to the enclosing element, whose selector is the class alone.
  child<QPushButton>("PickRegionParent")->click();
  EXPECT_EQ(selector->text(), ".article-content");
  // The page shows the region chosen, and no longer the paragraph.
  QString outlines;
  // Polls the inline outlines through script. Each round starts a query and waits 100 ms for its
  // callback.
  ASSERT_TRUE(waitUntil(
      [&] {
        picker->view()->page()->runJavaScript("document.querySelector('.article-content').style.outline + '|' +"
                                              "document.querySelectorAll('.article-content p')[1].style.outline",
                                              QWebEngineScript::ApplicationWorld,
                                              [&](const QVariant& v) { outlines = v.toString(); });
        QTest::qWait(100);
        // The region has a 3px outline and the paragraph has none, so the joined string ends with
        // the separator.
        return outlines.contains("3px") && outlines.endsWith("|");
      },
      10000))
      << outlines.toStdString();
  // The widened region is the body element, known here by its id.
  EXPECT_EQ(picker->region().attribute("id"), "post-18231");
  // The cut shown is the region's text.
  const QString cut = child<QTextBrowser>("PickCut")->toPlainText();
  EXPECT_TRUE(cut.contains(DivSite::kParagraphs[0])) << cut.toStdString();
  // The cut is the region's text. The 热点 block lies outside the region.
  EXPECT_FALSE(cut.contains("热点")) << cut.toStdString();
  ASSERT_TRUE(waitUntil([&] { return hint->text().contains("同样只选中一个区域"); }, 20000))
      << hint->text().toStdString();
  // The hint names the article the selector was tried on, which is the second link of the list
  // page.
  EXPECT_TRUE(hint->text().contains(server.url("/news/2024/art2.htm"))) << hint->text().toStdString();
  screenshot("sitedesk-picker.png");

  // The next article holds the class twice, or not at all.
  struct Case {
    const char* name;
    QString extra;
    QString attributes;
    const char* told;
  };
  // In the first case the article holds the class twice and the check reports two regions. In the
  // second it holds the class not at all and the check reports nothing selected.
  const Case cases[] = {
      {"twice", "<div class=\"article-content\">相关阅读</div>", "class=\"article-content\"", "选中 2 个区域"},
      {"not at all", QString(), "class=\"content\"", "什么也选不中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces art2 before the next click, so the new check fetches this version.
    server.setPage("/news/2024/art2.htm",
                   DivSite::articlePage("沿海城市迎来今年第一场台风登陆预警", c.attributes, c.extra));
    // Clicking the region again starts a new check against art2.
    picker->view()->page()->runJavaScript("document.querySelector('.article-content').click();",
                                          QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(waitUntil([&] { return hint->text().contains(QString::fromUtf8(c.told)); }, 20000))
        << hint->text().toStdString();
    // A failed check on another article leaves the selector as it is. It is only reported.
    EXPECT_EQ(selector->text(), ".article-content");
  }
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);
}

// Selecting in the cut text below the page picks markers as a selection in the page does;
// the markers are tried on another article of the list page, and the window says when they
// stand on the shown article alone. On a page of divs the page has the picker's room.
TEST_F(SitedeskWindowTest, SelectionInTheCutTextPicksMarkersCheckedOnAnotherArticle) {
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  serveDivSite(server);
  // Every article shares the top bar, the 【正文】 line and the 【返回列表】 tools. Only the date and the
  // paragraphs differ.
  const auto article = [](const QString& date, const QStringList& paragraphs) {
    QString body;
    for (const QString& p : paragraphs)
      body += "<p>" + p + "</p>";
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>新闻</title></head><body>\n"
                          "<div id=\"top\"><a href=\"/index.htm\">首页</a> <a href=\"/news/list.htm\">新闻</a></div>\n"
                          "<div class=\"info\">发布时间：%1</div>\n<div class=\"text\"><p>【正文】</p>%2</div>\n"
                          "<div class=\"tools\">【返回列表】 【打印本页】</div></body></html>")
        .arg(date, body)
        .toUtf8();
  };
  server.setPage("/news/2024/art1.htm",
                 article("2026-02-16", {"记者从建设单位获悉，大桥今天全线贯通。", "下一步，大桥将进行联调联试。"}));
  server.setPage("/news/2024/art2.htm", article("2026-03-20", {"台风预计明天登陆。", "各地做好防范。"}));
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  type("url", server.url("/news/list.htm"));
  type("accordantText", "/news/2024/art");
  // -1 turns the table rules off, so the cut comes from the whole page.
  for (const char* key : {"CurTable_page", "CurTableRow", "CurTableCell"})
    type(key, "-1");
  type("beginText", "");
  type("endText", "");
  auto* picker = m_window->findChild<PagePicker*>("Picker");
  ASSERT_NE(picker, nullptr);
  QSignalSpy shown(picker->view(), &QWebEngineView::loadFinished);
  m_window->pickInArticle(server.url("/news/2024/art1.htm"));
  ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 30000));

  // The page has the room: no empty table list below it, handles wide enough to catch.
  EXPECT_FALSE(child<QTreeWidget>("PickTables")->isVisible());
  EXPECT_GE(picker->view()->height(), 300);
  // Both splitters have handles at least 5 px wide and refuse to collapse a side.
  for (const char* name : {"PickSplit", "PickerSplit"}) {
    auto* split = child<QSplitter>(name);
    EXPECT_GE(split->handleWidth(), 5) << name;
    EXPECT_FALSE(split->childrenCollapsible()) << name;
  }

  auto* cut = child<QTextBrowser>("PickCut");
  auto* hint = child<QLabel>("PickHint");
  // Selects in the cut from the start of from to the end of to. The second search starts at from,
  // so an earlier occurrence of to is not used.
  const auto selectInCut = [&](const QString& from, const QString& to) {
    QTextCursor c = cut->document()->find(from);
    ASSERT_FALSE(c.isNull()) << from.toStdString();
    const QTextCursor last = cut->document()->find(to, c.selectionStart());
    ASSERT_FALSE(last.isNull()) << to.toStdString();
    c.setPosition(c.selectionStart());
    c.setPosition(last.selectionEnd(), QTextCursor::KeepAnchor);
    cut->setTextCursor(c);
    // The release in the viewport triggers the window's handling of the selection, as a real mouse
    // selection would.
    QTest::mouseRelease(cut->viewport(), Qt::LeftButton, {}, cut->viewport()->rect().center());
  };

  // After the date and before the next paragraph: words of this article alone.
  selectInCut("【正文】", "全线贯通。");
  ASSERT_TRUE(waitUntil([&] { return child<QLineEdit>("endText")->text() == "下一步，"; }, 10000));
  EXPECT_EQ(child<QLineEdit>("beginText")->text(), "2-16");
  // art2 has another date and other paragraphs, so the check reports that no markers fit every
  // article.
  ASSERT_TRUE(waitUntil([&] { return hint->text().contains("没有在每篇文章上都适用的开始标记和结束标记"); }, 20000))
      << hint->text().toStdString();
  EXPECT_TRUE(hint->text().contains(server.url("/news/2024/art2.htm"))) << hint->text().toStdString();
  // A second copy of the screenshot is written to a fixed folder, which is created first.
  std::filesystem::create_directories("/tmp/nu-sitedesk");
  m_window->grab().save("/tmp/nu-sitedesk/sitedesk-markers-unstable.png");

  // The whole body, between texts every article has, selected once the markers are cleared
  // and the cut shows the whole text again.
  type("beginText", "");
  type("endText", "");
  ASSERT_TRUE(cut->toPlainText().contains("联调联试。")) << cut->toPlainText().toStdString();
  // Selecting the whole body lets the window take markers from text that both articles share.
  selectInCut("记者从", "联调联试。");
  // The hint passes through a step that mentions the other article, then reports that the markers
  // hold there too.
  ASSERT_TRUE(waitUntil([&] { return hint->text().contains("在另一篇文章"); }, 20000)) << hint->text().toStdString();
  ASSERT_TRUE(waitUntil([&] { return hint->text().contains("同样适用"); }, 20000)) << hint->text().toStdString();
  // The begin marker 【正文】 and the end marker 【返回列 both appear on art2.
  EXPECT_EQ(child<QLineEdit>("beginText")->text(), "【正文】");
  EXPECT_EQ(child<QLineEdit>("endText")->text(), "【返回列");
  const QString cutText = cut->toPlainText();
  EXPECT_TRUE(cutText.contains("全线贯通") && cutText.contains("联调联试")) << cutText.toStdString();
  // The cut holds the body alone, without either bracketed marker.
  EXPECT_FALSE(cutText.contains("【")) << cutText.toStdString();
  screenshot("sitedesk-markers.png");
  m_window->grab().save("/tmp/nu-sitedesk/sitedesk-markers.png");
  EXPECT_EQ(readFileBytes(threadWebs()), m_original);
}

// A selector typed into the form is checked at once, not only by the dry run.
TEST_F(SitedeskWindowTest, InvalidSelectorsAreToldAsTheyAreTyped) {
  ASSERT_TRUE(m_window->selectSite("示例", "样例国内新闻"));
  // Each case types one selector and names the message its error label should start with.
  struct Case {
    const char* key;
    const char* value;
    const char* message; // "" for a valid selector
  };
  // The first invalid case gives the full parser message. The two other invalid cases are checked
  // only by the prefix that names the key. "(//ul)[1]" is accepted as valid.
  const Case cases[] = {
      {"ContentSelector", "td[",
       "选择器无效：ContentSelector: invalid CSS selector \"td[\": an attribute name after \"[\" is expected at "
       "character 4"},
      {"ContentSelector", "div.article-content > p", ""},
      {"RemoveSelector", "//div[", "选择器无效：RemoveSelector: "},
      {"TitleSelector", "h1..title", "选择器无效：TitleSelector: "},
      {"LinkSelector", "(//ul)[1]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    type(c.key, c.value);
    // Each selector field has a label named after its key with "Error" added.
    auto* error = child<QLabel>(QString::fromLatin1(c.key) + "Error");
    // A non-empty expected message means the label must be visible. An empty one means it must be
    // hidden.
    EXPECT_EQ(error->isVisible(), *c.message != 0);
    if (*c.message)
      EXPECT_TRUE(error->text().startsWith(QString::fromUtf8(c.message))) << error->text().toStdString();
    else
      EXPECT_TRUE(error->text().isEmpty()) << error->text().toStdString();
  }
  // Clearing a field hides its error label again.
  type("ContentSelector", "");
  EXPECT_FALSE(child<QLabel>("ContentSelectorError")->isVisible());
}

} // namespace
