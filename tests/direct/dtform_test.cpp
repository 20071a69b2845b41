/*
 * GUI tests of TDirectForm and the DirectEntry functions, run on DirectFixture's install and
 * loopback server. Tests seed Direct.dat or set server answers, then drive the form by triggering
 * its toolbar actions or by moving and pressing the mouse over tree nodes. They compare the tree
 * flattened by treeLines, the status bar, the tool tip, the addresses given to BrowserStandIn, the
 * modal windows ModalWatcher sees, and the store before and after. Two tests save screenshots.
 */
#include "direct/directentry.h"
#include "direct/dtabout.h"
#include "direct/dtform.h"
#include "tests/direct/directfixture.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

// Records the addresses handed to the system's browser instead of opening them.
class BrowserStandIn : public QObject {
  Q_OBJECT
public:
  // Takes every scheme a stored address might carry, so QDesktopServices::openUrl calls open()
  // instead of an outside program. The destructor hands the schemes back, so later tests are not
  // affected.
  BrowserStandIn() {
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript", "mailto"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
  }
  ~BrowserStandIn() override {
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript", "mailto"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }
  QStringList opened;

public Q_SLOTS:
  void open(const QUrl& url) { opened << url.toString(); }
};

// The tree as text: one line per node, children indented, item nodes followed by their address.
QStringList treeLines(const QTreeWidget* tree) {
  // Reads two levels only: type nodes, then their item children. Only children get an address
  // appended, read from AddressRole.
  QStringList lines;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* top = tree->topLevelItem(i);
    lines << top->text(0);
    for (int j = 0; j < top->childCount(); ++j)
      lines << QStringLiteral("  ") + top->child(j)->text(0) + u' ' +
                   top->child(j)->data(0, TDirectForm::AddressRole).toString();
  }
  return lines;
}

QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& text) {
  // Matches the whole text at any depth and takes the first match. It returns null when nothing
  // matches, and callers pass that on unchecked.
  const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

void saveScreenshot(QWidget* w, const QString& name) {
  // The folder is created first, since saving into a missing folder fails.
  QDir().mkpath(QStringLiteral(VORN_SCREENSHOT_DIR));
  w->grab().save(QStringLiteral(VORN_SCREENSHOT_DIR "/") + name);
}

class DirectFormTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()); }

  void open() {
    m_form = std::make_unique<TDirectForm>(m_fx.dir());
    // A 5 s timeout keeps a silent server from hanging a test. FormShow must succeed before show.
    // Waiting until the window is exposed gives visualItemRect real geometry for the mouse events.
    m_form->setRequestTimeout(5000);
    ASSERT_TRUE(m_form->FormShow());
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
  }
  // Controls are looked up by object name, so renaming one in the form makes these return null.
  QTreeWidget* tree() { return m_form->findChild<QTreeWidget*>("tvwNode"); }
  QStatusBar* statusBar() { return m_form->findChild<QStatusBar*>("StatusBar1"); }
  QAction* action(const char* name) { return m_form->findChild<QAction*>(name); }

  // Sends the mouse over a node and presses a button on it, as the user does.
  void point(QTreeWidgetItem* node) {
    // Scrolling first puts the node's rectangle inside the viewport before the mouse moves to its
    // centre.
    tree()->scrollToItem(node);
    QTest::mouseMove(tree()->viewport(), tree()->visualItemRect(node).center());
  }
  void press(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(tree()->viewport(), button, {}, tree()->visualItemRect(node).center());
    QTest::mouseRelease(tree()->viewport(), button, {}, tree()->visualItemRect(node).center());
  }

  // Two types and four items, one of them under a type the store does not hold.
  void fillStore() {
    // The last item's type 5 matches no stored type, so it lands under the catch-all node.
    m_fx.execute(t("insert into type values(0, '产品新闻')"));
    m_fx.execute(t("insert into type values(1, '更新说明')"));
    m_fx.execute(t("insert into NewInfo values(0, '旧闻', 'http://news.example/DetailHeadLine.asp?id=1', "
                   "'2025-12-01 00:00:00')"));
    m_fx.execute(t("insert into NewInfo values(1, 'Vorn 2.01 发布', 'https://news.example/DetailHeadLine.asp?id=2', "
                   "'2026-02-01 00:00:00')"));
    m_fx.execute(t("insert into NewInfo values(0, '新网站上线', 'http://news.example/DetailHeadLine.asp?id=3', "
                   "'2026-03-01 00:00:00')"));
    m_fx.execute(t("insert into NewInfo values(5, '无处可归', 'http://news.example/DetailHeadLine.asp?id=4', "
                   "'2026-01-01 00:00:00')"));
  }

  DirectFixture m_fx;
  std::unique_ptr<TDirectForm> m_form;
};

TEST_F(DirectFormTest, WindowCarriesItsControls) {
  open();
  EXPECT_EQ(m_form->windowTitle(), t("哈瓦林信息公告栏"));
  EXPECT_EQ(m_form->size(), QSize(411, 285));
  ASSERT_NE(m_form->findChild<QWidget*>("CoolBar1"), nullptr);
  ASSERT_NE(m_form->findChild<QToolBar*>("ToolBar1"), nullptr);
  ASSERT_NE(action("ToolButton1"), nullptr);
  ASSERT_NE(action("ToolButton2"), nullptr);
  EXPECT_EQ(action("ToolButton1")->toolTip(), t("最新公告"));
  EXPECT_EQ(action("ToolButton2")->toolTip(), t("关于公告栏"));
  ASSERT_NE(tree(), nullptr);
  EXPECT_EQ(tree()->indentation(), 19);
  ASSERT_NE(statusBar(), nullptr);
  // A fresh store holds no rows, so the tree starts empty.
  EXPECT_TRUE(treeLines(tree()).isEmpty());
}

TEST_F(DirectFormTest, NewTypesAndItemsAreListedUnderTheirTypeNewestFirst) {
  open();
  m_fx.answerTypes(-1, typesAnswer({{"0", t("产品新闻")}, {"1", t("更新说明")}}));
  m_fx.answerItems(0, itemsAnswer({{"1", "0", t("旧闻"), "2025-12-01T00:00:00"},
                                   {"2", "1", t("Vorn 2.01 发布"), "2026-02-01T00:00:00"},
                                   {"3", "0", t("新网站上线"), "2026-03-01T09:30:00"},
                                   {"4", "9", t("无处可归"), "2026-01-01T00:00:00"},
                                   {"5", QString(), t("没有类型"), "2026-01-02T00:00:00"}}));
  {
    // The watcher only lives for the first trigger. A successful update opens no modal window.
    ModalWatcher watcher;
    action("ToolButton1")->trigger();
    EXPECT_TRUE(watcher.seen().isEmpty());
  }
  const QString s = m_fx.serverAddress() + QStringLiteral("/DetailHeadLine.asp?id=");
  // Under each type, items run newest first: id 3 (2026-03-01) comes before id 1 (2025-12-01).
  // Item 4 (type 9, unknown) and item 5 (no type) go under the trailing "其他" node, again newest
  // first: 2026-01-02 before 2026-01-01.
  EXPECT_EQ(treeLines(tree()), QStringList({t("产品新闻"), t("  新网站上线 ") + s + "3", t("  旧闻 ") + s + "1",
                                            t("更新说明"), t("  Vorn 2.01 发布 ") + s + "2", t("其他"),
                                            t("  没有类型 ") + s + "5", t("  无处可归 ") + s + "4"}));
  // An update leaves every type node collapsed.
  for (int i = 0; i < tree()->topLevelItemCount(); ++i)
    EXPECT_FALSE(tree()->topLevelItem(i)->isExpanded());

  // The next update asks above what is now held.
  m_fx.answerTypes(1, typesAnswer({}));
  m_fx.answerItems(5, itemsAnswer({}));
  action("ToolButton1")->trigger();
  const QStringList asked = m_fx.requests();
  ASSERT_EQ(asked.size(), 4);
  EXPECT_EQ(asked.at(2), "/update/update.asp?UpdateSql=select+*+from+type+where+id>1");
  EXPECT_EQ(asked.at(3), "/update/update.asp?UpdateSql=select+*+from+newinfo+where+id>5");

  // Expanded only so the screenshot shows the items.
  tree()->expandAll();
  saveScreenshot(m_form.get(), QStringLiteral("direct_form.png"));
}

TEST_F(DirectFormTest, PointingAtAnItemShowsItsAddressPointingAtATypeChangesNothing) {
  fillStore();
  open();
  tree()->expandAll();
  // Before any item has been pointed at, pointing at a type node leaves the status bar and the
  // tool tip empty.
  point(findNode(tree(), t("更新说明")));
  EXPECT_TRUE(statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(tree()->toolTip().isEmpty());

  point(findNode(tree(), t("Vorn 2.01 发布")));
  EXPECT_EQ(statusBar()->currentMessage(), "https://news.example/DetailHeadLine.asp?id=2");
  // asGuessed reads the tool tip as a tool tip would show it. Markup would not pass for the plain
  // address.
  EXPECT_EQ(asGuessed(tree()->toolTip()).shown, "https://news.example/DetailHeadLine.asp?id=2");

  // Pointing at type nodes afterwards keeps the last item's address in both places.
  for (const char* typeNode : {"产品新闻", "其他"}) {
    point(findNode(tree(), t(typeNode)));
    EXPECT_EQ(statusBar()->currentMessage(), "https://news.example/DetailHeadLine.asp?id=2") << typeNode;
    EXPECT_EQ(asGuessed(tree()->toolTip()).shown, "https://news.example/DetailHeadLine.asp?id=2") << typeNode;
  }
}

TEST_F(DirectFormTest, PressingAnItemWithAnyButtonOpensItsPageTypeNodesOpenNothing) {
  fillStore();
  open();
  tree()->expandAll();
  BrowserStandIn browser;
  press(findNode(tree(), t("产品新闻")));
  press(findNode(tree(), t("其他")));
  EXPECT_TRUE(browser.opened.isEmpty());
  press(findNode(tree(), t("新网站上线")));
  // The right button opens an item just as the left does, and pages open in press order.
  press(findNode(tree(), t("Vorn 2.01 发布")), Qt::RightButton);
  EXPECT_EQ(browser.opened, QStringList({"http://news.example/DetailHeadLine.asp?id=3",
                                         "https://news.example/DetailHeadLine.asp?id=2"}));
}

TEST_F(DirectFormTest, OnlyWebAddressesAreOpened) {
  m_fx.execute(t("insert into type values(0, '产品新闻')"));
  const QStringList addresses = {
      "file:///etc/passwd", "javascript:alert(1)",   "ftp://news.example/x", "mailto:a@news.example", "http://",
      "news.example/page",  "HTTP://news.example/ok"};
  for (int i = 0; i < addresses.size(); ++i)
    m_fx.execute(
        QStringLiteral("insert into NewInfo values(0, 'n%1', '%2', '2026-01-0%1')").arg(i + 1).arg(addresses[i]));
  open();
  tree()->expandAll();
  BrowserStandIn browser;
  for (int i = 0; i < addresses.size(); ++i)
    press(findNode(tree(), QStringLiteral("n%1").arg(i + 1)));
  EXPECT_EQ(browser.opened, QStringList({"http://news.example/ok"}));
}

TEST_F(DirectFormTest, BrokenAnswerIsShownAndLeavesStoreAndTreeAsTheyWere) {
  fillStore();
  open();
  const QStringList treeBefore = treeLines(tree());
  const QStringList storeBefore = m_fx.storeRows();
  m_fx.answerTypes(1, typesAnswer({{"2", t("新类型")}}));
  // The types answer is good, but chopping 30 bytes leaves the items XML unclosed. The thresholds,
  // type 1 and 4 items, match what fillStore wrote.
  m_fx.answerItems(4, itemsAnswer({{"5", "2", t("半截"), "2026-04-01"}}).chopped(30));
  ModalWatcher watcher;
  action("ToolButton1")->trigger();
  // One message box is shown. After it, the form is still visible, the update button is enabled
  // again, and no override cursor is left.
  ASSERT_EQ(watcher.seen().size(), 1);
  EXPECT_EQ(watcher.seen().at(0).className, "QMessageBox");
  EXPECT_FALSE(watcher.seen().at(0).text.isEmpty());
  EXPECT_EQ(treeLines(tree()), treeBefore);
  EXPECT_EQ(m_fx.storeRows(), storeBefore);
  EXPECT_TRUE(m_form->isVisible());
  EXPECT_TRUE(action("ToolButton1")->isEnabled());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DirectFormTest, AboutBoxShowsTheProgramAndClosesWithOk) {
  open();
  QStringList texts;
  // The action runs inside the about box's own event loop. It collects the non-empty label texts,
  // saves a screenshot, then clicks OKButton, which is what closes the box.
  ModalWatcher watcher([&](QWidget* w) {
    for (const QLabel* label : w->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    saveScreenshot(w, QStringLiteral("direct_about.png"));
    w->findChild<QPushButton*>("OKButton")->click();
  });
  action("ToolButton2")->trigger();
  ASSERT_EQ(watcher.seen().size(), 1);
  EXPECT_EQ(watcher.seen().at(0).className, "TAboutBox");
  EXPECT_EQ(watcher.seen().at(0).caption, t("关于: 沃恩"));
  EXPECT_TRUE(texts.contains(t("Vorn （沃恩）")));
  EXPECT_TRUE(texts.contains(t("版本: 2.01")));
  EXPECT_TRUE(texts.contains(t("          此公告栏显示Halvaring的最新产品简介，以及Vorn的更新情况")));
}

class DirectEntryTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()); }
  DirectFixture m_fx;
};

TEST_F(DirectEntryTest, UpdateWithNothingNewShowsNoWindow) {
  m_fx.answerTypes(-1, typesAnswer({}));
  m_fx.answerItems(0, itemsAnswer({}));
  ModalWatcher watcher;
  DirectEntry::showUpdateForm(m_fx.dir());
  EXPECT_TRUE(watcher.seen().isEmpty());
  // With nothing new, showUpdateForm still makes both requests, but it shows no window.
  EXPECT_EQ(m_fx.requests().size(), 2);
}

TEST_F(DirectEntryTest, UpdateWithNewItemsShowsTheWindowWithThem) {
  m_fx.answerTypes(-1, typesAnswer({{"0", t("产品新闻")}}));
  m_fx.answerItems(0, itemsAnswer({{"1", "0", t("新网站上线"), "2026-03-01"}}));
  QStringList shown;
  // The tree is captured inside the action, while the form is shown as a modal window and before
  // it is closed.
  ModalWatcher watcher([&](QWidget* w) {
    if (auto* tree = w->findChild<QTreeWidget*>("tvwNode")) shown = treeLines(tree);
    w->close();
  });
  DirectEntry::showUpdateForm(m_fx.dir());
  ASSERT_EQ(watcher.seen().size(), 1);
  EXPECT_EQ(watcher.seen().at(0).className, "TDirectForm");
  EXPECT_EQ(shown,
            QStringList({t("产品新闻"), t("  新网站上线 %1/DetailHeadLine.asp?id=1").arg(m_fx.serverAddress())}));
}

TEST_F(DirectEntryTest, UpdateThatFailsShowsNothingAndChangesNothing) {
  // The types answer is broken XML. showUpdateForm then opens nothing at all, not even a message
  // box, and leaves the store as it was.
  m_fx.answerTypes(-1, "<xml><broken", 200);
  m_fx.answerItems(0, itemsAnswer({{"1", "0", "x", "2026-03-01"}}));
  const QStringList before = m_fx.storeRows();
  ModalWatcher watcher;
  DirectEntry::showUpdateForm(m_fx.dir());
  EXPECT_TRUE(watcher.seen().isEmpty());
  EXPECT_EQ(m_fx.storeRows(), before);
}

TEST_F(DirectEntryTest, MissingStoreIsToldAndNoWindowShown) {
  ASSERT_TRUE(QFile::remove(m_fx.storePath()));
  // Both entry points report a missing Direct.dat with the same "Error" box. Neither recreates the
  // file, and neither contacts the server, as the empty request list after the loop shows.
  for (const auto& entry : {DirectEntry::showDirectForm, DirectEntry::showUpdateForm}) {
    ModalWatcher watcher;
    entry(m_fx.dir());
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(watcher.seen().at(0).className, "QMessageBox");
    EXPECT_EQ(watcher.seen().at(0).caption, "Error");
    EXPECT_EQ(watcher.seen().at(0).text, t("没有找到数据库文件"));
    EXPECT_FALSE(QFile::exists(m_fx.storePath()));
  }
  EXPECT_TRUE(m_fx.requests().isEmpty());
}

TEST_F(DirectEntryTest, DirectFormShowsTheStoredNewsUntilClosed) {
  m_fx.execute(t("insert into type values(0, '产品新闻')"));
  m_fx.execute(t("insert into NewInfo values(0, '旧闻', 'http://news.example/1', '2025-12-01 00:00:00')"));
  QStringList shown;
  ModalWatcher watcher([&](QWidget* w) {
    if (auto* tree = w->findChild<QTreeWidget*>("tvwNode")) shown = treeLines(tree);
    w->close();
  });
  DirectEntry::showDirectForm(m_fx.dir());
  ASSERT_EQ(watcher.seen().size(), 1);
  EXPECT_EQ(watcher.seen().at(0).caption, t("哈瓦林信息公告栏"));
  EXPECT_EQ(shown, QStringList({t("产品新闻"), t("  旧闻 http://news.example/1")}));
  // showDirectForm only shows what is stored and asks the server nothing.
  EXPECT_TRUE(m_fx.requests().isEmpty());
}

} // namespace

#include "dtform_test.moc"
