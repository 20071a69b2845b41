/*
 * Exercises the preview window that the main window's N4 command opens over the current list row,
 * and the SelfContainedPage::build routine behind its save. Each preview test follows the same
 * order: it writes rows into the ReaderFixture, opens the main window, clicks a folder in the tree
 * so the list fills, selects list rows, and only then triggers N4. The test then drives the
 * preview's commands and checks window title, header labels, list selection, database state or the
 * page text shown in the web view. The two build tests need no window: they compare the rewritten
 * HTML of single tags against the expected text.
 */
#include "reader/core/recordlistmodel.h"
#include "reader/core/selfcontainedpage.h"
#include "reader/dialogs/outsidecommands.h"
#include "reader/dialogs/upreview.h"
#include "reader/main/umain.h"
#include "reader/views/recordpageview.h"
#include "tests/reader/dialoganswer.h"
#include "tests/reader/readerfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every Chinese literal compared below passes through here, so each is read as UTF-8.
QString t(const char* s) {
  return QString::fromUtf8(s);
}

// The folder name that m_fx.column looks rows up in when the delete test checks their state.
const QString kNews = t("新闻");

class PreviewWindowTest : public ::testing::Test {
protected:
  // Runs before each test and stops it at once, with the fixture's own error text, when the
  // fixture could not be built.
  void SetUp() override {
    ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
    m_fx.setReadIni(false, 1);
  }
  // Destroys the main window, and with it the preview found among its children, after each test
  // and before the fixture itself goes.
  void TearDown() override { m_window.reset(); }

  // Rows 第0条 (newest, listed first) to 第{n-1}条.
  void addRows(int n) {
    // Row i is written 60*i seconds older than row 0, so the newest-first list holds 第i条 at list
    // row i. With n = 3 the times are 0, -60 and -120 seconds from the same start.
    QList<FixtureRow> rows;
    for (int i = 0; i < n; ++i) {
      FixtureRow r;
      r.title = QStringLiteral("第%1条").arg(i);
      r.content = QStringLiteral("<p>第%1条的正文</p>").arg(i);
      r.gettime = QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(-60 * i).toString(u"yyyy-MM-dd HH:mm:ss");
      rows << r;
    }
    // Tests add rows before open(), so the window reads them when its list first fills.
    m_fx.add(rows);
  }

  // Shows the main window, checks that the preview exists but starts hidden, and clicks the folder
  // node so the list shows that folder's rows.
  void open() {
    m_window = std::make_unique<TFrmMain>(m_fx.dir());
    m_window->resize(1280, 860);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_preview = m_window->findChild<TFrmPreview*>();
    ASSERT_NE(m_preview, nullptr);
    EXPECT_FALSE(m_preview->isVisible());
    auto* tree = m_window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QTreeWidgetItem* node = tree->topLevelItem(0)->child(0)->child(0); // 新闻/国内新闻
    tree->topLevelItem(0)->setExpanded(true);
    tree->topLevelItem(0)->child(0)->setExpanded(true);
    // Lays the tree out after expanding, so visualItemRect gives the node's real place and the
    // click lands on it.
    tree->doItemsLayout();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    ASSERT_EQ(tree->currentItem(), node);
  }
  QTreeView* list() const { return m_window->findChild<QTreeView*>(QStringLiteral("ListView1")); }
  // mainAction searches the main window and action searches the preview, because the same object
  // name can name a different action in each.
  QAction* mainAction(const char* name) const { return m_window->findChild<QAction*>(QString::fromLatin1(name)); }
  QAction* action(const char* name) const { return m_preview->findChild<QAction*>(QString::fromLatin1(name)); }
  QString label(const char* name) const { return m_preview->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  void select(const QList<int>& rows) {
    // Cleared first, so the selection afterwards is exactly the given rows.
    list()->selectionModel()->clearSelection();
    for (int r : rows)
      list()->selectionModel()->select(list()->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The row commands ("预览" among them) are enabled by a mouse click on a selected row;
    // selecting from code enables them the same way.
    if (!rows.isEmpty()) m_window->SetItemState();
  }
  // The rows are sorted, so a check can compare against an ascending list whatever order they were
  // selected in.
  QList<int> selectedRows() const {
    QList<int> out;
    for (const QModelIndex& i : list()->selectionModel()->selectedRows())
      out << i.row();
    std::sort(out.begin(), out.end());
    return out;
  }
  // Runs a command and gives the text of the message box it shows, answered with OK.
  QString messageOf(QAction* command) {
    // The answer is set up before the trigger so it catches the box the command opens. text()
    // stays empty when no box came, which is how a silent step is checked.
    DialogAnswer ok(DialogAnswer::button(QMessageBox::Ok));
    command->trigger();
    QTest::qWait(50);
    return ok.text();
  }
  bool pageShows(QWebEngineView* view, const QString& text) {
    // toHtml answers asynchronously, so each poll waits 50 ms for the callback before searching,
    // for at most 10 seconds.
    return QTest::qWaitFor(
        [&] {
          QString html;
          view->page()->toHtml([&](const QString& h) { html = h; });
          QTest::qWait(50);
          return html.contains(text);
        },
        10000);
  }

  ReaderFixture m_fx;
  std::unique_ptr<TFrmMain> m_window;
  // Found among the main window's children in open(), not created by the test.
  TFrmPreview* m_preview = nullptr;
};

// The page template has a fixed width; the preview opens wide enough for it, so the page
// shows without a horizontal scroll bar.
TEST_F(PreviewWindowTest, PreviewOpensWideEnoughForThePageTemplate) {
  addRows(1);
  open();
  select({0});
  mainAction("N4")->trigger();
  ASSERT_TRUE(m_preview->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_preview));
  ASSERT_TRUE(pageShows(m_preview->WebBrowser1(), t("第0条的正文")));
  // Measured in the page itself (the page's own scripts are off; this world is the test's).
  auto overflow = [&] {
    // result stays -1 until the script answers and becomes -2 when the answer is not valid.
    // Otherwise it is the horizontal overflow in pixels, 0 when the page fits.
    int result = -1;
    m_preview->WebBrowser1()->page()->runJavaScript(
        QStringLiteral("document.documentElement.scrollWidth - document.documentElement.clientWidth"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) { result = v.isValid() ? v.toInt() : -2; });
    QTest::qWaitFor([&] { return result != -1; }, 5000);
    return result;
  };
  // Polled until the overflow is exactly 0; -1 and -2 keep waiting, and any positive width fails
  // with that width in the message.
  int wider = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (wider = overflow()) >= 0 && wider <= 0; }, 5000))
      << "the page is " << wider << " pixels wider than the view at a window width of " << m_preview->width();
  // The picture is saved for a person to look at; nothing checks it.
  QDir().mkpath(QStringLiteral("/tmp/nu-reader"));
  m_preview->grab().save(QStringLiteral("/tmp/nu-reader/preview.png"));
}

TEST_F(PreviewWindowTest, PreviewShowsTheRecordUnderItsHeader) {
  addRows(3);
  open();
  // List row 1 holds 第1条, whose time is one minute before row 0's.
  select({1});
  mainAction("N4")->trigger();
  ASSERT_TRUE(m_preview->isVisible());
  EXPECT_EQ(m_preview->windowTitle(), t("第1条"));
  EXPECT_EQ(label("Label1"), t("类别：国内新闻"));
  EXPECT_EQ(label("Label2"), t("标题：第1条"));
  EXPECT_EQ(label("Label3"), t("接收时间：") + RecordListModel::dateTimeText(QStringLiteral("2026-02-28 23:59:00")));
  // Label4 stays empty for a record like these fixture rows.
  EXPECT_TRUE(label("Label4").isEmpty());
  EXPECT_EQ(m_preview->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(), t("当前状态：联机工作"));
  // The second status panel shows today's date, month and day without leading zeros.
  EXPECT_EQ(m_preview->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(),
            QDate::currentDate().toString(QStringLiteral("yyyy/M/d")));
  ASSERT_TRUE(pageShows(m_preview->WebBrowser1(), t("第1条的正文")));

  const QString screens = QStringLiteral(VORN_SCREENS_DIR);
  QDir().mkpath(screens);
  // The short wait lets the page finish painting before the screenshot.
  QTest::qWait(300);
  EXPECT_TRUE(m_preview->grab().save(screens + QStringLiteral("/preview_record.png")));

  // Closing hides; the next preview shows it again.
  action("N13")->trigger();
  // N13 only hides the preview, so the same window object shows again on the next N4.
  EXPECT_FALSE(m_preview->isVisible());
  mainAction("N4")->trigger();
  EXPECT_TRUE(m_preview->isVisible());
}

// Rows 2, 5 and 7 selected: the selected-row commands step 2 -> 5 -> 7 and then stop.
TEST_F(PreviewWindowTest, StepsOverTheSelectedRows) {
  addRows(9);
  open();
  select({2, 5, 7});
  mainAction("N4")->trigger();
  ASSERT_EQ(m_preview->windowTitle(), t("第2条"));

  // At the first selected row, N22 shows its message and leaves the selection as it was.
  EXPECT_EQ(messageOf(action("N22")), t("已经是最初已选择纪录"));
  EXPECT_EQ(selectedRows(), (QList<int>{2, 5, 7}));

  // Stepping forward drops the row left behind from the selection, so {2,5,7} becomes {5,7} and
  // 第5条 is shown.
  action("N23")->trigger();
  EXPECT_EQ(selectedRows(), (QList<int>{5, 7}));
  EXPECT_EQ(m_preview->windowTitle(), t("第5条"));
  EXPECT_EQ(label("Label2"), t("标题：第5条"));
  // PageLines is the main window's written page; it must now name the stepped-to record.
  EXPECT_TRUE(m_window->PageLines().contains(t("第5条"))) << "the stepped-to record's page is written";
  ASSERT_TRUE(pageShows(m_preview->WebBrowser1(), t("第5条的正文")));

  action("N23")->trigger();
  EXPECT_EQ(selectedRows(), QList<int>{7});
  EXPECT_EQ(m_preview->windowTitle(), t("第7条"));
  ASSERT_TRUE(pageShows(m_preview->WebBrowser1(), t("第7条的正文")));

  // At the last selected row, N23 only shows its message; the selection stays {7}.
  EXPECT_EQ(messageOf(action("N23")), t("已经是最后一条选中纪录"));
  EXPECT_EQ(selectedRows(), QList<int>{7});
}

TEST_F(PreviewWindowTest, StepsOverAllRowsToBothEnds) {
  addRows(3);
  open();
  select({0});
  mainAction("N4")->trigger();
  // An empty caption means the step must show the message and leave the window title unchanged.
  struct Step {
    const char* command;
    QString caption; // empty: the step shows this message instead
    QString message;
  };
  // Traced from row 0 of 3: P1 shows its message, N26 goes to 1 and then 2, N26 shows its message,
  // and P1 goes back to 1 and then 0.
  const Step steps[] = {
      {"P1", {}, t("已经是第一条纪录")},    {"N26", t("第1条"), {}}, {"N26", t("第2条"), {}},
      {"N26", {}, t("已经是最后一条纪录")}, {"P1", t("第1条"), {}},  {"P1", t("第0条"), {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.command) + " " + s.caption.toStdString());
    const QString before = m_preview->windowTitle();
    EXPECT_EQ(messageOf(action(s.command)), s.message);
    EXPECT_EQ(m_preview->windowTitle(), s.caption.isEmpty() ? before : s.caption);
    // Every step, moving or not, leaves exactly one row selected.
    EXPECT_EQ(selectedRows().size(), 1);
  }
  // The tool buttons do the same as the entries.
  m_preview->findChild<QToolButton*>(QStringLiteral("ToolButton7"))->click();
  // From row 0, ToolButton7 goes forward to 第1条 and ToolButton1 back to 第0条, matching N26 and P1.
  EXPECT_EQ(m_preview->windowTitle(), t("第1条"));
  m_preview->findChild<QToolButton*>(QStringLiteral("ToolButton1"))->click();
  EXPECT_EQ(m_preview->windowTitle(), t("第0条"));
}

// The list reads its rows in batches: stepping past the last row read reads the next batch.
TEST_F(PreviewWindowTest, NextRowReadsOnPastTheRowsReadSoFar) {
  // Three batches ensure that more rows exist than the first read brings in.
  const int n = RecordListModel::kBatchSize * 3;
  addRows(n);
  open();
  // With L rows read so far, last is L-1; the assert proves row L exists but is unread. N26 must
  // then read on without a message and select row L, titled 第L条.
  const int last = m_window->ListModel()->loadedRows() - 1;
  ASSERT_LT(last + 1, n);
  select({last});
  mainAction("N4")->trigger();
  EXPECT_EQ(messageOf(action("N26")), QString());
  EXPECT_EQ(selectedRows(), QList<int>{last + 1});
  EXPECT_EQ(m_preview->windowTitle(), QStringLiteral("第%1条").arg(last + 1));
}

TEST_F(PreviewWindowTest, DeleteTrashesTheMainListsSelectionAndHides) {
  addRows(3);
  open();
  select({1});
  mainAction("N4")->trigger();
  // ToolButton4 acts on the main list's selection: the record's state becomes 删除, the other row
  // keeps 未入库, the list shrinks to two rows and the preview hides.
  m_preview->findChild<QToolButton*>(QStringLiteral("ToolButton4"))->click();
  EXPECT_FALSE(m_preview->isVisible());
  EXPECT_EQ(m_fx.column(kNews, t("第1条"), QStringLiteral("state")), QVariantList{t("删除")});
  EXPECT_EQ(m_fx.column(kNews, t("第0条"), QStringLiteral("state")), QVariantList{t("未入库")});
  EXPECT_EQ(list()->model()->rowCount(), 2);
}

TEST_F(PreviewWindowTest, TextSizeLeavesOnlyTheChosenEntryChecked) {
  addRows(1);
  open();
  select({0});
  mainAction("N4")->trigger();
  // Every size entry; after each trigger, exactly one of them may be checked.
  const char* entries[] = {"TextSize4", "TextSize3", "TextSize2", "TextSize1", "TextSize0", "TextSizeFixed"};
  // Before any choice, the fixed entry is the one checked.
  EXPECT_TRUE(action("TextSizeFixed")->isChecked());
  const struct {
    const char* entry;
    const char* text;
    qreal factor;
  } cases[] = {{"TextSize1", "较小[&S]", 0.85},
               {"TextSize4", "最大[&G]", 1.4},
               {"TextSize0", "最小[&A]", 0.7},
               {"TextSize2", "中等[&M]", 1.0}};
  // For example TextSize1 must read 较小[&S], check only itself and set the view's zoom to 0.85.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_EQ(action(c.entry)->text(), t(c.text));
    action(c.entry)->trigger();
    for (const char* e : entries)
      EXPECT_EQ(action(e)->isChecked(), qstrcmp(e, c.entry) == 0) << e;
    EXPECT_DOUBLE_EQ(m_preview->WebBrowser1()->zoomFactor(), c.factor);
  }
}

// The preview's offline work is its own: it does not take the main view off the network.
TEST_F(PreviewWindowTest, OfflineIsThePreviewsOwnAndSwitchesBack) {
  QTcpServer site;
  ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
  int requests = 0;
  // A local site that counts each GET it receives and answers every one with an empty 404, so a
  // count shows whether a view went to the network.
  QObject::connect(&site, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = site.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [s, &requests] {
        if (!s->readAll().startsWith("GET ")) return;
        ++requests;
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
    }
  });
  FixtureRow r;
  r.title = t("远程图片");
  // The record's first picture points at that site, so every load of its page asks the site.
  r.himage[0] = QStringLiteral("http://127.0.0.1:%1/pic.gif").arg(site.serverPort());
  m_fx.add(r);
  open();
  QSignalSpy mainLoaded(m_window->findChild<QWebEngineView*>(QStringLiteral("WebBrowser1")),
                        &QWebEngineView::loadFinished);
  select({0});
  // Selecting the row loads the main view's page, which asks the site once.
  ASSERT_TRUE(mainLoaded.wait(10000));
  QSignalSpy previewLoaded(m_preview->WebBrowser1(), &QWebEngineView::loadFinished);
  mainAction("N4")->trigger();
  ASSERT_TRUE(previewLoaded.wait(10000));
  auto* panel = m_preview->findChild<QLabel*>(QStringLiteral("StatusPanel0"));

  // N12 puts only the preview offline; it is checked afterwards and the status panel says so.
  action("N12")->trigger();
  EXPECT_TRUE(action("N12")->isChecked());
  EXPECT_EQ(panel->text(), t("当前状态：脱机工作"));
  // The wait lets requests from the earlier loads arrive, so that zeroing the count leaves only
  // requests made afterwards.
  QTest::qWait(300); // requests of the earlier loads have come in
  requests = 0;
  // Reloading while offline must not reach the site: the count stays 0.
  m_preview->findChild<QToolButton*>(QStringLiteral("ToolButton2"))->click(); // reload
  ASSERT_TRUE(previewLoaded.wait(10000));
  QTest::qWait(300);
  EXPECT_EQ(requests, 0);
  mainAction("N34")->trigger(); // the main view reloads and still reaches the site
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests > 0; }, 10000));

  // Triggering N12 again unchecks it and brings the online text back.
  action("N12")->trigger();
  EXPECT_FALSE(action("N12")->isChecked());
  EXPECT_EQ(panel->text(), t("当前状态：联机工作"));
}

TEST_F(PreviewWindowTest, StatusBarEntryHidesAndShowsTheStatusBar) {
  addRows(1);
  open();
  select({0});
  mainAction("N4")->trigger();
  EXPECT_TRUE(m_preview->statusBar()->isVisible());
  // N30 is a check entry: unchecking it hides the status bar and checking it again shows the bar.
  action("N30")->trigger();
  EXPECT_FALSE(action("N30")->isChecked());
  EXPECT_FALSE(m_preview->statusBar()->isVisible());
  action("N30")->trigger();
  EXPECT_TRUE(m_preview->statusBar()->isVisible());
}

// "保存" writes the page as shown into one file that shows the same in another folder: the
// style sheet and the template's pictures are inside it.
TEST_F(PreviewWindowTest, SaveWritesAPageThatOpensOnItsOwn) {
  addRows(2);
  open();
  select({1});
  mainAction("N4")->trigger();
  ASSERT_TRUE(pageShows(m_preview->WebBrowser1(), t("第1条的正文")));
  // From here the page file holds 第0条, while the preview still shows 第1条.
  select({0}); // the main view moves on and rewrites the page file

  QTemporaryDir elsewhere;
  const QString file = elsewhere.filePath(QStringLiteral("saved.htm"));
  // The tool button asks where; cancelled, it writes nothing.
  {
    // The reject is queued, so it runs once the dialog's own loop is going. seen() == 1 shows that
    // exactly one dialog came up, and the cancel writes nothing.
    DialogAnswer cancel([](QWidget* w, int) {
      if (w->objectName() == QStringLiteral("SaveDialog1"))
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    m_preview->findChild<QToolButton*>(QStringLiteral("tbnNew"))->click();
    EXPECT_EQ(cancel.seen(), 1);
  }
  // savePage is called directly to bypass the dialog; the second argument of the saved signal must
  // be true.
  QSignalSpy saved(m_preview, &TFrmPreview::saved);
  EXPECT_EQ(saved.count(), 0);
  m_preview->savePage(file);
  ASSERT_TRUE(saved.wait(10000));
  EXPECT_TRUE(saved.first().at(1).toBool());
  // The saved page is the one the preview shows, not the page file as it is now.
  const QString html = QString::fromUtf8(readFileBytes(file));
  // The saved text is the preview's 第1条, not the rewritten page file's 第0条.
  EXPECT_TRUE(html.contains(t("第1条的正文")));
  EXPECT_FALSE(html.contains(t("第0条的正文")));
  // Text inside HTML comments never loads, so it is removed before looking for any reference left
  // into the images folder.
  QString outsideComments = html;
  outsideComments.remove(
      QRegularExpression(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption));
  EXPECT_FALSE(outsideComments.contains(QStringLiteral("images/"))) << "no address into the template's folder is left";

  // A fresh view opens the file from the temporary folder, away from the template's pictures, so
  // only what is inside the file can load.
  QWebEngineView view;
  view.resize(800, 600);
  view.show();
  QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
  view.setUrl(QUrl::fromLocalFile(file));
  ASSERT_TRUE(loaded.wait(10000));
  // The script answers loaded/total/sheets. For example 3/3/1 passes: every picture loaded and one
  // style sheet arrived.
  QVariant pictures;
  view.page()->runJavaScript(
      QStringLiteral("Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length + '/' +"
                     " document.images.length + '/' + document.styleSheets.length"),
      [&](const QVariant& v) { pictures = v; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.isValid(); }, 10000));
  const QStringList parts = pictures.toString().split(u'/');
  ASSERT_EQ(parts.size(), 3);
  EXPECT_GT(parts[1].toInt(), 0);
  EXPECT_EQ(parts[0], parts[1]) << "every picture loads from the file itself";
  EXPECT_GE(parts[2].toInt(), 1) << "the style sheet came along";
  // The saved page keeps the record's title.
  EXPECT_EQ(view.title(), t("第1条"));
}

TEST_F(PreviewWindowTest, FindInTextMarksWhatItFinds) {
  addRows(1);
  open();
  select({0});
  mainAction("N4")->trigger();
  ASSERT_TRUE(pageShows(m_preview->WebBrowser1(), t("第0条的正文")));
  QSignalSpy found(m_preview->WebBrowser1()->page(), &QWebEnginePage::findTextFinished);
  {
    // The answer types the search text into the prompt T1 opens; 正文 occurs once in 第0条的正文, so one
    // match is found.
    DialogAnswer answer(DialogAnswer::input(t("正文")));
    action("T1")->trigger();
  }
  ASSERT_TRUE(found.wait(10000));
  EXPECT_EQ(found.last().at(0).value<QWebEngineFindTextResult>().numberOfMatches(), 1);

  // Text that is not on the page gives a second dialog, the message that nothing was found, so two
  // dialogs are seen in all.
  DialogAnswer answers(DialogAnswer::input(t("没有的字")));
  action("T1")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.seen() == 2; }, 10000)) << "a message says nothing was found";
}

// Local style sheets and pictures go inside the page; what lies elsewhere stays an address.
TEST(SelfContainedPageTest, LocalReferencesAreWrittenIn) {
  // Files under images/ are resolved against a base page in the same folder, and that folder is
  // the only one allowed.
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath(QStringLiteral("images")));
  writeFileBytes(dir.filePath(QStringLiteral("images/a.gif")), QByteArray("GIF89a"));
  writeFileBytes(dir.filePath(QStringLiteral("images/s.css")), QByteArray("td { background: url(a.gif); }"));
  const QUrl base = QUrl::fromLocalFile(dir.filePath(QStringLiteral("page.htm")));
  // What an inlined picture must become: a base64 data address of the file's bytes.
  const QString gif = QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(QByteArray("GIF89a").toBase64());
  // Traced: quotes of any kind come out as double quotes and the tag's case is kept. Missing and
  // remote pictures stay as written. A style sheet link becomes a style block whose url(a.gif) is
  // read next to the sheet. Other link kinds stay, and the declared charset becomes utf-8.
  const struct {
    const char* name;
    QString html;
    QString expected;
  } cases[] = {
      {"double-quoted src", QStringLiteral(R"(<img src="images/a.gif">)"),
       QStringLiteral(R"(<img src="%1">)").arg(gif)},
      {"unquoted background", QStringLiteral("<td background=images/a.gif>"),
       QStringLiteral(R"(<td background="%1">)").arg(gif)},
      {"single quotes and case", QStringLiteral("<IMG SRC='images/a.gif'>"),
       QStringLiteral(R"(<IMG SRC="%1">)").arg(gif)},
      {"missing file stays", QStringLiteral(R"(<img src="images/none.gif">)"),
       QStringLiteral(R"(<img src="images/none.gif">)")},
      {"remote picture stays", QStringLiteral(R"(<img src="http://example.invalid/p.gif">)"),
       QStringLiteral(R"(<img src="http://example.invalid/p.gif">)")},
      {"style sheet inlined with its pictures",
       QStringLiteral(R"(<LINK href="images/s.css" type=text/css rel=stylesheet>)"),
       QStringLiteral("<style type=\"text/css\">\ntd { background: url(\"%1\"); }\n</style>").arg(gif)},
      {"other links stay", QStringLiteral(R"(<link rel="icon" href="images/a.gif">)"),
       QStringLiteral(R"(<link rel="icon" href="images/a.gif">)")},
      {"charset follows the file",
       QStringLiteral(R"(<META http-equiv=Content-Type content="text/html; charset=gb2312">)"),
       QStringLiteral(R"(<META http-equiv=Content-Type content="text/html; charset=utf-8">)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelfContainedPage::build(c.html, base, {dir.path()}), c.expected);
  }
}

// Only files of the given folders are written in: a collected page that names another file
// of this machine, by its path or through a link, keeps the reference and gets no bytes of it.
TEST(SelfContainedPageTest, FilesOutsideTheGivenFoldersStayReferences) {
  // Three separate folders: the allowed template folder inside install, an allowed download
  // folder, and a folder outside both.
  QTemporaryDir install;
  QTemporaryDir download;
  QTemporaryDir elsewhere;
  QDir().mkpath(install.filePath(QStringLiteral("Template/news/images")));
  writeFileBytes(install.filePath(QStringLiteral("Template/news/images/a.gif")), QByteArray("GIF89a-template"));
  writeFileBytes(install.filePath(QStringLiteral("Configuration.ini")), QByteArray("secret=1"));
  writeFileBytes(download.filePath(QStringLiteral("p.gif")), QByteArray("GIF89a-download"));
  writeFileBytes(elsewhere.filePath(QStringLiteral("private.gif")), QByteArray("GIF89a-private"));
  // The link sits inside the allowed template folder but points at the outside file.
  ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("private.gif")),
                          install.filePath(QStringLiteral("Template/news/images/link.gif"))));
  const QUrl base = QUrl::fromLocalFile(install.filePath(QStringLiteral("Template/news/_Template.htm")));
  // The install folder itself is not allowed, only its Template folder and the download folder.
  const QStringList folders = {install.filePath(QStringLiteral("Template")), download.path()};
  auto data = [](const QByteArray& bytes) {
    return QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(bytes.toBase64());
  };
  // Traced: the template picture and the download picture given by absolute path are inlined. The
  // outside file stays a reference whether named by path, by file address or through the link, and
  // so do ../../Configuration.ini and an outside style sheet.
  const struct {
    const char* name;
    QString html;
    QString expected;
  } cases[] = {
      {"template picture", QStringLiteral(R"(<img src="images/a.gif">)"),
       QStringLiteral(R"(<img src="%1">)").arg(data("GIF89a-template"))},
      {"downloaded picture by its path", QStringLiteral(R"(<img src="%1">)").arg(download.filePath("p.gif")),
       QStringLiteral(R"(<img src="%1">)").arg(data("GIF89a-download"))},
      {"absolute path elsewhere", QStringLiteral(R"(<img src="%1">)").arg(elsewhere.filePath("private.gif")),
       QStringLiteral(R"(<img src="%1">)").arg(elsewhere.filePath("private.gif"))},
      {"file address elsewhere",
       QStringLiteral(R"(<img src="%1">)").arg(QUrl::fromLocalFile(elsewhere.filePath("private.gif")).toString()),
       QStringLiteral(R"(<img src="%1">)").arg(QUrl::fromLocalFile(elsewhere.filePath("private.gif")).toString())},
      {"climbing out of the template", QStringLiteral(R"(<img src="../../Configuration.ini">)"),
       QStringLiteral(R"(<img src="../../Configuration.ini">)")},
      {"link inside to a file outside", QStringLiteral(R"(<img src="images/link.gif">)"),
       QStringLiteral(R"(<img src="images/link.gif">)")},
      {"style sheet elsewhere",
       QStringLiteral(R"(<link rel=stylesheet href="%1">)").arg(elsewhere.filePath("private.gif")),
       QStringLiteral(R"(<link rel=stylesheet href="%1">)").arg(elsewhere.filePath("private.gif"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelfContainedPage::build(c.html, base, folders), c.expected);
  }
}

} // namespace

// The preview's menus and tool bar come from the main window's command table: its own entries
// in their menus with their keys, and help and the licence text run the main window's commands.
TEST_F(PreviewWindowTest, MenusComeFromTheCommandTableAndHelpRunsTheMainWindows) {
  // No rows are needed; the menus exist as soon as the window is open.
  open();
  // The help title keeps its surrounding spaces exactly.
  QMenuBar* bar = m_preview->menuBar();
  QStringList titles;
  for (QAction* a : bar->actions())
    titles << a->text();
  EXPECT_EQ(titles, (QStringList{t("文件 [&F]"), t("编辑 [&E]"), t("查看 [&V]"), t("   帮助[&H]  ")}));
  // Separators are written as "-" so the file menu's layout is compared as a single list.
  QStringList file;
  for (QAction* a : bar->actions().first()->menu()->actions())
    file << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(file, (QStringList{t("保存"), t("保存成网页"), QStringLiteral("-"), t("移动到文件夹..."),
                               t("拷贝到文件夹..."), t("删除"), QStringLiteral("-"), t("打印"), t("属性"),
                               QStringLiteral("-"), t("脱机工作"), t("关闭")}));
  // The keys of preview entries; C3 here is the preview's F1 entry.
  const struct {
    const char* name;
    QKeySequence key;
  } keys[] = {{"C1", QKeySequence(Qt::CTRL | Qt::Key_C)},
              {"N17", QKeySequence(Qt::CTRL | Qt::Key_A)},
              {"P1", QKeySequence(Qt::CTRL | Qt::Key_U)},
              {"N26", QKeySequence(Qt::CTRL | Qt::Key_I)},
              {"C3", QKeySequence(Qt::Key_F1)}};
  for (const auto& k : keys)
    EXPECT_EQ(action(k.name)->shortcut(), k.key) << k.name;
  // The preview's actions are its own: the main window's names stay the main window's.
  EXPECT_NE(action("C3"), mainAction("C3"));
  // The main window's C3 keeps its own text.
  EXPECT_EQ(mainAction("C3")->text(), t("复制[&C]"));

  // The launcher's open is replaced, so nothing starts; each address is recorded relative to the
  // fixture folder.
  QStringList opened;
  OutsideCommands::Launchers l = m_window->Outside().launchers();
  l.open = [&](const QUrl& address) {
    opened << address.toLocalFile().remove(m_fx.dir() + u'/');
    return true;
  };
  m_window->Outside().setLaunchers(l);
  // C3 and ToolButton8 each open Help/index.html and R1 opens license.txt, in that order.
  action("C3")->trigger();
  m_preview->findChild<QToolButton*>(QStringLiteral("ToolButton8"))->click();
  action("R1")->trigger();
  EXPECT_EQ(opened, (QStringList{QStringLiteral("Help/index.html"), QStringLiteral("Help/index.html"),
                                 QStringLiteral("license.txt")}));
}
